#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorTitleDescription;
}

namespace mirel::workspace {

class WorkspaceInspectorRail;
class WorkspaceInspectorSectionRegistry;

// The inspector panel of a workspace window, 412 wide: the destination rail and a rounded card
// with a header row naming the selected destination and, below a divider, that destination's
// section in a vertical scroll view. It is one panel for every destination: choosing another
// destination only swaps the card's header and content, and each section, built the first time
// it is shown, keeps its state while the window lives. The selection belongs to the caller: the
// panel shows `selectedDestination` and reports rail clicks through `destinationSelected`.
class WorkspaceInspectorHost final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInspectorHost(WorkspaceInspectorSectionRegistry& sections,
                                    QWidget* parent = nullptr);
    ~WorkspaceInspectorHost() override;

    void setSelectedDestination(WorkspaceInspectorDestination destination);
    // Gives the keyboard focus to the first control of the shown page (its rail button when the
    // page has none).
    void focusSelectedPage();
    WorkspaceInspectorDestination selectedDestination() const { return selected_; }

    WorkspaceInspectorRail& rail() const { return *rail_; }
    // The built content of a destination, or null while it has not been shown.
    QWidget* sectionContent(WorkspaceInspectorDestination destination) const;

    // While deferring, the selected section's content is not built when it is selected or
    // registered but by `buildDeferredContent` or when the panel shows, whichever comes first: a
    // window being put together builds its inspector page on a turn of its own.
    void setDefersContent(bool defers);
    bool defersContent() const { return defersContent_; }
    // Ends the deferral and builds the selected section's content.
    void buildDeferredContent();
    // A page whose content is built in parts (see `WorkspaceInspectorContentParts`) is finished
    // whenever it is shown, focused or selected; a window being put together builds it one
    // part a turn instead: the first call ends the deferral and builds the selected page's first
    // part, each later one its next part. `contentPartsLeft` counts what is left of the selected
    // page (1 while it is deferred and not built); `finishContentParts` builds all of it.
    std::size_t contentPartsLeft() const;
    void buildNextContentPart();
    void finishContentParts();
    // Measure the built page ahead of the window's first layout, which then finds its texts
    // measured: its sizes, then (on a later turn) its heights at the widths it shows at.
    // The sizes are measured over `parts` calls, `part` 0 to parts - 1: each measures the next
    // share of the page's widgets, deepest first (their layouts keep what they measured), the
    // last the page.
    void measureContentSizes(std::size_t part = 0, std::size_t parts = 1) const;
    void measureContentHeights() const;
    // Deletes every built page and header accessory and builds none again (a view going away
    // deletes its pages on a turn of their own).
    void releaseBuiltContent();
    // Deletes one built page and its header accessory, and builds none again; false when none
    // was left (a view going away deletes each page on a turn of its own).
    bool releaseNextBuiltContent();

Q_SIGNALS:
    void destinationSelected(WorkspaceInspectorDestination destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Names the panel, its rail and the frames around the page for a reader.
    void nameForReader();
    struct BuiltSection {
        QPointer<QWidget> content;
        QPointer<QWidget> headerAccessory;
        // The control the page follows in the Tab order, kept for the parts built after it.
        QPointer<QWidget> tabAnchor;
    };

    void sectionChanged(WorkspaceInspectorDestination destination);
    // `finishesParts` false leaves the rest of a page built in parts for later calls.
    void showSelected(bool finishesParts = true);
    // Where `page` was placed in the Tab order, or null.
    QWidget* placeInTabOrder(QWidget* page);
    // Keeps the content's width whether or not the scroll bar shows: its gutter comes out of the
    // trailing margin, so a section growing past the height never rewraps what it shows.
    void fitMarginsToScrollBar();

    WorkspaceInspectorSectionRegistry& sections_;
    WorkspaceInspectorDestination selected_ = WorkspaceInspectorDestination::camera;
    WorkspaceInspectorRail* rail_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* headerWidget_ = nullptr;
    widgets::WorkspaceInspectorTitleDescription* header_ = nullptr;
    QHBoxLayout* headerRow_ = nullptr;
    QVBoxLayout* accessories_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    std::array<BuiltSection, kWorkspaceInspectorDestinationCount> built_;
    bool defersContent_ = false;
};

}  // namespace mirel::workspace

#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"

class QFrame;
class QLineEdit;
class QListWidget;
class QLabel;

namespace mirel::widgets {
class WorkspaceInspectorHoverState;
}

namespace mirel::workspace {

class WorkspaceLabelsModel;

// One installed font as the label inspector lists it; identified by its PostScript name.
struct WorkspaceLabelFontOption {
    std::string postScriptName;
    std::string displayName;  // the PostScript name when the font reports none or is missing
    std::string familyName;   // empty when none

    const std::string& id() const { return postScriptName; }
    friend bool operator==(const WorkspaceLabelFontOption&,
                           const WorkspaceLabelFontOption&) = default;

    // One option per name (a name given twice gives two), sorted by display name in the
    // locale's Finder-style order (case ignored, digit runs by value), ties by PostScript name.
    static std::vector<WorkspaceLabelFontOption> options(const std::vector<std::string>& names);
    // The options whose display, family or PostScript name contains the trimmed query (case and
    // diacritics ignored); all of them for an empty query.
    static std::vector<WorkspaceLabelFontOption> filtered(
        const std::vector<WorkspaceLabelFontOption>& options, const QString& query);
};

// The font control of the label text tools: a full-width button previewing and naming the slot's
// font that opens the font browser (search field and the installed fonts, each previewed in its
// own face). Choosing a row makes it the slot's font through one edit and closes the browser.
class WorkspaceLabelFontPicker final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceLabelFontPicker(WorkspaceLabelsModel& model, scene::SceneDirectionalLabelSlot slot,
                             std::vector<WorkspaceLabelFontOption> options,
                             QWidget* parent = nullptr);
    ~WorkspaceLabelFontPicker() override;

    std::string currentFontName() const;
    QString currentDisplayName() const;
    const std::vector<WorkspaceLabelFontOption>& options() const { return options_; }

    bool presentsFonts() const { return browser_ != nullptr; }
    void setPresentsFonts(bool presents);
    QLineEdit* searchField() const { return search_; }
    QListWidget* fontList() const { return list_; }
    QWidget* emptyState() const { return empty_; }
    // The rows shown now, by PostScript name.
    std::vector<std::string> shownFontNames() const;
    void choose(const WorkspaceLabelFontOption& option);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refilter();
    void revealSelection();

    WorkspaceLabelsModel& model_;
    scene::SceneDirectionalLabelSlot slot_;
    std::vector<WorkspaceLabelFontOption> options_;
    std::vector<WorkspaceLabelFontOption> shown_;
    widgets::WorkspaceInspectorHoverState* hover_;
    QPointer<QFrame> browser_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QWidget* empty_ = nullptr;
    // The list shows the matches of a search (so clearing it reveals the current font again).
    bool filtered_ = false;
};

}  // namespace mirel::workspace

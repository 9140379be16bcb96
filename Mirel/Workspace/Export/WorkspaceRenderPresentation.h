#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "Mirel/Workspace/Export/WorkspaceRenderFooter.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderTask.h"

namespace mirel::workspace {

class WorkspaceExportFileRevealing;
class WorkspaceExportRefresher;
class WorkspaceRenderAdvancedPanel;
class WorkspaceRenderProgressView;
class WorkspaceRenderQuickPanel;
class WorkspaceRenderSuccessView;

// The option card of the export popover, 740 × 438: the quick level (always first) or the
// advanced level. While shown it keeps the export state current: the configuration synchronised
// on appearing and after each change of mode or codec, the capability check re-run whenever the
// choice changes, and the delivery session refreshed whenever the scene changes.
class WorkspaceRenderPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 740;
    static constexpr int kHeight = 438;
    // The longest the check waits for the card's first paint (a window not exposed paints late).
    static constexpr int kCheckStartLatestMs = 250;

    explicit WorkspaceRenderPanel(WorkspaceRenderModel& model, QWidget* parent = nullptr);
    ~WorkspaceRenderPanel() override;

    WorkspaceRenderPanelLevel level() const { return level_; }
    void setLevel(WorkspaceRenderPanelLevel level);
    WorkspaceRenderQuickPanel* quickPanel() const;
    WorkspaceRenderAdvancedPanel* advancedPanel() const;
    // The capability check running for the current choice, if any.
    const WorkspaceRenderTaskHandle& capabilityTask() const { return capabilityTask_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Makes the page of the current level anew (with `focusFirst`, the focus, if the card shows,
    // on its first control).
    void buildPage(bool focusFirst = true);
    // Makes the page anew in a new interface language, the focus staying on the control it was
    // on (the same control of the new page) or, outside the page, where it was.
    void rebuildPageKeepingFocus();
    void keepCurrent();
    void startHeldCheck();

    QPointer<WorkspaceRenderModel> model_;
    // Shown and not yet painted: the capability check's work waits until a turn after the first
    // paint, so that showing the card does not share the cores with the check's encoder.
    bool awaitingFirstPaint_ = false;
    int showings_ = 0;
    WorkspaceRenderPanelLevel level_ = WorkspaceRenderPanelLevel::quick;
    QWidget* page_ = nullptr;
    // The language changed while the card was hidden: its page is made anew when it shows.
    bool pageInOldLanguage_ = false;
    std::optional<WorkspaceRenderMode> lastMode_;
    std::optional<render::RenderMovieCodec> lastCodec_;
    std::optional<WorkspaceRenderModel::CapabilitySelection> capabilityKey_;
    WorkspaceRenderTaskHandle capabilityTask_;
    std::optional<WorkspaceRenderModel::DeliverySourceSnapshot> sourceKey_;
};

// The export popover over a workspace window, shown while the model's `isExportPresented` holds:
// a backdrop that takes every click (opaque during and after an export), with the success page,
// the progress page or the option card centred on it. While it is closed, the next option card is
// built, laid out and painted once off screen on idle turns of their own, so opening it only
// shows a ready card.
class WorkspaceRenderPresentation final : public QWidget {
    Q_OBJECT
public:
    enum class Page { options, progress, success };

    WorkspaceRenderPresentation(WorkspaceRenderModel& model, WorkspaceExportFileRevealing* revealer,
                                QWidget* parent = nullptr);

    Page page() const { return page_; }
    double backdropOpacity() const;
    WorkspaceRenderPanel* panel() const;
    WorkspaceRenderProgressView* progressView() const;
    WorkspaceRenderSuccessView* successView() const;
    void refresh();

protected:
    // Tab and Shift+Tab come round inside the popover: the workspace behind it is out of reach.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePage();
    void schedulePreparedPanel();
    void preparePanel();
    void warmPreparedPanel(int band);
    // Gives the keyboard focus to the shown page's first control.
    void focusPage();

    QPointer<WorkspaceRenderModel> model_;
    WorkspaceExportFileRevealing* revealer_ = nullptr;
    Page page_ = Page::options;
    QWidget* content_ = nullptr;
    bool hasContent_ = false;
    // The model's opening the shown page was built for.
    std::uint64_t contentOpening_ = 0;
    // The option card built ahead of the next opening, hidden until then.
    QPointer<WorkspaceRenderPanel> prepared_;
    bool preparationScheduled_ = false;
    bool hasPreparedPanel_ = false;
    static constexpr int kFirstPreparationDelayMs = 2000;
    static constexpr int kWarmingBands = 4;
};

}  // namespace mirel::workspace

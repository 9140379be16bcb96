#pragma once

#include <QByteArray>
#include <QFrame>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetDefinition.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace mirel::timeline {

class CameraMotionPresetCatalogProviding;
class CameraMotionPresetPreviewProviding;
class WorkspaceTimelineMotionPresetCard;

// The floating panel of the motion preset browser: a header (title, a subtitle that warns when
// the playhead sits inside a clip for every preset, a close button) over the content, which is
// loading, the failure with a retry, or the list of preset cards. Each opening builds a new
// browser; it lists the presets and then loads the previews one at a time, in list order, on
// worker threads, and drops whatever arrives after it is closed or a retry superseded the pass.
// Main thread only.
class WorkspaceTimelineMotionPresetBrowser final : public QFrame {
    Q_OBJECT
public:
    using Availability = std::function<WorkspaceMotionPresetInsertionAvailability(
        const CameraMotionPresetSummary& preset)>;

    WorkspaceTimelineMotionPresetBrowser(
        std::shared_ptr<const CameraMotionPresetCatalogProviding> catalog,
        std::shared_ptr<const CameraMotionPresetPreviewProviding> previews,
        Availability availability, std::function<void(const CameraMotionPresetSummary&)> onInsert,
        std::function<void()> onClose, QWidget* parent = nullptr);
    ~WorkspaceTimelineMotionPresetBrowser() override;

    enum class Content { loading, failure, list };
    Content content() const;
    bool isLoading() const { return isLoading_; }
    const std::vector<CameraMotionPresetSummary>& presets() const { return presets_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    int loadToken() const { return loadToken_; }
    bool showsPlayheadOccupiedWarning() const;
    std::vector<WorkspaceTimelineMotionPresetCard*> cards() const;
    QLabel& subtitle() const { return *subtitle_; }
    QPushButton& retryButton() const { return *retry_; }

    // Re-evaluates every card and the header (the timeline changed).
    void refreshAvailability();
    // Adds 1 to the load token and starts a new load pass.
    void retry();

    static constexpr QSize kSize{392, 470};
    // Room around the panel for its drop shadow. Below it only the 8 pt gap above the button is
    // taken, so the shadow never covers the button's hit area.
    static constexpr QMargins kShadowMargins{34, 24, 34, 8};
    // The panel's rectangle inside the widget.
    QRect panelRect() const {
        return QRect(QPoint(kShadowMargins.left(), kShadowMargins.top()), kSize);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startLoadPass();
    void loadPreview(int pass, std::stop_token stop, std::size_t index);
    void endPassWithFailure(int pass, std::exception_ptr failure);
    void rebuildCards();
    void updateContent();

    std::shared_ptr<const CameraMotionPresetCatalogProviding> catalog_;
    std::shared_ptr<const CameraMotionPresetPreviewProviding> previews_;
    Availability availability_;
    std::function<void(const CameraMotionPresetSummary&)> onInsert_;
    std::function<void()> onClose_;

    std::vector<CameraMotionPresetSummary> presets_;
    std::map<std::string, QByteArray> previewData_;
    std::optional<scene::ProjectOperationFailure> failure_;
    int loadToken_ = 0;
    bool isLoading_ = true;
    std::stop_source stop_;

    QLabel* subtitle_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* failureMessage_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
};

}  // namespace mirel::timeline

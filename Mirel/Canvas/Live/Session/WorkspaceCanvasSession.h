#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasEditing.h"

namespace mirel::catalog {
class BundledDeviceModelResolver;
class BundledEnvironmentPresetCatalogIndex;
class BundledEnvironmentPresetCatalogProvider;
}  // namespace mirel::catalog

namespace mirel::workspace {
class WorkspaceEditorStage;
class WorkspaceSession;
}  // namespace mirel::workspace

namespace mirel::canvas {

class QtWorkspaceSceneWorkScheduler;
class WorkspaceCanvasArea;
class WorkspaceTimelineAudioWaveformProviding;
class WorkspaceCanvasLivePreviewing;
class WorkspaceCanvasView;
class WorkspaceDeviceRenderAssetResolver;
class WorkspaceDeviceRenderStatus;
class WorkspaceInitialResourceLoadStatus;
class WorkspaceScenePlaybackFrameSink;
class WorkspaceSceneSkyFactory;

// The live canvas of one open workspace: builds the coordinator and its view over the session's
// document, applies every committed document, and stands in for the device editor (selection,
// transform saves through the workspace's commit turn) until that editor plugs itself in. The
// timeline drives it through `setTimelinePresentation` and the playback frame sink.
// Main thread only; lives as long as the canvas area it makes.
class WorkspaceCanvasSession final : public QObject, public WorkspaceCanvasDeviceEditing {
    Q_OBJECT
public:
    struct Services {
        // The shipped resources (environment presets); absent: no environment presets.
        std::optional<std::filesystem::path> shippedResourcesRoot;
        // Where the loading overlay's initial background-audio waveform is computed (not owned;
        // it outlives the session); absent: the overlay waits for no waveform.
        WorkspaceTimelineAudioWaveformProviding* waveforms = nullptr;
    };

    WorkspaceCanvasSession(workspace::WorkspaceSession& session, Services services,
                           QObject* parent = nullptr);
    ~WorkspaceCanvasSession() override;

    // The canvas area widget, made once; the caller (the editor stage) owns it.
    WorkspaceCanvasArea* makeCanvasArea();
    WorkspaceCanvasView* view() const;
    WorkspaceCanvasArea* area() const;
    WorkspaceDeviceRenderStatus& renderStatus() const { return *renderStatus_; }
    WorkspaceInitialResourceLoadStatus& initialResourceLoadStatus() const {
        return *initialStatus_;
    }
    // The stage shows its loading overlay, with the loading view, from now until the scene's
    // initial resources have settled; afterwards it never shows it again for this workspace.
    void presentInitialResourceLoading(workspace::WorkspaceEditorStage& stage);
    // The playback frame receiver the timeline's presentation clock calls.
    WorkspaceScenePlaybackFrameSink* playbackFrameSink() const;

    // The playhead the canvas presents while not playing frames directly.
    void setTimelinePresentation(double timeSeconds, bool isPlaying);
    void setCameraInteracting(WorkspaceCanvasCameraInteracting* camera);
    // The device editor takes over selection, saves and media import.
    void setDeviceEditing(WorkspaceCanvasDeviceEditing* editing);
    // How dropped media reaches the screen media import until the device editor takes over.
    void setScreenMediaImport(
        std::function<bool(const std::filesystem::path&, const std::string&)> import);

    // What the editors show before it is saved (camera presentation, background and environment
    // previews) replaces the document's values; not owned, nullptr clears.
    void setLivePreview(WorkspaceCanvasLivePreviewing* preview);
    // Something the inputs read changed: the canvas applies them again.
    void refreshInputs();
    // While false (the window's preview mode) the canvas shows the film: no device reads as
    // selected, so neither the move arrows nor the selection ring are drawn.
    void setShowsEditingGizmo(bool shows);
    bool showsEditingGizmo() const { return showsEditingGizmo_; }

    WorkspaceDeviceSceneInputs inputs() const;
    // The file a background or environment media setting shows: `previewFile` (an edit not yet
    // saved), read inside the package when it lies there and else inside its own folder; without
    // one, the file its asset record names inside the package, or none when the record is
    // missing or its path would leave the package.
    static std::optional<WorkspaceSceneProjectFile> shownMediaFile(
        const scene::SceneBackgroundMediaSettings& media,
        const std::optional<std::filesystem::path>& previewFile,
        const scene::SceneDocument& document, const std::filesystem::path& projectURL);

    // WorkspaceCanvasDeviceEditing (the stand-in).
    std::vector<scene::SceneDeviceInstance> devices() const override;
    std::optional<std::string> selectedInstanceID() const override;
    std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecordsByID()
        const override;
    bool isMutating() const override { return mutationsInFlight_ > 0; }
    void select(const std::string& instanceID) override;
    void clearSelectionFromCanvasBackground() override;
    // Writes the whole transform (the fallback until the device model takes over).
    void commitTransform(const std::string& instanceID,
                         const scene::SceneDeviceTransform& transform,
                         const std::optional<scene::SceneDeviceTransform>& base,
                         std::function<void(bool)> completion) override;
    bool importScreenMedia(const std::filesystem::path& file,
                           const std::string& instanceID) override;

Q_SIGNALS:
    void selectionChanged();

private:
    void documentChanged();

    workspace::WorkspaceSession& session_;
    Services services_;
    QtWorkspaceSceneWorkScheduler* scheduler_ = nullptr;
    // Shared with the device loads still running when the session goes.
    std::shared_ptr<catalog::BundledDeviceModelResolver> modelResolver_;
    std::shared_ptr<WorkspaceDeviceRenderAssetResolver> assetResolver_;
    // Holds the preset index it reads too; shared with the environment loads still running.
    std::shared_ptr<catalog::BundledEnvironmentPresetCatalogProvider> presets_;
    std::shared_ptr<WorkspaceSceneSkyFactory> skyFactory_;
    WorkspaceDeviceRenderStatus* renderStatus_ = nullptr;
    WorkspaceInitialResourceLoadStatus* initialStatus_ = nullptr;
    QPointer<WorkspaceCanvasView> view_;
    QPointer<WorkspaceCanvasArea> area_;
    WorkspaceCanvasDeviceEditing* editing_ = this;
    WorkspaceCanvasCameraInteracting* camera_ = nullptr;
    WorkspaceCanvasLivePreviewing* livePreview_ = nullptr;
    std::function<bool(const std::filesystem::path&, const std::string&)> screenMediaImport_;
    std::optional<std::string> selectedInstanceID_;
    double timelineTime_ = 0;
    bool isPlaying_ = false;
    bool showsEditingGizmo_ = true;
    // Transform saves handed on and not yet finished (a drag may begin while one runs).
    int mutationsInFlight_ = 0;
};

}  // namespace mirel::canvas

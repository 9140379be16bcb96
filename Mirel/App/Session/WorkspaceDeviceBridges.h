#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Canvas/Live/View/WorkspaceCanvasEditing.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDevicePreviewImageLoading.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"

namespace mirel::dashboard {
class DashboardThumbnailLoader;
}
namespace mirel::canvas {
class WorkspaceCanvasSession;
class WorkspaceDeviceRenderStatus;
}  // namespace mirel::canvas

namespace mirel::app {

// The device library's preview pictures from the application's one thumbnail loader.
class WorkspaceDevicePreviewImages final : public workspace::WorkspaceDevicePreviewImageLoading {
public:
    explicit WorkspaceDevicePreviewImages(dashboard::DashboardThumbnailLoader& loader)
        : loader_(loader) {}
    std::optional<QImage> cachedDeviceImage(const std::string& url, int maximumPixelSize) override;
    std::optional<QImage> deviceImage(const std::string& url, int maximumPixelSize,
                                      std::stop_token stop) override;
    std::function<void()> trackingWork(std::function<void()> work) override;

private:
    dashboard::DashboardThumbnailLoader& loader_;
    // Last: waits for the tracked work before this forwarder goes.
    support::BackgroundWorkGroup work_;
};

// Hands the live canvas the workspace's device model: what it shows (devices with their local
// previews, the selection, the screen records), and the clicks, gizmo saves and dropped files it
// reports; and gives the device inspector the canvas's model loading states. Redraws the canvas
// whenever the device model changes. Lives as long as the canvas session (its parent).
class WorkspaceDeviceCanvasBridge final : public QObject,
                                          public canvas::WorkspaceCanvasDeviceEditing,
                                          public workspace::WorkspaceDeviceRenderStatusReading {
    Q_OBJECT
public:
    WorkspaceDeviceCanvasBridge(workspace::WorkspaceDeviceComposition& devices,
                                canvas::WorkspaceCanvasSession& canvas);

    // WorkspaceCanvasDeviceEditing.
    std::vector<scene::SceneDeviceInstance> devices() const override;
    std::optional<std::string> selectedInstanceID() const override;
    std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecordsByID()
        const override;
    std::set<std::string> locallyPreviewedTransformInstanceIDs() const override;
    std::set<std::string> locallyPreviewedArticulationInstanceIDs() const override;
    bool isMutating() const override;
    void select(const std::string& instanceID) override;
    void clearSelectionFromCanvasBackground() override;
    void commitTransform(const std::string& instanceID,
                         const scene::SceneDeviceTransform& transform,
                         const std::optional<scene::SceneDeviceTransform>& base,
                         std::function<void(bool succeeded)> completion) override;
    bool importScreenMedia(const std::filesystem::path& file,
                           const std::string& instanceID) override;

    // WorkspaceDeviceRenderStatusReading.
    std::optional<workspace::WorkspaceDeviceRenderStateView> state(
        const std::string& instanceID) const override;
    void observe(const QObject* context, std::function<void()> onChange) override;

private:
    workspace::WorkspaceDeviceModel& model_;
    canvas::WorkspaceCanvasSession& canvas_;
};

}  // namespace mirel::app

/*
 * Adapts the thumbnail loader, the device model and the canvas's render status to the interfaces
 * their users expect. The canvas bridge keeps no device state: reads and edits go to the device
 * model, and the model's change signals make the view refresh its inputs. Control also runs the
 * other way, since the constructor gives the model callbacks that query, commit or cancel a
 * transform drag open on the canvas. Model and canvas are held by reference, so both must be alive
 * whenever the bridge is called.
 */
#include "Mirel/App/Session/WorkspaceDeviceBridges.h"

#include <QPointer>

#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"

namespace mirel::app {

std::optional<QImage> WorkspaceDevicePreviewImages::cachedDeviceImage(const std::string& url,
                                                                      int maximumPixelSize) {
    return loader_.cachedDeviceImage(url, maximumPixelSize);
}

std::optional<QImage> WorkspaceDevicePreviewImages::deviceImage(const std::string& url,
                                                                int maximumPixelSize,
                                                                std::stop_token stop) {
    return loader_.deviceImage(url, maximumPixelSize, std::move(stop));
}

// The loader's wrapper goes inside and the group's outside, so the group's tracking covers
// whatever the loader adds around the work as well as the work itself.
std::function<void()> WorkspaceDevicePreviewImages::trackingWork(std::function<void()> work) {
    return work_.wrap(loader_.wrapWork(std::move(work)));
}

WorkspaceDeviceCanvasBridge::WorkspaceDeviceCanvasBridge(
    workspace::WorkspaceDeviceComposition& devices, canvas::WorkspaceCanvasSession& canvas)
    : QObject(&canvas), model_(devices.model()), canvas_(canvas) {
    const auto refresh = [this] {
        // The view is looked up on each signal because the session may have none; the refresh is
        // then skipped, not queued.
        if (auto* view = canvas_.view())
            view->refreshInputs();
    };
    // Passing this as the context ends the connection with the bridge, which is why refresh may
    // capture a bare this.
    connect(&model_, &workspace::WorkspaceDeviceModel::changed, this, refresh);
    // The end of a save applies a click the canvas kept meanwhile.
    connect(&model_, &workspace::WorkspaceDeviceModel::mutatingChanged, this, refresh);
    // A drag open on the canvas when the workspace closes is saved by the close's flush.
    const QPointer<WorkspaceDeviceCanvasBridge> self(this);
    // These callbacks are stored in the model and have no context object to end them, so they
    // check the bridge through a QPointer. A null result covers three cases alike: bridge gone, no
    // view, or no drag open.
    const auto openView = [self]() -> canvas::WorkspaceCanvasView* {
        if (!self)
            return nullptr;
        canvas::WorkspaceCanvasView* view = self->canvas_.view();
        return view != nullptr && view->hasOpenDeviceTransform() ? view : nullptr;
    };
    // Commit and cancel look the view up again instead of relying on an earlier query, so either
    // does nothing if the drag has ended in between.
    model_.setCanvasTransformInteraction({[openView] { return openView() != nullptr; },
                                          [openView] {
                                              if (auto* view = openView())
                                                  view->commitOpenDeviceTransform();
                                          },
                                          [openView] {
                                              if (auto* view = openView())
                                                  view->cancelOpenDeviceTransform();
                                          }});
}

std::vector<scene::SceneDeviceInstance> WorkspaceDeviceCanvasBridge::devices() const {
    return model_.devices();
}

std::optional<std::string> WorkspaceDeviceCanvasBridge::selectedInstanceID() const {
    return model_.validSelectedInstanceID();
}

std::map<std::string, scene::SceneBackgroundAssetRecord>
WorkspaceDeviceCanvasBridge::screenAssetRecordsByID() const {
    return model_.screenAssetRecordsByID();
}

std::set<std::string> WorkspaceDeviceCanvasBridge::locallyPreviewedTransformInstanceIDs() const {
    std::set<std::string> identifiers;
    // Only the keys are kept: previews for "a" and "b" give {"a", "b"}, and no previews give an
    // empty set.
    for (const auto& [id, transform] : model_.previewTransformsByInstanceID())
        identifiers.insert(id);
    return identifiers;
}

std::set<std::string> WorkspaceDeviceCanvasBridge::locallyPreviewedArticulationInstanceIDs() const {
    std::set<std::string> identifiers;
    for (const auto& [id, values] : model_.previewArticulationValuesByInstanceID())
        identifiers.insert(id);
    return identifiers;
}

bool WorkspaceDeviceCanvasBridge::isMutating() const {
    return model_.isMutating();
}

void WorkspaceDeviceCanvasBridge::select(const std::string& instanceID) {
    model_.select(instanceID);
}

void WorkspaceDeviceCanvasBridge::clearSelectionFromCanvasBackground() {
    model_.clearSelectionFromCanvasBackground();
}

// The model takes base last, after the completion, unlike this interface.
void WorkspaceDeviceCanvasBridge::commitTransform(
    const std::string& instanceID, const scene::SceneDeviceTransform& transform,
    const std::optional<scene::SceneDeviceTransform>& base, std::function<void(bool)> completion) {
    model_.commitTransform(instanceID, transform, std::move(completion), base);
}

bool WorkspaceDeviceCanvasBridge::importScreenMedia(const std::filesystem::path& file,
                                                    const std::string& instanceID) {
    return model_.importScreenMedia(file, instanceID, false);
}

std::optional<workspace::WorkspaceDeviceRenderStateView> WorkspaceDeviceCanvasBridge::state(
    const std::string& instanceID) const {
    const auto state = canvas_.renderStatus().state(instanceID);
    if (!state)
        return std::nullopt;
    workspace::WorkspaceDeviceRenderStateView view;
    // Two phases reach the inspector: failed stays failed, and every other phase is reported as
    // loading. An instance without a state gives nullopt, which is distinct from loading.
    view.phase = state->phase == canvas::WorkspaceDeviceRenderState::Phase::failed
                     ? workspace::WorkspaceDeviceRenderStateView::Phase::failed
                     : workspace::WorkspaceDeviceRenderStateView::Phase::loading;
    view.messageKey = state->messageKey;
    return view;
}

// The connection runs from the render status directly to context, so it ends with either of those
// and not with this bridge. onChange isn't called for the present state; callers read that through
// state().
void WorkspaceDeviceCanvasBridge::observe(const QObject* context, std::function<void()> onChange) {
    connect(&canvas_.renderStatus(), &canvas::WorkspaceDeviceRenderStatus::statesChanged, context,
            std::move(onChange));
}

}  // namespace mirel::app

#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Engine/Vector2.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

class QWheelEvent;

namespace mirel::canvas {

class WorkspaceCanvasArea;

// What the canvas needs of the workspace's device editing: the devices it shows, the selection,
// the locally previewed instances, and the edits a click, a gizmo drag or a dropped file make.
// The device editor model implements it; until then the workspace's canvas session does.
class WorkspaceCanvasDeviceEditing {
public:
    virtual ~WorkspaceCanvasDeviceEditing() = default;

    virtual std::vector<scene::SceneDeviceInstance> devices() const = 0;
    virtual std::optional<std::string> selectedInstanceID() const = 0;
    virtual std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecordsByID()
        const = 0;
    virtual std::set<std::string> locallyPreviewedTransformInstanceIDs() const { return {}; }
    virtual std::set<std::string> locallyPreviewedArticulationInstanceIDs() const { return {}; }
    virtual bool isMutating() const = 0;

    virtual void select(const std::string& instanceID) = 0;
    virtual void clearSelectionFromCanvasBackground() = 0;
    // Saves one instance's transform; `completion` runs on the main thread with whether the
    // saved document was adopted. `base`: the device's transform the person started from (a
    // drag's, as listed when it began), so that only what they changed from it is written; none
    // takes the device's transform now.
    virtual void commitTransform(const std::string& instanceID,
                                 const scene::SceneDeviceTransform& transform,
                                 const std::optional<scene::SceneDeviceTransform>& base,
                                 std::function<void(bool succeeded)> completion) = 0;
    // Imports a dropped image or video onto the instance's screen; false when refused.
    virtual bool importScreenMedia(const std::filesystem::path& file,
                                   const std::string& instanceID) = 0;
};

// The camera side of canvas input: plain drags on the canvas orbit the camera, and the wheel and
// pinch gestures the canvas does not use go here too. The camera editor implements it.
class WorkspaceCanvasCameraInteracting {
public:
    virtual ~WorkspaceCanvasCameraInteracting() = default;

    virtual bool canEditCamera() const = 0;
    // A camera drag moved (cumulative translation in points, y downward) over a viewport.
    virtual void previewOrbit(engine::Vector2 translation, engine::Vector2 viewportSize) = 0;
    virtual void endOrbit() = 0;
    virtual void cancelInteraction() = 0;
    // A click that may pick the camera's focus (normalised point, origin top left); true when
    // the camera took it, so it does not select a device.
    virtual bool handleFocusClick(engine::Vector2 normalizedPoint,
                                  std::optional<double> focusDistance, bool optionHeld) {
        (void)normalizedPoint;
        (void)focusDistance;
        (void)optionHeld;
        return false;
    }
    // Wheel and gesture events the canvas does not consume.
    virtual void wheel(QWheelEvent& event) { (void)event; }
    // Escape with no drag running: click-to-focus ends.
    virtual void cancelFocusPicking() {}
    // The canvas was hidden: a running camera interaction is abandoned and click-to-focus ends.
    virtual void canvasDidDisappear() { cancelInteraction(); }
    // The canvas area exists: the camera floats its control bar over it, draws its centre guides
    // and locks it while the timeline has edits pending.
    virtual void canvasAreaDidAppear(WorkspaceCanvasArea& area) { (void)area; }
};

}  // namespace mirel::canvas

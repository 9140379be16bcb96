// Keeps the screen media of each loaded device current.

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"

namespace mirel::canvas {

void WorkspaceDeviceSceneCoordinator::updateDeviceScreen(
    const scene::SceneDeviceInstance& instance) {
    const auto loaded = loadedDevices_.find(instance.id);
    if (loaded == loadedDevices_.end() || !loaded->second->screen) {
        return;
    }
    const auto progress = timelineScrollProgress_.find(instance.id);
    // The host time goes along only while playing, so a paused update carries none even if an old
    // value is still held. Sound is allowed for the selected device alone, and a device without
    // recorded scroll progress gets an empty map, which leaves each of its surfaces without a
    // scroll value.
    const bool changed = loaded->second->screen->update(
        instance, projectURL_, screenAssetRecords_, timelineTime_, currentIsPlaying_,
        currentIsPlaying_ ? playbackHostTime_ : std::nullopt,
        instance.id == selectedDeviceInstanceID_,
        progress == timelineScrollProgress_.end() ? std::map<std::string, double>{}
                                                  : progress->second);
    if (changed) {
        requestDisplay();
    }
}

}  // namespace mirel::canvas

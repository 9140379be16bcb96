// Helpers that the workspace device model's sources share.

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace::device_model_support {

inline constexpr const char* kPrimary = "primary";

inline std::string deviceRequestID(std::string_view prefix) {
    return std::string(prefix) + "_" + support::makeLowercaseUUIDString();
}

inline const scene::SceneDeviceScreenPresentation* primaryPresentation(
    const scene::SceneDeviceInstance& device) {
    const auto found = device.screenPresentations.find(kPrimary);
    return found == device.screenPresentations.end() ? nullptr : &found->second;
}

// What a change of one device writes, as a document holds it: compared, before a change the
// project on disk moved past is committed again, with what the person saw, so the change is
// refused only where the other writer changed what it writes.
enum class DeviceFootprintPart {
    // Replacing the device: all of it but its transform, with its articulation and screen-scroll
    // clips (which the replacement drops).
    replaced,
    // Removing the device: all of it, with every clip that animates it.
    removed,
    // Importing media onto its primary screen: the device's identity and that screen, with its
    // screen-scroll clips.
    primaryScreen,
};
struct DeviceFootprint {
    scene::SceneDeviceInstance device;
    std::vector<scene::SceneAnimationClipRecord> clips;
    friend bool operator==(const DeviceFootprint&, const DeviceFootprint&) = default;
};
// The footprint of the device `instanceID` among `devices` and the clips of `document`; none
// when the device is gone.
std::optional<DeviceFootprint> deviceFootprint(
    const scene::SceneDocument& document, const std::vector<scene::SceneDeviceInstance>& devices,
    const std::string& instanceID, DeviceFootprintPart part);

// `commit` run so that it lands on a newer revision of the project on disk: the same change
// again (`again`), captured on the document met, when the device is there as the person saw it
// (`seen`), else the commit is refused as overtaken and waits for the write's adoption.
std::function<std::vector<std::string>()> landingDeviceMutation(
    std::function<std::vector<std::string>()> commit, std::function<void()> again,
    std::optional<DeviceFootprint> seen, std::string instanceID, DeviceFootprintPart part,
    std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
    WorkspaceWriterOfRevision writerOfRevision);

}  // namespace mirel::workspace::device_model_support

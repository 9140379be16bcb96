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
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

class QObject;

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {
class WorkspaceMutationIntentQueue;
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

// What one edit writes, as a document holds it: the devices (or the fields of them) and the clips
// it writes, and anything else it writes in its stored form. Compared with what the person saw
// when they made the edit, so the edit is refused only where another writer changed what it
// writes.
struct EditedPart {
    std::vector<scene::SceneDeviceInstance> devices;
    std::vector<scene::SceneAnimationClipRecord> clips;
    scene::JSONValue other;
    friend bool operator==(const EditedPart&, const EditedPart&) = default;
};
// Reads an edit's part from a document; throws when the document's devices cannot be read.
using EditedPartReading = std::function<EditedPart(const scene::SceneDocument&)>;
// Copies into `kept` (which holds the device's identity) the fields an edit writes of `stored`.
using DeviceFieldKeeping =
    std::function<void(const scene::SceneDeviceInstance& stored, scene::SceneDeviceInstance& kept)>;

// The fields of device `instanceID` that `keep` keeps, with its identity (instance and model): no
// device when it is gone.
EditedPartReading deviceFields(std::string instanceID, DeviceFieldKeeping keep);

// What an edit writes as the person saw it when they made it, and whether the workspace took a
// write from outside since then (adopted it, or a commit landed on it): until its first turn, a
// change of the workspace alone (the person's undo, their earlier save) is theirs, and the edit is
// made on it.
struct SeenEdit {
    std::optional<EditedPart> part;
    std::shared_ptr<bool> outsideSince = std::make_shared<bool>(false);
    // Set in the edit's first turn; later turns compare with what it holds then.
    bool taken = false;
    // Watches the workspace's mutation queue for writes from outside until the first turn.
    std::shared_ptr<void> watch;
};

// What the edit writes as the person sees it in `document` when they make it; none while a
// change of theirs runs ahead of it (`ownChangeAhead`): the edit then takes it in its turn, as that
// change left it. `queue` says when a write from outside comes in (`context` scopes the watch).
std::shared_ptr<SeenEdit> partSeen(bool ownChangeAhead, const EditedPartReading& read,
                                   const scene::SceneDocument& document,
                                   WorkspaceMutationIntentQueue& queue, QObject& context);

// An edit's commit (`commit`) in its turn, on the project the workspace holds (`held`): refused,
// told as changed also by `writer`, where `held` changed what the edit writes (`read`) from what
// the person saw (`seen`; unset, or with only the workspace's own changes since, it is taken from
// `held`). Run so that it lands on a newer
// revision of the project on disk: inside the transaction the same change (`again`) is built on
// the revision met when that revision holds the edit's part as the person saw it, else the commit
// is refused as overtaken and waits for that write's adoption, which tells a conflict.
std::function<std::vector<std::string>()> landingEdit(
    SeenEdit& seen, const scene::SceneDocument& held, EditedPartReading read,
    std::function<std::vector<std::string>()> commit, WorkspaceRebuildWork again,
    std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
    WorkspaceWriterOfRevision writerOfRevision, WorkspaceOutsideWriter writer);

}  // namespace mirel::workspace::device_model_support

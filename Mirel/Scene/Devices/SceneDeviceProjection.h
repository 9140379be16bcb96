#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceMemberEdit.h"
#include "Mirel/Scene/Document/SceneSharedList.h"

namespace mirel::scene {

struct SceneDocument;

// The only code that turns the document's stored device array into instances and back. Reading
// is lenient about absent keys (defaults) and strict about wrong JSON types; writing lays each
// instance over the JSON stored for it before, so keys this version does not know survive.
// Failures are SceneDomainFailure values.
class SceneDeviceProjection {
public:
    // Root extension key holding the collection version; 2 is current, 1 and a missing key mark a
    // legacy collection.
    static constexpr std::string_view kCollectionVersionKey = "mirelDeviceCollectionVersion";
    static constexpr int kCurrentCollectionVersion = 2;

    // The validated instances in scene order. The capacity policy is not applied on reading.
    static std::vector<SceneDeviceInstance> devices(const SceneDocument& document);
    // The same devices, shared instead of copied (in the order of the stored entries).
    static std::shared_ptr<const std::vector<SceneDeviceInstance>> sharedDevices(
        const SceneDocument& document);
    // A copy of the document holding the new collection (validated, judged by the capacity
    // policy against the current one) and the current collection version; nothing else changes.
    static SceneDocument applying(const std::vector<SceneDeviceInstance>& instances,
                                  const SceneDocument& document);
    // `applying` for a list `SceneDeviceValidator::validated` has just returned: the same result
    // without validating the list a second time. Within a validation scope the list is kept as
    // the reading of the entries written for it, so pass it by move.
    static SceneDocument applyingValidated(std::vector<SceneDeviceInstance> validated,
                                           const SceneDocument& document);
    // `applyingValidated(SceneDeviceValidator::validatedEditing(...))` for `current`, the reading
    // `sharedDevices(document)` gives, with one member of one instance edited: checks only that
    // member and writes the stored entry with only that member replaced, which gives the same
    // document. Nothing, before any check and with `edit` left as it is, where that cannot be
    // shown (screen presentations in the list, a stored entry that writing would rewrite,
    // transform extension keys the edit would leave behind); the caller then takes the full path.
    // Otherwise the edited instance may be taken out of `edit`.
    static std::optional<SceneDocument> applyingMemberEdit(
        const std::vector<SceneDeviceInstance>& current, SceneDeviceMemberEdit& edit,
        const SceneDocument& document);
    // Reads one stored instance object without validating it.
    static SceneDeviceInstance decodedDevice(const JSONValue& stored);
    // The stored instance object laid over `preserving`, the JSON stored for it before.
    static JSONValue encodedDevice(const SceneDeviceInstance& instance,
                                   const JSONValue* preserving = nullptr);
    // Upgrades a legacy collection in place: an empty unversioned collection gains the workspace
    // default device, and under version 1 the auto-coloured default becomes the plain default.
    // Raises nothing.
    static void initializeLegacyCollectionIfNeeded(std::vector<JSONValue>& devices,
                                                   JSONObject& extensionFields);

    // Stored forms of SceneDeviceInstance::newProjectDefault(), workspaceDefault() and the
    // workspace default with colour "mirel.color.1"; built once per process.
    static const JSONValue& newProjectDefaultStorage();
    static const JSONValue& workspaceDefaultStorage();
    static const JSONValue& autoColoredWorkspaceDefaultStorage();

private:
    // Whether writing `reading`, the validated reading of `stored`, over the stored entries gives
    // every one of them again. Within a validation scope a positive answer is remembered by the
    // identity of each entry and of the list.
    static bool isStoredAsWritten(const SceneSharedList<JSONValue>& stored,
                                  const std::vector<SceneDeviceInstance>& reading);
    // The entry `applying` stores for the instance: `encodedDevice`, or `preserving` itself when
    // that is exactly what encoding gives.
    static JSONValue rewrittenEntry(const SceneDeviceInstance& instance,
                                    const JSONValue* preserving);
    // Remembers, within a validation scope, that the entry just written for a validated instance
    // reads and validates to that instance, when it does.
    static void rememberReading(const JSONValue& entry, const SceneDeviceInstance& instance);
    // Remembers, within a validation scope, that the entries just written for a validated list
    // read as that list, when every entry reads as its instance and reading accepts the list.
    static void rememberListReading(const SceneSharedList<JSONValue>& entries,
                                    std::vector<SceneDeviceInstance> validated);
};

}  // namespace mirel::scene

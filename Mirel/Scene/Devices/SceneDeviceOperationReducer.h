#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneDeviceInstance;
struct SceneDeviceMemberEdit;
struct SceneDeviceScreenPresentation;
struct SceneDeviceTransform;
struct SceneDeviceTransformUpdate;

// Applies the device-list operations to a scene document: add, replace, remove and move
// instances, and set what one screen of an instance shows. Each step reads the devices through
// SceneDeviceProjection, has the whole list validated, writes it back (capacity policy included)
// and, after a replacement, removal or screen change, drops the clips and media asset records that
// no longer have an owner. An edit of one member of one instance checks and writes only that
// member wherever that gives the same document. Pure functions: the given document is never
// modified and a failure (SceneDomainFailure) produces no document.
class SceneDeviceOperationReducer {
public:
    static constexpr std::size_t kMaximumTransformUpdates = 1024;

    // Appends the instance; its identifier must be new and a ninth device or a ninth active
    // screen media binding is refused.
    static SceneDocument add(const SceneDeviceInstance& instance, const SceneDocument& document);
    // Gives the instance `targetInstanceID` the replacement's device, attributes, articulation
    // values and extension fields, keeping its identifier and transform; empty screen maps of the
    // replacement keep the old screens. The instance's articulation and screen-scroll clips go.
    static SceneDocument replace(const std::string& targetInstanceID,
                                 const SceneDeviceInstance& replacement,
                                 const SceneDocument& document);
    // Removes the instance with its transform, articulation and screen-scroll clips; the scene
    // keeps at least one device.
    static SceneDocument remove(const std::string& instanceID, const SceneDocument& document);
    // Gives each named instance its new transform, all or nothing; at most 1,024 updates, each
    // instance named once. An empty batch returns the document as it is, unread.
    static SceneDocument updateTransforms(const std::vector<SceneDeviceTransformUpdate>& updates,
                                          const SceneDocument& document);
    // `updateTransforms` with the one update of `instanceID` to `transform`.
    static SceneDocument updateTransform(const std::string& instanceID,
                                         const SceneDeviceTransform& transform,
                                         const SceneDocument& document);
    // Writes one member edit of `current`, the reading SceneDeviceProjection::sharedDevices gives
    // for the document: the edited list validated and written back, or where that gives the same
    // document, only the edited member checked and patched into the stored entry.
    static SceneDocument updateMember(const std::vector<SceneDeviceInstance>& current,
                                      SceneDeviceMemberEdit edit, const SceneDocument& document);
    // Stores the presentation under the slot of the instance, provided the instance still shows
    // `expectedDeviceID`, and keeps the slot's screen content in step with its media.
    static SceneDocument updateScreenPresentation(const std::string& instanceID,
                                                  const std::string& expectedDeviceID,
                                                  const std::string& screenSlotID,
                                                  const SceneDeviceScreenPresentation& presentation,
                                                  const SceneDocument& document);
    // Refuses an identifier that is empty once white space and line breaks are trimmed.
    static void requireTarget(std::string_view identifier);

    // "target_device_required": a blank instance identifier.
    static SceneDomainFailure targetRequiredFailure();
    // "device_not_found": no instance carries the identifier.
    static SceneDomainFailure deviceNotFoundFailure();
};

}  // namespace mirel::scene

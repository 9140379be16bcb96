/*
 * Carries one scene edit as a value that can be stored, compared, hashed and converted to and from
 * JSON. A caller builds one of the nested case structs and lets it convert to a
 * SceneOperationPayload; compile-time helpers turn the case type into a variant index, and a
 * private constructor uses that index to place the case in the variant. Readers branch on the
 * kind, or ask for a case by type and get a pointer or null. Variant index and enumerator share
 * one order, so the case list and SceneOperationPayloadKind have to change together. The payload
 * describes the edit and has no function that takes a scene to apply it to.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Operations/SceneOperationPayloadKind.h"
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationPlan.h"
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

namespace mirel::scene {

// What one scene operation changes: exactly one of 45 cases, each a small struct named after the
// case and holding the case's fields in order. `value` holds the case; its variant index is the
// case's declaration position, which is also `kind()`. Fields the coded form writes under "_0"
// carry a descriptive name here (`settings`, `clip`, `duration`, ...).
//
// Coded form: {"<caseName>": {<fields>}}, an unnamed field under "_0", a field-less case as {},
// an absent optional field left out. Decoding needs exactly one case key (other keys ignored) and
// reads each record field with that record's own coding.
struct SceneOperationPayload {
    // Kind 0, as the first alternative of Value. A default-constructed Value would therefore hold
    // this case, but SceneOperationPayload has no default constructor, so a payload cannot become
    // a camera change just because its creator named no case.
    struct SetActiveCamera {
        SceneCameraSettings settings;
        // The variant can be compared only if its alternatives can, so a new case needs an
        // operator== as well. The defaulted form compares the fields in declaration order and
        // takes in a newly added field without further edits.
        friend bool operator==(const SetActiveCamera&, const SetActiveCamera&) = default;
    };
    struct SetCameraFocusBlurEnabled {
        // The initializer gives a case created without arguments a defined value. Without it the
        // bool would be indeterminate, and comparing or encoding it would be undefined behaviour.
        bool enabled = false;
        friend bool operator==(const SetCameraFocusBlurEnabled&,
                               const SetCameraFocusBlurEnabled&) = default;
    };
    struct SetBackground {
        SceneBackgroundSettings settings;
        friend bool operator==(const SetBackground&, const SetBackground&) = default;
    };
    struct SetEnvironment {
        SceneEnvironmentSettings settings;
        friend bool operator==(const SetEnvironment&, const SetEnvironment&) = default;
    };
    struct SetDirectionalLabels {
        SceneDirectionalLabelSettings settings;
        friend bool operator==(const SetDirectionalLabels&, const SetDirectionalLabels&) = default;
    };
    struct ClearDirectionalLabels {
        // A bare string makes this case look the same as ResetDirectionalLabelPlacement. The
        // struct type alone tells the two apart, so the case has to be named when a payload is
        // built from a set ID.
        std::string setID;
        friend bool operator==(const ClearDirectionalLabels&,
                               const ClearDirectionalLabels&) = default;
    };
    struct ResetDirectionalLabelPlacement {
        std::string setID;
        friend bool operator==(const ResetDirectionalLabelPlacement&,
                               const ResetDirectionalLabelPlacement&) = default;
    };
    struct SetDeviceAppearance {
        SceneDeviceAppearanceSettings settings;
        friend bool operator==(const SetDeviceAppearance&, const SetDeviceAppearance&) = default;
    };
    struct ImportBackgroundMedia {
        SceneBackgroundMediaSettings settings;
        SceneBackgroundAssetRecord asset;
        friend bool operator==(const ImportBackgroundMedia&,
                               const ImportBackgroundMedia&) = default;
    };
    // Has the same two field types as ImportBackgroundMedia but must stay a separate struct, not
    // an alias of it. With an alias the type would appear twice in Value: caseIndex would stop at
    // the first match, 8, and never give 9, and std::get_if would refuse to compile for a type
    // that is listed twice.
    struct ImportEnvironmentImage {
        SceneBackgroundMediaSettings settings;
        SceneBackgroundAssetRecord asset;
        friend bool operator==(const ImportEnvironmentImage&,
                               const ImportEnvironmentImage&) = default;
    };
    struct ImportDeviceScreenMedia {
        SceneDeviceScreenTarget target;
        SceneBackgroundAssetRecord asset;
        friend bool operator==(const ImportDeviceScreenMedia&,
                               const ImportDeviceScreenMedia&) = default;
    };
    struct ImportBackgroundAudio {
        SceneAudioTrack track;
        SceneAudioAssetRecord asset;
        friend bool operator==(const ImportBackgroundAudio&,
                               const ImportBackgroundAudio&) = default;
    };
    struct UpdateBackgroundAudio {
        double volume = 0;
        bool muted = false;
        // Doubles compare by the usual floating-point rules, so a NaN volume makes the case
        // unequal even to an exact copy of itself. The same holds for the other cases that store a
        // double directly.
        friend bool operator==(const UpdateBackgroundAudio&,
                               const UpdateBackgroundAudio&) = default;
    };
    struct RemoveBackgroundAudio {
        // With no fields to compare, two of these are equal whenever both payloads hold this case.
        // The coded form is {"removeBackgroundAudio": {}}: the empty object still has to be there,
        // since its key is what names the case.
        friend bool operator==(const RemoveBackgroundAudio&,
                               const RemoveBackgroundAudio&) = default;
    };
    struct AddDevice {
        SceneDeviceInstance instance;
        friend bool operator==(const AddDevice&, const AddDevice&) = default;
    };
    // Both IDs are plain strings, so swapping them in a positional initializer compiles without
    // complaint. The order is source first, then new: DuplicateDevice{"device_1", "device_2"}
    // names device_1 as the source.
    struct DuplicateDevice {
        std::string sourceInstanceID;
        std::string newInstanceID;
        // Empty means that no transform was given, which is not the same as a default transform:
        // the two compare unequal, and the empty one leaves its key out of the coded form.
        std::optional<SceneDeviceTransform> newTransform;
        friend bool operator==(const DuplicateDevice&, const DuplicateDevice&) = default;
    };
    struct ReplaceDevice {
        std::string targetInstanceID;
        SceneDeviceInstance replacement;
        friend bool operator==(const ReplaceDevice&, const ReplaceDevice&) = default;
    };
    struct MigrateResourceIdentities {
        SceneResourceIdentityMigrationPlan plan;
        friend bool operator==(const MigrateResourceIdentities&,
                               const MigrateResourceIdentities&) = default;
    };
    struct RemoveDevice {
        std::string instanceID;
        friend bool operator==(const RemoveDevice&, const RemoveDevice&) = default;
    };
    struct SetDeviceTransform {
        std::string instanceID;
        SceneDeviceTransform transform;
        friend bool operator==(const SetDeviceTransform&, const SetDeviceTransform&) = default;
    };
    // Three strings in a row are told apart by position only: instance, expected device,
    // articulation. For example, SetDeviceArticulation{"device_1", "model_a", "hinge", 0.5} stores
    // 0.5 as the value for "hinge".
    struct SetDeviceArticulation {
        std::string instanceID;
        std::string expectedDeviceID;
        std::string articulationID;
        double value = 0;
        friend bool operator==(const SetDeviceArticulation&,
                               const SetDeviceArticulation&) = default;
    };
    struct SetDeviceColor {
        std::string instanceID;
        std::string expectedDeviceID;
        std::optional<std::string> colorID;  // absent: no colour choice
        friend bool operator==(const SetDeviceColor&, const SetDeviceColor&) = default;
    };
    struct SetDeviceScreenPresentation {
        std::string instanceID;
        std::string expectedDeviceID;
        std::string screenSlotID;
        SceneDeviceScreenPresentation presentation;
        friend bool operator==(const SetDeviceScreenPresentation&,
                               const SetDeviceScreenPresentation&) = default;
    };
    // Kind 23, while the singular SetDeviceTransform is kind 19. The names differ by one letter
    // but the types are unrelated, so get<SetDeviceTransform>() returns null for a payload holding
    // this case, even when the list has a single update.
    struct SetDeviceTransforms {
        // Order and duplicates count in comparison: the same updates listed in another order make
        // a different payload. An empty list is a valid value of this type.
        std::vector<SceneDeviceTransformUpdate> updates;
        friend bool operator==(const SetDeviceTransforms&, const SetDeviceTransforms&) = default;
    };
    struct SetCanvas {
        // Canvas is nested in SceneDocument, and a nested class cannot be forward-declared from
        // outside, so this header needs the full definition of SceneDocument.
        SceneDocument::Canvas canvas;
        friend bool operator==(const SetCanvas&, const SetCanvas&) = default;
    };
    struct CreateCameraAnimationClip {
        SceneCameraAnimationClip clip;
        double minimumCanvasDuration = 0;
        friend bool operator==(const CreateCameraAnimationClip&,
                               const CreateCameraAnimationClip&) = default;
    };
    // One minimumCanvasDuration goes with the whole list, not one per clip. A list holding one
    // clip is still a different case from CreateCameraAnimationClip, and the two payloads do not
    // compare equal.
    struct CreateCameraAnimationClips {
        std::vector<SceneCameraAnimationClip> clips;
        double minimumCanvasDuration = 0;
        friend bool operator==(const CreateCameraAnimationClips&,
                               const CreateCameraAnimationClips&) = default;
    };
    struct UpdateCameraAnimationEndpoint {
        std::string clipID;
        std::string targetCameraID;
        // Starts at a named enumerator, so an endpoint that is not filled in reads as start and
        // not as an indeterminate value.
        SceneCameraAnimationEndpoint endpoint = SceneCameraAnimationEndpoint::start;
        SceneCameraSettings settings;
        friend bool operator==(const UpdateCameraAnimationEndpoint&,
                               const UpdateCameraAnimationEndpoint&) = default;
    };
    struct UpdateCameraAnimationEndpoints {
        std::vector<SceneCameraAnimationEndpointUpdate> updates;
        friend bool operator==(const UpdateCameraAnimationEndpoints&,
                               const UpdateCameraAnimationEndpoints&) = default;
    };
    struct UpdateDirectionalLabelAnimationEndpoints {
        std::vector<SceneDirectionalLabelAnimationEndpointUpdate> updates;
        friend bool operator==(const UpdateDirectionalLabelAnimationEndpoints&,
                               const UpdateDirectionalLabelAnimationEndpoints&) = default;
    };
    struct MoveCameraAnimationClip {
        std::string clipID;
        std::string targetCameraID;
        // Only the new start is carried. An operation that has to state the end as well is a
        // ResizeCameraAnimationClip.
        double startTime = 0;
        friend bool operator==(const MoveCameraAnimationClip&,
                               const MoveCameraAnimationClip&) = default;
    };
    // Holds two points in time, not a start and a length: a clip running from 2 to 5 is startTime
    // 2 and endTime 5, not 2 and 3.
    struct ResizeCameraAnimationClip {
        std::string clipID;
        std::string targetCameraID;
        double startTime = 0;
        double endTime = 0;
        friend bool operator==(const ResizeCameraAnimationClip&,
                               const ResizeCameraAnimationClip&) = default;
    };
    struct ReplaceCameraAnimationClip {
        SceneCameraAnimationClip clip;
        friend bool operator==(const ReplaceCameraAnimationClip&,
                               const ReplaceCameraAnimationClip&) = default;
    };
    struct RemoveCameraAnimationClip {
        std::string clipID;
        std::string targetCameraID;
        friend bool operator==(const RemoveCameraAnimationClip&,
                               const RemoveCameraAnimationClip&) = default;
    };
    struct CreateDeviceTransformAnimationClip {
        SceneDeviceTransformAnimationClip clip;
        double minimumCanvasDuration = 0;
        friend bool operator==(const CreateDeviceTransformAnimationClip&,
                               const CreateDeviceTransformAnimationClip&) = default;
    };
    // Takes the whole clip, as the create case does, but no minimumCanvasDuration. Code handling
    // both cases cannot expect that value here.
    struct UpdateDeviceTransformAnimationClip {
        SceneDeviceTransformAnimationClip clip;
        friend bool operator==(const UpdateDeviceTransformAnimationClip&,
                               const UpdateDeviceTransformAnimationClip&) = default;
    };
    struct RemoveDeviceTransformAnimationClip {
        std::string clipID;
        std::string targetInstanceID;
        friend bool operator==(const RemoveDeviceTransformAnimationClip&,
                               const RemoveDeviceTransformAnimationClip&) = default;
    };
    struct CreateDeviceArticulationAnimationClip {
        SceneDeviceArticulationAnimationClip clip;
        double minimumCanvasDuration = 0;
        friend bool operator==(const CreateDeviceArticulationAnimationClip&,
                               const CreateDeviceArticulationAnimationClip&) = default;
    };
    struct UpdateDeviceArticulationAnimationClip {
        SceneDeviceArticulationAnimationClip clip;
        friend bool operator==(const UpdateDeviceArticulationAnimationClip&,
                               const UpdateDeviceArticulationAnimationClip&) = default;
    };
    struct UpdateDeviceArticulationAnimationEndpoints {
        // Stated once for the whole list, so updates that expect different devices need separate
        // payloads.
        std::string expectedDeviceID;
        std::vector<SceneDeviceArticulationAnimationEndpointUpdate> updates;
        friend bool operator==(const UpdateDeviceArticulationAnimationEndpoints&,
                               const UpdateDeviceArticulationAnimationEndpoints&) = default;
    };
    // The strings run clip, instance, articulation. RemoveDeviceScreenScrollAnimationClip has the
    // same shape with a screen slot in third place, so a mix-up of the two shows in the case type
    // and not in the fields.
    struct RemoveDeviceArticulationAnimationClip {
        std::string clipID;
        std::string targetInstanceID;
        std::string articulationID;
        friend bool operator==(const RemoveDeviceArticulationAnimationClip&,
                               const RemoveDeviceArticulationAnimationClip&) = default;
    };
    struct CreateDeviceScreenScrollAnimationClip {
        SceneDeviceScreenScrollAnimationClip clip;
        double minimumCanvasDuration = 0;
        friend bool operator==(const CreateDeviceScreenScrollAnimationClip&,
                               const CreateDeviceScreenScrollAnimationClip&) = default;
    };
    struct UpdateDeviceScreenScrollAnimationClip {
        SceneDeviceScreenScrollAnimationClip clip;
        friend bool operator==(const UpdateDeviceScreenScrollAnimationClip&,
                               const UpdateDeviceScreenScrollAnimationClip&) = default;
    };
    struct RemoveDeviceScreenScrollAnimationClip {
        std::string clipID;
        std::string targetInstanceID;
        std::string screenSlotID;
        friend bool operator==(const RemoveDeviceScreenScrollAnimationClip&,
                               const RemoveDeviceScreenScrollAnimationClip&) = default;
    };
    // The last case, kind 44. A duration of 12 is coded as {"setTimelineDuration": {"_0": 12}},
    // with the number under the unnamed key and not under "duration".
    struct SetTimelineDuration {
        double duration = 0;
        friend bool operator==(const SetTimelineDuration&, const SetTimelineDuration&) = default;
    };

    // Alternatives in declaration order: the index of a case is its kind.
    using Value = std::variant<
        SetActiveCamera, SetCameraFocusBlurEnabled, SetBackground, SetEnvironment,
        SetDirectionalLabels, ClearDirectionalLabels, ResetDirectionalLabelPlacement,
        SetDeviceAppearance, ImportBackgroundMedia, ImportEnvironmentImage, ImportDeviceScreenMedia,
        ImportBackgroundAudio, UpdateBackgroundAudio, RemoveBackgroundAudio, AddDevice,
        DuplicateDevice, ReplaceDevice, MigrateResourceIdentities, RemoveDevice, SetDeviceTransform,
        SetDeviceArticulation, SetDeviceColor, SetDeviceScreenPresentation, SetDeviceTransforms,
        SetCanvas, CreateCameraAnimationClip, CreateCameraAnimationClips,
        UpdateCameraAnimationEndpoint, UpdateCameraAnimationEndpoints,
        UpdateDirectionalLabelAnimationEndpoints, MoveCameraAnimationClip,
        ResizeCameraAnimationClip, ReplaceCameraAnimationClip, RemoveCameraAnimationClip,
        CreateDeviceTransformAnimationClip, UpdateDeviceTransformAnimationClip,
        RemoveDeviceTransformAnimationClip, CreateDeviceArticulationAnimationClip,
        UpdateDeviceArticulationAnimationClip, UpdateDeviceArticulationAnimationEndpoints,
        RemoveDeviceArticulationAnimationClip, CreateDeviceScreenScrollAnimationClip,
        UpdateDeviceScreenScrollAnimationClip, RemoveDeviceScreenScrollAnimationClip,
        SetTimelineDuration>;

    // The payload's only data member. The kind, its index and the case name follow from it and are
    // not stored beside it, so assigning a new case here cannot leave them out of step.
    Value value;

    // Passing a null Value pointer lets the compiler deduce the list of alternatives; the pointer
    // is never dereferenced. The result is false for SceneOperationPayload itself, which keeps the
    // converting constructor from competing with the copy constructor when a non-const payload is
    // copied.
    template <typename Case>
    static constexpr bool isCase = []<typename... Cases>(std::variant<Cases...>*) {
        // The match is exact, so a const or reference type does not count as a case. The
        // converting constructor therefore strips both with std::remove_cvref_t before it asks.
        return (std::is_same_v<Case, Cases> || ...);
    }(static_cast<Value*>(nullptr));

    // The variant index of a case, found without instantiating the variant's members.
    template <typename Case>
    static constexpr std::size_t caseIndex = []<typename... Cases>(std::variant<Cases...>*) {
        // Goes up by one for each alternative that does not match, and the || fold stops at the
        // first that does. For SetBackground, SetActiveCamera and SetCameraFocusBlurEnabled do not
        // match, the count reaches 2 and the third comparison ends it.
        std::size_t index = 0;
        (void)((std::is_same_v<Case, Cases> || (++index, false)) || ...);
        // A type that is not in the list would give 45, one past the last index. The isCase
        // constraint on the converting constructor rules that out, which matters because the
        // private constructor gets the case as an untyped pointer and has nothing but this index
        // to tell its type.
        return index;
    }(static_cast<Value*>(nullptr));

    // A payload from one of its cases: `SceneOperationPayload payload = RemoveDevice{"device_1"};`
    // The case is copied, or moved when given as a non-const rvalue.
    template <typename Case>
    requires isCase<std::remove_cvref_t<Case>> SceneOperationPayload(Case&& payloadCase)
        : SceneOperationPayload(caseIndex<std::remove_cvref_t<Case>>, std::addressof(payloadCase),
                                !std::is_lvalue_reference_v<Case> &&
                                    !std::is_const_v<std::remove_reference_t<Case>>) {}
    // Takes a ready-made variant, which the template above rejects because Value is not itself a
    // case. Being explicit, it leaves the case structs as the one implicit way to make a payload.
    explicit SceneOperationPayload(Value caseValue);

    // Copying, moving, destroying and comparing the variant touch every one of its cases, so they
    // are compiled once in the source file rather than in every file that includes this one.
    SceneOperationPayload(const SceneOperationPayload& other);
    // The noexcept lets std::vector move payloads when it grows; without it, the vector would copy
    // these copyable objects, strings and lists included.
    SceneOperationPayload(SceneOperationPayload&& other) noexcept;
    SceneOperationPayload& operator=(const SceneOperationPayload& other);
    // Also runs for payload = RemoveDevice{"device_1"}: the case first converts to a temporary
    // payload, which is then moved in. The kind may change, so pointers obtained earlier from
    // get() must not be used afterwards.
    SceneOperationPayload& operator=(SceneOperationPayload&& other) noexcept;
    ~SceneOperationPayload();

    // The cast is right only while the enumerators count up from 0 in the order of Value.
    // Inserting a case in the middle of one list and not the other would give later cases the
    // wrong kind with no compile error.
    SceneOperationPayloadKind kind() const {
        return static_cast<SceneOperationPayloadKind>(value.index());
    }
    // The declaration position of the case (0 to 44).
    std::size_t kindIndex() const { return value.index(); }
    // The case name, also the one key of the coded form ("setDeviceTransform").
    std::string_view caseName() const;

    // The case when the payload holds it, else nullptr.
    template <typename Case>
    const Case* get() const {
        // The pointer refers to the case inside this payload, so it lasts no longer than the
        // payload or its current case. Asking for a type that is not an alternative fails to
        // compile and does not return null.
        return std::get_if<Case>(&value);
    }

    // Same case with equal fields.
    friend bool operator==(const SceneOperationPayload& left, const SceneOperationPayload& right);
    // Combines the kind index with the hash of the coded form, so equal payloads hash alike.
    std::size_t hash() const;

    // Throws JSONDecodingFailure with the coding path of the offending value; a payload object
    // without exactly one case key fails as a type mismatch at `path`.
    static SceneOperationPayload fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    // The tree of the coded form. A non-finite number stays in the tree, so writing it as text
    // fails with the writer's JSONEncodingFailure.
    JSONValue toJSON() const;

private:
    // Builds the case at `index` of the variant from the case object at `payloadCase`, moving it
    // when `move` is set.
    SceneOperationPayload(std::size_t index, const void* payloadCase, bool move);
};

}  // namespace mirel::scene

// Lets payloads serve as keys in std::unordered_map and std::unordered_set, which pair this hash
// with the operator== above. A key's value must not change while it is in the container, or
// lookups will search the wrong bucket.
template <>
struct std::hash<mirel::scene::SceneOperationPayload> {
    // Forwards to the member, so a change to what equality covers has to be matched in hash()
    // alone.
    std::size_t operator()(const mirel::scene::SceneOperationPayload& payload) const noexcept {
        return payload.hash();
    }
};

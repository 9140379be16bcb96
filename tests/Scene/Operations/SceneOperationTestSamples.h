/*
 * Builds one filled-in payload for each operation kind, together with the JSON keys its fields are
 * written under, for tests that loop over the kinds. Small builder functions make the devices,
 * cameras, assets and clips, and the list at the end combines them with literal values. The
 * identifiers are shared between builders, so a clip names the camera or device that other samples
 * use. The functions are inline, which lets several test sources include the header without
 * duplicate definitions.
 */
#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene::testing {

// One payload of each kind, in declaration order, with the field keys its coded case object holds.
struct PayloadSample {
    // Held by value, so a test may move the payload out of its own copy of the list.
    SceneOperationPayload payload;
    // The keys are listed alphabetically and not in the order of the struct's members.
    // DuplicateDevice, for example, starts with its source instance but lists newInstanceID first.
    std::vector<std::string> fieldKeys;
};

// Only x varies between calls, so two sample transforms are unequal exactly when their x values
// are. The rest keeps its defaults apart from the fixed z.
inline SceneDeviceTransform sampleTransform(double x) {
    SceneDeviceTransform transform;
    transform.position.x = x;
    transform.position.z = -2.5;
    return transform;
}

// Instances made here differ by id alone, which lets a replacement or a second device be told from
// the first while model, colour and transform stay equal.
inline SceneDeviceInstance sampleInstance(const std::string& id) {
    SceneDeviceInstance instance;
    instance.id = id;
    instance.deviceID = "phone_pro";
    instance.colorID = "graphite";
    instance.transform = sampleTransform(1.25);
    return instance;
}

// The id is the caller's choice because a clip's endpoint states must carry the id of the camera
// the clip targets.
inline SceneCameraSettings sampleCamera(const std::string& id) {
    SceneCameraSettings camera;
    camera.id = id;
    camera.name = "Main";
    camera.fieldOfViewDegrees = 35;
    return camera;
}

inline SceneBackgroundMediaSettings sampleMedia() {
    SceneBackgroundMediaSettings media;
    // This is the id that sampleAsset gives its record, so in the import samples the media
    // settings point at the asset imported with them.
    media.reference.assetID = "asset_media";
    return media;
}

inline SceneBackgroundAssetRecord sampleAsset() {
    SceneBackgroundAssetRecord asset;
    asset.id = "asset_media";
    asset.relativePath = "Assets/Media/asset_media.png";
    // The record repeats the settings that the import samples pass beside it, so both halves of
    // such a payload agree.
    asset.importedSettings = sampleMedia();
    return asset;
}

// The clip lasts 2.5 seconds, from 1 to 3.5. Both endpoint states describe the targeted camera and
// differ only in field of view, which goes from 35 to 50 degrees.
inline SceneCameraAnimationClip sampleCameraClip(const std::string& id) {
    SceneCameraAnimationClip clip;
    clip.id = id;
    clip.targetCameraID = "camera_main";
    clip.startTime = 1;
    clip.endTime = 3.5;
    clip.startState = sampleCamera("camera_main");
    clip.endState = sampleCamera("camera_main");
    clip.endState.fieldOfViewDegrees = 50;
    return clip;
}

// The start time and start transform are left at the type's defaults, so only the end of the
// movement is spelled out.
inline SceneDeviceTransformAnimationClip sampleTransformClip() {
    SceneDeviceTransformAnimationClip clip;
    clip.id = "clip_transform";
    clip.targetInstanceID = "device_1";
    clip.endTimeSeconds = 2;
    clip.endTransform = sampleTransform(4);
    return clip;
}

// The clip is tied to an instance and to one articulation on it. Its id, instance and articulation
// are the three values that the matching remove sample passes.
inline SceneDeviceArticulationAnimationClip sampleArticulationClip() {
    SceneDeviceArticulationAnimationClip clip;
    clip.id = "clip_lid";
    clip.targetInstanceID = "device_1";
    clip.articulationID = "lid";
    clip.endTimeSeconds = 2;
    clip.endValue = 90;
    return clip;
}

// The target is an instance plus a screen slot, the same pair that the matching remove sample
// names. Start values stay at their defaults.
inline SceneDeviceScreenScrollAnimationClip sampleScrollClip() {
    SceneDeviceScreenScrollAnimationClip clip;
    clip.id = "clip_scroll";
    clip.targetInstanceID = "device_1";
    clip.screenSlotID = "main";
    clip.endTimeSeconds = 4;
    clip.endVerticalProgress = 0.75;
    return clip;
}

// The payloads only need distinct, recognisable values. They are not applied to a document here,
// so they need not fit together as a sequence of operations. A new payload kind needs a row at its
// place in declaration order.
inline std::vector<PayloadSample> allPayloadSamples() {
    using P = SceneOperationPayload;
    SceneBackgroundSettings background;
    background.mode = SceneBackgroundMode::sky;
    SceneEnvironmentSettings environment;
    environment.presetID = "studio_soft";
    environment.reflectionProbeIntensity = 120;
    SceneDirectionalLabelSettings labels;
    labels.id = "labels_1";
    labels.fontSizePoints = 18;
    SceneDeviceAppearanceSettings appearance;
    appearance.clayEnabled = true;
    appearance.shadowWeight = 0.5;
    SceneDeviceScreenTarget target;
    target.instanceID = "device_1";
    target.expectedDeviceID = "phone_pro";
    target.screenSlotID = "main";
    target.presentation.videoAudioVolume = 0.5;
    SceneAudioTrack track;
    track.assetID = "audio_1";
    track.volume = 0.8;
    SceneAudioAssetRecord audioAsset;
    audioAsset.id = "audio_1";
    audioAsset.displayName = "Theme";
    audioAsset.durationSeconds = 31.5;
    SceneResourceIdentityMigrationPlan plan;
    // The pair reads from old identifier to new one, so legacy_phone becomes phone_pro.
    plan.deviceIDs = {{"legacy_phone", "phone_pro"}};
    SceneDocument::Canvas canvas;
    canvas.width = 1920;
    canvas.height = 1080;
    // The update structs for lists are filled member by member, while the single endpoint payload
    // further down takes the same four values as positional arguments.
    SceneCameraAnimationEndpointUpdate cameraUpdate;
    cameraUpdate.clipID = "clip_1";
    cameraUpdate.targetCameraID = "camera_main";
    cameraUpdate.endpoint = SceneCameraAnimationEndpoint::end;
    cameraUpdate.settings = sampleCamera("camera_main");
    SceneDirectionalLabelAnimationEndpointUpdate labelUpdate;
    labelUpdate.clipID = "clip_1";
    labelUpdate.targetCameraID = "camera_main";
    labelUpdate.endpoint = SceneCameraAnimationEndpoint::end;
    labelUpdate.labelsPosition.x = 0.25;
    SceneDeviceArticulationAnimationEndpointUpdate articulationUpdate;
    articulationUpdate.clipID = "clip_lid";
    articulationUpdate.targetInstanceID = "device_1";
    articulationUpdate.articulationID = "lid";
    articulationUpdate.endpoint = SceneDeviceArticulationAnimationEndpoint::end;
    articulationUpdate.value = 45;
    SceneDeviceScreenPresentation presentation;
    presentation.orientation = SceneDeviceScreenOrientation::landscape;

    // The key _0 stands for a value that has no label of its own, as in
    // {"setTimelineDuration":{"_0":12.5}}.
    const std::vector<std::string> unnamed{"_0"};
    // The clip creation cases mix both forms: the clip is unlabelled and the minimum canvas
    // duration is named.
    const std::vector<std::string> clipAndMinimum{"_0", "minimumCanvasDuration"};
    // Elements of a braced list are const, so the vector copies them, and each sample must be
    // copyable. RemoveBackgroundAudio pairs with no keys because its case object is empty.
    return {
        {P::SetActiveCamera{sampleCamera("camera_main")}, unnamed},
        {P::SetCameraFocusBlurEnabled{true}, unnamed},
        {P::SetBackground{background}, unnamed},
        {P::SetEnvironment{environment}, unnamed},
        {P::SetDirectionalLabels{labels}, unnamed},
        {P::ClearDirectionalLabels{"labels_1"}, {"setID"}},
        {P::ResetDirectionalLabelPlacement{"labels_1"}, {"setID"}},
        {P::SetDeviceAppearance{appearance}, unnamed},
        {P::ImportBackgroundMedia{sampleMedia(), sampleAsset()}, {"asset", "settings"}},
        {P::ImportEnvironmentImage{sampleMedia(), sampleAsset()}, {"asset", "settings"}},
        {P::ImportDeviceScreenMedia{target, sampleAsset()}, {"asset", "target"}},
        {P::ImportBackgroundAudio{track, audioAsset}, {"asset", "track"}},
        {P::UpdateBackgroundAudio{0.25, true}, {"muted", "volume"}},
        {P::RemoveBackgroundAudio{}, {}},
        {P::AddDevice{sampleInstance("device_1")}, unnamed},
        {P::DuplicateDevice{"device_1", "device_2", sampleTransform(3)},
         {"newInstanceID", "newTransform", "sourceInstanceID"}},
        {P::ReplaceDevice{"device_1", sampleInstance("device_3")},
         {"replacement", "targetInstanceID"}},
        {P::MigrateResourceIdentities{plan}, unnamed},
        {P::RemoveDevice{"device_1"}, {"instanceID"}},
        {P::SetDeviceTransform{"device_1", sampleTransform(-1)}, {"instanceID", "transform"}},
        {P::SetDeviceArticulation{"device_1", "laptop_air", "lid", 110},
         {"articulationID", "expectedDeviceID", "instanceID", "value"}},
        {P::SetDeviceColor{"device_1", "phone_pro", "silver"},
         {"colorID", "expectedDeviceID", "instanceID"}},
        {P::SetDeviceScreenPresentation{"device_1", "phone_pro", "main", presentation},
         {"expectedDeviceID", "instanceID", "presentation", "screenSlotID"}},
        {P::SetDeviceTransforms{
             {{"device_1", sampleTransform(1)}, {"device_2", sampleTransform(2)}}},
         unnamed},
        {P::SetCanvas{canvas}, unnamed},
        {P::CreateCameraAnimationClip{sampleCameraClip("clip_1"), 6}, clipAndMinimum},
        {P::CreateCameraAnimationClips{{sampleCameraClip("clip_1"), sampleCameraClip("clip_2")}, 8},
         clipAndMinimum},
        {P::UpdateCameraAnimationEndpoint{"clip_1", "camera_main",
                                          SceneCameraAnimationEndpoint::end,
                                          sampleCamera("camera_main")},
         {"clipID", "endpoint", "settings", "targetCameraID"}},
        {P::UpdateCameraAnimationEndpoints{{cameraUpdate}}, unnamed},
        {P::UpdateDirectionalLabelAnimationEndpoints{{labelUpdate}}, unnamed},
        {P::MoveCameraAnimationClip{"clip_1", "camera_main", 2.5},
         {"clipID", "startTime", "targetCameraID"}},
        {P::ResizeCameraAnimationClip{"clip_1", "camera_main", 0.5, 4},
         {"clipID", "endTime", "startTime", "targetCameraID"}},
        {P::ReplaceCameraAnimationClip{sampleCameraClip("clip_1")}, unnamed},
        {P::RemoveCameraAnimationClip{"clip_1", "camera_main"}, {"clipID", "targetCameraID"}},
        {P::CreateDeviceTransformAnimationClip{sampleTransformClip(), 6}, clipAndMinimum},
        {P::UpdateDeviceTransformAnimationClip{sampleTransformClip()}, unnamed},
        {P::RemoveDeviceTransformAnimationClip{"clip_transform", "device_1"},
         {"clipID", "targetInstanceID"}},
        {P::CreateDeviceArticulationAnimationClip{sampleArticulationClip(), 6}, clipAndMinimum},
        {P::UpdateDeviceArticulationAnimationClip{sampleArticulationClip()}, unnamed},
        {P::UpdateDeviceArticulationAnimationEndpoints{"laptop_air", {articulationUpdate}},
         {"expectedDeviceID", "updates"}},
        {P::RemoveDeviceArticulationAnimationClip{"clip_lid", "device_1", "lid"},
         {"articulationID", "clipID", "targetInstanceID"}},
        {P::CreateDeviceScreenScrollAnimationClip{sampleScrollClip(), 6}, clipAndMinimum},
        {P::UpdateDeviceScreenScrollAnimationClip{sampleScrollClip()}, unnamed},
        {P::RemoveDeviceScreenScrollAnimationClip{"clip_scroll", "device_1", "main"},
         {"clipID", "screenSlotID", "targetInstanceID"}},
        {P::SetTimelineDuration{12.5}, unnamed},
    };
}

}  // namespace mirel::scene::testing

/*
 * Builds ready-made device records for tests, from screen media up to a whole device instance. The
 * builders nest: the full instance holds the video presentation, which in turn holds the screen
 * video, so a change to an inner builder reaches the tests that use the outer ones.
 */
#pragma once

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene::testing {

// Video media on a device screen, valid for every screen rule.
inline SceneBackgroundMediaSettings screenVideo(const std::string& assetID) {
    SceneBackgroundMediaSettings media;
    media.reference = {assetID, SceneBackgroundMediaKind::video,
                       SceneBackgroundMediaOrigin::importedFile};
    media.presentation = {SceneBackgroundMediaContentMode::fill, 0, 1, 1};
    media.videoPlayback = SceneBackgroundVideoPlayback{true, 0, 0};
    return media;
}

// Unlike the video builder, this leaves videoPlayback as default construction made it, since
// playback settings go with video media.
inline SceneBackgroundMediaSettings screenImage(const std::string& assetID) {
    SceneBackgroundMediaSettings media;
    media.reference = {assetID, SceneBackgroundMediaKind::image,
                       SceneBackgroundMediaOrigin::importedFile};
    media.presentation = {SceneBackgroundMediaContentMode::fit, 0, 1, 1};
    return media;
}

// A landscape screen video with a trim and half volume.
inline SceneDeviceScreenPresentation videoPresentation(const std::string& assetID) {
    SceneDeviceScreenPresentation presentation;
    presentation.orientation = SceneDeviceScreenOrientation::landscape;
    presentation.automaticOrientation = SceneDeviceScreenOrientation::landscape;
    presentation.media = screenVideo(assetID);
    // The trim runs from 0.5 to 2.25, so start stays below end and 1.75 remains.
    presentation.videoTrim = SceneVideoTrimRange{0.5, 2.25};
    presentation.videoAudioVolume = 0.5;
    return presentation;
}

// An instance that uses every field, valid for the device validator.
inline SceneDeviceInstance fullInstance(const std::string& id = "device_full") {
    SceneDeviceInstance instance;
    instance.id = id;
    instance.deviceID = "mirel.device.test-phone";
    instance.variantID = "default";
    instance.colorID = "mirel.color.2";
    instance.modelAssetID = "model_asset";
    instance.transform.position = {1.5, -2, 300, JSONObject{{"positionNote", "p"}}};
    // Already of unit length (0.36 + 0.64 = 1), so normalising should not alter it beyond
    // rounding. Each part of the transform carries a differently named extension field, which
    // shows up a mix-up between levels.
    instance.transform.rotation = {0, 0, 0.6, 0.8, JSONObject{{"rotationNote", 1}}};
    instance.transform.scale = {1, 2, 0.5, JSONObject{{"scaleNote", true}}};
    instance.transform.extensionFields = JSONObject{{"transformNote", nullptr}};
    // The primary slot names the same asset as its presentation below, and the two must change
    // together. The secondary slot has content but no presentation.
    instance.screenContent = {{"primary", "asset_screen"}, {"secondary", "asset_idle"}};
    instance.screenPresentations = {{"primary", videoPresentation("asset_screen")}};
    instance.articulationValues = {{"lid", 0.25}, {"stand", -10}};
    instance.extensionFields = JSONObject{{"futureKey", JSONArray{1, "two"}}};
    return instance;
}

}  // namespace mirel::scene::testing

/*
 * Builds the sample media, records and dates that the background media tests start from.
 * imageMedia and videoMedia make the settings, and validRecord derives a record from them so that
 * the two agree; a test then changes one part to get the case it wants. json and text turn JSON
 * text into a value and back through the same codec.
 */
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene::testing {

inline JSONValue json(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}

inline std::string text(const JSONValue& value) {
    return LosslessJSONValueCodec::encode(value);
}

inline SceneBackgroundMediaSettings imageMedia(std::string assetID = "asset_image") {
    SceneBackgroundMediaSettings media;
    media.reference = {std::move(assetID), SceneBackgroundMediaKind::image,
                       SceneBackgroundMediaOrigin::importedFile};
    // In order: content mode, blur radius, saturation and scale.
    media.presentation = {SceneBackgroundMediaContentMode::fill, 4, 1, 1};
    return media;
}

inline SceneBackgroundMediaSettings videoMedia(std::string assetID = "asset_video") {
    SceneBackgroundMediaSettings media;
    media.reference = {std::move(assetID), SceneBackgroundMediaKind::video,
                       SceneBackgroundMediaOrigin::importedFile};
    media.presentation = {SceneBackgroundMediaContentMode::fit, 0, 1, 1};
    media.videoPlayback = SceneBackgroundVideoPlayback{true, 0, 0};
    return media;
}

// 2024-05-01T12:00:00Z.
inline std::chrono::system_clock::time_point sampleDate() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1714564800));
}

// A record that passes every validator rule, for the media it is given.
inline SceneBackgroundAssetRecord validRecord(
    const SceneBackgroundMediaSettings& media = imageMedia(), std::string extension = "png",
    SceneProjectMediaDestination destination = SceneProjectMediaDestination::background) {
    SceneBackgroundAssetRecord record;
    record.id = media.reference.assetID;
    record.kind = media.reference.kind;
    record.origin = media.reference.origin;
    // The file name has to be the id plus an extension: asset_image and png give
    // Assets/Backgrounds/asset_image.png. A test that changes the id later must change this path
    // too.
    record.relativePath = "Assets/Backgrounds/" + record.id + "." + extension;
    // Follows the kind alone, so an extension of jpeg still comes with public.png.
    record.contentTypeIdentifier =
        record.kind == SceneBackgroundMediaKind::video ? "public.mpeg-4" : "public.png";
    // Matches the three-byte content abc that the file tests write.
    record.byteCount = 3;
    // Right in form, with 64 lower-case hex digits, but only filler; tests that compare checksums
    // put in a real digest.
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "op-1";
    // For the screen destination the caller must also set screenTarget, which stays empty here.
    record.destination = destination;
    record.replayableImport = true;
    record.importedSettings = media;
    record.previousRevision = 0;
    record.revision = 1;
    record.importedAt = sampleDate();
    return record;
}

struct ExpectedFailure {
    SceneDomainFailure::Code code;
    std::string message;
};

}  // namespace mirel::scene::testing

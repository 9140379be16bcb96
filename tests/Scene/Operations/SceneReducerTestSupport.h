/*
 * Builds the scene documents, clips, asset records and operations that reducer tests start from,
 * and turns thrown domain failures into values that can be compared. The builders stack:
 * plainDocument() supplies cameras and devices, clipDocument() adds validated clips to it, and
 * withAudio() and withEnvironmentImage() import media into whatever document they are given.
 * Records and operations take their revisions from the document passed in, so build them from the
 * document they will be applied to. The fixed names "phone", "laptop", "op-1" and the camera
 * constants link the pieces, and changing one in a single place breaks those links.
 */
#pragma once

// Documents, records and operations built in code for the scene reducer tests.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioOperationReducer.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"

namespace mirel::scene {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SceneDomainFailure. An absent suggested action prints as "-".
inline void PrintTo(const SceneDomainFailure& failure, std::ostream* out) {
    *out << toString(failure.code) << " \"" << failure.message << "\" retryable "
         << failure.retryable << " unchanged " << failure.projectUnchanged << " action \""
         << failure.suggestedAction.value_or("-") << "\"";
}

}  // namespace mirel::scene

namespace mirel::scene::reducertest {

using Payload = SceneOperationPayload;
using Code = SceneDomainFailure::Code;

inline constexpr const char* kMainCamera = "camera_main";
inline constexpr const char* kSideCamera = "camera_side";
// Above zero, so tests can also use the revision just before it, 6, as a stale one.
inline constexpr std::int64_t kStartRevision = 7;

// The catalog identifier of the workspace's default device (a phone).
inline const std::string& phoneDeviceID() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::string id = SceneDeviceInstance::workspaceDefault().deviceID;
    return id;
}

// 2024-05-01T12:00:00Z plus the given number of seconds.
inline std::chrono::system_clock::time_point at(std::int64_t seconds = 0) {
    // Offsets may be negative: at(-3600) is 11:00 on the same day. Fixed times keep comparisons
    // independent of the real clock.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1714564800 + seconds));
}

// Everything except the identifier and field of view comes from the workspace default, so two
// states for the same camera differ only in their angle.
inline SceneCameraSettings cameraState(double fieldOfView,
                                       const std::string& cameraID = kMainCamera) {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    settings.id = cameraID;
    settings.fieldOfViewDegrees = fieldOfView;
    return settings;
}

// Both states use the default camera identifier, which equals the clip's target. The times are
// stored as given, with no check here that start comes before end.
inline SceneCameraAnimationClip cameraClip(std::string id, double start, double end) {
    SceneCameraAnimationClip clip;
    clip.id = std::move(id);
    clip.targetCameraID = kMainCamera;
    clip.name = "Move";
    clip.startTime = start;
    clip.endTime = end;
    // The field of view goes from 40 to 60 degrees, so the clip holds a real movement. 40 is also
    // what plainDocument() stores for this camera.
    clip.startState = cameraState(40);
    clip.endState = cameraState(60);
    clip.motionPayload.timing = SceneMotionTiming::linear();
    return clip;
}

inline SceneDeviceTransformAnimationClip transformClip(std::string id, double start, double end) {
    SceneDeviceTransformAnimationClip clip;
    clip.id = std::move(id);
    clip.targetInstanceID = "phone";
    clip.name = "Slide";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    // The start transform keeps its default and only the end is moved to x = 2, so the clip
    // travels along a single axis.
    clip.endTransform.position.x = 2;
    clip.timing = SceneMotionTiming::linear();
    return clip;
}

inline SceneDeviceArticulationAnimationClip articulationClip(std::string id, double start,
                                                             double end) {
    SceneDeviceArticulationAnimationClip clip;
    clip.id = std::move(id);
    clip.targetInstanceID = "phone";
    clip.articulationID = "lid";
    clip.name = "Open";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    // Starts from 0.3, the "lid" value that plainDocument() stores for the phone, so the clip
    // begins where the device already stands.
    clip.startValue = 0.3;
    clip.endValue = 0.9;
    clip.timing = SceneMotionTiming::linear();
    return clip;
}

inline SceneDeviceScreenScrollAnimationClip scrollClip(std::string id, double start, double end) {
    SceneDeviceScreenScrollAnimationClip clip;
    clip.id = std::move(id);
    clip.targetInstanceID = "phone";
    clip.screenSlotID = "primary";
    clip.name = "Scroll";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    // Covers progress from 0 to 1 on the "primary" screen slot.
    clip.startVerticalProgress = 0;
    clip.endVerticalProgress = 1;
    clip.timing = SceneMotionTiming::linear();
    return clip;
}

// A 10-second, 30 fps document at revision 7 whose active camera is "camera_main" (beside
// "camera_side"), with devices "phone" (articulations "lid" and "stand") and "laptop".
inline SceneDocument plainDocument() {
    SceneDocument document;
    document.projectID = "project_reducer";
    document.metadata.name = "Reducer";
    document.metadata.createdAt = at();
    document.metadata.updatedAt = at();
    document.canvas.duration = 10;
    // The camera described above as active is the one applied second. Keep this order when adding
    // cameras.
    document = SceneCameraProjection::applying(cameraState(40, kSideCamera), document);
    document = SceneCameraProjection::applying(cameraState(40), document);
    // Phone and laptop both start from the same workspace default, so they share one device model.
    // Only the instance identifiers and the phone's articulation values tell them apart.
    SceneDeviceInstance phone = SceneDeviceInstance::workspaceDefault();
    phone.id = "phone";
    phone.articulationValues = {{"lid", 0.3}, {"stand", 0.1}};
    SceneDeviceInstance laptop = SceneDeviceInstance::workspaceDefault();
    laptop.id = "laptop";
    document = SceneDeviceProjection::applying({phone, laptop}, document);
    // Set after all projections, so the document ends at revision 7 whatever the steps above leave
    // there.
    document.revision = kStartRevision;
    return document;
}

// The plain document with one clip of every kind: camera "cam_1" 1...3 s, transform "move_1"
// 4...6 s, articulation "art_1" 1...2 s and screen scroll "scroll_1" 1...2 s, all on "phone".
inline SceneDocument clipDocument() {
    SceneDocument document = plainDocument();
    // Each clip is validated against the document built so far and then inserted, so every
    // validator sees the clips added before it. The nested call matters: upserting receives the
    // clip the validator returns, not the raw one.
    document = SceneCameraAnimationProjection::upserting(
        SceneAnimationClipValidator::validatedForCreation(cameraClip("cam_1", 1, 3), document),
        document);
    document = SceneDeviceTransformAnimationProjection::upserting(
        SceneDeviceTransformAnimationClipValidator::validatedForCreation(
            transformClip("move_1", 4, 6), document),
        document);
    // Runs from 1 to 2 seconds, inside the camera clip's 1 to 3, and is still accepted because the
    // two clips animate different things.
    document = SceneDeviceArticulationAnimationProjection::upserting(
        SceneDeviceArticulationAnimationClipValidator::validatedForCreation(
            articulationClip("art_1", 1, 2), document),
        document);
    // Has the same 1 to 2 second span on the same phone as the articulation clip. Clips of
    // different kinds may overlap on one device.
    document = SceneDeviceScreenScrollAnimationProjection::upserting(
        SceneDeviceScreenScrollAnimationClipValidator::validatedForCreation(
            scrollClip("scroll_1", 1, 2), document),
        document);
    return document;
}

inline SceneBackgroundMediaSettings mediaSettings(
    std::string assetID, SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image,
    SceneBackgroundMediaOrigin origin = SceneBackgroundMediaOrigin::importedFile) {
    SceneBackgroundMediaSettings media;
    // The identifier is moved into the reference, so read it from `media` after this line and not
    // from the parameter.
    media.reference = {std::move(assetID), kind, origin};
    media.presentation = {SceneBackgroundMediaContentMode::fill, 0, 1, 1};
    // Playback settings are filled in for video only. For an image the member keeps its initial
    // state.
    if (kind == SceneBackgroundMediaKind::video) {
        media.videoPlayback = SceneBackgroundVideoPlayback{true, 0, 0};
    }
    return media;
}

// A record made by operation "op-1" for the step from `document`'s revision to the next.
inline SceneBackgroundAssetRecord mediaRecord(const SceneBackgroundMediaSettings& media,
                                              SceneProjectMediaDestination destination,
                                              const SceneDocument& document) {
    SceneBackgroundAssetRecord record;
    // Identity, kind and origin are copied from the settings, so record and settings cannot
    // disagree about the asset.
    record.id = media.reference.assetID;
    record.kind = media.reference.kind;
    record.origin = media.reference.origin;
    const bool video = record.kind == SceneBackgroundMediaKind::video;
    // For example, an image "asset_light" gets "Assets/Backgrounds/asset_light.png". The extension
    // and the content type below follow the same flag and have to change together.
    record.relativePath = "Assets/Backgrounds/" + record.id + (video ? ".mp4" : ".png");
    record.contentTypeIdentifier = video ? "public.mpeg-4" : "public.png";
    record.byteCount = 3;
    // A SHA-256 digest written in hex has 64 digits, so the value has the right shape. Audio
    // records repeat a different digit, which keeps the two digests distinct.
    record.sha256 = "sha256:" + std::string(64, 'a');
    // The same identifier that operation() uses, so a record and the operation carrying it name
    // the same origin.
    record.operationID = "op-1";
    record.destination = destination;
    record.replayableImport = true;
    record.importedSettings = media;
    // For a document at revision 7 the record says 7 to 8, the step the import itself will make. A
    // record built from another document would describe the wrong step.
    record.previousRevision = document.revision;
    record.revision = document.revision + 1;
    record.importedAt = at();
    return record;
}

inline SceneAudioAssetRecord audioRecord(const SceneDocument& document,
                                         std::string id = "asset_audio_song") {
    SceneAudioAssetRecord record;
    record.id = std::move(id);
    record.origin = SceneAudioAssetOrigin::importedFile;
    record.displayName = "Song";
    // Uses record.id because the parameter `id` has already been moved from.
    record.relativePath = "Assets/Audio/" + record.id + ".mp3";
    record.contentTypeIdentifier = "public.mp3";
    record.byteCount = 2048;
    record.durationSeconds = 30;
    record.sha256 = "sha256:" + std::string(64, 'b');
    record.operationID = "op-1";
    record.previousRevision = document.revision;
    record.revision = document.revision + 1;
    record.importedAt = at();
    return record;
}

inline SceneAudioTrack audioTrack(const SceneAudioAssetRecord& record) {
    SceneAudioTrack track;
    track.assetID = record.id;
    track.volume = 0.8;
    return track;
}

// The document with a background audio track installed, at the revision its import committed.
inline SceneDocument withAudio(const SceneDocument& document) {
    const SceneAudioAssetRecord record = audioRecord(document);
    // Goes straight to the audio reducer, bypassing SceneReducer and its stamp. The revision is
    // therefore set by hand below to the record's own, 8 for a document at 7, and the update time
    // is not stamped here.
    SceneDocument result =
        SceneAudioOperationReducer::importAudio(audioTrack(record), record, "op-1", document);
    result.revision = record.revision;
    return result;
}

// An operation "op-1" prepared against the document's revision, one minute after its update time.
inline SceneOperation operation(Payload payload, const SceneDocument& document) {
    // at(60) is a fixed time and not computed from the document, so it is one minute later only
    // for documents last updated at at(). The expected revision is read from the document; tests
    // of the gate overwrite it afterwards.
    SceneOperation op{"op-1", document.revision, SceneOperationAuthor::human, at(60),
                      std::move(payload)};
    return op;
}

// Runs `action` and returns the SceneDomainFailure it throws; fails the test when none is thrown.
template <typename Action>
SceneDomainFailure domainFailure(Action action) {
    // Only SceneDomainFailure is caught. Any other exception leaves this function and is reported
    // by GoogleTest as the test's failure. Whatever the action returns is discarded.
    try {
        action();
    } catch (const SceneDomainFailure& failure) {
        return failure;
    }
    // The fatal assertions return void and cannot be used in a function with a result, so the
    // failure is recorded and a recognisable value is returned for the caller to go on with.
    ADD_FAILURE() << "no SceneDomainFailure thrown";
    return SceneDomainFailure(Code::internalError, "none", false, false);
}

// The message of the committed-document check's failure, or nothing when the document passes.
inline std::optional<std::string> committedCheckFailure(const SceneDocument& document) {
    // Returning an optional keeps "passed" apart from a failure whose message happens to be empty.
    // Exceptions of other types are not caught.
    try {
        SceneReducer::validateCommittedDocument(document);
    } catch (const SceneDomainFailure& failure) {
        return failure.message;
    }
    return std::nullopt;
}

// The document after importing the environment image "asset_light" through the reducer.
inline SceneDocument withEnvironmentImage(const SceneDocument& document) {
    // The same settings go into the payload and into its record, and record and operation both
    // take their revision from `document`. These have to agree for the import to describe one
    // step.
    const SceneBackgroundMediaSettings light = mediaSettings("asset_light");
    return SceneReducer::applying(
               operation(
                   Payload::ImportEnvironmentImage{
                       light,
                       mediaRecord(light, SceneProjectMediaDestination::environment, document)},
                   document),
               document)
        .document;
}

}  // namespace mirel::scene::reducertest

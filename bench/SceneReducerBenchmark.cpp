// Scene reducer throughput on a full document: 8 devices, 64 animation clips (16 of each kind),
// background media, environment, directional labels, device appearance and background audio.
// One iteration applies a transaction of 64 operations the way the repository does (one expected
// revision, the start revision put back after each step, one stamp at the end) and validates the
// result as a document is validated before it is written. A second benchmark encodes the resulting
// document once. Run from the release build:
//   build/release/bench/SceneReducerBenchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioOperationReducer.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"

namespace {

using namespace mirel::scene;
using Payload = SceneOperationPayload;

// The switch in transactionPayloads also steps by 8, so each kind of edit that names a device
// keeps hitting the same one: transforms go to device_0, articulations to device_1, colours to
// device_2. Another count would spread them differently.
constexpr int kDeviceCount = 8;
// Clips of a kind start four seconds apart, so 16 of them span the 64 second canvas set in
// fullDocument. A seventeenth would start at 64, right at its end.
constexpr int kClipsPerKind = 16;
constexpr int kTransactionSize = 64;
constexpr const char* kCamera = "camera_main";

// Offsets count from a fixed base and not from the clock, so each run builds documents with the
// same timestamps.
std::chrono::system_clock::time_point at(std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1714564800 + seconds));
}

// Setup and payloads both form device ids here. The ids are plain strings, so a payload finds its
// device only while both use the same format.
std::string deviceName(int index) {
    return "device_" + std::to_string(index);
}

// The id is always kCamera, so the active camera, the clip states and the SetActiveCamera payloads
// describe one camera and differ in field of view alone.
SceneCameraSettings cameraState(double fieldOfView) {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    settings.id = kCamera;
    settings.fieldOfViewDegrees = fieldOfView;
    return settings;
}

SceneBackgroundMediaSettings imageMedia(std::string assetID) {
    SceneBackgroundMediaSettings media;
    media.reference = {std::move(assetID), SceneBackgroundMediaKind::image,
                       SceneBackgroundMediaOrigin::importedFile};
    return media;
}

// The document passed in must be the one the import is then applied to, because the record takes
// its revisions from it.
SceneBackgroundAssetRecord imageRecord(const SceneBackgroundMediaSettings& media,
                                       SceneProjectMediaDestination destination,
                                       const SceneDocument& document) {
    SceneBackgroundAssetRecord record;
    record.id = media.reference.assetID;
    record.relativePath = "Assets/Backgrounds/" + record.id + ".png";
    record.contentTypeIdentifier = "public.png";
    record.byteCount = 4096;
    record.sha256 = "sha256:" + std::string(64, 'c');
    // For asset_background this gives "bench-asset_background", the same id fullDocument hands to
    // committing for that import. Change the two together.
    record.operationID = "bench-" + record.id;
    record.destination = destination;
    record.importedSettings = media;
    // The record spans one step: a document at revision 5 gives previousRevision 5 and revision 6.
    record.previousRevision = document.revision;
    record.revision = document.revision + 1;
    record.importedAt = at(0);
    return record;
}

// Applies one setup operation and commits it the way the repository would.
SceneDocument committing(const Payload& payload, const std::string& id,
                         const SceneDocument& document) {
    // The expected revision is read from the very document being changed, so a setup step cannot
    // name a stale one.
    const SceneOperation operation{id, document.revision, SceneOperationAuthor::human, at(1),
                                   payload};
    // The revision the reducer returns is kept here, unlike in runTransaction, so the next import
    // builds its record on the document as this step left it.
    return SceneReducer::applying(operation, document).document;
}

// Builds the document in dependency order: camera and devices first, since the clips name them by
// id, then appearance, labels and media, and the clips last. Only the three media imports go
// through the reducer; the rest is written by the projections directly.
SceneDocument fullDocument() {
    SceneDocument document;
    document.projectID = "project_0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b";
    document.metadata.name = "Benchmark";
    document.metadata.createdAt = at(0);
    document.metadata.updatedAt = at(0);
    // Must cover the latest clip end, which is 15 * 4 + 2 = 62 seconds.
    document.canvas.duration = 64;
    document = SceneCameraProjection::applying(cameraState(40), document);

    std::vector<SceneDeviceInstance> devices;
    for (int index = 0; index < kDeviceCount; ++index) {
        SceneDeviceInstance device = SceneDeviceInstance::workspaceDefault();
        device.id = deviceName(index);
        device.transform.position.x = index;
        // The articulation clips below animate this same "lid" key and start from the same 0.25.
        device.articulationValues = {{"lid", 0.25}};
        devices.push_back(device);
    }
    document = SceneDeviceProjection::applying(devices, document);

    SceneDeviceAppearanceSettings appearance;
    appearance.glassReflectionsEnabled = false;
    document = SceneDeviceAppearanceProjection::applying(appearance, document);
    SceneDirectionalLabelSettings labels = SceneDirectionalLabelSettings::workspaceDefault();
    labels.id = std::string(SceneDirectionalLabelSettings::kSetID);
    labels.setText("North", SceneDirectionalLabelSlot::top);
    labels.setText("South", SceneDirectionalLabelSlot::bottom);
    document = SceneDirectionalLabelProjection::applying(labels, document);

    const SceneBackgroundMediaSettings background = imageMedia("asset_background");
    // The record and the operation are both built from the document as it was before this
    // assignment, so they agree on the revision.
    document = committing(
        Payload::ImportBackgroundMedia{
            background,
            imageRecord(background, SceneProjectMediaDestination::background, document)},
        "bench-asset_background", document);
    const SceneBackgroundMediaSettings light = imageMedia("asset_light");
    document = committing(
        Payload::ImportEnvironmentImage{
            light, imageRecord(light, SceneProjectMediaDestination::environment, document)},
        "bench-asset_light", document);

    SceneAudioAssetRecord audio;
    audio.id = "asset_audio_theme";
    audio.displayName = "Theme";
    audio.relativePath = "Assets/Audio/asset_audio_theme.mp3";
    audio.contentTypeIdentifier = "public.mp3";
    audio.byteCount = 65536;
    audio.durationSeconds = 60;
    audio.sha256 = "sha256:" + std::string(64, 'd');
    audio.operationID = "bench-audio";
    // Same revision pair as in imageRecord, written out by hand. The operationID above likewise
    // repeats the id given to committing below.
    audio.previousRevision = document.revision;
    audio.revision = document.revision + 1;
    audio.importedAt = at(0);
    SceneAudioTrack track;
    track.assetID = audio.id;
    document = committing(Payload::ImportBackgroundAudio{track, audio}, "bench-audio", document);

    // Each device gets two clips of each kind, 32 seconds apart: device_0 has index 0 at 0 s and
    // index 8 at 32 s. No clip lasts longer than two seconds, so clips of one kind never overlap.
    for (int index = 0; index < kClipsPerKind; ++index) {
        const double start = index * 4.0;
        const std::string device = deviceName(index % kDeviceCount);
        const std::string suffix = std::to_string(index);

        SceneCameraAnimationClip camera;
        camera.id = "camera_clip_" + suffix;
        camera.targetCameraID = kCamera;
        camera.name = "Camera " + suffix;
        camera.startTime = start;
        camera.endTime = start + 2;
        camera.startState = cameraState(40);
        camera.endState = cameraState(50);
        camera.motionPayload.timing = SceneMotionTiming::linear();
        // The clip is validated against the document that already holds the earlier clips, and
        // then added to that same document. The three kinds below follow the same pattern.
        document = SceneCameraAnimationProjection::upserting(
            SceneAnimationClipValidator::validatedForCreation(camera, document), document);

        SceneDeviceTransformAnimationClip transform;
        transform.id = "transform_clip_" + suffix;
        transform.targetInstanceID = device;
        transform.name = "Slide " + suffix;
        transform.startTimeSeconds = start;
        transform.endTimeSeconds = start + 2;
        transform.endTransform.position.y = 1;
        transform.timing = SceneMotionTiming::linear();
        document = SceneDeviceTransformAnimationProjection::upserting(
            SceneDeviceTransformAnimationClipValidator::validatedForCreation(transform, document),
            document);

        SceneDeviceArticulationAnimationClip articulation;
        articulation.id = "articulation_clip_" + suffix;
        articulation.targetInstanceID = device;
        articulation.articulationID = "lid";
        articulation.name = "Open " + suffix;
        articulation.startTimeSeconds = start;
        articulation.endTimeSeconds = start + 1;
        articulation.startValue = 0.25;
        articulation.endValue = 0.75;
        articulation.timing = SceneMotionTiming::linear();
        document = SceneDeviceArticulationAnimationProjection::upserting(
            SceneDeviceArticulationAnimationClipValidator::validatedForCreation(articulation,
                                                                                document),
            document);

        SceneDeviceScreenScrollAnimationClip scroll;
        scroll.id = "scroll_clip_" + suffix;
        scroll.targetInstanceID = device;
        scroll.screenSlotID = "primary";
        scroll.name = "Scroll " + suffix;
        scroll.startTimeSeconds = start;
        scroll.endTimeSeconds = start + 1;
        scroll.endVerticalProgress = 1;
        scroll.timing = SceneMotionTiming::linear();
        document = SceneDeviceScreenScrollAnimationProjection::upserting(
            SceneDeviceScreenScrollAnimationClipValidator::validatedForCreation(scroll, document),
            document);
    }
    return document;
}

// Sixty-four edits across the areas an editing session touches most: transforms, articulations,
// colours, clip edits, camera, audio, labels and the timeline.
std::vector<Payload> transactionPayloads() {
    std::vector<Payload> payloads;
    // Every pass adds exactly one payload, so index runs from 0 to 63 and each of the eight cases
    // is used eight times.
    for (int index = 0; static_cast<int>(payloads.size()) < kTransactionSize; ++index) {
        const std::string device = deviceName(index % kDeviceCount);
        const std::string suffix = std::to_string(index % kClipsPerKind);
        SceneDeviceTransform transform;
        // Case 0 sees index 0, 8, 16 and so on, so x goes 0, 0.8, 1.6 up to 5.6 and each transform
        // differs from the one before.
        transform.position.x = index * 0.1;
        transform.position.z = -1;
        switch (index % 8) {
            case 0:
                payloads.push_back(Payload::SetDeviceTransform{device, transform});
                break;
            case 1:
                // The remainder keeps the value between 0 and 0.8: index 17 gives 0.8, index 25
                // gives 0.7.
                payloads.push_back(Payload::SetDeviceArticulation{
                    device, SceneDeviceInstance::workspaceDefault().deviceID, "lid",
                    0.1 * (index % 9)});
                break;
            case 2:
                payloads.push_back(Payload::SetDeviceColor{
                    device, SceneDeviceInstance::workspaceDefault().deviceID,
                    "mirel.color." + std::to_string(1 + index % 4)});
                break;
            case 3:
                // Index 3 moves camera_clip_3 from 12 to 12.5 seconds. Indices 19, 35 and 51 wrap
                // to the same clip and the same time.
                payloads.push_back(Payload::MoveCameraAnimationClip{
                    "camera_clip_" + suffix, kCamera, (index % kClipsPerKind) * 4.0 + 0.5});
                break;
            case 4:
                payloads.push_back(Payload::SetActiveCamera{cameraState(35 + index % 10)});
                break;
            case 5:
                payloads.push_back(
                    Payload::UpdateBackgroundAudio{0.25 + 0.01 * (index % 50), false});
                break;
            case 6:
                // Stretches a clip from two seconds to three, still inside its four second stride:
                // index 6 gives 24 to 27, and the next clip starts at 28.
                payloads.push_back(Payload::ResizeCameraAnimationClip{
                    "camera_clip_" + suffix, kCamera, (index % kClipsPerKind) * 4.0,
                    (index % kClipsPerKind) * 4.0 + 3});
                break;
            default:
                // Cycles through 64, 65 and 66, never below the 64 seconds that hold the clips.
                payloads.push_back(Payload::SetTimelineDuration{64.0 + index % 3});
                break;
        }
    }
    return payloads;
}

// Works on a copy and leaves loaded untouched, so each benchmark iteration starts from the same
// state.
SceneDocument runTransaction(const std::vector<Payload>& payloads, const SceneDocument& loaded) {
    const std::chrono::system_clock::time_point timestamp = at(120);
    // One validation memo for the whole transaction, as the repository's transaction holds.
    const SceneValidationMemo::Scope validationScope;
    SceneDocument working = loaded;
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        // Every operation expects the starting revision, which holds only because the loop resets
        // working.revision after each step.
        const SceneOperation operation{"request." + std::to_string(index), loaded.revision,
                                       SceneOperationAuthor::human, timestamp, payloads[index]};
        working = SceneReducer::applying(operation, working).document;
        working.revision = loaded.revision;
    }
    // Puts the old stamp back before comparing, so that a changed time alone does not count as a
    // change to the document.
    working.metadata.updatedAt = loaded.metadata.updatedAt;
    if (working != loaded) {
        // All 64 operations together raise the revision by one. Edits that cancel out leave both
        // revision and stamp as loaded.
        working.revision = loaded.revision + 1;
        // The later of the two times wins, so updatedAt never moves backwards.
        working.metadata.updatedAt = std::max(loaded.metadata.updatedAt, timestamp);
    }
    // Runs after the final stamp, so it checks exactly what is returned, and while validationScope
    // is still alive. Its cost is part of the measured transaction.
    SceneDocumentCodec().validate(working, SceneDocumentCodec::IdentityContext::libraryProject);
    return working;
}

void BM_ReducerTransaction(benchmark::State& state) {
    // The document and the payloads are built before the loop, so their cost stays out of the
    // timing.
    const SceneDocument loaded = fullDocument();
    const std::vector<Payload> payloads = transactionPayloads();
    for (auto _ : state) {
        SceneDocument committed = runTransaction(payloads, loaded);
        benchmark::DoNotOptimize(committed);
    }
    // The counter is multiplied by the iterations and divided by the elapsed time: 64 operations
    // at 2 ms per iteration would show as 32000 per second.
    state.counters["operations_per_second"] = benchmark::Counter(
        static_cast<double>(payloads.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReducerTransaction)->Unit(benchmark::kMillisecond);

void BM_EncodeTransactionResult(benchmark::State& state) {
    // The transaction runs once, outside the loop, so only the encoding is timed.
    const SceneDocument committed = runTransaction(transactionPayloads(), fullDocument());
    const SceneDocumentCodec codec;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string encoded = codec.encode(committed);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    // A plain counter without a rate flag: it reports the size of one encoded document, taken from
    // the last iteration, and not a throughput.
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeTransactionResult)->Unit(benchmark::kMillisecond);

}  // namespace

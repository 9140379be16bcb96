/*
 * Builds a project on disk and the matching scene document side by side. Each add method writes a
 * media file into the package, measures that file, and stores an asset record plus the track or
 * screen that uses it. The projections return a changed document, which replaces document_ at each
 * step, so calls build on one another. The returned path lets a test compare, damage or remove the
 * file afterwards.
 */
#include "Render/Audio/AudioProjectFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::testing::audio {

namespace fs = std::filesystem;

namespace {

std::string digestOf(const fs::path& file) {
    return "sha256:" + support::sha256HexOfFile(file);
}

}  // namespace

AudioProject::AudioProject(const fs::path& folder, double canvasSeconds)
    : package_(folder / "Project.mirel") {
    // Creates missing parents as well, so a test may pass a subfolder that does not exist yet.
    fs::create_directories(package_ / "Assets" / "Audio");
    fs::create_directories(package_ / "Assets" / "Backgrounds");
    document_.revision = 5;
    document_.canvas.duration = canvasSeconds;
}

// The asset id and path are fixed, so a project has one music file and a second call aims at the
// same one.
fs::path AudioProject::addBackgroundMusic(const media::AudioTrackFixture& audio, double volume,
                                          bool loop, bool muted) {
    scene::SceneAudioAssetRecord record;
    record.id = "asset_audio_music";
    record.displayName = "Music";
    record.relativePath = "Assets/Audio/asset_audio_music.wav";
    record.contentTypeIdentifier = "com.microsoft.waveform-audio";
    const fs::path file = package_ / record.relativePath;
    media::writeWave(file, audio);
    // Size and digest are taken from the finished file, so they have to follow writeWave. A later
    // change to the file then no longer matches the record.
    record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
    record.durationSeconds = audio.seconds;
    record.sha256 = digestOf(file);
    record.operationID = "import-music";
    record.previousRevision = 1;
    record.revision = 2;
    record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    document_ = scene::SceneAudioAssetProjection::replacing(record, document_);
    scene::SceneAudioTrack track;
    track.assetID = record.id;
    track.volume = volume;
    track.loop = loop;
    track.muted = muted;
    document_ = scene::SceneAudioProjection::applying(track, document_);
    return file;
}

fs::path AudioProject::addScreenVideo(const std::string& deviceID, const std::string& slotID,
                                      const std::string& assetID, const media::MovieFixture& movie,
                                      scene::SceneBackgroundVideoPlayback playback,
                                      std::optional<scene::SceneVideoTrimRange> trim,
                                      double volume) {
    scene::SceneBackgroundMediaSettings media;
    media.reference = {assetID, scene::SceneBackgroundMediaKind::video,
                       scene::SceneBackgroundMediaOrigin::importedFile};
    media.videoPlayback = playback;
    scene::SceneDeviceScreenPresentation presentation;
    presentation.media = media;
    presentation.videoTrim = trim;
    presentation.videoAudioVolume = volume;

    // This list is a copy: edits to it reach the document only through the applying call below.
    std::vector<scene::SceneDeviceInstance> devices =
        scene::SceneDeviceProjection::devices(document_);
    auto device = std::find_if(devices.begin(), devices.end(),
                               [&](const auto& candidate) { return candidate.id == deviceID; });
    if (device == devices.end()) {
        scene::SceneDeviceInstance fresh = scene::SceneDeviceInstance::workspaceDefault();
        fresh.id = deviceID;
        devices.push_back(fresh);
        // push_back may move the elements and invalidates the end iterator, so the position is
        // taken anew.
        device = devices.end() - 1;
    }
    device->screenPresentations[slotID] = presentation;
    device->screenContent[slotID] = assetID;
    // The instance's id, chosen by the caller, and its deviceID are separate values; the record's
    // screen target needs both.
    const std::string expectedDeviceID = device->deviceID;
    document_ = scene::SceneDeviceProjection::applying(devices, document_);

    const std::string relativePath = "Assets/Backgrounds/" + assetID + ".mov";
    const fs::path file = package_ / relativePath;
    // An asset that already has a record keeps its file, and the movie passed this time is
    // ignored. The record also keeps its first target: with asset_clip put on device_b and then on
    // device_a, it still names device_b, though both devices show the clip.
    if (!scene::SceneBackgroundAssetProjection::record(assetID, document_)) {
        media::writeMovie(file, movie);
        scene::SceneBackgroundAssetRecord record;
        record.id = assetID;
        record.kind = scene::SceneBackgroundMediaKind::video;
        record.relativePath = relativePath;
        record.contentTypeIdentifier = "com.apple.quicktime-movie";
        record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
        record.sha256 = digestOf(file);
        record.operationID = "import-" + assetID;
        record.destination = scene::SceneProjectMediaDestination::screen;
        record.screenTarget =
            scene::SceneDeviceScreenTarget{deviceID, expectedDeviceID, slotID, presentation};
        record.importedSettings = media;
        record.previousRevision = 1;
        record.revision = 2;
        record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
        document_ = scene::SceneBackgroundAssetProjection::replacing(record, document_);
    }
    return file;
}

}  // namespace mirel::testing::audio

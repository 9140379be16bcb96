/*
 * Measures an image or video file as it is shown, after any turn its metadata asks for, and adds
 * the playing range and an audio flag for a video. The public method standardises the path, picks
 * a branch by kind and turns unexpected errors into one format failure. Both branches hold the
 * result to the same size limits.
 */
#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaImageFileReader.h"
#include "Mirel/Repository/MediaImport/MediaVideoFileReader.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace {

// Accepts 1 to 16384, both included. The finite test turns away NaN and infinity, so a side that
// passes can be cast to int without overflow.
bool isShownSide(double side) {
    return std::isfinite(side) && side >= 1 &&
           side <= SystemSceneDeviceScreenMediaInspector::kMaximumPixelsPerSide;
}

}  // namespace

scene::ProjectOperationFailure SystemSceneDeviceScreenMediaInspector::unsupportedFormatFailure() {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::unsupportedFormat,
                                          "The screen media could not be decoded.", false, true,
                                          std::nullopt, "Choose a supported image or video file.");
}

scene::SceneDeviceScreenMediaMetadata
SystemSceneDeviceScreenMediaInspector::inspectSceneDeviceScreenMedia(
    const std::filesystem::path& file, scene::SceneBackgroundMediaKind kind,
    std::stop_token stop) const {
    const std::filesystem::path path = MediaFileAccess::standardized(file);
    support::throwIfCancelled(stop);
    try {
        return kind == scene::SceneBackgroundMediaKind::video ? inspectVideo(path, stop)
                                                              : inspectImage(path);
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (const scene::ProjectOperationFailure&) {
        throw;
    } catch (...) {
        // A reader may fail with some other error once a stop is requested, so the token is asked
        // again first; otherwise a cancelled call would be reported as a bad file.
        support::throwIfCancelled(stop);
        throw unsupportedFormatFailure();
    }
}

scene::SceneDeviceScreenMediaMetadata SystemSceneDeviceScreenMediaInspector::inspectImage(
    const std::filesystem::path& file) {
    const MediaImageProperties properties = MediaImageFileReader::readProperties(file);
    scene::SceneDeviceScreenMediaMetadata metadata;
    metadata.pixelWidth = properties.pixelWidth;
    metadata.pixelHeight = properties.pixelHeight;
    // The size read is that of the unturned picture: 4000 by 3000 with a quarter turn is reported
    // as 3000 by 4000.
    if (properties.isQuarterTurned) {
        std::swap(metadata.pixelWidth, metadata.pixelHeight);
    }
    if (!isShownSide(metadata.pixelWidth) || !isShownSide(metadata.pixelHeight)) {
        throw unsupportedFormatFailure();
    }
    return metadata;
}

scene::SceneDeviceScreenMediaMetadata SystemSceneDeviceScreenMediaInspector::inspectVideo(
    const std::filesystem::path& file, std::stop_token stop) {
    const MediaVideoFileReader reader(file, stop);
    const MediaVideoTrackMetadata track = reader.loadFirstVideoTrackMetadata();

    bool hasAudioTrack = false;
    try {
        // Audio is looked for only within the video track's own range, and a video without any is
        // still accepted.
        hasAudioTrack = reader.hasPlayableAudioTrack(scene::SceneVideoPlaybackSourceRange{
            track.sourceStartSeconds, track.sourceDurationSeconds});
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (...) {
        // A failure while looking for audio only means there is no playable audio.
        hasAudioTrack = false;
    }

    // The bounding box of the natural-size rectangle under the preferred transform.
    const auto& [a, b, c, d, tx, ty] = track.preferredTransform;
    const double width = track.naturalWidth;
    const double height = track.naturalHeight;
    // The four corners in turn: origin, far width, far height, both. For 1920 by 1080 with a=0,
    // b=1, c=-1, d=0, tx=1080, ty=0, xs is 1080, 1080, 0, 0 and ys is 0, 1920, 0, 1920, which
    // gives 1080 by 1920.
    const double xs[4] = {tx, a * width + tx, c * height + tx, a * width + c * height + tx};
    const double ys[4] = {ty, b * width + ty, d * height + ty, b * width + d * height + ty};
    const double shownWidth =
        std::round(std::abs(*std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4)));
    const double shownHeight =
        std::round(std::abs(*std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4)));
    // Must come before the casts below, since converting NaN or an out-of-range double to int is
    // undefined. A zero, negative or non-finite duration is refused too.
    if (!isShownSide(shownWidth) || !isShownSide(shownHeight) ||
        !std::isfinite(track.sourceDurationSeconds) || track.sourceDurationSeconds <= 0) {
        throw unsupportedFormatFailure();
    }

    scene::SceneDeviceScreenMediaMetadata metadata;
    metadata.pixelWidth = static_cast<int>(shownWidth);
    metadata.pixelHeight = static_cast<int>(shownHeight);
    metadata.durationSeconds = track.sourceDurationSeconds;
    metadata.sourceStartSeconds = track.sourceStartSeconds;
    metadata.hasAudioTrack = hasAudioTrack;
    return metadata;
}

}  // namespace mirel::repository

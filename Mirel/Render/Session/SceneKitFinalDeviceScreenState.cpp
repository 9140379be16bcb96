/*
 * Puts a device's images and videos on its screen surfaces for offline rendering. The constructor
 * matches each surface that has media with a checked asset record and a contained file location;
 * the update methods then walk that list, read or decode a picture, compose it at the surface's
 * raster size through the backdrop and hand it to the installation. The scroll progress last
 * passed in is shared state, read by both install paths. For a frame whose progress changes,
 * updateImages has to run before updateVideos, because updateVideos stores the new progress and
 * updateImages returns at once when it finds its argument already stored.
 */
#include "Mirel/Render/Session/SceneKitFinalDeviceScreenState.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Mirel/Canvas/Assembly/SceneKitDeviceScreenRasterizer.h"
#include "Mirel/Render/Session/SceneKitFinalBackdropProviding.h"
#include "Mirel/Render/Session/SceneKitFinalMediaReader.h"
#include "Mirel/Render/Session/SceneKitFinalSceneAssembling.h"
#include "Mirel/Render/Session/SceneKitFinalSceneBuildingBlocks.h"
#include "Mirel/Render/Session/SceneKitFinalVideoFrameSourcing.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

// Source times are rounded to steps of 1/600 second. Frames at 24, 25, 30 and 60 per second last
// 25, 24, 20 and 10 whole steps.
constexpr double kDecoderTimeScale = 600;

// Images and videos both take their size from here, so one surface in one orientation is composed
// at the same size whichever kind of media it shows.
canvas::ScreenRasterSize rasterSize(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                                    scene::SceneDeviceScreenOrientation orientation) {
    return canvas::SceneKitDeviceScreenRasterizer::rasterSize(
        surface, orientation, canvas::SceneKitDeviceScreenRasterizer::kOfflineLongEdgeLimit);
}

// A surface missing from the map gives nullopt rather than 0, so composeMedia can tell "no scroll
// progress" from "scrolled to the start".
std::optional<double> progressFor(const SceneKitFinalDeviceScreenState::ProgressMap& progress,
                                  const std::string& surfaceID) {
    const auto found = progress.find(surfaceID);
    if (found == progress.end()) {
        return std::nullopt;
    }
    return found->second;
}

const scene::SceneBackgroundColor kOpaqueBlack{0, 0, 0, 1};

// The record's file, only when its relative path stays below the content root once normalised:
// no absolute path, no parent-folder step. The read itself goes through the package's safe
// handle, which also refuses symbolic links and anything but a regular file.
std::optional<SceneKitFinalMediaLocation> containedLocation(
    const std::filesystem::path& contentRoot, const std::string& relativePath) {
    const std::filesystem::path relative(relativePath);
    if (relativePath.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    // Normalising is purely textual and does not touch the disk. "a/../b.png" becomes "b.png" and
    // passes, while "a/../../b.png" becomes "../b.png" and is refused by the loop below.
    const std::filesystem::path normal = relative.lexically_normal();
    for (const auto& part : normal) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    // A path such as "a/.." collapses to ".", which names the content root itself and not a file
    // in it.
    if (normal.empty() || normal == ".") {
        return std::nullopt;
    }
    return SceneKitFinalMediaLocation{contentRoot, normal};
}

}  // namespace

SceneKitFinalDeviceScreenState::SceneKitFinalDeviceScreenState(
    const scene::SceneDeviceInstance& device,
    std::unique_ptr<SceneKitFinalScreenInstalling> installation,
    const scene::SceneDocument& document, const std::filesystem::path& contentRoot)
    : installation_(std::move(installation)) {
    // This must go through the member: the parameter was moved from in the initialiser list and is
    // null by now.
    installation_->applyBodyOrientation(device);
    std::map<std::string, scene::SceneBackgroundAssetRecord> recordsByID;
    for (auto& record : scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
        // emplace keeps the first record when two share an id; a later one is ignored.
        recordsByID.emplace(record.id, std::move(record));
    }
    const auto& surfaces = installation_->surfaces();
    for (const auto& surface : surfaces) {
        scene::SceneDeviceScreenPresentation presentation =
            scene::SceneDeviceScreenPresentation::portrait();
        // The surface's own entry wins even when it holds no media; the "primary" entry is then
        // not consulted and the screen is skipped below. With a single surface and no entry under
        // its id, "primary" stands in; with two or more surfaces it would be ambiguous which one
        // it means, so they stay at the portrait default.
        if (const auto own = device.screenPresentations.find(surface.id);
            own != device.screenPresentations.end()) {
            presentation = own->second;
        } else if (surfaces.size() == 1) {
            if (const auto primary = device.screenPresentations.find("primary");
                primary != device.screenPresentations.end()) {
                presentation = primary->second;
            }
        }
        // This comes before the binding check, so an unbound surface is an error only if it has
        // media to show.
        if (!presentation.media) {
            continue;
        }
        if (!installation_->isBound(surface.id)) {
            throw SceneKitFinalDeviceScreenFailure();
        }
        const auto& media = *presentation.media;
        const auto record = recordsByID.find(media.reference.assetID);
        // The record has to agree with the reference in kind and origin and be meant for a screen;
        // finding the id alone is not enough. A mismatch fails the whole construction instead of
        // leaving one screen blank.
        if (record == recordsByID.end() ||
            record->second.destination != scene::SceneProjectMediaDestination::screen ||
            record->second.kind != media.reference.kind ||
            record->second.origin != media.reference.origin) {
            throw SceneKitFinalDeviceScreenFailure();
        }
        auto location = containedLocation(contentRoot, record->second.relativePath);
        if (!location) {
            throw SceneKitFinalDeviceScreenFailure();
        }
        sources_.push_back({surface, presentation, media, std::move(*location)});
    }
}

SceneKitFinalDeviceScreenState::~SceneKitFinalDeviceScreenState() = default;

void SceneKitFinalDeviceScreenState::installInitial(SceneKitFinalSceneBuildingBlocks& resources,
                                                    const ProgressMap& progress,
                                                    std::stop_token stop) {
    verticalProgressByScreenSlotID_ = progress;
    for (const Source& source : sources_) {
        support::throwIfCancelled(stop);
        if (source.media.reference.kind == scene::SceneBackgroundMediaKind::video) {
            // The 0 is a timeline time, not a position in the file: videoSourceTime still applies
            // the trim and playback settings to it.
            installVideo(source, 0, resources, stop);
        } else {
            installImage(source, resources, stop);
        }
    }
}

void SceneKitFinalDeviceScreenState::updateImages(SceneKitFinalSceneBuildingBlocks& resources,
                                                  const ProgressMap& progress,
                                                  std::stop_token stop) {
    // Between calls a still image can change only through its scroll progress, so equal progress
    // spares reading and composing every image again. Videos also depend on time, which is why
    // updateVideos has no such shortcut.
    if (progress == verticalProgressByScreenSlotID_) {
        return;
    }
    verticalProgressByScreenSlotID_ = progress;
    for (const Source& source : sources_) {
        if (source.media.reference.kind == scene::SceneBackgroundMediaKind::image) {
            installImage(source, resources, stop);
        }
    }
}

void SceneKitFinalDeviceScreenState::updateVideos(double time,
                                                  SceneKitFinalSceneBuildingBlocks& resources,
                                                  const ProgressMap& progress,
                                                  std::stop_token stop) {
    verticalProgressByScreenSlotID_ = progress;
    for (const Source& source : sources_) {
        if (source.media.reference.kind == scene::SceneBackgroundMediaKind::video) {
            support::throwIfCancelled(stop);
            installVideo(source, time, resources, stop);
        }
    }
}

// Narrows the file's range by the trim, if there is one, maps the timeline time into it, then
// rounds to the decoder's steps. For example, 1.234 s is 740.4 steps, which rounds to 740 and
// gives about 1.2333 s, so times that fall in the same step ask for the same frame.
double SceneKitFinalDeviceScreenState::videoSourceTime(
    double time, const Source& source, const scene::SceneVideoPlaybackSourceRange& sourceRange) {
    const scene::SceneVideoPlaybackSourceRange range =
        scene::SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(
            source.presentation.videoTrim ? &*source.presentation.videoTrim : nullptr, sourceRange);
    const auto* playback = source.media.videoPlayback ? &*source.media.videoPlayback : nullptr;
    const double seconds =
        scene::SceneVideoPlaybackTimelineEvaluator::sourceTime(time, playback, range);
    return std::round(seconds * kDecoderTimeScale) / kDecoderTimeScale;
}

void SceneKitFinalDeviceScreenState::installImage(const Source& source,
                                                  SceneKitFinalSceneBuildingBlocks& resources,
                                                  std::stop_token stop) {
    const canvas::ScreenRasterSize raster =
        rasterSize(source.surface, source.presentation.orientation);
    if (stop.stop_requested()) {
        throw SceneKitFinalDeviceScreenFailure();
    }
    const auto picture = SceneKitFinalMediaReader::readImage(source.location, stop);
    if (!picture) {
        throw SceneKitFinalDeviceScreenFailure();
    }
    const auto composed = resources.backdrop.composeMedia(
        *picture, source.media.presentation, kOpaqueBlack, raster.width, raster.height,
        progressFor(verticalProgressByScreenSlotID_, source.surface.id), stop);
    if (!composed) {
        throw SceneKitFinalDeviceScreenFailure();
    }
    // Reached only after reading and composing have succeeded, so a throw above leaves this
    // surface's previous content in place. Screens handled earlier in the caller's loop keep their
    // new picture.
    installation_->install(*composed, source.surface.id, source.presentation.orientation);
}

void SceneKitFinalDeviceScreenState::installVideo(const Source& source, double time,
                                                  SceneKitFinalSceneBuildingBlocks& resources,
                                                  std::stop_token stop) {
    const canvas::ScreenRasterSize raster =
        rasterSize(source.surface, source.presentation.orientation);
    // The source is requested on every call and held only until it returns; keeping a decoder open
    // between frames is left to the provider.
    const auto video = resources.videos.backgroundVideoSource(source.location, stop);
    const double sourceTime = videoSourceTime(time, source, video->sourceRange());
    support::throwIfCancelled(stop);
    const engine::ImageData frame = video->image(sourceTime, stop);
    // Decoding can take long, so a stop that arrived meanwhile is honoured here before the frame
    // is composed.
    support::throwIfCancelled(stop);
    const auto composed = resources.backdrop.composeMedia(
        frame, source.media.presentation, kOpaqueBlack, raster.width, raster.height,
        progressFor(verticalProgressByScreenSlotID_, source.surface.id), stop);
    if (!composed) {
        throw SceneKitFinalDeviceScreenFailure();
    }
    installation_->install(*composed, source.surface.id, source.presentation.orientation);
}

}  // namespace mirel::render

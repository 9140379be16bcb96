/*
 * Decides what the screens of one device show and keeps their textures up to date through an
 * export. The constructor matches screens with media to checked project files and fills sources_;
 * installInitial() gives those screens their first textures, and later frames go through
 * updateImages() and updateVideos(), with prepareVideos() as an optional head start. Pictures are
 * read and composed, while video frames are decoded by decodeVideo() and placed or composed by
 * installVideo(). Both paths share the last scroll progress, so updateImages() has to run before
 * updateVideos() for the same frame.
 */
#include "Mirel/Render/Session/FinalDeviceScreenState.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Render/Media/MediaTime.h"
#include "Mirel/Render/Session/FinalBackdropProviding.h"
#include "Mirel/Render/Session/FinalMediaReader.h"
#include "Mirel/Render/Session/FinalSceneAssembling.h"
#include "Mirel/Render/Session/FinalSceneBuildingBlocks.h"
#include "Mirel/Render/Session/FinalVideoFrameSourcing.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

// Texture size in pixels of a surface in the given orientation. Decoding, composing and
// videoUses() all take it from here, so a placement measured in one agrees with the others.
canvas::ScreenRasterSize rasterSize(const catalog::ValidatedBundledDeviceScreenSurface& surface,
                                    scene::SceneDeviceScreenOrientation orientation) {
    return canvas::DeviceScreenRasterizer::rasterSize(
        surface, orientation, canvas::DeviceScreenRasterizer::kOfflineLongEdgeLimit);
}

std::optional<double> progressFor(const FinalDeviceScreenState::ProgressMap& progress,
                                  const std::string& surfaceID) {
    const auto found = progress.find(surfaceID);
    // A missing entry stays distinct from a progress of 0: none means the screen has no scroll
    // value, while 0 is a position of its own.
    if (found == progress.end()) {
        return std::nullopt;
    }
    return found->second;
}

const scene::SceneBackgroundColor kOpaqueBlack{0, 0, 0, 1};

// The source of a screen's video: shared with the other files of its content when it has one.
std::shared_ptr<FinalVideoSource> screenVideoSource(const FinalDeviceScreenState::Source& source,
                                                    FinalSceneBuildingBlocks& resources,
                                                    const std::stop_token& stop) {
    return source.content.empty()
               ? resources.videos.backgroundVideoSource(source.location, stop)
               : resources.videos.videoSourceOfContent(source.location, source.content, stop);
}

// The record's file, only when its relative path stays below the content root once normalised:
// no absolute path, no parent-folder step. The read itself goes through the package's safe
// handle, which also refuses symbolic links and anything but a regular file.
std::optional<FinalMediaLocation> containedLocation(const std::filesystem::path& contentRoot,
                                                    const std::string& relativePath) {
    const std::filesystem::path relative(relativePath);
    if (relativePath.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    // Works on the text alone, without the disk: "a/../b.mov" becomes "b.mov" and passes, while
    // "../b.mov" keeps its leading step and is refused by the loop.
    const std::filesystem::path normal = relative.lexically_normal();
    for (const auto& part : normal) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    // A path such as "a/.." comes down to ".", the root folder itself, which is no file.
    if (normal.empty() || normal == ".") {
        return std::nullopt;
    }
    return FinalMediaLocation{contentRoot, normal};
}

}  // namespace

// Takes over the installation and checks the screens that have media before anything is decoded.
// One bad screen fails the whole construction with FinalDeviceScreenFailure, so a finished object
// holds only sources that passed the checks.
FinalDeviceScreenState::FinalDeviceScreenState(const scene::SceneDeviceInstance& device,
                                               std::unique_ptr<FinalScreenInstalling> installation,
                                               const scene::SceneDocument& document,
                                               const std::filesystem::path& contentRoot)
    : installation_(std::move(installation)) {
    installation_->applyBodyOrientation(device);
    std::map<std::string, scene::SceneBackgroundAssetRecord> recordsByID;
    for (auto& record : scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
        // The id is copied as the key before the record is moved from, and a second record with
        // the same id is dropped.
        recordsByID.emplace(record.id, std::move(record));
    }
    const auto& surfaces = installation_->surfaces();
    for (const auto& surface : surfaces) {
        scene::SceneDeviceScreenPresentation presentation =
            scene::SceneDeviceScreenPresentation::portrait();
        if (const auto own = device.screenPresentations.find(surface.id);
            own != device.screenPresentations.end()) {
            presentation = own->second;
        } else if (surfaces.size() == 1) {
            // A device with one screen may keep its entry under "primary" instead of the surface's
            // id. With several screens that entry would not tell which one is meant, so it is no
            // fallback there.
            if (const auto primary = device.screenPresentations.find("primary");
                primary != device.screenPresentations.end()) {
                presentation = primary->second;
            }
        }
        // Comes before the binding check, so an unbound screen without media does not fail the
        // device.
        if (!presentation.media) {
            continue;
        }
        // The shown orientation replaces the stored one in this copy, so later raster sizes and
        // installs all read the same value.
        presentation.orientation =
            canvas::DeviceScreenRasterizer::shownOrientation(surface, presentation);
        if (!installation_->isBound(surface.id)) {
            throw FinalDeviceScreenFailure();
        }
        const auto& media = *presentation.media;
        const auto record = recordsByID.find(media.reference.assetID);
        // The reference and its record must agree on kind and origin, and the record must be meant
        // for a screen; a missing record fails the same way.
        if (record == recordsByID.end() ||
            record->second.destination != scene::SceneProjectMediaDestination::screen ||
            record->second.kind != media.reference.kind ||
            record->second.origin != media.reference.origin) {
            throw FinalDeviceScreenFailure();
        }
        auto location = containedLocation(contentRoot, record->second.relativePath);
        if (!location) {
            throw FinalDeviceScreenFailure();
        }
        std::string content;
        if (!record->second.sha256.empty()) {
            // Digest and byte count make the key, as in "ab12/2048"; with no digest it stays empty
            // and screenVideoSource() goes by location.
            content = record->second.sha256 + "/" + std::to_string(record->second.byteCount);
        }
        sources_.push_back(
            {surface, presentation, media, std::move(*location), std::move(content)});
    }
}

FinalDeviceScreenState::~FinalDeviceScreenState() = default;

void FinalDeviceScreenState::installInitial(FinalSceneBuildingBlocks& resources,
                                            const ProgressMap& progress, std::stop_token stop) {
    // Set first, because installImage() and installVideo() read the progress from this member.
    verticalProgressByScreenSlotID_ = progress;
    for (const Source& source : sources_) {
        support::throwIfCancelled(stop);
        if (source.media.reference.kind == scene::SceneBackgroundMediaKind::video) {
            installVideo(source, decodeVideo(source, 0, progress, resources, stop), resources,
                         stop);
        } else {
            installImage(source, resources, stop);
        }
    }
}

void FinalDeviceScreenState::updateImages(FinalSceneBuildingBlocks& resources,
                                          const ProgressMap& progress, std::stop_token stop) {
    // The same progress would compose the same pictures, so nothing is read or installed.
    // updateVideos() stores its progress in this member too: called first with a new progress, it
    // would make this test succeed and leave the pictures at the old scroll position.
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

// Moves each video source to the time updateVideos() will ask for. Being noexcept, it cannot
// report a decoding error itself, so it keeps the exception for the update with the same time and
// progress to throw.
void FinalDeviceScreenState::prepareVideos(double time, FinalSceneBuildingBlocks& resources,
                                           const ProgressMap& progress,
                                           std::stop_token stop) noexcept {
    // The progress is not kept: updateImages() compares it with the last one it composed for.
    // Only decoded: converted when installed, one device after another, so that the converted
    // frames of every device never wait for their textures all at once.
    prepared_ = PreparedVideoFrames{time, progress, nullptr};
    try {
        for (const Source& source : sources_) {
            if (source.media.reference.kind == scene::SceneBackgroundMediaKind::video) {
                support::throwIfCancelled(stop);
                const auto video = screenVideoSource(source, resources, stop);
                video->advance(videoSourceTime(time, source, video->sourceRange()), stop);
            }
        }
    } catch (...) {
        prepared_->failure = std::current_exception();
    }
}

void FinalDeviceScreenState::updateVideos(double time, FinalSceneBuildingBlocks& resources,
                                          const ProgressMap& progress, std::stop_token stop) {
    // Takes the preparation out of the member, so it serves one update at most and its failure is
    // thrown no more than once.
    std::optional<PreparedVideoFrames> prepared = std::exchange(prepared_, std::nullopt);
    // The comparison is exact, so a preparation counts only for the very same time and progress.
    // One made for another frame is dropped together with its failure, and the videos are decoded
    // as if there had been none.
    if (prepared && (prepared->time != time || prepared->progress != progress)) {
        prepared.reset();
    }
    if (prepared && prepared->failure) {
        std::rethrow_exception(prepared->failure);
    }
    verticalProgressByScreenSlotID_ = progress;
    for (const Source& source : sources_) {
        if (source.media.reference.kind == scene::SceneBackgroundMediaKind::video) {
            support::throwIfCancelled(stop);
            installVideo(source, decodeVideo(source, time, progress, resources, stop), resources,
                         stop);
        }
    }
}

bool FinalDeviceScreenState::showsVideo() const {
    return std::any_of(sources_.begin(), sources_.end(), [](const Source& source) {
        return source.media.reference.kind == scene::SceneBackgroundMediaKind::video;
    });
}

// Describes for each video screen which file it plays, at which source times, and at what scale
// and in which part its frames are drawn. The last two are callbacks, since they depend on the
// source range and the frame size.
std::vector<FinalScreenVideoUse> FinalDeviceScreenState::videoUses(
    const std::vector<double>& timelineTimes) const {
    std::vector<FinalScreenVideoUse> uses;
    for (const Source& source : sources_) {
        if (source.media.reference.kind != scene::SceneBackgroundMediaKind::video) {
            continue;
        }
        const canvas::ScreenRasterSize raster =
            rasterSize(source.surface, source.presentation.orientation);
        FinalScreenVideoUse use;
        use.surfaceID = source.surface.id;
        use.location = source.location;
        use.content = source.content;
        // Captures copies of the source and the times, not this object, so the callback stays
        // usable after the state is gone.
        use.sourceTimes = [source,
                           timelineTimes](const scene::SceneVideoPlaybackSourceRange& sourceRange) {
            std::vector<double> times;
            times.reserve(timelineTimes.size());
            for (const double time : timelineTimes) {
                times.push_back(videoSourceTime(time, source, sourceRange));
            }
            return times;
        };
        use.drawing = [presentation = source.media.presentation, raster](int width, int height) {
            const canvas::WorkspaceSceneSize size{static_cast<double>(raster.width),
                                                  static_cast<double>(raster.height)};
            // Placements are fractions of the texture: a width of 1 spans it, and a left of -0.5
            // starts half a texture outside.
            const auto placementAt = [&](std::optional<double> progress) {
                return canvas::WorkspaceSceneBackgroundMediaRenderer::placement(
                    width, height, presentation, size, progress);
            };
            const auto placement = placementAt(std::nullopt);
            if (!placement) {
                // Composed: the composition resamples the whole frame to the texture.
                return FinalScreenVideoDrawing{std::max(size.width / width, size.height / height),
                                               {0, 0, width, height}};
            }
            // Texture pixels per frame pixel, taking the larger of the two axes. A frame 3840 wide
            // with placement width 1 on a texture 1920 wide gives 0.5; if that is the larger, the
            // margin below is 2 / 0.5 = 4 frame pixels.
            const double scale = std::max(placement->width * size.width / width,
                                          placement->height * size.height / height);
            // The part within the texture as decodeVideo() measures it, over the whole scroll
            // (which moves the frame only up and down), with a margin of two texture pixels.
            const int margin = static_cast<int>(std::ceil(2 / std::max(scale, 1e-6)));
            // Maps the visible range 0 to 1 back to frame pixels. With start -0.5, length 2 and
            // 1000 pixels, 250 to 750 show; a margin of 4 makes it 246 to 754, and the frame's
            // edges cap both ends.
            const auto span = [margin](double start, double length, int pixels) {
                const double first = std::max(-start / length, 0.0) * pixels;
                const double last = std::min((1 - start) / length, 1.0) * pixels;
                return std::pair{std::max(static_cast<int>(std::floor(first)) - margin, 0),
                                 std::min(static_cast<int>(std::ceil(last)) + margin, pixels)};
            };
            const auto [left, right] = span(placement->left, placement->width, width);
            // Starts as an inverted range, so the first placement sets both ends and the others
            // can only widen it.
            int top = height;
            int bottom = 0;
            // Unites the place without scroll and both ends of the scroll, since one region has to
            // serve any progress in between.
            for (const auto& shown : {placement, placementAt(0.0), placementAt(1.0)}) {
                if (shown) {
                    const auto [from, to] = span(shown->top, shown->height, height);
                    top = std::min(top, from);
                    bottom = std::max(bottom, to);
                }
            }
            return FinalScreenVideoDrawing{scale, {left, top, right - left, bottom - top}};
        };
        uses.push_back(std::move(use));
    }
    return uses;
}

// Turns timeline time into source time: the trim and the source's own range give the effective
// range, and the playback settings map the time into it. A missing trim or playback goes to the
// evaluator as null.
double FinalDeviceScreenState::videoSourceTime(
    double time, const Source& source, const scene::SceneVideoPlaybackSourceRange& sourceRange) {
    const scene::SceneVideoPlaybackSourceRange range =
        scene::SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(
            source.presentation.videoTrim ? &*source.presentation.videoTrim : nullptr, sourceRange);
    const auto* playback = source.media.videoPlayback ? &*source.media.videoPlayback : nullptr;
    const double seconds =
        scene::SceneVideoPlaybackTimelineEvaluator::sourceTime(time, playback, range);
    // Snaps to whole decoder ticks, which evens out small floating-point differences between
    // times. If there were 600 ticks a second, 1.0008 s would be 600.48 ticks and become 1.0 s.
    return std::round(seconds * MediaTime::kDecoderTimescale) / MediaTime::kDecoderTimescale;
}

// Reads the picture from its file on each call and composes it into the screen's whole raster; no
// decoded picture is kept here for the next progress.
void FinalDeviceScreenState::installImage(const Source& source, FinalSceneBuildingBlocks& resources,
                                          std::stop_token stop) {
    const canvas::ScreenRasterSize raster =
        rasterSize(source.surface, source.presentation.orientation);
    // A cancellation shows up here as FinalDeviceScreenFailure, not as the cancellation error of
    // the video steps, so the exception type does not separate a cancelled picture from an
    // unreadable one.
    if (stop.stop_requested()) {
        throw FinalDeviceScreenFailure();
    }
    const auto picture = FinalMediaReader::readImage(source.location, stop);
    if (!picture) {
        throw FinalDeviceScreenFailure();
    }
    const auto composed = resources.backdrop.composeMedia(
        *picture, source.media.presentation, kOpaqueBlack, raster.width, raster.height,
        progressFor(verticalProgressByScreenSlotID_, source.surface.id), stop);
    if (!composed) {
        throw FinalDeviceScreenFailure();
    }
    installation_->install(*composed, source.surface.id, source.presentation.orientation);
}

// Fetches the frame for a timeline time, cut to the part the screen shows when the frame's shape
// is known and opaque. progressBySlot has to match the progress installVideo() later reads from
// the member, or the cut and the placement would not fit together.
FinalVideoFrame FinalDeviceScreenState::decodeVideo(const Source& source, double time,
                                                    const ProgressMap& progressBySlot,
                                                    FinalSceneBuildingBlocks& resources,
                                                    std::stop_token stop) {
    const canvas::ScreenRasterSize raster =
        rasterSize(source.surface, source.presentation.orientation);
    const auto video = screenVideoSource(source, resources, stop);
    const double sourceTime = videoSourceTime(time, source, video->sourceRange());
    support::throwIfCancelled(stop);
    const std::optional<double> progress = progressFor(progressBySlot, source.surface.id);
    const canvas::WorkspaceSceneSize rasterSize{static_cast<double>(raster.width),
                                                static_cast<double>(raster.height)};
    const auto placementFor = [&](int width, int height) {
        return canvas::WorkspaceSceneBackgroundMediaRenderer::placement(
            width, height, source.media.presentation, rasterSize, progress);
    };
    // A frame shown as it is needs only the part the screen shows (a frame filling a screen of
    // another shape shows a band of it): once the screen's frames are known to be opaque, only
    // that part is converted and uploaded, with a margin of two pixels: one the filtering reads,
    // and one whose chroma the conversion has no neighbour for.
    // Before its first frame, a screen goes by the shape its track gives, so that even a
    // session's first frames are converted only where they show (a whole 4K frame is 33 MB).
    std::optional<VideoFrameShape> known;
    // The shape of the last frame decoded for this screen wins over what the track states.
    if (const auto found = videoFrames_.find(source.surface.id); found != videoFrames_.end()) {
        known = found->second;
    } else if (const auto shape = video->frameShape()) {
        known = VideoFrameShape{shape->width, shape->height, shape->opaque};
    }
    std::optional<FinalVideoFrameRegion> region;
    std::pair<int, int> regionShape;
    if (known && known->opaque) {
        const int width = known->width;
        const int height = known->height;
        regionShape = {width, height};
        if (const auto placement = placementFor(width, height)) {
            // Visible part of one axis in frame pixels, as first pixel and count. With start -0.5,
            // length 2 and 3840 pixels, 960 to 2880 show; two more on each side give 958 and 1924.
            const auto span = [](double start, double length, int pixels) {
                const double first = std::max(-start / length, 0.0) * pixels;
                const double last = std::min((1 - start) / length, 1.0) * pixels;
                const int from = std::max(static_cast<int>(std::floor(first)) - 2, 0);
                const int to = std::min(static_cast<int>(std::ceil(last)) + 2, pixels);
                return std::pair{from, to - from};
            };
            const auto [left, columns] = span(placement->left, placement->width, width);
            const auto [top, rows] = span(placement->top, placement->height, height);
            if (columns < width || rows < height) {
                region = FinalVideoFrameRegion{left, top, columns, rows};
            }
        }
    }
    FinalVideoFrame frame = video->frame(sourceTime, stop, region);
    support::throwIfCancelled(stop);
    // A frame of another size than the last (the stream changed its size) is asked for whole:
    // the band was measured on the last one's shape and may not reach across the screen. So is
    // one with alpha after all (the track told it opaque): it is composed over the whole screen.
    const auto naturalShape = [](const FinalVideoFrame& decoded) {
        const bool whole = decoded.naturalWidth < 1 || decoded.naturalHeight < 1;
        return whole ? std::pair{decoded.image.width, decoded.image.height}
                     : std::pair{decoded.naturalWidth, decoded.naturalHeight};
    };
    if (region && (naturalShape(frame) != regionShape || !frame.opaque)) {
        frame = video->frame(sourceTime, stop);
        support::throwIfCancelled(stop);
    }
    const auto [naturalWidth, naturalHeight] = naturalShape(frame);
    // Recorded from the frame actually returned, so the next call measures its region on the
    // current size and opacity.
    videoFrames_[source.surface.id] = {naturalWidth, naturalHeight, frame.opaque};
    return frame;
}

// Shows a decoded frame in one of two ways: placed as it is through texture coordinates, or first
// composed into a raster of the screen's size. The frame comes by value, since the first way moves
// its pixels on.
void FinalDeviceScreenState::installVideo(const Source& source, FinalVideoFrame frame,
                                          FinalSceneBuildingBlocks& resources,
                                          std::stop_token stop) {
    const canvas::ScreenRasterSize raster =
        rasterSize(source.surface, source.presentation.orientation);
    const std::optional<double> progress =
        progressFor(verticalProgressByScreenSlotID_, source.surface.id);
    const canvas::WorkspaceSceneSize rasterSize{static_cast<double>(raster.width),
                                                static_cast<double>(raster.height)};
    const bool whole = frame.naturalWidth < 1 || frame.naturalHeight < 1;
    const int naturalWidth = whole ? frame.image.width : frame.naturalWidth;
    const int naturalHeight = whole ? frame.image.height : frame.naturalHeight;
    // An opaque frame that composing would only resample and lay on the screen's black goes to
    // its texture as it is, placed through the texture coordinates, instead of a pass over every
    // pixel for every frame: with nothing beneath when it covers the screen, otherwise on the
    // black, which shows beside it. A frame with alpha is composed (see decodedPlacement()). A
    // part of the frame is placed where it lies in the whole one.
    if (frame.image.isValid() && !frame.image.isCubeMap()) {
        if (const auto decoded = canvas::WorkspaceSceneBackgroundMediaRenderer::decodedPlacement(
                naturalWidth, naturalHeight, frame.opaque, source.media.presentation, rasterSize,
                progress)) {
            canvas::WorkspaceSceneMediaPlacement placement = decoded->placement;
            std::optional<engine::Color> backing;
            if (decoded->onBackground) {
                backing = engine::Color::black();
            }
            const int left = whole ? 0 : frame.left;
            const int top = whole ? 0 : frame.top;
            // Moves the whole frame's placement to the part at hand, which has to happen before
            // the width and height shrink. With left -0.5 and width 2, a part of 1924 pixels from
            // 958 in a frame 3840 wide gets a left of about -0.001 and a width of about 1.002,
            // which still covers 0 to 1.
            placement.left += placement.width * left / naturalWidth;
            placement.top += placement.height * top / naturalHeight;
            // The span is the part's size in whole-frame pixels; without one the image's own size
            // stands in.
            const int spanWidth = frame.spanWidth > 0 ? frame.spanWidth : frame.image.width;
            const int spanHeight = frame.spanHeight > 0 ? frame.spanHeight : frame.image.height;
            placement.width *= static_cast<double>(spanWidth) / naturalWidth;
            placement.height *= static_cast<double>(spanHeight) / naturalHeight;
            // The pixels move into a shared image, so the frame is spent and the method has to
            // return here; composing below relies on an image that was not moved from.
            installation_->installPlaced(
                std::make_shared<const engine::ImageData>(std::move(frame.image)),
                source.surface.id, source.presentation.orientation, placement, backing);
            return;
        }
    }
    const auto composed =
        resources.backdrop.composeMedia(frame.image, source.media.presentation, kOpaqueBlack,
                                        raster.width, raster.height, progress, stop);
    if (!composed) {
        throw FinalDeviceScreenFailure();
    }
    installation_->install(*composed, source.surface.id, source.presentation.orientation);
}

}  // namespace mirel::render

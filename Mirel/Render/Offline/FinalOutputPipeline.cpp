/*
 * Decides whether an output can be produced and fits on its volume, and writes image sequences,
 * web animations and movies. writeAnimation() picks the writer by kind; each writer opens a
 * transaction, calls prepare(), runs the frames through renderFrames(), validates the staged
 * result and commits it. Frames render on the calling thread while a second thread encodes them. A
 * failure after the transaction is open discards the staging and is rethrown. The movie capability
 * cache is shared between calls and guarded by its own mutex.
 */
#include "Mirel/Render/Offline/FinalOutputPipeline.h"

#include <sys/statvfs.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>

#include "Mirel/Render/Offline/AnimationFramePlan.h"
#include "Mirel/Render/Offline/AnimationFrameSource.h"
#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/MovieAudioMuxing.h"
#include "Mirel/Render/Offline/MovieFrameEncoding.h"
#include "Mirel/Render/Offline/OutputStorageRequirement.h"
#include "Mirel/Render/Offline/OutputValidating.h"
#include "Mirel/Render/Offline/RasterFrameEncoding.h"
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Offline/WebAnimationWriting.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"
#include "Mirel/Render/Transactions/RenderDirectoryTransaction.h"
#include "Mirel/Render/Transactions/RenderExportFailure.h"
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using UnsupportedReason = RenderOutputUnsupportedReason;

constexpr std::int64_t kWebStorageMargin = 1'048'576;
constexpr std::int64_t kStorageMargin = 67'108'864;
// Twenty times kStorageMargin, so the fixed margin and the one-twentieth margin meet here and the
// margin does not jump as the output grows.
constexpr std::int64_t kProportionalMarginThreshold = 1'342'177'280;

}  // namespace

// Outside the anonymous namespace: the pipeline's capability cache is keyed by them.
namespace FinalOutputPipelineInternals {

// Identifies one answer of the movie encoder probe. A setting that changes what the encoder
// supports has to be a field here, or the cache would return the answer found for different
// settings.
struct MovieCapabilityKey {
    std::int64_t width;
    std::int64_t height;
    double frameRate;
    RenderMovieCodec codec;
    RenderMovieContainer container;
    double quality;
    FinalOutputColorSpace colorSpace;
    bool hasTransparentBackground;
    // A new field joins this comparison by itself but has to be added to the hash by hand; left
    // out there, it only causes more collisions, not wrong answers.
    friend bool operator==(const MovieCapabilityKey&, const MovieCapabilityKey&) = default;
};

struct MovieCapabilityKeyHash {
    std::size_t operator()(const MovieCapabilityKey& key) const {
        std::size_t hash = 0;
        const auto mix = [&hash](std::size_t value) {
            // The result depends on the order of the values, so a width and height that are
            // swapped or equal do not cancel out as they would with a plain exclusive or.
            hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        };
        mix(std::hash<std::int64_t>()(key.width));
        mix(std::hash<std::int64_t>()(key.height));
        mix(std::hash<double>()(key.frameRate));
        mix(std::hash<std::string_view>()(toString(key.codec)));
        mix(std::hash<std::string_view>()(toString(key.container)));
        mix(std::hash<double>()(key.quality));
        mix(static_cast<std::size_t>(key.colorSpace));
        mix(key.hasTransparentBackground ? 1 : 0);
        return hash;
    }
};

}  // namespace FinalOutputPipelineInternals

namespace {

// What every writer prepares for one export, in this order.
struct PreparedExport {
    // Made first, since the session takes its size and sample times from it; a document without a
    // valid frame count therefore fails before any session is built.
    AnimationFramePlan plan;
    // Declared before the source that refers to it, so it is destroyed after the source. Keep this
    // order.
    std::unique_ptr<FinalRenderSessionRendering> session;
    // Refers to the session object itself, not to the pointer above, so moving a PreparedExport
    // leaves the reference valid.
    std::unique_ptr<AnimationFrameSource> source;
    FinalOutputColorSpace colorSpace;
    // The progress the session's preparation reported (its share of the frames' loop).
    double preparedShare = 0;
};

// The share of the frames' loop that a session's preparation (the scaled copies of its screen
// recordings) counts for, when it has any.
constexpr double kPreparationShare = 0.2;

void report(const FinalOutputPipeline::Progress& progress, double fraction) {
    // An empty callback is allowed and means that nobody follows the progress.
    if (progress) {
        progress(fraction);
    }
}

// Where a session keeps its temporary files: the system's temporary folder, or the destination's
// folder where there is none.
std::filesystem::path temporaryFolderFor(const AnimationRequest& request) {
    std::error_code error;
    // The overload with an error code does not throw for a missing folder, which leaves room for
    // the fallback below.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty()) {
        return request.destinationURL.parent_path();
    }
    return folder;
}

// The bytes an output needs on its volume with its margin; none when its size is not known.
std::optional<std::int64_t> outputBytesNeeded(RenderOutputKind kind,
                                              const RenderSceneOutputSettings& settings,
                                              double duration) {
    const auto requirement = OutputStorageRequirement::byteCount(kind, settings, duration);
    if (!requirement) {
        return std::nullopt;
    }
    // Web output has its own fixed margin. Otherwise 1,000,000,000 bytes get 67,108,864 more, and
    // 2,000,000,000 bytes, above the threshold, get a twentieth, 100,000,000.
    const std::int64_t margin = kind == RenderOutputKind::web                 ? kWebStorageMargin
                                : *requirement < kProportionalMarginThreshold ? kStorageMargin
                                                                              : *requirement / 20;
    std::int64_t needed = 0;
    // A sum beyond 64 bits becomes the largest value, which validateStorageAvailability() takes as
    // more than any volume can hold.
    if (__builtin_add_overflow(*requirement, margin, &needed)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return needed;
}

PreparedExport prepare(FinalFrameRendering& frameRenderer, const AnimationRequest& request,
                       double loopShare, const FinalOutputPipeline::Progress& progress,
                       std::stop_token stop) {
    // The sRGB value only fills the field until the canvas colour space is resolved at the end of
    // this function.
    PreparedExport prepared{AnimationFramePlan::make(request.document, request.settings), nullptr,
                            nullptr, FinalOutputColorSpace::sRGB};
    // The project folder stands in when the request names no content root; writeMovie() applies
    // the same rule to the sound, so change both together.
    const std::filesystem::path& mediaRoot =
        request.contentRoot.empty() ? request.projectURL : request.contentRoot;
    // The session learns every sample time before its first frame. An output of unknown size
    // reserves 0 bytes, so the temporary files then leave no space aside for it.
    const FinalExportPreparation preparation{
        AnimationFrameSource::sampleTimes(prepared.plan, request.settings.jittering),
        temporaryFolderFor(request),
        [&prepared, &progress, loopShare](double fraction) {
            // The maximum keeps the progress from moving backwards when a smaller fraction arrives
            // later. With a loopShare of 0.9, a fraction of 0.5 gives 0.5 * 0.2 * 0.9 = 0.09, and
            // the preparation can reach 0.18 at most.
            prepared.preparedShare =
                std::max(prepared.preparedShare,
                         std::clamp(fraction, 0.0, 1.0) * kPreparationShare * loopShare);
            report(progress, prepared.preparedShare);
        },
        outputBytesNeeded(request.kind, request.settings, request.document.canvas.duration)
            .value_or(0)};
    // The callback above refers to locals of this function, so it is meant for the duration of
    // this call only; what it stored in preparedShare is where renderFrames() starts counting.
    prepared.session = frameRenderer.makeExportSession(request.document, mediaRoot,
                                                       prepared.plan.size, preparation, stop);
    prepared.source = std::make_unique<AnimationFrameSource>(prepared.plan, *prepared.session,
                                                             request.settings.antialiasing,
                                                             request.settings.jittering);
    prepared.colorSpace = finalOutputColorSpace(request.document.canvas.colorSpace);
    return prepared;
}

// Gives the pages of freed heap memory back to the system. Every frame frees megabytes of
// buffers (its samples, the renderer's transient storage) that the allocator keeps for reuse in
// the gaps between live blocks, where its own trimming never reaches, so an export's resident
// memory would otherwise grow by hundreds of megabytes beyond what it holds.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    // The argument 0 asks for no spare memory to be kept at the top of the heap.
    malloc_trim(0);
#endif
}

// The rendered frames waiting for the writer thread. At most `kCapacity` wait; the renderer
// blocks while they do, which bounds the memory held to a few frames whatever the export's size.
class PendingFrames {
public:
    // Counts only the frames in the queue. With the one the writer is encoding and the one the
    // renderer is waiting to push, up to four frames can exist at once.
    static constexpr std::size_t kCapacity = 2;

    struct Frame {
        FrameSamples samples;
        std::int64_t index;
    };

    // Waits for room; false once the writer has failed (the frame is dropped).
    bool push(Frame frame) {
        std::unique_lock lock(mutex_);
        // Failure has to end the wait too: after it the writer takes no more frames, and a
        // renderer waiting only for room could block for good.
        changed_.wait(lock, [this] { return frames_.size() < kCapacity || failure_; });
        // Tested even when there is room, because fail() empties the queue and a frame added
        // afterwards would never be taken.
        if (failure_) {
            return false;
        }
        frames_.push_back(std::move(frame));
        // Renderer and writer wait on the same condition variable for different conditions, so
        // each change wakes all waiters and each tests its own.
        changed_.notify_all();
        return true;
    }

    // The next frame, or nothing once the renderer closed the queue and every frame was taken.
    std::optional<Frame> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !frames_.empty() || closed_; });
        // Closing alone does not end the queue. Frames pushed before close() are still handed out,
        // which is how frames rendered before a render failure get written.
        if (frames_.empty()) {
            return std::nullopt;
        }
        // Moved out under the lock, so the slow encoding that follows runs without holding the
        // queue.
        Frame frame = std::move(frames_.front());
        frames_.pop_front();
        changed_.notify_all();
        return frame;
    }

    void close() {
        std::lock_guard lock(mutex_);
        // Without this flag the writer would wait for ever in pop() once the last frame is taken.
        closed_ = true;
        changed_.notify_all();
    }

    void fail(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        // Stored under the same lock as the queue, so a waiting push() sees the failure and the
        // emptied queue together. The waiting frames are dropped, which frees their memory at
        // once.
        failure_ = std::move(failure);
        frames_.clear();
        changed_.notify_all();
    }

    std::exception_ptr failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> frames_;
    bool closed_ = false;
    std::exception_ptr failure_;
};

// Renders every planned frame in order on the calling thread (the session's rendering context
// lives there) and hands each to `write` on a writer thread, so that frame N is encoded while
// frame N + 1 renders. Frames are written in order, and failures surface in the order a strictly
// sequential loop would meet them: after a render failure or cancellation the frames rendered
// before it are still written, and a failed write of an earlier frame is what is thrown. Reports
// the frames' share of the progress, on the calling thread, about 24 times per second of
// animation and once the last frame is written.
template <typename Write>
void renderFrames(PreparedExport& prepared, double loopShare, double frameRate,
                  const FinalOutputPipeline::Progress& progress, std::stop_token stop,
                  Write&& write) {
    const std::int64_t frameCount = prepared.plan.frameCount;
    // The number of frames between two reports, rounded up and at least 1: 24 frames per second
    // give 1, 30 give 2 and 60 give 3, which is 20 reports per second of animation.
    const auto interval =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(frameRate / 24)));
    PendingFrames pending;
    // Holds references to pending and write, so the thread has to be joined before this function
    // returns. The code from here to join() must not let an exception out, since destroying a
    // joinable thread ends the process.
    std::thread writer([&pending, &write] {
        while (std::optional<PendingFrames::Frame> frame = pending.pop()) {
            try {
                write(frame->samples, frame->index);
            } catch (...) {
                // An exception that left the thread function would end the process, so it is
                // carried to the calling thread through the queue. The writer then stops and takes
                // no later frame.
                pending.fail(std::current_exception());
                return;
            }
        }
    });
    std::exception_ptr renderFailure;
    try {
        for (std::int64_t index = 0; index < frameCount; ++index) {
            // samples() runs before push() can block, so one frame is already rendered while the
            // queue is full. A false result means the writer has failed; its exception is picked
            // up after the join.
            if (!pending.push({prepared.source->samples(index, stop), index})) {
                break;
            }
            // The last frame skips the report and the cancellation check below. Its progress is
            // reported only after the writer has finished.
            if (index == frameCount - 1) {
                break;
            }
            if (index % interval == 0) {
                // Spreads the frames over what the preparation left of the share. With a
                // preparedShare of 0.18, a loopShare of 0.9 and 100 frames, index 49 reports 0.18
                // + 0.5 * 0.72 = 0.54.
                report(progress, prepared.preparedShare + static_cast<double>(index + 1) /
                                                              static_cast<double>(frameCount) *
                                                              (loopShare - prepared.preparedShare));
            }
            if (index % 2 == 0) {
                std::this_thread::yield();
            }
            releaseFreedMemory();
            support::throwIfCancelled(stop);
        }
    } catch (...) {
        // Kept until the writer is done, since an earlier frame still in the queue may fail and
        // then takes precedence.
        renderFailure = std::current_exception();
    }
    // Needed on every way out of the loop, and before join(): otherwise the writer would keep
    // waiting for a frame and the join would not return.
    pending.close();
    writer.join();
    // Tested before the render failure, because a frame that failed to be written was pushed
    // before the frame whose rendering failed.
    if (const std::exception_ptr writeFailure = pending.failure()) {
        std::rethrow_exception(writeFailure);
    }
    if (renderFailure) {
        std::rethrow_exception(renderFailure);
    }
    // Reached only when every frame was written, so the full share is not reported for an export
    // that failed in the loop.
    if (frameCount > 0) {
        report(progress, loopShare);
    }
}

// Discards a transaction after a failure; the failure that stopped the export is what counts.
template <typename Transaction>
void discardQuietly(Transaction& transaction) noexcept {
    support::ignoringFailure("render", "discarding the staging of a failed export",
                             [&] { transaction.discard(); });
}

int decimalDigits(std::int64_t value) {
    // Starts at 1 so that 0 counts as one digit; 9 gives 1, 10 gives 2 and 35,999 gives 5.
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::int64_t mediaTime(double seconds) {
    // Rounds to the nearest tick instead of cutting off, so a time a hair below a tick through
    // floating point error still lands on it.
    return std::llround(seconds * MovieTimeRange::kTimescale);
}

}  // namespace

// The mutex guards entries and is held for lookups and stores only, not while an encoder is
// probed.
struct FinalOutputPipeline::MovieCapabilityCache {
    std::mutex mutex;
    std::unordered_map<FinalOutputPipelineInternals::MovieCapabilityKey, bool,
                       FinalOutputPipelineInternals::MovieCapabilityKeyHash>
        entries;
};

FinalOutputPipeline::FinalOutputPipeline(FinalOutputCollaborators collaborators,
                                         VolumeCapacityReader volumeCapacity)
    : collaborators_(collaborators),
      volumeCapacity_(std::move(volumeCapacity)),
      movieCapabilities_(std::make_unique<MovieCapabilityCache>()) {}

// Defined here, where MovieCapabilityCache is a complete type, because the unique_ptr that owns it
// needs that to delete it.
FinalOutputPipeline::~FinalOutputPipeline() = default;

RenderOutputCapability FinalOutputPipeline::outputCapability(
    RenderOutputKind kind, const RenderSceneOutputSettings& settings,
    std::string_view canvasColorSpace, bool hasTransparentBackground, std::stop_token stop) {
    FinalOutputColorSpace colorSpace;
    try {
        // An unknown colour space is an answer here, not a failure: the exception becomes an
        // unsupported capability. In prepare() the same call lets it through and ends the export.
        colorSpace = finalOutputColorSpace(canvasColorSpace);
    } catch (const ProjectOperationFailure&) {
        return RenderOutputCapability::unsupported(UnsupportedReason::unsupportedColorSpace);
    }
    const auto raster = [&](RasterFrameFormat format) {
        return collaborators_.rasterEncoders.supports(format)
                   ? RenderOutputCapability::supported()
                   : RenderOutputCapability::unsupported(UnsupportedReason::encoderUnavailable);
    };
    switch (kind) {
        case RenderOutputKind::image:
        case RenderOutputKind::png: {
            // The png kind fixes the format and ignores the still image setting; for the image
            // kind the setting may be absent, which counts as unavailable.
            const auto format = kind == RenderOutputKind::png
                                    ? std::optional(RenderStillImageFormat::png)
                                    : settings.stillImageFormat;
            // A transparent background rules out formats that would lose the alpha channel, even
            // when an encoder for them exists.
            if (!format || (hasTransparentBackground && !preservesAlpha(*format))) {
                return RenderOutputCapability::unsupported(UnsupportedReason::encoderUnavailable);
            }
            return raster(rasterFrameFormat(*format));
        }
        case RenderOutputKind::imageSequence:
            return raster(rasterFrameFormat(settings.imageSequenceFormat));
        case RenderOutputKind::web:
            // The same choice as in writeWeb(); the two have to agree, or the answer would be
            // about a format that is not the one written.
            return raster(hasTransparentBackground ? RasterFrameFormat::png
                                                   : RasterFrameFormat::jpeg);
        case RenderOutputKind::movie:
            break;
    }

    const FinalOutputPipelineInternals::MovieCapabilityKey key{
        settings.width,          settings.height,  settings.frameRate, settings.movieCodec,
        settings.movieContainer, settings.quality, colorSpace,         hasTransparentBackground};
    MovieCapabilityCache& cache = *movieCapabilities_;
    std::optional<bool> supported;
    {
        std::lock_guard lock(cache.mutex);
        // The answer is copied out, so no iterator into the map is used after the lock is
        // released, when another thread may clear it.
        if (const auto found = cache.entries.find(key); found != cache.entries.end()) {
            supported = found->second;
        }
    }
    if (!supported) {
        // The probe starts a real writer: run it without holding the cache.
        supported = collaborators_.movieEncoders.supports(
            {static_cast<double>(settings.width), static_cast<double>(settings.height)},
            settings.frameRate, colorSpace, settings, hasTransparentBackground, stop);
        // A probe that was asked to stop may not have reached a real answer, so its result is
        // returned but not remembered.
        if (!stop.stop_requested()) {
            std::lock_guard lock(cache.mutex);
            // A full cache is emptied as a whole before a new key goes in. A key that is already
            // there, stored by another thread during this probe, replaces its entry without
            // growing the map and so needs no clearing.
            if (cache.entries.size() >= kMovieCapabilityCacheLimit &&
                !cache.entries.contains(key)) {
                cache.entries.clear();
            }
            cache.entries[key] = *supported;
        }
    }
    return *supported ? RenderOutputCapability::supported()
                      : RenderOutputCapability::unsupported(UnsupportedReason::encoderUnavailable);
}

void FinalOutputPipeline::validateStorageAvailability(
    RenderOutputKind kind, const RenderSceneOutputSettings& settings, double duration,
    const std::filesystem::path& destinationURL) const {
    const auto needed = outputBytesNeeded(kind, settings, duration);
    // Only a known shortage stops an export: with no size estimate here, or no capacity reading
    // below, the check passes.
    if (!needed) {
        return;
    }
    const auto available = volumeCapacity_(destinationURL.parent_path());
    if (!available) {
        return;
    }
    // The largest value marks a need that overflowed. It is tested on its own because a capacity
    // can be capped at the same value, and the comparison would then let the export through.
    if (*needed == std::numeric_limits<std::int64_t>::max() || *available < *needed) {
        throw RenderSceneOutputFailureMapper::insufficientStorageFailure();
    }
}

std::filesystem::path FinalOutputPipeline::writeAnimation(const AnimationRequest& request,
                                                          const Progress& progress,
                                                          std::stop_token stop) {
    switch (request.kind) {
        case RenderOutputKind::image:
        case RenderOutputKind::png:
            // Still images are not animations, so these kinds are refused before any transaction
            // is opened.
            throw invalidOutputFailure();
        case RenderOutputKind::movie:
            return writeMovie(request, progress, stop);
        case RenderOutputKind::imageSequence:
            return writeImageSequence(request, progress, stop);
        case RenderOutputKind::web:
            return writeWeb(request, progress, stop);
    }
    // Reached only when kind holds a value outside the enumerators.
    throw invalidOutputFailure();
}

std::filesystem::path FinalOutputPipeline::writeImageSequence(const AnimationRequest& request,
                                                              const Progress& progress,
                                                              std::stop_token stop) {
    // Built outside the try block: if this throws there is no transaction to discard.
    RenderDirectoryTransaction transaction(request.destinationURL, request.projectURL,
                                           request.allowsOverwrite);
    try {
        PreparedExport prepared =
            prepare(collaborators_.frameRenderer, request, kImageSequenceLoopShare, progress, stop);
        const auto encoder = collaborators_.rasterEncoders.makeEncoder(prepared.colorSpace);
        const RasterFrameFormat format = rasterFrameFormat(request.settings.imageSequenceFormat);
        // Sized by the last index, since numbering starts at 0: 10,000 frames end at 9999 and need
        // 4 digits, 10,001 frames need 5.
        const int digits = std::max(4, decimalDigits(prepared.plan.frameCount - 1));
        const std::string extension = format == RasterFrameFormat::jpeg ? "jpg" : "png";
        const double quality = std::clamp(request.settings.quality, 0.0, 1.0);
        // The lambda runs on the writer thread and uses these locals by reference, which holds
        // because renderFrames() joins that thread before it returns or throws.
        renderFrames(
            prepared, kImageSequenceLoopShare, request.settings.frameRate, progress, stop,
            [&](const FrameSamples& samples, std::int64_t index) {
                std::string number = std::to_string(index);
                // Padding to one width makes the names sort in frame order: with 4 digits, index 7
                // becomes frame-0007.
                if (static_cast<int>(number.size()) < digits) {
                    number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
                }
                const std::string name = "frame-" + number + "." + extension;
                // Thrown on the writer thread, a cancellation here is stored in the queue like a
                // failed write and leaves renderFrames() on the calling thread.
                support::throwIfCancelled(stop);
                encoder->write(samples, format, quality, transaction.stagedURL() / name, stop);
                support::throwIfCancelled(stop);
            });
        // The digits and the extension describe the file names made above, so a change to the
        // naming has to reach the validator as well.
        collaborators_.validators.validateImageSequence(transaction.stagedURL(), prepared.plan,
                                                        format, digits, extension, stop);
        report(progress, kValidatedProgress);
        // The last point at which a cancellation can stop the export before the staged files are
        // committed.
        support::throwIfCancelled(stop);
        return transaction.commit();
    } catch (...) {
        // Runs before the rethrow, and its own failure is not passed on, so the caller sees the
        // exception that ended the export.
        discardQuietly(transaction);
        throw;
    }
}

std::filesystem::path FinalOutputPipeline::writeWeb(const AnimationRequest& request,
                                                    const Progress& progress,
                                                    std::stop_token stop) {
    // Decided once and before the transaction opens: it selects both the frame format and the MIME
    // type, which have to match.
    const bool hasTransparentBackground =
        scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(request.document);
    RenderOutputTransaction transaction(request.destinationURL, request.projectURL,
                                        request.allowsOverwrite);
    // Declared outside the try block so that the handler can reach it. It stays null when
    // prepare() or makeWriter() throws.
    std::unique_ptr<WebAnimationWriting> writer;
    try {
        PreparedExport prepared =
            prepare(collaborators_.frameRenderer, request, kWebLoopShare, progress, stop);
        const auto encoder = collaborators_.rasterEncoders.makeEncoder(prepared.colorSpace);
        writer = collaborators_.webWriters.makeWriter(
            transaction.stagedURL(), request.settings.width, request.settings.height,
            request.settings.frameRate, prepared.plan.frameCount, kWebByteBudget);
        const RasterFrameFormat format =
            hasTransparentBackground ? RasterFrameFormat::png : RasterFrameFormat::jpeg;
        const std::string_view mimeType = hasTransparentBackground ? "image/png" : "image/jpeg";
        renderFrames(prepared, kWebLoopShare, request.settings.frameRate, progress, stop,
                     [&](const FrameSamples& samples, std::int64_t index) {
                         // Frames go into the animation as complete encoded images held in memory,
                         // so unlike an image sequence they use data() and not write().
                         const std::vector<std::uint8_t> image =
                             encoder->data(samples, format, request.settings.quality, stop);
                         writer->appendFrame(image, mimeType, index, stop);
                     });
        // Called once renderFrames() has returned, when no appendFrame() can still be running. The
        // byte count it returns is what the staged file is validated against.
        const std::int64_t byteCount = writer->finish(stop);
        report(progress, kEncodedProgress);
        collaborators_.validators.validateWeb(transaction.stagedURL(), byteCount,
                                              prepared.plan.frameCount, stop);
        report(progress, kValidatedProgress);
        support::throwIfCancelled(stop);
        return transaction.commit();
    } catch (...) {
        // By now the writer thread has been joined, so cancel() does not overlap an append. It can
        // follow a successful finish() when validation, cancellation or commit ends the export,
        // and it comes before the staging is removed.
        if (writer) {
            writer->cancel();
        }
        discardQuietly(transaction);
        throw;
    }
}

std::filesystem::path FinalOutputPipeline::writeMovie(const AnimationRequest& request,
                                                      const Progress& progress,
                                                      std::stop_token stop) {
    const bool hasTransparentBackground =
        scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(request.document);
    // Resolved before the transaction opens, so a failure over the sound leaves nothing staged. A
    // null plan means a movie without sound and decides below whether a muxer is used.
    const std::shared_ptr<const MovieAudioPlan> audio = collaborators_.movieAudio.resolvePlan(
        request.document, request.contentRoot.empty() ? request.projectURL : request.contentRoot,
        stop);
    RenderOutputTransaction transaction(request.destinationURL, request.projectURL,
                                        request.allowsOverwrite);
    // Both are outside the try block for the handler's sake, and each may still be null there,
    // depending on how far the export got.
    std::unique_ptr<MovieFrameEncoding> encoder;
    std::unique_ptr<MovieAudioMuxing> muxer;
    try {
        PreparedExport prepared =
            prepare(collaborators_.frameRenderer, request, kMovieLoopShare, progress, stop);
        const bool quickTime = request.settings.movieContainer == RenderMovieContainer::mov;
        // With sound, the frames go to a video-only movie that the muxer copies into the staged
        // file; it goes with the staging folder.
        const std::filesystem::path videoURL =
            audio ? transaction.stagingDirectoryURL() /
                        (".mirel-video-only-" + support::makeUUIDString() +
                         (quickTime ? ".mov" : ".mp4"))
                  : transaction.stagedURL();
        // With sound this writes to the video-only file, without it straight to the staged file;
        // the rest of the frame loop is the same for both.
        encoder = collaborators_.movieEncoders.makeEncoder(
            videoURL, prepared.plan.size, prepared.plan.frameRate, prepared.colorSpace,
            request.settings, hasTransparentBackground);
        if (audio) {
            muxer = collaborators_.movieAudio.makeMuxer();
        }
        renderFrames(prepared, kMovieLoopShare, request.settings.frameRate, progress, stop,
                     [&](const FrameSamples& samples, std::int64_t index) {
                         encoder->append(samples, index, prepared.plan.frameRate, stop);
                     });
        // Has to come before the muxing, which reads the finished video file.
        encoder->finish(stop);
        // Stays empty for a movie without sound, which tells the validator that no audio range is
        // expected.
        std::optional<MovieTimeRange> expectedAudio;
        if (audio) {
            const MovieAudioMuxResult result = muxer->mux(videoURL, *audio, transaction.stagedURL(),
                                                          request.settings.movieContainer, stop);
            // Taken from what the muxer reports and not from the plan, so validation compares the
            // file with the range that was really written.
            expectedAudio = MovieTimeRange{mediaTime(result.audioStartSeconds),
                                           mediaTime(result.audioDurationSeconds)};
        }
        report(progress, kEncodedProgress);
        // Checks the staged file, which with sound is the muxer's output and not the video-only
        // one.
        collaborators_.validators.validateMovie(transaction.stagedURL(), prepared.plan,
                                                request.settings, hasTransparentBackground,
                                                expectedAudio, stop);
        report(progress, kValidatedProgress);
        support::throwIfCancelled(stop);
        return transaction.commit();
    } catch (...) {
        // The try block's locals are gone by now, so the session no longer exists when the encoder
        // is cancelled. Both cancel() calls come before the discard because their files lie in the
        // staging.
        if (encoder) {
            encoder->cancel();
        }
        if (muxer) {
            muxer->cancel();
        }
        discardQuietly(transaction);
        throw;
    }
}

ProjectOperationFailure FinalOutputPipeline::invalidOutputFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::unsupportedFormat,
                                     "workspace.export.invalidRequest",
                                     "workspace.export.invalidRequestAction", false);
}

ProjectOperationFailure FinalOutputPipeline::unsupportedOutputFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::unsupportedFormat,
                                     "workspace.export.outputUnavailable",
                                     "workspace.export.outputUnavailableAction", false);
}

std::optional<std::int64_t> FinalOutputPipeline::availableCapacity(
    const std::filesystem::path& folder) {
    struct statvfs volume {};
    // A folder that cannot be queried gives no value instead of 0, which would read as a full
    // volume.
    if (::statvfs(folder.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    std::uint64_t bytes = 0;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 250,000 blocks of
    // 4,096 bytes give 1,024,000,000. A product too large for a signed 64-bit value is capped at
    // the largest one.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(volume.f_bavail),
                               static_cast<std::uint64_t>(volume.f_frsize), &bytes) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(bytes);
}

}  // namespace mirel::render

#include "Mirel/Render/Session/FinalScreenVideoProxies.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "Mirel/Render/Media/MediaTime.h"
#include "Mirel/Render/Media/ScreenVideoProxyFile.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

// A source time as the screens ask for it, on the decoder's 1/600 s grid.
std::int64_t proxyTick(double seconds) {
    return std::llround(seconds * MediaTime::kDecoderTimescale);
}

// The recordings of one content (or of one file without a content) and every use of them.
struct ProxyJob {
    std::string key;
    FinalMediaLocation location;
    std::vector<const FinalScreenVideoUse*> uses;
};

}  // namespace

class FinalScreenVideoProxies::ProxySource final : public FinalVideoSource {
public:
    ProxySource(FinalVideoFrameSourcing& direct, FinalMediaLocation location, std::string content,
                scene::SceneVideoPlaybackSourceRange range, FinalVideoFrameShape shape,
                FinalVideoFrameRegion region, std::unique_ptr<ScreenVideoProxyFile> file,
                std::map<std::int64_t, std::size_t> pictures)
        : direct_(direct),
          location_(std::move(location)),
          content_(std::move(content)),
          range_(range),
          shape_(shape),
          region_(region),
          file_(std::move(file)),
          pictures_(std::move(pictures)) {}

    scene::SceneVideoPlaybackSourceRange sourceRange() const override { return range_; }
    std::optional<FinalVideoFrameShape> frameShape() const override { return shape_; }

    void advance(double sourceTimeSeconds, std::stop_token stop) override {
        const auto picture = pictures_.find(proxyTick(sourceTimeSeconds));
        if (picture == pictures_.end()) {
            directSource(stop)->advance(sourceTimeSeconds, stop);
            return;
        }
        // Decoded ahead, so that the sessions' devices decode their pictures side by side.
        engine::ImageData image = file_->image(picture->second);
        std::lock_guard lock(mutex_);
        ahead_ = std::pair{picture->first, std::move(image)};
    }

    // The whole frame at its own size: the direct path's.
    engine::ImageData image(double sourceTimeSeconds, std::stop_token stop) override {
        return directSource(stop)->image(sourceTimeSeconds, stop);
    }

    // The part of the frame the screens show, scaled to the size they draw it at, whatever the
    // region asked for (it lies within).
    FinalVideoFrame frame(double sourceTimeSeconds, std::stop_token stop,
                          std::optional<FinalVideoFrameRegion> region) override {
        const std::int64_t tick = proxyTick(sourceTimeSeconds);
        const auto picture = pictures_.find(tick);
        if (picture == pictures_.end()) {
            return directSource(stop)->frame(sourceTimeSeconds, stop, region);
        }
        support::throwIfCancelled(stop);
        std::optional<engine::ImageData> image;
        {
            std::lock_guard lock(mutex_);
            if (ahead_ && ahead_->first == tick) {
                image = std::move(ahead_->second);
                ahead_.reset();
            }
        }
        if (!image) {
            image = file_->image(picture->second);
        }
        FinalVideoFrame frame;
        frame.image = std::move(*image);
        frame.opaque = true;
        frame.naturalWidth = shape_.width;
        frame.naturalHeight = shape_.height;
        frame.left = region_.left;
        frame.top = region_.top;
        frame.spanWidth = region_.width;
        frame.spanHeight = region_.height;
        return frame;
    }

private:
    std::shared_ptr<FinalVideoSource> directSource(const std::stop_token& stop) {
        std::lock_guard lock(mutex_);
        if (!direct_source_) {
            direct_source_ = direct_.videoSourceOfContent(location_, content_, stop);
        }
        return direct_source_;
    }

    FinalVideoFrameSourcing& direct_;
    const FinalMediaLocation location_;
    const std::string content_;
    const scene::SceneVideoPlaybackSourceRange range_;
    const FinalVideoFrameShape shape_;
    // The part of each frame the copy keeps.
    const FinalVideoFrameRegion region_;
    const std::unique_ptr<ScreenVideoProxyFile> file_;
    // The picture of each source time the pass kept.
    const std::map<std::int64_t, std::size_t> pictures_;
    std::mutex mutex_;
    std::optional<std::pair<std::int64_t, engine::ImageData>> ahead_;
    std::shared_ptr<FinalVideoSource> direct_source_;
};

FinalScreenVideoProxies::FinalScreenVideoProxies(FinalVideoFrameSourcing& direct,
                                                 std::optional<std::int64_t> space)
    : direct_(direct), space_(space) {}

FinalScreenVideoProxies::~FinalScreenVideoProxies() = default;

std::size_t FinalScreenVideoProxies::proxyCount() const {
    std::lock_guard lock(mutex_);
    return proxiesByContent_.size();
}

void FinalScreenVideoProxies::prepare(const std::vector<FinalScreenVideoUse>& uses,
                                      const FinalScreenVideoProxyPass& pass, std::stop_token stop) {
    std::vector<ProxyJob> jobs;
    for (const FinalScreenVideoUse& use : uses) {
        // Only screens whose bytes the export checked: their copies are shared by content.
        if (use.content.empty()) {
            continue;
        }
        const auto job = std::find_if(jobs.begin(), jobs.end(),
                                      [&](const ProxyJob& job) { return job.key == use.content; });
        if (job == jobs.end()) {
            jobs.push_back({use.content, use.location, {&use}});
        } else {
            job->uses.push_back(&use);
        }
    }
    if (jobs.empty()) {
        return;
    }
    const auto space = std::make_shared<ScreenVideoProxySpace>(
        space_ ? *space_ : ScreenVideoProxySpace::of(pass.folder, pass.reservedBytes));
    if (space->left() <= 0) {
        return;
    }
    // Each job's share done, for the progress the calling thread reports.
    std::vector<std::atomic<double>> done(jobs.size());
    for (auto& share : done) {
        share = 0;
    }
    std::atomic<std::size_t> next{0};
    const auto report = [&] {
        if (!pass.progress) {
            return;
        }
        double sum = 0;
        for (const auto& share : done) {
            sum += share.load();
        }
        pass.progress(sum / static_cast<double>(jobs.size()));
    };
    // One recording from first frame to last; a failure other than a cancellation leaves it to
    // the direct path.
    const auto run = [&](const ProxyJob& job, std::atomic<double>& share, bool reports) {
        try {
            const auto source = direct_.uncachedVideoSource(job.location, stop);
            const auto shape = source->frameShape();
            if (!shape || !shape->opaque || shape->width < 1 || shape->height < 1) {
                return;
            }
            // The largest scale and the union of the parts shown, over the screens that show it.
            double scale = 0;
            int left = shape->width;
            int top = shape->height;
            int right = 0;
            int bottom = 0;
            std::vector<std::int64_t> ticks{0};
            for (const FinalScreenVideoUse* use : job.uses) {
                const FinalScreenVideoDrawing drawing = use->drawing(shape->width, shape->height);
                // A screen drawn smaller than its texture needs no more of the frame's pixels.
                const double drawn = use->drawnShare > 0 ? std::min(use->drawnShare, 1.0) : 1.0;
                scale = std::max(scale, drawing.scale * drawn);
                left = std::min(left, drawing.region.left);
                top = std::min(top, drawing.region.top);
                right = std::max(right, drawing.region.left + drawing.region.width);
                bottom = std::max(bottom, drawing.region.top + drawing.region.height);
                for (const double seconds : use->sourceTimes(source->sourceRange())) {
                    ticks.push_back(proxyTick(seconds));
                }
            }
            scale = std::min(scale, 1.0);
            left = std::max(left, 0);
            top = std::max(top, 0);
            right = std::min(right, shape->width);
            bottom = std::min(bottom, shape->height);
            if (!(scale > 0) || right <= left || bottom <= top) {
                return;
            }
            const FinalVideoFrameRegion region{left, top, right - left, bottom - top};
            const int width = std::max(1, static_cast<int>(std::ceil(region.width * scale)));
            const int height = std::max(1, static_cast<int>(std::ceil(region.height * scale)));
            if (static_cast<double>(width) * height >
                kLargestProxyShare * static_cast<double>(shape->width) * shape->height) {
                return;
            }
            std::sort(ticks.begin(), ticks.end());
            ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
            auto file = std::make_unique<ScreenVideoProxyFile>(pass.folder, width, height, space);
            std::map<std::int64_t, std::size_t> pictures;
            // Frame n + 1 decodes while frame n is scaled, coded and written. A future's end
            // waits for its decoding, so the source outlives every read.
            const auto decode = [&source, &ticks, &region, &stop](std::size_t index) {
                support::throwIfCancelled(stop);
                return source->frame(
                    static_cast<double>(ticks[index]) / MediaTime::kDecoderTimescale, stop, region);
            };
            std::future<FinalVideoFrame> next = std::async(std::launch::async, decode, 0);
            for (std::size_t index = 0; index < ticks.size(); ++index) {
                // Only the part kept is converted (as far as the decoder can convert a part).
                FinalVideoFrame frame = next.get();
                if (index + 1 < ticks.size()) {
                    next = std::async(std::launch::async, decode, index + 1);
                }
                support::throwIfCancelled(stop);
                const bool whole = frame.naturalWidth < 1 || frame.naturalHeight < 1;
                const int naturalWidth = whole ? frame.image.width : frame.naturalWidth;
                const int naturalHeight = whole ? frame.image.height : frame.naturalHeight;
                const int partLeft = region.left - (whole ? 0 : frame.left);
                const int partTop = region.top - (whole ? 0 : frame.top);
                // A frame with alpha or of another size than the track told: the direct path
                // shows it as it does.
                if (!frame.opaque || naturalWidth != shape->width ||
                    naturalHeight != shape->height || partLeft < 0 || partTop < 0 ||
                    partLeft + region.width > frame.image.width ||
                    partTop + region.height > frame.image.height) {
                    return;
                }
                pictures.emplace(ticks[index], file->append(frame.image, partLeft, partTop,
                                                            region.width, region.height));
                share = static_cast<double>(index + 1) / static_cast<double>(ticks.size());
                if (reports) {
                    report();
                }
            }
            file->finishWriting();
            auto proxy =
                std::make_shared<ProxySource>(direct_, job.location, job.key, source->sourceRange(),
                                              *shape, region, std::move(file), std::move(pictures));
            std::lock_guard lock(mutex_);
            proxiesByContent_[job.key] = std::move(proxy);
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (const std::exception&) {
            // The direct path reads this recording, and reports its failure if it has one.
        }
        share = 1;
    };
    // kConcurrentRecordings at a time: the calling thread takes one after another and reports;
    // helper threads do the same without reporting. The first failure of a helper is rethrown.
    std::exception_ptr helperFailure;
    std::mutex failureMutex;
    {
        std::vector<std::jthread> helpers;
        const std::size_t helperCount =
            std::min(jobs.size(), static_cast<std::size_t>(kConcurrentRecordings)) - 1;
        helpers.reserve(helperCount);
        for (std::size_t helper = 0; helper < helperCount; ++helper) {
            helpers.emplace_back([&] {
                try {
                    for (std::size_t job = next++; job < jobs.size(); job = next++) {
                        run(jobs[job], done[job], false);
                    }
                } catch (...) {
                    std::lock_guard lock(failureMutex);
                    if (!helperFailure) {
                        helperFailure = std::current_exception();
                    }
                }
            });
        }
        for (std::size_t job = next++; job < jobs.size(); job = next++) {
            run(jobs[job], done[job], true);
        }
    }
    if (helperFailure) {
        std::rethrow_exception(helperFailure);
    }
    // The pass's threads freed their frames into heaps of their own: what is left free there goes
    // back to the system rather than staying in the export's memory for the rest of the render.
    ::malloc_trim(0);
    support::throwIfCancelled(stop);
    if (pass.progress) {
        pass.progress(1);
    }
}

std::shared_ptr<FinalVideoSource> FinalScreenVideoProxies::backgroundVideoSource(
    const FinalMediaLocation& file, std::stop_token stop) {
    return direct_.backgroundVideoSource(file, stop);
}

std::shared_ptr<FinalVideoSource> FinalScreenVideoProxies::videoSourceOfContent(
    const FinalMediaLocation& file, const std::string& content, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = proxiesByContent_.find(content); found != proxiesByContent_.end()) {
            return found->second;
        }
    }
    return direct_.videoSourceOfContent(file, content, stop);
}

std::shared_ptr<FinalVideoSource> FinalScreenVideoProxies::uncachedVideoSource(
    const FinalMediaLocation& file, std::stop_token stop) {
    return direct_.uncachedVideoSource(file, stop);
}

}  // namespace mirel::render

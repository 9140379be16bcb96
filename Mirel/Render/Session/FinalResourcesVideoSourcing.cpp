/*
 * Wraps decoders in the FinalVideoSource interface in two ways. One adapter shares ownership of a
 * BackgroundVideoSource and forwards each call to it; the other keeps only the file, root and
 * content, and goes back to the render resources for every advance and frame. The factory methods
 * at the end pick the adapter and decide whether the decoder comes from the resources or is made
 * anew for the caller.
 */
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"

#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "Mirel/Render/Media/FinalRenderResources.h"

namespace mirel::render {
namespace {

class SharedVideoSource final : public FinalVideoSource {
public:
    // The source must not be null, since each method dereferences it without a check.
    explicit SharedVideoSource(std::shared_ptr<BackgroundVideoSource> source)
        : source_(std::move(source)) {}
    scene::SceneVideoPlaybackSourceRange sourceRange() const override {
        return source_->sourceRange();
    }
    std::optional<FinalVideoFrameShape> frameShape() const override {
        return source_->frameShape();
    }
    void advance(double sourceTimeSeconds, std::stop_token stop) override {
        source_->advance(sourceTimeSeconds, stop);
    }
    engine::ImageData image(double sourceTimeSeconds, std::stop_token stop) override {
        return source_->image(sourceTimeSeconds, stop);
    }
    FinalVideoFrame frame(double sourceTimeSeconds, std::stop_token stop,
                          std::optional<FinalVideoFrameRegion> region) override {
        return source_->frame(sourceTimeSeconds, stop, region);
    }

private:
    std::shared_ptr<BackgroundVideoSource> source_;
};

class ContentVideoSource final : public FinalVideoSource {
public:
    ContentVideoSource(FinalRenderResources& resources, const FinalMediaLocation& file,
                       std::string content, std::stop_token stop)
        : resources_(resources),
          file_(file.contentRoot / file.relativePath),
          root_(file.contentRoot),
          content_(std::move(content)) {
        // Reads the members, because the content parameter has already been moved from. The
        // decoder is borrowed just long enough to note its range and shape, so both stay
        // answerable later without asking the resources, and a failure to get it surfaces here
        // rather than at the first frame.
        const auto decoder = resources.sharedVideoDecoder(file_, root_, content_, stop);
        range_ = decoder->sourceRange();
        shape_ = decoder->frameShape();
    }
    scene::SceneVideoPlaybackSourceRange sourceRange() const override { return range_; }
    std::optional<FinalVideoFrameShape> frameShape() const override { return shape_; }
    void advance(double sourceTimeSeconds, std::stop_token stop) override {
        resources_.advanceSharedVideo(file_, root_, content_, sourceTimeSeconds, stop);
    }
    engine::ImageData image(double sourceTimeSeconds, std::stop_token stop) override {
        // No region means the frame is asked for without a crop; only its pixels are passed on,
        // its placement is dropped.
        return frame(sourceTimeSeconds, stop, std::nullopt).image;
    }
    FinalVideoFrame frame(double sourceTimeSeconds, std::stop_token stop,
                          std::optional<FinalVideoFrameRegion> region) override {
        return resources_.sharedVideoFrame(file_, root_, content_, sourceTimeSeconds, stop, region);
    }

private:
    // Held by reference, so the resources must outlive every source made here, however long
    // callers keep the shared pointer.
    FinalRenderResources& resources_;
    std::filesystem::path file_;
    std::filesystem::path root_;
    std::string content_;
    scene::SceneVideoPlaybackSourceRange range_;
    std::optional<FinalVideoFrameShape> shape_;
};

}  // namespace

std::shared_ptr<FinalVideoSource> FinalResourcesVideoSourcing::videoSourceOfContent(
    const FinalMediaLocation& file, const std::string& content, std::stop_token stop) {
    return std::make_shared<ContentVideoSource>(resources_, file, content, stop);
}

std::shared_ptr<FinalVideoSource> FinalResourcesVideoSourcing::backgroundVideoSource(
    const FinalMediaLocation& file, std::stop_token stop) {
    return std::make_shared<SharedVideoSource>(resources_.backgroundVideoSource(
        file.contentRoot / file.relativePath, file.contentRoot, stop));
}

std::shared_ptr<FinalVideoSource> FinalResourcesVideoSourcing::uncachedVideoSource(
    const FinalMediaLocation& file, std::stop_token stop) {
    // A new decoder for each call, owned by the returned wrapper alone: it ends with the last
    // reference to that wrapper.
    return std::make_shared<SharedVideoSource>(std::make_shared<BackgroundVideoSource>(
        file.contentRoot / file.relativePath, file.contentRoot, stop));
}

}  // namespace mirel::render

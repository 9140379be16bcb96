#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"

#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "Mirel/Render/Media/FinalRenderResources.h"

namespace mirel::render {
namespace {

class SharedVideoSource final : public FinalVideoSource {
public:
    explicit SharedVideoSource(std::shared_ptr<BackgroundVideoSource> source)
        : source_(std::move(source)) {}
    scene::SceneVideoPlaybackSourceRange sourceRange() const override {
        return source_->sourceRange();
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

}  // namespace

std::shared_ptr<FinalVideoSource> FinalResourcesVideoSourcing::backgroundVideoSource(
    const FinalMediaLocation& file, std::stop_token stop) {
    return std::make_shared<SharedVideoSource>(resources_.backgroundVideoSource(
        file.contentRoot / file.relativePath, file.contentRoot, stop));
}

}  // namespace mirel::render

#pragma once

#include "Mirel/Render/Session/FinalVideoFrameSourcing.h"

namespace mirel::render {

class FinalRenderResources;

// The sessions' video sources from the shared offline render resources: each file decoded by one
// cached FFmpeg source, opened below its content root without following links.
class FinalResourcesVideoSourcing final : public FinalVideoFrameSourcing {
public:
    explicit FinalResourcesVideoSourcing(FinalRenderResources& resources) : resources_(resources) {}
    std::shared_ptr<FinalVideoSource> backgroundVideoSource(const FinalMediaLocation& file,
                                                            std::stop_token stop) override;
    // A source whose frames come from the decoders the resources share between the files of
    // `content` (FinalRenderResources::sharedVideoFrame).
    std::shared_ptr<FinalVideoSource> videoSourceOfContent(const FinalMediaLocation& file,
                                                           const std::string& content,
                                                           std::stop_token stop) override;
    // A decoder of the file's own, outside the resources' cache.
    std::shared_ptr<FinalVideoSource> uncachedVideoSource(const FinalMediaLocation& file,
                                                          std::stop_token stop) override;

private:
    FinalRenderResources& resources_;
};

}  // namespace mirel::render

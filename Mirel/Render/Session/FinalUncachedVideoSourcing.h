#pragma once

#include "Mirel/Render/Session/FinalVideoFrameSourcing.h"

namespace mirel::render {

// Video sources that no cache keeps: every file gets a decoder of its own from `videos`, which
// goes with the session that asked for it. For sessions that draw a single frame and end, so that
// the decoders they opened (their frame pools and threads) do not stay behind in the shared
// resources.
class FinalUncachedVideoSourcing final : public FinalVideoFrameSourcing {
public:
    explicit FinalUncachedVideoSourcing(FinalVideoFrameSourcing& videos) : videos_(videos) {}

    std::shared_ptr<FinalVideoSource> backgroundVideoSource(const FinalMediaLocation& file,
                                                            std::stop_token stop) override {
        return videos_.uncachedVideoSource(file, stop);
    }
    std::shared_ptr<FinalVideoSource> videoSourceOfContent(const FinalMediaLocation& file,
                                                           const std::string& content,
                                                           std::stop_token stop) override {
        (void)content;
        return videos_.uncachedVideoSource(file, stop);
    }
    std::shared_ptr<FinalVideoSource> uncachedVideoSource(const FinalMediaLocation& file,
                                                          std::stop_token stop) override {
        return videos_.uncachedVideoSource(file, stop);
    }

private:
    FinalVideoFrameSourcing& videos_;
};

}  // namespace mirel::render

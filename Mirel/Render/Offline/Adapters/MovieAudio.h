#pragma once

#include "Mirel/Render/Offline/MovieAudioMuxing.h"

namespace mirel::render {

// The pipeline's movie soundtrack: the document's audio render plan (SceneAudioRenderPlan) and
// FFmpeg's audio muxer (MovieAudioMuxer), each muxer cancellable from any thread.
class MovieAudio final : public MovieAudioProviding {
public:
    std::shared_ptr<const MovieAudioPlan> resolvePlan(const scene::SceneDocument& document,
                                                      const std::filesystem::path& contentRoot,
                                                      std::stop_token stop) override;
    std::unique_ptr<MovieAudioMuxing> makeMuxer() override;
};

}  // namespace mirel::render

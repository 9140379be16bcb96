#pragma once

#include "Mirel/Render/Offline/SceneKitMovieAudioMuxing.h"

namespace mirel::render {

// The pipeline's movie soundtrack: the document's audio render plan (SceneAudioRenderPlan) and
// FFmpeg's audio muxer (SceneKitMovieAudioMuxer), each muxer cancellable from any thread.
class SceneKitMovieAudio final : public SceneKitMovieAudioProviding {
public:
    std::shared_ptr<const SceneKitMovieAudioPlan> resolvePlan(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::stop_token stop) override;
    std::unique_ptr<SceneKitMovieAudioMuxing> makeMuxer() override;
};

}  // namespace mirel::render

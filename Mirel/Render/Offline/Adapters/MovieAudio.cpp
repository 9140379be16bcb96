/*
 * Connects the pipeline's soundtrack interfaces to the audio render plan and the muxer. A plan
 * made by resolvePlan travels through the pipeline as its base type and is cast back inside mux,
 * so the two must be used as a pair. Each muxer joins the caller's stop token and its own cancel()
 * into one stop source.
 */
#include "Mirel/Render/Offline/Adapters/MovieAudio.h"

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Render/Movie/MovieAudioMuxer.h"
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

// The resolved plan, opaque to the pipeline.
class ResolvedAudioPlan final : public MovieAudioPlan {
public:
    explicit ResolvedAudioPlan(SceneAudioRenderPlan plan) : plan(std::move(plan)) {}
    SceneAudioRenderPlan plan;
};

class MovieAudioMuxingAdapter final : public MovieAudioMuxing {
public:
    MovieAudioMuxResult mux(const std::filesystem::path& videoURL, const MovieAudioPlan& audio,
                            const std::filesystem::path& destination,
                            RenderMovieContainer container, std::stop_token stop) override {
        const auto* resolved = dynamic_cast<const ResolvedAudioPlan*>(&audio);
        if (resolved == nullptr) {
            // A plan this muxer did not resolve is a wiring error, never user input.
            throw RenderSceneOutputFailureMapper::internalFailure();
        }
        // If stop was already requested, the callback runs during construction, so the check on
        // the next line already sees it. Leaving the function unregisters the callback.
        std::stop_callback forward(stop, [this] { cancelled_.request_stop(); });
        support::throwIfCancelled(cancelled_.get_token());
        return muxer_.mux(videoURL, resolved->plan, destination, container, cancelled_.get_token());
    }

    void cancel() noexcept override { cancelled_.request_stop(); }

private:
    // A stop source cannot be reset: after one stop, from either side, later mux calls on this
    // object are refused and a new muxer is needed.
    std::stop_source cancelled_;
    MovieAudioMuxer muxer_;
};

}  // namespace

std::shared_ptr<const MovieAudioPlan> MovieAudio::resolvePlan(
    const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
    std::stop_token stop) {
    std::optional<SceneAudioRenderPlan> plan =
        SceneAudioRenderPlan::resolve(document, contentRoot, stop);
    // No plan becomes a null pointer; mux takes its plan by reference, so callers must test for
    // null first.
    if (!plan) {
        return nullptr;
    }
    return std::make_shared<ResolvedAudioPlan>(std::move(*plan));
}

std::unique_ptr<MovieAudioMuxing> MovieAudio::makeMuxer() {
    return std::make_unique<MovieAudioMuxingAdapter>();
}

}  // namespace mirel::render

#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::render {

// A resolved audio render plan of one document: its sources, their placement and the checks
// that they did not change. Opaque here; the audio muxer reads it.
class MovieAudioPlan {
public:
    virtual ~MovieAudioPlan() = default;
};

// Where the muxer placed the soundtrack, in seconds of the movie.
struct MovieAudioMuxResult {
    double audioStartSeconds = 0;
    double audioDurationSeconds = 0;
};

// The audio muxer of one movie: copies a finished video-only movie into the destination with
// the plan's soundtrack mixed in.
class MovieAudioMuxing {
public:
    virtual ~MovieAudioMuxing() = default;
    // Nothing may exist at `destination` yet. Stops at once when `stop` is requested. Throws
    // ProjectOperationFailure or support::OperationCancelled.
    virtual MovieAudioMuxResult mux(const std::filesystem::path& videoURL,
                                    const MovieAudioPlan& audio,
                                    const std::filesystem::path& destination,
                                    RenderMovieContainer container, std::stop_token stop) = 0;
    // Stops reading and writing at once; callable from any thread, never fails.
    virtual void cancel() noexcept = 0;
};

// The movie soundtrack's entry points: the document's audio plan, and a muxer per movie.
class MovieAudioProviding {
public:
    virtual ~MovieAudioProviding() = default;
    // The plan of what is heard, or null when nothing is audible. Reads the project's media
    // below `contentRoot`. Throws ProjectOperationFailure or support::OperationCancelled.
    virtual std::shared_ptr<const MovieAudioPlan> resolvePlan(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::stop_token stop) = 0;
    virtual std::unique_ptr<MovieAudioMuxing> makeMuxer() = 0;
};

}  // namespace mirel::render

#pragma once

#include <filesystem>
#include <stop_token>

namespace mirel::engine {
class Scene;
}

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::canvas {

// Puts the document's background behind an assembled scene, and keeps a moving background (a
// video) at the frame of each timeline time. The background engineer's installer implements it.
// Throws its own failures, which the assembler passes on.
class BackgroundInstalling {
public:
    virtual ~BackgroundInstalling() = default;

    virtual void installBackground(engine::Scene& scene, const scene::SceneDocument& document,
                                   const std::filesystem::path& projectURL, int canvasWidth,
                                   int canvasHeight, std::stop_token stop) = 0;
    virtual void updateBackground(engine::Scene& scene, double timeSeconds,
                                  std::stop_token stop) = 0;
};

}  // namespace mirel::canvas

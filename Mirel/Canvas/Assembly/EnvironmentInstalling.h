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

// Lights an assembled scene by the document's environment (image-based lighting, simple
// lighting, reflection probe). The environment engineer's installer implements it. Throws its
// own failures, which the assembler passes on.
class EnvironmentInstalling {
public:
    virtual ~EnvironmentInstalling() = default;

    virtual void installEnvironment(engine::Scene& scene, const scene::SceneDocument& document,
                                    const std::filesystem::path& projectURL,
                                    std::stop_token stop) = 0;
};

}  // namespace mirel::canvas

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Engine/Renderer.h"

namespace mirel::engine {
class Image;
class Node;
}  // namespace mirel::engine

namespace mirel::devicepreview {

struct PreviewJob;

// An 8-bit sRGB RGB picture, rows from the top.
struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The fixed studio every catalog preview is photographed in: a soft procedural environment for
// image-based lighting, a key light, a screen picture on every device screen, a neutral
// backdrop, and a camera that frames the devices' bounds from the job's direction. Each frame is
// rendered at `kSupersampling` times the size with 4x multisampling and reduced on the CPU, so
// edges are smooth and the result does not hang on the rasteriser's sample placement.
class PreviewStudio {
public:
    static constexpr int kSupersampling = 4;

    PreviewStudio();  // throws EngineFailure when no graphics context can be made
    ~PreviewStudio();
    PreviewStudio(const PreviewStudio&) = delete;
    PreviewStudio& operator=(const PreviewStudio&) = delete;

    // Throws std::runtime_error for a model that cannot be read or lacks a node the job names,
    // or a picture with no visible geometry; EngineFailure for a rendering failure.
    PreviewPicture render(const PreviewJob& job);

private:
    const engine::Node& model(const std::string& path);

    engine::Renderer renderer_;
    std::shared_ptr<engine::Image> environment_;
    std::shared_ptr<engine::Image> screenPicture_;
    // Each model file is read once; scenes place clones of it.
    std::map<std::string, std::unique_ptr<engine::Node>> models_;
};

}  // namespace mirel::devicepreview

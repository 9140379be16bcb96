#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Offline/FinalFrameRendering.h"

// What the end-to-end render tests draw instead of a 3D scene: a flat backdrop (opaque blue, or
// clear for a transparent background) with a yellow square that moves 100 px per second to the
// right, so every frame of a short export differs and shows where in time it was taken.
namespace mirel::render::testing::endToEnd {

constexpr int kSquareSide = 12;

// The frame at `timeSeconds`, premultiplied 8-bit sRGB RGBA as the engine reads it back.
engine::ImageData sceneFrame(double timeSeconds, int width, int height, bool transparent);

// A frame renderer whose sessions draw `sceneFrame` at the requested size (the canvas size when
// none), clear behind the square when the document's background needs alpha.
class MovingSquareFrameRenderer final : public FinalFrameRendering {
public:
    std::unique_ptr<FinalRenderSessionRendering> makeSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> outputSize, std::stop_token stop) override;

    std::atomic<int> sessions{0};
    std::atomic<int> frames{0};
    // Called before each frame is drawn with the number drawn so far (it may throw).
    std::function<void(int)> beforeFrame;
};

}  // namespace mirel::render::testing::endToEnd

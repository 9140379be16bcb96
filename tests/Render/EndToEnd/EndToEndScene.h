#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Offline/SceneKitFinalFrameRendering.h"
#include "Render/Movie/MovieReadBack.h"

// What the end-to-end render tests draw instead of a 3D scene: a flat backdrop (opaque blue, or
// clear for a transparent background) with a yellow square that moves 100 px per second to the
// right, so every frame of a short export differs and shows where in time it was taken.
namespace mirel::render::testing::endToEnd {

constexpr int kSquareSide = 12;

// The frame at `timeSeconds`, premultiplied 8-bit sRGB RGBA as the engine reads it back.
engine::ImageData sceneFrame(double timeSeconds, int width, int height, bool transparent);

// A frame renderer whose sessions draw `sceneFrame` at the requested size (the canvas size when
// none), clear behind the square when the document's background needs alpha.
class MovingSquareFrameRenderer final : public SceneKitFinalFrameRendering {
public:
    std::unique_ptr<SceneKitFinalRenderSessionRendering> makeSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<SceneKitOutputSize> outputSize, std::stop_token stop) override;

    std::atomic<int> sessions{0};
    std::atomic<int> frames{0};
    // Called before each frame is drawn with the number drawn so far (it may throw).
    std::function<void(int)> beforeFrame;
};

// Straight RGBA bytes of the image file (PNG, JPEG, ...) and its size; empty when unreadable.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool hasColorProfile = false;
    // The embedded ICC profile, empty when there is none.
    std::string iccProfile;
};
DecodedImage decodeImage(const std::filesystem::path& file);
DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes);

// The mean absolute difference of the first `channels` channels of two RGBA images of one size.
double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int channels = 3);

// The time of the first decoded sample louder than 0.3 of full scale, or -1 when none is.
double firstClickSeconds(const mirel::testing::movie::DecodedAudio& audio);

}  // namespace mirel::render::testing::endToEnd

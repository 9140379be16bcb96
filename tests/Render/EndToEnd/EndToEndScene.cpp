/*
 * Draws test frames from the time alone, so a test can compute the same picture with sceneFrame
 * and compare. The renderer makes sessions that share its counters and its beforeFrame hook.
 */
#include "Render/EndToEnd/EndToEndScene.h"

#include <cmath>

#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::testing::endToEnd {
namespace {

// Keeps a reference to the renderer that made it, so the renderer must outlive its sessions.
class MovingSquareSession final : public FinalRenderSessionRendering {
public:
    MovingSquareSession(MovingSquareFrameRenderer& owner, int width, int height, bool transparent)
        : owner_(owner), width_(width), height_(height), transparent_(transparent) {}

    engine::ImageData image(double timeSeconds, bool, std::stop_token stop) override {
        // The hook runs before the stop check, so a stop it requests already ends this frame. A
        // frame that is cancelled, or whose hook throws, is not counted.
        if (owner_.beforeFrame) {
            owner_.beforeFrame(owner_.frames);
        }
        support::throwIfCancelled(stop);
        ++owner_.frames;
        return sceneFrame(timeSeconds, width_, height_, transparent_);
    }

private:
    MovingSquareFrameRenderer& owner_;
    int width_;
    int height_;
    bool transparent_;
};

}  // namespace

engine::ImageData sceneFrame(double timeSeconds, int width, int height, bool transparent) {
    engine::ImageData image{width, height, engine::PixelFormat::rgba8SRGB, 1, {}};
    image.bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Rounds to whole pixels: 0.5 s puts the left edge at 54.
    const int left = 4 + static_cast<int>(std::lround(timeSeconds * 100));
    const int top = height / 2 - kSquareSide / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A square that passes the right edge is cut off, since only pixels inside the image
            // are visited.
            const bool square =
                x >= left && x < left + kSquareSide && y >= top && y < top + kSquareSide;
            std::uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
            if (square) {
                pixel[0] = 240, pixel[1] = 200, pixel[2] = 40, pixel[3] = 255;
            } else if (transparent) {
                // Premultiplied colour requires zero colour where alpha is zero.
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
            } else {
                pixel[0] = 30, pixel[1] = 60, pixel[2] = 160, pixel[3] = 255;
            }
        }
    }
    return image;
}

std::unique_ptr<FinalRenderSessionRendering> MovingSquareFrameRenderer::makeSession(
    const scene::SceneDocument& document, const std::filesystem::path&,
    std::optional<OutputSize> outputSize, std::stop_token stop) {
    support::throwIfCancelled(stop);
    ++sessions;
    // Fractions of a size are dropped by the casts below, so a width of 64.9 gives 64 pixels.
    const OutputSize size = outputSize.value_or(OutputSize{
        static_cast<double>(document.canvas.width), static_cast<double>(document.canvas.height)});
    return std::make_unique<MovingSquareSession>(
        *this, static_cast<int>(size.width), static_cast<int>(size.height),
        scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(document));
}

}  // namespace mirel::render::testing::endToEnd

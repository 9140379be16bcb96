#include "Render/EndToEnd/EndToEndScene.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

#include <cmath>
#include <cstdlib>

#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::testing::endToEnd {
namespace {

class MovingSquareSession final : public SceneKitFinalRenderSessionRendering {
public:
    MovingSquareSession(MovingSquareFrameRenderer& owner, int width, int height, bool transparent)
        : owner_(owner), width_(width), height_(height), transparent_(transparent) {}

    engine::ImageData image(double timeSeconds, bool, std::stop_token stop) override {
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

DecodedImage fromQImage(const QImage& image) {
    DecodedImage decoded;
    if (image.isNull()) {
        return decoded;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    decoded.width = rgba.width();
    decoded.height = rgba.height();
    decoded.hasColorProfile = image.colorSpace().isValid();
    decoded.iccProfile = image.colorSpace().iccProfile().toStdString();
    for (int row = 0; row < rgba.height(); ++row) {
        const auto* line = rgba.constScanLine(row);
        decoded.rgba.insert(decoded.rgba.end(), line, line + rgba.width() * 4);
    }
    return decoded;
}

}  // namespace

engine::ImageData sceneFrame(double timeSeconds, int width, int height, bool transparent) {
    engine::ImageData image{width, height, engine::PixelFormat::rgba8SRGB, 1, {}};
    image.bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const int left = 4 + static_cast<int>(std::lround(timeSeconds * 100));
    const int top = height / 2 - kSquareSide / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool square =
                x >= left && x < left + kSquareSide && y >= top && y < top + kSquareSide;
            std::uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
            if (square) {
                pixel[0] = 240, pixel[1] = 200, pixel[2] = 40, pixel[3] = 255;
            } else if (transparent) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
            } else {
                pixel[0] = 30, pixel[1] = 60, pixel[2] = 160, pixel[3] = 255;
            }
        }
    }
    return image;
}

std::unique_ptr<SceneKitFinalRenderSessionRendering> MovingSquareFrameRenderer::makeSession(
    const scene::SceneDocument& document, const std::filesystem::path&,
    std::optional<SceneKitOutputSize> outputSize, std::stop_token stop) {
    support::throwIfCancelled(stop);
    ++sessions;
    const SceneKitOutputSize size = outputSize.value_or(SceneKitOutputSize{
        static_cast<double>(document.canvas.width), static_cast<double>(document.canvas.height)});
    return std::make_unique<MovingSquareSession>(
        *this, static_cast<int>(size.width), static_cast<int>(size.height),
        scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(document));
}

DecodedImage decodeImage(const std::filesystem::path& file) {
    return fromQImage(QImage(QString::fromStdString(file.string())));
}

DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes) {
    return fromQImage(QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()))));
}

double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int channels) {
    if (a.size() != b.size() || a.empty()) {
        return 255;
    }
    double total = 0;
    const std::size_t pixels = a.size() / 4;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        for (int channel = 0; channel < channels; ++channel) {
            total += std::abs(int(a[pixel * 4 + channel]) - int(b[pixel * 4 + channel]));
        }
    }
    return total / static_cast<double>(pixels * static_cast<std::size_t>(channels));
}

double firstClickSeconds(const mirel::testing::movie::DecodedAudio& audio) {
    for (std::size_t index = 0; index < audio.samples.size(); ++index) {
        if (std::fabs(audio.samples[index]) > 0.3f) {
            return audio.startSeconds + static_cast<double>(index) / audio.sampleRate;
        }
    }
    return -1;
}

}  // namespace mirel::render::testing::endToEnd

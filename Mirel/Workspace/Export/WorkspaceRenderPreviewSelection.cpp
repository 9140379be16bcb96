/*
 * Turns a delivery size into the pixel size of a preview still and writes the whole selection as
 * an identifier. The constructor reduces the target to lowest terms and passes those units to
 * previewSize, which looks for a whole multiple of them within the side limits. requestID reads
 * only the stored fields, so it can be called at any time.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderPreviewSelection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <sstream>

namespace mirel::workspace {

namespace {

constexpr std::int64_t kFallbackWidth = 640;
constexpr std::int64_t kFallbackHeight = 360;
constexpr std::int64_t kMinimumSide = 64;
constexpr std::int64_t kMaximumSide = 2048;

struct PreviewSize {
    std::int64_t width = kFallbackWidth;
    std::int64_t height = kFallbackHeight;
    bool exact = false;
};

PreviewSize previewSize(std::int64_t a, std::int64_t b) {
    if (std::min(a, b) < 1) {
        return {};
    }
    const std::int64_t shorter = std::min(a, b);
    const std::int64_t longer = std::max(a, b);
    // Smallest factor that lifts the shorter side to 64: for 16:9, ceil(64 / 9) = 8. The 640 rule
    // below raises it to 640 / 16 = 40, giving 640 × 360.
    const auto c = static_cast<std::int64_t>(std::ceil(64.0 / static_cast<double>(shorter)));
    std::int64_t k = std::max<std::int64_t>(c, 1);
    if (longer <= 640) {
        k = std::max(k, 640 / longer);
    }
    // 683:384 skips the scaling and is used as it stands; 100:1 becomes 6400 × 64, is out of range
    // and falls back.
    if (longer <= 640 || c >= 2) {
        std::int64_t scaledA = 0;
        std::int64_t scaledB = 0;
        if (__builtin_mul_overflow(a, k, &scaledA) || __builtin_mul_overflow(b, k, &scaledB)) {
            return {};
        }
        a = scaledA;
        b = scaledB;
    }
    const auto inRange = [](std::int64_t side) {
        return side >= kMinimumSide && side <= kMaximumSide;
    };
    if (inRange(a) && inRange(b)) {
        return {a, b, true};
    }
    return {};
}

}  // namespace

WorkspaceRenderPreviewSelection::WorkspaceRenderPreviewSelection(
    std::int64_t revision, double timeSeconds, render::WorkspaceRenderSize targetSize)
    : revision(revision), timeSeconds(timeSeconds) {
    const std::int64_t w = targetSize.width;
    const std::int64_t h = targetSize.height;
    // A zero or negative side keeps the defaults: 16:9 at 640 × 360, inexact.
    if (w > 0 && h > 0) {
        const std::int64_t g = std::max<std::int64_t>(std::gcd(w, h), 1);
        aspectWidthUnits = w / g;
        aspectHeightUnits = h / g;
        const PreviewSize size = previewSize(aspectWidthUnits, aspectHeightUnits);
        width = size.width;
        height = size.height;
        supportsExactPreview = size.exact;
    }
}

std::string WorkspaceRenderPreviewSelection::requestID() const {
    std::ostringstream text;
    // The time goes in as its raw bits, so no decimal rounding can merge two close times. std::dec
    // must follow, or the later numbers would print in hexadecimal.
    text << "workspace_export_preview_r" << revision << "_t" << std::hex
         << std::bit_cast<std::uint64_t>(timeSeconds) << std::dec << "_a" << aspectWidthUnits << "x"
         << aspectHeightUnits << "_" << width << "x" << height;
    if (mediaGeneration > 0) {
        text << "_m" << mediaGeneration;
    }
    return text.str();
}

}  // namespace mirel::workspace

/*
 * Turns background settings into layers of colour stops and computes the colour of one pixel at a
 * time. `make` picks the geometry for the mode and brings it into raster orientation, so `color`
 * only deals with y running up. `color` takes the layers in order: the pixel's place along the
 * axis or radius becomes t, easing bends t, and the stops turn it into a colour. `compositing`
 * lays that colour over the layer's own background, then over the result of the earlier layers
 * with the layer's blend mode. `color` only reads the gradient and keeps nothing between pixels.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradient.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"

namespace mirel::canvas {

namespace {

using Gradient = WorkspaceSceneBackgroundGradient;
using scene::SceneBackgroundGradientEasing;
using scene::SceneGradientPresetBlendMode;

// Stands in for zero in four places with different units: combined alpha, the gap between two
// stops, a radius in pixels and a squared axis length in pixels. For the last it means an axis of
// about 0.001 pixels.
constexpr float kEpsilon = 1e-6f;
// Pi in single precision rounded down, as the easing curves use it.
constexpr float kEasingPi = 3.1415925f;

Gradient::Color toColor(const scene::SceneBackgroundColor& c) {
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
            static_cast<float>(c.alpha)};
}

// Document points run down from the top edge; raster points run up from the bottom edge. The
// flip keeps the direction a person set (and every stored document's meaning) on screen.
Gradient::Point toPoint(const scene::SceneBackgroundPoint& p) {
    // The subtraction happens in double, before narrowing. A document point (0.5, 0) at the top
    // centre becomes (0.5, 1).
    return {static_cast<float>(p.x), static_cast<float>(1.0 - p.y)};
}

// The gradient's and the layer's background colours stay at their transparent default, so a
// see-through stop gives a see-through pixel.
Gradient twoStopGradient(Gradient::Kind kind, const scene::SceneBackgroundColor& start,
                         const scene::SceneBackgroundColor& end,
                         SceneBackgroundGradientEasing easing, bool isThreeDimensional,
                         bool noiseEnabled) {
    Gradient gradient;
    Gradient::Layer layer;
    layer.kind = kind;
    // With stops at exactly 0 and 1, the eased position is itself the mixing fraction between the
    // two colours.
    layer.stops = {{0, toColor(start)}, {1, toColor(end)}};
    layer.easing = easing;
    gradient.layers.push_back(std::move(layer));
    gradient.isThreeDimensional = isThreeDimensional;
    gradient.noiseEnabled = noiseEnabled;
    return gradient;
}

// The fixed directions below are written straight in raster coordinates, y 1 being the top edge,
// so they must not pass through `toPoint`; the radial points come from the document and must.
Gradient::Kind presetKind(const scene::SceneGradientPresetGeometry& geometry) {
    if (const auto* radial =
            std::get_if<scene::SceneGradientPresetGeometry::Radial>(&geometry.value)) {
        return Gradient::Radial{toPoint(radial->startPoint), toPoint(radial->endPoint)};
    }
    const auto& direction =
        std::get<scene::SceneGradientPresetGeometry::Linear>(geometry.value).direction;
    using Kind = scene::SceneGradientPresetLinearDirection::Kind;
    switch (direction.kind) {
        case Kind::top:
            return Gradient::Axial{{0.5f, 1.0f}, {0.5f, 0.0f}};
        case Kind::left:
            return Gradient::Axial{{1.0f, 0.5f}, {0.0f, 0.5f}};
        case Kind::right:
            return Gradient::Axial{{0.0f, 0.5f}, {1.0f, 0.5f}};
        case Kind::bottom:
            return Gradient::Axial{{0.5f, 0.0f}, {0.5f, 1.0f}};
        case Kind::degrees:
            break;
    }
    // 0 degrees runs from the right edge to the left, 90 from the bottom edge to the top.
    const double v = direction.angleDegrees * 3.141592653589793 / 180.0;
    // Both ends lie on the circle of radius 0.5 about the centre, opposite each other. At 45
    // degrees the axis runs from about (0.85, 0.15) to (0.15, 0.85), so the corners beyond it get
    // the end colours through the clamp in `color`.
    return Gradient::Axial{
        {static_cast<float>((std::cos(v) + 1) / 2), static_cast<float>((1 - std::sin(v)) / 2)},
        {static_cast<float>((std::cos(v + 3.141592653589793) + 1) / 2),
         static_cast<float>((1 + std::sin(v)) / 2)}};
}

// Expects t already clamped to 0...1. Easing moves the position among the stops, not the colours,
// so it acts once on the whole layer rather than between each pair of stops.
float eased(float t, SceneBackgroundGradientEasing easing) {
    switch (easing) {
        case SceneBackgroundGradientEasing::linear:
            return t;
        case SceneBackgroundGradientEasing::easeInCubic:
            return t * t * t;
        case SceneBackgroundGradientEasing::easeOutCubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case SceneBackgroundGradientEasing::easeInOutCubic: {
            // The halves meet at t 0.5, where both give 0.5, and mirror each other: 0.25 gives
            // 0.0625 and 0.75 gives 0.9375.
            if (t < 0.5f) {
                return 4 * t * t * t;
            }
            const float u = 2 - 2 * t;
            return 1 - u * u * u / 2;
        }
        case SceneBackgroundGradientEasing::easeInSine:
            return 1 - std::cos(t * kEasingPi / 2);
        case SceneBackgroundGradientEasing::easeOutSine:
            return std::sin(t * kEasingPi / 2);
        case SceneBackgroundGradientEasing::easeInOutSine:
            return -(std::cos(kEasingPi * t) - 1) / 2;
    }
    return t;
}

// Channels are mixed as straight alpha, without weighting by it. Halfway from opaque red (1, 0, 0,
// 1) to (0, 0, 0, 0) is (0.5, 0, 0, 0.5), so the colour darkens as it fades.
Gradient::Color interpolated(const Gradient::Color& a, const Gradient::Color& b, float u) {
    return {a.red + (b.red - a.red) * u, a.green + (b.green - a.green) * u,
            a.blue + (b.blue - a.blue) * u, a.alpha + (b.alpha - a.alpha) * u};
}

// The first stop at or beyond e closes the segment. Before the first stop its colour holds, and
// past the last one that colour holds. Two stops at 0.5 make a hard edge: e 0.5 takes the earlier
// one, anything above starts from the later one. `stops` must not be empty, since the fallback
// reads the last element; `color` checks this.
Gradient::Color stopColor(const std::vector<Gradient::Stop>& stops, float e) {
    for (std::size_t j = 0; j < stops.size(); ++j) {
        if (e <= stops[j].location) {
            if (j == 0) {
                return stops[0].color;
            }
            const float span = stops[j].location - stops[j - 1].location;
            // The lower bound on the divisor keeps the fraction finite when two stops nearly
            // coincide.
            const float u = (e - stops[j - 1].location) / (span <= kEpsilon ? kEpsilon : span);
            return interpolated(stops[j - 1].color, stops[j].color, u);
        }
    }
    return stops.back().color;
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Works on one channel, with b the backdrop and s the source, both already in 0...1. Alpha plays
// no part here; `compositing` weighs the result.
float blend(float b, float s, SceneGradientPresetBlendMode mode) {
    switch (mode) {
        case SceneGradientPresetBlendMode::normal:
            return s;
        case SceneGradientPresetBlendMode::screen:
            return b + s - b * s;
        case SceneGradientPresetBlendMode::softLight: {
            if (s <= 0.5f) {
                return b - (1 - 2 * s) * b * (1 - b);
            }
            // The two curves meet at b 0.25, where both give 0.5, so the switch leaves no visible
            // step. An s of 0.5 returns b unchanged from either branch of the mode.
            const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
            return b + (2 * s - 1) * (d - b);
        }
        case SceneGradientPresetBlendMode::multiply:
            return b * s;
        case SceneGradientPresetBlendMode::lighten:
            return std::max(b, s);
        case SceneGradientPresetBlendMode::colorBurn:
            // Taken first so that the division below never has a zero divisor. With b 0.8 and s
            // 0.4 the result is 1 - 0.2 / 0.4 = 0.5.
            if (s <= 0) {
                return 0;
            }
            return 1 - std::min((1 - b) / s, 1.0f);
        case SceneGradientPresetBlendMode::overlay:
            // The backdrop picks the branch: s 0.8 gives 0.4 over b 0.25 and 0.9 over b 0.75. At b
            // 0.5 both branches return s.
            return b <= 0.5f ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    }
    return s;
}

}  // namespace

Gradient::Color Gradient::Color::compositing(const Gradient::Color& source,
                                             const Gradient::Color& over,
                                             SceneGradientPresetBlendMode blendMode) {
    const float as = clamp01(source.alpha);
    const float ab = clamp01(over.alpha);
    const float ao = as + ab * (1 - as);
    // Nothing visible is left, and the division by `ao` below would blow up.
    if (ao <= kEpsilon) {
        return {0, 0, 0, 0};
    }
    // The blend function counts only as far as the backdrop is opaque; elsewhere the source shows
    // unblended. Dividing by `ao` returns to straight alpha: red 1 at alpha 0.5 over a transparent
    // backdrop stays red 1 at alpha 0.5 instead of dropping to 0.5.
    const auto channel = [&](float cs, float cb) {
        const float value =
            (ab * (1 - as) * cb +
             as * ((1 - ab) * cs + ab * blend(clamp01(cb), clamp01(cs), blendMode))) /
            ao;
        return clamp01(value);
    };
    return {channel(source.red, over.red), channel(source.green, over.green),
            channel(source.blue, over.blue), ao};
}

std::optional<Gradient> Gradient::make(const scene::SceneBackgroundSettings& settings) {
    using scene::SceneBackgroundMode;
    switch (settings.mode) {
        case SceneBackgroundMode::linear: {
            const auto& linear = settings.linear;
            return twoStopGradient(Axial{toPoint(linear.startPoint), toPoint(linear.endPoint)},
                                   linear.startColor, linear.endColor, linear.easing,
                                   linear.isThreeDimensional, linear.noiseEnabled);
        }
        case SceneBackgroundMode::radial: {
            const auto& radial = settings.radial;
            return twoStopGradient(Radial{toPoint(radial.startPoint), toPoint(radial.endPoint)},
                                   radial.startColor, radial.endColor,
                                   SceneBackgroundGradientEasing::linear, radial.isThreeDimensional,
                                   radial.noiseEnabled);
        }
        case SceneBackgroundMode::gradientPreset: {
            Gradient gradient;
            const scene::SceneGradientPresetDefinition* definition =
                scene::SceneGradientPresetCatalog::definition(settings.gradientPreset.presetID);
            // Returns before the noise flag is copied, and without layers `color` yields this
            // background colour for each pixel.
            if (definition == nullptr) {
                gradient.backgroundColor = toColor(settings.color);
                return gradient;
            }
            if (definition->backgroundColor) {
                gradient.backgroundColor = toColor(*definition->backgroundColor);
            }
            for (const scene::SceneGradientPresetLayer& source : definition->layers) {
                Layer layer;
                layer.kind = presetKind(source.geometry);
                for (const scene::SceneGradientPresetStop& stop : source.stops) {
                    layer.stops.push_back({static_cast<float>(stop.location), toColor(stop.color)});
                }
                if (source.backgroundColor) {
                    layer.backgroundColor = toColor(*source.backgroundColor);
                }
                layer.blendMode = source.blendMode;
                // Layer order matters: the first one pushed lies at the bottom when `color`
                // composites them.
                gradient.layers.push_back(std::move(layer));
            }
            gradient.noiseEnabled = settings.gradientPreset.noiseEnabled;
            return gradient;
        }
        default:
            return std::nullopt;
    }
}

// Geometry is measured in pixels, not unit coordinates, so circles stay round in a raster that is
// not square. In 200 x 100 with a radial layer from (0.5, 0.5) to (1, 0.5), the radius is 100
// pixels; a point at (0.5, 1) is 50 pixels away and gets t 0.5.
Gradient::Color Gradient::color(Point pixelCentre, Point rasterSize) const {
    const float width = rasterSize.x;
    const float height = rasterSize.y;
    const float px = pixelCentre.x * width;
    const float py = pixelCentre.y * height;
    Color result = backgroundColor;
    for (const Layer& layer : layers) {
        const auto [start, end] = std::visit(
            [](const auto& kind) {
                return std::pair<Point, Point>{kind.start, kind.end};
            },
            layer.kind);
        const float sx = start.x * width;
        const float sy = start.y * height;
        const float dx = (end.x - start.x) * width;
        const float dy = (end.y - start.y) * height;
        float t = 0;
        if (std::holds_alternative<Axial>(layer.kind)) {
            const float lengthSquared = dx * dx + dy * dy;
            // Projects the pixel onto the axis: 0 at the start, 1 at the end. When both ends
            // coincide the numerator is 0 as well, so t is 0 and the whole layer takes the colour
            // found there.
            t = ((px - sx) * dx + (py - sy) * dy) /
                (lengthSquared <= kEpsilon ? kEpsilon : lengthSquared);
        } else {
            const float radius = std::hypot(dx, dy);
            t = radius <= kEpsilon ? 0 : std::hypot(px - sx, py - sy) / radius;
        }
        // Pixels beyond either end of the axis, or outside the circle, keep the colour of the
        // nearest end.
        if (t <= 0) {
            t = 0;
        } else if (t > 1) {
            t = 1;
        }
        // A layer without stops paints its background colour alone. Otherwise the stops go over
        // that colour in normal mode first, so the layer's blend mode acts once, on the finished
        // layer colour.
        Color layerColor = layer.backgroundColor;
        if (!layer.stops.empty()) {
            layerColor =
                Color::compositing(stopColor(layer.stops, eased(t, layer.easing)),
                                   layer.backgroundColor, SceneGradientPresetBlendMode::normal);
        }
        result = Color::compositing(layerColor, result, layer.blendMode);
    }
    return result;
}

}  // namespace mirel::canvas

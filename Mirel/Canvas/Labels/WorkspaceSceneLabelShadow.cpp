/*
 * Converts a label's shadow settings into a drawable style and builds the shadow node from it.
 * of() turns angle and distance into an x and y offset; make() spreads copies of the text's front
 * face around that offset, with the opacity divided among them. The copies share one geometry and
 * one material, so a later change to either shows in the whole shadow.
 */
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelShadow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {

WorkspaceSceneLabelShadowStyle WorkspaceSceneLabelShadowStyle::of(
    const scene::SceneDirectionalLabelShadow& shadow) {
    // The angle is converted to radians for cos and sin: an offset of 4 at 90 degrees becomes
    // about (0, 4), at 180 degrees about (-4, 0).
    const double theta = shadow.angleDegrees * std::numbers::pi / 180;
    return {shadow.opacity, shadow.blurRadius, shadow.offset * std::cos(theta),
            shadow.offset * std::sin(theta)};
}

namespace WorkspaceSceneLabelShadow {

namespace {

// Where the copies of a blurred shadow stand around its offset, in units of the blur radius: the
// middle, then two rings of eight.
std::vector<std::pair<double, double>> sampleOffsets(double blurRadius) {
    // The negated test sends NaN, like zero and negative radii, to the single centred copy.
    if (!(blurRadius > 0))
        return {{0, 0}};
    std::vector<std::pair<double, double>> offsets{{0, 0}};
    for (double ring : {0.5, 1.0}) {
        for (int i = 0; i < 8; ++i) {
            // The outer ring is turned by half a step, so its copies stand between those of the
            // inner one. A radius of 4 puts the inner copies at distance 2 and 0, 45, 90 degrees
            // and so on, the outer at distance 4 and 22.5, 67.5 and so on.
            const double angle = (i + (ring < 1 ? 0.0 : 0.5)) * std::numbers::pi / 4;
            offsets.emplace_back(ring * blurRadius * std::cos(angle),
                                 ring * blurRadius * std::sin(angle));
        }
    }
    return offsets;
}

}  // namespace

std::unique_ptr<engine::Node> make(const std::string& name, const engine::Geometry& textGeometry,
                                   float extrusionDepth,
                                   const WorkspaceSceneLabelShadowStyle& style,
                                   unsigned categoryMask) {
    const std::vector<std::pair<double, double>> offsets = sampleOffsets(style.blurRadius);
    // n copies of alpha a overlap to 1 - (1 - a)^n: the full opacity where all of them cover.
    const double opacity = std::clamp(style.opacity, 0.0, 1.0);
    // With 17 copies an opacity of 0.5 leaves about 0.04 for each; with one copy the exponent is 1
    // and the copy gets the opacity itself.
    const double perCopy = 1 - std::pow(1 - opacity, 1.0 / static_cast<double>(offsets.size()));

    engine::MeshData face;
    // The vertex arrays are copied whole, although only the front element is kept, so that its
    // indices still point at the right vertices.
    face.positions = textGeometry.mesh().positions;
    face.normals = textGeometry.mesh().normals;
    if (!textGeometry.mesh().elements.empty())
        face.elements = {textGeometry.mesh().elements.front()};
    auto geometry = engine::Geometry::make(std::move(face));
    auto material = engine::Material::make();
    material->lightingModel = engine::LightingModel::constant;
    material->baseColor = engine::MaterialProperty::ofColor(engine::Color::black());
    material->transparency = static_cast<float>(perCopy);
    material->isDoubleSided = true;
    // The copies lie in one plane and must blend over each other; depth written by one could keep
    // the next from being drawn.
    material->writesToDepthBuffer = false;
    geometry->materials = {std::move(material)};

    auto shadow = engine::Node::make(name);
    shadow->categoryMask = categoryMask;
    shadow->castsShadow = false;
    // At zero opacity the node is still built with its copies, only hidden, so the caller gets a
    // node in either case.
    shadow->isHidden = opacity <= 0;
    // Just behind the back face, so the text always covers it.
    shadow->position = {static_cast<float>(style.offsetX), static_cast<float>(style.offsetY),
                        -extrusionDepth};
    for (const auto& [dx, dy] : offsets) {
        auto copy = engine::Node::make();
        copy->categoryMask = categoryMask;
        copy->castsShadow = false;
        copy->geometry = geometry;
        copy->position = {static_cast<float>(dx), static_cast<float>(dy), 0};
        shadow->addChild(std::move(copy));
    }
    return shadow;
}

}  // namespace WorkspaceSceneLabelShadow

}  // namespace mirel::canvas

/*
 * Works out how much of a screen texture's resolution an export needs, by projecting the screen's
 * bounding boxes into the viewport. A rectangle around the screen gives a first share, the
 * projected lengths of the boxes' own edges may raise it, and the largest value over the sampled
 * times is kept per screen. Wherever the size cannot be measured, the answer leans to the full
 * texture rather than a smaller one. The sampling loop poses the live scene, so the projection and
 * all measurements of a sample must follow its pose call.
 */
#include "Mirel/Render/Session/FinalScreenDrawnSize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Mirel/Canvas/Assembly/DeviceScreenMaterialResolver.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::FinalScreenDrawnSize {

namespace {

// Whether the node's geometry draws with one of the screen's materials.
template <typename Materials>
bool drawsScreen(const engine::Node& node, const Materials& materials) {
    // The null check comes first; callers rely on a true result to dereference the geometry.
    return node.geometry && std::any_of(node.geometry->materials.begin(),
                                        node.geometry->materials.end(), [&](const auto& material) {
                                            return std::find(materials.begin(), materials.end(),
                                                             material) != materials.end();
                                        });
}

}  // namespace

std::optional<engine::ScreenRect> drawnBounds(engine::Node& device, const std::string& materialName,
                                              const engine::ViewProjection& projection) {
    const auto materials =
        canvas::DeviceScreenMaterialResolver::screenMaterials(materialName, device);
    if (materials.empty()) {
        return std::nullopt;
    }
    std::optional<engine::ScreenRect> bounds;
    // Kept apart from the bounds, so that one unmeasurable node voids the whole result even after
    // others have added their rectangles.
    bool measurable = true;
    device.visit([&](const engine::Node& node) {
        if (!measurable) {
            return false;
        }
        if (!drawsScreen(node, materials)) {
            return true;
        }
        // Every corner in front of the camera: a screen reaching behind it has no drawn size
        // (projectedBounds leaves such corners out).
        const engine::Matrix4 world = node.worldTransform();
        for (const engine::Vector3& corner : node.geometry->boundingBox().corners()) {
            const engine::Vector3 p = projection.project(world.transformPoint(corner));
            // The depth tests are negated comparisons so that a NaN depth is rejected too.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(p.z > 0) || !(p.z <= 1)) {
                measurable = false;
                return false;
            }
        }
        const auto shown = engine::HitTester::projectedBounds(node, projection);
        if (!shown) {
            measurable = false;
            return false;
        }
        if (!bounds) {
            bounds = shown;
        } else {
            // Joins the two rectangles by their edges: x 10 with width 20 and x 25 with width 15
            // give left 10, right 40 and so width 30.
            const float left = std::min(bounds->x, shown->x);
            const float top = std::min(bounds->y, shown->y);
            const float right = std::max(bounds->x + bounds->width, shown->x + shown->width);
            const float bottom = std::max(bounds->y + bounds->height, shown->y + shown->height);
            bounds = engine::ScreenRect{left, top, right - left, bottom - top};
        }
        return true;
    });
    return measurable ? bounds : std::nullopt;
}

// Sides are matched by length, not by direction, so a turned screen needs no special case. A 400 x
// 300 rectangle on a 2000 x 1000 texture gives 0.064 from the smallest edge, 0.25 from the long
// sides and 0.375 from the short ones; the result is 0.375.
double textureShare(const engine::ScreenRect& bounds, double textureWidth, double textureHeight) {
    // Zero is a valid drawn size and ends at the smallest share; NaN, infinite or negative sizes
    // take the full texture.
    const auto size = [](double value) { return std::isfinite(value) && value >= 0; };
    if (!size(bounds.width) || !size(bounds.height) || !(textureWidth > 0) ||
        !(textureHeight > 0) || !std::isfinite(textureWidth) || !std::isfinite(textureHeight)) {
        return 1;
    }
    const double drawnLong = std::max<double>(bounds.width, bounds.height);
    const double drawnShort = std::min<double>(bounds.width, bounds.height);
    const double textureLong = std::max(textureWidth, textureHeight);
    const double textureShort = std::min(textureWidth, textureHeight);
    const double share =
        std::max({kSmallestLongEdge / textureLong, kMargin * drawnLong / textureLong,
                  kMargin * drawnShort / textureShort});
    // A texture shorter than the smallest edge would ask for enlargement: 128 / 100 is 1.28, held
    // to 1.
    return std::min(share, 1.0);
}

// Starts from the rectangle's share and only raises it. Take a 1000 x 2000 texture on a screen
// laid back until its long edge is drawn 100 long and its short edge 200. The 200 x 100 rectangle
// gives 0.125, but the short edge needs 1.25 * 200 / 1000, so the result is 0.25.
std::optional<double> drawnShare(engine::Node& device, const std::string& materialName,
                                 const engine::ViewProjection& projection, double textureWidth,
                                 double textureHeight) {
    const auto bounds = drawnBounds(device, materialName, projection);
    if (!bounds) {
        return std::nullopt;
    }
    double share = textureShare(*bounds, textureWidth, textureHeight);
    if (share >= 1) {
        return share;
    }
    const auto materials =
        canvas::DeviceScreenMaterialResolver::screenMaterials(materialName, device);
    const double textureLong = std::max(textureWidth, textureHeight);
    const double textureShort = std::min(textureWidth, textureHeight);
    device.visit([&](const engine::Node& node) {
        if (!drawsScreen(node, materials)) {
            return true;
        }
        const engine::Box box = node.geometry->boundingBox();
        if (box.isEmpty()) {
            return true;
        }
        const engine::Matrix4 world = node.worldTransform();
        std::array<engine::Vector3, 8> projected;
        const auto corners = box.corners();
        for (std::size_t corner = 0; corner < corners.size(); ++corner) {
            projected[corner] = projection.project(world.transformPoint(corners[corner]));
        }
        // The drawn length of each local axis: its longest edge (corner bits are x, y, z).
        std::array<std::pair<double, double>, 3> axes;  // (extent, drawn length)
        const engine::Vector3 extent = box.maximum - box.minimum;
        const double extents[3] = {extent.x, extent.y, extent.z};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            double drawn = 0;
            for (std::size_t corner = 0; corner < corners.size(); ++corner) {
                // Visits each edge along the axis once, from the corner with the axis bit clear to
                // the one with it set. For axis 1 the pairs are 0-2, 1-3, 4-6 and 5-7. Perspective
                // draws the four at different lengths, and the longest counts.
                if ((corner & (std::size_t{1} << axis)) == 0) {
                    const engine::Vector3& from = projected[corner];
                    const engine::Vector3& to = projected[corner | (std::size_t{1} << axis)];
                    drawn = std::max(drawn, std::hypot(static_cast<double>(to.x - from.x),
                                                       static_cast<double>(to.y - from.y)));
                }
            }
            axes[axis] = {extents[axis], drawn};
        }
        // Ranked by extent in the model, not by drawn length, because foreshortening can swap the
        // drawn order. The thinnest axis, the third, is left out as the screen's depth.
        std::sort(axes.begin(), axes.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        const double needed = std::max(kMargin * axes[0].second / textureLong,
                                       kMargin * axes[1].second / textureShort);
        // Once a need that is not finite has set the share to 1, later nodes cannot lower it.
        share = std::isfinite(needed) ? std::max(share, needed) : 1;
        return true;
    });
    return std::min(share, 1.0);
}

// The scene is left in the pose of the last time measured; nothing here restores it.
std::vector<double> largestTextureShares(const engine::Scene& scene, const engine::Node& camera,
                                         OutputSize output, const std::vector<Screen>& screens,
                                         const std::vector<double>& times,
                                         const std::function<void(double)>& pose,
                                         const std::stop_token& stop) {
    std::vector<double> shares(screens.size(), 1);
    if (times.empty()) {
        return shares;
    }
    // A screen never in the frame keeps the smallest copy.
    for (std::size_t screen = 0; screen < screens.size(); ++screen) {
        // An empty rectangle leaves just the smallest-edge term: 128 / 2560 is 0.05 for a texture
        // 2560 long. This is the floor that the samples below raise.
        shares[screen] =
            textureShare({}, screens[screen].textureWidth, screens[screen].textureHeight);
    }
    // The frame grown by a quarter on each side: a screen just outside it at one time may come
    // in between two of the times measured.
    const double marginX = output.width * kFrameMargin;
    // At an output width of 1920 the horizontal margin is 480, so a rectangle reaching any x from
    // -480 to 2400 passes that test.
    const double marginY = output.height * kFrameMargin;
    const auto inFrame = [&](const engine::ScreenRect& bounds) {
        return bounds.x + bounds.width >= -marginX && bounds.x <= output.width + marginX &&
               bounds.y + bounds.height >= -marginY && bounds.y <= output.height + marginY;
    };
    const std::size_t count = std::min(times.size(), kLargestSampleCount);
    for (std::size_t sample = 0; sample < count; ++sample) {
        support::throwIfCancelled(stop);
        // Multiplying before dividing lands the last sample exactly on the last time: with 36001
        // times and 18000 samples, sample 1 takes index 2 and sample 17999 takes index 36000. With
        // no more times than the limit, the index is the sample itself. A single sample is set
        // apart because it would divide by zero.
        const std::size_t index = count == 1 ? 0 : sample * (times.size() - 1) / (count - 1);
        pose(times[index]);
        std::optional<engine::ViewProjection> projection;
        try {
            // Made anew for each sample, after the pose, which may have moved the camera.
            projection = engine::ViewProjection::make(
                scene, camera, static_cast<float>(output.width), static_cast<float>(output.height));
        } catch (const engine::EngineFailure&) {
            // Without a projection no screen can be measured at this time, so the shares gathered
            // so far are dropped and all become 1.
            std::fill(shares.begin(), shares.end(), 1);
            return shares;
        }
        for (std::size_t screen = 0; screen < screens.size(); ++screen) {
            const Screen& each = screens[screen];
            const auto bounds = each.device
                                    ? drawnBounds(*each.device, each.materialName, *projection)
                                    : std::nullopt;
            // Only a measured rectangle can count as outside the frame. A screen without a device
            // or without bounds goes on to the fallback of 1 below, which then stands for the rest
            // of the samples.
            if (bounds && !inFrame(*bounds)) {
                continue;
            }
            const auto drawn = bounds ? drawnShare(*each.device, each.materialName, *projection,
                                                   each.textureWidth, each.textureHeight)
                                      : std::nullopt;
            const double share = drawn.value_or(1);
            shares[screen] = std::max(shares[screen], share);
        }
    }
    return shares;
}

}  // namespace mirel::render::FinalScreenDrawnSize

/*
 * Shows pictures on the screens of one device model and turns the model's body to suit the
 * orientation shown. The model hangs below a presentation root, and each screen surface has a
 * binding to its materials, found by surface ID. A picture reaches a binding either as a raster
 * whose pixels are turned first, or unchanged with a matrix that turns and places it when it is
 * sampled. Both routes take their turn from the same count of quarter turns. Restoring resets the
 * bindings and the body's rotation together.
 */
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Mirel/Canvas/Assembly/DeviceScreenMaterialResolver.h"
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {

namespace {
constexpr const char* kPrimarySurfaceID = "primary";
// Half of -90 degrees, in single precision.
constexpr float kLandscapeHalfAngle = -0.7853981f;
}  // namespace

// The root is held twice: an owning pointer that can be given away, and a plain pointer that later
// rotations go through. The model is attached below the root, so turning the root turns the whole
// device without touching the model's own transform.
DeviceScreenInstallation::DeviceScreenInstallation(
    std::unique_ptr<engine::Node> assetNode,
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor)
    : ownedPresentationRoot_(engine::Node::make(kPresentationNodeName)),
      presentationRoot_(ownedPresentationRoot_.get()),
      surfaces_(descriptor.screenSurfaces) {
    engine::Node& asset = presentationRoot_->addChild(std::move(assetNode));
    for (const auto& surface : surfaces_) {
        bindingsBySurfaceID_[surface.id] = std::make_unique<ScreenSurfaceBinding>(
            surface, DeviceScreenMaterialResolver::screenMaterials(surface.materialName, asset));
    }
}

DeviceScreenInstallation::~DeviceScreenInstallation() = default;

// Hands over ownership once; a second call returns null. The plain pointer still refers to the
// node, so the node must stay alive while the body is turned or the screens are restored.
std::unique_ptr<engine::Node> DeviceScreenInstallation::takePresentationRoot() {
    return std::move(ownedPresentationRoot_);
}

ScreenSurfaceBinding* DeviceScreenInstallation::binding(const std::string& surfaceID) const {
    const auto found = bindingsBySurfaceID_.find(surfaceID);
    return found == bindingsBySurfaceID_.end() ? nullptr : found->second.get();
}

// Picks the surface's own entry first, then, on a device with a single surface, the entry stored
// under "primary", and otherwise portrait. With two surfaces the "primary" entry is not borrowed,
// since it would show on the wrong screen.
scene::SceneDeviceScreenPresentation DeviceScreenInstallation::presentation(
    const std::string& surfaceID, const scene::SceneDeviceInstance& instance) const {
    scene::SceneDeviceScreenPresentation shown = scene::SceneDeviceScreenPresentation::portrait();
    if (const auto own = instance.screenPresentations.find(surfaceID);
        own != instance.screenPresentations.end()) {
        shown = own->second;
    } else if (surfaces_.size() == 1) {
        if (const auto primary = instance.screenPresentations.find(kPrimarySurfaceID);
            primary != instance.screenPresentations.end()) {
            shown = primary->second;
        }
    }
    const auto surface = std::find_if(surfaces_.begin(), surfaces_.end(),
                                      [&](const auto& each) { return each.id == surfaceID; });
    // The stored orientation is replaced by the one the surface really shows. An ID the device
    // lacks keeps the stored value.
    if (surface != surfaces_.end()) {
        shown.orientation = DeviceScreenRasterizer::shownOrientation(*surface, shown);
    }
    return shown;
}

void DeviceScreenInstallation::applyBodyOrientation(const scene::SceneDeviceInstance& instance) {
    const auto primary = std::find_if(surfaces_.begin(), surfaces_.end(), [](const auto& surface) {
        return surface.id == kPrimarySurfaceID;
    });
    // One surface decides for the whole body: the primary one, or the first in the list when none
    // has that ID.
    const auto* body =
        primary != surfaces_.end() ? &*primary : (surfaces_.empty() ? nullptr : &surfaces_[0]);
    // Starting from identity makes repeated calls give the same result and brings the body back
    // when the device is no longer turned.
    presentationRoot_->orientation = engine::Quaternion::identity();
    if (body != nullptr && DeviceScreenRasterizer::isTurnedFromModel(
                               *body, presentation(body->id, instance).orientation)) {
        // A quaternion holds the sine and cosine of half the angle, so -90 degrees about z is
        // about (0, 0, -0.707, 0.707).
        presentationRoot_->orientation = {0, 0, std::sin(kLandscapeHalfAngle),
                                          std::cos(kLandscapeHalfAngle)};
    }
}

void DeviceScreenInstallation::install(const engine::ImageData& displayImage,
                                       const std::string& surfaceID,
                                       scene::SceneDeviceScreenOrientation orientation) {
    ScreenSurfaceBinding* target = binding(surfaceID);
    if (target == nullptr) {
        return;
    }
    // The turn makes a new raster and leaves the caller's image as it was. If it yields nothing,
    // no install takes place.
    auto rotated = DeviceScreenRasterizer::rotate(displayImage, quarterTurns(*target, orientation));
    if (!rotated) {
        return;
    }
    target->install(std::move(*rotated));
}

void DeviceScreenInstallation::install(const std::shared_ptr<const engine::ImageData>& displayImage,
                                       const std::string& surfaceID,
                                       scene::SceneDeviceScreenOrientation orientation) {
    ScreenSurfaceBinding* target = binding(surfaceID);
    if (target == nullptr || displayImage == nullptr) {
        return;
    }
    const int turns = quarterTurns(*target, orientation);
    // A full turn counts as none: a surface with a default of 270 degrees that is also turned
    // gives 3 + 1 = 4, and 4 & 3 is 0. The shared image is then passed on without making a turned
    // raster.
    if ((turns & 3) == 0) {
        target->install(displayImage);
        return;
    }
    auto rotated = DeviceScreenRasterizer::rotate(*displayImage, turns);
    if (!rotated) {
        return;
    }
    target->install(std::move(*rotated));
}

void DeviceScreenInstallation::installPlaced(
    const std::shared_ptr<const engine::ImageData>& picture, const std::string& surfaceID,
    scene::SceneDeviceScreenOrientation orientation, const WorkspaceSceneMediaPlacement& placement,
    std::optional<engine::Color> backing) {
    ScreenSurfaceBinding* target = binding(surfaceID);
    if (target == nullptr || picture == nullptr) {
        return;
    }
    // The pixels stay as stored; turn and placement go into the matrix, so a new placement needs
    // no new raster.
    target->install(picture, placedContentsTransform(quarterTurns(*target, orientation), placement),
                    backing);
}

void DeviceScreenInstallation::installPlaced(
    const std::shared_ptr<const engine::ImageData>& picture, const std::string& surfaceID,
    scene::SceneDeviceScreenOrientation orientation, const WorkspaceSceneMediaPlacement& placement,
    const WorkspaceSceneAffineTransform& uprightTransform, std::optional<engine::Color> backing) {
    // This overload also takes pictures whose stored pixels are not upright, by adding the step
    // from upright to stored coordinates to the matrix.
    ScreenSurfaceBinding* target = binding(surfaceID);
    if (target == nullptr || picture == nullptr) {
        return;
    }
    const std::optional<PictureSize> upright =
        uprightSize(picture->width, picture->height, uprightTransform);
    if (!upright) {
        return;
    }
    const WorkspaceSceneAffineTransform& m = uprightTransform;
    // The upright picture is the transformed one moved to the origin: its pixel (X, Y) is
    // (a x + c y + tx - minX, b x + d y + ty - minY) of the stored pixel (x, y).
    const auto w = static_cast<double>(picture->width);
    const auto h = static_cast<double>(picture->height);
    // The smallest corner coordinates are where the transformed picture begins. The translation is
    // added here and taken off again in ex and ey, so it does not shift the result.
    const double minX = std::min({0.0, m.a * w, m.c * h, m.a * w + m.c * h}) + m.tx;
    const double minY = std::min({0.0, m.b * w, m.d * h, m.b * w + m.d * h}) + m.ty;
    const double determinant = m.a * m.d - m.b * m.c;
    const double width = upright->width;
    const double height = upright->height;
    const double ex = minX - m.tx;
    const double ey = minY - m.ty;
    // Stored (u, v) of upright (s, t), both in fractions of their picture's size:
    // u = (d (s W + ex) - c (t H + ey)) / (det w), v = (-b (s W + ex) + a (t H + ey)) / (det h).
    const double us = m.d * width / (determinant * w);
    const double ut = -m.c * height / (determinant * w);
    const double uc = (m.d * ex - m.c * ey) / (determinant * w);
    const double vs = -m.b * width / (determinant * h);
    const double vt = m.a * height / (determinant * h);
    const double vc = (-m.b * ex + m.a * ey) / (determinant * h);
    const engine::Matrix4 toUpright =
        placedContentsTransform(quarterTurns(*target, orientation), placement);
    engine::Matrix4 transform = toUpright;
    // Columns 0, 1 and 3 hold the factors of u and v and the constant. The offsets uc and vc
    // belong to the constant alone, so they are added only in column 3.
    for (const int column : {0, 1, 3}) {
        const double s = toUpright.at(0, column);
        const double t = toUpright.at(1, column);
        const double constant = column == 3 ? 1.0 : 0.0;
        transform.at(0, column) = static_cast<float>(us * s + ut * t + uc * constant);
        transform.at(1, column) = static_cast<float>(vs * s + vt * t + vc * constant);
    }
    target->install(picture, transform, backing);
}

std::optional<DeviceScreenInstallation::PictureSize> DeviceScreenInstallation::uprightSize(
    int width, int height, const WorkspaceSceneAffineTransform& transform) {
    const auto isUnitOrZero = [](double value) { return value == 0 || value == 1 || value == -1; };
    const WorkspaceSceneAffineTransform& m = transform;
    // Entries of 0, 1 or -1 with a determinant of 1 or -1 keep the size in whole pixels and let
    // the caller divide by the determinant. A NaN entry fails the same test.
    if (width < 1 || height < 1 || !isUnitOrZero(m.a) || !isUnitOrZero(m.b) || !isUnitOrZero(m.c) ||
        !isUnitOrZero(m.d) || std::abs(m.a * m.d - m.b * m.c) != 1 || !std::isfinite(m.tx) ||
        !std::isfinite(m.ty)) {
        return std::nullopt;
    }
    return PictureSize{static_cast<int>(std::abs(m.a) * width + std::abs(m.c) * height),
                       static_cast<int>(std::abs(m.b) * width + std::abs(m.d) * height)};
}

engine::Matrix4 DeviceScreenInstallation::placedContentsTransform(
    int quarterTurns, const WorkspaceSceneMediaPlacement& placement) {
    // Texture coordinates (u, v), v down the rows as the pixels are stored, of the turned
    // raster to (s, t) of the upright raster, as rotate() takes its pixels.
    struct Affine {
        double u = 0;
        double v = 0;
        double constant = 0;
    };
    Affine s{1, 0, 0};
    Affine t{0, 1, 0};
    // The mask brings every count into 0 to 3, so 4 turns fall to the default and leave s = u and
    // t = v.
    switch (quarterTurns & 3) {
        case 1:  // the raster's top row is the turned image's left column
            s = {0, -1, 1};
            t = {1, 0, 0};
            break;
        case 2:
            s = {-1, 0, 1};
            t = {0, -1, 1};
            break;
        case 3:
            s = {0, 1, 0};
            t = {-1, 0, 1};
            break;
        default:
            break;
    }
    // Then the raster's (s, t) to the picture's.
    const auto placed = [](const Affine& along, double start, double length) {
        // Maps the placed span to 0 to 1, so its length must not be zero. With one turn, left 0.25
        // and width 0.5, s = 1 - v becomes (0.75 - v) / 0.5, that is 1.5 - 2v.
        return Affine{along.u / length, along.v / length, (along.constant - start) / length};
    };
    const Affine x = placed(s, placement.left, placement.width);
    const Affine y = placed(t, placement.top, placement.height);
    engine::Matrix4 transform;
    transform.at(0, 0) = static_cast<float>(x.u);
    transform.at(0, 1) = static_cast<float>(x.v);
    transform.at(0, 3) = static_cast<float>(x.constant);
    transform.at(1, 0) = static_cast<float>(y.u);
    transform.at(1, 1) = static_cast<float>(y.v);
    transform.at(1, 3) = static_cast<float>(y.constant);
    return transform;
}

int DeviceScreenInstallation::quarterTurns(const ScreenSurfaceBinding& target,
                                           scene::SceneDeviceScreenOrientation orientation) {
    // Adds the model's built-in turn to the one the orientation asks for: a default of 90 degrees
    // on a turned surface gives 2. The sum may reach 4, so users reduce it with & 3.
    return target.surface().defaultOrientationDegrees / 90 +
           (DeviceScreenRasterizer::isTurnedFromModel(target.surface(), orientation) ? 1 : 0);
}

void DeviceScreenInstallation::restoreAll() {
    for (const auto& [id, binding] : bindingsBySurfaceID_) {
        binding->restore();
    }
    // The body's rotation is separate from the bindings and has to be undone here as well.
    presentationRoot_->orientation = engine::Quaternion::identity();
}

}  // namespace mirel::canvas

#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Mirel/Canvas/Assembly/DeviceScreenMaterialResolver.h"
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {

namespace {
constexpr const char* kPrimarySurfaceID = "primary";
// Half of -90 degrees, in single precision.
constexpr float kLandscapeHalfAngle = -0.7853981f;
}  // namespace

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

std::unique_ptr<engine::Node> DeviceScreenInstallation::takePresentationRoot() {
    return std::move(ownedPresentationRoot_);
}

ScreenSurfaceBinding* DeviceScreenInstallation::binding(const std::string& surfaceID) const {
    const auto found = bindingsBySurfaceID_.find(surfaceID);
    return found == bindingsBySurfaceID_.end() ? nullptr : found->second.get();
}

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
    if (surface != surfaces_.end()) {
        shown.orientation = DeviceScreenRasterizer::shownOrientation(*surface, shown);
    }
    return shown;
}

void DeviceScreenInstallation::applyBodyOrientation(const scene::SceneDeviceInstance& instance) {
    const auto primary = std::find_if(surfaces_.begin(), surfaces_.end(), [](const auto& surface) {
        return surface.id == kPrimarySurfaceID;
    });
    const auto* body =
        primary != surfaces_.end() ? &*primary : (surfaces_.empty() ? nullptr : &surfaces_[0]);
    presentationRoot_->orientation = engine::Quaternion::identity();
    if (body != nullptr && DeviceScreenRasterizer::isTurnedFromModel(
                               *body, presentation(body->id, instance).orientation)) {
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

int DeviceScreenInstallation::quarterTurns(const ScreenSurfaceBinding& target,
                                           scene::SceneDeviceScreenOrientation orientation) {
    return target.surface().defaultOrientationDegrees / 90 +
           (DeviceScreenRasterizer::isTurnedFromModel(target.surface(), orientation) ? 1 : 0);
}

void DeviceScreenInstallation::restoreAll() {
    for (const auto& [id, binding] : bindingsBySurfaceID_) {
        binding->restore();
    }
    presentationRoot_->orientation = engine::Quaternion::identity();
}

}  // namespace mirel::canvas

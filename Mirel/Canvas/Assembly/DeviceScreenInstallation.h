#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Engine/Color.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::engine {
class Matrix4;
class Node;
struct ImageData;
}  // namespace mirel::engine

namespace mirel::canvas {

class ScreenSurfaceBinding;
struct WorkspaceSceneAffineTransform;
struct WorkspaceSceneMediaPlacement;

// The screens of one loaded device model: a presentation node "MirelDevicePresentation" holding
// the model, which turns the whole body when its screen is shown turned from the way the model is
// built (a phone in landscape, a laptop in portrait), and one binding per screen
// surface of the model's descriptor. The installation keeps referring to the presentation node
// after its owner has put it into a scene, and must not outlive it.
class DeviceScreenInstallation {
public:
    static constexpr const char* kPresentationNodeName = "MirelDevicePresentation";

    DeviceScreenInstallation(std::unique_ptr<engine::Node> assetNode,
                             const catalog::ValidatedBundledDeviceModelDescriptor& descriptor);
    ~DeviceScreenInstallation();
    DeviceScreenInstallation(const DeviceScreenInstallation&) = delete;
    DeviceScreenInstallation& operator=(const DeviceScreenInstallation&) = delete;

    engine::Node& presentationRoot() { return *presentationRoot_; }
    // Hands the presentation node (with the model) to the caller, once, to be put into a scene.
    std::unique_ptr<engine::Node> takePresentationRoot();

    const std::vector<catalog::ValidatedBundledDeviceScreenSurface>& surfaces() const {
        return surfaces_;
    }
    // The binding of a surface, null when the model has no such surface.
    ScreenSurfaceBinding* binding(const std::string& surfaceID) const;

    // What the surface shows for the instance: its own presentation, else (for a model with one
    // surface) the "primary" one, else the portrait default; its orientation is the one shown
    // (DeviceScreenRasterizer::shownOrientation).
    scene::SceneDeviceScreenPresentation presentation(
        const std::string& surfaceID, const scene::SceneDeviceInstance& instance) const;
    // Turns the body a quarter turn (-90 degrees about z) when the primary surface (the one with
    // id "primary", else the first) is shown turned from its model; upright otherwise or without
    // surfaces.
    void applyBodyOrientation(const scene::SceneDeviceInstance& instance);
    // Turns the image by the surface's default orientation (plus a quarter turn when the
    // orientation turns the screen from its model) and shows it on the surface; nothing for an
    // unknown surface or an image that cannot turn.
    void install(const engine::ImageData& displayImage, const std::string& surfaceID,
                 scene::SceneDeviceScreenOrientation orientation);
    // The same with shared pixels (a video frame): an image that needs no turn is shown as it
    // is, without a copy.
    void install(const std::shared_ptr<const engine::ImageData>& displayImage,
                 const std::string& surfaceID, scene::SceneDeviceScreenOrientation orientation);
    // Shows a picture (a video frame) as it is, placed on the surface's raster by `placement`
    // through the texture coordinates instead of composed into a raster and turned: what
    // install() shows of the composed raster, without a pass over the pixels. With a `backing`
    // (the colour the raster is composed on), the picture lies on it and the colour shows where
    // the picture does not reach. Nothing for an unknown surface.
    void installPlaced(const std::shared_ptr<const engine::ImageData>& picture,
                       const std::string& surfaceID,
                       scene::SceneDeviceScreenOrientation orientation,
                       const WorkspaceSceneMediaPlacement& placement,
                       std::optional<engine::Color> backing = std::nullopt);
    // The same for a picture stored turned (a video track's frames): `uprightTransform` (origin
    // at the top left, quarter turns; see uprightSize()) turns its pixels upright, and
    // `placement` places the upright picture. Nothing for a transform of another kind.
    void installPlaced(const std::shared_ptr<const engine::ImageData>& picture,
                       const std::string& surfaceID,
                       scene::SceneDeviceScreenOrientation orientation,
                       const WorkspaceSceneMediaPlacement& placement,
                       const WorkspaceSceneAffineTransform& uprightTransform,
                       std::optional<engine::Color> backing = std::nullopt);
    struct PictureSize {
        int width = 0;
        int height = 0;
    };
    // The size of a `width` x `height` picture once `transform` turns it upright, when the
    // transform only turns or mirrors it by quarter turns onto a rectangle of whole pixels
    // (texture coordinates then place it exactly); nothing otherwise.
    static std::optional<PictureSize> uprightSize(int width, int height,
                                                  const WorkspaceSceneAffineTransform& transform);
    // The transform from the texture coordinates of a surface showing a raster turned by
    // `quarterTurns` (as install() turns it) to those of a picture at `placement` in the raster.
    static engine::Matrix4 placedContentsTransform(int quarterTurns,
                                                   const WorkspaceSceneMediaPlacement& placement);
    // The model's own screen contents on every surface and an upright body.
    void restoreAll();

private:
    // The surface's default orientation in quarter turns, plus one when `orientation` turns the
    // screen from its model.
    static int quarterTurns(const ScreenSurfaceBinding& target,
                            scene::SceneDeviceScreenOrientation orientation);

    std::unique_ptr<engine::Node> ownedPresentationRoot_;
    engine::Node* presentationRoot_ = nullptr;
    std::vector<catalog::ValidatedBundledDeviceScreenSurface> surfaces_;
    std::map<std::string, std::unique_ptr<ScreenSurfaceBinding>> bindingsBySurfaceID_;
};

}  // namespace mirel::canvas

#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Mirel/Engine/Background.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/LightingEnvironment.h"

namespace mirel::engine {

class Node;

// Near and far planes for a camera.
struct DepthRange {
    float zNear = 1;
    float zFar = 100;

    friend bool operator==(const DepthRange&, const DepthRange&) = default;
};

// A scene: the root of the node tree, what shows behind it, how it is lit by its surroundings,
// and which camera node it is seen through.
class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Node& root() { return *root_; }
    const Node& root() const { return *root_; }

    Background background;
    LightingEnvironment lightingEnvironment;
    // A default rig (a key light from the camera plus a soft ambient term) used by the renderer
    // while switched on; it adds to the scene's own lights and environment.
    bool defaultLightingEnabled = false;

    // The camera node the scene is seen through. It must be in this scene and carry a camera;
    // `pointOfView` answers null once the node has left the tree.
    void setPointOfView(const Node* node);
    Node* pointOfView();
    const Node* pointOfView() const;

    // Near and far planes that enclose every visible geometry in front of the camera node, with
    // a margin, for cameras that adjust their depth range automatically. Falls back to the
    // camera's own planes when nothing is in front.
    DepthRange automaticDepthRange(const Node& cameraNode) const;
    // The range the camera node draws with: automatic or its own planes.
    DepthRange depthRange(const Node& cameraNode) const;

    // Bounds of all geometry in world space.
    Box worldBoundingBox(bool includeHidden = false) const;

private:
    std::unique_ptr<Node> root_;
    std::optional<std::uint64_t> pointOfViewID_;
};

}  // namespace mirel::engine

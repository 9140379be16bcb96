#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

class Node;
class ResourceCache;
class Scene;
struct FrameSnapshot;

// Turns a scene graph seen through a camera node (through a snapshot of it) into the flat frame the
// passes draw: visible surfaces with resolved world transforms, materials and GPU resources,
// lights, environment, probe and background. Keeps each node's transform and the view of the
// previous frame, so motion blur sees camera and object motion between frames.
class SceneFrameBuilder {
public:
    explicit SceneFrameBuilder(ResourceCache& resources);

    // The camera node must carry a camera (checked by the caller). `MotionHistory::keep` leaves
    // the motion history as it was (a redraw of the same frame).
    enum class MotionHistory { advance, keep };
    FrameScene build(const Scene& scene, const Node& cameraNode,
                     MotionHistory history = MotionHistory::advance);
    // The same from a snapshot taken earlier (possibly on another thread); uploads what it
    // refers to. Needs the renderer's context current. `surfacesResolved`, when given, sees the
    // frame once its surfaces and lights are, before the probe's and the scene's environments are
    // prefiltered and the background resolved (which may take long on a new environment).
    FrameScene resolve(const FrameSnapshot& snapshot,
                       MotionHistory history = MotionHistory::advance,
                       const std::function<void(const FrameScene&)>& surfacesResolved = {});
    // Starts the motion history afresh (the next frame has no motion).
    void forgetMotion();

private:
    ResourceCache& resources_;
    std::unordered_map<std::uint64_t, Matrix4> previousWorlds_;
    std::optional<Matrix4> previousView_;
};

}  // namespace mirel::engine

#pragma once

namespace mirel::render {

class SceneKitFinalBackdropProviding;
class SceneKitFinalSceneAssembling;
class SceneKitFinalVideoFrameSourcing;

// The offline resources every session of a frame renderer shares: the canvas building blocks
// for devices, camera and labels, those for backgrounds, sky and environment, and the video
// sources. The owner keeps them alive longer than every session built on them.
struct SceneKitFinalRenderResources {
    SceneKitFinalSceneAssembling& assembly;
    SceneKitFinalBackdropProviding& backdrop;
    SceneKitFinalVideoFrameSourcing& videos;
};

}  // namespace mirel::render

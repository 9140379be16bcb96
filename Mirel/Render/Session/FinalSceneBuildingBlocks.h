#pragma once

namespace mirel::render {

class FinalBackdropProviding;
class FinalSceneAssembling;
class FinalVideoFrameSourcing;

// What every session of a frame renderer builds its scene from: the canvas building blocks for
// devices, camera and labels, those for backgrounds, sky and environment, and the shared video
// sources. The owner keeps them alive longer than every session built on them.
struct FinalSceneBuildingBlocks {
    FinalSceneAssembling& assembly;
    FinalBackdropProviding& backdrop;
    FinalVideoFrameSourcing& videos;
};

}  // namespace mirel::render

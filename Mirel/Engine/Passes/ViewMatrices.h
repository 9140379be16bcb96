#pragma once

#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Passes/DepthMapping.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

struct FrameScene;

// The camera of one frame resolved for a viewport: projection with its (possibly automatic)
// depth range in the depth buffer's mapping, and the previous frame's view-projection for motion
// vectors.
struct ViewMatrices {
    Matrix4 view;
    Matrix4 projection;
    Matrix4 viewProjection;
    Matrix4 previousViewProjection;
    Vector3 cameraPosition;
    float near = 0.1f;
    float far = 100;
    int width = 1;
    int height = 1;
    DepthMapping depthMapping = DepthMapping::conventional;

    static ViewMatrices resolve(const FrameScene& scene, int width, int height,
                                DepthMapping depthMapping);

    // The depth buffer's value at the far plane (what it is cleared to), and the clip-space depth
    // of each plane after the perspective divide.
    float farDepth() const { return depthMapping == DepthMapping::reversed ? 0.0f : 1.0f; }
    float nearClipDepth() const { return depthMapping == DepthMapping::reversed ? 1.0f : -1.0f; }
    float farClipDepth() const { return depthMapping == DepthMapping::reversed ? 0.0f : 1.0f; }
};

}  // namespace mirel::engine

#pragma once

#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

struct FrameScene;

// The camera of one frame resolved for a viewport: projection with its (possibly automatic)
// depth range, and the previous frame's view-projection for motion vectors.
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

    static ViewMatrices resolve(const FrameScene& scene, int width, int height);
};

}  // namespace mirel::engine

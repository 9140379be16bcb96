#pragma once

#include <memory>

#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTextureKey.h"

namespace mirel::engine {
class Image;
}

namespace mirel::canvas {

// A computed sky: the key it was made for and its cube map (six square half-float faces in the
// engine's order), usable as a cube-map background or lighting environment. Never changed after
// it is handed out.
struct WorkspaceSceneSkyTexture {
    WorkspaceSceneSkyTextureKey key;
    std::shared_ptr<engine::Image> value;
};

}  // namespace mirel::canvas

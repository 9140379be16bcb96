// Feeds arbitrary bytes to the glTF binary loader. Any input must either load or fail with an
// engine failure; a loaded model must have finite bounds and valid meshes.
//   cmake --preset fuzz && cmake --build --preset fuzz --target GLBModelLoadFuzzer
//   build/fuzz/fuzz/GLBModelLoadFuzzer fuzz/corpus/glb
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"

using mirel::engine::EngineFailure;
using mirel::engine::GLBModelLoader;
using mirel::engine::ModelLoadLimits;
using mirel::engine::Node;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    // Small limits keep each run quick; the checks are the same at any size.
    ModelLoadLimits limits;
    limits.maximumVertices = 1 << 16;
    limits.maximumTriangles = 1 << 16;
    limits.maximumImageSide = 256;
    limits.maximumImagePixels = 1 << 18;
    std::unique_ptr<Node> root;
    try {
        root = GLBModelLoader::loadBytes(bytes, limits);
    } catch (const EngineFailure&) {
        return 0;
    }
    const auto bounds = root->subtreeBoundingBox();
    if (!bounds.isEmpty() && !bounds.isFinite()) {
        std::abort();
    }
    root->visit([](const Node& node) {
        if (node.geometry) {
            node.geometry->mesh().validate();  // throws, and so aborts, on a broken mesh
        }
        return true;
    });
    return 0;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirel::engine {

class Node;

// Upper bounds a model must stay within; anything larger is refused before it is built.
struct ModelLoadLimits {
    std::size_t maximumFileBytes = 512u * 1024 * 1024;
    std::size_t maximumVertices = 16u * 1024 * 1024;
    std::size_t maximumTriangles = 16u * 1024 * 1024;
    std::size_t maximumNodes = 65536;
    int maximumImageSide = 8192;
    // Pixels of all decoded images together.
    std::size_t maximumImagePixels = 64u * 1024 * 1024;
    // Largest extent and distance from the origin of the model's bounds.
    float maximumCoordinate = 1e6f;
};

// Reads glTF 2.0 binaries (".glb") into a node tree: node names, hierarchy and transforms kept;
// each mesh becomes one geometry with one element and one material per primitive (nodes using
// the same mesh share it); metallic-roughness materials with their textures decoded into CPU
// images (base colour and emission as sRGB, the rest linear). Everything must be inside the
// file: references to other files are refused. Failures are EngineFailure with the codes
// "model_unreadable" (the file cannot be read), "model_too_large", "model_malformed" and
// "model_invalid_bounds" (non-finite or out-of-range coordinates or transforms).
class GLBModelLoader {
public:
    // The returned root is unnamed; its children are the roots of the file's default scene.
    static std::unique_ptr<Node> loadFile(const std::string& path,
                                          const ModelLoadLimits& limits = {});
    static std::unique_ptr<Node> loadBytes(const std::vector<std::uint8_t>& bytes,
                                           const ModelLoadLimits& limits = {});
};

}  // namespace mirel::engine

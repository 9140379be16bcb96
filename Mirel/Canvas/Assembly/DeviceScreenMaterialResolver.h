#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mirel::engine {
class Node;
struct Material;
}  // namespace mirel::engine

namespace mirel::canvas {

// Finds the materials that show one screen surface of a device model.
namespace DeviceScreenMaterialResolver {

// The materials named exactly `materialName` on the node named like the material, else on the
// one node whose name begins with it, else the single such material anywhere in the model. An
// ambiguous or absent surface gives an empty list.
std::vector<std::shared_ptr<engine::Material>> screenMaterials(const std::string& materialName,
                                                               engine::Node& node);

}  // namespace DeviceScreenMaterialResolver

}  // namespace mirel::canvas

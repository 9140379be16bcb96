/*
 * Collects every slot in the node tree whose material has the wanted name, then narrows the slots
 * by node name, strictest test first. A test that finds no slot, or slots on several nodes, hands
 * over to the next, and the last one gives an empty list instead of picking among candidates.
 */
#include "Mirel/Canvas/Assembly/DeviceScreenMaterialResolver.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas::DeviceScreenMaterialResolver {

namespace {

// Pairs a material with the node carrying it, so one material shared by two nodes makes two slots.
// The node pointer is borrowed from the tree being searched.
struct MaterialSlot {
    const engine::Node* node;
    std::shared_ptr<engine::Material> material;
};

// The slots' materials, each once, when every slot belongs to one and the same node.
std::optional<std::vector<std::shared_ptr<engine::Material>>> uniqueMaterials(
    const std::vector<MaterialSlot>& slots) {
    // The empty test must come first, because front() on an empty vector is undefined.
    if (slots.empty() || std::any_of(slots.begin(), slots.end(), [&](const MaterialSlot& slot) {
            return slot.node != slots.front().node;
        })) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<engine::Material>> materials;
    for (const auto& slot : slots) {
        // Compares pointers, not names: a node whose geometry lists A, B, A yields A, B.
        if (std::find(materials.begin(), materials.end(), slot.material) == materials.end()) {
            materials.push_back(slot.material);
        }
    }
    return materials;
}

}  // namespace

std::vector<std::shared_ptr<engine::Material>> screenMaterials(const std::string& materialName,
                                                               engine::Node& node) {
    std::vector<MaterialSlot> slots;
    node.visit([&](engine::Node& each) {
        if (each.geometry) {
            for (const auto& material : each.geometry->materials) {
                if (material && !material->name.empty() && material->name == materialName) {
                    slots.push_back({&each, material});
                }
            }
        }
        return true;
    });
    const auto filtered = [&](auto predicate) {
        std::vector<MaterialSlot> result;
        std::copy_if(slots.begin(), slots.end(), std::back_inserter(result), predicate);
        return result;
    };
    if (auto named = uniqueMaterials(
            filtered([&](const MaterialSlot& slot) { return slot.node->name == materialName; }))) {
        return *named;
    }
    // An exact name also passes this test, so two nodes that tied above tie here again and the
    // result ends up empty.
    if (auto prefixed = uniqueMaterials(filtered([&](const MaterialSlot& slot) {
            return std::string_view(slot.node->name).starts_with(materialName);
        }))) {
        return *prefixed;
    }
    // Counts slots, not distinct materials: one material on two nodes is still ambiguous.
    if (slots.size() == 1) {
        return {slots.front().material};
    }
    return {};
}

}  // namespace mirel::canvas::DeviceScreenMaterialResolver

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Shapes.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::canvas::testing {

// A material with a plain base colour.
inline std::shared_ptr<engine::Material> material(std::string name,
                                                  engine::Color color = {0.5f, 0.5f, 0.5f, 1}) {
    auto result = engine::Material::make(std::move(name));
    result->baseColor = engine::MaterialProperty::ofColor(color);
    return result;
}

// A box of the given size centred on its node, drawn with materials of the given names.
inline std::shared_ptr<engine::Geometry> box(float width, float height, float depth,
                                             const std::vector<std::string>& materials = {"Body"}) {
    auto geometry = engine::shapes::box(width, height, depth);
    geometry->materials.clear();
    for (const auto& name : materials) {
        geometry->materials.push_back(material(name));
    }
    return geometry;
}

// Adds a named child (with optional geometry) at a position and returns it.
inline engine::Node& addNode(engine::Node& parent, std::string name,
                             std::shared_ptr<engine::Geometry> geometry = nullptr,
                             engine::Vector3 position = {}) {
    auto node = engine::Node::make(std::move(name));
    node->geometry = std::move(geometry);
    node->position = position;
    return parent.addChild(std::move(node));
}

inline catalog::ValidatedBundledDeviceScreenSurface surface(std::string id, std::string material,
                                                            int width = 100, int height = 200,
                                                            int degrees = 0) {
    return {std::move(id), std::move(material), width, height, degrees};
}

// A phone-like model as a loaded file gives it: an unnamed scene root holding the asset root
// "Phone" with a colourable body, a screen, glass and authored shadows.
struct PhoneModel {
    std::unique_ptr<engine::Node> root = engine::Node::make();
    engine::Node* asset = nullptr;
    engine::Node* body = nullptr;
    engine::Node* screen = nullptr;
    engine::Node* glass = nullptr;
    engine::Node* shadows = nullptr;

    PhoneModel() {
        asset = &addNode(*root, "Phone");
        body = &addNode(*asset, "Body", box(6, 12, 0.8f, {"Body_colorable"}));
        screen = &addNode(*asset, "Screen", box(5, 11, 0.1f, {"Screen_primary"}), {0, 0, 0.45f});
        glass = &addNode(*asset, "Glass", box(6, 12, 0.05f, {"Glass_colorable"}), {0, 0, 0.5f});
        shadows = &addNode(*asset, "Shadows", box(40, 40, 0.01f, {"Shadow"}), {0, 0, -1});
    }

    catalog::ValidatedBundledDeviceModelDescriptor descriptor() const {
        catalog::ValidatedBundledDeviceModelDescriptor result;
        result.deviceID = "test.phone";
        result.modelURL = "/models/phone.glb";
        result.intrinsicShadowOpacity = 0.3;
        result.screenSurfaces = {surface("primary", "Screen_primary")};
        return result;
    }
};

}  // namespace mirel::canvas::testing

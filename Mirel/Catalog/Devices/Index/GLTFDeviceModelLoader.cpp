/*
 * Loads a model file with the engine, gathers the names of its nodes and materials, and compares
 * them with what the descriptor refers to. loadModel() runs that check as a shared task kept per
 * model path, so concurrent callers wait for one load and later ones reuse its result.
 */
#include "Mirel/Catalog/Devices/Index/GLTFDeviceModelLoader.h"

#include <set>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"

namespace mirel::catalog {

GLTFDeviceModelLoader& GLTFDeviceModelLoader::shared() {
    static GLTFDeviceModelLoader loader;
    return loader;
}

std::optional<std::string> GLTFDeviceModelLoader::problemWith(
    const ValidatedBundledDeviceModelDescriptor& model) {
    std::unique_ptr<engine::Node> root;
    try {
        root = engine::GLBModelLoader::loadFile(model.modelURL.string());
    } catch (const engine::EngineFailure& failure) {
        // Only engine failures become problem text here; other exceptions leave this function.
        return "The model does not load: " + failure.message;
    }
    // Names as the engine built them: the nodes of the default scene and the materials their
    // meshes draw with.
    std::set<std::string> materials;
    std::set<std::string> nodes;
    const auto collect = [&](const engine::Node& node) {
        nodes.insert(node.name);
        if (node.geometry) {
            for (const auto& material : node.geometry->materials) {
                if (material)
                    materials.insert(material->name);
            }
        }
        return true;
    };
    // The root is the loader's own unnamed container, not a node of the file.
    for (const auto& child : root->children())
        child->visit(collect);
    for (const auto& surface : model.screenSurfaces) {
        if (!materials.count(surface.materialName)) {
            return "The model lacks the screen material " + surface.materialName + ".";
        }
    }
    for (const auto& articulation : model.articulations) {
        if (!nodes.count(articulation.nodeName)) {
            return "The model lacks the articulation node " + articulation.nodeName + ".";
        }
    }
    for (const char* required : {"Screen", "Glass"}) {
        if (!nodes.count(required))
            return std::string("The model lacks the node ") + required + ".";
    }
    return std::nullopt;
}

void GLTFDeviceModelLoader::loadModel(const ValidatedBundledDeviceModelDescriptor& model,
                                      std::stop_token stop) {
    std::shared_ptr<SharedTask<std::string>> task;
    {
        std::lock_guard lock(mutex_);
        // A path seen for the first time gets a null slot, which is filled under the same lock, so
        // two callers cannot both start a load.
        auto& slot = loads_[model.modelURL];
        if (!slot) {
            // The descriptor is captured by value because the task can outlast a caller that stops
            // waiting.
            slot = SharedTask<std::string>::start(
                [model] { return problemWith(model).value_or(std::string()); });
        }
        // Copied out under the lock so that the wait below happens without it; otherwise one slow
        // model would hold up requests for all the others.
        task = slot;
    }
    // The problem text only decides between success and failure here; the caller gets the general
    // integrity failure.
    if (!CancellationAwareSharedTaskWaiter<std::string>::value(*task, stop).empty()) {
        throw BundledDeviceCatalogFailures::integrity();
    }
}

}  // namespace mirel::catalog

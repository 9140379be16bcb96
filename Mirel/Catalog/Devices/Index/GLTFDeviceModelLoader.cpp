#include "Mirel/Catalog/Devices/Index/GLTFDeviceModelLoader.h"

#include <tiny_gltf.h>

#include <set>

#include "Mirel/Catalog/Devices/Ports/BundledDeviceCatalogFailures.h"

namespace mirel::catalog {

GLTFDeviceModelLoader& GLTFDeviceModelLoader::shared() {
    static GLTFDeviceModelLoader loader;
    return loader;
}

std::optional<std::string> GLTFDeviceModelLoader::problemWith(
    const ValidatedBundledDeviceModelDescriptor& model) {
    tinygltf::TinyGLTF reader;
    tinygltf::Model gltf;
    std::string error;
    std::string warning;
    if (!reader.LoadBinaryFromFile(&gltf, &error, &warning, model.modelURL.string())) {
        return "The model does not load: " + error;
    }
    std::set<std::string> materials;
    for (const auto& material : gltf.materials)
        materials.insert(material.name);
    std::set<std::string> nodes;
    for (const auto& node : gltf.nodes)
        nodes.insert(node.name);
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
        auto& slot = loads_[model.modelURL];
        if (!slot) {
            slot = SharedTask<std::string>::start(
                [model] { return problemWith(model).value_or(std::string()); });
        }
        task = slot;
    }
    if (!CancellationAwareSharedTaskWaiter<std::string>::value(*task, stop).empty()) {
        throw BundledDeviceCatalogFailures::integrity();
    }
}

}  // namespace mirel::catalog

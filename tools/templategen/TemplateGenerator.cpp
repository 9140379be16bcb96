// Writes the project templates the application ships: each one is created as a library project
// from a device composition by the real repository, then given its template identity and fixed
// dates, so that the same code always writes the same bytes.
//
// Usage: mirel_templategen <output Templates folder>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"

namespace {

using namespace mirel;

struct Placement {
    std::string deviceID;
    double x, y, z, yawDegrees;
};

struct Template {
    std::string id;
    std::string name;
    double cameraDistance;
    double cameraYawDegrees;
    std::vector<Placement> devices;
};

// Kept in step with tools/devicegen/scenes.py (TEMPLATES) and the shipped device identifiers.
// Positions and camera distances are in document units (ten scene units, so 10 cm of the device
// models: a standard phone is about 1.5 document units tall).
const std::vector<Template> kTemplates{
    {"template_project_launch",
     "Product Launch",
     4.08,
     -18,
     {{"mirel.phone.standard", 0, 0, 0, 0}}},
    {"template_project_workspace",
     "Workspace",
     6.72,
     -12,
     {{"mirel.laptop.fourteen", 0.48, -0.6, -0.36, 0}, {"mirel.tablet.eleven", -2.28, 0, 0, 18}}},
    {"template_project_companion",
     "Companion Apps",
     3.84,
     14,
     {{"mirel.phone.compact", -0.54, 0, 0, 10}, {"mirel.watch.fortyfive", 0.66, -0.3, 0.24, -10}}},
};

constexpr const char* kFixedDate = "2026-12-01T00:00:00Z";

scene::SceneDeviceInstance device(const Placement& placement, std::string instanceID) {
    scene::SceneDeviceInstance instance;
    instance.id = std::move(instanceID);
    instance.deviceID = placement.deviceID;
    instance.variantID = "default";
    instance.transform.position.x = placement.x;
    instance.transform.position.y = placement.y;
    instance.transform.position.z = placement.z;
    const double half = placement.yawDegrees * M_PI / 360;
    instance.transform.rotation.y = std::sin(half);
    instance.transform.rotation.w = std::cos(half);
    if (placement.deviceID == "mirel.laptop.fourteen") {
        instance.articulationValues["lid"] = 1.8326;
    }
    return instance;
}

scene::SceneCameraSettings camera(const Template& entry) {
    auto settings = scene::SceneCameraSettings::workspaceNewProjectDefault();
    settings.name = "Main Camera";
    settings.rig.cameraLocalPosition = {0, 0, entry.cameraDistance};
    settings.rig.orbitRotationDegrees = {-8, entry.cameraYawDegrees, 0};
    settings.lensEffects.focusBlur.focusDistance = entry.cameraDistance;
    return settings;
}

std::string templateDocument(const std::filesystem::path& library,
                             repository::FileProjectRepository& repository, const Template& entry,
                             int index) {
    repository::CreateProjectFromSceneResourcePersistenceRequest request;
    request.name = entry.name;
    request.resourceID = entry.id;
    request.resourceName = entry.name;
    request.resourceSource = "Mirel";
    request.canvas = scene::SceneDocument::Canvas::workspaceDefault();
    for (std::size_t position = 0; position < entry.devices.size(); ++position) {
        request.devices.push_back(
            device(entry.devices[position],
                   position == 0 ? "device_primary" : "device_" + std::to_string(position + 1)));
    }
    request.authoredCamera = camera(entry);
    request.requestID = "templategen_" + std::to_string(index);
    const auto result = repository.createProjectFromSceneResource(request, {});

    std::ifstream input(library / (result.summary.id + ".mirel") / "project.json",
                        std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(input)),
                            std::istreambuf_iterator<char>());
    // The template identity and fixed dates replace what the creation chose.
    auto object = *scene::LosslessJSONValueCodec::decode(bytes).object();
    object.set("projectID", entry.id);
    auto metadata = *object.at("metadata").object();
    metadata.set("createdAt", kFixedDate);
    metadata.set("updatedAt", kFixedDate);
    object.set("metadata", metadata);
    auto text = scene::LosslessJSONValueCodec::encode(object, true) + "\n";
    scene::SceneDocumentCodec().decode(text,
                                       scene::SceneDocumentCodec::IdentityContext::templateProject);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mirel_templategen <output Templates folder>\n";
        return 2;
    }
    const std::filesystem::path output = argv[1];
    const auto library = std::filesystem::temp_directory_path() /
                         ("mirel-templategen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(library);
    int status = 0;
    try {
        repository::FileProjectRepository repository(library);
        int index = 0;
        for (const auto& entry : kTemplates) {
            const auto text = templateDocument(library, repository, entry, ++index);
            const auto package = output / (entry.id + ".mirel");
            std::filesystem::create_directories(package);
            support::writeFileAtomically(package / "project.json", text);
        }
    } catch (const std::exception& error) {
        std::cerr << "templategen: " << error.what() << "\n";
        status = 1;
    }
    std::filesystem::remove_all(library);
    return status;
}

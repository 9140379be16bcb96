// Writes the project templates the application ships: each one is created as a library project
// from a device composition by the real repository, then given its template identity and fixed
// dates, so that the same code always writes the same bytes. Each template's camera keeps its
// authored direction and stands where every device, and a new label above and below the first
// device, lie inside the frame at the canvas's aspect: the scene is assembled as the canvas and
// the export assemble it, from the device models in <device models folder>, and measured.
//
// Usage: mirel_templategen <output Templates folder> <device models folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Assembly/SceneAssembler.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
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
    double cameraYawDegrees;
    std::vector<Placement> devices;
};

// Kept in step with tools/devicegen/scenes.py (TEMPLATES) and the shipped device identifiers.
// Positions are in document units (ten scene units, so 10 cm of the device models: a standard
// phone is about 1.5 document units tall).
const std::vector<Template> kTemplates{
    {"template_project_launch", "Product Launch", -18, {{"mirel.phone.standard", 0, 0, 0, 0}}},
    {"template_project_workspace",
     "Workspace",
     -12,
     {{"mirel.laptop.fourteen", 0.48, -0.6, -0.36, 0}, {"mirel.tablet.eleven", -2.28, 0, 0, 18}}},
    {"template_project_companion",
     "Companion Apps",
     14,
     {{"mirel.phone.compact", -0.54, 0, 0, 10}, {"mirel.watch.fortyfive", 0.66, -0.3, 0.24, -10}}},
};

constexpr double kCameraPitchDegrees = -8;
// What the camera keeps in view stays within this share of the frame's half width and height.
constexpr double kFrameFill = 0.9;
// The room kept for a new label: this text in the default label style, in the top slot (where
// the labels inspector starts) and in the bottom slot. It has capitals and a descender: a label
// stands on its lowest point, so a descender lifts a top label by its depth.
constexpr const char* kLabelRoomText = "Launch day";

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

using Vector = scene::SceneCameraSettings::Vector3;

Vector plus(Vector a, Vector b, double scale = 1) {
    return {a.x + b.x * scale, a.y + b.y * scale, a.z + b.z * scale};
}

double dot(Vector a, Vector b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool underShadowCards(const engine::Node& node) {
    for (const engine::Node* each = &node; each != nullptr; each = each->parent()) {
        if (each->name == "Shadows")
            return true;
    }
    return false;
}

// The corners (document units) of every drawn box of the scene at time 0: the device models
// without their shadow cards, and the room of a new label above and below the first device.
std::vector<Vector> keptCorners(const std::vector<scene::SceneDeviceInstance>& devices,
                                const catalog::BundledDeviceModelResolver& models) {
    scene::SceneDocument document;
    document.canvas = scene::SceneDocument::Canvas::workspaceDefault();
    document = scene::SceneDeviceProjection::applying(devices, document);
    scene::SceneDirectionalLabelSettings labels =
        scene::SceneDirectionalLabelSettings::workspaceDefault();
    labels.setText(kLabelRoomText, scene::SceneDirectionalLabelSlot::top);
    labels.setText(kLabelRoomText, scene::SceneDirectionalLabelSlot::bottom);
    document = scene::SceneDirectionalLabelProjection::applying(labels, document);
    canvas::SceneAssemblyServices services;
    services.modelResolver = &models;
    canvas::SceneAssembler assembler(document, {}, services,
                                     static_cast<int>(document.canvas.width),
                                     static_cast<int>(document.canvas.height));
    assembler.pose(0);
    std::vector<Vector> corners;
    const engine::Node& root = assembler.scene().root();
    root.visit([&](const engine::Node& node) {
        if (node.isHidden || underShadowCards(node))
            return false;
        if (node.geometry && !node.geometry->boundingBox().isEmpty()) {
            for (const auto& corner : node.geometry->boundingBox().corners()) {
                const auto world = node.convertPositionTo(corner, &root);
                corners.push_back({world.x / canvas::kCanvasDocumentUnitScale,
                                   world.y / canvas::kCanvasDocumentUnitScale,
                                   world.z / canvas::kCanvasDocumentUnitScale});
            }
        }
        return true;
    });
    if (corners.empty())
        throw std::runtime_error("nothing to frame");
    return corners;
}

// The camera looking along its authored direction at the kept corners from the nearest distance
// that holds them all within the frame fill, their projection centred in the frame.
scene::SceneCameraSettings camera(const Template& entry,
                                  const std::vector<scene::SceneDeviceInstance>& devices,
                                  const catalog::BundledDeviceModelResolver& models,
                                  double aspect) {
    auto settings = scene::SceneCameraSettings::workspaceNewProjectDefault();
    settings.name = "Main Camera";
    settings.rig.orbitRotationDegrees = {kCameraPitchDegrees, entry.cameraYawDegrees, 0};
    const auto orientation =
        scene::SceneCameraOrientation::fromEulerDegrees(settings.rig.orbitRotationDegrees);
    const Vector right = orientation.rotating({1, 0, 0});
    const Vector up = orientation.rotating({0, 1, 0});
    const Vector back = orientation.rotating({0, 0, 1});
    const double tangent = std::tan(settings.fieldOfViewDegrees * M_PI / 360);
    const std::vector<Vector> corners = keptCorners(devices, models);

    Vector pivot{0, 0, 0};
    for (const auto& corner : corners)
        pivot = plus(pivot, corner, 1.0 / static_cast<double>(corners.size()));
    // Where the corners fall in the frame seen from `distance`: minimum x, maximum x, minimum y
    // and maximum y in -1...1, or nothing when a corner is not in front of the camera.
    const auto extent = [&](double distance) -> std::optional<std::array<double, 4>> {
        const Vector eye = plus(pivot, back, distance);
        std::array<double, 4> result{1e9, -1e9, 1e9, -1e9};
        for (const auto& corner : corners) {
            const Vector offset = plus(corner, eye, -1);
            const double depth = -dot(offset, back);
            if (!(depth > 0.01))
                return std::nullopt;
            const double x = dot(offset, right) / (depth * tangent * aspect);
            const double y = dot(offset, up) / (depth * tangent);
            result = {std::min(result[0], x), std::max(result[1], x), std::min(result[2], y),
                      std::max(result[3], y)};
        }
        return result;
    };
    const auto fits = [&](double distance) {
        const auto e = extent(distance);
        return e && std::max({-(*e)[0], (*e)[1], -(*e)[2], (*e)[3]}) <= kFrameFill;
    };
    double distance = 0;
    for (int pass = 0; pass < 6; ++pass) {
        double near = 0.01;
        double far = 1000;
        for (int step = 0; step < 60; ++step) {
            const double middle = (near + far) / 2;
            (fits(middle) ? far : near) = middle;
        }
        distance = far;
        // Centres the projection: the pivot moves across the view by the extent's middle.
        const auto e = *extent(distance);
        pivot = plus(pivot, right, (e[0] + e[1]) / 2 * distance * tangent * aspect);
        pivot = plus(pivot, up, (e[2] + e[3]) / 2 * distance * tangent);
    }
    if (!fits(distance))
        throw std::runtime_error("the camera cannot frame " + entry.id);
    settings.rig.pivot = pivot;
    settings.rig.cameraLocalPosition = {0, 0, distance};
    settings.lensEffects.focusBlur.focusDistance = distance;
    return settings;
}

std::string templateDocument(const std::filesystem::path& library,
                             repository::FileProjectRepository& repository,
                             const catalog::BundledDeviceModelResolver& models,
                             const Template& entry, int index) {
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
    request.authoredCamera = camera(
        entry, request.devices, models,
        static_cast<double>(request.canvas.width) / static_cast<double>(request.canvas.height));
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
    if (argc != 3) {
        std::cerr << "usage: mirel_templategen <output Templates folder> <device models folder>\n";
        return 2;
    }
    const std::filesystem::path output = argv[1];
    catalog::BundledDeviceCatalogFastIndex devices{std::filesystem::absolute(argv[2]), nullptr};
    catalog::BundledDeviceModelResolver models{devices};
    const auto library = std::filesystem::temp_directory_path() /
                         ("mirel-templategen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(library);
    int status = 0;
    try {
        repository::FileProjectRepository repository(library);
        int index = 0;
        for (const auto& entry : kTemplates) {
            const auto text = templateDocument(library, repository, models, entry, ++index);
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

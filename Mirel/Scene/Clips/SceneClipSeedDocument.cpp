/*
 * Builds a throwaway document with a single device, so that a clip can be checked by the ordinary
 * document rules before a project exists. Base fields and canvas are filled in first, then the
 * camera and device projections each take the document and return the next one.
 */
#include "Mirel/Scene/Clips/SceneClipSeedDocument.h"

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"

namespace mirel::scene::SceneClipSeedDocument {

SceneDocument make(const SceneDocument::Canvas& canvas, std::string_view projectID,
                   std::string_view name, const std::string& instanceID,
                   std::string_view deviceID) {
    SceneDocument document;
    document.schemaVersion = SceneDocument::SchemaVersion::current();
    document.projectID = std::string(projectID);
    document.revision = 0;
    document.metadata.name = std::string(name);
    // Both dates are the clock's epoch rather than the current time, so they do not vary between
    // calls.
    document.metadata.createdAt = std::chrono::system_clock::time_point{};
    document.metadata.updatedAt = std::chrono::system_clock::time_point{};
    document.canvas = SceneCanvasValidator::validated(canvas);
    document.environment = SceneDocument::defaultEnvironment();
    document.renderEffects = SceneDocument::defaultRenderEffects();
    document = SceneCameraProjection::applying(SceneCameraSettings::workspaceNewProjectDefault(),
                                               document);
    document.extensionFields.set(std::string(SceneDeviceProjection::kCollectionVersionKey),
                                 JSONValue(SceneDeviceProjection::kCurrentCollectionVersion));

    // The device takes the caller's instance identifier, so a seed clip aimed at that instance
    // finds its target.
    SceneDeviceInstance device;
    device.id = instanceID;
    device.deviceID = std::string(deviceID);
    device.transform = SceneDeviceTransform::identity();
    return SceneDeviceProjection::applying({device}, document);
}

}  // namespace mirel::scene::SceneClipSeedDocument

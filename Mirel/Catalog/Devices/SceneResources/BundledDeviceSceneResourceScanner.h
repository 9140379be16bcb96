#pragma once

#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Catalog/Devices/SceneResources/CreationRecords.h"

namespace mirel::catalog::BundledDeviceSceneResourceScanner {

// One scene-resource entry into a validated scene resource with the given preview URL and
// source "Mirel". Throws scene::BundledDeviceCatalogValidationError for a broken entry rule,
// support::OperationCancelled, or the creation seed decoding's failures. The preview file is not
// read here (its checksum's form only is checked; the catalog provider compares it with the
// file).
DeviceSceneResource resource(const SceneResourceEntryRecord& record,
                             const std::optional<std::string>& previewURL,
                             const std::set<std::string>& knownDeviceIDs, std::stop_token stop);
// The camera of an entry, converted as a creation camera without orbit angles, image
// adjustments or lens effects.
scene::SceneCameraSettings camera(const SceneResourceEntryRecord::Camera& record);

}  // namespace mirel::catalog::BundledDeviceSceneResourceScanner

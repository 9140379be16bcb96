#pragma once

#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"

namespace mirel::catalog::DeviceSceneResourceContractValidator {

// Every bound and completeness rule of one scene resource: texts, 1 to 5 instances (exactly one
// for a device), an authored camera for a composition, a creation seed, instances the scene
// device rules accept, and camera and seed their validators accept. Reports no reason.
bool isSafe(const DeviceSceneResource& resource);
// Whether the list is exactly the shipped scene-resource catalog (BundledCatalogCensus):
// resource, kind, instance and distinct-device counts, unique identifiers, every resource safe.
bool isComplete(const std::vector<DeviceSceneResource>& resources);

}  // namespace mirel::catalog::DeviceSceneResourceContractValidator

#pragma once

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Scene/JSON/JSONValue.h"

// The JSON forms of scene resources: keys are the field names, absent optionals are left out
// and may be missing on read, unknown keys are ignored, an unknown kind makes the record
// unreadable. Readers throw scene::JSONDecodingFailure.
namespace mirel::catalog::DeviceSceneResourceJSON {

DeviceSceneResource resourceFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceSceneResource& resource);
// "articulationValues" is always written, as {} when there are none.
DeviceSceneResourceInstance instanceFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceSceneResourceInstance& instance);
DeviceSceneResourceSummary summaryFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceSceneResourceSummary& summary);

}  // namespace mirel::catalog::DeviceSceneResourceJSON

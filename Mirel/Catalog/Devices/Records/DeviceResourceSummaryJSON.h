#pragma once

#include "Mirel/Catalog/Devices/Records/DeviceCatalogWarning.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog::DeviceResourceSummaryJSON {

// The JSON forms of the catalog records: keys are the field names; unknown keys are ignored;
// an unknown enumeration text makes the record unreadable. Readers throw
// scene::JSONDecodingFailure.
DeviceCatalogChoiceSummary choiceFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceCatalogChoiceSummary& choice);
DeviceArticulationSummary articulationFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceArticulationSummary& articulation);
// "id", "model", "manufacturer", "family" and "colors" required; absent optionals are left
// out when writing; the three lists are always written.
DeviceResourceSummary summaryFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceResourceSummary& summary);
DeviceCatalogWarning warningFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const DeviceCatalogWarning& warning);

}  // namespace mirel::catalog::DeviceResourceSummaryJSON

#pragma once

#include "Mirel/Dashboard/Creation/CreateProjectFromDeviceUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromSceneResourceUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromTemplateUseCase.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard::DashboardCreationJSON {

// The JSON forms of the creation requests and results: keys are the field names (a template
// result's summary is "template"); absent optionals are left out and may be missing; unknown
// keys are ignored. Readers throw scene::JSONDecodingFailure.
scene::JSONValue toJSON(const CreateProjectFromTemplateRequest& request);
CreateProjectFromTemplateRequest templateRequestFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const CreateProjectFromTemplateResult& result);
CreateProjectFromTemplateResult templateResultFromJSON(const scene::JSONValue& value);

scene::JSONValue toJSON(const CreateProjectFromDeviceRequest& request);
CreateProjectFromDeviceRequest deviceRequestFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const ResolvedProjectDeviceSelection& selection);
ResolvedProjectDeviceSelection deviceSelectionFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const CreateProjectFromDeviceResult& result);
CreateProjectFromDeviceResult deviceResultFromJSON(const scene::JSONValue& value);

scene::JSONValue toJSON(const CreateProjectFromSceneResourceRequest& request);
CreateProjectFromSceneResourceRequest sceneResourceRequestFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const ResolvedProjectSceneResourceDevice& device);
ResolvedProjectSceneResourceDevice sceneResourceDeviceFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const CreateProjectFromSceneResourceResult& result);
CreateProjectFromSceneResourceResult sceneResourceResultFromJSON(const scene::JSONValue& value);

}  // namespace mirel::dashboard::DashboardCreationJSON

/*
 * Converts the requests and results of the three creation use cases to JSON and back. Writers
 * leave out absent optional values, and readers treat a missing key and an explicit null alike, so
 * an absent value survives the round trip. The small helpers at the top do the lookups and raise
 * JSONDecodingFailure, while nested types are passed to their own converters. Only the JSON shape
 * is checked here: names, identifiers and request IDs are taken as they stand and left for the use
 * cases to validate.
 */
#include "Mirel/Dashboard/Creation/DashboardCreationJSON.h"

#include "Mirel/Catalog/Devices/Records/DeviceResourceSummaryJSON.h"
#include "Mirel/Catalog/Devices/Records/DeviceSceneResourceJSON.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::dashboard::DashboardCreationJSON {

namespace {

using scene::JSONArray;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONValue;

// The returned reference points into the value passed in, which must stay alive while the fields
// are read.
const JSONObject& object(const JSONValue& value) {
    const JSONObject* found = value.object();
    if (found == nullptr) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::typeMismatch, {},
                                  "expected an object");
    }
    return *found;
}

// A null counts as missing, so a required key set to null reports keyNotFound rather than a type
// mismatch.
const JSONValue& member(const JSONObject& fields, std::string_view key) {
    const JSONValue* value = fields.find(key);
    if (value == nullptr || value->isNull()) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::keyNotFound, {}, std::string(key));
    }
    return *value;
}

// Fails in two ways: keyNotFound for a missing or null member, typeMismatch for one that is
// present but not a string.
std::string text(const JSONObject& fields, std::string_view key) {
    const std::string* value = member(fields, key).string();
    if (value == nullptr) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::typeMismatch, {}, std::string(key));
    }
    return *value;
}

// Optional covers absence only. With variantID set to 5 the call still ends in text, which throws
// typeMismatch instead of returning nothing.
std::optional<std::string> optionalText(const JSONObject& fields, std::string_view key) {
    const JSONValue* value = fields.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    return text(fields, key);
}

// Same rule as optionalText: a value that is present goes to the choice decoder, and its failure
// is not turned into absence.
std::optional<catalog::DeviceCatalogChoiceSummary> optionalChoice(const JSONObject& fields,
                                                                  std::string_view key) {
    const JSONValue* value = fields.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    return catalog::DeviceResourceSummaryJSON::choiceFromJSON(*value);
}

// An absent value writes no key at all, which the optional readers take as absent.
void setOptional(JSONObject& fields, std::string key, const std::optional<std::string>& value) {
    if (value) {
        fields.set(std::move(key), *value);
    }
}

// Picked by the type of the value, so variant and color go through here while variantID and
// colorID use the string overload.
void setOptional(JSONObject& fields, std::string key,
                 const std::optional<catalog::DeviceCatalogChoiceSummary>& value) {
    if (value) {
        fields.set(std::move(key), catalog::DeviceResourceSummaryJSON::toJSON(*value));
    }
}

}  // namespace

JSONValue toJSON(const CreateProjectFromTemplateRequest& request) {
    return JSONObject{{"templateID", request.templateID},
                      {"name", request.name},
                      {"requestID", request.requestID}};
}

// The braces fill the struct by position. All three members are strings, so a swapped pair would
// still compile; keep this order equal to the declaration. Initializers run left to right, so with
// several keys missing the first in this order is reported.
CreateProjectFromTemplateRequest templateRequestFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    return {text(fields, "templateID"), text(fields, "name"), text(fields, "requestID")};
}

// The summary is stored under "template", not under its member name; the reader below depends on
// that key.
JSONValue toJSON(const CreateProjectFromTemplateResult& result) {
    return JSONObject{{"project", result.project.toJSON()},
                      {"template", result.templateSummary.toJSON()}};
}

CreateProjectFromTemplateResult templateResultFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    return {scene::ProjectCreationResult::fromJSON(member(fields, "project")),
            DashboardTemplateSummary::fromJSON(member(fields, "template"))};
}

// A request without variant and colour produces just name, deviceID and requestID.
JSONValue toJSON(const CreateProjectFromDeviceRequest& request) {
    JSONObject fields{
        {"name", request.name}, {"deviceID", request.deviceID}, {"requestID", request.requestID}};
    setOptional(fields, "variantID", request.variantID);
    setOptional(fields, "colorID", request.colorID);
    return fields;
}

// By position again, with the two optional members between deviceID and requestID as in the
// struct. A null variantID arrives as absent, which stands for the default variant.
CreateProjectFromDeviceRequest deviceRequestFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    return {text(fields, "name"), text(fields, "deviceID"), optionalText(fields, "variantID"),
            optionalText(fields, "colorID"), text(fields, "requestID")};
}

// Here variant and color are whole choice objects, unlike the bare IDs in the request.
JSONValue toJSON(const ResolvedProjectDeviceSelection& selection) {
    JSONObject fields{{"deviceID", selection.deviceID},
                      {"model", selection.model},
                      {"manufacturer", selection.manufacturer}};
    setOptional(fields, "variant", selection.variant);
    setOptional(fields, "color", selection.color);
    return fields;
}

ResolvedProjectDeviceSelection deviceSelectionFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    return {text(fields, "deviceID"), text(fields, "model"), text(fields, "manufacturer"),
            optionalChoice(fields, "variant"), optionalChoice(fields, "color")};
}

JSONValue toJSON(const CreateProjectFromDeviceResult& result) {
    return JSONObject{{"project", result.project.toJSON()}, {"device", toJSON(result.device)}};
}

// Both members are required; a null device is reported as a missing key before the selection is
// decoded.
CreateProjectFromDeviceResult deviceResultFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    return {scene::ProjectCreationResult::fromJSON(member(fields, "project")),
            deviceSelectionFromJSON(member(fields, "device"))};
}

JSONValue toJSON(const CreateProjectFromSceneResourceRequest& request) {
    return JSONObject{{"name", request.name},
                      {"resourceID", request.resourceID},
                      {"requestID", request.requestID}};
}

// The name comes first here, whereas the template request starts with its ID, so the two
// initializer lists are not interchangeable.
CreateProjectFromSceneResourceRequest sceneResourceRequestFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    return {text(fields, "name"), text(fields, "resourceID"), text(fields, "requestID")};
}

// The articulation values become a nested object keyed by their IDs. An empty map is still written
// as an empty object, because the reader requires the key.
JSONValue toJSON(const ResolvedProjectSceneResourceDevice& device) {
    JSONObject articulation;
    for (const auto& [id, amount] : device.articulationValues) {
        articulation.set(id, amount);
    }
    JSONObject fields{{"instanceID", device.instanceID},
                      {"deviceID", device.deviceID},
                      {"model", device.model},
                      {"manufacturer", device.manufacturer},
                      {"transform", device.transform.toJSON()},
                      {"articulationValues", std::move(articulation)}};
    setOptional(fields, "variant", device.variant);
    setOptional(fields, "color", device.color);
    return fields;
}

// Fills the members by name, so unlike the braced readers it does not depend on the declaration
// order.
ResolvedProjectSceneResourceDevice sceneResourceDeviceFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    ResolvedProjectSceneResourceDevice device;
    device.instanceID = text(fields, "instanceID");
    device.deviceID = text(fields, "deviceID");
    device.model = text(fields, "model");
    device.manufacturer = text(fields, "manufacturer");
    device.variant = optionalChoice(fields, "variant");
    // Read like the variant, although the scene resource use case leaves it absent.
    device.color = optionalChoice(fields, "color");
    device.transform = scene::SceneDeviceTransform::fromJSON(member(fields, "transform"));
    // Looping over the result is fine because both helpers return references into the value, not
    // temporaries.
    for (const auto& [id, amount] : object(member(fields, "articulationValues"))) {
        const auto number = amount.doubleValue();
        if (!number) {
            // Names the articulation ID rather than "articulationValues", which points to the
            // entry that has no number.
            throw JSONDecodingFailure(JSONDecodingFailure::Kind::typeMismatch, {}, id);
        }
        device.articulationValues[id] = *number;
    }
    return device;
}

// Devices are written in list order, which the use case takes from the order of the placements. No
// devices gives an empty array, not a missing key.
JSONValue toJSON(const CreateProjectFromSceneResourceResult& result) {
    JSONArray devices;
    for (const ResolvedProjectSceneResourceDevice& device : result.devices) {
        devices.push_back(toJSON(device));
    }
    return JSONObject{{"project", result.project.toJSON()},
                      {"resource", catalog::DeviceSceneResourceJSON::toJSON(result.resource)},
                      {"devices", std::move(devices)}};
}

CreateProjectFromSceneResourceResult sceneResourceResultFromJSON(const JSONValue& value) {
    const JSONObject& fields = object(value);
    CreateProjectFromSceneResourceResult result;
    result.project = scene::ProjectCreationResult::fromJSON(member(fields, "project"));
    result.resource = catalog::DeviceSceneResourceJSON::summaryFromJSON(member(fields, "resource"));
    const JSONArray* devices = member(fields, "devices").array();
    // Reached when devices is present but not an array; a missing or null one has already failed
    // in member.
    if (devices == nullptr) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::typeMismatch, {}, "devices");
    }
    // One entry that cannot be decoded makes the whole result fail, so a caller never gets a
    // shortened device list.
    for (const JSONValue& device : *devices) {
        result.devices.push_back(sceneResourceDeviceFromJSON(device));
    }
    return result;
}

}  // namespace mirel::dashboard::DashboardCreationJSON

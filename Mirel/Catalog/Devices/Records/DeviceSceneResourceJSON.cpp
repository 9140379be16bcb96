/*
 * Converts scene resources, the device placements inside them and their short summaries to and
 * from JSON values. Transform, camera, seed and canvas are left to the fromJSON and toJSON of
 * their own types, while this code handles the record around them. A summary is read and written
 * from its own stored fields and is not recomputed from a resource. A field that fails throws, so
 * a caller gets a whole record or none.
 */
#include "Mirel/Catalog/Devices/Records/DeviceSceneResourceJSON.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::catalog::DeviceSceneResourceJSON {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// Shared by the resource and summary readers, so both accept the same texts. Matching is exact:
// "device" is accepted and "Device" throws.
DeviceSceneResourceKind readKind(const JSONRecordReader& reader) {
    const auto kind = deviceSceneResourceKindFromString(reader.string("kind"));
    if (!kind) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor("kind"), "Unknown scene resource kind.");
    }
    return *kind;
}

}  // namespace

DeviceSceneResourceInstance instanceFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    DeviceSceneResourceInstance instance;
    instance.deviceID = reader.string("deviceID");
    // The path is handed on so that a failure inside the transform can be placed within this
    // record.
    instance.transform = scene::SceneDeviceTransform::fromJSON(reader.value("transform"),
                                                               reader.pathFor("transform"));
    // The keys of this object come from the data, not from a fixed list, so it gets a reader of
    // its own and its members are walked.
    const JSONRecordReader values(reader.value("articulationValues"),
                                  reader.pathFor("articulationValues"));
    for (const auto& [key, number] : values.members()) {
        // Only the key of the member is used; the value is fetched through the reader, which turns
        // it into a double. The map orders by key, so members "b" and "a" are later visited as
        // "a", "b".
        instance.articulationValues[key] = values.number(key);
    }
    return instance;
}

JSONValue toJSON(const DeviceSceneResourceInstance& instance) {
    // An instance without articulation values still writes an empty object, since instanceFromJSON
    // asks for this key without an optional form.
    JSONObject values;
    for (const auto& [key, value] : instance.articulationValues)
        values.set(key, value);
    return JSONObject{{"deviceID", instance.deviceID},
                      {"transform", instance.transform.toJSON()},
                      {"articulationValues", std::move(values)}};
}

DeviceSceneResource resourceFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    DeviceSceneResource resource;
    resource.id = reader.string("id");
    resource.name = reader.string("name");
    resource.kind = readKind(reader);
    // Instances are appended in array order, which keeps the placement order; an empty array gives
    // a resource with no instances.
    for (const auto& instance : reader.array("instances")) {
        resource.instances.push_back(instanceFromJSON(instance));
    }
    // The kind does not decide which of the two optional parts is expected: camera and seed are
    // each decoded whenever present.
    if (const auto* camera = reader.optionalValue("authoredCamera")) {
        resource.authoredCamera = scene::SceneCameraSettings::fromJSON(*camera);
    }
    if (const auto* seed = reader.optionalValue("creationSeed")) {
        resource.creationSeed = repository::DeviceProjectCreationSeed::fromJSON(*seed);
    }
    resource.previewURL = reader.optionalString("previewURL");
    resource.source = reader.string("source");
    return resource;
}

JSONValue toJSON(const DeviceSceneResource& resource) {
    JSONArray instances;
    for (const auto& instance : resource.instances)
        instances.push_back(toJSON(instance));
    JSONObject object{{"id", resource.id},
                      {"name", resource.name},
                      {"kind", std::string(toString(resource.kind))},
                      {"instances", std::move(instances)},
                      {"source", resource.source}};
    // An unset part leaves its key out instead of writing a null, and resourceFromJSON then leaves
    // the field unset.
    if (resource.authoredCamera)
        object.set("authoredCamera", resource.authoredCamera->toJSON());
    if (resource.creationSeed)
        object.set("creationSeed", resource.creationSeed->toJSON());
    if (resource.previewURL)
        object.set("previewURL", *resource.previewURL);
    return object;
}

DeviceSceneResourceSummary summaryFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    DeviceSceneResourceSummary summary;
    summary.id = reader.string("id");
    summary.name = reader.string("name");
    summary.kind = readKind(reader);
    // Repeated identifiers are kept. DeviceSceneResource::summary() adds one per instance, so a
    // device placed twice appears twice, with an instanceCount of 2.
    for (const auto& id : reader.array("deviceIDs")) {
        // An element that is not a string is reported at the path of the list, without its index.
        summary.deviceIDs.push_back(scene::decodeJSONString(id, reader.pathFor("deviceIDs")));
    }
    // The count is taken as stored and not compared with the length of deviceIDs.
    summary.instanceCount = reader.int64("instanceCount");
    summary.hasAuthoredCamera = reader.boolean("hasAuthoredCamera");
    // summary() sets a canvas only for a resource with a creation seed, so a missing one is an
    // ordinary case.
    if (const auto* canvas = reader.optionalValue("creationCanvas")) {
        summary.creationCanvas = scene::SceneDocument::Canvas::fromJSON(*canvas);
    }
    summary.hasCameraAnimation = reader.boolean("hasCameraAnimation");
    summary.previewURL = reader.optionalString("previewURL");
    summary.source = reader.string("source");
    return summary;
}

JSONValue toJSON(const DeviceSceneResourceSummary& summary) {
    JSONArray ids;
    for (const auto& id : summary.deviceIDs)
        ids.emplace_back(id);
    // Both flags are written even when false, because summaryFromJSON reads them as plain booleans
    // with no fallback.
    JSONObject object{{"id", summary.id},
                      {"name", summary.name},
                      {"kind", std::string(toString(summary.kind))},
                      {"deviceIDs", std::move(ids)},
                      {"instanceCount", scene::jsonInteger(summary.instanceCount)},
                      {"hasAuthoredCamera", summary.hasAuthoredCamera},
                      {"hasCameraAnimation", summary.hasCameraAnimation},
                      {"source", summary.source}};
    if (summary.creationCanvas)
        object.set("creationCanvas", summary.creationCanvas->toJSON());
    if (summary.previewURL)
        object.set("previewURL", *summary.previewURL);
    return object;
}

}  // namespace mirel::catalog::DeviceSceneResourceJSON

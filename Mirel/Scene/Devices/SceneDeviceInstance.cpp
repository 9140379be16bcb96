/*
 * Builds the default device instances, and hashes, decodes and encodes an instance. Decoding goes
 * through a record reader that carries the path, so a failure can name the member it met, and the
 * three maps are coded as JSON objects keyed by slot or articulation name. Only shape is checked
 * here; limits are left to the device validator. A field added to the struct needs its place in
 * the hash and in both coding directions.
 */
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

#include <functional>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// The default devices are shipped ones, so a project that names no device (a new project, or an
// older one stored without a device list) opens and renders with the bundled catalog.
constexpr const char* kNewProjectDeviceID = "mirel.phone.compact";
constexpr const char* kWorkspaceDeviceID = "mirel.phone.standard";
// Both defaults carry this identifier and differ only in the catalog device, so the two cannot
// stand side by side in a scene, where instance identifiers have to be distinct.
constexpr const char* kDefaultInstanceID = "device_primary";
constexpr const char* kDefaultVariantID = "default";

// The colour and model asset stay unset, the maps start empty and the transform keeps its own
// default.
SceneDeviceInstance defaultInstance(const char* deviceID) {
    SceneDeviceInstance instance;
    instance.id = kDefaultInstanceID;
    instance.deviceID = deviceID;
    instance.variantID = kDefaultVariantID;
    return instance;
}

// Absent text gives 0; the added 1 keeps a present text whose own hash is 0 apart from it.
std::size_t hashOptional(const std::optional<std::string>& text) {
    return text ? 1 + std::hash<std::string>{}(*text) : 0;
}
}  // namespace

SceneDeviceInstance SceneDeviceInstance::newProjectDefault() {
    return defaultInstance(kNewProjectDeviceID);
}

SceneDeviceInstance SceneDeviceInstance::workspaceDefault() {
    return defaultInstance(kWorkspaceDeviceID);
}

// Walks the fields the defaulted equality compares, so equal instances get equal hashes.
// Articulation values go through hashDouble for the sake of 0 and -0, which compare equal.
std::size_t SceneDeviceInstance::hash() const {
    std::hash<std::string> hashText;
    std::size_t seed = hashText(id);
    combineHash(seed, hashText(deviceID));
    combineHash(seed, hashOptional(variantID));
    combineHash(seed, hashOptional(colorID));
    combineHash(seed, hashOptional(modelAssetID));
    combineHash(seed, transform.hash());
    // The maps are sorted by key, so an ordered combination is order independent.
    for (const auto& [slot, assetID] : screenContent) {
        combineHash(seed, hashText(slot));
        combineHash(seed, hashText(assetID));
    }
    // The size closes this map's run of entries, which helps to tell the same texts apart when
    // they sit in a neighbouring map instead.
    combineHash(seed, screenContent.size());
    for (const auto& [slot, presentation] : screenPresentations) {
        combineHash(seed, hashText(slot));
        combineHash(seed, presentation.hash());
    }
    combineHash(seed, screenPresentations.size());
    for (const auto& [name, value] : articulationValues) {
        combineHash(seed, hashText(name));
        combineHash(seed, hashDouble(value));
    }
    combineHash(seed, articulationValues.size());
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

// Throws at the first member that does not fit, so a caller gets a complete instance or none.
SceneDeviceInstance SceneDeviceInstance::fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceInstance instance;
    instance.id = reader.string(kIDKey);
    instance.deviceID = reader.string(kDeviceIDKey);
    instance.variantID = reader.optionalString(kVariantIDKey);
    instance.colorID = reader.optionalString(kColorIDKey);
    instance.modelAssetID = reader.optionalString(kModelAssetIDKey);
    instance.transform =
        SceneDeviceTransform::fromJSON(reader.value(kTransformKey), reader.pathFor(kTransformKey));

    // The nested reader extends the path, so a bad entry is reported under its own slot and not
    // just under the map.
    JSONRecordReader screenContent = reader.object(kScreenContentKey);
    for (const auto& [slot, assetID] : screenContent.members()) {
        instance.screenContent.emplace(slot,
                                       decodeJSONString(assetID, screenContent.pathFor(slot)));
    }
    JSONRecordReader presentations = reader.object(kScreenPresentationsKey);
    for (const auto& [slot, presentation] : presentations.members()) {
        instance.screenPresentations.emplace(slot, SceneDeviceScreenPresentation::fromJSON(
                                                       presentation, presentations.pathFor(slot)));
    }
    JSONRecordReader articulations = reader.object(kArticulationValuesKey);
    for (const auto& [name, number] : articulations.members()) {
        // Any number that decodes is accepted; whether the device has such an articulation is not
        // looked at here.
        instance.articulationValues.emplace(name,
                                            decodeJSONDouble(number, articulations.pathFor(name)));
    }
    instance.extensionFields = reader.object(kExtensionFieldsKey).members();
    return instance;
}

// The three maps are written even when empty, because fromJSON requires their keys: an instance
// without media gives an empty "screenContent" object, not a missing member.
JSONValue SceneDeviceInstance::toJSON() const {
    JSONObject screens;
    for (const auto& [slot, assetID] : screenContent) {
        screens.set(slot, assetID);
    }
    JSONObject presentations;
    for (const auto& [slot, presentation] : screenPresentations) {
        presentations.set(slot, presentation.toJSON());
    }
    JSONObject articulations;
    for (const auto& [name, number] : articulationValues) {
        articulations.set(name, number);
    }
    JSONObject object{{std::string(kIDKey), id},
                      {std::string(kDeviceIDKey), deviceID},
                      {std::string(kTransformKey), transform.toJSON()},
                      {std::string(kScreenContentKey), std::move(screens)},
                      {std::string(kScreenPresentationsKey), std::move(presentations)},
                      {std::string(kArticulationValuesKey), std::move(articulations)},
                      {std::string(kExtensionFieldsKey), extensionFields}};
    // The test is for presence, not for content: a present but empty text is still written, so it
    // stays distinct from an absent one in the coded form.
    if (variantID) {
        object.set(std::string(kVariantIDKey), *variantID);
    }
    if (colorID) {
        object.set(std::string(kColorIDKey), *colorID);
    }
    if (modelAssetID) {
        object.set(std::string(kModelAssetIDKey), *modelAssetID);
    }
    return object;
}

}  // namespace mirel::scene

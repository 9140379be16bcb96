/*
 * Builds the JSON answers of the resource service in their valid form: catalog items, catalogs,
 * credentials, objects and grants. Small objects are nested into larger ones by the caller, an
 * item into a catalog and an object into a grant, then varied by one key through with or without
 * and turned into text by encoded. Nothing is checked for agreement between the parts, so a test
 * can build answers that contradict each other. The revision is 7 in credentials and by default in
 * catalogs and grants, so they agree unless a test changes one.
 */
#include "Downloads/ResourceServiceSamples.h"

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::downloads::testing {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

namespace {

// The model is derived from the id: "phone-a" gives "Model phone-a". The other fields are the same
// for each descriptor.
JSONValue descriptor(const std::string& id) {
    return JSONValue(JSONObject{{"id", JSONValue(id)},
                                {"model", JSONValue("Model " + id)},
                                {"manufacturer", JSONValue("Maker")},
                                {"family", JSONValue("phone")},
                                {"colors", JSONValue(JSONArray{})}});
}

}  // namespace

// Starts from the values of a standalone device and overrides them for the other shapes. An
// unknown shape is not refused: it falls through and yields a device item.
JSONObject catalogItemWire(const std::string& code, const std::string& shape) {
    JSONObject metadata{{"schemaVersion", JSONValue(1)}};
    std::string type = "DEVICE";
    std::string scope = "deviceScene";
    std::string role = "STANDALONE_DEVICE";
    if (shape == "template") {
        type = "TEMPLATE";
        scope = "dashboardTemplate";
        role = "TEMPLATE";
        metadata.set("deviceDescriptors", JSONValue(JSONArray{descriptor("phone-a")}));
        // The template's id repeats the item's resource code, so the two agree; a test of a
        // mismatch has to change one of them.
        metadata.set("template", JSONValue(JSONObject{{"id", JSONValue(code)},
                                                      {"name", JSONValue("Launch")},
                                                      {"source", JSONValue("mirel")},
                                                      {"packID", JSONValue("pack")},
                                                      {"packVersion", JSONValue("1")},
                                                      {"licenseReference", JSONValue("CC0")},
                                                      {"templateChecksum", JSONValue(kDigest)}}));
    } else {
        // A composition names two fixed devices, phone-a and phone-b, whatever its own code is,
        // while a single device is described under its own code.
        if (shape == "composition") {
            scope = "deviceComposition";
            role = "COMPOSITION";
            metadata.set("deviceDescriptors",
                         JSONValue(JSONArray{descriptor("phone-a"), descriptor("phone-b")}));
        } else {
            metadata.set("deviceDescriptors", JSONValue(JSONArray{descriptor(code)}));
        }
        // Shared by devices and compositions; a template item carries its "template" object
        // instead and has no scene resource.
        metadata.set("sceneResource", JSONValue(JSONObject{{"kind", JSONValue("scene")}}));
    }
    // The checksum is the fixed digest and the byte count is 0, neither computed from real bytes.
    // The metadata is moved in here, so it must be complete by this point.
    return JSONObject{{"resourceCode", JSONValue(code)},
                      {"resourceType", JSONValue(type)},
                      {"resourceRole", JSONValue(role)},
                      {"displayName", JSONValue("Display " + code)},
                      {"scope", JSONValue(scope)},
                      {"availability", JSONValue("PUBLISHED")},
                      {"releaseVersion", JSONValue("1.0")},
                      {"checksum", JSONValue(kDigest)},
                      {"byteCount", JSONValue(0)},
                      {"catalogMetadata", JSONValue(std::move(metadata))},
                      {"dependencies", JSONValue(JSONArray{})}};
}

JSONObject catalogWire(const JSONArray& items, std::int64_t revision) {
    return JSONObject{{"catalogRevision", JSONValue::integer(revision)},
                      {"serverTime", JSONValue("2026-12-17T10:00:00Z")},
                      {"items", JSONValue(items)}};
}

// The operation is copied in as given, and the revision is always 7, with no parameter for it.
JSONObject credentialWire(const std::string& code, const std::string& operation,
                          const std::string& release, const std::string& refusal) {
    JSONObject object{{"resourceCode", JSONValue(code)},
                      {"releaseVersion", JSONValue(release)},
                      {"operation", JSONValue(operation)},
                      {"catalogRevision", JSONValue(7)},
                      {"serverTime", JSONValue("2026-12-17T10:00:00Z")}};
    // The two outcomes exclude each other: a refusal has an error code but no credential or
    // expiry, and a granted answer has no error code. Passing an error code therefore also turns
    // the availability to DISABLED.
    if (refusal.empty()) {
        object.set("availability", JSONValue("PUBLISHED"));
        object.set("downloadCredential", JSONValue("credential-1"));
        object.set("downloadCredentialExpiresAt", JSONValue("2099-01-01T00:00:00Z"));
    } else {
        object.set("availability", JSONValue("DISABLED"));
        object.set("errorCode", JSONValue(refusal));
    }
    return object;
}

// The file name in the URL comes from the code alone, so "phone-a" ends in phone-a.tar for any
// release, and two releases of one code share a URL.
JSONObject objectWire(const std::string& code, const std::string& release) {
    return JSONObject{{"resourceCode", JSONValue(code)},
                      {"releaseVersion", JSONValue(release)},
                      {"downloadURL", JSONValue("https://cdn.example.com/" + code + ".tar")},
                      {"mediaType", JSONValue("application/vnd.mirel.resource+tar")},
                      {"checksum", JSONValue(kDigest)},
                      {"byteCount", JSONValue(100)},
                      {"manifestChecksum", JSONValue(kDigest)}};
}

// The objects are taken as they are, even an empty array or ones with another code or release than
// the grant's.
JSONObject grantWire(const std::string& code, const JSONArray& objects, const std::string& release,
                     std::int64_t revision) {
    return JSONObject{{"resourceCode", JSONValue(code)},
                      {"releaseVersion", JSONValue(release)},
                      {"catalogRevision", JSONValue::integer(revision)},
                      {"expiresAt", JSONValue("2099-01-01T00:00:00Z")},
                      {"objects", JSONValue(objects)}};
}

// Changes its own by-value parameter and returns it, so calls can be nested to set several keys.
JSONObject with(JSONObject object, const std::string& key, JSONValue value) {
    object.set(key, std::move(value));
    return object;
}

// Rebuilds the object key by key, leaving out the named one. Only the top level is searched, and a
// key that is absent gives a full copy.
JSONObject without(const JSONObject& object, const std::string& key) {
    JSONObject copy;
    for (const auto& [name, value] : object) {
        if (name != key) {
            copy.set(name, value);
        }
    }
    return copy;
}

std::string encoded(const JSONObject& object) {
    return scene::LosslessJSONValueCodec::encode(JSONValue(object));
}

}  // namespace mirel::downloads::testing

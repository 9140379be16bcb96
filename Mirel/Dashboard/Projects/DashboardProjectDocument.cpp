/*
 * Turns the decoded tree of a project document into typed fields and works out from them which
 * device, template or scene resource the project belongs to. fromJSON is strict: a failing member
 * ends the whole read. The queries afterwards are lenient: they look up the creation source in the
 * metadata's extension fields, pass it through one shared acceptance check, and hand out an
 * identifier only when it is safe. A source that fails the check gives an absent answer, or for
 * the main device a fall back to the device list.
 */
#include "Mirel/Dashboard/Projects/DashboardProjectDocument.h"

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::dashboard {

namespace {

// Both limits must hold at once: 300 ASCII letters take only 300 bytes, yet they are refused for
// having more than 240 characters.
constexpr std::size_t kMaximumIdentifierCharacters = 240;
constexpr std::size_t kMaximumIdentifierBytes = 1024;
constexpr std::string_view kPrimaryDeviceInstanceID = "device_primary";

constexpr std::string_view kKindTemplate = "template";
constexpr std::string_view kKindDevice = "device";
constexpr std::string_view kKindSceneResource = "sceneResource";

// The creation source object when it is a non-empty object of schema version 1 with a text
// "kind"; anything else is ignored as a whole.
const scene::JSONObject* acceptedCreationSource(const scene::JSONObject& extensionFields) {
    const scene::JSONValue* value =
        extensionFields.find(DashboardProjectDocument::kCreationSourceKey);
    if (value == nullptr) {
        return nullptr;
    }
    const scene::JSONObject* object = value->object();
    if (object == nullptr || object->empty()) {
        return nullptr;
    }
    // The number is compared as a double, so the check does not depend on how the version was
    // stored.
    const scene::JSONValue* schemaVersion = object->find("schemaVersion");
    if (schemaVersion == nullptr || !schemaVersion->isNumeric() ||
        schemaVersion->doubleValue() != 1.0) {
        return nullptr;
    }
    const scene::JSONValue* kind = object->find("kind");
    if (kind == nullptr || !kind->isString()) {
        return nullptr;
    }
    // The pointer leads into the caller's extension fields and is valid only as long as they are.
    // Callers may dereference the text of "kind" without a check, because a source without one
    // never gets this far.
    return object;
}

const std::string* textMember(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    return value == nullptr ? nullptr : value->string();
}

// Takes a null pointer as well, so the result of textMember can be passed straight in; a missing,
// non-text or unsafe member all end as absent.
std::optional<std::string> safe(const std::string* text) {
    if (text != nullptr && DashboardProjectDocument::isSafeIdentifier(*text)) {
        return *text;
    }
    return std::nullopt;
}

// The identifier a creation source of `kind` names under `key`.
std::optional<std::string> sourceIdentifier(const scene::JSONObject& extensionFields,
                                            std::string_view kind, std::string_view key) {
    const scene::JSONObject* source = acceptedCreationSource(extensionFields);
    if (source == nullptr || *source->at("kind").string() != kind) {
        return std::nullopt;
    }
    return safe(textMember(*source, key));
}

}  // namespace

bool DashboardProjectDocument::isSafeIdentifier(std::string_view text) {
    return support::isBoundedText(text, kMaximumIdentifierCharacters, kMaximumIdentifierBytes);
}

DashboardProjectDocument DashboardProjectDocument::fromJSON(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    DashboardProjectDocument document;

    const scene::JSONRecordReader schema = reader.object("schemaVersion");
    document.schemaVersion = {schema.int64("major"), schema.int64("minor")};
    document.projectID = reader.string("projectID");
    document.revision = reader.int64("revision");

    const scene::JSONRecordReader metadata = reader.object("metadata");
    document.metadata.name = metadata.string("name");
    document.metadata.createdAt = scene::readISO8601Date(metadata, "createdAt");
    document.metadata.updatedAt = scene::readISO8601Date(metadata, "updatedAt");
    // The creation source key is not in this list, so its object stays in the extension fields,
    // where the queries below look for it.
    document.metadata.extensionFields =
        metadata.extensionFields({"name", "createdAt", "updatedAt", "tags"});

    const scene::JSONRecordReader canvas = reader.object("canvas");
    document.canvas = {canvas.number("width"), canvas.number("height")};

    if (const scene::JSONArray* devices = reader.optionalArray("devices")) {
        const scene::JSONCodingPath devicesPath = reader.pathFor("devices");
        std::size_t index = 0;
        for (const scene::JSONValue& device : *devices) {
            // Each round starts from a fresh copy of the base path, so the second device is
            // reported under "devices", "1" and not under "devices", "0", "1".
            scene::JSONCodingPath path = devicesPath;
            path.push_back(std::to_string(index++));
            const scene::JSONRecordReader deviceReader(device, path);
            // A device may lack its "id", but one without a "deviceID" fails the whole document.
            document.devices.push_back(
                {deviceReader.optionalString("id"), deviceReader.string("deviceID")});
        }
    }
    return document;
}

std::optional<std::string> DashboardProjectDocument::primaryDeviceID() const {
    if (const scene::JSONObject* source = acceptedCreationSource(metadata.extensionFields)) {
        const std::string& kind = *source->at("kind").string();
        // A source of kind "device" is enough by itself, while one of kind "sceneResource" counts
        // only when its "resourceID" is safe too.
        const bool namesDevice = kind == kKindDevice || (kind == kKindSceneResource &&
                                                         safe(textMember(*source, "resourceID")));
        if (namesDevice) {
            // An unsafe or missing identifier here is no final answer; the search goes on in the
            // device list.
            if (auto candidate = safe(textMember(*source, "primaryDeviceID"))) {
                return candidate;
            }
        }
    }
    for (const Device& device : devices) {
        if (device.id == kPrimaryDeviceInstanceID) {
            // This match is final even when its identifier is unsafe. With a first device "a" and
            // a "device_primary" device whose identifier is empty, the answer is absent, not "a".
            return safe(&device.deviceID);
        }
    }
    if (!devices.empty()) {
        return safe(&devices.front().deviceID);
    }
    return std::nullopt;
}

std::optional<std::string> DashboardProjectDocument::sourceTemplateID() const {
    return sourceIdentifier(metadata.extensionFields, kKindTemplate, "templateID");
}

std::optional<std::string> DashboardProjectDocument::sourceSceneResourceID() const {
    return sourceIdentifier(metadata.extensionFields, kKindSceneResource, "resourceID");
}

}  // namespace mirel::dashboard

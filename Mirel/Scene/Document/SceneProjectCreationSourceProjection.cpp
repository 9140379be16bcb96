/*
 * Stores a project's origin as a small versioned object inside the metadata extension fields and
 * reads it back. `applying` builds the object through `storedObject` and sets it on a copy of the
 * document; `source` checks the version, then the kind, then the identifiers that kind needs. Both
 * directions pass identifiers through `checkedIdentifier`, so the same bounds hold for written and
 * read records.
 */
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"

#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::SceneProjectCreationSourceProjection {

namespace {

constexpr std::string_view kTemplateIDKey = "templateID";
constexpr std::string_view kResourceIDKey = "resourceID";
constexpr std::string_view kTemplateKind = "template";
constexpr std::string_view kDeviceKind = "device";
constexpr std::string_view kSceneResourceKind = "sceneResource";
constexpr int kSchemaVersion = 1;

constexpr std::size_t kMaximumCreationIdentifierCharacters = 240;
constexpr std::size_t kMaximumCreationIdentifierBytes = 1024;

// The noreturn mark lets `requiredText` use its pointer after the check and lets `source` end
// without a return. Template and resource failures carry the invalidDevice code too.
[[noreturn]] void throwInvalidSource() {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                             "The project creation source is invalid.", /*retryable=*/false,
                             /*projectUnchanged=*/true, std::nullopt,
                             "Choose a valid device or composition.");
}

// Returns the reference it was given, so the check can wrap an argument in place without a copy;
// the text must outlive its use.
const std::string& checkedIdentifier(const std::string& identifier) {
    if (!support::isBoundedText(identifier, kMaximumCreationIdentifierCharacters,
                                kMaximumCreationIdentifierBytes)) {
        throwInvalidSource();
    }
    return identifier;
}

// A missing member and one that is not a string fail alike. The returned reference points into
// `object`.
const std::string& requiredText(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    if (value == nullptr || !value->isString()) {
        throwInvalidSource();
    }
    return *value->string();
}

JSONObject storedObject(const SceneProjectCreationSource& source) {
    JSONObject object{{std::string(kSchemaVersionKey), kSchemaVersion}};
    if (const auto* templateSource =
            std::get_if<SceneProjectCreationSource::Template>(&source.value)) {
        object.set(std::string(kKindKey), kTemplateKind);
        object.set(std::string(kTemplateIDKey), checkedIdentifier(templateSource->templateID));
    } else if (const auto* device =
                   std::get_if<SceneProjectCreationSource::Device>(&source.value)) {
        object.set(std::string(kKindKey), kDeviceKind);
        // Device and SceneResource records share this key; the kind member tells a reader whether
        // the identifier is required or optional.
        object.set(std::string(kPrimaryDeviceIDKey), checkedIdentifier(device->primaryDeviceID));
    } else {
        const auto& resource = std::get<SceneProjectCreationSource::SceneResource>(source.value);
        object.set(std::string(kKindKey), kSceneResourceKind);
        object.set(std::string(kResourceIDKey), checkedIdentifier(resource.resourceID));
        // An absent device leaves the key out instead of storing null, and `source` reads the
        // missing key back as no device.
        if (resource.primaryDeviceID) {
            object.set(std::string(kPrimaryDeviceIDKey),
                       checkedIdentifier(*resource.primaryDeviceID));
        }
    }
    return object;
}

}  // namespace

// The caller's document is untouched, even when an identifier is refused and this throws. Any
// earlier record under the key is replaced whole, so members of another kind do not linger.
SceneDocument applying(const SceneProjectCreationSource& source, const SceneDocument& document) {
    SceneDocument updated = document;
    updated.metadata.extensionFields.set(std::string(kSceneProjectCreationMetadataKey),
                                         storedObject(source));
    return updated;
}

std::optional<SceneProjectCreationSource> source(const SceneDocument& document) {
    const JSONValue* stored =
        document.metadata.extensionFields.find(kSceneProjectCreationMetadataKey);
    if (stored == nullptr) {
        return std::nullopt;
    }
    const JSONObject* object = stored->object();
    if (object == nullptr) {
        throwInvalidSource();
    }
    const JSONValue* version = object->find(kSchemaVersionKey);
    // Compared as an optional double, so 1 and 1.0 both match, while a value that yields no number
    // gives an empty optional and is refused.
    if (version == nullptr || version->doubleValue() != std::optional<double>(kSchemaVersion)) {
        throwInvalidSource();
    }
    const std::string& kind = requiredText(*object, kKindKey);
    if (kind == kTemplateKind) {
        return SceneProjectCreationSource{SceneProjectCreationSource::Template{
            checkedIdentifier(requiredText(*object, kTemplateIDKey))}};
    }
    if (kind == kDeviceKind) {
        return SceneProjectCreationSource{SceneProjectCreationSource::Device{
            checkedIdentifier(requiredText(*object, kPrimaryDeviceIDKey))}};
    }
    if (kind == kSceneResourceKind) {
        const std::string& resourceID = requiredText(*object, kResourceIDKey);
        std::optional<std::string> primaryDeviceID;
        // A device member that is not a string counts as absent here, unlike the required
        // identifiers. One that is a string must still pass the bounds check, or the whole record
        // is refused.
        if (const JSONValue* device = object->find(kPrimaryDeviceIDKey);
            device && device->isString()) {
            primaryDeviceID = checkedIdentifier(*device->string());
        }
        return SceneProjectCreationSource{SceneProjectCreationSource::SceneResource{
            checkedIdentifier(resourceID), primaryDeviceID}};
    }
    throwInvalidSource();
}

}  // namespace mirel::scene::SceneProjectCreationSourceProjection

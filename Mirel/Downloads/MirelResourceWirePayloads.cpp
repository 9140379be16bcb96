/*
 * Turns the resource service's JSON replies into checked records and encodes the request bodies.
 * Replies pass two stages: the fromJSON functions settle presence and form and throw
 * MirelWireDecodingFailure, then item(), snapshot(), decision(), object() and grant() test the
 * values against the rules and throw AccountFailure::invalidResponse. A payload between the stages
 * still holds raw text, so nothing should act on it before the second stage has run. Containers
 * convert their elements through the element's own functions, so one bad element fails the whole
 * reply. Text comparisons for distinct codes ignore differences in Unicode composition.
 */
#include "Mirel/Downloads/MirelResourceWirePayloads.h"

#include <QUrl>

#include <charconv>
#include <set>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Downloads/ResourceAccessValidation.h"
#include "Mirel/Downloads/ResourceDownloadRecords.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/RelativePathText.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::downloads {

namespace {

using account::AccountFailure;
using account::MirelWireDecodingFailure;
using ResourceAccessValidation::isBounded;
using ResourceAccessValidation::resourceCodeIsSafe;
using scene::JSONObject;
using scene::JSONValue;

// Has to stay equal to the installer's constant of the same name, which describes the packages it
// accepts; object() compares it exactly, with no parameters or other letter case.
constexpr std::string_view kPackageMediaType = "application/vnd.mirel.resource+tar";

// For replies of the wrong form. Being noreturn, it lets callers use a pointer or optional right
// after the check without an else branch.
[[noreturn]] void undecodable(std::string detail) {
    throw MirelWireDecodingFailure(std::move(detail));
}

// For replies that decode but break a rule on their values. It carries no detail, so the failing
// condition can't be told from the exception.
[[noreturn]] void unrecognised() {
    throw AccountFailure::invalidResponse();
}

// The condition is evaluated before the call, so an optional has to be tested and read inside one
// short-circuiting expression, as in "!checksum || resourceDigestIsWellFormed(*checksum)".
void require(bool condition) {
    if (!condition) {
        unrecognised();
    }
}

// The reference points into `value`, which must outlive it; the fromJSON functions therefore copy
// what they keep.
const JSONObject& objectOf(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        undecodable("not an object");
    }
    return *object;
}

// Treats a JSON null exactly like a missing key. All the field readers below go through here, so
// null gives nullopt for an optional field and "is missing" for a required string or integer.
const JSONValue* present(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr || value->isNull() ? nullptr : value;
}

std::optional<std::string> optionalString(const JSONObject& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // A value of another type is an error, not an absent field: a number under an optional text
    // key fails the reply instead of being dropped.
    if (value->string() == nullptr) {
        undecodable(std::string(key) + " is not a string");
    }
    return *value->string();
}

// An empty string counts as present here; limits on the text are left to the second stage.
std::string requiredString(const JSONObject& object, std::string_view key) {
    std::optional<std::string> text = optionalString(object, key);
    if (!text) {
        undecodable(std::string(key) + " is missing");
    }
    return *text;
}

// Takes a JSON number only. Fields that may also arrive as decimal text go through
// MirelResourceInteger::decode instead.
std::int64_t requiredInteger(const JSONObject& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) {
        undecodable(std::string(key) + " is missing");
    }
    // A non-numeric value and a number without a signed 64-bit value both become nullopt, so they
    // share the one failure below.
    const std::optional<std::int64_t> integer =
        value->isNumeric() ? value->int64Value() : std::nullopt;
    if (!integer) {
        undecodable(std::string(key) + " is not an integer");
    }
    return *integer;
}

// Only absence gives nullopt; a value that is present but malformed throws from decode().
std::optional<std::int64_t> optionalResourceInteger(const JSONObject& object,
                                                    std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return MirelResourceInteger::decode(*value).value;
}

const scene::JSONArray& requiredArray(const JSONObject& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    // Missing, null and non-array values share one message. An empty array passes, and callers
    // that need elements check the count themselves.
    if (value == nullptr || value->array() == nullptr) {
        undecodable(std::string(key) + " is not an array");
    }
    return *value->array();
}

// Compares with ASCII digits directly, so neither the locale nor other Unicode digits matter.
// Empty text is false, which makes decode() refuse a lone "-".
bool isDigitsOnly(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char character : text) {
        if (character < '0' || character > '9') {
            return false;
        }
    }
    return true;
}

// Canonically equivalent codes count as one.
template <typename Range, typename Code>
bool allDistinct(const Range& range, Code code) {
    // Holds the composed form of each code, so "é" as one character and as "e" plus a combining
    // accent collide. The second insert reports false and ends the loop; an empty range is
    // distinct.
    std::set<std::string> seen;
    for (const auto& element : range) {
        if (!seen.insert(support::canonicalComposition(code(element))).second) {
            return false;
        }
    }
    return true;
}

// The same equivalence that allDistinct uses, so a code found distinct there can't match two
// objects in grant().
bool sameText(std::string_view lhs, std::string_view rhs) {
    return support::canonicallyEquivalent(lhs, rhs);
}

}  // namespace

// Accepts a number or its plain decimal text, so 42 and "42" both give 42. Text has to be exactly
// what std::to_string would print for the value.
MirelResourceInteger MirelResourceInteger::decode(const JSONValue& value) {
    static constexpr const char* kFailure = "Expected a signed 64-bit integer or decimal string.";
    if (value.isNumeric()) {
        if (const std::optional<std::int64_t> integer = value.int64Value()) {
            return {*integer};
        }
        // A number that doesn't fit ends here; it is never retried as text.
        undecodable(kFailure);
    }
    const std::string* text = value.string();
    if (text == nullptr || text->empty()) {
        undecodable(kFailure);
    }
    // Drops one sign for the digit check only; "--5" leaves "-5" and is refused.
    const std::string_view digits =
        (*text)[0] == '-' || (*text)[0] == '+' ? std::string_view(*text).substr(1) : *text;
    if (!isDigitsOnly(digits)) {
        undecodable(kFailure);
    }
    std::int64_t parsed = 0;
    // std::from_chars reads a leading minus but not a plus, so a plus is skipped here and a minus
    // is left in place.
    const char* begin = text->data() + ((*text)[0] == '+' ? 1 : 0);
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(begin, end, parsed);
    // Overflow such as "9223372036854775808" sets the error. Comparing the printed value with the
    // text refuses other spellings: "007" prints as "7", "-0" as "0" and "+5" as "5", so all three
    // fail.
    if (error != std::errc() || last != end || std::to_string(parsed) != *text) {
        undecodable(kFailure);
    }
    return {parsed};
}

// Accepts the digest with or without its prefix, so 71 or 64 characters in all. The prefix is
// removed once, so a doubled one leaves 71 characters and fails.
bool resourceDigestIsWellFormed(std::string_view text) {
    if (text.starts_with("sha256:")) {
        text.remove_prefix(7);
    }
    if (text.size() != 64) {
        return false;
    }
    for (char character : text) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool resourceRelativePathIsSafe(std::string_view path) {
    // Emptiness is tested first because front() needs a character. Bytes and characters are
    // limited separately: 400 characters of three bytes stay below 512 but make 1200 bytes and are
    // refused.
    if (path.empty() || path.size() > 1024 || support::unicodeScalarCount(path) > 512 ||
        !support::isValidUTF8(path) || support::containsControlOrFormatCharacter(path) ||
        path.front() == '/' || path.find('\\') != std::string_view::npos) {
        return false;
    }
    return support::hasOnlyProperPathComponents(path);
}

// Unlike resourceRelativePathIsSafe, this wants an absolute service path. Two dots in a row are
// refused anywhere, even inside a name such as "a..b".
bool resourceServicePathIsSafe(std::string_view path) {
    return path.starts_with("/app/mirel/resources/") && path.ends_with("/preview") &&
           path.find("..") == std::string_view::npos && support::unicodeScalarCount(path) <= 300;
}

// A credential is valid only with a published resource; a decision without one passes whatever its
// availability. The request takes no part in the result.
bool resourceAuthorizationDecisionIsValid(
    const ResourceAccessServiceAuthorizationDecision& decision,
    const ResourceAccessAuthorizationRequest&) {
    if (decision.downloadCredential) {
        return decision.availability == ResourceAvailability::published;
    }
    return true;
}

// Catalog ------------------------------------------------------------------------------------

MirelResourceCatalogItemPayload MirelResourceCatalogItemPayload::fromJSON(const JSONValue& value) {
    const JSONObject& object = objectOf(value);
    MirelResourceCatalogItemPayload payload;
    payload.resourceCode = requiredString(object, "resourceCode");
    payload.resourceType = requiredString(object, "resourceType");
    payload.resourceRole = optionalString(object, "resourceRole");
    payload.displayName = requiredString(object, "displayName");
    payload.localizedName = optionalString(object, "localizedName");
    payload.scope = requiredString(object, "scope");
    payload.availability = requiredString(object, "availability");
    payload.releaseVersion = requiredString(object, "releaseVersion");
    payload.checksum = optionalString(object, "checksum");
    // Both byte counts may be a number or decimal text; their ranges are checked in item().
    payload.byteCount = optionalResourceInteger(object, "byteCount");
    payload.previewPath = optionalString(object, "previewPath");
    payload.downloadByteCount = optionalResourceInteger(object, "downloadByteCount");
    payload.previewURL = optionalString(object, "previewURL");
    const JSONValue* metadata = present(object, "catalogMetadata");
    if (metadata == nullptr) {
        undecodable("catalogMetadata is missing");
    }
    // The metadata decoder throws its own failure type. Rewrapping it lets callers handle a
    // malformed catalog reply as MirelWireDecodingFailure like the other fields.
    try {
        payload.catalogMetadata = resourceCatalogMetadataFromJSON(*metadata);
    } catch (const scene::JSONDecodingFailure& failure) {
        undecodable(failure.what());
    }
    // The array is required even when there is nothing to list, so an item without dependencies
    // has to send an empty one.
    for (const JSONValue& dependency : requiredArray(object, "dependencies")) {
        if (dependency.string() == nullptr) {
            undecodable("dependency is not a string");
        }
        payload.dependencies.push_back(*dependency.string());
    }
    return payload;
}

bool MirelResourceCatalogItemPayload::catalogMetadataMatches(ResourceAccessRole role) const {
    const ResourceCatalogMetadata& metadata = catalogMetadata;
    switch (role) {
        case ResourceAccessRole::standaloneDevice:
            // Exactly one descriptor, whose id equals the resource code byte for byte. The size
            // test comes before front(), which needs an element.
            return metadata.sceneResource && !metadata.templateMetadata &&
                   metadata.deviceDescriptors.size() == 1 &&
                   metadata.deviceDescriptors.front().id == resourceCode;
        case ResourceAccessRole::composition:
            // Doesn't limit the descriptors; item() has already required 1 to 100 of them.
            return metadata.sceneResource && !metadata.templateMetadata;
        case ResourceAccessRole::templateResource: {
            // Scene data and template data exclude each other. This also guarantees that the
            // optional read below has a value.
            if (metadata.sceneResource || !metadata.templateMetadata) {
                return false;
            }
            const ResourceCatalogTemplateMetadata& templ = *metadata.templateMetadata;
            return templ.id == resourceCode && resourceDigestIsWellFormed(templ.templateChecksum) &&
                   isBounded(templ.name, 160) &&
                   (!templ.localizedName || isBounded(*templ.localizedName, 160)) &&
                   isBounded(templ.source, 120) && isBounded(templ.packID, 180) &&
                   isBounded(templ.packVersion, 80) && isBounded(templ.licenseReference, 240);
        }
    }
    // A role without a case above matches nothing.
    return false;
}

ResourceAccessCatalogItem MirelResourceCatalogItemPayload::item() const {
    // The starting values describe a standalone device; a composition changes only the role, a
    // template both.
    ResourceAccessKind kind = ResourceAccessKind::device;
    ResourceAccessRole role = ResourceAccessRole::standaloneDevice;
    // Type, scope and role have to agree as a set. DEVICE with scope "deviceScene" and role
    // "COMPOSITION" matches no branch and is refused, and so is a missing role, since an empty
    // optional equals no text.
    if (resourceType == "DEVICE" && scope == "deviceScene" && resourceRole == "STANDALONE_DEVICE") {
        role = ResourceAccessRole::standaloneDevice;
    } else if (resourceType == "DEVICE" && scope == "deviceComposition" &&
               resourceRole == "COMPOSITION") {
        role = ResourceAccessRole::composition;
    } else if (resourceType == "TEMPLATE" && scope == "dashboardTemplate" &&
               resourceRole == "TEMPLATE") {
        kind = ResourceAccessKind::templateResource;
        role = ResourceAccessRole::templateResource;
    } else {
        unrecognised();
    }
    require(resourceCodeIsSafe(resourceCode));
    require(isBounded(displayName, 160) && (!localizedName || isBounded(*localizedName, 160)) &&
            isBounded(releaseVersion, 120));
    // Makes the fixed `published` in the returned record true. An item with any other availability
    // fails the whole snapshot rather than being left out.
    require(resourceAvailabilityFromString(availability) == ResourceAvailability::published);
    require(!checksum || resourceDigestIsWellFormed(*checksum));
    // A zero byteCount is allowed, but a stated download has at least one byte.
    require((!byteCount || *byteCount >= 0) && (!downloadByteCount || *downloadByteCount >= 1));
    require((!previewPath || resourceRelativePathIsSafe(*previewPath)) &&
            (!previewURL || resourceServicePathIsSafe(*previewURL)));
    const auto& descriptors = catalogMetadata.deviceDescriptors;
    // Applies to templates too: they also need at least one device descriptor.
    require(catalogMetadata.schemaVersion == 1 && !descriptors.empty() &&
            descriptors.size() <= 100);
    for (const auto& descriptor : descriptors) {
        require(catalog::DeviceCatalogContractValidator::isSafe(descriptor));
    }
    require(allDistinct(descriptors, [](const auto& descriptor) { return descriptor.id; }));
    // Runs after the role is settled and the descriptor count is checked, both of which it relies
    // on.
    require(catalogMetadataMatches(role));
    require(dependencies.size() <= 100 &&
            allDistinct(dependencies, [](const auto& code) { return code; }));
    for (const std::string& dependency : dependencies) {
        require(resourceCodeIsSafe(dependency));
    }
    return ResourceAccessCatalogItem{resourceCode,
                                     kind,
                                     role,
                                     displayName,
                                     localizedName,
                                     scope,
                                     ResourceAvailability::published,
                                     releaseVersion,
                                     checksum,
                                     byteCount,
                                     previewPath,
                                     downloadByteCount,
                                     previewURL,
                                     catalogMetadata,
                                     dependencies};
}

MirelResourceCatalogPayload MirelResourceCatalogPayload::fromJSON(const JSONValue& value) {
    const JSONObject& object = objectOf(value);
    MirelResourceCatalogPayload payload;
    payload.catalogRevision = requiredInteger(object, "catalogRevision");
    payload.serverTime = requiredString(object, "serverTime");
    for (const JSONValue& item : requiredArray(object, "items")) {
        payload.items.push_back(MirelResourceCatalogItemPayload::fromJSON(item));
    }
    return payload;
}

ResourceAccessCatalogSnapshot MirelResourceCatalogPayload::snapshot() const {
    // The count is checked before space is reserved and items are converted, so an oversized
    // catalog is refused early. An empty catalog at revision 0 passes.
    require(catalogRevision >= 0 && items.size() <= 2000);
    ResourceAccessCatalogSnapshot snapshot;
    snapshot.catalogRevision = catalogRevision;
    snapshot.items.reserve(items.size());
    for (const auto& item : items) {
        snapshot.items.push_back(item.item());
    }
    // Each item has checked only itself; this is the check across items that keeps a resource code
    // unique in the snapshot.
    require(allDistinct(snapshot.items, [](const auto& item) { return item.resourceCode; }));
    snapshot.serverTime = account::parseServerDate(serverTime);
    return snapshot;
}

// Download credential ------------------------------------------------------------------------

std::string MirelResourceAuthorizationBody::encoded() const {
    return scene::LosslessJSONValueCodec::encode(
        JSONValue(JSONObject{{"operation", JSONValue(scene::toString(operation))},
                             {"requestId", JSONValue(requestID)}}));
}

MirelResourceAuthorizationPayload MirelResourceAuthorizationPayload::fromJSON(
    const JSONValue& value) {
    // Only the code, operation, revision and server time are required at this stage. Which of the
    // optional fields must appear together is decided in decision().
    const JSONObject& object = objectOf(value);
    MirelResourceAuthorizationPayload payload;
    payload.resourceCode = requiredString(object, "resourceCode");
    payload.releaseVersion = optionalString(object, "releaseVersion");
    payload.operation = requiredString(object, "operation");
    payload.availability = optionalString(object, "availability");
    payload.catalogRevision = requiredInteger(object, "catalogRevision");
    payload.serverTime = requiredString(object, "serverTime");
    payload.errorCode = optionalString(object, "errorCode");
    payload.downloadCredential = optionalString(object, "downloadCredential");
    payload.downloadCredentialExpiresAt = optionalString(object, "downloadCredentialExpiresAt");
    return payload;
}

ResourceAccessServiceAuthorizationDecision MirelResourceAuthorizationPayload::decision() const {
    const std::optional<ResourceAccessOperation> knownOperation =
        scene::resourceAccessOperationFromString(operation);
    std::optional<ResourceAvailability> knownAvailability;
    // A missing availability is allowed and stays nullopt, while text that isn't recognised fails
    // the reply.
    if (availability) {
        knownAvailability = resourceAvailabilityFromString(*availability);
        require(knownAvailability.has_value());
    }
    require(resourceCodeIsSafe(resourceCode) &&
            (!releaseVersion || isBounded(*releaseVersion, 120)) && knownOperation &&
            catalogRevision >= 0 && (!errorCode || isBounded(*errorCode, 120)) &&
            (!downloadCredential || isBounded(*downloadCredential, 160)));
    // A reply is either a grant or a refusal, never a mix. A grant needs version, expiry and
    // published availability without an error code; a refusal needs an error code and no expiry. A
    // credential sent along with an error code is therefore refused.
    if (downloadCredential) {
        require(releaseVersion && downloadCredentialExpiresAt &&
                knownAvailability == ResourceAvailability::published && !errorCode);
    } else {
        require(errorCode && !downloadCredentialExpiresAt);
    }
    ResourceAccessServiceAuthorizationDecision decision;
    decision.resourceCode = resourceCode;
    decision.releaseVersion = releaseVersion;
    // The combined check above has already refused an unknown operation, so the optional holds a
    // value here.
    decision.operation = *knownOperation;
    decision.availability = knownAvailability;
    decision.catalogRevision = catalogRevision;
    decision.errorCode = errorCode;
    decision.downloadCredential = downloadCredential;
    decision.serverTime = account::parseServerDate(serverTime);
    if (downloadCredentialExpiresAt) {
        decision.downloadCredentialExpiresAt =
            account::parseServerDate(*downloadCredentialExpiresAt);
    }
    return decision;
}

// Download grant -------------------------------------------------------------------------------

std::string MirelResourceDownloadBody::encoded() const {
    return scene::LosslessJSONValueCodec::encode(
        JSONValue(JSONObject{{"downloadCredential", JSONValue(downloadCredential)}}));
}

MirelResourceDownloadObjectPayload MirelResourceDownloadObjectPayload::fromJSON(
    const JSONValue& value) {
    const JSONObject& object = objectOf(value);
    MirelResourceDownloadObjectPayload payload;
    payload.resourceCode = requiredString(object, "resourceCode");
    payload.releaseVersion = requiredString(object, "releaseVersion");
    payload.downloadURL = requiredString(object, "downloadURL");
    // Parsed only as a test; the payload keeps the text as received, which object() needs to see
    // the scheme as written.
    if (!QUrl(QString::fromStdString(payload.downloadURL), QUrl::StrictMode).isValid()) {
        undecodable("downloadURL is not an address");
    }
    payload.mediaType = requiredString(object, "mediaType");
    payload.checksum = requiredString(object, "checksum");
    // Read by hand because the field is required yet may be decimal text, which requiredInteger
    // would refuse.
    const JSONValue* byteCount = present(object, "byteCount");
    if (byteCount == nullptr) {
        undecodable("byteCount is missing");
    }
    payload.byteCount = MirelResourceInteger::decode(*byteCount).value;
    payload.manifestChecksum = requiredString(object, "manifestChecksum");
    return payload;
}

ResourceDownloadObject MirelResourceDownloadObjectPayload::object() const {
    require(resourceCodeIsSafe(resourceCode) && isBounded(releaseVersion, 120));
    require(mediaType == kPackageMediaType);
    require(resourceDigestIsWellFormed(checksum) && resourceDigestIsWellFormed(manifestChecksum));
    require(byteCount >= 1);
    // The scheme as written: "HTTPS:" is refused like "http:".
    const QUrl url(QString::fromStdString(downloadURL), QUrl::StrictMode);
    // QUrl lower-cases the scheme, so url.scheme() alone would let "HTTPS:" through; the test on
    // the raw text catches it. Addresses carrying a user name or password are refused as well.
    require(downloadURL.starts_with("https:") && url.scheme() == "https" &&
            url.userName().isEmpty() && url.password().isEmpty());
    return ResourceDownloadObject{resourceCode, releaseVersion, downloadURL,     mediaType,
                                  checksum,     byteCount,      manifestChecksum};
}

MirelResourceDownloadPayload MirelResourceDownloadPayload::fromJSON(const JSONValue& value) {
    const JSONObject& object = objectOf(value);
    MirelResourceDownloadPayload payload;
    payload.resourceCode = requiredString(object, "resourceCode");
    payload.releaseVersion = requiredString(object, "releaseVersion");
    payload.catalogRevision = requiredInteger(object, "catalogRevision");
    payload.expiresAt = requiredString(object, "expiresAt");
    for (const JSONValue& item : requiredArray(object, "objects")) {
        payload.objects.push_back(MirelResourceDownloadObjectPayload::fromJSON(item));
    }
    return payload;
}

ResourceDownloadGrant MirelResourceDownloadPayload::grant() const {
    // A grant needs a revision of at least 1, whereas catalogs and authorization decisions also
    // accept 0.
    require(resourceCodeIsSafe(resourceCode) && isBounded(releaseVersion, 120) &&
            catalogRevision >= 1);
    require(!objects.empty() && objects.size() <= 100);
    ResourceDownloadGrant grant;
    grant.resourceCode = resourceCode;
    grant.releaseVersion = releaseVersion;
    grant.catalogRevision = catalogRevision;
    for (const auto& object : objects) {
        grant.objects.push_back(object.object());
    }
    // Has to come before the search below: with distinct codes at most one object matches, so a
    // later match can't overwrite `ownObject`.
    require(allDistinct(grant.objects, [](const auto& object) { return object.resourceCode; }));
    // The grant must contain the resource it was issued for, at the same version. For a grant of
    // "a" at "2", objects "a" at "2" and "b" at "7" pass, while "a" at "1" or "b" alone fails.
    bool ownObject = false;
    for (const auto& object : grant.objects) {
        if (sameText(object.resourceCode, resourceCode)) {
            ownObject = sameText(object.releaseVersion, releaseVersion);
        }
    }
    require(ownObject);
    // Converts the expiry only; it isn't compared with the current time here.
    grant.expiresAt = account::parseServerDate(expiresAt);
    return grant;
}

}  // namespace mirel::downloads

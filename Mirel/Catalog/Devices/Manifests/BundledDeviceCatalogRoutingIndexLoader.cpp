/*
 * Builds the routing index of the shipped devices from two JSON files under the catalog root, and
 * rejects the catalog as a whole when either file breaks a rule. load() decodes CatalogIndex.json
 * and checks its version and size, then has loadIdentities() decode ResourceIdentities.json and
 * test it against the role table and the census. Each index entry is then joined with the identity
 * of the same code, which supplies the names and the role. No entry is skipped or repaired, so a
 * returned index covers all the entries listed.
 */
#include <array>
#include <map>
#include <set>

#include "Mirel/Catalog/Devices/BundledCatalogCensus.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceManifest.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceRoutingIndex.h"
#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::catalog::BundledDeviceCatalogRoutingIndexLoader {

using DeviceCatalogValueValidator::require;

namespace {

using scene::JSONRecordReader;
using Role = BundledResourceIdentityRole;

constexpr std::uint64_t kCatalogIndexLimit = 2'097'152;
constexpr std::uint64_t kIdentitiesLimit = 4'194'304;

// One record of ResourceIdentities.json without its code, which becomes the map key. The role is
// an enum by now, while the other fields stay as text until isValid() compares them with the
// table.
struct IdentityEntry {
    std::string resourceType;
    Role role = Role::standaloneDevice;
    std::string scope;
    std::string displayName;
    std::optional<std::string> sourceInternalName;
    std::string availability;
};

// Reports the path of the offending key, so an unknown word in the file fails as a decoding error
// at its place.
[[noreturn]] void badValue(const JSONRecordReader& reader, std::string_view key) {
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                     reader.pathFor(key), "Unknown value.");
}

// Bounded text of 240 characters that is also trimmed.
bool isRoutingText(const std::string& text) {
    return DeviceCatalogValueValidator::isBoundedText(text, 240) &&
           DeviceCatalogValueValidator::isTrimmed(text);
}

Role roleFrom(const JSONRecordReader& reader) {
    // The words are matched exactly, including case; the transparent comparator allows lookups
    // without building a std::string.
    static const std::map<std::string, Role, std::less<>> roles{
        {"STANDALONE_DEVICE", Role::standaloneDevice},
        {"COMPOSITION", Role::composition},
        {"TEMPLATE", Role::templateResource},
        {"COMPOSITION_DEPENDENCY", Role::compositionDependency},
        {"TEMPLATE_DEPENDENCY", Role::templateDependency},
    };
    const auto found = roles.find(reader.string("resourceRole"));
    if (found == roles.end())
        badValue(reader, "resourceRole");
    return found->second;
}

// The role alone selects the row, and all other fields must then agree with it. A
// compositionDependency, for example, must be an "UNLISTED" "DEVICE" of scope "deviceScene" with a
// source name; the same record marked "PUBLISHED" is refused.
bool isValid(const IdentityEntry& identity) {
    struct Row {
        Role role;
        const char* type;
        const char* scope;
        const char* availability;
        // Works in both directions: true demands a source name, and false refuses a record that
        // has one, as for compositions and templates.
        bool hasSourceName;
    };
    static constexpr std::array<Row, 5> rows{{
        {Role::standaloneDevice, "DEVICE", "deviceScene", "PUBLISHED", true},
        {Role::composition, "DEVICE", "deviceComposition", "PUBLISHED", false},
        {Role::templateResource, "TEMPLATE", "dashboardTemplate", "PUBLISHED", false},
        {Role::compositionDependency, "DEVICE", "deviceScene", "UNLISTED", true},
        {Role::templateDependency, "DEVICE", "dashboardTemplate", "UNLISTED", true},
    }};
    for (const auto& row : rows) {
        if (row.role == identity.role) {
            return identity.resourceType == row.type && identity.scope == row.scope &&
                   identity.availability == row.availability &&
                   identity.sourceInternalName.has_value() == row.hasSourceName;
        }
    }
    // Reached only by a role without a row, so a new role is refused until the table knows it.
    return false;
}

// A new role needs a case here and also an entry in roleFrom(), in the table of isValid() and in
// the list that loadIdentities() counts over.
std::size_t expectedCount(Role role) {
    switch (role) {
        case Role::standaloneDevice:
            return BundledCatalogCensus::kStandaloneDevices;
        case Role::composition:
            return BundledCatalogCensus::kCompositions;
        case Role::templateResource:
            return BundledCatalogCensus::kTemplates;
        case Role::compositionDependency:
            return BundledCatalogCensus::kCompositionDependencies;
        case Role::templateDependency:
            return BundledCatalogCensus::kTemplateDependencies;
    }
    return 0;
}

std::map<std::string, IdentityEntry> loadIdentities(const std::filesystem::path& root) {
    const auto document =
        CatalogFileReader::readJSON(root, "ResourceIdentities.json", kIdentitiesLimit);
    const JSONRecordReader reader(document);
    const auto version = BundledDeviceSchemaVersion::fromJSON(reader.value("schemaVersion"));
    const auto& resources = reader.array("resources");
    // A list rather than a map, so that repeated codes survive decoding and can be refused below.
    std::vector<std::pair<std::string, IdentityEntry>> decoded;
    for (const auto& element : resources) {
        const JSONRecordReader entry(element);
        IdentityEntry identity;
        std::string code = entry.string("resourceCode");
        identity.resourceType = entry.string("resourceType");
        identity.role = roleFrom(entry);
        identity.scope = entry.string("scope");
        identity.displayName = entry.string("displayName");
        identity.sourceInternalName = entry.optionalString("sourceInternalName");
        identity.availability = entry.string("availability");
        // Each element is decoded as a string before the list is required to be empty, so an
        // element of the wrong type fails as a decoding error and a proper string fails the rule.
        const auto& legacy = entry.array("legacyResourceCodes");
        for (const auto& legacyCode : legacy)
            scene::decodeJSONString(legacyCode, {});
        require(legacy.empty());
        decoded.emplace_back(std::move(code), std::move(identity));
    }
    // Tested after the whole file is decoded, so a missing or mistyped field is reported ahead of
    // a wrong version or total.
    require(version == BundledDeviceSchemaVersion{1, 1} &&
            resources.size() == BundledCatalogCensus::kIdentities);
    std::map<std::string, IdentityEntry> identities;
    std::map<Role, std::size_t> counts;
    for (auto& [code, identity] : decoded) {
        require(isRoutingText(code) && isRoutingText(identity.displayName));
        require(!identity.sourceInternalName || isRoutingText(*identity.sourceInternalName));
        require(isValid(identity));
        ++counts[identity.role];
        // The insertion fails for a code already present, which refuses duplicates instead of
        // keeping the first.
        require(identities.emplace(code, std::move(identity)).second);
    }
    for (const auto role : {Role::standaloneDevice, Role::composition, Role::templateResource,
                            Role::compositionDependency, Role::templateDependency}) {
        // Looking up a role that never occurred yields zero, so a missing role is compared like
        // the others. The total alone would not notice one role gaining a record while another
        // loses one.
        require(counts[role] == expectedCount(role));
    }
    return identities;
}

}  // namespace

// The checks run from cheap to costly: this file's own shape first, then the second file, then the
// entries one by one against it.
BundledDeviceRoutingIndex load(const std::filesystem::path& root) {
    const auto document =
        CatalogFileReader::readJSON(root, "CatalogIndex.json", kCatalogIndexLimit);
    const JSONRecordReader reader(document);
    const auto version = BundledDeviceSchemaVersion::fromJSON(reader.value("schemaVersion"));
    struct Entry {
        std::string deviceID;
        std::string folder;
        bool isPublished;
        BundledDeviceRoutingScope scope;
    };
    std::vector<Entry> entries;
    for (const auto& element : reader.array("entries")) {
        const JSONRecordReader entry(element);
        // An entry without a scope is a device scene, the same as one that says "deviceScene"; any
        // word other than the two known ones is an error.
        auto scope = BundledDeviceRoutingScope::deviceScene;
        if (const auto text = entry.optionalString("scope")) {
            if (*text == "dashboardTemplate") {
                scope = BundledDeviceRoutingScope::dashboardTemplate;
            } else if (*text != "deviceScene") {
                badValue(entry, "scope");
            }
        }
        // An entry that does not say whether it is published counts as published, and so must
        // match a standalone device below.
        entries.push_back({entry.string("deviceID"), entry.string("folder"),
                           entry.optionalBoolean("isPublished").value_or(true), scope});
    }
    // Accepts 1.0, 1.1 and 1.2, unlike the identities file, which must be exactly 1.1.
    require(version.major == 1 && version.minor >= 0 && version.minor <= 2);
    require(!entries.empty() && entries.size() <= 10000);
    const auto identities = loadIdentities(root);

    std::set<std::string> deviceIDs;
    std::set<std::string> folders;
    std::vector<BundledDeviceRoutingEntry> routing;
    for (const auto& entry : entries) {
        require(isRoutingText(entry.deviceID));
        require(DeviceCatalogValueValidator::isSafeComponent(entry.folder));
        // Identifiers and folders are each unique on their own, so two devices cannot share a
        // folder even under different identifiers.
        require(deviceIDs.insert(entry.deviceID).second && folders.insert(entry.folder).second);
        const bool templateScope = entry.scope == BundledDeviceRoutingScope::dashboardTemplate;
        require(!(templateScope && entry.isPublished));
        const auto found = identities.find(entry.deviceID);
        // The check runs one way only: each entry needs an identity, but an identity without an
        // entry is not reported here.
        require(found != identities.end());
        const auto& identity = found->second;
        // The two flags of the entry decide the role: published gives standaloneDevice,
        // unpublished with template scope gives templateDependency, and unpublished with device
        // scope gives compositionDependency. An entry whose code belongs to a composition or a
        // template therefore never matches.
        const auto expectedRole = entry.isPublished ? Role::standaloneDevice
                                  : templateScope   ? Role::templateDependency
                                                    : Role::compositionDependency;
        // The two files state scope and publication separately and must agree. An entry with
        // isPublished false and scope "dashboardTemplate" needs an "UNLISTED" identity of that
        // same scope. The source name must be present because it is dereferenced just below.
        require(identity.role == expectedRole && identity.resourceType == "DEVICE" &&
                identity.scope == toString(entry.scope) &&
                identity.availability == (entry.isPublished ? "PUBLISHED" : "UNLISTED") &&
                identity.sourceInternalName.has_value());
        routing.push_back({entry.deviceID, entry.folder, entry.isPublished, entry.scope,
                           identity.displayName, *identity.sourceInternalName, identity.role});
    }
    return BundledDeviceRoutingIndex(std::move(routing));
}

}  // namespace mirel::catalog::BundledDeviceCatalogRoutingIndexLoader

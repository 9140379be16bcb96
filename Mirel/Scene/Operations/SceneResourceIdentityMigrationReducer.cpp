/*
 * Replaces legacy device, color and environment preset identifiers in a scene document with the
 * targets a plan gives for them. The plan is checked as a whole first, and one bad entry rejects
 * all of it. The replacement then runs on a copy in four steps: placed devices, asset records,
 * environment, and the stored creation record. Each step takes the document the previous one left
 * and looks identifiers up by exact match, leaving those the plan does not name as they are. A
 * failure in any step discards the copy, so the caller's document stays unchanged.
 */
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationReducer.h"

#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationPlan.h"

namespace mirel::scene::SceneResourceIdentityMigrationReducer {

namespace {

// Applies to legacy identifiers and targets alike, prefix included: after the 13 characters of
// "mirel.device." a target has 227 left.
constexpr std::size_t kMaximumMigratedIdentifierCharacters = 240;
constexpr std::string_view kDevicePrefix = "mirel.device.";
constexpr std::string_view kTemplateDependencyPrefix = "mirel.template-dependency.";
constexpr std::string_view kColorPrefix = "mirel.color.";
constexpr std::string_view kEnvironmentPrefix = "mirel.environment.";

// Keys of the stored creation record and of the screen target of an asset record.
constexpr std::string_view kCreationRecordKey = "mirel.project.creation";

// The size must be strictly greater, so a bare prefix fails: "mirel.color." is rejected and
// "mirel.color.x" accepted.
bool hasNonEmptySuffix(std::string_view text, std::string_view prefix) {
    return text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Device targets may come from either of two namespaces, while colors and environment presets have
// one each.
bool isCanonicalDeviceTarget(std::string_view target) {
    return hasNonEmptySuffix(target, kDevicePrefix) ||
           hasNonEmptySuffix(target, kTemplateDependencyPrefix);
}

bool isCanonicalColorTarget(std::string_view target) {
    return hasNonEmptySuffix(target, kColorPrefix);
}

bool isCanonicalEnvironmentPresetTarget(std::string_view target) {
    return hasNonEmptySuffix(target, kEnvironmentPrefix);
}

// Whitespace at either end makes the trimmed text differ from the identifier and so rejects it;
// nothing is trimmed on the caller's behalf.
bool isWellFormedIdentifier(std::string_view identifier) {
    // isBoundedText covers empty, character and byte limits and control or format characters.
    return SceneClipText::isBoundedText(identifier, kMaximumMigratedIdentifierCharacters) &&
           SceneClipText::trimmedWhitespaceAndNewlines(identifier) == identifier;
}

// Returns a pointer into the map, or null when the key is absent, so the result must not outlive
// the plan. The lookup takes one step: with a to b and b to c in the plan, a becomes b.
const std::string* lookUp(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto entry = map.find(key);
    return entry == map.end() ? nullptr : &entry->second;
}

// An asset entry whose screen target expects a migrated device, rewritten; nothing otherwise.
std::optional<JSONValue> migratedAsset(const JSONValue& asset,
                                       const std::map<std::string, std::string>& deviceIDs) {
    // A record that lacks the expected shape at some level is no error here; it yields nothing and
    // the caller keeps the asset as stored.
    const JSONObject* record = asset.object();
    if (record == nullptr) {
        return std::nullopt;
    }
    const JSONValue* screenTarget = record->find(kScreenTargetKey);
    if (screenTarget == nullptr || screenTarget->object() == nullptr ||
        screenTarget->object()->empty()) {
        return std::nullopt;
    }
    const JSONValue* expected = screenTarget->object()->find(kExpectedDeviceIDKey);
    if (expected == nullptr || expected->string() == nullptr) {
        return std::nullopt;
    }
    const std::string* target = lookUp(deviceIDs, *expected->string());
    if (target == nullptr) {
        return std::nullopt;
    }
    // Both levels are copied and one member is set in each, so the other members of the screen
    // target and of the record survive.
    JSONObject migratedTarget = *screenTarget->object();
    migratedTarget.set(std::string(kExpectedDeviceIDKey), JSONValue(*target));
    JSONObject migratedRecord = *record;
    migratedRecord.set(std::string(kScreenTargetKey), JSONValue(std::move(migratedTarget)));
    return JSONValue(std::move(migratedRecord));
}

// Just these two kinds of source yield a device identifier here; for the others the creation
// record needs no change.
std::optional<std::string> primaryDeviceID(const SceneProjectCreationSource& source) {
    if (const auto* device = std::get_if<SceneProjectCreationSource::Device>(&source.value)) {
        return device->primaryDeviceID;
    }
    if (const auto* resource =
            std::get_if<SceneProjectCreationSource::SceneResource>(&source.value)) {
        return resource->primaryDeviceID;
    }
    return std::nullopt;
}

// Device and color are looked up independently, so a device whose own identifier is not in the
// plan can still get a new color identifier.
void migrateDevices(const SceneResourceIdentityMigrationPlan& plan, SceneDocument& document) {
    std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    for (SceneDeviceInstance& device : devices) {
        if (const std::string* target = lookUp(plan.deviceIDs, device.deviceID)) {
            device.deviceID = *target;
        }
        if (device.colorID) {
            if (const std::string* target = lookUp(plan.colorIDs, *device.colorID)) {
                device.colorID = *target;
            }
        }
    }
    // The list is written back through the projection even when no identifier matched.
    document = SceneDeviceProjection::applying(devices, document);
}

// Keeps the device expected by an asset's screen target in step with the identifiers given to the
// placed devices, using the same deviceIDs map.
void migrateAssets(const SceneResourceIdentityMigrationPlan& plan, SceneDocument& document) {
    for (JSONValue& asset : document.assets) {
        if (auto migrated = migratedAsset(asset, plan.deviceIDs)) {
            asset = std::move(*migrated);
        }
    }
}

void migrateEnvironment(const SceneResourceIdentityMigrationPlan& plan, SceneDocument& document) {
    // Read even when nothing maps, so that an unreadable environment still fails the migration.
    SceneEnvironmentSettings settings = SceneEnvironmentProjection::settings(document);
    if (plan.environmentPresetIDs.empty()) {
        return;
    }
    const std::string* target = lookUp(plan.environmentPresetIDs, settings.presetID);
    if (target == nullptr) {
        return;
    }
    settings.presetID = *target;
    document = SceneEnvironmentProjection::applying(settings, document);
}

// Finds the identifier through the decoded source but edits the stored JSON record, so members the
// decoded form may not carry are kept.
void migrateCreationRecord(const SceneResourceIdentityMigrationPlan& plan,
                           SceneDocument& document) {
    const std::optional<SceneProjectCreationSource> source =
        SceneProjectCreationSourceProjection::source(document);
    if (!source) {
        return;
    }
    JSONObject& metadataFields = document.metadata.extensionFields;
    const JSONValue* stored = metadataFields.find(kCreationRecordKey);
    if (stored == nullptr || stored->object() == nullptr) {
        return;
    }
    const std::optional<std::string> primary = primaryDeviceID(*source);
    if (!primary) {
        return;
    }
    const std::string* target = lookUp(plan.deviceIDs, *primary);
    if (target == nullptr) {
        return;
    }
    // The record is copied before the metadata is changed, because stored points into the very
    // object that set modifies below.
    JSONObject record = *stored->object();
    record.set(std::string(kPrimaryDeviceIDKey), JSONValue(*target));
    metadataFields.set(std::string(kCreationRecordKey), JSONValue(std::move(record)));
}

}  // namespace

// One failure serves all plan errors, including those in color and environment entries. It can
// report the project as unchanged because validation runs before any replacement.
SceneDomainFailure invalidPlanFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The legacy resource identity migration is invalid.",
                              /*retryable=*/false, /*projectUnchanged=*/true, std::nullopt,
                              "Update Mirel and reopen the project.");
}

// Checks one map; an empty one is valid. An entry that maps an identifier to itself is rejected,
// as is a target outside the kind's namespace.
bool valid(const std::map<std::string, std::string>& map,
           bool (*isCanonicalTarget)(std::string_view target)) {
    // Targets must be distinct, or two legacy identifiers would merge into one: with a and b both
    // mapped to "mirel.color.x", the second insert fails. The views point into the map, which
    // outlives the set.
    std::set<std::string_view> targets;
    for (const auto& [legacy, target] : map) {
        if (!isWellFormedIdentifier(legacy) || !isWellFormedIdentifier(target) ||
            legacy == target || !isCanonicalTarget(target) || !targets.insert(target).second) {
            return false;
        }
    }
    return true;
}

void validate(const SceneResourceIdentityMigrationPlan& plan) {
    // Sizes are compared first, so an oversized plan is refused without scanning its entries.
    if (plan.deviceIDs.size() > kMaximumDeviceEntries ||
        plan.colorIDs.size() > kMaximumColorEntries ||
        plan.environmentPresetIDs.size() > kMaximumEnvironmentPresetEntries) {
        throw invalidPlanFailure();
    }
    if (!valid(plan.deviceIDs, isCanonicalDeviceTarget) ||
        !valid(plan.colorIDs, isCanonicalColorTarget) ||
        !valid(plan.environmentPresetIDs, isCanonicalEnvironmentPresetTarget)) {
        throw invalidPlanFailure();
    }
}

SceneDocument applying(const SceneResourceIdentityMigrationPlan& plan,
                       const SceneDocument& document) {
    // Must come before the copy is touched, since the steps below use the targets without checking
    // them again.
    validate(plan);
    // An empty plan returns the document before any projection reads it, so content that a
    // projection would refuse does not fail here.
    if (plan.deviceIDs.empty() && plan.colorIDs.empty() && plan.environmentPresetIDs.empty()) {
        return document;
    }
    SceneDocument migrated = document;
    migrateDevices(plan, migrated);
    migrateAssets(plan, migrated);
    migrateEnvironment(plan, migrated);
    migrateCreationRecord(plan, migrated);
    return migrated;
}

}  // namespace mirel::scene::SceneResourceIdentityMigrationReducer

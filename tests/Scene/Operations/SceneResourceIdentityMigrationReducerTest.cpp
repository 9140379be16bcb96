/*
 * Checks how a migration plan replaces legacy device, colour and environment preset identifiers in
 * a scene document. A plan is first tested as JSON, then against the validation limits, and
 * finally applied to a document that uses legacy names in several places. legacyDocument() and
 * fullPlan() are written as a pair: the plan maps some names in the document and leaves others
 * out, so each test can see both what is rewritten and what must stay. The reducer is called
 * directly here, so no revision gate or stamp is involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationPlan.h"
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationReducer.h"
#include "Scene/SceneTestJSON.h"

namespace mirel::scene {
namespace {

using jsontest::parse;
namespace Reducer = SceneResourceIdentityMigrationReducer;

// Only the identifiers are set, and the rest is the new-project default. A colour of nullopt means
// the device names no colour.
SceneDeviceInstance device(std::string id, std::string deviceID,
                           std::optional<std::string> colorID) {
    SceneDeviceInstance instance = SceneDeviceInstance::newProjectDefault();
    instance.id = std::move(id);
    instance.deviceID = std::move(deviceID);
    instance.colorID = std::move(colorID);
    return instance;
}

// Two devices, three asset entries, a legacy environment preset and a device creation record.
SceneDocument legacyDocument() {
    SceneDocument document;
    document.projectID = "project_legacy";
    // The first device carries legacy names for both device and colour. The second already uses a
    // current device name and has no colour, so migration must leave it as it is.
    document =
        SceneDeviceProjection::applying({device("device_a", "legacy.phone", "legacy.red"),
                                         device("device_b", "mirel.device.tablet", std::nullopt)},
                                        document);
    // Each entry takes a different path: a mapped device name, an unmapped one ("legacy.watch"), a
    // target without a device name, and a value that is not an object. The spellings 1.50 and
    // 1.0e0 show whether number text survives the rewrite.
    document.assets = {
        parse(R"({"id":"asset_1","screenTarget":{"expectedDeviceID":"legacy.phone",)"
              R"("screenSlotID":"main","extra":[1.50]},"other":"kept"})"),
        parse(R"({"id":"asset_2","screenTarget":{"expectedDeviceID":"legacy.watch",)"
              R"("screenSlotID":"main"},"other":1.0e0})"),
        parse(R"({"id":"asset_3","screenTarget":{}})"),
        parse(R"("not an object")"),
    };
    SceneEnvironmentSettings environment = SceneEnvironmentSettings::workspaceDefault();
    environment.presetID = "legacy-studio";
    document = SceneEnvironmentProjection::applying(environment, document);
    // Records that the project was created from a device, by the same legacy name that the first
    // device instance and first asset use.
    document = SceneProjectCreationSourceProjection::applying(
        {SceneProjectCreationSource::Device{"legacy.phone"}}, document);
    return document;
}

SceneResourceIdentityMigrationPlan fullPlan() {
    SceneResourceIdentityMigrationPlan plan;
    // "legacy.watch" is left out on purpose of the map, so the second asset has nothing to be
    // rewritten to.
    plan.deviceIDs = {{"legacy.phone", "mirel.device.phone"}};
    plan.colorIDs = {{"legacy.red", "mirel.color.red"}};
    plan.environmentPresetIDs = {{"legacy-studio", "mirel.environment.studio"}};
    return plan;
}

TEST(SceneResourceIdentityMigrationPlanTest, JSONFormRoundTripsAndRequiresEveryMap) {
    const SceneResourceIdentityMigrationPlan plan = fullPlan();
    EXPECT_EQ(SceneResourceIdentityMigrationPlan::fromJSON(plan.toJSON()), plan);
    // Empty maps are written out and not omitted, since decoding demands all three keys. The
    // encoder emits the keys in sorted order.
    EXPECT_EQ(LosslessJSONValueCodec::encode(SceneResourceIdentityMigrationPlan{}.toJSON()),
              R"({"colorIDs":{},"deviceIDs":{},"environmentPresetIDs":{}})");

    // The unknown member "future" is ignored, so a plan with additional members still decodes.
    const auto decoded = SceneResourceIdentityMigrationPlan::fromJSON(
        parse(R"({"deviceIDs":{"a":"mirel.device.a"},"colorIDs":{},"environmentPresetIDs":{},)"
              R"("future":true})"));
    EXPECT_EQ(decoded.deviceIDs.at("a"), "mirel.device.a");

    // Here the environment map is empty but present, and only the absent colour map is an error.
    // The coding path names the missing key itself.
    try {
        SceneResourceIdentityMigrationPlan::fromJSON(
            parse(R"({"deviceIDs":{},"environmentPresetIDs":{}})"));
        FAIL() << "a plan without colorIDs decoded";
    } catch (const JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::keyNotFound);
        EXPECT_EQ(failure.codingPath, JSONCodingPath{"colorIDs"});
    }
    // The path goes down to the entry, "deviceIDs" then "a", so the failure points at the one bad
    // target and not at the whole map.
    try {
        SceneResourceIdentityMigrationPlan::fromJSON(
            parse(R"({"deviceIDs":{"a":1},"colorIDs":{},"environmentPresetIDs":{}})"));
        FAIL() << "a non-string target decoded";
    } catch (const JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::typeMismatch);
        EXPECT_EQ(failure.codingPath, (JSONCodingPath{"deviceIDs", "a"}));
    }
}

TEST(SceneResourceIdentityMigrationReducerTest, ValidationRefusesMalformedPlans) {
    using Map = std::map<std::string, std::string>;
    // Every key and every target is numbered and therefore distinct. A repeated target would be
    // refused for its own reason and hide whether the size limit works.
    auto manyDevices = [](std::size_t count) {
        Map map;
        for (std::size_t index = 0; index < count; ++index) {
            map.emplace("legacy." + std::to_string(index),
                        "mirel.device.d" + std::to_string(index));
        }
        return map;
    };
    // Colours need their own generator because their targets must start with the colour prefix.
    auto manyColors = [](std::size_t count) {
        Map map;
        for (std::size_t index = 0; index < count; ++index) {
            map.emplace("legacy." + std::to_string(index), "mirel.color.c" + std::to_string(index));
        }
        return map;
    };
    struct Case {
        const char* name;
        Map devices;
        Map colors;
        Map presets;
        bool valid;
    };
    // The size limits are tested on both sides: 256 devices, 64 colours and 240-character keys
    // pass, and one more of each fails. A target needs a prefix allowed for its map and text after
    // it, so "mirel.device." alone is refused; device maps also accept the template dependency
    // prefix. Within a map no two keys may share a target, and no entry may map a name to itself.
    // Keys must not be empty, and the tab, trailing blank and line break cases are refused too.
    const std::vector<Case> cases = {
        {"256 devices", manyDevices(256), {}, {}, true},
        {"257 devices", manyDevices(257), {}, {}, false},
        {"64 colours", {}, manyColors(64), {}, true},
        {"65 colours", {}, manyColors(65), {}, false},
        {"template dependency target", {{"old", "mirel.template-dependency.x"}}, {}, {}, true},
        {"bare device prefix", {{"old", "mirel.device."}}, {}, {}, false},
        {"device target elsewhere", {{"old", "mirel.color.x"}}, {}, {}, false},
        {"target equals key", {{"mirel.device.a", "mirel.device.a"}}, {}, {}, false},
        {"shared target",
         {{"old.a", "mirel.device.same"}, {"old.b", "mirel.device.same"}},
         {},
         {},
         false},
        {"key with trailing blank", {{"old ", "mirel.device.a"}}, {}, {}, false},
        {"key with tab inside", {{"old\tkey", "mirel.device.a"}}, {}, {}, false},
        {"target with leading line break", {{"old", "\nmirel.device.a"}}, {}, {}, false},
        {"empty key", {{"", "mirel.device.a"}}, {}, {}, false},
        {"key of 240 characters", {{std::string(240, 'k'), "mirel.device.a"}}, {}, {}, true},
        {"key of 241 characters", {{std::string(241, 'k'), "mirel.device.a"}}, {}, {}, false},
        {"colour without prefix", {}, {{"red", "color.red"}}, {}, false},
        {"preset target", {}, {}, {{"studio", "mirel.environment.studio"}}, true},
        {"bare preset prefix", {}, {}, {{"studio", "mirel.environment."}}, false},
    };
    for (const Case& testCase : cases) {
        SceneResourceIdentityMigrationPlan plan;
        plan.deviceIDs = testCase.devices;
        plan.colorIDs = testCase.colors;
        plan.environmentPresetIDs = testCase.presets;
        if (testCase.valid) {
            EXPECT_NO_THROW(Reducer::validate(plan)) << testCase.name;
            continue;
        }
        try {
            Reducer::validate(plan);
            ADD_FAILURE() << testCase.name << " was accepted";
        } catch (const SceneDomainFailure& failure) {
            // Every kind of defect gives the identical failure, so callers cannot tell from it
            // which rule or entry was at fault.
            EXPECT_EQ(failure, Reducer::invalidPlanFailure()) << testCase.name;
        }
    }
    const SceneDomainFailure failure = Reducer::invalidPlanFailure();
    // The code is the device one even when the defect lies in a colour or preset entry, because
    // all three maps share this failure.
    EXPECT_EQ(toString(failure.code), "invalid_device");
    EXPECT_EQ(failure.message, "The legacy resource identity migration is invalid.");
    EXPECT_EQ(failure.suggestedAction, "Update Mirel and reopen the project.");
    EXPECT_FALSE(failure.retryable);
    EXPECT_TRUE(failure.projectUnchanged);
}

TEST(SceneResourceIdentityMigrationReducerTest, EmptyPlanReturnsTheDocumentUnchanged) {
    const SceneDocument document = legacyDocument();
    // The document is full of legacy names, so equality here shows that nothing is rewritten
    // unless the plan maps it.
    EXPECT_EQ(Reducer::applying({}, document), document);
}

TEST(SceneResourceIdentityMigrationReducerTest, InvalidPlanFailsBeforeTouchingTheDocument) {
    SceneResourceIdentityMigrationPlan plan = fullPlan();
    // "legacy.red" already maps to this target. Each entry is well formed alone, but the shared
    // target makes the plan invalid, and the sound device and preset maps are not applied either.
    plan.colorIDs.emplace("legacy.blue", "mirel.color.red");
    EXPECT_THROW(Reducer::applying(plan, legacyDocument()), SceneDomainFailure);
}

TEST(SceneResourceIdentityMigrationReducerTest, RewritesEveryPlaceThatNamesALegacyIdentifier) {
    const SceneDocument original = legacyDocument();
    // Compared after the call to show that the input document is left as it was and the result is
    // a separate document.
    const SceneDocument before = original;
    const SceneDocument migrated = Reducer::applying(fullPlan(), original);
    EXPECT_EQ(original, before);

    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(migrated);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceID, "mirel.device.phone");
    EXPECT_EQ(devices[0].colorID, "mirel.color.red");
    // "mirel.device.tablet" is not a key of the plan, so it passes through, and an absent colour
    // stays absent.
    EXPECT_EQ(devices[1].deviceID, "mirel.device.tablet");
    EXPECT_EQ(devices[1].colorID, std::nullopt);

    ASSERT_EQ(migrated.assets.size(), 4u);
    // Only expectedDeviceID has a new value. The neighbouring members remain, and 1.50 keeps its
    // trailing zero instead of becoming 1.5.
    EXPECT_EQ(LosslessJSONValueCodec::encode(migrated.assets[0]),
              R"({"id":"asset_1","other":"kept","screenTarget":{"expectedDeviceID":)"
              R"("mirel.device.phone","extra":[1.50],"screenSlotID":"main"}})");
    // Covers the unmapped name, the empty target and the plain string. Comparing encoded text also
    // catches a number that was respelled, such as 1.0e0 turned into 1.
    for (std::size_t index = 1; index < 4; ++index) {
        EXPECT_EQ(LosslessJSONValueCodec::encode(migrated.assets[index]),
                  LosslessJSONValueCodec::encode(original.assets[index]));
    }

    EXPECT_EQ(SceneEnvironmentProjection::settings(migrated).presetID, "mirel.environment.studio");

    const auto source = SceneProjectCreationSourceProjection::source(migrated);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->value,
              (decltype(source->value){SceneProjectCreationSource::Device{"mirel.device.phone"}}));
    // Only the primary device member of the stored record changes.
    JSONObject expectedRecord =
        *original.metadata.extensionFields.find("mirel.project.creation")->object();
    // The expected record is a copy of the original with one member replaced, so any other member
    // added, dropped or altered by the migration makes the comparison fail.
    expectedRecord.set("primaryDeviceID", JSONValue("mirel.device.phone"));
    EXPECT_EQ(*migrated.metadata.extensionFields.find("mirel.project.creation"),
              JSONValue(expectedRecord));

    // This reducer leaves the revision and update time alone. Stamping belongs to SceneReducer,
    // which applies it once around the whole operation.
    EXPECT_EQ(migrated.revision, original.revision);
    EXPECT_EQ(migrated.metadata.updatedAt, original.metadata.updatedAt);
}

TEST(SceneResourceIdentityMigrationReducerTest, TargetsAreNeverLookedUpAgain) {
    SceneDocument document;
    document = SceneDeviceProjection::applying(
        {device("device_a", "old.a", std::nullopt), device("device_b", "mirel.device.b", {})},
        document);
    SceneResourceIdentityMigrationPlan plan;
    // The first target is also the second key. Each stored name is looked up once, so "old.a"
    // becomes "mirel.device.b" and stops there, while a device that started as "mirel.device.b"
    // becomes "mirel.device.c". Applying the entries one after another over the document could
    // carry the first device on to "mirel.device.c".
    plan.deviceIDs = {{"old.a", "mirel.device.b"}, {"mirel.device.b", "mirel.device.c"}};
    const auto devices = SceneDeviceProjection::devices(Reducer::applying(plan, document));
    EXPECT_EQ(devices[0].deviceID, "mirel.device.b");
    EXPECT_EQ(devices[1].deviceID, "mirel.device.c");
}

TEST(SceneResourceIdentityMigrationReducerTest, LeavesUnmappedEnvironmentAndTemplateRecordAlone) {
    SceneDocument document = legacyDocument();
    // The template identifier has the same text as a mapped device name. It must survive, because
    // a template record is not a device reference.
    document = SceneProjectCreationSourceProjection::applying(
        {SceneProjectCreationSource::Template{"legacy.phone"}}, document);
    SceneResourceIdentityMigrationPlan plan;
    plan.deviceIDs = {{"legacy.phone", "mirel.device.phone"}};
    // The preset map is filled but does not contain the document's "legacy-studio", so the lookup
    // runs and finds nothing.
    plan.environmentPresetIDs = {{"legacy-other", "mirel.environment.other"}};

    const SceneDocument migrated = Reducer::applying(plan, document);
    EXPECT_EQ(migrated.environment, document.environment);
    EXPECT_EQ(migrated.metadata, document.metadata);
    // The device is still rewritten, so the unchanged environment and metadata are not the result
    // of a migration that did nothing.
    EXPECT_EQ(SceneDeviceProjection::devices(migrated)[0].deviceID, "mirel.device.phone");
}

TEST(SceneResourceIdentityMigrationReducerTest, UnreadableEnvironmentFailsEvenWhenNotMapped) {
    SceneDocument document = legacyDocument();
    // Works on a copy of the stored object, so the other environment members stay and only the
    // preset section is swapped for a string that cannot be read as settings.
    JSONObject environment = *document.environment.object();
    environment.set("environmentPreset", JSONValue("not settings"));
    document.environment = JSONValue(environment);
    SceneResourceIdentityMigrationPlan plan;
    // No preset map is given, yet the call must fail: the environment is read whether or not the
    // plan has anything to change in it.
    plan.deviceIDs = {{"legacy.phone", "mirel.device.phone"}};
    try {
        Reducer::applying(plan, document);
        FAIL() << "an unreadable environment was accepted";
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(toString(failure.code), "invalid_environment");
    }
}

}  // namespace
}  // namespace mirel::scene

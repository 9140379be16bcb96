/*
 * Checks how stored JSON entries become device instances and how instances are written back into a
 * document. Reading fills in defaults, normalises rotations and rejects malformed entries; writing
 * validates the list, stores the full form and keeps unknown keys of instances that stay. The last
 * tests cover the version number kept among the root fields and the upgrade that older collections
 * go through when a document is decoded. Most input is JSON text, so the cases show the stored
 * form itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Scene/Devices/DeviceTestRecords.h"
#include "Scene/Devices/DeviceTestSupport.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using testing::json;

// Stands at the root of the stored document, next to the devices, and is reached through the
// document's extension fields.
constexpr const char* kVersionKey = "mirelDeviceCollectionVersion";

// Puts the entries in as they are, without validation and without a version key, so malformed,
// duplicate or too many devices can be set up.
SceneDocument documentWith(const std::vector<JSONValue>& devices) {
    SceneDocument document;
    document.projectID = "project_devices";
    document.revision = 7;
    document.devices = devices;
    return document;
}

SceneDocument fixtureDocument() {
    JSONValue stored =
        json(mirel::testing::readFixture("Scene/Devices/stored-devices-with-unknown-keys.json"));
    return documentWith(*stored.array());
}

// The two identifiers are the only required keys. Writing then spells out the rest, with null for
// absent attributes and empty objects for empty maps.
TEST(SceneDeviceProjectionTest, MinimalEntryReadsWithDefaultsAndWritesTheFullForm) {
    SceneDocument document = documentWith({json(R"({"id":"device_a","deviceID":"phone"})")});
    std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    ASSERT_EQ(devices.size(), 1u);
    SceneDeviceInstance expected;
    expected.id = "device_a";
    expected.deviceID = "phone";
    EXPECT_EQ(devices[0], expected);

    SceneDocument written = SceneDeviceProjection::applying(devices, document);
    EXPECT_EQ(written.devices[0], json(R"({"id":"device_a","deviceID":"phone","variantID":null,
        "colorID":null,"modelAssetID":null,
        "transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0,"w":1},
                     "scale":{"x":1,"y":1,"z":1}},
        "screenContent":{},"screenPresentations":{},"articulationValues":{}})"));
    EXPECT_EQ(written.extensionFields.at(kVersionKey), JSONValue(2));
    EXPECT_EQ(written.revision, 7);
    // Undoes the two expected changes, the expanded entries and the version key, so that the
    // comparison proves the rest of the document was left alone.
    written.devices = document.devices;
    written.extensionFields.erase(kVersionKey);
    EXPECT_EQ(written, document);
}

TEST(SceneDeviceProjectionTest, StoredTransformReadingTakesDefaultsAndNormalises) {
    // Starts from the identity, whose rotation has w = 1. The matching case stores w = 2, so it
    // passes only if reading normalises the rotation.
    SceneDeviceTransform scaled = SceneDeviceTransform::identity();
    scaled.scale = {2, 2, 2, {}};
    scaled.position = {0, 0, 1e-3, {}};
    // A component that is null or missing takes its default without affecting the others: in the
    // last case the scale of 2 is kept while position and rotation fall back.
    std::vector<std::pair<const char*, SceneDeviceTransform>> cases{
        {"null", SceneDeviceTransform::identity()},
        {"{}", SceneDeviceTransform::identity()},
        {R"({"position":{"x":0,"y":0,"z":1e-3},"rotation":{"x":0,"y":0,"z":0,"w":2},
             "scale":{"x":2,"y":2,"z":2}})",
         scaled},
        {R"({"position":null,"rotation":null,"scale":{"x":2,"y":2,"z":2}})",
         SceneDeviceTransform{{}, {}, {2, 2, 2, {}}, {}}},
    };
    for (const auto& [transform, expected] : cases) {
        // The transform text is spliced into an otherwise minimal entry, so the transform is the
        // only thing that varies between cases.
        SceneDocument document = documentWith(
            {json(std::string(R"({"id":"d","deviceID":"p","transform":)") + transform + "}")});
        EXPECT_EQ(SceneDeviceProjection::devices(document)[0].transform, expected) << transform;
    }
}

// Fixes the message for each part of an entry and, where two parts are wrong, which one is
// reported.
TEST(SceneDeviceProjectionTest, MalformedEntriesFailWithTheirMessages) {
    struct Case {
        const char* entry;
        const char* message;
    };
    // A vector that is present must be complete: an empty position object is malformed, although
    // null or a missing key would give the default. 1e400 is valid JSON but exceeds the range of a
    // double, which ends near 1.8e308, so it is refused as an articulation value. An entry with a
    // bad position and a bad scale reports the position.
    std::vector<Case> cases{
        {R"([])", "A stored device identity is malformed."},
        {R"({})", "A stored device identity is malformed."},
        {R"({"id":"d"})", "A stored device identity is malformed."},
        {R"({"id":1,"deviceID":"p"})", "A stored device identity is malformed."},
        {R"({"id":"d","deviceID":"p","colorID":3})", "A stored device attribute is malformed."},
        {R"({"id":"d","deviceID":"p","modelAssetID":{}})",
         "A stored device attribute is malformed."},
        {R"({"id":"d","deviceID":"p","transform":"identity"})",
         "A stored device transform is malformed."},
        {R"({"id":"d","deviceID":"p","transform":{"position":{}}})",
         "A stored device position is malformed."},
        {R"({"id":"d","deviceID":"p","transform":{"position":{"x":0,"y":0,"z":"0"}}})",
         "A stored device position is malformed."},
        {R"({"id":"d","deviceID":"p","transform":{"rotation":{"x":0,"y":0,"z":0}}})",
         "A stored device rotation is malformed."},
        {R"({"id":"d","deviceID":"p","transform":{"scale":[1,1,1]}})",
         "A stored device scale is malformed."},
        {R"({"id":"d","deviceID":"p","transform":{"position":{},"scale":5}})",
         "A stored device position is malformed."},
        {R"({"id":"d","deviceID":"p","screenContent":["asset_a"]})",
         "Stored device screen content is malformed."},
        {R"({"id":"d","deviceID":"p","screenContent":{"primary":1}})",
         "Stored device screen content is malformed."},
        {R"({"id":"d","deviceID":"p","screenPresentations":{"primary":{"orientation":"up"}}})",
         "Stored device screen settings are malformed."},
        {R"({"id":"d","deviceID":"p","screenPresentations":true})",
         "Stored device screen settings are malformed."},
        {R"({"id":"d","deviceID":"p","articulationValues":{"lid":"open"}})",
         "Stored device articulation values are malformed."},
        {R"({"id":"d","deviceID":"p","articulationValues":{"lid":1e400}})",
         "Stored device articulation values are malformed."},
        {R"({"id":"d","deviceID":"p","articulationValues":[]})",
         "Stored device articulation values are malformed."},
        // The identity is read first, the attributes last.
        {R"({"id":"d","deviceID":"p","colorID":3,"transform":5})",
         "A stored device transform is malformed."},
    };
    for (const Case& testCase : cases) {
        SceneDocument document = documentWith({json(testCase.entry)});
        auto failure = testing::domainFailure([&] { SceneDeviceProjection::devices(document); });
        ASSERT_TRUE(failure.has_value()) << testCase.entry;
        EXPECT_EQ(toString(failure->code), "invalid_device") << testCase.entry;
        EXPECT_EQ(failure->message, testCase.message) << testCase.entry;
        // Trying again would read the same stored data, so the failure is not retryable and points
        // to reopening or importing the project.
        EXPECT_FALSE(failure->retryable);
        EXPECT_EQ(failure->suggestedAction, "Reopen or re-import a valid Mirel project.");
    }
}

TEST(SceneDeviceProjectionTest, LenientValuesRead) {
    SceneDocument document = documentWith({json(R"({"id":"d","deviceID":"p","colorID":null,
        "screenContent":null,"screenPresentations":null})")});
    // The entry is copied out, changed and assigned back, because the number kinds below are set
    // directly instead of being parsed from text.
    JSONObject entry = *document.devices[0].object();
    // An integer and a number kept as its text "2.50" must both read as doubles, here 10 and 2.5.
    entry.set("articulationValues", JSONObject{{"lid", JSONValue::signedInteger(10)},
                                               {"stand", JSONValue::rawNumber("2.50")}});
    document.devices[0] = entry;
    SceneDeviceInstance device = SceneDeviceProjection::devices(document)[0];
    EXPECT_FALSE(device.colorID);
    EXPECT_EQ(device.articulationValues,
              (std::map<std::string, double>{{"lid", 10}, {"stand", 2.5}}));

    SceneDocument written = SceneDeviceProjection::applying({device}, document);
    const JSONValue& lid =
        written.devices[0].object()->at("articulationValues").object()->at("lid");
    // The integer kind is not carried through: once read, the value is a double and is written as
    // a plain number.
    EXPECT_EQ(lid.kind(), JSONValue::Kind::number);
    EXPECT_EQ(lid, JSONValue(10.0));
}

// Data that this code does not know must survive an edit. The test changes a position, a colour
// and a volume and then looks for unknown keys at several depths of the entry.
TEST(SceneDeviceProjectionTest, UnknownKeysSurviveReadChangeAndWrite) {
    SceneDocument document = fixtureDocument();
    std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    ASSERT_EQ(devices.size(), 2u);
    SceneDeviceInstance& video = devices[0];
    // The quaternion carries its own extension fields, so the unknown "source" key takes part in
    // the comparison.
    EXPECT_EQ(video.transform.rotation,
              (SceneDeviceQuaternion{0, 0, 0, 1, testing::jsonObject(R"({"source":"gizmo"})")}));
    EXPECT_EQ(video.screenPresentations.at("primary").extensionFields,
              testing::jsonObject(R"({"glare":0.1})"));
    EXPECT_EQ(video.articulationValues.at("lid"), 10.0);

    // The three changes lie at different depths, so the objects that hold the unknown keys have to
    // be rewritten and cannot simply be copied from storage.
    video.transform.position.x = 42;
    video.colorID = "mirel.color.3";
    video.screenPresentations.at("primary").videoAudioVolume = 0.75;
    SceneDocument written = SceneDeviceProjection::applying(devices, document);

    const JSONObject& entry = *written.devices[0].object();
    EXPECT_EQ(entry.at("cameraTag"), json(R"({"from":"a newer Mirel"})"));
    EXPECT_EQ(entry.at("colorID"), JSONValue("mirel.color.3"));
    const JSONObject& transform = *entry.at("transform").object();
    EXPECT_EQ(transform.at("pivot"), json("[0,0.5,0]"));
    // Only x has changed; y, z and the unknown "snap" key come through as stored.
    EXPECT_EQ(transform.at("position"), json(R"({"x":42,"y":2,"z":3,"snap":"grid"})"));
    EXPECT_EQ(transform.at("rotation"), json(R"({"x":0,"y":0,"z":0,"w":1,"source":"gizmo"})"));
    const JSONObject& screen = *entry.at("screenPresentations").object()->at("primary").object();
    EXPECT_EQ(screen.at("glare"), JSONValue(0.1));
    EXPECT_EQ(screen.at("videoAudioVolume"), JSONValue(0.75));
    // Checks one level further down, inside the trim, and the next check goes into the
    // presentation of the media, so keeping keys at the outer levels alone would not pass.
    EXPECT_EQ(screen.at("videoTrim").object()->at("label"), JSONValue("intro"));
    EXPECT_EQ(screen.at("media").object()->at("presentation").object()->at("tint"),
              JSONValue("warm"));

    // Reading the written collection gives back exactly what was written.
    EXPECT_EQ(SceneDeviceProjection::devices(written), SceneDeviceValidator::validated(devices));
}

TEST(SceneDeviceProjectionTest, WritingDropsRemovedInstancesEntirely) {
    SceneDocument document = fixtureDocument();
    std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    // Passing only the second device removes the first; an instance that is missing from the list
    // is not kept because it was stored before.
    SceneDocument written = SceneDeviceProjection::applying({devices[1]}, document);
    ASSERT_EQ(written.devices.size(), 1u);
    EXPECT_EQ(written.devices[0].object()->at("id"), JSONValue("device_plain"));

    // An instance added again under the removed identifier starts from nothing stored.
    SceneDeviceInstance readded = SceneDeviceInstance::workspaceDefault();
    readded.id = "device_video";
    // Writes into the result of the previous step, where device_video no longer exists, so there
    // is no stored entry left from which its old unknown keys could return.
    written = SceneDeviceProjection::applying({devices[1], readded}, written);
    EXPECT_EQ(written.devices[1], SceneDeviceProjection::encodedDevice(readded));
    EXPECT_FALSE(written.devices[1].object()->contains("cameraTag"));
}

// The list to be written holds one valid device, yet writing fails too: the stored entries are
// checked as well, because the new ones are matched against them.
TEST(SceneDeviceProjectionTest, DuplicateStoredIdentifiersBlockReadingAndWriting) {
    SceneDocument document =
        documentWith({json(R"({"id":"d","deviceID":"p"})"), json(R"({"id":"d","deviceID":"q"})")});
    EXPECT_DOMAIN_FAILURE(SceneDeviceProjection::devices(document), "duplicate_entity_id",
                          "Every device instance must have a unique identifier.");
    EXPECT_DOMAIN_FAILURE(
        SceneDeviceProjection::applying({SceneDeviceInstance::workspaceDefault()}, document),
        "duplicate_entity_id", "Every device instance must have a unique identifier.");
}

// Nine stored devices are one above the limit of 8, yet they can be read and written back
// unchanged in number. Only growing the collection further, from 9 to 10, is refused, so an
// oversized project can still be opened and edited.
TEST(SceneDeviceProjectionTest, CapacityAppliesToWritesOnly) {
    std::vector<JSONValue> stored;
    for (int index = 0; index < 9; ++index) {
        SceneDeviceInstance device = SceneDeviceInstance::workspaceDefault();
        device.id = "device_" + std::to_string(index);
        stored.push_back(SceneDeviceProjection::encodedDevice(device));
    }
    SceneDocument document = documentWith(stored);
    std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    ASSERT_EQ(devices.size(), 9u);
    EXPECT_NO_THROW(SceneDeviceProjection::applying(devices, document));

    // Identifiers count from zero, so device_9 is the tenth instance and does not clash with a
    // stored one. The capacity is then the only reason to fail.
    SceneDeviceInstance tenth = SceneDeviceInstance::workspaceDefault();
    tenth.id = "device_9";
    devices.push_back(tenth);
    EXPECT_DOMAIN_FAILURE(SceneDeviceProjection::applying(devices, document),
                          "operation_limit_exceeded",
                          "A Mirel canvas supports at most 8 device instances.");

    // A list of one is far below the limit, which shows that the values are validated whatever the
    // count.
    SceneDeviceInstance invalid = tenth;
    invalid.transform.scale.x = 0;
    EXPECT_DOMAIN_FAILURE(SceneDeviceProjection::applying({invalid}, document),
                          "invalid_device_transform", "The device transform is invalid.");
}

// Fixes the stored defaults literally for a new project, and by decoding for the two workspace
// forms. These differ in colour only, and the legacy upgrade depends on that difference.
TEST(SceneDeviceProjectionTest, DefaultStoredForms) {
    EXPECT_EQ(SceneDeviceProjection::newProjectDefaultStorage(), json(R"({"id":"device_primary",
        "deviceID":"mirel.phone.compact",
        "variantID":"default","colorID":null,"modelAssetID":null,
        "transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0,"w":1},
                     "scale":{"x":1,"y":1,"z":1}},
        "screenContent":{},"screenPresentations":{},"articulationValues":{}})"));
    EXPECT_EQ(
        SceneDeviceProjection::decodedDevice(SceneDeviceProjection::workspaceDefaultStorage()),
        SceneDeviceInstance::workspaceDefault());
    SceneDeviceInstance autoColored = SceneDeviceInstance::workspaceDefault();
    autoColored.colorID = "mirel.color.1";
    EXPECT_EQ(SceneDeviceProjection::decodedDevice(
                  SceneDeviceProjection::autoColoredWorkspaceDefaultStorage()),
              autoColored);
}

TEST(SceneDeviceProjectionTest, LegacyCollectionInitialisation) {
    const JSONValue& plain = SceneDeviceProjection::workspaceDefaultStorage();
    // Read back from text, as a stored document would be.
    JSONValue autoColored = json(LosslessJSONValueCodec::encode(
        SceneDeviceProjection::autoColoredWorkspaceDefaultStorage()));
    // A copy that differs from the automatic form in its colour alone, to show that the upgrade
    // replaces exact matches and leaves a device with another colour as it is.
    JSONObject edited = *autoColored.object();
    edited.set("colorID", "mirel.color.2");
    JSONValue other = edited;

    struct Case {
        const char* name;
        // An empty optional means that the key is missing from the root, which is not the same as
        // holding an unexpected value.
        std::optional<JSONValue> version;
        std::vector<JSONValue> devices;
        std::vector<JSONValue> expectedDevices;
        std::optional<JSONValue> expectedVersion;
    };
    // Without a version, an empty collection receives the plain default device, while existing
    // devices stay as they are. At version 1, automatically coloured entries become plain and an
    // empty list stays empty. The number token 1.0 counts as version 1, but the text "1" does not
    // and is left alone. Versions 2 and 3 stay unchanged, so a higher number is not lowered to 2.
    std::vector<Case> cases{
        {"unversioned empty", std::nullopt, {}, {plain}, JSONValue(2)},
        {"unversioned with devices", std::nullopt, {autoColored}, {autoColored}, JSONValue(2)},
        {"version 1",
         JSONValue(1),
         {autoColored, other, autoColored},
         {plain, other, plain},
         JSONValue(2)},
        {"version 1 as a token", JSONValue::rawNumber("1.0"), {autoColored}, {plain}, JSONValue(2)},
        {"version 1 and empty", JSONValue(1), {}, {}, JSONValue(2)},
        {"version 2", JSONValue(2), {autoColored}, {autoColored}, JSONValue(2)},
        {"version 3", JSONValue(3), {}, {}, JSONValue(3)},
        {"version as text", JSONValue("1"), {autoColored}, {autoColored}, JSONValue("1")},
    };
    for (const Case& testCase : cases) {
        // The upgrade changes both arguments in place, so each case works on its own copy.
        std::vector<JSONValue> devices = testCase.devices;
        JSONObject extensionFields{{"otherRootKey", true}};
        if (testCase.version) {
            extensionFields.set(kVersionKey, *testCase.version);
        }
        SceneDeviceProjection::initializeLegacyCollectionIfNeeded(devices, extensionFields);
        EXPECT_EQ(devices, testCase.expectedDevices) << testCase.name;
        // The expected version is dereferenced without a check, so a case that is added has to
        // supply one.
        EXPECT_EQ(extensionFields.at(kVersionKey), *testCase.expectedVersion) << testCase.name;
        EXPECT_EQ(extensionFields.at("otherRootKey"), JSONValue(true)) << testCase.name;
    }
}

// Shows that decoding a document runs the upgrade by itself. With no devices and no version, the
// result must hold the workspace default and version 2.
TEST(SceneDeviceProjectionTest, DecodedDocumentsCarryAnUpgradedCollection) {
    SceneDocument document;
    document.projectID = "project_legacy";
    JSONObject root = *document.toJSON().object();
    root.set("devices", JSONArray{});
    // The key has to be gone as well: with version 2 in place, an empty collection would count as
    // current and stay empty.
    root.erase(kVersionKey);
    SceneDocument decoded = SceneDocument::fromJSON(root);
    ASSERT_EQ(decoded.devices.size(), 1u);
    EXPECT_EQ(SceneDeviceProjection::devices(decoded)[0], SceneDeviceInstance::workspaceDefault());
    EXPECT_EQ(decoded.extensionFields.at(kVersionKey), JSONValue(2));
}

}  // namespace
}  // namespace mirel::scene

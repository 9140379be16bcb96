/*
 * Pins down how device records are coded to JSON and back, and how they compare and hash. Most
 * tests start from a fully populated or a default instance, encode it with toJSON, alter one
 * member of the result if needed, and decode it with fromJSON. Decoding checks presence and type
 * but not whether values make sense, and failures surface as JSONDecodingFailure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Scene/Devices/DeviceTestRecords.h"
#include "Scene/Devices/DeviceTestSupport.h"

namespace mirel::scene {
namespace {

using testing::fullInstance;
using testing::json;

// Works on a copy, so the caller's value can be reused for the next key. The value must hold an
// object, because the pointer is dereferenced unchecked.
JSONValue withoutKey(const JSONValue& value, const std::string& key) {
    JSONObject object = *value.object();
    object.erase(key);
    return object;
}

// Like withoutKey, copies first and needs an object. The other members stay as they were, so a
// decoding failure can be traced to the replaced one.
JSONValue withMember(const JSONValue& value, const std::string& key, JSONValue member) {
    JSONObject object = *value.object();
    object.set(key, std::move(member));
    return object;
}

TEST(SceneDeviceRecordsTest, CodedFormRoundTripsEveryFieldThroughText) {
    SceneDeviceInstance instance = fullInstance();
    // Going through text, not just through a JSONValue, also covers the number and string
    // formatting of the codec.
    std::string text = LosslessJSONValueCodec::encode(instance.toJSON());
    SceneDeviceInstance decoded = SceneDeviceInstance::fromJSON(json(text));
    EXPECT_EQ(decoded, instance);
    EXPECT_EQ(decoded.hash(), instance.hash());
}

TEST(SceneDeviceRecordsTest, CodedFormUsesFieldNamesAndNestedExtensionFields) {
    JSONValue coded = fullInstance().toJSON();
    const JSONObject& object = *coded.object();
    // In the coded form unknown keys stay under extensionFields and are not spread among the
    // record's own keys. Nested records such as the rotation carry their own set.
    EXPECT_EQ(object.at("extensionFields"), json(R"({"futureKey":[1,"two"]})"));
    EXPECT_FALSE(object.contains("futureKey"));
    EXPECT_EQ(object.at("transform").object()->at("rotation"),
              json(R"({"x":0,"y":0,"z":0.6,"w":0.8,"extensionFields":{"rotationNote":1}})"));
    EXPECT_EQ(object.at("screenContent"),
              json(R"({"primary":"asset_screen","secondary":"asset_idle"})"));
}

TEST(SceneDeviceRecordsTest, AbsentAttributesAreLeftOutAndReadBackAsAbsent) {
    SceneDeviceInstance instance = SceneDeviceInstance::workspaceDefault();
    JSONValue coded = instance.toJSON();
    // An absent attribute loses its key altogether instead of being written as null.
    EXPECT_FALSE(coded.object()->contains("colorID"));
    EXPECT_FALSE(coded.object()->contains("modelAssetID"));
    EXPECT_EQ(coded.object()->at("variantID"), JSONValue("default"));
    SceneDeviceInstance decoded = SceneDeviceInstance::fromJSON(coded);
    EXPECT_FALSE(decoded.colorID.has_value());
    EXPECT_EQ(decoded, instance);
}

TEST(SceneDeviceRecordsTest, EveryRequiredKeyIsRequired) {
    struct Case {
        const char* record;
        JSONValue coded;
        std::function<void(const JSONValue&)> decode;
        // Keys the decoder may find missing. The loop below takes its keys from the encoded
        // record, so a newly encoded field counts as required until it is listed here.
        std::vector<std::string> optionalKeys;
    };
    SceneDeviceInstance instance = fullInstance();
    std::vector<Case> cases{
        {"position",
         instance.transform.position.toJSON(),
         [](const JSONValue& v) { SceneDevicePosition::fromJSON(v); },
         {}},
        {"rotation",
         instance.transform.rotation.toJSON(),
         [](const JSONValue& v) { SceneDeviceQuaternion::fromJSON(v); },
         {}},
        {"scale",
         instance.transform.scale.toJSON(),
         [](const JSONValue& v) { SceneDeviceScale::fromJSON(v); },
         {}},
        {"transform",
         instance.transform.toJSON(),
         [](const JSONValue& v) { SceneDeviceTransform::fromJSON(v); },
         {}},
        {"instance",
         instance.toJSON(),
         [](const JSONValue& v) { SceneDeviceInstance::fromJSON(v); },
         {"variantID", "colorID", "modelAssetID"}},
    };
    for (const Case& testCase : cases) {
        // The untouched record must decode first, otherwise a later throw could not be blamed on
        // the removed key.
        EXPECT_NO_THROW(testCase.decode(testCase.coded)) << testCase.record;
        for (const auto& [key, member] : *testCase.coded.object()) {
            bool optional = std::find(testCase.optionalKeys.begin(), testCase.optionalKeys.end(),
                                      key) != testCase.optionalKeys.end();
            if (optional) {
                EXPECT_NO_THROW(testCase.decode(withoutKey(testCase.coded, key)))
                    << testCase.record << " " << key;
                continue;
            }
            // EXPECT_THROW would check only the exception type; catching it here also proves that
            // the kind is keyNotFound and not, say, a type mismatch.
            try {
                testCase.decode(withoutKey(testCase.coded, key));
                ADD_FAILURE() << testCase.record << " decoded without " << key;
            } catch (const JSONDecodingFailure& failure) {
                EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::keyNotFound)
                    << testCase.record << " " << key;
            }
        }
    }
}

TEST(SceneDeviceRecordsTest, WrongJSONTypesFailDecoding) {
    JSONValue coded = fullInstance().toJSON();
    // colorID may be missing but must have the right type when present. The screenContent and
    // articulationValues cases keep a proper object and spoil one entry, which shows that map
    // values are type-checked too.
    std::vector<std::pair<std::string, JSONValue>> wrong{
        {"id", 3},
        {"colorID", true},
        {"screenContent", json(R"({"primary":1})")},
        {"articulationValues", json(R"({"lid":"open"})")},
        {"transform", JSONArray{}},
        {"extensionFields", JSONArray{}},
    };
    for (const auto& [key, member] : wrong) {
        EXPECT_THROW(SceneDeviceInstance::fromJSON(withMember(coded, key, member)),
                     JSONDecodingFailure)
            << key;
    }
}

TEST(SceneDeviceRecordsTest, DecodingValidatesNothing) {
    SceneDeviceInstance instance = SceneDeviceInstance::workspaceDefault();
    instance.id = "";
    // A zero quaternion cannot be normalised, yet it decodes unchanged: judging values is left to
    // the validators.
    instance.transform.rotation = {0, 0, 0, 0, {}};
    instance.transform.scale = {0, 0, 0, {}};
    EXPECT_EQ(SceneDeviceInstance::fromJSON(instance.toJSON()), instance);
}

TEST(SceneDeviceRecordsTest, EqualityAndHashFollowValuesNotInsertionOrder) {
    SceneDeviceInstance first = fullInstance();
    SceneDeviceInstance reordered = fullInstance();
    // Refills the map with the same two entries, so the values match while the way they were
    // inserted may not.
    reordered.articulationValues.clear();
    reordered.articulationValues.emplace("stand", -10);
    reordered.articulationValues.emplace("lid", 0.25);
    EXPECT_EQ(first, reordered);
    EXPECT_EQ(first.hash(), reordered.hash());

    SceneDeviceInstance extended = fullInstance();
    // Extension fields count towards equality even deep inside the transform.
    extended.transform.position.extensionFields.set("another", 1);
    EXPECT_NE(first, extended);

    SceneDeviceTransform positiveZero = SceneDeviceTransform::identity();
    SceneDeviceTransform negativeZero = SceneDeviceTransform::identity();
    // -0.0 == 0.0 holds, so both must hash alike. A hash over the raw bits would break that rule
    // and lose entries in hashed containers.
    negativeZero.position.x = -0.0;
    EXPECT_EQ(positiveZero, negativeZero);
    EXPECT_EQ(positiveZero.hash(), negativeZero.hash());

    SceneDeviceInstance withNaN = SceneDeviceInstance::workspaceDefault();
    withNaN.articulationValues["lid"] = std::nan("");
    // NaN differs from itself, so an instance holding one is unequal even to itself; equality must
    // not take a shortcut when both sides are the same object.
    EXPECT_FALSE(withNaN == withNaN);
}

TEST(SceneDeviceRecordsTest, NamedDefaults) {
    EXPECT_EQ(SceneDeviceQuaternion::identity(), (SceneDeviceQuaternion{0, 0, 0, 1, {}}));
    EXPECT_EQ(SceneDeviceScale::one(), (SceneDeviceScale{1, 1, 1, {}}));
    EXPECT_EQ(SceneDevicePosition::zero(), (SceneDevicePosition{0, 0, 0, {}}));

    SceneDeviceInstance fresh = SceneDeviceInstance::newProjectDefault();
    EXPECT_EQ(fresh.id, "device_primary");
    EXPECT_EQ(fresh.deviceID, "mirel.phone.compact");
    EXPECT_EQ(fresh.variantID, "default");
    EXPECT_FALSE(fresh.colorID || fresh.modelAssetID);
    EXPECT_EQ(fresh.transform, SceneDeviceTransform::identity());
    EXPECT_TRUE(fresh.screenContent.empty() && fresh.screenPresentations.empty() &&
                fresh.articulationValues.empty() && fresh.extensionFields.empty());

    SceneDeviceInstance workspace = SceneDeviceInstance::workspaceDefault();
    // With the device ID aligned, comparing whole records proves that the two defaults differ in
    // nothing else that equality covers.
    fresh.deviceID = "mirel.phone.standard";
    EXPECT_EQ(workspace, fresh);
}

}  // namespace
}  // namespace mirel::scene

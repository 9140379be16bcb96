/*
 * Pins the JSON form of scene operation payloads, in which an object holds one member named after
 * the case and that member holds the fields. Shared samples drive the checks that run over every
 * kind, while tables of literal text fix the exact encoding, the tolerated input and the decoding
 * failures. Text passes through the lossless codec in both directions, so the helpers cover the
 * codec and the payload conversion together. The remaining tests deal with non-finite numbers,
 * equality and hashing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "SceneOperationTestSamples.h"

namespace mirel::scene {
namespace {

using P = SceneOperationPayload;
using FailureKind = JSONDecodingFailure::Kind;

// Both the conversion to JSON and the writing of text happen here, so an exception from either
// step reaches the caller.
std::string encodeText(const P& payload) {
    return LosslessJSONValueCodec::encode(payload.toJSON());
}

// The path is the prefix for failure paths: with {"payload"}, a bad field is reported beneath
// "payload" as if the text were nested there.
P decodeText(std::string_view text, const JSONCodingPath& path = {}) {
    return P::fromJSON(LosslessJSONValueCodec::decode(text), path);
}

TEST(SceneOperationPayloadTest, EveryKindRoundTripsUnderItsCaseNameWithItsFieldKeys) {
    const std::vector<testing::PayloadSample> samples = testing::allPayloadSamples();
    // This must stop the test on a mismatch, because the loop uses the sample index to index the
    // list of kinds as well.
    ASSERT_EQ(samples.size(), kSceneOperationPayloadKindCount);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const P& payload = samples[index].payload;
        SCOPED_TRACE(std::string(payload.caseName()));
        // Samples must stand in the same order as the kinds. A kind inserted in the middle needs
        // its sample at the same position.
        EXPECT_EQ(payload.kindIndex(), index);
        EXPECT_EQ(payload.kind(), allSceneOperationPayloadKinds()[index]);

        const JSONValue encoded = payload.toJSON();
        const JSONObject& outer = *encoded.object();
        // The fatal assertions here guard the dereferences that follow: a missing member gives a
        // null pointer from find, and a member of another type has no object to iterate.
        ASSERT_EQ(outer.size(), 1U);
        const JSONValue* inner = outer.find(payload.caseName());
        ASSERT_NE(inner, nullptr);
        ASSERT_TRUE(inner->isObject());
        std::vector<std::string> keys;
        for (const auto& member : *inner->object()) {
            keys.push_back(member.first);
        }
        // Compared as ordered lists, so fieldKeys must follow the encoded key order. A sample
        // lists only keys that are really written, which excludes absent optional fields.
        EXPECT_EQ(keys, samples[index].fieldKeys);

        // The first round trip stays in memory; the second also writes and parses text, which
        // could expose a loss in number or string formatting.
        EXPECT_EQ(P::fromJSON(encoded), payload);
        EXPECT_EQ(decodeText(encodeText(payload)), payload);
    }
}

TEST(SceneOperationPayloadTest, ScalarCasesEncodeToTheirExactText) {
    struct Case {
        P payload;
        std::string text;
    };
    // Keys come out sorted, not in field order: DuplicateDevice{"d1", "d2"} writes newInstanceID,
    // the second field, first. An unnamed single value is stored under "_0", an empty optional is
    // left out instead of written as null, and whole doubles such as 110 have no decimal point.
    const std::vector<Case> cases{
        {P::RemoveBackgroundAudio{}, R"({"removeBackgroundAudio":{}})"},
        {P::SetTimelineDuration{12.5}, R"({"setTimelineDuration":{"_0":12.5}})"},
        {P::SetCameraFocusBlurEnabled{false}, R"({"setCameraFocusBlurEnabled":{"_0":false}})"},
        {P::ClearDirectionalLabels{"labels_1"},
         R"({"clearDirectionalLabels":{"setID":"labels_1"}})"},
        {P::ResetDirectionalLabelPlacement{"s"},
         R"({"resetDirectionalLabelPlacement":{"setID":"s"}})"},
        {P::UpdateBackgroundAudio{0.25, true},
         R"({"updateBackgroundAudio":{"muted":true,"volume":0.25}})"},
        {P::RemoveDevice{"d1"}, R"({"removeDevice":{"instanceID":"d1"}})"},
        {P::SetDeviceArticulation{"d1", "laptop", "lid", 110},
         R"({"setDeviceArticulation":{"articulationID":"lid","expectedDeviceID":"laptop","instanceID":"d1","value":110}})"},
        {P::SetDeviceColor{"d1", "phone", "silver"},
         R"({"setDeviceColor":{"colorID":"silver","expectedDeviceID":"phone","instanceID":"d1"}})"},
        {P::SetDeviceColor{"d1", "phone", std::nullopt},
         R"({"setDeviceColor":{"expectedDeviceID":"phone","instanceID":"d1"}})"},
        {P::DuplicateDevice{"d1", "d2", std::nullopt},
         R"({"duplicateDevice":{"newInstanceID":"d2","sourceInstanceID":"d1"}})"},
        {P::MoveCameraAnimationClip{"c1", "cam", 2.5},
         R"({"moveCameraAnimationClip":{"clipID":"c1","startTime":2.5,"targetCameraID":"cam"}})"},
        {P::ResizeCameraAnimationClip{"c1", "cam", 0.5, 4},
         R"({"resizeCameraAnimationClip":{"clipID":"c1","endTime":4,"startTime":0.5,"targetCameraID":"cam"}})"},
        {P::RemoveCameraAnimationClip{"c1", "cam"},
         R"({"removeCameraAnimationClip":{"clipID":"c1","targetCameraID":"cam"}})"},
        {P::RemoveDeviceTransformAnimationClip{"c1", "d1"},
         R"({"removeDeviceTransformAnimationClip":{"clipID":"c1","targetInstanceID":"d1"}})"},
        {P::RemoveDeviceArticulationAnimationClip{"c1", "d1", "lid"},
         R"({"removeDeviceArticulationAnimationClip":{"articulationID":"lid","clipID":"c1","targetInstanceID":"d1"}})"},
        {P::RemoveDeviceScreenScrollAnimationClip{"c1", "d1", "main"},
         R"({"removeDeviceScreenScrollAnimationClip":{"clipID":"c1","screenSlotID":"main","targetInstanceID":"d1"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Checking both directions against the literal text catches an encoder and decoder that
        // changed together, which a plain round trip would miss.
        EXPECT_EQ(encodeText(c.payload), c.text);
        EXPECT_EQ(decodeText(c.text), c.payload);
    }
}

TEST(SceneOperationPayloadTest, RecordFieldsUseTheRecordsOwnCodedForm) {
    // The fixed index depends on the sample order. If a kind is inserted before it, get() returns
    // null for the wrong case and the assertion below stops the test.
    const testing::PayloadSample sample = testing::allPayloadSamples()[19];  // setDeviceTransform
    const auto* setTransform = sample.payload.get<P::SetDeviceTransform>();
    ASSERT_NE(setTransform, nullptr);
    const JSONValue encoded = sample.payload.toJSON();
    // The nested transform must equal what the record's own toJSON() produces, so the payload adds
    // no second format for it.
    EXPECT_EQ(encoded.object()->at("setDeviceTransform").object()->at("transform"),
              setTransform->transform.toJSON());

    const P endpoint = P::UpdateCameraAnimationEndpoint{
        "c1", "cam", SceneCameraAnimationEndpoint::end, testing::sampleCamera("cam")};
    // The JSON value is held in a named variable because the reference taken next points into it;
    // a temporary would be gone by the time the fields are read.
    const JSONValue endpointJSON = endpoint.toJSON();
    const JSONObject& fields = *endpointJSON.object()->at("updateCameraAnimationEndpoint").object();
    EXPECT_EQ(fields.at("endpoint"), JSONValue("end"));
    EXPECT_EQ(fields.at("settings"), testing::sampleCamera("cam").toJSON());
}

TEST(SceneOperationPayloadTest, AcceptsUnknownKeysAndAbsentOptionalFields) {
    struct Case {
        std::string text;
        P expected;
    };
    // Unknown keys are tolerated at both levels as long as exactly one known case name remains:
    // aFutureKind beside setTimelineDuration is ignored. For optional fields, an absent key and an
    // explicit null both decode to an empty optional. An empty array is a valid list.
    const std::vector<Case> cases{
        {R"({"removeBackgroundAudio":{}})", P::RemoveBackgroundAudio{}},
        {R"({"removeBackgroundAudio":{"unexpected":1}})", P::RemoveBackgroundAudio{}},
        {R"({"setTimelineDuration":{"_0":3},"aFutureKind":{"x":1}})", P::SetTimelineDuration{3}},
        {R"({"setDeviceColor":{"instanceID":"d1","expectedDeviceID":"p"}})",
         P::SetDeviceColor{"d1", "p", std::nullopt}},
        {R"({"setDeviceColor":{"instanceID":"d1","expectedDeviceID":"p","colorID":null}})",
         P::SetDeviceColor{"d1", "p", std::nullopt}},
        {R"({"duplicateDevice":{"sourceInstanceID":"d1","newInstanceID":"d2"}})",
         P::DuplicateDevice{"d1", "d2", std::nullopt}},
        {R"({"duplicateDevice":{"sourceInstanceID":"d1","newInstanceID":"d2","newTransform":null}})",
         P::DuplicateDevice{"d1", "d2", std::nullopt}},
        {R"({"setDeviceTransforms":{"_0":[]}})", P::SetDeviceTransforms{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeText(c.text), c.expected);
    }
}

TEST(SceneOperationPayloadTest, DecodingFailuresCarryTheirKindAndCodingPath) {
    // The same message serves for no recognised case name and for more than one, because only
    // recognised names are counted.
    const std::string invalidKeyCount = "Invalid number of keys found, expected one.";
    struct Case {
        std::string text;
        FailureKind kind;
        JSONCodingPath path;
        std::optional<std::string> description;
    };
    // Three kinds are told apart: a missing required key is keyNotFound, a null where a value is
    // required is valueNotFound, and a value of the wrong JSON type is typeMismatch. A string of
    // the right type but with an unknown value, such as "middle", is dataCorrupted. Names are
    // matched case-sensitively, so SetTimelineDuration counts as no case at all. Array positions
    // appear in the path as text, for example "0". Where several fields are bad, the row fixes
    // which is reported first: endpoint comes before the empty settings.
    const std::vector<Case> cases{
        {"{}", FailureKind::typeMismatch, {"payload"}, invalidKeyCount},
        {R"({"setCanvas":{"_0":{}},"setTimelineDuration":{"_0":1}})",
         FailureKind::typeMismatch,
         {"payload"},
         invalidKeyCount},
        {R"({"aFutureKind":{}})", FailureKind::typeMismatch, {"payload"}, invalidKeyCount},
        {R"({"SetTimelineDuration":{"_0":1}})",
         FailureKind::typeMismatch,
         {"payload"},
         invalidKeyCount},
        {R"({"settimelineduration":{"_0":1}})",
         FailureKind::typeMismatch,
         {"payload"},
         invalidKeyCount},
        {"[]", FailureKind::typeMismatch, {"payload"}, std::nullopt},
        {"null", FailureKind::valueNotFound, {"payload"}, std::nullopt},
        {R"({"removeBackgroundAudio":true})",
         FailureKind::typeMismatch,
         {"payload", "removeBackgroundAudio"},
         std::nullopt},
        {R"({"removeBackgroundAudio":3})",
         FailureKind::typeMismatch,
         {"payload", "removeBackgroundAudio"},
         std::nullopt},
        {R"({"removeBackgroundAudio":null})",
         FailureKind::valueNotFound,
         {"payload", "removeBackgroundAudio"},
         std::nullopt},
        {R"({"setTimelineDuration":{"_0":"12"}})",
         FailureKind::typeMismatch,
         {"payload", "setTimelineDuration", "_0"},
         std::nullopt},
        {R"({"setTimelineDuration":12.5})",
         FailureKind::typeMismatch,
         {"payload", "setTimelineDuration"},
         std::nullopt},
        {R"({"setTimelineDuration":{}})",
         FailureKind::keyNotFound,
         {"payload", "setTimelineDuration", "_0"},
         std::nullopt},
        {R"({"setDeviceColor":{"expectedDeviceID":"p"}})",
         FailureKind::keyNotFound,
         {"payload", "setDeviceColor", "instanceID"},
         std::nullopt},
        {R"({"setDeviceColor":{"instanceID":"d1","expectedDeviceID":"p","colorID":7}})",
         FailureKind::typeMismatch,
         {"payload", "setDeviceColor", "colorID"},
         std::nullopt},
        {R"({"removeDevice":{"InstanceID":"d1"}})",
         FailureKind::keyNotFound,
         {"payload", "removeDevice", "instanceID"},
         std::nullopt},
        {R"({"removeDevice":{"instanceID":null}})",
         FailureKind::valueNotFound,
         {"payload", "removeDevice", "instanceID"},
         std::nullopt},
        {R"({"updateBackgroundAudio":{"volume":0.5,"muted":"yes"}})",
         FailureKind::typeMismatch,
         {"payload", "updateBackgroundAudio", "muted"},
         std::nullopt},
        {R"({"setDeviceTransforms":{"_0":[{"instanceID":"d1"}]}})",
         FailureKind::keyNotFound,
         {"payload", "setDeviceTransforms", "_0", "0", "transform"},
         std::nullopt},
        {R"({"setDeviceTransforms":{"_0":{}}})",
         FailureKind::typeMismatch,
         {"payload", "setDeviceTransforms", "_0"},
         std::nullopt},
        {R"({"updateCameraAnimationEndpoints":{"_0":[{"clipID":"c","targetCameraID":"t"}]}})",
         FailureKind::keyNotFound,
         {"payload", "updateCameraAnimationEndpoints", "_0", "0", "endpoint"},
         std::nullopt},
        {R"({"updateCameraAnimationEndpoints":{"_0":[1]}})",
         FailureKind::typeMismatch,
         {"payload", "updateCameraAnimationEndpoints", "_0", "0"},
         std::nullopt},
        {R"({"updateCameraAnimationEndpoint":{"clipID":"c","targetCameraID":"t","endpoint":"middle","settings":{}}})",
         FailureKind::dataCorrupted,
         {"payload", "updateCameraAnimationEndpoint", "endpoint"},
         std::nullopt},
        {R"({"setCanvas":{"_0":{"width":"wide"}}})",
         FailureKind::typeMismatch,
         {"payload", "setCanvas", "_0", "width"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // If decoding returns, the next line records a failure without ending the loop, so the
            // remaining rows are still checked.
            decodeText(c.text, {"payload"});
            ADD_FAILURE() << "decoded";
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, c.kind);
            EXPECT_EQ(failure.codingPath, c.path);
            // The wording is compared only for rows that supply it; for the others the kind and
            // path are enough.
            if (c.description) {
                EXPECT_EQ(failure.description, *c.description);
            }
        }
    }
}

TEST(SceneOperationPayloadTest, NonFiniteNumbersCannotBeWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The bad number sits in a different place in each payload: the sole value, a first field, a
    // last field after valid ones, and a scalar beside a nested record. NaN and both infinities
    // are covered.
    const std::vector<P> payloads{
        P::SetTimelineDuration{nan},
        P::UpdateBackgroundAudio{infinity, false},
        P::ResizeCameraAnimationClip{"c1", "cam", 0, nan},
        P::CreateCameraAnimationClip{testing::sampleCameraClip("c1"), -infinity},
    };
    for (const P& payload : payloads) {
        SCOPED_TRACE(std::string(payload.caseName()));
        // JSON has no notation for these values, so encoding must throw instead of writing a
        // substitute such as null or zero.
        EXPECT_THROW(encodeText(payload), JSONEncodingFailure);
    }
}

TEST(SceneOperationPayloadTest, EqualityAndHashFollowCaseAndFields) {
    const P clear = P::ClearDirectionalLabels{"labels_1"};
    EXPECT_EQ(clear, P(P::ClearDirectionalLabels{"labels_1"}));
    // Equal payloads must hash equally, or a lookup in an unordered container could miss an entry
    // that is present.
    EXPECT_EQ(clear.hash(), P(P::ClearDirectionalLabels{"labels_1"}).hash());
    EXPECT_NE(clear, P(P::ClearDirectionalLabels{"labels_2"}));
    // Same fields under another case are another payload.
    EXPECT_NE(clear, P(P::ResetDirectionalLabelPlacement{"labels_1"}));
    // Unequal values may in general share a hash, but this pair must not: both hold only
    // "labels_1", so the hash has to take in the case as well as the fields.
    EXPECT_NE(clear.hash(), P(P::ResetDirectionalLabelPlacement{"labels_1"}).hash());

    // The copy is rebuilt from JSON, so its strings and lists are separate objects. Equal hashes
    // then show that the hash depends on contents and not on addresses, for each sample, and that
    // std::hash can be used with payloads.
    for (const testing::PayloadSample& sample : testing::allPayloadSamples()) {
        const P copy = P::fromJSON(sample.payload.toJSON());
        EXPECT_EQ(std::hash<P>{}(copy), std::hash<P>{}(sample.payload))
            << sample.payload.caseName();
    }
}

}  // namespace
}  // namespace mirel::scene

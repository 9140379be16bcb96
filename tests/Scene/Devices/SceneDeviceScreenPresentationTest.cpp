/*
 * Covers the presentation of content on a device screen: how it is read, written, validated and
 * normalised, together with its trim range, audio volume and enclosing target. Two JSON forms are
 * exercised. The storage form is read leniently, returns nothing when unusable and keeps unknown
 * keys beside the known ones; the coded form throws on bad input and nests unknown keys under
 * extensionFields. Reading the storage form also runs the screen validator, so the rules in the
 * validation table decide which stored data can be loaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenVideoAudioValidator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Scene/Devices/DeviceTestRecords.h"
#include "Scene/Devices/DeviceTestSupport.h"

namespace mirel::scene {
namespace {

using testing::json;
using testing::screenImage;
using testing::screenVideo;
using testing::videoPresentation;
using Orientation = SceneDeviceScreenOrientation;
using Policy = SceneDeviceScreenOrientationPolicy;

// Returns an empty optional both for a malformed shape and for a well-formed presentation that
// breaks a validator rule.
std::optional<SceneDeviceScreenPresentation> read(std::string_view text) {
    return SceneDeviceScreenPresentation::fromStorageValue(json(text));
}

TEST(SceneDeviceScreenPresentationTest, ReadingFillsLenientDefaults) {
    struct Case {
        const char* stored;
        Policy policy;
        double volume;
    };
    // Without a usable policy the screen is fixed to its stored orientation. A policy of the wrong
    // type, such as 3 or null, counts as missing, and so does a volume that is not a number, which
    // becomes 1.0. Null stands for an absent optional member.
    std::vector<Case> cases{
        {R"({"orientation":"landscape"})", Policy::landscape, 1.0},
        {R"({"orientation":"landscape","orientationPolicy":3})", Policy::landscape, 1.0},
        {R"({"orientation":"portrait","orientationPolicy":null})", Policy::portrait, 1.0},
        {R"({"orientation":"portrait","orientationPolicy":"automatic","videoAudioVolume":"x"})",
         Policy::automatic, 1.0},
        {R"({"orientation":"portrait","automaticOrientation":null,"media":null,"videoTrim":null})",
         Policy::portrait, 1.0},
    };
    for (const Case& testCase : cases) {
        std::optional<SceneDeviceScreenPresentation> presentation = read(testCase.stored);
        ASSERT_TRUE(presentation.has_value()) << testCase.stored;
        EXPECT_EQ(presentation->orientationPolicy, testCase.policy) << testCase.stored;
        EXPECT_EQ(presentation->videoAudioVolume, testCase.volume) << testCase.stored;
        EXPECT_FALSE(presentation->media || presentation->videoTrim ||
                     presentation->automaticOrientation);
    }
}

TEST(SceneDeviceScreenPresentationTest, UnreadableStoredPresentations) {
    // Leniency has limits: a policy that is a string but not a known name is refused, whereas a
    // policy of the wrong type falls back. For automaticOrientation only null or a missing key
    // means absent, so the number 1 makes the whole presentation unreadable. An empty videoTrim
    // object is refused as well, since it lacks its bounds.
    const char* unreadable[] = {
        R"([])",
        R"({})",
        R"({"orientation":"upside"})",
        R"({"orientation":1})",
        R"({"orientation":"portrait","orientationPolicy":"sideways"})",
        R"({"orientation":"portrait","automaticOrientation":"sideways"})",
        R"({"orientation":"portrait","automaticOrientation":1})",
        R"({"orientation":"portrait","videoTrim":{}})",
        R"({"orientation":"portrait","videoTrim":[]})",
        R"({"orientation":"portrait","media":"asset_a"})",
        // Readable shape, but the screen validator refuses it.
        R"({"orientation":"landscape","orientationPolicy":"portrait"})",
        R"({"orientation":"portrait","videoAudioVolume":0.5})",
    };
    for (const char* stored : unreadable) {
        EXPECT_FALSE(read(stored).has_value()) << stored;
    }
}

TEST(SceneDeviceScreenPresentationTest, WritingSetsEveryKeyAndKeepsUnknownOnes) {
    std::optional<SceneDeviceScreenPresentation> presentation =
        read(R"({"orientation":"portrait","orientationPolicy":"automatic","future":{"a":1}})");
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->extensionFields, testing::jsonObject(R"({"future":{"a":1}})"));
    JSONValue stored = presentation->storageValue();
    // Absent members are written as explicit nulls here, unlike in the coded form, which omits
    // them. The unknown key returns to the top level, where it was read.
    EXPECT_EQ(stored, json(R"({"orientation":"portrait","orientationPolicy":"automatic",
        "automaticOrientation":null,"media":null,"videoTrim":null,"videoAudioVolume":1,
        "future":{"a":1}})"));
}

TEST(SceneDeviceScreenPresentationTest, VideoPresentationSurvivesAWriteAndRead) {
    SceneDeviceScreenPresentation presentation = videoPresentation("asset_clip");
    // The earlier stored value acts as a base for the new one. Its start of 9 gives way to 0.5,
    // while editorHint and legacy, which the presentation knows nothing about, must survive the
    // write.
    JSONValue previous = json(R"({"videoTrim":{"sourceStartSeconds":9,"editorHint":"keep"},
        "legacy":true})");
    JSONValue stored = presentation.storageValue(&previous);
    const JSONObject& object = *stored.object();
    EXPECT_EQ(object.at("legacy"), JSONValue(true));
    EXPECT_EQ(object.at("videoTrim"),
              json(R"({"sourceStartSeconds":0.5,"sourceEndSeconds":2.25,"editorHint":"keep"})"));
    std::optional<SceneDeviceScreenPresentation> reread =
        SceneDeviceScreenPresentation::fromStorageValue(stored);
    ASSERT_TRUE(reread);
    // Reading turns the surviving legacy key into an extension field, so the original needs it too
    // before the two can match. The editorHint inside the trim needs no such step, as it plays no
    // part in the comparison.
    presentation.extensionFields.set("legacy", true);
    EXPECT_EQ(*reread, presentation);
}

TEST(SceneDeviceScreenPresentationTest, CodedFormRoundTripsAndDefaults) {
    SceneDeviceScreenPresentation presentation = videoPresentation("asset_clip");
    presentation.extensionFields.set("note", "n");
    EXPECT_EQ(SceneDeviceScreenPresentation::fromJSON(
                  json(LosslessJSONValueCodec::encode(presentation.toJSON()))),
              presentation);

    // The empty extension object is still written, although the absent optional members are left
    // out.
    JSONValue empty = SceneDeviceScreenPresentation::portrait().toJSON();
    EXPECT_FALSE(empty.object()->contains("media"));
    EXPECT_FALSE(empty.object()->contains("videoTrim"));
    EXPECT_FALSE(empty.object()->contains("automaticOrientation"));
    EXPECT_EQ(empty.object()->at("extensionFields"), JSONValue(JSONObject{}));

    // Orientation alone is enough for decoding; the policy follows it and the volume starts at
    // full, as in the storage form.
    SceneDeviceScreenPresentation minimal =
        SceneDeviceScreenPresentation::fromJSON(json(R"({"orientation":"landscape"})"));
    EXPECT_EQ(minimal.orientationPolicy, Policy::landscape);
    EXPECT_EQ(minimal.videoAudioVolume, 1.0);
    EXPECT_TRUE(minimal.extensionFields.empty());

    // A missing or unknown orientation throws here, where reading the storage form would return an
    // empty optional.
    EXPECT_THROW(
        SceneDeviceScreenPresentation::fromJSON(json(R"({"orientationPolicy":"automatic"})")),
        JSONDecodingFailure);
    EXPECT_THROW(SceneDeviceScreenPresentation::fromJSON(json(R"({"orientation":"tilted"})")),
                 JSONDecodingFailure);
}

// Describes one edit to a valid landscape video presentation and the failure it must cause. The
// code is compared only when a message is given.
struct ValidationCase {
    const char* name;
    std::function<void(SceneDeviceScreenPresentation&)> change;
    const char* message = nullptr;  // nullptr: valid
    const char* code = "invalid_device";
};

TEST(SceneDeviceScreenPresentationTest, ValidatorRulesInTheirOrder) {
    std::vector<ValidationCase> cases{
        {"64 extension fields",
         [](auto& p) {
             // The limit is inclusive: 64 fields pass and the 65th in the next case is refused.
             for (int i = 0; i < 64; ++i)
                 p.extensionFields.set("k" + std::to_string(i), i);
         }},
        {"65 extension fields",
         [](auto& p) {
             for (int i = 0; i < 65; ++i)
                 p.extensionFields.set("k" + std::to_string(i), i);
         },
         "The stored device screen settings are invalid."},
        {"portrait policy on a landscape screen",
         [](auto& p) { p.orientationPolicy = Policy::portrait; },
         "The stored device screen orientation is invalid."},
        {"settled orientation differing under the automatic policy",
         [](auto& p) { p.automaticOrientation = Orientation::portrait; },
         "The stored automatic screen orientation is invalid."},
        {"settled orientation differing under a fixed policy",
         [](auto& p) {
             // The same mismatch as in the case above is accepted, because a settled orientation
             // is held against the screen only while the policy is automatic.
             p.orientationPolicy = Policy::landscape;
             p.automaticOrientation = Orientation::portrait;
         }},
        {"settled orientation without media",
         [](auto& p) {
             // Trim and volume are reset along with the media, since either would break a rule of
             // its own on an empty screen and hide the one under test.
             p.media.reset();
             p.videoTrim.reset();
             p.videoAudioVolume = 1;
         },
         "The stored automatic screen orientation is invalid."},
        {"media refused by the media validator",
         [](auto& p) { p.media->reference.assetID = "not-an-asset"; },
         "The background media settings are outside Mirel's supported range.",
         "invalid_background"},
        {"video starting later on the timeline",
         [](auto& p) { p.media->videoPlayback->timelineStartSeconds = 0.5; },
         "A device screen video must begin at the start of the project timeline."},
        {"trim on an image",
         [](auto& p) {
             // The trim stays from the starting presentation and is what must fail. The volume is
             // raised to full because a reduced one is not allowed on an image either.
             p.media = screenImage("asset_still");
             p.videoAudioVolume = 1;
         },
         "A device screen video trim requires imported video media."},
        {"trim shorter than a grid step",
         [](auto& p) {
             // The grid has 600 steps per second, so one step is about 0.00167 seconds and 0.001
             // falls short of it.
             p.videoTrim = {0, 0.001};
         },
         "The device screen video trim range is invalid."},
        {"trim of exactly one grid step",
         [](auto& p) {
             // The lower bound is inclusive, so a trim of a single step is valid.
             p.videoTrim = {0, 1.0 / 600};
         }},
        {"volume above full", [](auto& p) { p.videoAudioVolume = 1.5; },
         "The device screen video audio volume is invalid."},
        {"reduced volume on an empty screen",
         [](auto& p) {
             // Replacing the whole presentation removes media, trim and settled orientation at
             // once, which leaves the volume as the only thing to object to.
             p = SceneDeviceScreenPresentation::portrait();
             p.videoAudioVolume = 0.5;
         },
         "A device screen video audio volume requires imported video media."},
        {"full volume on an empty screen",
         [](auto& p) { p = SceneDeviceScreenPresentation::portrait(); }},
        {"reduced volume on an image",
         [](auto& p) {
             // The reduced volume comes from the starting presentation. The trim has to go, or its
             // own rule about video media could be reported instead.
             p.media = screenImage("asset_still");
             p.videoTrim.reset();
         },
         "A device screen video audio volume requires imported video media."},
    };
    for (const ValidationCase& testCase : cases) {
        // Built anew for each case so that one edit cannot leak into the next.
        SceneDeviceScreenPresentation presentation = videoPresentation("asset_clip");
        testCase.change(presentation);
        // The inner comparison matters for valid cases, where validation must hand back the
        // presentation unchanged. In the others the validator throws before anything is compared,
        // and domainFailure captures the failure.
        auto failure = testing::domainFailure(
            [&] { EXPECT_EQ(SceneDeviceScreenValidator::validated(presentation), presentation); });
        if (testCase.message == nullptr) {
            // Reading failure->message is fine although the optional is normally empty: the
            // streamed part is evaluated only when the expectation fails, and then a failure is
            // present.
            EXPECT_FALSE(failure.has_value()) << testCase.name << ": " << failure->message;
            continue;
        }
        // Must be an ASSERT, because the lines after it dereference the optional.
        ASSERT_TRUE(failure.has_value()) << testCase.name;
        EXPECT_EQ(failure->message, testCase.message) << testCase.name;
        EXPECT_EQ(toString(failure->code), testCase.code) << testCase.name;
    }
}

TEST(SceneDeviceScreenPresentationTest, ScreenFailuresAreNotRetryable) {
    SceneDeviceScreenPresentation presentation;
    // A fixed policy that contradicts the orientation is the simplest way to provoke a screen
    // failure; the flags and the suggested action are what count here.
    presentation.orientation = Orientation::landscape;
    presentation.orientationPolicy = Policy::portrait;
    auto failure =
        testing::domainFailure([&] { SceneDeviceScreenValidator::validated(presentation); });
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->retryable);
    EXPECT_TRUE(failure->projectUnchanged);
    EXPECT_EQ(failure->suggestedAction, "Reload the device and choose its screen again.");
}

TEST(SceneDeviceScreenPresentationTest, ScreenMapLimitsAndIdentifiers) {
    using Screens = std::map<std::string, SceneDeviceScreenPresentation>;
    // Sixteen surfaces is the largest accepted map. Keys run from slot0 to slot15, so adding
    // slot16 to a copy makes the seventeenth.
    Screens sixteen;
    for (int index = 0; index < 16; ++index) {
        sixteen["slot" + std::to_string(index)] = SceneDeviceScreenPresentation::portrait();
    }
    EXPECT_EQ(SceneDeviceScreenValidator::validated(sixteen), sixteen);
    Screens seventeen = sixteen;
    seventeen["slot16"] = SceneDeviceScreenPresentation::portrait();
    EXPECT_DOMAIN_FAILURE(SceneDeviceScreenValidator::validated(seventeen), "invalid_device",
                          "The device has too many screen surfaces.");

    const char* identifierMessage = "A device screen identifier is invalid.";
    EXPECT_NO_THROW(SceneDeviceScreenValidator::validateIdentifier(std::string(1024, 's')));
    for (std::string bad : {std::string(1025, 's'), std::string(), std::string("pri\tmary"),
                            std::string("pri\nmary"), std::string("a\u200Bb")}) {
        EXPECT_DOMAIN_FAILURE(SceneDeviceScreenValidator::validateIdentifier(bad), "invalid_device",
                              identifierMessage);
    }
    // Validating a map also checks its keys, not just the presentations stored under them.
    EXPECT_DOMAIN_FAILURE(
        SceneDeviceScreenValidator::validated(Screens{{"a\tb", SceneDeviceScreenPresentation{}}}),
        "invalid_device", identifierMessage);
}

TEST(SceneDeviceScreenPresentationTest, TrimValidationAndNormalisation) {
    const char* rangeMessage = "The device screen video trim range is invalid.";
    const char* sourceMessage = "The device screen video trim exceeds the source duration.";
    double nan = std::nan("");
    // In turn: shorter than a grid step, negative start, end past the upper limit, NaN, and end
    // before start. The limit itself, 86400, is accepted below.
    for (SceneVideoTrimRange bad :
         std::vector<SceneVideoTrimRange>{{0, 0.001}, {-1, 2}, {1, 86400.5}, {nan, 1}, {2, 1}}) {
        EXPECT_DOMAIN_FAILURE(SceneVideoTrimRangeValidator::validated(bad), "invalid_device",
                              rangeMessage);
    }
    EXPECT_NO_THROW(SceneVideoTrimRangeValidator::validated({0, 86400}));

    EXPECT_NO_THROW(SceneVideoTrimRangeValidator::validated({1, 10}, 10));
    // An end equal to the duration is allowed, but 9.99 is too short for it. The other three are
    // unusable as durations, and that is reported with the source message although the range
    // itself is fine.
    for (double duration : {9.99, 0.0, 86400.5, nan}) {
        EXPECT_DOMAIN_FAILURE(SceneVideoTrimRangeValidator::validated({1, 10}, duration),
                              "invalid_device", sourceMessage);
    }

    // 10.0008 seconds is 6000.48 steps, which rounds to 6000 and fits the source exactly. The
    // 10.001 further down is 6000.6 steps; it rounds to 6001, past the end, and is refused.
    EXPECT_EQ(SceneVideoTrimRangeValidator::normalized({1, 10.0008}, 10),
              (SceneVideoTrimRange{1, 10}));
    // 0.0025 seconds is 1.5 steps, and the tie goes up to 2.
    EXPECT_EQ(SceneVideoTrimRangeValidator::normalized({0.0025, 5}, 10).sourceStartSeconds,
              2.0 / 600);
    EXPECT_DOMAIN_FAILURE(SceneVideoTrimRangeValidator::normalized({1, 10.001}, 10),
                          "invalid_device", sourceMessage);
    for (double duration : {0.0, 86400.5}) {
        EXPECT_DOMAIN_FAILURE(SceneVideoTrimRangeValidator::normalized({0, 0.1}, duration),
                              "invalid_device", sourceMessage);
    }
    // Both ends land on step 600, since 1.0005 seconds is 600.3 steps. The range is then empty, so
    // a trim that is valid in order can still fail after rounding.
    EXPECT_DOMAIN_FAILURE(SceneVideoTrimRangeValidator::normalized({1, 1.0005}, 10),
                          "invalid_device", rangeMessage);
}

TEST(SceneDeviceScreenPresentationTest, VolumeNormalisation) {
    // Volumes snap to multiples of 0.000001. Half a step goes up to one, 0.4 of a step drops to
    // zero, and 0.4999996 is 499999.6 steps, which becomes 0.5.
    EXPECT_EQ(SceneDeviceScreenVideoAudioValidator::normalized(0.0000005), 0.000001);
    EXPECT_EQ(SceneDeviceScreenVideoAudioValidator::normalized(0.0000004), 0.0);
    EXPECT_EQ(SceneDeviceScreenVideoAudioValidator::normalized(0.4999996), 0.5);
    EXPECT_EQ(SceneDeviceScreenVideoAudioValidator::normalized(1.0), 1.0);
    double silent = SceneDeviceScreenVideoAudioValidator::normalized(-0.0);
    EXPECT_EQ(silent, 0.0);
    // The comparison above cannot tell -0.0 from 0.0, so the sign is checked separately.
    EXPECT_FALSE(std::signbit(silent));
    // 1.0000001 would round to exactly 1.0, so its refusal shows that the range is checked on the
    // raw value and not on the rounded one.
    for (double bad : {1.0000001, -0.1, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_DOMAIN_FAILURE(SceneDeviceScreenVideoAudioValidator::normalized(bad),
                              "invalid_device", "The device screen video audio volume is invalid.");
    }
}

TEST(SceneDeviceScreenPresentationTest, TargetStorageAndCodedForms) {
    SceneDeviceScreenTarget target{"device_a", "mirel.device.phone", "primary",
                                   videoPresentation("asset_clip")};
    JSONValue stored = target.storageValue();
    EXPECT_EQ(stored.object()->size(), 4u);
    // Comparing the optional directly with the target also fails cleanly if nothing was read, with
    // no dereference needed.
    EXPECT_EQ(SceneDeviceScreenTarget::fromStorageValue(&stored), target);
    EXPECT_EQ(SceneDeviceScreenTarget::fromJSON(target.toJSON()), target);
    // A null pointer stands for a value that is not there and reads as no target.
    EXPECT_FALSE(SceneDeviceScreenTarget::fromStorageValue(nullptr));

    JSONObject badSlot = *stored.object();
    // The empty slot identifier breaks the same rule that validateIdentifier enforces for screen
    // maps, and the entire target is dropped.
    badSlot.set("screenSlotID", "");
    JSONValue badSlotValue = badSlot;
    EXPECT_FALSE(SceneDeviceScreenTarget::fromStorageValue(&badSlotValue));

    JSONObject badPresentation = *stored.object();
    // A volume of 0 is within range but needs video media, which this presentation lacks. An
    // invalid presentation makes the enclosing target unreadable as well.
    badPresentation.set("presentation", json(R"({"orientation":"portrait","videoAudioVolume":0})"));
    JSONValue badPresentationValue = badPresentation;
    EXPECT_FALSE(SceneDeviceScreenTarget::fromStorageValue(&badPresentationValue));

    JSONObject missingDevice = *stored.object();
    missingDevice.erase("expectedDeviceID");
    // Decoding the coded form reports the missing key by throwing instead of returning an empty
    // optional.
    EXPECT_THROW(SceneDeviceScreenTarget::fromJSON(missingDevice), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene

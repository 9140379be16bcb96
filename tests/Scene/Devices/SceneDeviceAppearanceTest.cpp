/*
 * Checks how device appearance settings are read from a document's extension fields, validated and
 * written back. The projection's settings call reads the stored section, and applying merges
 * changed settings into a copy of the document. Bad structure and out-of-range values share one
 * failure code but differ in message, so the tests compare both. The coded form made by toJSON is
 * tested separately, as it is stricter about missing members than the stored section.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Scene/Devices/DeviceTestSupport.h"

namespace mirel::scene {
namespace {

using testing::json;

constexpr const char* kMalformed = "The stored device appearance is malformed.";
constexpr const char* kInvalid = "The device appearance settings are invalid.";
constexpr const char* kSection = "deviceAppearance";

SceneDocument documentWithSection(std::optional<JSONValue> section) {
    SceneDocument document;
    document.projectID = "project_appearance";
    // An unrelated root key, there to reveal a write that disturbs its neighbours.
    document.extensionFields.set("otherRootKey", 5);
    if (section) {
        document.extensionFields.set(kSection, *section);
    }
    return document;
}

// A complete stored section with one member replaced or, for a null `value`, removed.
JSONValue sectionWith(const std::string& key, std::optional<JSONValue> value) {
    // Every member here differs from the workspace default, so a member that the reader skipped
    // would show up as a mismatch.
    JSONObject section = testing::jsonObject(R"({"clayEnabled":true,"colorOverrideEnabled":true,
        "clayColor":{"red":0.25,"green":0.5,"blue":1,"alpha":0.75},"shadowStyle":"long",
        "shadowWeight":0.5,"glassReflectionsEnabled":false})");
    // An empty optional removes the member, whereas JSONValue(nullptr) stores a JSON null. The
    // malformed cases depend on that difference.
    if (value) {
        section.set(key, *value);
    } else {
        section.erase(key);
    }
    return section;
}

TEST(SceneDeviceAppearanceTest, MissingSectionReadsAsDefaultAndGainsAllMembersOnWrite) {
    SceneDocument document = documentWithSection(std::nullopt);
    EXPECT_EQ(SceneDeviceAppearanceProjection::settings(document),
              SceneDeviceAppearanceSettings::workspaceDefault());
    // Even default settings are written out in full, not left implicit.
    SceneDocument written = SceneDeviceAppearanceProjection::applying(
        SceneDeviceAppearanceSettings::workspaceDefault(), document);
    EXPECT_EQ(written.extensionFields.at(kSection),
              json(R"({"clayEnabled":false,"colorOverrideEnabled":false,
        "clayColor":{"red":0,"green":0,"blue":0,"alpha":1},"shadowStyle":"longAndSmooth",
        "shadowWeight":1,"glassReflectionsEnabled":true})"));
    // With the section taken out again the document must equal the original, which proves that the
    // write touched nothing else.
    written.extensionFields.erase(kSection);
    EXPECT_EQ(written, document);
}

TEST(SceneDeviceAppearanceTest, ReadingAStoredSection) {
    SceneDeviceAppearanceSettings expected;
    expected.clayEnabled = true;
    expected.colorOverrideEnabled = true;
    expected.clayColor = {0.25, 0.5, 1, 0.75};
    expected.shadowStyle = SceneDeviceShadowStyle::long_;
    expected.shadowWeight = 0.5;
    expected.glassReflectionsEnabled = false;
    // Replacing the weight with the value it already has gives the unmodified section.
    EXPECT_EQ(SceneDeviceAppearanceProjection::settings(
                  documentWithSection(sectionWith("shadowWeight", JSONValue(0.5)))),
              expected);

    struct Case {
        const char* name;
        std::string key;
        std::optional<JSONValue> value;
        std::function<void(SceneDeviceAppearanceSettings&)> expect;
    };
    // A missing colour override reads as false, while other missing members are malformed. The
    // weight may be stored as an integer, a double or a raw token such as 1.000, and 1.5 is still
    // within range. An unknown colour member does not affect the settings read.
    std::vector<Case> cases{
        {"no colour override", "colorOverrideEnabled", std::nullopt,
         [](auto& s) { s.colorOverrideEnabled = false; }},
        {"integer weight", "shadowWeight", JSONValue::signedInteger(1),
         [](auto& s) { s.shadowWeight = 1; }},
        {"exact token weight", "shadowWeight", JSONValue::rawNumber("1.000"),
         [](auto& s) { s.shadowWeight = 1; }},
        {"weight of 1.5", "shadowWeight", JSONValue(1.5), [](auto& s) { s.shadowWeight = 1.5; }},
        {"weight of negative zero", "shadowWeight", JSONValue(-0.0),
         [](auto& s) { s.shadowWeight = 0; }},
        {"extra colour member", "clayColor",
         json(R"({"red":0.25,"green":0.5,"blue":1,"alpha":0.75,"space":"p3"})"), [](auto&) {}},
    };
    for (const Case& testCase : cases) {
        // Starts from a fresh copy, so one case's change cannot leak into the next.
        SceneDeviceAppearanceSettings want = expected;
        testCase.expect(want);
        EXPECT_EQ(SceneDeviceAppearanceProjection::settings(
                      documentWithSection(sectionWith(testCase.key, testCase.value))),
                  want)
            << testCase.name;
    }
}

TEST(SceneDeviceAppearanceTest, MalformedAndInvalidSections) {
    struct Case {
        const char* name;
        JSONValue section;
        const char* message;
    };
    // Missing members, wrong types and an unknown style are malformed. The last two cases have the
    // right structure but pass a limit slightly, 1.5000001 against 1.5 and 1.0000001 against 1,
    // and so get the other message.
    std::vector<Case> cases{
        {"not an object", JSONArray{}, kMalformed},
        {"override as text", sectionWith("colorOverrideEnabled", JSONValue("yes")), kMalformed},
        {"override null", sectionWith("colorOverrideEnabled", JSONValue(nullptr)), kMalformed},
        {"no clay flag", sectionWith("clayEnabled", std::nullopt), kMalformed},
        {"colour without alpha", sectionWith("clayColor", json(R"({"red":0,"green":0,"blue":0})")),
         kMalformed},
        {"unknown style", sectionWith("shadowStyle", JSONValue("dramatic")), kMalformed},
        {"weight as text", sectionWith("shadowWeight", JSONValue("1")), kMalformed},
        {"no reflections flag", sectionWith("glassReflectionsEnabled", std::nullopt), kMalformed},
        {"weight above 1.5", sectionWith("shadowWeight", JSONValue(1.5000001)), kInvalid},
        {"channel above 1",
         sectionWith("clayColor", json(R"({"red":1.0000001,"green":0,"blue":0,"alpha":1})")),
         kInvalid},
    };
    // The macro asserts that something was thrown, so the first case that throws nothing ends the
    // whole test.
    for (const Case& testCase : cases) {
        EXPECT_DOMAIN_FAILURE(
            SceneDeviceAppearanceProjection::settings(documentWithSection(testCase.section)),
            "invalid_device_appearance", testCase.message);
    }
    // The two failures advise differently: a malformed section cannot be retried, while invalid
    // settings can be, by choosing other values.
    auto malformed = SceneDeviceAppearanceProjection::malformedFailure();
    EXPECT_FALSE(malformed.retryable);
    EXPECT_EQ(malformed.suggestedAction, "Reopen or re-import a valid Mirel project.");
    auto invalid = SceneDeviceAppearanceValidator::invalidSettingsFailure();
    EXPECT_TRUE(invalid.retryable);
    EXPECT_TRUE(invalid.projectUnchanged);
    EXPECT_EQ(invalid.suggestedAction, "Choose valid clay, shadow, and reflection values.");
}

TEST(SceneDeviceAppearanceTest, WritingKeepsUnknownMembersAndMergesExtensions) {
    // Places unknown members at two levels: space inside the colour, legacyGlow and studio beside
    // the known members.
    JSONObject section = *sectionWith("clayColor", json(R"({"red":0,"green":0,"blue":0,
        "alpha":1,"space":"p3"})"))
                              .object();
    section.set("legacyGlow", 3);
    section.set("studio", "kept");
    SceneDocument document = documentWithSection(JSONValue(section));

    SceneDeviceAppearanceSettings settings = SceneDeviceAppearanceProjection::settings(document);
    // Only the section's own unknown members surface here; the colour's extra member does not.
    EXPECT_EQ(settings.extensionFields, testing::jsonObject(R"({"legacyGlow":3,"studio":"kept"})"));
    // Erasing a field from the settings does not delete it from the document. Writing merges, so
    // studio survives below while the changed legacyGlow replaces the stored 3.
    settings.extensionFields.erase("studio");
    settings.extensionFields.set("legacyGlow", 4);
    settings.clayColor.red = 0.5;
    settings.shadowWeight = 1.25;

    SceneDocument written = SceneDeviceAppearanceProjection::applying(settings, document);
    const JSONObject& stored = *written.extensionFields.at(kSection).object();
    EXPECT_EQ(stored.at("legacyGlow"), JSONValue(4));
    EXPECT_EQ(stored.at("studio"), JSONValue("kept"));
    // The colour is merged member by member as well: red changes and space stays. Writing a whole
    // new colour object would lose it.
    EXPECT_EQ(stored.at("clayColor"),
              json(R"({"red":0.5,"green":0,"blue":0,"alpha":1,"space":"p3"})"));
    EXPECT_EQ(stored.at("shadowWeight"), JSONValue(1.25));
    EXPECT_EQ(written.extensionFields.at("otherRootKey"), JSONValue(5));

    // A stored section that is not an object is refused rather than overwritten.
    EXPECT_DOMAIN_FAILURE(
        SceneDeviceAppearanceProjection::applying(settings, documentWithSection(JSONValue(true))),
        "invalid_device_appearance", kMalformed);
    // Writing validates the settings as well, so NaN is refused although the document's stored
    // section is readable.
    settings.shadowWeight = std::nan("");
    EXPECT_DOMAIN_FAILURE(SceneDeviceAppearanceProjection::applying(settings, document),
                          "invalid_device_appearance", kInvalid);
}

// A scalar whose own depth is `depth` when the field's value sits at depth 1.
JSONValue atDepth(int depth) {
    // Depth 1 is the bare scalar and each further level wraps it in one array, so depth 3 gives
    // [[1]] and depth 32 has 31 arrays.
    JSONValue value = 1;
    for (int level = 1; level < depth; ++level) {
        value = JSONArray{value};
    }
    return value;
}

// Keys k0, k1 and so on are distinct, so the object holds exactly count members.
JSONObject fieldsWithKeys(int count) {
    JSONObject object;
    for (int index = 0; index < count; ++index) {
        object.set("k" + std::to_string(index), index);
    }
    return object;
}

TEST(SceneDeviceAppearanceTest, ValidatorBoundsExtensionFields) {
    struct Case {
        const char* name;
        JSONObject extensions;
        bool valid;
    };
    std::vector<Case> cases{
        {"256 fields", fieldsWithKeys(256), true},
        {"257 fields", fieldsWithKeys(257), false},
        {"stored key", JSONObject{{"shadowWeight", 1}}, false},
        {"key of 180 characters", JSONObject{{std::string(180, 'k'), 1}}, true},
        {"key of 181 characters", JSONObject{{std::string(181, 'k'), 1}}, false},
        {"key with a tab", JSONObject{{"a\tb", 1}}, false},
        {"nested key with a format character", JSONObject{{"o", JSONObject{{"a\u200Eb", 1}}}},
         false},
        {"array of 256", JSONObject{{"a", JSONArray(256, JSONValue(1))}}, true},
        {"array of 257", JSONObject{{"a", JSONArray(257, JSONValue(1))}}, false},
        {"string of 16,384 bytes", JSONObject{{"s", std::string(16384, 's')}}, true},
        {"string of 16,385 bytes", JSONObject{{"s", std::string(16385, 's')}}, false},
        {"scalar at depth 32", JSONObject{{"d", atDepth(32)}}, true},
        {"scalar at depth 33", JSONObject{{"d", atDepth(33)}}, false},
        {"token of 129 bytes", JSONObject{{"n", JSONValue::rawNumber("9" + std::string(128, '0'))}},
         false},
        {"token with a leading zero", JSONObject{{"n", JSONValue::rawNumber("01.5")}}, false},
        {"big integers", JSONObject{{"n", JSONValue::unsignedInteger(~0ULL)}}, true},
    };
    for (const Case& testCase : cases) {
        // The remaining members keep their defaults, so only the extension fields can cause a
        // failure.
        SceneDeviceAppearanceSettings settings;
        settings.extensionFields = testCase.extensions;
        auto failure =
            testing::domainFailure([&] { SceneDeviceAppearanceValidator::validated(settings); });
        EXPECT_EQ(failure.has_value(), !testCase.valid) << testCase.name;
        // The message is compared only if something was thrown; the line above has already
        // reported a wrong outcome.
        if (failure) {
            EXPECT_EQ(failure->message, kInvalid) << testCase.name;
        }
    }
}

TEST(SceneDeviceAppearanceTest, CodedFormRoundTripsWithEveryMemberRequired) {
    SceneDeviceAppearanceSettings settings;
    settings.clayEnabled = true;
    settings.clayColor = {0.1, 0.2, 0.3, 0.4};
    settings.shadowStyle = SceneDeviceShadowStyle::standing;
    settings.extensionFields.set("note", JSONArray{1, 2});
    JSONValue coded = settings.toJSON();
    // Goes through encoded text, not just the value tree, so number formatting is covered too.
    EXPECT_EQ(SceneDeviceAppearanceSettings::fromJSON(json(LosslessJSONValueCodec::encode(coded))),
              settings);
    EXPECT_EQ(coded.object()->at("shadowStyle"), JSONValue("standing"));
    // Removes one member at a time. The colour override is required here, unlike in the stored
    // section. Erasing from a copy keeps the object being iterated intact.
    for (const auto& [key, value] : *coded.object()) {
        JSONObject missing = *coded.object();
        missing.erase(key);
        EXPECT_THROW(SceneDeviceAppearanceSettings::fromJSON(missing), JSONDecodingFailure) << key;
    }
    // An unknown style is a decoding failure here, whereas the projection reports a
    // SceneDomainFailure for it.
    JSONObject badStyle = *coded.object();
    badStyle.set("shadowStyle", "dramatic");
    EXPECT_THROW(SceneDeviceAppearanceSettings::fromJSON(badStyle), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene

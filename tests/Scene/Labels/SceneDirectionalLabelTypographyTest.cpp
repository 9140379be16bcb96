/*
 * Exercises how a label's typography is read from and written to two JSON forms, and which values
 * count as valid. Most tests start from one stored JSON text, drop or replace a member with the
 * two small helpers, and compare the outcome with the typed object. The stored form keeps unknown
 * members beside the known ones, while the in-transit form gathers them under "extensionFields".
 * The validity tables instead take a default object, change it and ask isValid.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelTypography.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

using Typography = SceneDirectionalLabelTypography;

// The spelling 1.50 appears three times on purpose: lineSpacing is a known number, while
// shadowOnly and x are unknown members on two different levels. A known number may come back as
// 1.5, but the unknown ones have to keep the token as it was spelled.
constexpr std::string_view kStoredTypography = R"({
  "alignment": "trailing", "lineHeightMultiple": 2, "minimumLineHeight": 10,
  "maximumLineHeight": 40, "lineSpacing": 1.50, "paragraphSpacingBefore": 3,
  "paragraphSpacingAfter": 4, "underline": "double", "strikethrough": "single",
  "shadow": {"isEnabled": true, "opacity": 0.5, "blurRadius": 6, "offset": 2,
             "angleDegrees": 45, "shadowOnly": 1.50},
  "x": 1.50
})";

JSONValue parse(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}

// The value must hold an object, because the result of object() is dereferenced unchecked. The
// change is made to a copy, so one parsed value can serve a whole table of cases. An existing key
// is replaced, as with "alignment", and a new one such as "stray" is added.
JSONValue withMember(const JSONValue& value, std::string key, JSONValue member) {
    JSONObject object = *value.object();
    object.set(std::move(key), std::move(member));
    return object;
}

// Needs an object as well. To drop a member of the shadow, the calls are nested: this one builds
// the reduced shadow, and withMember puts it back under "shadow".
JSONValue withoutMember(const JSONValue& value, std::string_view key) {
    JSONObject object = *value.object();
    object.erase(key);
    return object;
}

TEST(SceneDirectionalLabelTypographyTest, ReadsStoredObjectWithUnknownMembersAtTheirLevel) {
    const auto typography = Typography::fromStorageValue(parse(kStoredTypography));
    ASSERT_TRUE(typography);
    EXPECT_EQ(typography->alignment, SceneDirectionalLabelTextAlignment::trailing);
    EXPECT_EQ(typography->lineHeightMultiple, 2);
    EXPECT_EQ(typography->lineSpacing, 1.5);
    EXPECT_EQ(typography->underline, SceneDirectionalLabelLineDecoration::doubleLine);
    EXPECT_EQ(typography->strikethrough, SceneDirectionalLabelLineDecoration::single);
    EXPECT_TRUE(typography->shadow.isEnabled);
    EXPECT_EQ(typography->shadow.angleDegrees, 45);
    // Both comparisons take in the whole object, so they also show that x is not repeated in the
    // shadow, that shadowOnly does not leak into the outer level, and that no known key is
    // reported as unknown.
    EXPECT_EQ(typography->extensionFields, (JSONObject{{"x", JSONValue::rawNumber("1.50")}}));
    EXPECT_EQ(typography->shadow.extensionFields,
              (JSONObject{{"shadowOnly", JSONValue::rawNumber("1.50")}}));
}

TEST(SceneDirectionalLabelTypographyTest, RefusesStoredObjectsOfTheWrongShape) {
    const JSONValue stored = parse(kStoredTypography);
    const JSONValue shadow = stored.object()->at("shadow");
    // Most cases spoil a single member of an otherwise readable object, so a refusal can be put
    // down to that member. Types are not converted: 1 is no boolean and "1" is no number. Names of
    // alignments must match exactly, in spelling and in case.
    const std::vector<std::pair<std::string, JSONValue>> cases = {
        {"no shadow", withoutMember(stored, "shadow")},
        {"shadow without angle",
         withMember(stored, "shadow", withoutMember(shadow, "angleDegrees"))},
        {"isEnabled 1", withMember(stored, "shadow", withMember(shadow, "isEnabled", 1))},
        {"British alignment", withMember(stored, "alignment", "centre")},
        {"capitalised alignment", withMember(stored, "alignment", "Center")},
        {"decoration names no case", withMember(stored, "underline", "dotted")},
        {"number as string", withMember(stored, "lineSpacing", "1")},
        {"missing number", withoutMember(stored, "paragraphSpacingAfter")},
        {"not an object", JSONValue(JSONArray{})},
    };
    for (const auto& [name, value] : cases) {
        // Refusal of a stored value is an empty result, not an exception; fromJSON, by contrast,
        // throws JSONDecodingFailure.
        EXPECT_FALSE(Typography::fromStorageValue(value)) << name;
    }
}

TEST(SceneDirectionalLabelTypographyTest, RewritesKnownNumbersAndKeepsUnknownTokens) {
    const JSONValue stored = parse(kStoredTypography);
    const auto typography = Typography::fromStorageValue(stored);
    ASSERT_TRUE(typography);
    const JSONValue written = typography->storageValue(&stored);
    // lineSpacing has passed through a double, so the stored 1.50 is written as 1.5, while both
    // unknown members keep their trailing zero.
    EXPECT_EQ(LosslessJSONValueCodec::encode(written.object()->at("lineSpacing")), "1.5");
    EXPECT_EQ(LosslessJSONValueCodec::encode(written.object()->at("x")), "1.50");
    EXPECT_EQ(
        LosslessJSONValueCodec::encode(written.object()->at("shadow").object()->at("shadowOnly")),
        "1.50");
    EXPECT_EQ(Typography::fromStorageValue(written), typography);
}

TEST(SceneDirectionalLabelTypographyTest, KeepsStoredMembersThatAreNoLongerExtensionFields) {
    const JSONValue stored = parse(kStoredTypography);
    Typography typography = *Typography::fromStorageValue(stored);
    // The typed object now lacks x and shadowOnly, yet the stored value is still handed to the
    // writer. The result merges the two: x and shadowOnly stay because they were stored, and y is
    // added. Clearing an extension field is therefore not a way to delete a member while the old
    // value is passed in.
    typography.extensionFields = JSONObject{{"y", 2}};
    typography.shadow.extensionFields = {};
    const JSONObject written = *typography.storageValue(&stored).object();
    EXPECT_TRUE(written.contains("x"));
    EXPECT_EQ(written.at("y"), JSONValue(2));
    EXPECT_TRUE(written.at("shadow").object()->contains("shadowOnly"));
}

TEST(SceneDirectionalLabelTypographyTest, WritesExactlyTheKnownMembersWithoutStoredValue) {
    Typography typography;
    typography.extensionFields = JSONObject{{"future", true}};
    const JSONObject written = *typography.storageValue().object();
    // Ten known members plus "future" make 11. Together with the loop over the known keys, this
    // count rules out any further member.
    EXPECT_EQ(written.size(), 11u);
    for (const std::string_view key : Typography::knownStorageKeys()) {
        EXPECT_TRUE(written.contains(key)) << key;
    }
    EXPECT_EQ(written.at("alignment"), JSONValue("center"));
    EXPECT_EQ(written.at("underline"), JSONValue("none"));
    // These are isEnabled, opacity, blurRadius, offset and angleDegrees; an empty set of shadow
    // extension fields adds nothing.
    EXPECT_EQ(written.at("shadow").object()->size(), 5u);
    EXPECT_EQ(written.at("shadow").object()->at("opacity"), JSONValue(0.33));
}

TEST(SceneDirectionalLabelTypographyTest, ValidityFollowsTheRanges) {
    using Change = std::function<void(Typography&)>;
    // The change is applied to a fresh default object for each row, so rows cannot influence one
    // another and may be reordered freely.
    struct Case {
        std::string name;
        Change change;
        bool valid;
    };
    // Ordered comparisons with NaN are false, so a range check that only asks whether a value is
    // too small or too large would let it through. The NaN row guards against that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"workspace default", [](Typography&) {}, true},
        {"no maximum with a minimum", [](Typography& t) { t.minimumLineHeight = 100; }, true},
        {"minimum above maximum",
         [](Typography& t) {
             // The pair is refused for its order: 60 exceeds 50. A minimum of 100 with the default
             // maximum passes in the row above, so the default maximum does not act as an upper
             // limit on the minimum.
             t.minimumLineHeight = 60;
             t.maximumLineHeight = 50;
         },
         false},
        {"minimum equal to maximum",
         [](Typography& t) {
             // Equal bounds are allowed, which fixes the line height at a single value.
             t.minimumLineHeight = 50;
             t.maximumLineHeight = 50;
         },
         true},
        {"multiple 0.5", [](Typography& t) { t.lineHeightMultiple = 0.5; }, true},
        {"multiple 4", [](Typography& t) { t.lineHeightMultiple = 4; }, true},
        {"multiple 0.49", [](Typography& t) { t.lineHeightMultiple = 0.49; }, false},
        {"multiple 4.01", [](Typography& t) { t.lineHeightMultiple = 4.01; }, false},
        {"multiple NaN", [nan](Typography& t) { t.lineHeightMultiple = nan; }, false},
        {"line spacing -512", [](Typography& t) { t.lineSpacing = -512; }, true},
        {"line spacing 512.5", [](Typography& t) { t.lineSpacing = 512.5; }, false},
        {"spacing before -1", [](Typography& t) { t.paragraphSpacingBefore = -1; }, false},
        {"spacing after 513", [](Typography& t) { t.paragraphSpacingAfter = 513; }, false},
        {"maximum 513", [](Typography& t) { t.maximumLineHeight = 513; }, false},
        {"angle 0", [](Typography& t) { t.shadow.angleDegrees = 0; }, true},
        {"angle 359.9", [](Typography& t) { t.shadow.angleDegrees = 359.9; }, true},
        {"angle 360", [](Typography& t) { t.shadow.angleDegrees = 360; }, false},
        {"angle -0.1", [](Typography& t) { t.shadow.angleDegrees = -0.1; }, false},
        {"opacity 1, blur 100, offset 100",
         [](Typography& t) {
             // The upper bounds of opacity, blur and offset belong to their ranges. The angle
             // differs: 0 and 359.9 pass, but 360 is refused.
             t.shadow.opacity = 1;
             t.shadow.blurRadius = 100;
             t.shadow.offset = 100;
         },
         true},
        {"offset 100.5", [](Typography& t) { t.shadow.offset = 100.5; }, false},
        {"blur infinite",
         [](Typography& t) { t.shadow.blurRadius = std::numeric_limits<double>::infinity(); },
         false},
        {"disabled shadow with opacity 2", [](Typography& t) { t.shadow.opacity = 2; }, false},
        {"typography extension with known key",
         [](Typography& t) {
             // In the stored form extension fields share one level with the typed members, so an
             // extension called "alignment" would compete with the real alignment for the same
             // key.
             t.extensionFields = JSONObject{{"alignment", "center"}};
         },
         false},
        {"shadow extension with known key",
         [](Typography& t) {
             t.shadow.extensionFields = JSONObject{{"opacity", 1}};
         },
         false},
        {"shadow extension with a typography key",
         [](Typography& t) {
             // Reserved keys are judged level by level. "alignment" is no member of a shadow, so
             // here it is an ordinary unknown key, and its value 1 need not be an alignment.
             t.shadow.extensionFields = JSONObject{{"alignment", 1}};
         },
         true},
    };
    for (const Case& testCase : cases) {
        Typography typography;
        testCase.change(typography);
        EXPECT_EQ(Typography::isValid(typography), testCase.valid) << testCase.name;
    }
}

// Returns a default value wrapped in the given number of arrays: 0 gives the bare value, 2 gives
// an array within an array. Each pass copies the previous value into a new array before replacing
// it.
JSONValue nestedArrays(int levels) {
    JSONValue value;
    for (int level = 0; level < levels; ++level) {
        value = JSONArray{value};
    }
    return value;
}

TEST(SceneDirectionalLabelTypographyTest, UnknownMembersMustBeBounded) {
    JSONObject members256;
    JSONObject members257;
    for (int index = 0; index < 257; ++index) {
        // Index 256 goes only into the larger object, so the two differ by one member and lie on
        // either side of the limit.
        if (index < 256) {
            members256.set("k" + std::to_string(index), index);
        }
        members257.set("k" + std::to_string(index), index);
    }
    std::string key180;
    // The key has 180 characters but takes 360 bytes. Its acceptance shows that the limit for keys
    // does not count bytes; adding one "a" makes 181 characters and is refused.
    for (int index = 0; index < 180; ++index) {
        key180 += "\u00e9";  // two bytes, one character
    }
    struct Case {
        std::string name;
        JSONObject fields;
        bool valid;
    };
    // Several rows test the two sides of a limit: 16384 and 16385 bytes for a string, 32 and 33
    // levels of arrays. Number tokens must follow JSON grammar, so 01 and 1. fail where -1.25e+3
    // passes, and 129 digits are refused for length alone. An empty key is refused directly among
    // the extension fields but accepted inside a nested object.
    const std::vector<Case> cases = {
        {"256 members", members256, true},
        {"257 members", members257, false},
        {"key of 180 characters", JSONObject{{key180, 1}}, true},
        {"key of 181 characters", JSONObject{{key180 + "a", 1}}, false},
        {"empty key", JSONObject{{"", 1}}, false},
        {"key with tab", JSONObject{{"a\tb", 1}}, false},
        {"key with line feed", JSONObject{{"a\nb", 1}}, false},
        {"key with zero-width joiner", JSONObject{{"a\u200db", 1}}, false},
        {"string of 16384 bytes", JSONObject{{"s", std::string(16384, 'a')}}, true},
        {"string of 16385 bytes", JSONObject{{"s", std::string(16385, 'a')}}, false},
        {"array of 257 elements", JSONObject{{"a", JSONArray(257, JSONValue(1))}}, false},
        {"token with leading zero", JSONObject{{"n", JSONValue::rawNumber("01")}}, false},
        {"token without fraction digits", JSONObject{{"n", JSONValue::rawNumber("1.")}}, false},
        {"token with sign, fraction and exponent",
         JSONObject{{"n", JSONValue::rawNumber("-1.25e+3")}}, true},
        {"token of 129 bytes", JSONObject{{"n", JSONValue::rawNumber(std::string(129, '1'))}},
         false},
        {"nested object with empty key", JSONObject{{"o", JSONObject{{"", 1}}}}, true},
        {"value 32 levels down", JSONObject{{"deep", nestedArrays(32)}}, true},
        {"value 33 levels down", JSONObject{{"deep", nestedArrays(33)}}, false},
    };
    for (const Case& testCase : cases) {
        Typography typography;
        typography.extensionFields = testCase.fields;
        // isValid has to answer false for malformed tokens and keys as well; an exception would
        // fail the test.
        EXPECT_EQ(Typography::isValid(typography), testCase.valid) << testCase.name;
    }
}

TEST(SceneDirectionalLabelTypographyTest, InTransitFormRoundTripsAndRequiresEveryMember) {
    Typography typography = *Typography::fromStorageValue(parse(kStoredTypography));
    const JSONValue coded = typography.toJSON();
    // Unknown members travel in an object of their own here, so they cannot clash with known keys
    // on the way.
    EXPECT_EQ(coded.object()->at("extensionFields"),
              JSONValue(JSONObject{{"x", JSONValue::rawNumber("1.50")}}));
    EXPECT_EQ(Typography::fromJSON(coded), typography);

    // Even the container for unknown members is compulsory, on the outer level and in the shadow,
    // so a sender with nothing to put in it must still include it.
    EXPECT_THROW(Typography::fromJSON(withoutMember(coded, "extensionFields")),
                 JSONDecodingFailure);
    EXPECT_THROW(Typography::fromJSON(withMember(coded, "strikethrough", "triple")),
                 JSONDecodingFailure);
    const JSONValue shadow = coded.object()->at("shadow");
    EXPECT_THROW(
        Typography::fromJSON(withMember(coded, "shadow", withoutMember(shadow, "extensionFields"))),
        JSONDecodingFailure);
    // Unknown keys of the in-transit form are ignored.
    EXPECT_EQ(Typography::fromJSON(withMember(coded, "stray", 1)), typography);
}

}  // namespace
}  // namespace mirel::scene

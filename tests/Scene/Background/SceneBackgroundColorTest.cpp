/*
 * Colours and points are read from and written to two JSON forms with different strictness. The
 * stored form answers malformed input with an empty result and writes over a previous object, so
 * keys it does not know survive. The JSON form of a colour throws instead. No document is involved
 * here; the tests hand single values to the types.
 */
#include <gtest/gtest.h>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using testing::json;

// The second argument says whether alpha is required. Without that demand, a missing or textual
// alpha becomes 1; with it, the same two values give no colour at all.
TEST(SceneBackgroundColorTest, StoredFormReadsAlphaOnlyWhenRequiredOrNumeric) {
    const JSONValue withoutAlpha = json(R"({"red": 1, "green": 0, "blue": 0})");
    const JSONValue textAlpha = json(R"({"red": 1, "green": 0, "blue": 0, "alpha": "0.5"})");
    for (const JSONValue& value : {withoutAlpha, textAlpha}) {
        EXPECT_EQ(SceneBackgroundColor::fromStorageValue(&value, false),
                  (SceneBackgroundColor{1, 0, 0, 1}));
        EXPECT_FALSE(SceneBackgroundColor::fromStorageValue(&value, true));
    }
}

// Integer, exponent and negative literals are all taken as numbers. Red 2 and blue -0.5 come
// through unchanged, so a caller that needs components between 0 and 1 has to check them itself.
TEST(SceneBackgroundColorTest, StoredFormAcceptsEveryNumberFormAndNoRangeCheck) {
    const JSONValue value = json(R"({"red": 2, "green": 1e0, "blue": -0.5, "alpha": 0.25})");
    EXPECT_EQ(SceneBackgroundColor::fromStorageValue(&value, true),
              (SceneBackgroundColor{2, 1, -0.5, 0.25}));
}

TEST(SceneBackgroundColorTest, StoredFormRefusesMalformedValues) {
    // In order: an array, a textual component, a missing red, and null.
    for (const char* text : {R"([1, 0, 0, 1])", R"({"red": "1", "green": 0, "blue": 0})",
                             R"({"green": 0, "blue": 0, "alpha": 1})", R"(null)"}) {
        const JSONValue value = json(text);
        EXPECT_FALSE(SceneBackgroundColor::fromStorageValue(&value, false)) << text;
    }
    EXPECT_FALSE(SceneBackgroundColor::fromStorageValue(nullptr, false));
}

// The four components replace those of the previous object while "name" stays. A previous value
// that is no object contributes nothing, so the result then has just the four components.
TEST(SceneBackgroundColorTest, StoredFormKeepsForeignKeysOfThePreviousObject) {
    const JSONValue previous =
        json(R"({"red": 0, "green": 0, "blue": 0, "alpha": 1, "name": "x"})");
    EXPECT_EQ((SceneBackgroundColor{0.5, 0.25, 1, 0}.storageValue(&previous)),
              json(R"({"red": 0.5, "green": 0.25, "blue": 1, "alpha": 0, "name": "x"})"));
    const JSONValue notObject = json(R"("white")");
    EXPECT_EQ((SceneBackgroundColor{1, 1, 1, 1}.storageValue(&notObject)),
              json(R"({"red": 1, "green": 1, "blue": 1, "alpha": 1})"));
}

TEST(SceneBackgroundColorTest, JSONFormRequiresAllFourComponents) {
    const SceneBackgroundColor color{0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(SceneBackgroundColor::fromJSON(color.toJSON()), color);
    EXPECT_THROW(SceneBackgroundColor::fromJSON(json(R"({"red": 1, "green": 1, "blue": 1})")),
                 JSONDecodingFailure);
}

TEST(SceneBackgroundPointTest, StoredFormNeedsNumericXAndYAndKeepsOtherKeys) {
    const JSONValue withExtra = json(R"({"x": 1, "y": 0.5, "tag": true})");
    EXPECT_EQ(SceneBackgroundPoint::fromStorageValue(&withExtra), (SceneBackgroundPoint{1, 0.5}));
    EXPECT_EQ((SceneBackgroundPoint{0, 1}.storageValue(&withExtra)),
              json(R"({"x": 0, "y": 1, "tag": true})"));
    // A point has no fallback for a missing or textual coordinate, unlike the optional alpha of a
    // colour.
    for (const char* text : {R"([0, 1])", R"({"x": 1})", R"({"x": 1, "y": "2"})"}) {
        const JSONValue value = json(text);
        EXPECT_FALSE(SceneBackgroundPoint::fromStorageValue(&value)) << text;
    }
}

}  // namespace
}  // namespace mirel::scene

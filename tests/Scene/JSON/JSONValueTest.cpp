#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

JSONValue parse(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}

TEST(JSONValue, EqualityIsStructuralAndByCase) {
    EXPECT_EQ(parse("0"), parse("-0"));
    EXPECT_EQ(parse("0").hash(), parse("-0").hash());
    EXPECT_NE(parse("1.0"), parse("1.00"));
    EXPECT_NE(parse("1.0"), parse("1"));
    EXPECT_NE(JSONValue(1), JSONValue::signedInteger(1));
    EXPECT_NE(JSONValue(std::numeric_limits<double>::quiet_NaN()),
              JSONValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(parse(R"({"a":[1,{"b":null}],"c":true})"), parse(R"({"c":true,"a":[1,{"b":null}]})"));
    EXPECT_EQ(parse(R"({"a":[1,{"b":null}],"c":true})").hash(),
              parse(R"({"c":true,"a":[1,{"b":null}]})").hash());
    EXPECT_NE(parse("[1,2]"), parse("[2,1]"));
    EXPECT_NE(parse(R"({"a":1})"), parse(R"({"a":1,"b":2})"));
}

TEST(JSONValue, DoubleValueReadsEveryNumberCase) {
    EXPECT_EQ(parse("2.5").doubleValue(), 2.5);
    EXPECT_EQ(parse("1.0").doubleValue(), 1.0);
    EXPECT_EQ(parse("9007199254740993").doubleValue(), 9007199254740992.0);
    EXPECT_EQ(parse("18446744073709551615").doubleValue(), 18446744073709551615.0);
    EXPECT_FALSE(parse("1e400").doubleValue());
    EXPECT_FALSE(parse("\"1\"").doubleValue());
    EXPECT_FALSE(parse("true").doubleValue());
}

TEST(JSONValue, Int64ValueIsExact) {
    EXPECT_EQ(parse("1.0").int64Value(), 1);
    EXPECT_EQ(parse("1e2").int64Value(), 100);
    EXPECT_EQ(parse("-1.50e1").int64Value(), -15);
    EXPECT_EQ(parse("9007199254740993").int64Value(), 9007199254740993);
    EXPECT_EQ(parse("-9223372036854775808").int64Value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse("9223372036854775807.0").int64Value(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(parse("9223372036854775808").int64Value());
    EXPECT_FALSE(parse("1.5").int64Value());
    EXPECT_FALSE(parse("1e30").int64Value());
    EXPECT_FALSE(parse("0.5e0").int64Value());
}

TEST(JSONValue, RestoresRawNumbersFromSentinelStrings) {
    const std::string sentinel = "__mirel_raw_number_X__";
    const JSONValue carried =
        parse(R"({"a":["__mirel_raw_number_X__1.0","plain"],"__mirel_raw_number_X__k":2})");
    const JSONValue restored = carried.restoringRawNumbers(sentinel);
    EXPECT_EQ(LosslessJSONValueCodec::encode(restored),
              R"({"__mirel_raw_number_X__k":2,"a":[1.0,"plain"]})");
    try {
        JSONValue(JSONArray{JSONValue(sentinel + "1.2.3")}).restoringRawNumbers(sentinel);
        FAIL();
    } catch (const JSONEncodingFailure& failure) {
        EXPECT_EQ(failure.description, "Invalid preserved JSON number.");
    }
    JSONValue deep(sentinel + "1");
    for (int level = 0; level < 257; ++level) {
        deep = JSONValue(JSONArray{deep});
    }
    try {
        deep.restoringRawNumbers(sentinel);
        FAIL();
    } catch (const JSONEncodingFailure& failure) {
        EXPECT_EQ(failure.description, "JSON nesting is too deep.");
    }
}

TEST(JSONObject, KeepsMembersSortedAndUnique) {
    JSONObject object{{"b", 1}, {"a", 2}, {"b", 3}};
    EXPECT_EQ(object.size(), 2U);
    EXPECT_EQ(object.begin()->first, "a");
    EXPECT_EQ(object.at("b"), JSONValue(3));
    const JSONObject repeated{{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"c", 5}, {"b", 6}};
    EXPECT_EQ(repeated, (JSONObject{{"a", 4}, {"b", 6}, {"c", 5}}));
    object.set("0", JSONValue());
    EXPECT_EQ(object.begin()->first, "0");
    EXPECT_TRUE(object.erase("a"));
    EXPECT_FALSE(object.erase("a"));
    EXPECT_EQ(object.find("a"), nullptr);
    EXPECT_THROW(object.at("a"), std::out_of_range);
}

// Objects inside a tree are shared; a copy taken out of one is the caller's own to change.
TEST(JSONObject, CopiesOutOfATreeChangeWithoutTouchingIt) {
    const JSONValue tree = LosslessJSONValueCodec::decode(R"({"m":{"b":1,"d":2,"f":3}})");
    const JSONObject& shared = *tree.object()->at("m").object();
    JSONObject copy = shared;
    copy.set("a", JSONValue("first"));
    copy.set("e", JSONValue(true));
    copy.set("g", JSONValue());
    copy.set("d", JSONValue(20));
    EXPECT_TRUE(copy.erase("b"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : copy) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "d", "e", "f", "g"}));
    EXPECT_EQ(copy.at("d"), JSONValue(20));
    EXPECT_EQ(LosslessJSONValueCodec::encode(tree), R"({"m":{"b":1,"d":2,"f":3}})");

    JSONObject moved = std::move(copy);
    EXPECT_EQ(moved.size(), 5U);
    copy = shared;  // a moved-from object takes a new value
    EXPECT_EQ(copy, shared);
    const JSONObject& alias = moved;
    moved = alias;
    EXPECT_EQ(moved.size(), 5U);
    EXPECT_EQ(JSONValue(moved).object()->at("a"), JSONValue("first"));
}

// Arrays inside a decoded tree are views of its blocks; a copy taken out of one is the caller's own
// to change, with the interface of a vector.
TEST(JSONArray, CopiesOutOfATreeChangeWithoutTouchingIt) {
    const std::string text = R"({"a":[1,"two",[3],{"k":4}],"e":[]})";
    const JSONValue tree = LosslessJSONValueCodec::decode(text);
    const JSONArray& shared = *tree.object()->at("a").array();
    ASSERT_EQ(shared.size(), 4U);
    EXPECT_EQ(shared.capacity(), 4U);
    EXPECT_EQ(shared.at(1), JSONValue("two"));
    EXPECT_THROW(static_cast<void>(shared.at(4)), std::out_of_range);
    EXPECT_TRUE(tree.object()->at("e").array()->empty());

    JSONArray copy = shared;
    copy.push_back(copy.front());  // an element of the array itself, while it grows
    copy.emplace_back("six");
    copy.insert(copy.begin() + 1, JSONValue(1.5));
    copy.insert(copy.end(), {JSONValue(7), JSONValue(8)});
    copy.insert(copy.begin(), 2, JSONValue());
    copy.erase(copy.begin() + 4, copy.begin() + 6);
    copy[0] = JSONValue(false);
    EXPECT_EQ(JSONValue(copy),
              LosslessJSONValueCodec::decode(R"([false,null,1,1.5,{"k":4},1,"six",7,8])"));
    EXPECT_EQ(LosslessJSONValueCodec::encode(tree), text);

    // Moving a view copies it; every other change also leaves the tree as it was.
    JSONArray moved = std::move(const_cast<JSONArray&>(shared));
    moved.pop_back();
    moved.resize(5, JSONValue("x"));
    EXPECT_EQ(JSONValue(moved), LosslessJSONValueCodec::decode(R"([1,"two",[3],"x","x"])"));
    JSONArray erased = shared;
    erased.erase(erased.begin());
    EXPECT_EQ(erased.size(), 3U);
    EXPECT_EQ(LosslessJSONValueCodec::encode(tree), text);

    const std::vector<JSONValue> vector = shared;
    EXPECT_EQ(JSONArray(vector), shared);
    EXPECT_EQ(JSONArray(vector.begin() + 1, vector.end() - 1), (JSONArray{"two", JSONArray{3}}));
    EXPECT_EQ(JSONArray(3, JSONValue(1)), (JSONArray{1, 1, 1}));
    JSONArray assigned;
    assigned = shared;
    const JSONArray& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned, shared);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_NE(assigned, shared);
}

// A value is eight bytes; every case keeps its payload through copies, and NaN is one value.
TEST(JSONValue, EveryCaseSurvivesCopyAndMove) {
    const std::vector<JSONValue> values = {
        JSONValue(),
        JSONValue(true),
        JSONValue(false),
        JSONValue(-0.0),
        JSONValue(-1e300),
        JSONValue(std::numeric_limits<double>::infinity()),
        JSONValue(-std::numeric_limits<double>::infinity()),
        JSONValue::signedInteger(std::numeric_limits<std::int64_t>::min()),
        JSONValue::unsignedInteger(std::numeric_limits<std::uint64_t>::max()),
        JSONValue::rawNumber("1.50"),
        JSONValue("text that is longer than any small string buffer"),
        JSONValue(JSONArray{1, "a"}),
        JSONValue(JSONObject{{"k", 1}}),
    };
    for (const JSONValue& value : values) {
        JSONValue copy = value;
        EXPECT_EQ(copy, value);
        EXPECT_EQ(copy.kind(), value.kind());
        EXPECT_EQ(copy.hash(), value.hash());
        JSONValue moved = std::move(copy);
        EXPECT_EQ(moved, value);
        EXPECT_TRUE(copy.isNull());  // a moved-from value is null
    }
    EXPECT_EQ(values[7].signedIntegerPayload(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(values[8].unsignedIntegerPayload(), std::numeric_limits<std::uint64_t>::max());
    const JSONValue nan(std::nan(""));
    const JSONValue negativeNaN(-std::nan(""));
    EXPECT_EQ(nan.kind(), JSONValue::Kind::number);
    EXPECT_EQ(negativeNaN.kind(), JSONValue::Kind::number);
    EXPECT_TRUE(std::isnan(*negativeNaN.number()));
    EXPECT_NE(nan, nan);
    EXPECT_THROW(LosslessJSONValueCodec::encode(negativeNaN), JSONEncodingFailure);
}

// Freeing a tree holds back the decrements of blocks it meets more than once, a few at a time.
// Making one held back can free that block, whose children are then held back in turn, possibly
// where the next block is about to go: a tree of shared objects whose children are shared too
// frees every block, with nothing left over for the leak checker to report.
TEST(JSONValueTest, FreeingTreesOfSharedBlocksReleasesEveryBlock) {
    std::string text = "[";
    for (int index = 0; index < 4000; ++index) {
        text += index == 0 ? "{" : ",{";
        for (int member = 0; member < 8; ++member) {
            text += (member == 0 ? "\"m" : ",\"m") + std::to_string(member) + "\":\"t" +
                    std::to_string(index % 50) + "_" + std::to_string(member) + "\"";
        }
        text += "}";
    }
    text += "]";
    JSONArray twice;
    {
        const JSONValue document = LosslessJSONValueCodec::decode(text);
        for (const JSONValue& element : *document.array()) {
            twice.push_back(element);
            twice.push_back(element);
        }
    }
    // Every object is held twice by the array and its members' texts by the other objects.
    const JSONValue tree(std::move(twice));
    EXPECT_EQ(tree.array()->size(), 8000u);
}

}  // namespace
}  // namespace mirel::scene

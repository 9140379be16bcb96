#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <random>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

std::string decodeFailure(std::string_view text) {
    try {
        LosslessJSONValueCodec::decode(text);
    } catch (const JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::dataCorrupted);
        EXPECT_TRUE(failure.codingPath.empty());
        return failure.description;
    }
    return "accepted";
}

std::string roundTrip(std::string_view text) {
    return LosslessJSONValueCodec::encode(LosslessJSONValueCodec::decode(text));
}

std::string nested(int depth, std::string_view innermost) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(innermost) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(LosslessJSONValueCodec, NumberTokensSurviveRoundTripExactly) {
    const std::vector<std::string> tokens = {
        "0",
        "-0",
        "0.10",
        "1.0",
        "1e2",
        "1E+2",
        "-12.5e-3",
        "0.1",
        "100",
        "-7",
        "1e400",
        "9007199254740992",
        "9007199254740993",
        "-9007199254740993",
        "9223372036854775807",
        "-9223372036854775808",
        "9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "123456789012345678901234567890",
        "3.141592653589793",
        "1e-7",
        "5e-324",
        "1.7976931348623157e308",
        "0.30000000000000004",
    };
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token);
        EXPECT_EQ(roundTrip(token), token);
        EXPECT_EQ(roundTrip("[" + token + "]"), "[" + token + "]");
    }
}

TEST(LosslessJSONValueCodec, ClassifiesIntegersByMagnitude) {
    struct Case {
        const char* token;
        JSONValue::Kind kind;
    };
    const std::vector<Case> cases = {
        {"9007199254740992", JSONValue::Kind::number},
        {"-9007199254740992", JSONValue::Kind::number},
        {"9007199254740993", JSONValue::Kind::signedInteger},
        {"-9223372036854775808", JSONValue::Kind::signedInteger},
        {"9223372036854775808", JSONValue::Kind::unsignedInteger},
        {"18446744073709551615", JSONValue::Kind::unsignedInteger},
        {"18446744073709551616", JSONValue::Kind::rawNumber},
        {"-9223372036854775809", JSONValue::Kind::rawNumber},
        {"0.1", JSONValue::Kind::number},
        {"100", JSONValue::Kind::number},
        {"1.0", JSONValue::Kind::rawNumber},
        {"1e2", JSONValue::Kind::rawNumber},
        {"0.10", JSONValue::Kind::rawNumber},
        {"1e400", JSONValue::Kind::rawNumber},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.token);
        EXPECT_EQ(LosslessJSONValueCodec::decode(testCase.token).kind(), testCase.kind);
    }
    EXPECT_EQ(*LosslessJSONValueCodec::decode("18446744073709551615").unsignedIntegerPayload(),
              18446744073709551615ULL);
}

// Decimals are classified alike alone, in a small document, and repeated through a large one
// (where short decimals skip the table of repeated tokens and the others go through it): around
// the limits of 15 digits, of zeros after the point and of a 0 at the end.
TEST(LosslessJSONValueCodec, DecimalsAreClassifiedAlikeInSmallAndLargeDocuments) {
    struct Case {
        const char* token;
        JSONValue::Kind kind;
    };
    const std::vector<Case> cases = {
        {"0.5", JSONValue::Kind::number},
        {"-0.5", JSONValue::Kind::number},
        {"0.001", JSONValue::Kind::number},
        {"-0.0012", JSONValue::Kind::number},
        {"0.00012", JSONValue::Kind::number},
        {"0.0001", JSONValue::Kind::rawNumber},
        {"0.000001", JSONValue::Kind::rawNumber},
        {"12345678901234.5", JSONValue::Kind::number},
        {"-9.99999999999999", JSONValue::Kind::number},
        {"123456789012.345", JSONValue::Kind::number},
        {"0.12345678901234", JSONValue::Kind::number},
        {"1234567890123.456", JSONValue::Kind::number},
        {"0.30000000000000004", JSONValue::Kind::number},
        {"0.10000000000000001", JSONValue::Kind::rawNumber},
        {"2.50", JSONValue::Kind::rawNumber},
        {"0.0", JSONValue::Kind::rawNumber},
        {"-0.0", JSONValue::Kind::rawNumber},
        {"1.5e0", JSONValue::Kind::rawNumber},
        {"123456789012345", JSONValue::Kind::number},
        {"1234567890123456", JSONValue::Kind::number},
        {"1.234567890123456e+15", JSONValue::Kind::rawNumber},
        {"1.7976931348623157e+308", JSONValue::Kind::number},
        {"-1.7976931348623157e308", JSONValue::Kind::rawNumber},
        {"4.9406564584124654e-324", JSONValue::Kind::rawNumber},
        {"5e-324", JSONValue::Kind::number},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.token);
        const std::string token = testCase.token;
        std::string large = "[";
        for (int index = 0; index < 3000; ++index) {
            large += (index ? "," : "") + token + "," + std::to_string(index % 5) + ".25";
        }
        large += "]";
        const JSONValue alone = LosslessJSONValueCodec::decode(token);
        const JSONValue small =
            LosslessJSONValueCodec::decodeAsLargeDocument("[" + token + "," + token + "]");
        const JSONValue repeated = LosslessJSONValueCodec::decode(large);
        ASSERT_EQ(repeated.array()->size(), 6000U);
        for (const JSONValue* value :
             {&alone, &(*small.array())[0], &(*small.array())[1], &(*repeated.array())[0],
              &(*repeated.array())[2998], &(*repeated.array())[5998]}) {
            EXPECT_EQ(value->kind(), testCase.kind);
            if (testCase.kind == JSONValue::Kind::number) {
                EXPECT_EQ(*value->number(), std::strtod(testCase.token, nullptr));
            }
            EXPECT_EQ(LosslessJSONValueCodec::encode(*value), token);
        }
        EXPECT_EQ(LosslessJSONValueCodec::encode(repeated), large);
    }
}

TEST(LosslessJSONValueCodec, RefusesMalformedTextWithTheRightMessage) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"", "Missing JSON value."},
        {" \t\r\n", "Missing JSON value."},
        {"\xEF\xBB\xBF{}", "Invalid JSON value."},
        {"1 2", "Trailing JSON data."},
        {"{} x", "Trailing JSON data."},
        {"truex", "Trailing JSON data."},
        {"[truex]", "Unexpected JSON token."},
        {"tru", "Invalid JSON literal."},
        {"nul", "Invalid JSON literal."},
        {"[fals]", "Invalid JSON literal."},
        {"[falsE]", "Invalid JSON literal."},
        {"[fAlse]", "Invalid JSON literal."},
        {"[nuLl,1]", "Invalid JSON literal."},
        {"[truE]", "Invalid JSON literal."},
        {"[1,]", "Invalid JSON value."},
        {"[1,", "Missing JSON value."},
        {"[1", "Unexpected JSON token."},
        {"[1 2]", "Unexpected JSON token."},
        {"{\"a\":1,}", "Missing object key."},
        {"{", "Missing object key."},
        {"{\"a\":1,", "Missing object key."},
        {"{1:2}", "Missing object key."},
        {"{\"a\" 1}", "Unexpected JSON token."},
        {"{\"a\":1", "Unexpected JSON token."},
        {"{\"a\":1 \"b\":2}", "Unexpected JSON token."},
        {"{\"a\":1,\"a\":2}", "Duplicate object key."},
        {"{\"a\":1,\"\\u0061\":2}", "Duplicate object key."},
        {"\"abc", "Unterminated JSON string."},
        {"\"abc\\\"", "Unterminated JSON string."},
        {"-x", "Invalid JSON number."},
        {"-", "Invalid JSON number."},
        {"012", "Invalid leading zero."},
        {"-01", "Invalid leading zero."},
        {"1.", "Missing fractional digits."},
        {"1.e3", "Missing fractional digits."},
        {"1e+", "Missing exponent digits."},
        {"1e", "Missing exponent digits."},
        {"+1", "Invalid JSON value."},
        {".5", "Invalid JSON value."},
        {"'a'", "Invalid JSON value."},
        // Text that is not UTF-8 fails where the parser first meets it.
        {"\xFF", "Invalid JSON value."},
        {"[\"\xFF\",x]", "Invalid UTF-8 in JSON string."},
        {"[x,\"\xFF\"]", "Invalid JSON value."},
        {"{\"a\\n\xC3\":1}", "Invalid UTF-8 in JSON string."},
        {"[\"\xC3\xA9\",1 \xC3\xA9]", "Unexpected JSON token."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(decodeFailure(testCase.text), testCase.message);
    }
}

TEST(LosslessJSONValueCodec, DuplicateKeysAreFoundInLargeObjects) {
    std::string text = "{";
    for (int index = 0; index < 40; ++index) {
        text += "\"k" + std::to_string(index) + "\":" + std::to_string(index) + ",";
    }
    text += "\"k3\":0}";
    EXPECT_EQ(decodeFailure(text), "Duplicate object key.");
}

// Wide objects in any order: every key is found and the members come out sorted, whatever the
// keys share (long common prefixes, a key that is another's prefix, bytes above 0x7F); a
// duplicate is found wherever it sits.
TEST(LosslessJSONValueCodec, WideObjectsInAnyOrderAreSortedAndCheckedForDuplicates) {
    std::vector<std::string> keys;
    for (int index = 0; index < 300; ++index) {
        keys.push_back("k" + std::to_string(index * 7919 % 1000));
        keys.push_back("sharedprefix_" + std::to_string(index));
    }
    keys.push_back("sharedpr");
    keys.push_back("sharedpr\u00e9");
    // Keys that differ from another only past their end, as a zero byte.
    keys.push_back("sharedpr\\u0000");
    keys.push_back("k\\u0000");
    keys.push_back("");
    std::mt19937 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    const auto objectText = [](const std::vector<std::string>& names) {
        std::string text = "{";
        for (std::size_t index = 0; index < names.size(); ++index) {
            text += (index == 0 ? "\"" : ",\"") + names[index] + "\":" + std::to_string(index);
        }
        return text + "}";
    };
    const JSONValue value = LosslessJSONValueCodec::decode(objectText(keys));
    const JSONObject& object = *value.object();
    ASSERT_EQ(object.size(), keys.size());
    EXPECT_TRUE(std::is_sorted(object.begin(), object.end(), [](const auto& lhs, const auto& rhs) {
        return lhs.first < rhs.first;
    }));
    for (std::size_t index = 0; index < keys.size(); index += 37) {
        if (keys[index].ends_with("\\u0000")) {
            continue;  // looked up below
        }
        const JSONValue* found = object.find(
            keys[index] == "sharedpr\\u00e9" ? std::string("sharedpr\xC3\xA9") : keys[index]);
        ASSERT_NE(found, nullptr) << keys[index];
    }
    EXPECT_NE(object.find(std::string("sharedpr\0", 9)), nullptr);
    EXPECT_NE(object.find(std::string("k\0", 2)), nullptr);
    for (const std::string& duplicate : {std::string("sharedprefix_123"), std::string("k0"),
                                         std::string("k\\u0030"), std::string("sharedpr\\u0000")}) {
        SCOPED_TRACE(duplicate);
        std::vector<std::string> withDuplicate = keys;
        withDuplicate.insert(withDuplicate.begin() + 200, duplicate);
        EXPECT_EQ(decodeFailure(objectText(withDuplicate)), "Duplicate object key.");
        // The duplicate last, where fewer than eight bytes follow its start.
        withDuplicate.erase(withDuplicate.begin() + 200);
        withDuplicate.push_back(duplicate);
        EXPECT_EQ(decodeFailure(objectText(withDuplicate)), "Duplicate object key.");
    }
}

TEST(LosslessJSONValueCodec, StringsFollowTheStandardEscapes) {
    const JSONValue value =
        LosslessJSONValueCodec::decode(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\ud83d\ude00", "ü"])");
    const JSONArray& strings = *value.array();
    EXPECT_EQ(*strings[0].string(), "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(*strings[1].string(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(*strings[2].string(), "\xC3\xBC");
    // The solidus is not escaped on the way out; control characters are.
    EXPECT_EQ(LosslessJSONValueCodec::encode(JSONValue("a/b\x01\"\n")), R"("a/b\u0001\"\n")");

    for (const std::string bad : {"\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"a\x01\"",
                                  "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\""}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(decodeFailure(bad), "accepted");
    }
}

// Strings are scanned several bytes at a time: a byte that needs a look is found at every offset in
// two blocks of them, in keys and values alike, and the plain bytes around it are kept.
TEST(LosslessJSONValueCodec, StringBytesAreCheckedAtEveryOffset) {
    struct Case {
        std::string written;  // inside the quotation marks
        std::string text;     // as read, or empty when refused
        const char* message;
    };
    const std::vector<Case> cases = {
        {"\\n", "\n", nullptr},
        {"\\\"", "\"", nullptr},
        {"\\\\", "\\", nullptr},
        {"\\u00e9", "\xC3\xA9", nullptr},
        {"\xE2\x82\xAC", "\xE2\x82\xAC", nullptr},
        {"\x01", "", "Unescaped control character in JSON string."},
        {"\x1F", "", "Unescaped control character in JSON string."},
        {"\xFF", "", "Invalid UTF-8 in JSON string."},
    };
    for (const Case& testCase : cases) {
        for (std::size_t before = 0; before < 40; ++before) {
            const std::string plain(before, 'a');
            const std::string text = plain + testCase.written + "bcdefghij";
            SCOPED_TRACE(text);
            for (const std::string& document : {"[\"" + text + "\"]", "{\"" + text + "\":0}"}) {
                if (testCase.message != nullptr) {
                    EXPECT_EQ(decodeFailure(document), testCase.message);
                    continue;
                }
                const JSONValue value = LosslessJSONValueCodec::decode(document);
                const std::string expected = plain + testCase.text + "bcdefghij";
                if (const JSONArray* array = value.array()) {
                    EXPECT_EQ(*array->front().string(), expected);
                } else {
                    EXPECT_EQ(value.object()->begin()->first, expected);
                }
            }
        }
    }
    EXPECT_EQ(decodeFailure("\"aaaaaaaaaaaaaaaa"), "Unterminated JSON string.");
    EXPECT_EQ(decodeFailure("\"aaaaaaaaaaaaaaa\\\""), "Unterminated JSON string.");
}

TEST(LosslessJSONValueCodec, NestingIsLimitedOnReadAndWrite) {
    EXPECT_NO_THROW(LosslessJSONValueCodec::decode(nested(256, "1")));
    EXPECT_NO_THROW(LosslessJSONValueCodec::decode(nested(257, "")));  // empty container at 256
    EXPECT_EQ(decodeFailure(nested(257, "1")), "JSON nesting is too deep.");
    // Hostile depth fails cleanly instead of exhausting the stack.
    EXPECT_EQ(decodeFailure(std::string(1'000'000, '[')), "JSON nesting is too deep.");

    JSONValue deep(1);
    for (int level = 0; level < 257; ++level) {
        deep = JSONValue(JSONArray{deep});
    }
    try {
        LosslessJSONValueCodec::encode(deep);
        FAIL() << "a tree deeper than 256 levels was written";
    } catch (const JSONEncodingFailure& failure) {
        EXPECT_EQ(failure.description, "Invalid JSON value.");
    }
}

TEST(LosslessJSONValueCodec, WritesSortedKeysCompactAndPretty) {
    const JSONValue value = LosslessJSONValueCodec::decode(
        R"( { "b" : [ 1 , {} , [] ] , "a" : { "z" : null , "Z" : true } , "c" : "x" } )");
    EXPECT_EQ(LosslessJSONValueCodec::encode(value),
              R"({"a":{"Z":true,"z":null},"b":[1,{},[]],"c":"x"})");
    EXPECT_EQ(LosslessJSONValueCodec::encode(value, true),
              "{\n"
              "  \"a\": {\n"
              "    \"Z\": true,\n"
              "    \"z\": null\n"
              "  },\n"
              "  \"b\": [\n"
              "    1,\n"
              "    {},\n"
              "    []\n"
              "  ],\n"
              "  \"c\": \"x\"\n"
              "}");
    EXPECT_EQ(LosslessJSONValueCodec::encode(JSONValue(JSONObject{}), true), "{}");
}

// The exact bytes written for values that take the writer's less common paths: every control
// character, the characters left as they are (the solidus, DEL, line and paragraph separators,
// non-ASCII), numbers kept as their tokens or rendered from doubles and integers, empty and nested
// containers, escaped keys in byte order, compact and pretty.
TEST(LosslessJSONValueCodec, WritesExactBytesForTrickyValues) {
    struct Case {
        const char* name;
        JSONValue value;
        std::string compact;
        std::string pretty;  // empty for a scalar, whose pretty text is its compact text
    };
    const auto read = [](std::string_view text) { return LosslessJSONValueCodec::decode(text); };
    const std::vector<Case> cases = {
        {"control characters",
         JSONValue(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"
                               "\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15"
                               "\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F",
                               32)),
         R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
         R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
         R"(\u001d\u001e\u001f")",
         ""},
        {"quotes, backslashes and characters kept",
         JSONValue("say \"hi\" \\ back\\\\slash / del\x7F \xE2\x80\xA8\xE2\x80\xA9 \xEF\xBB\xBF"),
         "\"say \\\"hi\\\" \\\\ back\\\\\\\\slash / del\x7F \xE2\x80\xA8\xE2\x80\xA9 "
         "\xEF\xBB\xBF\"",
         ""},
        {"non-ASCII", JSONValue("Caf\xC3\xA9 \xE6\xB5\x8B\xE8\xAF\x95 \xF0\x9F\x98\x80 e\xCC\x81"),
         "\"Caf\xC3\xA9 \xE6\xB5\x8B\xE8\xAF\x95 \xF0\x9F\x98\x80 e\xCC\x81\"", ""},
        {"escapes read from text", read(R"(["\u0041\/\ud83d\ude00\u2028\u001F\u007f", ""])"),
         "[\"A/\xF0\x9F\x98\x80\xE2\x80\xA8\\u001f\x7F\",\"\"]",
         "[\n  \"A/\xF0\x9F\x98\x80\xE2\x80\xA8\\u001f\x7F\",\n  \"\"\n]"},
        {"number tokens",
         read("[0,-0,1.0,0.10,1E+2,1e2,-12.5e-3,1e400,9007199254740993,-9223372036854775808,"
              "18446744073709551616,0.30000000000000004,123456789012345678901234567890,5e-324]"),
         "[0,-0,1.0,0.10,1E+2,1e2,-12.5e-3,1e400,9007199254740993,-9223372036854775808,"
         "18446744073709551616,0.30000000000000004,123456789012345678901234567890,5e-324]",
         "[\n  0,\n  -0,\n  1.0,\n  0.10,\n  1E+2,\n  1e2,\n  -12.5e-3,\n  1e400,\n  "
         "9007199254740993,\n  -9223372036854775808,\n  18446744073709551616,\n  "
         "0.30000000000000004,\n  123456789012345678901234567890,\n  5e-324\n]"},
        {"numbers made in code",
         JSONValue(JSONArray{JSONValue(0.1),
                             JSONValue(-2.5),
                             JSONValue(1e21),
                             JSONValue(1e-7),
                             JSONValue(-0.0),
                             JSONValue(9007199254740994.0),
                             JSONValue(123456.789),
                             JSONValue(0.001),
                             JSONValue(0.0001),
                             JSONValue(1.5e-5),
                             JSONValue(1e15),
                             JSONValue(1e16),
                             JSONValue(0.1 + 0.2),
                             JSONValue(1.7976931348623157e308),
                             JSONValue::signedInteger(std::numeric_limits<std::int64_t>::min()),
                             JSONValue::unsignedInteger(18446744073709551615ULL),
                             JSONValue::integer(-9007199254740993LL),
                             JSONValue::rawNumber("-0.0E-0"),
                             JSONValue(12.34),
                             JSONValue(-0.005),
                             JSONValue(999999999999.999),
                             JSONValue(0.0015),
                             JSONValue(1000000000000.5),
                             JSONValue(9007199254740991.0),
                             JSONValue(65536),
                             JSONValue(-9),
                             JSONValue(10)}),
         "[0.1,-2.5,1e+21,1e-07,-0,9.007199254740994e+15,123456.789,0.001,1e-04,1.5e-05,"
         "1000000000000000,1e+16,0.30000000000000004,1.7976931348623157e+308,"
         "-9223372036854775808,18446744073709551615,-9007199254740993,-0.0E-0,12.34,-0.005,"
         "999999999999.999,0.0015,1000000000000.5,9007199254740991,65536,-9,10]",
         "[\n  0.1,\n  -2.5,\n  1e+21,\n  1e-07,\n  -0,\n  9.007199254740994e+15,\n  "
         "123456.789,\n  0.001,\n  1e-04,\n  1.5e-05,\n  1000000000000000,\n  1e+16,\n  "
         "0.30000000000000004,\n  1.7976931348623157e+308,\n  -9223372036854775808,\n  "
         "18446744073709551615,\n  -9007199254740993,\n  -0.0E-0,\n  12.34,\n  -0.005,\n  "
         "999999999999.999,\n  0.0015,\n  1000000000000.5,\n  9007199254740991,\n  65536,\n  "
         "-9,\n  10\n]"},
        {"literals and empty containers", read("[true,false,null,[],{},[[]],{\"a\":{}},\"\"]"),
         R"([true,false,null,[],{},[[]],{"a":{}},""])",
         "[\n  true,\n  false,\n  null,\n  [],\n  {},\n  [\n    []\n  ],\n  {\n    \"a\": {}\n  "
         "},\n  \"\"\n]"},
        {"escaped keys in byte order",
         JSONValue(JSONObject{{"b", JSONValue(1)},
                              {"a\n", JSONValue(2)},
                              {"A\"", JSONValue(3)},
                              {"\xC3\xA9", JSONValue(4)},
                              {"", JSONValue(nullptr)}}),
         "{\"\":null,\"A\\\"\":3,\"a\\n\":2,\"b\":1,\"\xC3\xA9\":4}",
         "{\n  \"\": null,\n  \"A\\\"\": 3,\n  \"a\\n\": 2,\n  \"b\": 1,\n  \"\xC3\xA9\": 4\n}"},
        {"nesting", read(R"({"x":[{"y":[1,[2,{"z":"\t"}]]}],"w":{"v":{"u":[]}}})"),
         R"({"w":{"v":{"u":[]}},"x":[{"y":[1,[2,{"z":"\t"}]]}]})",
         "{\n  \"w\": {\n    \"v\": {\n      \"u\": []\n    }\n  },\n  \"x\": [\n    {\n      "
         "\"y\": [\n        1,\n        [\n          2,\n          {\n            \"z\": \"\\t\"\n"
         "          }\n        ]\n      ]\n    }\n  ]\n}"},
        {"top-level scalar", JSONValue(true), "true", ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(LosslessJSONValueCodec::encode(testCase.value), testCase.compact);
        EXPECT_EQ(LosslessJSONValueCodec::encode(testCase.value, true),
                  testCase.pretty.empty() ? testCase.compact : testCase.pretty);
    }
}

// Strings are written several bytes at a time and in segments: each character with its own way
// of being written is found after any number of plain bytes, within the first block and across a
// segment's end, in values and keys, made in code or read, alone and in long runs.
TEST(LosslessJSONValueCodec, WritesEveryCharacterAtEveryOffset) {
    struct Piece {
        std::string text;
        std::string written;
    };
    const std::vector<Piece> pieces = {
        {std::string(1, '\0'), "\\u0000"},
        {"\x1F", "\\u001f"},
        {"\b", "\\b"},
        {"\t", "\\t"},
        {"\n", "\\n"},
        {"\f", "\\f"},
        {"\r", "\\r"},
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"/", "/"},
        {" ", " "},
        {"\x7F", "\x7F"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE6\xB5\x8B", "\xE6\xB5\x8B"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},
        {"e\xCC\x81", "e\xCC\x81"},
    };
    const std::string tail = "bcdefghijklmnopqrstuvwxyz";
    std::vector<std::size_t> offsets;
    for (std::size_t before = 0; before < 40; ++before) {
        offsets.push_back(before);
    }
    for (std::size_t before = 4080; before < 4100; ++before) {
        offsets.push_back(before);
    }
    for (const Piece& piece : pieces) {
        for (const std::size_t before : offsets) {
            const std::string plain(before, 'a');
            const std::string text = plain + piece.text + tail;
            const std::string written = "\"" + plain + piece.written + tail + "\"";
            SCOPED_TRACE(written.substr(before > 8 ? before - 8 : 0, 40));
            ASSERT_EQ(LosslessJSONValueCodec::encode(JSONValue(text)), written);
            ASSERT_EQ(LosslessJSONValueCodec::encode(JSONValue(JSONObject{{text, JSONValue(1)}})),
                      "{" + written + ":1}");
            ASSERT_EQ(roundTrip("[" + written + "]"), "[" + written + "]");
        }
        std::string run;
        std::string writtenRun;
        for (int repeat = 0; repeat < 3000; ++repeat) {
            run += piece.text;
            writtenRun += piece.written;
            if (repeat % 7 == 0) {
                run += 'x';
                writtenRun += 'x';
            }
        }
        SCOPED_TRACE(piece.written);
        EXPECT_EQ(LosslessJSONValueCodec::encode(JSONValue(run)), "\"" + writtenRun + "\"");
    }
}

TEST(LosslessJSONValueCodec, RefusesToWriteValuesThatAreNotJSON) {
    const std::vector<JSONValue> invalid = {
        JSONValue(std::numeric_limits<double>::infinity()),
        JSONValue(std::numeric_limits<double>::quiet_NaN()),
        JSONValue::rawNumber("1.2.3"),
        JSONValue::rawNumber(""),
        JSONValue(std::string("\xFF")),
        JSONValue(std::string("long text of valid words, then \xC3(")),
        JSONValue(JSONObject{{"\xED\xA0\x80", JSONValue(1)}}),
    };
    for (const JSONValue& value : invalid) {
        EXPECT_THROW(LosslessJSONValueCodec::encode(JSONValue(JSONArray{value})),
                     JSONEncodingFailure);
    }
    // A byte that needs a look is found at every offset of the blocks the writer copies whole.
    for (std::size_t before = 0; before < 40; ++before) {
        const std::string plain(before, 'a');
        SCOPED_TRACE(before);
        EXPECT_THROW(LosslessJSONValueCodec::encode(
                         JSONValue(plain + "\xC3(" + "bcdefghijklmnopqrstuvwxyz")),
                     JSONEncodingFailure);
        EXPECT_EQ(LosslessJSONValueCodec::encode(
                      JSONValue(plain + "\xC3\xA9\n\"" + "bcdefghijklmnopqrstuvwxyz")),
                  "\"" + plain + "\xC3\xA9\\n\\\"" + "bcdefghijklmnopqrstuvwxyz\"");
    }
    // Texts the parser read are known to be valid; texts made beside them are still checked.
    const JSONValue read = LosslessJSONValueCodec::decode(R"({"caf\u00e9":["na\u00efve"]})");
    EXPECT_EQ(LosslessJSONValueCodec::encode(read), "{\"caf\xC3\xA9\":[\"na\xC3\xAFve\"]}");
    EXPECT_THROW(LosslessJSONValueCodec::encode(JSONValue(JSONArray{read, JSONValue("\xC3")})),
                 JSONEncodingFailure);
}

TEST(LosslessJSONValueCodec, ValidatesNumberTokens) {
    for (const char* valid : {"-0", "0.0", "1E+2", "-12.5e-3", "0", "123"}) {
        EXPECT_TRUE(LosslessJSONValueCodec::isValidNumberToken(valid)) << valid;
    }
    for (const char* invalid :
         {"", "+1", " 1", "1 ", "01", "1.", ".5", "1e", "-", "1.2.3", "0x1"}) {
        EXPECT_FALSE(LosslessJSONValueCodec::isValidNumberToken(invalid)) << invalid;
    }
}

TEST(LosslessJSONValueCodec, RendersDoublesShortestAndIntegralValuesAsDigits) {
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(1), "1");
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(1e15), "1000000000000000");
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(9007199254740992.0), "9007199254740992");
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(0.1), "0.1");
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(-2.5), "-2.5");
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(LosslessJSONValueCodec::renderDouble(std::numeric_limits<double>::infinity()), "");
    // Every rendering parses back to a `number` holding the same double.
    for (double value : {1e21, 1e-7, 123456.789, 5e-324, 1.7976931348623157e308, -0.0}) {
        const JSONValue parsed =
            LosslessJSONValueCodec::decode(LosslessJSONValueCodec::renderDouble(value));
        ASSERT_EQ(parsed.kind(), JSONValue::Kind::number) << value;
        EXPECT_EQ(*parsed.number(), value);
    }
}

TEST(LosslessJSONValueCodec, AcceptsWhitespaceAroundTheTopLevelValue) {
    EXPECT_EQ(LosslessJSONValueCodec::decode(" \n\t\r{} \n"), JSONValue(JSONObject{}));
}

// Both decoding paths give one outcome: the compact text of the tree, or the failure message.
std::string encodedOrDescription(std::string_view text, bool largeDocument) {
    try {
        return LosslessJSONValueCodec::encode(
            largeDocument ? LosslessJSONValueCodec::decodeAsLargeDocument(text)
                          : LosslessJSONValueCodec::decode(text));
    } catch (const JSONDecodingFailure& failure) {
        return failure.description;
    }
}

// Runs of spaces of every length up to past a machine word, between any two tokens and at the very
// end of the text, are skipped exactly: never past a token or past the end, and a byte that ends a
// run without being whitespace is still refused.
TEST(LosslessJSONValueCodec, SkipsRunsOfIndentationOfAnyLength) {
    for (std::size_t length = 0; length <= 19; ++length) {
        const std::string run(length, ' ');
        const std::string text = "[" + run + "1" + run + ",\n" + run + "{" + run + "\"a\"" + run +
                                 ":" + run + "true}\t" + run + "\r\n" + run + "]" + run;
        for (const bool largeDocument : {false, true}) {
            SCOPED_TRACE(length);
            EXPECT_EQ(encodedOrDescription(text, largeDocument), R"([1,{"a":true}])");
            EXPECT_EQ(encodedOrDescription("[1," + run + "\x01]", largeDocument),
                      "Invalid JSON value.");
            EXPECT_EQ(encodedOrDescription("[1]" + run + "\xC2\xA0", largeDocument),
                      "Trailing JSON data.");
        }
    }
}

// The large-document path follows key orders it has met before; a key that leaves the order, or an
// order that a nested object replaced meanwhile, still gets every check.
TEST(LosslessJSONValueCodec, RepeatedKeyOrdersKeepEveryCheck) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {R"([{"b":1,"a":2},{"b":3,"a":4}])", R"([{"a":2,"b":1},{"a":4,"b":3}])"},
        {R"([{"b":1,"a":2},{"b":3,"a":4,"c":5},{"b":6}])",
         R"([{"a":2,"b":1},{"a":4,"b":3,"c":5},{"b":6}])"},
        {R"([{"b":1,"a":2},{"b":1,"a":2,"b":3}])", "Duplicate object key."},
        {R"([{"b":1,"a":2},{"b":1,"b":2}])", "Duplicate object key."},
        {R"([{"b":1,"a":2,"c":3},{"b":1,"a":{"b":1,"x":2,"a":3},"a":4}])", "Duplicate object key."},
        {R"([{"b":1,"a":2,"c":3},{"b":1,"a":{"b":1,"x":2,"a":3},"c":4}])",
         R"([{"a":2,"b":1,"c":3},{"a":{"a":3,"b":1,"x":2},"b":1,"c":4}])"},
        {R"([{"a":1,"b":2},{"a":1,"b":2,"a":3}])", "Duplicate object key."},
        {R"([{"b":1,"a":2},{"b":1,"a":2,)", "Missing object key."},
        // Orders with escaped keys: compared by their text, never by a view of a freed copy.
        {R"([{"\u0062":1,"a":2},{"b":3,"a":4},{"\u0062":5,"\u0061":6}])",
         R"([{"a":2,"b":1},{"a":4,"b":3},{"a":6,"b":5}])"},
        {R"([{"b\n":1,"a":2},{"b\n":3,"a":{"b\n":0,"x":1}},{"b\n":1,"b\n":2}])",
         "Duplicate object key."},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(encodedOrDescription(testCase.text, false), testCase.expected) << testCase.text;
        EXPECT_EQ(encodedOrDescription(testCase.text, true), testCase.expected) << testCase.text;
    }
}

// A subtree of a large document stays whole after the rest of the tree is gone.
TEST(LosslessJSONValueCodec, SubtreesOutliveTheirDocument) {
    std::string text = "[";
    for (int index = 0; index < 20000; ++index) {
        text += (index ? "," : "") + std::string(R"({"id":"clip_)") + std::to_string(index) +
                R"(","t":[1.0,0.5,)" + std::to_string(index) + R"(],"n":{"v":1e3}})";
    }
    text += "]";
    JSONValue kept;
    JSONValue keptString;
    {
        const JSONValue document = LosslessJSONValueCodec::decode(text);
        kept = (*document.array())[12345];
        keptString = (*document.array())[19999].object()->at("id");
    }
    EXPECT_EQ(LosslessJSONValueCodec::encode(kept),
              R"({"id":"clip_12345","n":{"v":1e3},"t":[1.0,0.5,12345]})");
    EXPECT_EQ(*keptString.string(), "clip_19999");
}

// A large document that no one took a piece of is freed whole with its root; once a piece was
// held apart from the root, block by block. Either way every piece read after the root is gone is
// intact, and nothing is freed twice or left over (the sanitizers report both): texts that own
// heap memory (long keys, strings and number tokens), arrays too large to share a chunk, copies of
// the root dropped on other threads.
TEST(LosslessJSONValueCodec, LargeDocumentsAreFreedWholeOrBlockByBlock) {
    const std::string longKey = "a key long enough to keep its characters on the heap";
    std::string text = "{\"list\":[";
    for (int index = 0; index < 3000; ++index) {
        text += (index ? "," : "") + std::string("{\"") + longKey + "\":\"value number " +
                std::to_string(index) + " with some length\",\"n\":184467440737095516160" +
                std::to_string(index % 10) + ",\"v\":[" + std::to_string(index) + ",0.5]}";
    }
    text += "],\"big\":[";
    for (int index = 0; index < 40000; ++index) {
        text += (index ? "," : "") + std::to_string(index) + ".25";
    }
    text += "]}";
    const auto element = [&](int index) {
        return "{\"" + longKey + "\":\"value number " + std::to_string(index) +
               " with some length\",\"n\":184467440737095516160" + std::to_string(index % 10) +
               ",\"v\":[" + std::to_string(index) + ",0.5]}";
    };

    // Dropped untouched, and dropped by the last of several threads holding copies of the root.
    LosslessJSONValueCodec::decode(text);
    {
        const JSONValue document = LosslessJSONValueCodec::decode(text);
        std::vector<std::thread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([copy = document, thread, &element] {
                EXPECT_EQ(LosslessJSONValueCodec::encode(copy.object()->at("list").array()->at(
                              static_cast<std::size_t>(thread))),
                          element(thread));
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // A piece kept past the root, and a piece taken and dropped while the root lived.
    JSONValue kept;
    JSONValue keptBig;
    {
        const JSONValue document = LosslessJSONValueCodec::decode(text);
        kept = document.object()->at("list").array()->at(2999);
        keptBig = document.object()->at("big");
    }
    EXPECT_EQ(LosslessJSONValueCodec::encode(kept), element(2999));
    EXPECT_EQ(*keptBig.array()->at(39999).number(), 39999.25);
    {
        const JSONValue document = LosslessJSONValueCodec::decode(text);
        { const JSONValue taken = document.object()->at("list").array()->at(7); }
        EXPECT_EQ(LosslessJSONValueCodec::encode(document.object()->at("list").array()->at(7)),
                  element(7));
    }
}

// Long texts of a parsed tree (strings, keys, number tokens, escaped or not, one far larger than a
// chunk) read, copy, hash and outlive their document like any std::string, in both decoding paths;
// failures in the middle of a long escaped text free what was made (the sanitizers report leaks).
TEST(LosslessJSONValueCodec, LongTextsBehaveAsOrdinaryStrings) {
    const std::string huge(40000, 'h');
    struct Case {
        std::string written;  // inside the quotation marks
        std::string text;     // as read
    };
    const std::vector<Case> cases = {
        {"exactly sixteen!", "exactly sixteen!"},
        {"a plain ASCII text of some length", "a plain ASCII text of some length"},
        {"Caf\xC3\xA9 \xE6\xB5\x8B\xE8\xAF\x95 and more text",
         "Caf\xC3\xA9 \xE6\xB5\x8B\xE8\xAF\x95 and more text"},
        {R"(line\nbreak and a \"quote\" and \u00e9 at length)",
         "line\nbreak and a \"quote\" and \xC3\xA9 at length"},
        // Written long, read short.
        {R"(\u00e9\u00e9\u00e9\u00e9)", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {huge + "\\n", huge + "\n"},
        {huge, huge},
    };
    for (const bool largeDocument : {false, true}) {
        const auto decode = [largeDocument](std::string_view text) {
            return largeDocument ? LosslessJSONValueCodec::decodeAsLargeDocument(text)
                                 : LosslessJSONValueCodec::decode(text);
        };
        for (const Case& testCase : cases) {
            SCOPED_TRACE(testCase.written.substr(0, 60));
            JSONValue keptString;
            JSONValue keptObject;
            {
                const JSONValue document =
                    decode("[\"" + testCase.written + "\",{\"" + testCase.written +
                           "\":1,\"\":2},18446744073709551615000000.0]");
                keptString = document.array()->at(0);
                keptObject = document.array()->at(1);
                EXPECT_EQ(*document.array()->at(2).rawNumberToken(),
                          "18446744073709551615000000.0");
            }
            const std::string& text = *keptString.string();
            // Compared as truths, so that a failure does not print the longest texts whole.
            EXPECT_TRUE(text == testCase.text);
            EXPECT_EQ(text.c_str()[text.size()], '\0');
            EXPECT_GE(text.capacity(), text.size());
            const std::string copy = text;
            EXPECT_TRUE(copy == text);
            EXPECT_NE(copy.data(), text.data());
            EXPECT_EQ(std::hash<std::string>()(copy), std::hash<std::string>()(text));
            EXPECT_TRUE(text + "!" == testCase.text + "!");
            EXPECT_TRUE(text.substr(1) == testCase.text.substr(1));

            const JSONObject& object = *keptObject.object();
            EXPECT_TRUE(object.begin()[1].first == testCase.text);
            EXPECT_EQ(object.at(testCase.text), JSONValue(1));
            JSONObject edited = object;
            edited.erase(testCase.text);
            edited.set(testCase.text + "x", JSONValue(3));
            EXPECT_EQ(edited.size(), 2U);
            EXPECT_EQ(object.size(), 2U);
            EXPECT_TRUE(LosslessJSONValueCodec::encode(keptObject) ==
                        LosslessJSONValueCodec::encode(JSONValue(
                            JSONObject({{testCase.text, JSONValue(1)}, {"", JSONValue(2)}}))));
        }
        EXPECT_EQ(encodedOrDescription("[\"" + huge + "\\q\"]", largeDocument),
                  "Invalid escape sequence in JSON string.");
        EXPECT_EQ(encodedOrDescription("[\"" + huge + "\xFF\\n\"]", largeDocument),
                  "Invalid UTF-8 in JSON string.");
        EXPECT_EQ(encodedOrDescription("{\"" + huge + "\":[\"" + huge + "\",\"\\ud800\"]}",
                                       largeDocument),
                  "Unpaired surrogate in JSON string.");
    }
}

// Text far longer than the writer's first blocks, with escapes and multi-byte characters in long
// strings that cross them, comes out whole: the pretty text less its indentation is the compact
// text, and both read back to the tree.
TEST(LosslessJSONValueCodec, LongTextsAreWrittenWhole) {
    std::string longText;
    for (int index = 0; index < 3000; ++index) {
        longText += index % 3 == 0 ? R"(a\"b\\c\n)"
                                   : (index % 3 == 1 ? R"(Caf\u00e9 \u0001)" : R"(\ud83d\ude00x)");
    }
    std::string text = R"({"long":")" + longText + R"(","items":[)";
    for (int index = 0; index < 5000; ++index) {
        text += (index ? "," : "") + std::string(R"({"n":)") + std::to_string(index) +
                R"(,"s":"\t)" + std::to_string(index * 7) + R"(","f":0.125})";
    }
    text += "]}";
    const JSONValue value = LosslessJSONValueCodec::decode(text);
    const std::string compact = LosslessJSONValueCodec::encode(value);
    const std::string pretty = LosslessJSONValueCodec::encode(value, true);
    EXPECT_EQ(LosslessJSONValueCodec::decode(compact), value);
    EXPECT_EQ(LosslessJSONValueCodec::decode(pretty), value);
    std::string squeezed;
    bool inString = false;
    for (std::size_t index = 0; index < pretty.size(); ++index) {
        const char byte = pretty[index];
        if (inString && byte == '\\') {
            squeezed += pretty.substr(index, 2);
            ++index;
            continue;
        }
        if (byte == '"') {
            inString = !inString;
        }
        if (inString || (byte != ' ' && byte != '\n')) {
            squeezed += byte;
        }
    }
    EXPECT_EQ(squeezed, compact);
    std::string writtenLong;
    for (int index = 0; index < 3000; ++index) {
        writtenLong += index % 3 == 0
                           ? R"(a\"b\\c\n)"
                           : (index % 3 == 1 ? "Caf\xC3\xA9 \\u0001" : "\xF0\x9F\x98\x80x");
    }
    EXPECT_EQ(compact.substr(0, 22), R"({"items":[{"f":0.125,")");
    EXPECT_TRUE(compact.ends_with(R"(],"long":")" + writtenLong + "\"}"));
}

// Repeated tokens of a large document share one block. Copies of the tree dropped on several
// threads at once, and a parse that fails after many repeats, free every block once (the sanitizers
// report a block freed twice, used after it is freed, or never freed).
TEST(LosslessJSONValueCodec, SharedTokensAreFreedOnceAcrossThreadsAndFailures) {
    std::string text = "[";
    for (int index = 0; index < 4000; ++index) {
        text += (index ? "," : "") + std::string(R"({"kind":"camera","e":"easeInOut","v":[1.0,)") +
                R"(18446744073709551615,0.10,)" + std::to_string(index % 7) + R"(]})";
    }
    text += "]";
    const std::string element = R"({"e":"easeInOut","kind":"camera","v":[1.0,18446744073709551615,)"
                                R"(0.10,3]})";
    // Each thread holds its own elements, so the shared blocks lose references on all of them.
    std::vector<std::thread> threads;
    {
        const JSONValue document = LosslessJSONValueCodec::decode(text);
        const JSONArray& elements = *document.array();
        for (std::size_t thread = 0; thread < 4; ++thread) {
            JSONArray mine;
            for (std::size_t index = thread; index < elements.size(); index += 4) {
                mine.push_back(elements[index]);
            }
            threads.emplace_back([mine = std::move(mine), thread, &element]() mutable {
                for (std::size_t index = 0; index < mine.size(); ++index) {
                    if ((thread + 4 * index) % 7 == 3) {
                        EXPECT_EQ(LosslessJSONValueCodec::encode(mine[index]), element);
                    }
                }
                mine.clear();
            });
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (const bool largeDocument : {false, true}) {
        EXPECT_EQ(encodedOrDescription(text.substr(0, text.size() - 1) + ",]", largeDocument),
                  "Invalid JSON value.");
    }
}

}  // namespace
}  // namespace mirel::scene

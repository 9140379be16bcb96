/*
 * Tests the lossless JSON codec on large amounts of seeded random input instead of chosen
 * examples. A generator produces nested JSON texts, which are decoded, encoded and decoded again,
 * and which also serve to compare the plain decoder with the one for large documents. Two further
 * tests take numbers alone and use the standard library's conversions as the reference for reading
 * and rendering doubles. The seeds are fixed, and lower bounds on the counters keep a test from
 * passing when hardly any sample took the intended branch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

// Random JSON texts in every number class and with escapes, nested a few levels deep.
class RandomJSONText {
public:
    explicit RandomJSONText(std::uint64_t seed) : random_(seed) {}

    std::string value(int depth) {
        // Below depth 5 all six cases are possible. From depth 5 on the choice is limited to the
        // first four, which are scalars, so the recursion ends. Numbers hold two of the cases and
        // come up twice as often as strings.
        switch (random_() % (depth > 4 ? 4 : 6)) {
            case 0:
                return number();
            case 1:
                return string();
            case 2:
                return std::vector<std::string>{"true", "false", "null"}[random_() % 3];
            case 3:
                return number();
            case 4: {
                std::string text = "[";
                // Zero to four elements, so empty arrays occur too.
                const int count = static_cast<int>(random_() % 5);
                for (int index = 0; index < count; ++index) {
                    // The spaces around the comma make the decoder skip whitespace on both sides
                    // of a separator.
                    text += (index ? " , " : "") + value(depth + 1);
                }
                return text + "]";
            }
            default: {
                std::string text = "{";
                const int count = static_cast<int>(random_() % 5);
                for (int index = 0; index < count; ++index) {
                    // string() returns a quoted text. Dropping its opening quote lets its closing
                    // quote end the key: index 2 with the text "a" gives "k2a". The index keeps
                    // the keys of one object apart whatever the random tail is.
                    text += (index ? ",\n" : "") + std::string("\"k") + std::to_string(index) +
                            string().substr(1) + ":" + value(depth + 1);
                }
                return text + "}";
            }
        }
    }

private:
    std::string digits(int count) {
        std::string text;
        for (int index = 0; index < count; ++index) {
            text += static_cast<char>('0' + random_() % 10);
        }
        return text;
    }

    std::string number() {
        std::string text = random_() % 2 ? "-" : "";
        // Up to 22 digits, which goes past the 19 digits of the largest 64-bit integer.
        const int integerDigits = 1 + static_cast<int>(random_() % 22);
        std::string integer = digits(integerDigits);
        // JSON does not allow a leading zero in a longer integer, so 042 becomes 142. A single 0
        // is kept, which also makes -0 possible.
        if (integer.size() > 1 && integer[0] == '0') {
            integer[0] = '1';
        }
        text += integer;
        if (random_() % 2) {
            text += "." + digits(1 + static_cast<int>(random_() % 18));
        }
        // One number in three gets an exponent of one to three digits. It may start with zeros,
        // which JSON allows here, and may lie far outside the range of a double.
        if (random_() % 3 == 0) {
            text += std::vector<std::string>{"e", "E", "e+", "e-"}[random_() % 4] +
                    digits(1 + static_cast<int>(random_() % 3));
        }
        return text;
    }

    std::string string() {
        // Most pieces are escapes as they appear in JSON text, while one is raw UTF-8 bytes. The
        // surrogate pair is a single piece, so half of it never appears alone.
        static const char* const pieces[] = {
            "a", "\\n", "\\\"", "\\u00e9", "\\ud83d\\ude00", "\xE6\xB5\x8B", "\\/", "\\u0001", " "};
        std::string text = "\"";
        const int count = static_cast<int>(random_() % 4);
        for (int index = 0; index < count; ++index) {
            text += pieces[random_() % std::size(pieces)];
        }
        return text + "\"";
    }

    // One engine drives each choice, so a call made in between changes all the text that follows
    // it.
    std::mt19937_64 random_;
};

TEST(LosslessJSONRoundTrip, AcceptedTextsRewriteToEqualTreesAndStableBytes) {
    RandomJSONText generator(20261216);
    int accepted = 0;
    for (int sample = 0; sample < 3000; ++sample) {
        const std::string text = generator.value(0);
        JSONValue value;
        try {
            value = LosslessJSONValueCodec::decode(text);
        } catch (const JSONDecodingFailure&) {
            continue;  // e.g. a random object with a repeated key
        }
        ++accepted;
        // The tree must survive a round trip, and writing it a second time must give the same
        // bytes. The first output is not compared with the source text, whose spacing is not part
        // of the tree.
        for (const bool pretty : {false, true}) {
            const std::string written = LosslessJSONValueCodec::encode(value, pretty);
            const JSONValue reread = LosslessJSONValueCodec::decode(written);
            ASSERT_EQ(reread, value) << text;
            ASSERT_EQ(LosslessJSONValueCodec::encode(reread, pretty), written) << text;
        }
    }
    // Rejected samples are skipped, so without this bound a decoder that refused nearly everything
    // would pass.
    EXPECT_GT(accepted, 2500);
}

// A decimal token is a double exactly when the writer renders the value it reads as into the same
// text; any other stays a raw number. Tokens of up to 19 digits and small exponents are read
// without the library's parser, the rest with it: both must agree with it.
TEST(LosslessJSONRoundTrip, DecimalTokensAreDoublesExactlyWhenRenderedAsWritten) {
    std::mt19937_64 random(20261218);
    const auto digits = [&](std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text += static_cast<char>('0' + random() % 10);
        }
        return text;
    };
    // The mask clears the sign bit and the lowest exponent bit. The exponent field can then never
    // be all ones, which rules out infinity and NaN. Half of the values are scaled down by 1e-300
    // to reach the very small numbers.
    const auto randomDouble = [&] {
        return std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFULL) *
               (random() % 2 ? 1.0 : 1e-300);
    };
    int doubles = 0;
    for (int sample = 0; sample < 200000; ++sample) {
        std::string token;
        // Four sources take turns: free decimals, text the writer itself rendered, output of
        // printf and small decimals with leading zeros.
        switch (sample % 4) {
            case 0: {
                std::string integer = digits(1 + random() % 10);
                if (integer.size() > 1 && integer[0] == '0') {
                    integer[0] = '1';
                }
                token = integer + "." + digits(1 + random() % 12);
                if (random() % 3 == 0) {
                    // The cast comes before the subtraction, so the exponent runs from -30 to 29
                    // and does not wrap around as an unsigned value.
                    token += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
                }
                break;
            }
            case 1:
                // The shift by 11 leaves 53 bits, which a double holds exactly, and ldexp then
                // changes the scale alone.
                token = LosslessJSONValueCodec::renderDouble(std::ldexp(
                    static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 100));
                break;
            case 2: {
                char buffer[40];
                // Nine to 17 significant digits: 17 are enough to identify any double, while fewer
                // may name a neighbouring one.
                const int precision = 9 + static_cast<int>(random() % 9);
                const int length =
                    std::snprintf(buffer, sizeof buffer, "%.*g", precision, randomDouble());
                token.assign(buffer, static_cast<std::size_t>(length));
                break;
            }
            default:
                // The digits may end in zeros. A token such as 0.00010 is never the shortest text
                // of its value and so must stay raw.
                token = "0.000" + digits(1 + random() % 17);
                break;
        }
        if (token.find('.') == std::string::npos && token.find('e') == std::string::npos) {
            continue;  // integers take another path
        }
        if (random() % 2) {
            token = "-" + token;
        }
        SCOPED_TRACE(token);
        double expected = 0;
        // The reference verdict has four parts: the token parses without error, it is consumed to
        // its end, the value is finite, and rendering gives the same text. For example, 0.10
        // parses to 0.1, is rendered as 0.1 and is therefore expected to stay a raw number.
        const auto [end, error] =
            std::from_chars(token.data(), token.data() + token.size(), expected);
        const bool rendered = error == std::errc() && end == token.data() + token.size() &&
                              std::isfinite(expected) &&
                              LosslessJSONValueCodec::renderDouble(expected) == token;
        const JSONValue value = LosslessJSONValueCodec::decode(token);
        if (rendered) {
            ++doubles;
            ASSERT_EQ(value.kind(), JSONValue::Kind::number);
            // Comparing the bits asks for exactly the same double, with no tolerance in the last
            // place.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*value.number()),
                      std::bit_cast<std::uint64_t>(expected));
        } else {
            ASSERT_EQ(value.kind(), JSONValue::Kind::rawNumber);
            ASSERT_EQ(*value.rawNumberToken(), token);
        }
    }
    // At least a quarter of the samples must take the double branch, so a decoder that kept each
    // token raw could not pass.
    EXPECT_GT(doubles, 50000);
}

// The writer renders integral values, decimals of up to three places and decimals of up to 15
// digits without the library's general algorithm; it must give the library's shortest text for
// every double: values of few and many digits, next to short decimals, at the edges of the fixed
// and exponent forms and of the ranges it handles itself.
TEST(LosslessJSONRoundTrip, DoublesRenderAsTheLibrarysShortestText) {
    // Builds the expected text. Zero is handled first because the integer cast would lose its
    // sign. Whole numbers up to 2^53 are written as plain digits, so 1e15 becomes 1000000000000000
    // and not 1e+15. Larger values use the exponent form, and the rest get the shortest text the
    // library finds.
    const auto reference = [](double value) {
        if (value == 0) {
            return std::string(std::signbit(value) ? "-0" : "0");
        }
        char buffer[64];
        if (std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0) {
            return std::string(
                buffer, std::to_chars(buffer, buffer + 64, static_cast<std::int64_t>(value)).ptr);
        }
        const auto result =
            std::fabs(value) > 9007199254740992.0
                ? std::to_chars(buffer, buffer + 64, value, std::chars_format::scientific)
                : std::to_chars(buffer, buffer + 64, value);
        return std::string(buffer, result.ptr);
    };
    // Short decimals, values on either side of a change of form such as 9.99999e-8 and 1e-7, and
    // values that need 15 to 17 digits.
    std::vector<double> values = {0.1,
                                  0.3,
                                  1e-7,
                                  1.5e-7,
                                  9.99999e-8,
                                  1e-5,
                                  1.5e-5,
                                  1e-4,
                                  1.2e-4,
                                  0.00123,
                                  0.5,
                                  4.35,
                                  2.675,
                                  0.0009999,
                                  999999999999999.9,
                                  1e15,
                                  1e-8,
                                  1.0000000000000002,
                                  0.30000000000000004,
                                  123456789012345.6,
                                  0.123456789012345};
    std::mt19937_64 random(20261219);
    // Drawing the exponent evenly gives each power of ten from about 1e-8 to 1e16 the same weight;
    // drawing the value itself would leave hardly any small ones.
    std::uniform_real_distribution<double> exponent(-8.5, 16.5);
    for (int sample = 0; sample < 120000; ++sample) {
        char buffer[40];
        switch (sample % 4) {
            case 0:
                // Up to 15 digits divided by 10^0 to 10^22, the largest power of ten a double
                // holds exactly.
                values.push_back(static_cast<double>(random() % 1000000000000000ULL) /
                                 std::pow(10.0, static_cast<int>(random() % 23)));
                break;
            // The random shift spreads the numerators over all sizes up to 49 bits. A shift of 0
            // makes the modulus 1 and so yields zero.
            case 3:
                // Decimals of up to three places and a few digits, which the writer renders on a
                // path of their own.
                values.push_back(static_cast<double>(random() % (1ULL << (random() % 50))) /
                                 std::pow(10.0, static_cast<int>(random() % 4)));
                break;
            case 1: {
                // Rounding to 1 to 17 digits and reading the text back mixes values with short and
                // long decimal forms.
                const int precision = 1 + static_cast<int>(random() % 17);
                std::snprintf(buffer, sizeof buffer, "%.*g", precision,
                              std::pow(10.0, exponent(random)));
                values.push_back(std::strtod(buffer, nullptr));
                break;
            }
            default:
                // The same mask as in the test above: finite, not negative, and spread over the
                // whole range of exponents.
                values.push_back(std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFULL));
                break;
        }
    }
    // The loop runs over a copy because push_back may move the elements of the vector it appends
    // to. The two doubles next to a short decimal usually need many more digits, which catches a
    // short path that rounds too generously.
    for (const double value : std::vector<double>(values)) {
        values.push_back(std::nextafter(value, 0.0));
        values.push_back(std::nextafter(value, 1e300));
    }
    for (const double value : values) {
        // Negating the values here covers the sign, including negative zero.
        for (const double candidate : {value, -value}) {
            ASSERT_EQ(LosslessJSONValueCodec::renderDouble(candidate), reference(candidate))
                << std::bit_cast<std::uint64_t>(candidate);
        }
    }
}

// Turns a failure into text, so one comparison covers both outcomes: the paths must accept the
// same inputs with the same output and refuse the others with the same description.
std::string encodedOrFailure(std::string_view text, bool largeDocument) {
    try {
        return LosslessJSONValueCodec::encode(
            largeDocument ? LosslessJSONValueCodec::decodeAsLargeDocument(text)
                          : LosslessJSONValueCodec::decode(text));
    } catch (const JSONDecodingFailure& failure) {
        return "failure: " + failure.description;
    }
}

// The large-document path (shared tokens and key orders, chunked blocks) agrees with the plain one
// on random texts, on one document made of all of them, and on cut and spliced versions of it.
TEST(LosslessJSONRoundTrip, LargeDocumentPathAgreesWithThePlainOne) {
    RandomJSONText generator(20261217);
    std::string document = "[";
    for (int sample = 0; sample < 2000; ++sample) {
        const std::string text = generator.value(0);
        ASSERT_EQ(encodedOrFailure(text, true), encodedOrFailure(text, false)) << text;
        document += (sample ? "," : "") + text;
    }
    document += "]";
    EXPECT_EQ(encodedOrFailure(document, true), encodedOrFailure(document, false));
    std::mt19937_64 random(7);
    for (int cut = 0; cut < 40; ++cut) {
        // The two positions come in either order, so the splice sorts them and drops what lies
        // between. A cut can fall inside a token, an escape or a multi-byte character, which makes
        // the paths agree on broken input as well.
        const std::size_t first = random() % document.size();
        const std::size_t second = random() % document.size();
        const std::string spliced =
            document.substr(0, std::min(first, second)) + document.substr(std::max(first, second));
        ASSERT_EQ(encodedOrFailure(spliced, true), encodedOrFailure(spliced, false))
            << first << " " << second;
    }
}

}  // namespace
}  // namespace mirel::scene

/*
 * Tests the UTF-8 and Unicode helpers: decoding, counting scalars and user-perceived characters,
 * clipping, character classes, trimming, canonical comparison and bounded text. Most tests are
 * tables of literal text with the expected answers. The ASCII test instead works out its answers
 * scalar by scalar from generalCategory, isAlphanumeric and isWhitespaceOrNewline and compares the
 * whole-string functions with them, so it is only as good as the tables that pin those three down.
 * The tests share no state.
 */
#include "Mirel/Support/UnicodeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace mirel::support {
namespace {

TEST(UnicodeTextTest, DecodesWellFormedUTF8) {
    EXPECT_EQ(decodeUTF8(""), std::u32string());
    // One scalar of each encoded length, from one byte to four.
    EXPECT_EQ(decodeUTF8("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              std::u32string(U"A\u00E9\u20AC\U0001F600"));
    // The highest scalar value there is; the table of ill-formed bytes holds the first sequence
    // above it.
    EXPECT_EQ(decodeUTF8("\xF4\x8F\xBF\xBF"), std::u32string(U"\U0010FFFF"));
    // The explicit length keeps the NUL, which must come through as an ordinary scalar.
    EXPECT_EQ(decodeUTF8(std::string_view("a\0b", 3)), std::u32string(U"a\0b", 3));
    EXPECT_EQ(encodeUTF8(U"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(UnicodeTextTest, RejectsIllFormedUTF8) {
    struct Case {
        std::string bytes;
        std::size_t scalarsWhenReplaced;
    };
    // The counts follow the rule of one replacement for each maximal subpart. E2 82 is a sound
    // start that was cut short, so it counts once, and with "a" and "b" around it the total is 3.
    // In E0 80 AF the 80 is not allowed after E0, so no two bytes belong together and the total is
    // also 3.
    const Case cases[] = {
        {"\xC0\xAF", 2},              // overlong "/"
        {"\xE0\x80\xAF", 3},          // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", 4},      // overlong, four bytes
        {"\xED\xA0\x80", 3},          // encoded surrogate U+D800
        {"\xF4\x90\x80\x80", 4},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 5},  // five-byte form
        {"\x80", 1},                  // stray continuation
        {"\xE2\x82", 1},              // truncated, one maximal subpart
        {"a\xE2\x82"
         "b",
         3},  // truncated in the middle
        {"\xFF", 1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decodeUTF8(c.bytes).has_value()) << ::testing::PrintToString(c.bytes);
        EXPECT_FALSE(isValidUTF8(c.bytes));
        // Undecodable text is reported as containing both kinds of character, so a caller that
        // refuses on true also refuses bytes it could not have examined.
        EXPECT_TRUE(containsControlOrFormatCharacter(c.bytes));
        EXPECT_TRUE(containsControlCharacter(c.bytes));
        EXPECT_EQ(unicodeScalarCount(c.bytes), c.scalarsWhenReplaced)
            << ::testing::PrintToString(c.bytes);
    }
}

TEST(UnicodeTextTest, CountsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        std::size_t characters;
        std::size_t scalars;
    };
    // Regional indicators pair up from the left, so three of them make one flag and one left over:
    // 2 characters from 3 scalars. The family is four people and three joiners, 7 scalars in 1
    // character.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"e\xCC\x81", 1, 2},                         // e + combining acute
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 1, 2},  // flag: regional indicators J P
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xBA", 2, 3},  // a flag and a lone indicator
        // family: man ZWJ woman ZWJ girl ZWJ boy
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
         "\xF0\x9F\x91\xA6",
         1, 7},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1, 2},  // thumbs up + skin tone modifier
        {"\r\n", 1, 2},
        {"\xED\x95\x9C\xEA\xB8\x80", 2, 2},              // Hangul syllables
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1, 3},  // conjoining jamo
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeClusterCount(c.text), c.characters) << c.text;
        EXPECT_EQ(unicodeScalarCount(c.text), c.scalars) << c.text;
    }
}

// Pure ASCII text is answered without ICU; every answer must match the general path.
// Clipping keeps whole user-perceived characters (a letter with its accent, a flag, a family
// emoji) and leaves a text of exactly the limit alone.
TEST(UnicodeTextTest, ClipsToWholeCharactersWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t maximum;
        std::string expected;
    };
    const std::string accented = "e\u0301";           // é as e + combining acute
    const std::string flag = "\U0001F1E8\U0001F1F3";  // a regional-indicator pair
    // The ellipsis uses up one of the allowed characters: seven letters with a limit of 6 keep
    // five and the ellipsis, and a limit of 1 leaves room for the ellipsis alone.
    const Case cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcde\u2026"},
        {accented + accented + accented, 2, accented + "\u2026"},
        {accented + accented, 2, accented + accented},
        {flag + flag + flag, 2, flag + "\u2026"},
        {"\u9519\u9519\u9519", 1, "\u2026"},
        {"", 3, ""},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(clippedToGraphemeClusters(item.text, item.maximum), item.expected) << item.text;
    }
}

// However a long text is built (one letter under millions of combining marks, emoji sequences,
// plain letters), the clip keeps at most the limit of characters, at most 32 scalars in each and
// only the whole characters in its first limit × 8 + 128 bytes, and ends in "…" whenever
// anything was left out.
TEST(UnicodeTextTest, ClipsCharactersOfManyScalarsAndHugeTexts) {
    const auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        // Reserving the full size first avoids repeated regrowth while the texts of several
        // megabytes are built.
        text.reserve(piece.size() * times);
        for (std::size_t index = 0; index < times; ++index) {
            text += piece;
        }
        return text;
    };
    const std::string acute = "\u0301";  // combining acute, 2 bytes
    // Eight bytes, so 300 flags take 2,400 of the 2,528 bytes in the window and the limit on
    // characters decides, not the window.
    const std::string flag = "\U0001F1E8\U0001F1F3";
    // Seven scalars, 25 bytes: 101 of them fill the 2,528 bytes a clip of 300 reads.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::size_t fourMB = 4 * 1024 * 1024;
    struct Case {
        // Printed on failure in place of the text, which can be 4 MB long.
        std::string name;
        std::string text;
        std::size_t maximum;
        // Where the window decides, 101 family emoji take 2,525 bytes and the 3 bytes left can't
        // hold the next four-byte scalar. The 101st is then the last character in view and is not
        // kept, so 100 remain, although the limit of 300 characters is far off.
        std::string expected;
    };
    // The cap of 32 scalars counts the letter: "a" under 40 marks keeps 31 of them, while "a"
    // under 31 marks is exactly 32 and stays whole. "xy" with 40 marks has just the two characters
    // allowed, but the second loses marks, so an ellipsis is due and takes its place, leaving "x"
    // before it. Ill-formed bytes are kept as they are, not replaced.
    const Case cases[] = {
        {"a letter under 40 marks", "a" + repeated(acute, 40), 5,
         "a" + repeated(acute, 31) + "\u2026"},
        {"a letter under 31 marks is kept whole", "a" + repeated(acute, 31) + "b", 5,
         "a" + repeated(acute, 31) + "b"},
        {"a capped character past the last kept one", "xy" + repeated(acute, 40), 2, "x\u2026"},
        {"a capped character among others", "ab" + repeated(acute, 40) + "cd", 3,
         "ab" + repeated(acute, 31) + "\u2026"},
        {"4 MB of marks on one letter", "a" + repeated(acute, fourMB / 2), 300,
         "a" + repeated(acute, 31) + "\u2026"},
        {"4 MB of marks with no letter", repeated(acute, fourMB / 2), 300,
         repeated(acute, 32) + "\u2026"},
        {"4 MB of family emoji", repeated(family, fourMB / family.size()), 300,
         repeated(family, 100) + "\u2026"},
        {"4 MB of plain letters", std::string(fourMB, 'w'), 300, std::string(299, 'w') + "\u2026"},
        {"4 MB of ill-formed bytes", std::string(fourMB, '\xFF'), 3, "\xFF\xFF\u2026"},
        {"300 flags fit the window", repeated(flag, 300), 300, repeated(flag, 300)},
        {"300 flags and one more", repeated(flag, 300) + "b", 300, repeated(flag, 299) + "\u2026"},
        {"100 family emoji fit the window", repeated(family, 100), 300, repeated(family, 100)},
        {"102 family emoji do not", repeated(family, 102), 300, repeated(family, 100) + "\u2026"},
    };
    for (const Case& item : cases) {
        const std::string clipped = clippedToGraphemeClusters(item.text, item.maximum);
        EXPECT_EQ(clipped, item.expected) << item.name;
        // A check apart from the table: the ellipsis counts towards the limit too.
        EXPECT_LE(graphemeClusterCount(clipped), item.maximum) << item.name;
    }
}

TEST(UnicodeTextTest, AnswersASCIITextAsTheGeneralPathDoes) {
    // CR LF is the only pair of ASCII characters that forms one user-perceived character, so these
    // texts put CR and LF in different orders and next to other characters.
    std::vector<std::string> texts = {"\r\n",
                                      "\r",
                                      "\n\r",
                                      "\r\r\n",
                                      "\r\n\r\n",
                                      "a\r\nb",
                                      "a\rb\nc",
                                      "\r\n\n\r",
                                      "\x7F",
                                      "\x1B[0m",
                                      std::string("a\0b", 3),
                                      " \t\v\f\x1C\x1D\x1E\x1Fname\x1F ",
                                      "clip-1.a_b",
                                      "Slide 12",
                                      "..",
                                      "a/b",
                                      "  "};
    // Every text of one and two ASCII bytes.
    for (int first = 0; first < 0x80; ++first) {
        // The count-and-character constructor also makes a one-byte string out of NUL.
        texts.emplace_back(1, static_cast<char>(first));
        for (int second = 0; second < 0x80; ++second) {
            // The braces list two characters, so a NUL in either place is kept. With the single
            // bytes this adds 128 + 128 * 128 = 16,512 texts.
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    for (const std::string& text : texts) {
        // ASCII is well-formed UTF-8, so the optional holds a value for every text here.
        const std::u32string scalars = *decodeUTF8(text);
        const auto any = [&](auto predicate) {
            return std::any_of(scalars.begin(), scalars.end(), predicate);
        };
        // The inner lambda copies the wanted category because it is used after this call has
        // returned.
        const auto category = [](UnicodeGeneralCategory wanted) {
            return [wanted](char32_t scalar) { return generalCategory(scalar) == wanted; };
        };
        std::size_t begin = 0;
        std::size_t end = scalars.size();
        while (begin < end && isWhitespaceOrNewline(scalars[begin])) {
            ++begin;
        }
        // Comparing with begin stops this loop on text that is all whitespace; the range is then
        // empty and the expected result is "".
        while (end > begin && isWhitespaceOrNewline(scalars[end - 1])) {
            --end;
        }
        const bool alphanumericOrExtra =
            std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
                return isAlphanumeric(scalar) || scalar == U'-' || scalar == U'.';
            });
        const std::string shown = ::testing::PrintToString(text);
        // The segmentation function is the general path, which the shorter route for ASCII must
        // agree with.
        EXPECT_EQ(graphemeClusterCount(text), graphemeClusterCountBySegmentation(text)) << shown;
        EXPECT_EQ(containsControlCharacter(text), any(category(UnicodeGeneralCategory::control)))
            << shown;
        EXPECT_EQ(containsControlOrFormatCharacter(text),
                  any(category(UnicodeGeneralCategory::control)) ||
                      any(category(UnicodeGeneralCategory::format)))
            << shown;
        EXPECT_EQ(trimmingWhitespaceAndNewlines(text),
                  encodeUTF8(std::u32string_view(scalars).substr(begin, end - begin)))
            << shown;
        EXPECT_EQ(consistsOfAlphanumericsOr(text, "-."), alphanumericOrExtra) << shown;
    }
    EXPECT_EQ(graphemeClusterCount("a\r\nb\rc\n\r"), 7u);  // a, CR LF, b, CR, c, LF, CR
}

TEST(UnicodeTextTest, CountsCharactersOnManyThreads) {
    // Three people joined by ZWJ form one character and the "x" a second. As "x" is no hexadecimal
    // digit, it ends the escape before it.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x";
    std::vector<std::thread> threads;
    // Sized before any thread starts and never resized, so the elements stay in place. Each thread
    // writes only its own element, which is why no lock is needed.
    std::vector<std::size_t> wrong(8, 0);
    for (std::size_t thread = 0; thread < wrong.size(); ++thread) {
        // The index is captured by value because the loop changes its variable while earlier
        // threads are still running.
        threads.emplace_back([&, thread] {
            for (int call = 0; call < 500; ++call) {
                // The comparison adds 1 for a wrong count and 0 for a right one. Failures are
                // gathered here and checked once, after the threads have been joined.
                wrong[thread] += graphemeClusterCount(family) != 2;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<std::size_t>(8, 0));
}

TEST(UnicodeTextTest, ReportsGeneralCategories) {
    struct Case {
        char32_t scalar;
        const char* abbreviation;
    };
    // One scalar for each of the 30 general categories, then 0x110000, which lies past the last
    // code point and is reported as unassigned, like U+0378. The surrogate 0xD800 can be held in a
    // char32_t although well-formed UTF-8 can't encode it.
    const Case cases[] = {
        {U'A', "Lu"},     {U'a', "Ll"},   {0x01C5, "Lt"}, {0x02B0, "Lm"}, {0x4E2D, "Lo"},
        {0x0301, "Mn"},   {0x0903, "Mc"}, {0x20DD, "Me"}, {U'7', "Nd"},   {0x2160, "Nl"},
        {0x00BD, "No"},   {U'_', "Pc"},   {U'-', "Pd"},   {U'(', "Ps"},   {U')', "Pe"},
        {0x00AB, "Pi"},   {0x00BB, "Pf"}, {U'!', "Po"},   {U'+', "Sm"},   {U'$', "Sc"},
        {U'^', "Sk"},     {0x00A9, "So"}, {U' ', "Zs"},   {0x2028, "Zl"}, {0x2029, "Zp"},
        {0x0007, "Cc"},   {0x200D, "Cf"}, {0xD800, "Cs"}, {0xE000, "Co"}, {0x0378, "Cn"},
        {0x110000, "Cn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toAbbreviation(generalCategory(c.scalar)), c.abbreviation)
            << std::hex << static_cast<unsigned>(c.scalar);
    }
    // Combining marks count as alphanumeric, so a word passes whether its accents are composed or
    // not.
    EXPECT_TRUE(isAlphanumeric(0x0301));
    EXPECT_TRUE(isAlphanumeric(U'7'));
    EXPECT_FALSE(isAlphanumeric(U'-'));
}

TEST(UnicodeTextTest, FindsControlAndFormatCharacters) {
    struct Case {
        const char* text;
        bool controlOrFormat;
        bool control;
    };
    // The two answers are nested: a control character sets both, a format character only the
    // first. Emoji joined by ZWJ are therefore reported by the wider check and pass the narrower
    // one.
    const Case cases[] = {
        {"plain text", false, false},
        {"tab\there", true, true},
        {"nel\xC2\x85", true, true},                                    // U+0085
        {"zero\xE2\x80\x8Bwidth", true, false},                         // U+200B
        {"bom\xEF\xBB\xBF", true, false},                               // U+FEFF
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", true, false},  // ZWJ is Cf
        {"caf\xC3\xA9", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsControlOrFormatCharacter(c.text), c.controlOrFormat) << c.text;
        EXPECT_EQ(containsControlCharacter(c.text), c.control) << c.text;
    }
}

TEST(UnicodeTextTest, TrimsWhitespaceAndNewlinesAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Only the ends are trimmed, so the two spaces inside the second text stay, and a text of
    // nothing but whitespace becomes empty.
    const Case cases[] = {
        {" \t\n\r\v\fname \r\n", "name"},
        {"\xC2\x85\xC2\xA0inner  space\xE3\x80\x80", "inner  space"},  // NEL, NBSP, U+3000
        {"\xE2\x80\xA8line\xE2\x80\xA9", "line"},                      // U+2028, U+2029
        {"\xE2\x80\x8Bzero", "\xE2\x80\x8Bzero"},  // U+200B is a format character
        {" \n\xE2\x80\x83 ", ""},
        {" bad\xFF ", " bad\xFF "},  // ill-formed text is left alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
    EXPECT_TRUE(isWhitespaceOrNewline(U'\u2003'));
    EXPECT_FALSE(isWhitespaceOrNewline(U'\u200B'));
}

TEST(UnicodeTextTest, ChecksAlphanumericTextWithExtras) {
    EXPECT_TRUE(consistsOfAlphanumericsOr("clip-1.a_b", "-_."));
    // Letters of any script qualify without being listed as extras.
    EXPECT_TRUE(consistsOfAlphanumericsOr("cam\xC3\xA9ra\xE4\xB8\xAD\xE6\x96\x87", ""));
    EXPECT_TRUE(consistsOfAlphanumericsOr("e\xCC\x81\xD9\xA3", ""));  // mark, Arabic-Indic digit
    // An empty text has no character that breaks the rule, so it passes. A caller that needs a
    // name has to test for emptiness itself.
    EXPECT_TRUE(consistsOfAlphanumericsOr("", ""));
    EXPECT_FALSE(consistsOfAlphanumericsOr("a b", "-_."));
    EXPECT_FALSE(consistsOfAlphanumericsOr("a/b", "-_."));
    EXPECT_FALSE(
        consistsOfAlphanumericsOr("a\xE2\x80\x94"
                                  "b",
                                  "-"));  // an em dash is no "-"
    EXPECT_FALSE(consistsOfAlphanumericsOr("ab\xFF", ""));
}

TEST(UnicodeTextTest, ComparesCanonicallyEquivalentText) {
    // Both spell the same word, with é as one scalar here and as "e" plus U+0301 below, so a
    // comparison of bytes would call them different.
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    EXPECT_EQ(canonicalComposition(decomposed), composed);
    EXPECT_EQ(canonicalComposition("device_a"), "device_a");
    EXPECT_EQ(canonicalComposition("\xFF"), "\xFF");  // ill-formed input comes back unchanged
    EXPECT_TRUE(canonicallyEquivalent(composed, decomposed));
    EXPECT_FALSE(canonicallyEquivalent("cafe", composed));
    EXPECT_FALSE(canonicallyEquivalent("device_a", "device_b"));
    // Compatibility forms are not canonical: the "fi" ligature stays apart from "fi".
    EXPECT_FALSE(canonicallyEquivalent("\xEF\xAC\x81", "fi"));
}

TEST(UnicodeTextTest, BoundsTextByCharactersBytesAndControlCharacters) {
    // Four of these make 4 characters and 12 bytes, so the first check meets both limits exactly,
    // and lowering either one by 1 is enough to refuse the text.
    const std::string accented = "e\xCC\x81";  // one character, three bytes
    std::string text;
    for (int index = 0; index < 4; ++index) {
        text += accented;
    }
    EXPECT_TRUE(isBoundedText(text, 4, 12));
    EXPECT_FALSE(isBoundedText(text, 3, 12));
    EXPECT_FALSE(isBoundedText(text, 4, 11));
    // Empty text is refused however generous the limits are.
    EXPECT_FALSE(isBoundedText("", 4, 12));
    EXPECT_FALSE(isBoundedText("a\tb", 4, 12));
    // U+200B is a format character, which is refused like the tab above. The literal is split
    // because "b" is a hexadecimal digit and would be read as part of the escape.
    EXPECT_FALSE(
        isBoundedText("a\xE2\x80\x8B"
                      "b",
                      4, 12));
    EXPECT_FALSE(isBoundedText("a\xC0\xAF", 4, 12));

    EXPECT_EQ(wellFormedGraphemeClusterCount(text), 4u);
    EXPECT_EQ(wellFormedGraphemeClusterCount(""), 0u);
    // No value means the text can't be counted, which stays distinct from the 0 of an empty text.
    EXPECT_EQ(wellFormedGraphemeClusterCount("a\xED\xA0\x80"), std::nullopt);
}

}  // namespace
}  // namespace mirel::support

/*
 * Checks that the two generators make version 4 UUIDs in upper and lower case, and that
 * isCanonicalUUID accepts the 8-4-4-4-12 hexadecimal form in either case and nothing near it.
 */
#include "Mirel/Support/UUID.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace mirel::support {
namespace {

// The assertion returns from this helper on malformed text, so indexes 14 and 19 are in range
// below it. They open the third and fourth groups, which hold the version and the variant.
void expectVersion4(const std::string& text) {
    ASSERT_TRUE(isCanonicalUUID(text)) << text;
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89abAB").find(text[19]), std::string::npos) << text;
}

TEST(UUIDTest, MakesVersion4TextInTheRequestedCase) {
    for (int index = 0; index < 200; ++index) {
        const std::string upper = makeUUIDString();
        expectVersion4(upper);
        // Digits and hyphens have no case, so only letters can fail here.
        for (char c : upper) {
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << upper;
        }
        const std::string lower = makeLowercaseUUIDString();
        expectVersion4(lower);
        for (char c : lower) {
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << lower;
        }
    }
}

TEST(UUIDTest, IdentifiersAreUnique) {
    std::set<std::string> seen;
    for (int index = 0; index < 10000; ++index) {
        EXPECT_TRUE(seen.insert(makeUUIDString()).second);
    }
}

TEST(UUIDTest, RecognisesCanonicalText) {
    EXPECT_TRUE(isCanonicalUUID("123E4567-E89B-12D3-A456-426614174000"));
    EXPECT_TRUE(isCanonicalUUID("123e4567-e89b-12d3-a456-426614174000"));
    // The braced text is 36 characters long like a proper one, so a length check alone would let
    // it through.
    for (const char* text :
         {"", "123E4567E89B12D3A456426614174000", "123E4567-E89B-12D3-A456-42661417400",
          "123E4567-E89B-12D3-A456-4266141740000", "123E4567-E89B-12D3-A456_426614174000",
          "G23E4567-E89B-12D3-A456-426614174000", "{23E4567-E89B-12D3-A456-42661417400}"}) {
        EXPECT_FALSE(isCanonicalUUID(text)) << text;
    }
}

}  // namespace
}  // namespace mirel::support

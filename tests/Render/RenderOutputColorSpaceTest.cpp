/*
 * Checks that the two supported canvas colour space names are found after trimming, that any other
 * tested name fails as unsupportedFormat, and that failure messages and display texts follow the
 * interface language. The second test switches the current locale to Chinese and back to "en", so
 * its checks depend on their order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

TEST(FinalOutputColorSpaceTest, NamesAfterTrimmingAndTheirMovieTags) {
    EXPECT_EQ(finalOutputColorSpace("sRGB"), FinalOutputColorSpace::sRGB);
    EXPECT_EQ(finalOutputColorSpace(" Display P3\n"), FinalOutputColorSpace::displayP3);
    // White space beyond ASCII: no-break space, ideographic space, next line, line separator.
    EXPECT_EQ(finalOutputColorSpace("\u00A0Display P3\u3000"), FinalOutputColorSpace::displayP3);
    EXPECT_EQ(finalOutputColorSpace("\u3000\u0085sRGB\u2028\u00A0"), FinalOutputColorSpace::sRGB);
    // The two colour spaces differ only in the first value.
    EXPECT_EQ(videoColorProperties(FinalOutputColorSpace::sRGB), (VideoColorProperties{1, 13, 1}));
    EXPECT_EQ(videoColorProperties(FinalOutputColorSpace::displayP3),
              (VideoColorProperties{12, 13, 1}));
}

TEST(FinalOutputColorSpaceTest, OtherNamesFailInTheInterfaceLanguage) {
    // Near misses: wrong case, a doubled or no-break space inside the name, and white space that
    // trims to nothing. U+200B has no width but does not count as white space, so it stays and
    // spoils the name.
    for (const char* name : {"display p3", "SRGB", "", "Display  P3", "Adobe RGB", "\u3000",
                             "Display\u00A0P3", "sRGB\u200B"}) {
        try {
            finalOutputColorSpace(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::unsupportedFormat);
            EXPECT_FALSE(failure.retryable);
            EXPECT_TRUE(failure.projectUnchanged);
            EXPECT_EQ(failure.message, "The canvas colour space cannot be exported.");
        }
    }
    support::InterfaceLanguage::setCurrentLocaleIdentifier("zh-Hans");
    std::string chinese;
    try {
        finalOutputColorSpace("CMYK");
    } catch (const ProjectOperationFailure& failure) {
        // Kept for comparison once the locale is back; if nothing was thrown the text stays empty
        // and that comparison fails.
        chinese = failure.message;
    }
    EXPECT_EQ(RenderOutputDisplayTexts::text("workspace.export.preset.square"), "方形");
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    EXPECT_EQ(chinese, "不支持此画布的色彩空间。");
    EXPECT_EQ(RenderOutputDisplayTexts::text("workspace.export.preset.square"), "Square");
    // An unknown key comes back as its own text.
    EXPECT_EQ(RenderOutputDisplayTexts::text("workspace.export.unknown"),
              "workspace.export.unknown");
}

}  // namespace
}  // namespace mirel::render

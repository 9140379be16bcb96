/*
 * Checks the meshes that TextMeshBuilder makes from text runs: where glyphs stand, how they are
 * extruded, which fallback font is taken and how lines are laid out. Expected sizes are font units
 * scaled by point size over units per em, so they hold only for the metrics of the font named
 * below. The fixture skips its tests when that font is missing, which lets the bodies use it
 * without checking again. Most layout tests build two variants of a text and compare bounding
 * boxes, so that only the changed setting counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Engine/MeshTestSupport.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/TextMeshBuilder.h"

namespace mirel::engine {
namespace {

// DejaVu Sans (fonts-dejavu-core): 2048 units per em, ascender 1901, descender -483, capital H
// 1493 units tall.
using testing::isClosedSurface;
using testing::signedVolume;

constexpr const char* kLatinFont = "DejaVuSans";
// Divides font units into ems: at 36 points one unit is 36 / 2048, about 0.0176, and a capital H
// is 1493 units or about 26.2 tall.
constexpr float kUnitsPerEm = 2048;

TextRun run(std::string text, float size = 36, std::string font = kLatinFont) {
    TextRun r;
    r.text = std::move(text);
    r.fontPostScriptName = std::move(font);
    r.fontSizePoints = size;
    return r;
}

// The element index picks a part of the extruded text. The tests below rely on 2 being the
// straight side wall, which can be empty while 3 and 4 are not.
std::size_t triangleCount(const Geometry& geometry, std::size_t element) {
    return geometry.mesh().elements[element].triangleCount();
}

class TextMeshBuilderTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so tests may dereference the result of
    // looking up kLatinFont.
    void SetUp() override {
        if (!FontLibrary::shared().findByPostScriptName(kLatinFont)) {
            GTEST_SKIP() << "DejaVu Sans is not installed (scripts/bootstrap installs it)";
        }
    }

    TextMeshBuilder builder{FontLibrary::shared()};
};

TEST_F(TextMeshBuilderTest, CapitalHSitsOnTheBaselineAtCapHeight) {
    const auto geometry = builder.build({run("H")});
    const Box box = geometry->boundingBox();
    const float scale = 36 / kUnitsPerEm;
    // The text box's bottom is the descender's depth below the baseline.
    EXPECT_NEAR(box.minimum.y, 483 * scale, 0.01f);
    EXPECT_NEAR(box.maximum.y - box.minimum.y, 1493 * scale, 0.01f);
    // The extrusion is centred on z = 0, so the default depth of 0.1 reaches 0.05 to each side.
    EXPECT_NEAR(box.minimum.z, -0.05f, 1e-6f);
    EXPECT_NEAR(box.maximum.z, 0.05f, 1e-6f);
    // The H starts a little to the right of the text box's left edge at x = 0, by its side
    // bearing.
    EXPECT_GT(box.minimum.x, 0);
    // Chamfer 0.08 is limited to half the 0.1 depth: no straight wall is left.
    EXPECT_EQ(triangleCount(*geometry, 2), 0u);
    EXPECT_GT(triangleCount(*geometry, 3), 0u);
    EXPECT_GT(triangleCount(*geometry, 4), 0u);
}

TEST_F(TextMeshBuilderTest, ExtrudedTextIsAClosedOutwardSurface) {
    // The settings are depth, chamfer and flatness in that order. The three cases cover a chamfer
    // that uses up the whole depth, one that leaves a wall, and none at all.
    for (const TextMeshSettings& settings :
         {TextMeshSettings{}, TextMeshSettings{2, 0.3f, 0.05f}, TextMeshSettings{1, 0, 0.1f}}) {
        const auto geometry = builder.build({run("Hello, 80% B&Q", 48)}, settings);
        EXPECT_TRUE(isClosedSurface(geometry->mesh()));
        EXPECT_GT(signedVolume(geometry->mesh()), 0);
        // The number of elements stays five even when a part has no triangles, so an element index
        // means the same part under all these settings.
        EXPECT_EQ(geometry->mesh().elements.size(), 5u);
        geometry->mesh().validate();
    }
    const auto walled = builder.build({run("O", 48)}, {2, 0.3f, 0.05f});
    // Chamfers of 0.3 at both ends of a depth of 2 leave 1.4 of straight wall.
    EXPECT_GT(triangleCount(*walled, 2), 0u);
    EXPECT_NEAR(walled->boundingBox().size().z, 2, 1e-5f);
}

TEST_F(TextMeshBuilderTest, SmallerFlatnessFollowsCurvesMoreClosely) {
    const auto coarse = builder.build({run("O", 100)}, {0.1f, 0.05f, 1});
    const auto fine = builder.build({run("O", 100)}, {0.1f, 0.05f, 0.01f});
    // The distance between a curve and its chord shrinks with the square of the chord's length, so
    // a flatness 100 times finer needs roughly 10 times the points. A factor of 3 leaves ample
    // room.
    EXPECT_GT(fine->mesh().positions.size(), coarse->mesh().positions.size() * 3);
}

TEST_F(TextMeshBuilderTest, ChineseTextFallsBackToAFontThatHasIt) {
    if (!FontLibrary::shared().fallbackFor(
            U'你', *FontLibrary::shared().findByPostScriptName(kLatinFont))) {
        GTEST_SKIP() << "no Chinese font is installed (scripts/bootstrap installs one)";
    }
    const auto geometry = builder.build({run("你好", 36)});
    // More than 20 front triangles rules out plain boxes drawn in place of the two characters.
    EXPECT_GT(triangleCount(*geometry, 0), 20u);
    // Chinese characters are a full em wide each.
    EXPECT_GT(geometry->boundingBox().size().x, 60);
    // Two ems at 36 points are 72, and the ink is somewhat narrower because of the side bearings.
    EXPECT_LT(geometry->boundingBox().size().x, 73);
    EXPECT_TRUE(isClosedSurface(geometry->mesh()));
}

// A bold Latin face falls back to a bold face for Chinese where one is installed, and a regular
// one to a regular face.
TEST_F(TextMeshBuilderTest, ChineseFallbackFollowsTheBoldnessOfTheLatinFace) {
    auto& fonts = FontLibrary::shared();
    const auto bold = fonts.findByPostScriptName("DejaVuSans-Bold");
    const auto regular = fonts.findByPostScriptName("DejaVuSans");
    ASSERT_TRUE(bold && regular);
    EXPECT_GE(bold->weight, 200);
    EXPECT_LT(regular->weight, 200);
    if (!fonts.findByPostScriptName("NotoSansCJKsc-Bold")) {
        GTEST_SKIP() << "no bold Chinese font is installed (scripts/bootstrap installs one)";
    }
    const auto boldFallback = fonts.fallbackFor(U'你', *bold);
    const auto regularFallback = fonts.fallbackFor(U'你', *regular);
    ASSERT_TRUE(boldFallback && regularFallback);
    // The limit is 180 here and 200 for the Latin faces, so a fallback slightly lighter than its
    // Latin face still counts as bold.
    EXPECT_GE(boldFallback->weight, 180) << boldFallback->postScriptName;
    EXPECT_LT(regularFallback->weight, 180) << regularFallback->postScriptName;
}

TEST_F(TextMeshBuilderTest, LinesAreAlignedWithinTheWidestLine) {
    // Returns the middle of the first line's ink together with the box of the whole text, so each
    // alignment is judged against its own widest line.
    const auto centreOfFirstLine = [&](TextAlignment alignment) {
        TextRun r = run("I\nWWWW");
        r.paragraph.alignment = alignment;
        const auto geometry = builder.build({r});
        // The first line's I is the only geometry in the upper half.
        const Box all = geometry->boundingBox();
        Box top;
        for (const Vector3& p : geometry->mesh().positions) {
            if (p.y > all.center().y) {
                top.extend(p);
            }
        }
        return std::make_pair(top.center().x, all);
    };
    const auto [centre, all] = centreOfFirstLine(TextAlignment::center);
    EXPECT_NEAR(centre, all.center().x, 1);
    EXPECT_LT(centreOfFirstLine(TextAlignment::leading).first, all.minimum.x + 10);
    EXPECT_GT(centreOfFirstLine(TextAlignment::trailing).first, all.maximum.x - 10);
}

TEST_F(TextMeshBuilderTest, RightToLeftTextIsReorderedAndAlignedFromTheRight) {
    const auto sortedPositions = [&](const std::string& text) {
        auto positions = builder.build({run(text)})->mesh().positions;
        // Sorting by x, then y, then z removes the order in which glyphs were emitted, so two
        // meshes compare equal when their vertices stand in the same places.
        std::sort(positions.begin(), positions.end(), [](const Vector3& a, const Vector3& b) {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        });
        return positions;
    };
    // "A" then Hebrew alef reads left to right; alef then "A" is a right-to-left paragraph whose
    // first letter stands on the right: both look the same.
    EXPECT_EQ(sortedPositions("A\u05D0"), sortedPositions("\u05D0A"));
    // A control: swapping two left-to-right letters must change the result, which shows that the
    // comparison above can tell orders apart.
    EXPECT_NE(sortedPositions("AB"), sortedPositions("BA"));

    // Leading alignment of a right-to-left paragraph is its right edge.
    TextRun hebrew = run("\u05D0\u05D1\u05D2\u05D3\n\u05D0");
    // The second line is one letter under a line of four, so its position shows which edge it was
    // aligned to.
    hebrew.paragraph.alignment = TextAlignment::leading;
    const auto geometry = builder.build({hebrew});
    const Box all = geometry->boundingBox();
    Box lower;
    for (const Vector3& p : geometry->mesh().positions) {
        if (p.y < all.center().y) {
            lower.extend(p);
        }
    }
    // Aligned to the left, the single letter would lie left of the centre, and this would fail.
    EXPECT_GT(lower.center().x, all.center().x + 5);
}

TEST_F(TextMeshBuilderTest, DecorationsAreExtrudedBarsAcrossTheRun) {
    const float scale = 36 / kUnitsPerEm;
    const float baseline = 483 * scale;
    // None of these letters descends below the baseline, so any lower minimum in the underlined
    // versions comes from the bars.
    const auto plain = builder.build({run("Hxx")});
    TextRun underlined = run("Hxx");
    underlined.underline = TextDecoration::single;
    const auto single = builder.build({underlined});
    underlined.underline = TextDecoration::double_;
    const auto doubled = builder.build({underlined});
    // The underline lies below the baseline, within the descender, as wide as the advance.
    EXPECT_LT(single->boundingBox().minimum.y, baseline);
    EXPECT_GT(single->boundingBox().minimum.y, 0);
    // The second bar of a double underline reaches further down than the single one.
    EXPECT_LT(doubled->boundingBox().minimum.y, single->boundingBox().minimum.y);
    EXPECT_LE(single->boundingBox().minimum.x, plain->boundingBox().minimum.x);
    EXPECT_GE(single->boundingBox().maximum.x, plain->boundingBox().maximum.x);
    EXPECT_TRUE(isClosedSurface(doubled->mesh()));

    TextRun struck = run("Hxx");
    struck.strikethrough = TextDecoration::single;
    const auto strike = builder.build({struck});
    // The strike-through stays inside the letters' height but adds volume.
    EXPECT_EQ(strike->boundingBox().minimum.y, plain->boundingBox().minimum.y);
    EXPECT_EQ(strike->boundingBox().maximum.y, plain->boundingBox().maximum.y);
    EXPECT_GT(signedVolume(strike->mesh()), signedVolume(plain->mesh()));
}

TEST_F(TextMeshBuilderTest, LineHeightFollowsTheParagraphStyle) {
    // Measures from the top of the first H to the foot of the last: two line steps plus one cap
    // height. The cap height cancels when two results are subtracted, leaving twice the change in
    // one step.
    const auto height = [&](TextParagraphStyle style) {
        TextRun r = run("H\nH\nH");
        r.paragraph = style;
        return builder.build({r})->boundingBox().size().y;
    };
    const float natural = height({});
    TextParagraphStyle doubled;
    doubled.lineHeightMultiple = 2;
    // Two line gaps, each as tall again as a natural line (2384 units at 36 points).
    EXPECT_NEAR(height(doubled) - natural, 2 * 2384 * 36 / kUnitsPerEm, 0.05f);
    TextParagraphStyle spaced;
    spaced.lineSpacing = 5;
    spaced.paragraphSpacingAfter = 2;
    // Each newline ends a paragraph, so both spacings apply at both gaps: 2 * (5 + 2) = 14.
    EXPECT_NEAR(height(spaced) - natural, 14, 0.05f);
    TextParagraphStyle capped;
    capped.maximumLineHeight = 20;
    // A natural line is 2384 * 36 / 2048, about 41.9, so a cap of 20 takes about 21.9 from each of
    // the two steps.
    EXPECT_NEAR(natural - height(capped), 2 * (2384 * 36 / kUnitsPerEm - 20), 0.05f);
}

TEST_F(TextMeshBuilderTest, RunsInSeveralSizesShareOneBaseline) {
    const auto geometry = builder.build({run("H", 20), run("H", 40)});
    const float scale40 = 40 / kUnitsPerEm;
    // The larger run sets the line's descent, 483 * 40 / 2048 or about 9.4. If the small H were
    // placed by its own descent it would start at about 4.7 and pull the minimum down.
    EXPECT_NEAR(geometry->boundingBox().minimum.y, 483 * scale40, 0.01f);
    EXPECT_NEAR(geometry->boundingBox().size().y, 1493 * scale40, 0.01f);
}

TEST_F(TextMeshBuilderTest, RefusesMissingFontsAndBadInput) {
    // The bytes C3 28 are not valid UTF-8, since C3 must be followed by a continuation byte and 28
    // is not one. The last two cases have a negative depth and a flatness of zero.
    const struct {
        std::vector<TextRun> runs;
        TextMeshSettings settings;
        std::string code;
    } cases[] = {
        {{run("A", 12, "NoSuchFont-Regular")}, {}, "font_not_found"},
        {{run("A", 12, "dejavusans")}, {}, "font_not_found"},  // names match exactly
        {{run("\xC3\x28")}, {}, "invalid_text"},
        {{run("A", 0)}, {}, "invalid_text"},
        {{run("A", NAN)}, {}, "invalid_text"},
        {{run("A")}, {-1, 0, 0.01f}, "invalid_text"},
        {{run("A")}, {0.1f, 0.01f, 0}, "invalid_text"},
    };
    for (const auto& c : cases) {
        try {
            builder.build(c.runs, c.settings);
            // Reached only when build did not throw. It records the failure without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "expected " << c.code;
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.code, c.code);
        }
    }
    // Empty text and spaces make an empty but valid mesh.
    EXPECT_TRUE(builder.build({run("  ")})->boundingBox().isEmpty());
    // No runs at all is accepted too, not only runs without ink.
    EXPECT_TRUE(builder.build({})->boundingBox().isEmpty());
}

}  // namespace
}  // namespace mirel::engine

/*
 * Checks how a label style becomes text attributes, and how stored style runs shift when the
 * label's text is edited. The attribute tests start from one shared base style and change only the
 * typography they are about. The run test builds runs as JSON, passes them through the remapping
 * with the text before and after an edit, and reads them back as plain tuples. A tag on each run
 * shows which of the input runs an output run came from.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelAttributedText.h"

#include <gtest/gtest.h>

namespace mirel::workspace {
namespace {

using scene::SceneDirectionalLabelLineDecoration;
namespace Text = WorkspaceLabelAttributedText;

scene::SceneDirectionalLabelStyle baseStyle() {
    scene::SceneDirectionalLabelStyle style;
    style.fontPostScriptName = "DejaVuSans-Bold";
    style.fontSizePoints = 40;
    style.color = {1, 0, 0, 0.5, {}};
    return style;
}

TEST(WorkspaceLabelAttributedTextTest, AttributesFollowTheStyle) {
    auto plain = Text::attributedText("Hi", baseStyle(), QFont());
    // With no decoration there are three attributes. Underline and strikethrough add one each,
    // giving the five expected below, while alignment and line spacing only alter the paragraph
    // style already present.
    EXPECT_EQ(plain.attributeCount(), 3);
    EXPECT_EQ(plain.foregroundColor, QColor::fromRgbF(1, 0, 0, 0.5));
    EXPECT_EQ(plain.paragraphStyle.alignment, Qt::AlignHCenter);

    auto decorated = baseStyle();
    decorated.typography.underline = SceneDirectionalLabelLineDecoration::doubleLine;
    decorated.typography.strikethrough = SceneDirectionalLabelLineDecoration::single;
    decorated.typography.alignment = scene::SceneDirectionalLabelTextAlignment::trailing;
    decorated.typography.lineSpacing = 6;
    auto text = Text::attributedText("a\nb", decorated, QFont());
    EXPECT_EQ(text.underlineStyle, 9);
    EXPECT_EQ(text.strikethroughStyle, 1);
    EXPECT_EQ(text.paragraphStyle.alignment, Qt::AlignRight);
    EXPECT_EQ(text.paragraphStyle.lineSpacing, 6);
    EXPECT_EQ(text.attributeCount(), 5);
}

TEST(WorkspaceLabelAttributedTextTest, TheShadowPointsAlongItsAngle) {
    struct Case {
        double offset, angle;
        QPointF expected;
    };
    // Angles are in degrees with y growing downwards, so offset 10 at 90 gives (0, 10). A zero
    // offset must still produce a shadow, only an unshifted one.
    for (const Case& c : {Case{10, 90, {0, 10}}, Case{10, 0, {10, 0}}, Case{10, 180, {-10, 0}},
                          Case{0, 45, {0, 0}}}) {
        auto style = baseStyle();
        style.typography.shadow = {true, 0.5, 4, c.offset, c.angle, {}};
        const auto text = Text::attributedText("x", style, QFont());
        ASSERT_TRUE(text.shadow);
        // The tolerance absorbs trigonometric rounding, since the cosine of 90 degrees does not
        // come out as exactly zero.
        EXPECT_NEAR(text.shadow->offset.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(text.shadow->offset.y(), c.expected.y(), 1e-9);
        EXPECT_EQ(text.shadow->blurRadius, 4);
        // QColor keeps alpha as a 16-bit integer, so 0.5 does not come back exactly.
        EXPECT_NEAR(text.shadow->color.alphaF(), 0.5, 1e-3);
        // The text itself is red, so a red component of 0 shows that the shadow does not take the
        // text's colour.
        EXPECT_EQ(text.shadow->color.red(), 0);
    }
}

// Each (location, length) pair becomes an object tagged with its position in the input, starting
// at 0.
scene::JSONValue runs(const std::vector<std::pair<int, int>>& spans) {
    scene::JSONArray array;
    int index = 0;
    for (auto [location, length] : spans)
        array.push_back(scene::JSONValue(
            scene::JSONObject{{"location", location}, {"length", length}, {"tag", index++}}));
    return scene::JSONValue(std::move(array));
}

// (location, length, tag) of each run.
std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> spans(const scene::JSONValue& v) {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> result;
    for (const auto& run : *v.array())
        result.emplace_back(*run.object()->find("location")->int64Value(),
                            *run.object()->find("length")->int64Value(),
                            *run.object()->find("tag")->int64Value());
    return result;
}

TEST(WorkspaceLabelAttributedTextTest, RunsFollowEditsInWholeCharacters) {
    using Spans = std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>;
    struct Case {
        const char* name;
        std::string before, after;
        std::vector<std::pair<int, int>> runs;
        Spans expected;
    };
    // Inserted text extends the run before it, or the first run when typed at the very start: X at
    // offset 3 of "abcdef" turns (0, 3) and (3, 3) into (0, 4) and (4, 3). Deleting "cd" takes one
    // unit from each run, and a run left with nothing is dropped.
    const std::vector<Case> cases = {
        {"typing at the end", "abcdef", "abcdefg", {{0, 3}, {3, 3}}, {{0, 3, 0}, {3, 4, 1}}},
        {"typing at a run boundary", "abcdef", "abcXdef", {{0, 3}, {3, 3}}, {{0, 4, 0}, {4, 3, 1}}},
        {"typing at the start", "abcdef", "Xabcdef", {{0, 3}, {3, 3}}, {{0, 4, 0}, {4, 3, 1}}},
        {"deleting a whole run", "abcdef", "abc", {{0, 3}, {3, 3}}, {{0, 3, 0}}},
        {"deleting across runs", "abcdef", "abef", {{0, 3}, {3, 3}}, {{0, 2, 0}, {2, 2, 1}}},
        // An emoji is two UTF-16 units and a flag four: runs count in those units.
        {"emoji", "a😀b", "a😀xb", {{0, 3}, {3, 1}}, {{0, 4, 0}, {4, 1, 1}}},
        {"combining mark joins its character",
         "abce",
         "abce\u0301",
         {{0, 3}, {3, 1}},
         {{0, 3, 0}, {3, 2, 1}}},
        {"flag replaced", "🇫🇷x", "🇩🇪x", {{0, 4}, {4, 1}}, {{0, 4, 0}, {4, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Text::remappedRuns(runs(c.runs), c.before, c.after);
        ASSERT_TRUE(result);
        EXPECT_EQ(spans(*result), c.expected);
    }
    // Emptied text carries no runs; runs that do not tile the text are left as they are.
    EXPECT_FALSE(Text::remappedRuns(runs({{0, 3}}), "abc", ""));
    // This single run covers two of the three units of "abc", so it must come back unchanged
    // although the text grew.
    const auto broken = runs({{0, 2}});
    EXPECT_EQ(*Text::remappedRuns(broken, "abc", "abcd"), broken);
}

}  // namespace
}  // namespace mirel::workspace

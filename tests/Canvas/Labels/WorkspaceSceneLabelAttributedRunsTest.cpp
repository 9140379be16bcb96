/*
 * Checks how styled runs stored in a label's extension fields become attributed text. The runs
 * have to cover the text exactly, in UTF-16 units and without splitting a character, and each must
 * be complete and valid. One flaw makes the whole resolution return no value rather than a partial
 * result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelAttributedRuns.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"

namespace mirel::canvas {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

// Builds a run that is valid in every field, so a test can spoil one thing at a time. Location and
// length count UTF-16 units, not bytes.
JSONObject run(int location, int length, const char* font = "DejaVuSans-Bold", double red = 1) {
    JSONObject object{{"location", JSONValue(location)},
                      {"length", JSONValue(length)},
                      {"fontPostScriptName", JSONValue(font)},
                      {"fontSizePoints", JSONValue(40)},
                      {"color", JSONObject{{"red", JSONValue(red)},
                                           {"green", JSONValue(0.5)},
                                           {"blue", JSONValue(0)},
                                           {"alpha", JSONValue(1)}}}};
    const auto typography =
        scene::SceneDirectionalLabelTypography::workspaceDefault().storageValue();
    // The typography fields sit beside the others in the run itself, not in a nested object. A run
    // lacking one of them is rejected, so all are copied in.
    for (const auto& [key, value] : *typography.object()) {
        object.set(key, value);
    }
    return object;
}

std::optional<WorkspaceSceneLabelAttributedRuns::ResolvedText> resolve(const std::string& text,
                                                                       JSONArray runs) {
    scene::SceneDirectionalLabelEntry entry;
    entry.text = text;
    entry.extensionFields.set("mirelAttributedRuns", JSONValue(std::move(runs)));
    return WorkspaceSceneLabelAttributedRuns::resolve(
        entry, &WorkspaceSceneLabelController::attributedText, engine::FontLibrary::shared());
}

TEST(WorkspaceSceneLabelAttributedRuns, RunsThatTileTheTextResolveToStyledPieces) {
    auto second = run(3, 4, "DejaVuSans");
    // A number kept in its written form, "20.0", must read as 20.
    second.set("fontSizePoints", JSONValue::rawNumber("20.0"));
    // The runs cover units 0 to 2 and 3 to 6, which is all 7 units of the text.
    const auto resolved = resolve("Newyork", {run(0, 3, "DejaVuSans-Bold", 0.25), second});
    ASSERT_TRUE(resolved.has_value());
    ASSERT_EQ(resolved->value.size(), 2u);
    EXPECT_EQ(resolved->value[0].text, "New");
    EXPECT_EQ(resolved->value[0].fontPostScriptName, "DejaVuSans-Bold");
    EXPECT_EQ(resolved->value[1].text, "york");
    EXPECT_EQ(resolved->value[1].fontSizePoints, 20);
    // The material colour comes from the first run, with red 0.25; the second run has red 1.
    EXPECT_EQ(resolved->materialColor.red, 0.25);
}

TEST(WorkspaceSceneLabelAttributedRuns, AnythingButAnExactTilingFallsBack) {
    auto badColor = run(0, 7);
    badColor.set("color", JSONObject{{"red", JSONValue(1.2)},
                                     {"green", JSONValue(0)},
                                     {"blue", JSONValue(0)},
                                     {"alpha", JSONValue(1)}});
    auto noShadow = run(0, 7);
    noShadow.erase("shadow");
    // "Newyork" has 7 units. Runs at 0 and 4 of length 3 leave unit 3 uncovered, a start at 1
    // misses unit 0, a length of 6 misses the last unit, and 8 runs past the end.
    const struct {
        const char* name;
        std::string text;
        JSONArray runs;
    } cases[] = {
        {"gap", "Newyork", {run(0, 3), run(4, 3)}},
        {"starts late", "Newyork", {run(1, 6)}},
        {"too short", "Newyork", {run(0, 6)}},
        {"too long", "Newyork", {run(0, 8)}},
        {"empty list", "Newyork", {}},
        {"colour out of range", "Newyork", {badColor}},
        {"typography incomplete", "Newyork", {noShadow}},
        {"missing font", "Newyork", {run(0, 7, "NoSuchFont")}},
        // U+1F600 is two UTF-16 units: a boundary between them splits the pair.
        {"inside a surrogate pair", "a\xF0\x9F\x98\x80", {run(0, 2), run(2, 1)}},
        // "e" and a combining acute accent are one character.
        {"inside a combined character", "e\xCC\x81x", {run(0, 1), run(1, 2)}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(resolve(c.text, c.runs).has_value()) << c.name;
    }
    // The same text as the surrogate case, now split after "a" into 1 and 2 units. It resolves, so
    // the earlier failure came from the boundary alone.
    EXPECT_TRUE(resolve("a\xF0\x9F\x98\x80", {run(0, 1), run(1, 2)}).has_value());
}

}  // namespace
}  // namespace mirel::canvas

/*
 * Checks the label settings as a plain value, without a document: the default set, lookups and
 * setters by slot, the colour reset and the JSON form used in transit. Slots are a list of
 * entries, not a map, so a slot may be missing or appear twice, and several tests build such lists
 * on purpose. Lookups then fall back to the values of the whole set, and setters change the first
 * match or append an entry.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

#include <gtest/gtest.h>

#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using Settings = SceneDirectionalLabelSettings;
using Slot = SceneDirectionalLabelSlot;

// The colour is pure red, unlike the 0.5 grey of the default, so a colour reset shows up in a
// style made here.
SceneDirectionalLabelStyle makeStyle(std::string font, double size) {
    return SceneDirectionalLabelStyle{std::move(font),
                                      size,
                                      SceneDirectionalLabelColor{1, 0, 0, 1, {}},
                                      SceneDirectionalLabelTypography{},
                                      {}};
}

TEST(SceneDirectionalLabelSettingsTest, WorkspaceDefaultHoldsEightEmptySlotsInSlotOrder) {
    const Settings& settings = Settings::workspaceDefault();
    EXPECT_EQ(settings.id, "scene_directional_labels");
    EXPECT_EQ(settings.fontPostScriptName, "DejaVuSans-Bold");
    EXPECT_EQ(settings.fontSizePoints, 50);
    EXPECT_EQ(settings.color, (SceneDirectionalLabelColor{0.5, 0.5, 0.5, 1, {}}));
    EXPECT_EQ(settings.anchorMode, SceneDirectionalLabelAnchorMode::follow);
    EXPECT_EQ(settings.typography, SceneDirectionalLabelTypography::workspaceDefault());
    EXPECT_EQ(settings.levitation, 0);
    const std::vector<std::string_view> expected = {"top",          "right_top", "right_center",
                                                    "right_bottom", "bottom",    "left_bottom",
                                                    "left_center",  "left_top"};
    // Has to stop the test on a mismatch, because the loop indexes both lists by the expected
    // size.
    ASSERT_EQ(settings.slots.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(toString(settings.slots[index].slot), expected[index]);
        EXPECT_TRUE(settings.slots[index].text.empty());
        EXPECT_FALSE(settings.slots[index].style);
    }
    // Clearing needs a copy, as settings is a const reference. With no text or changed colour to
    // reset, the result must equal the default.
    Settings cleared = settings;
    cleared.clearTexts();
    EXPECT_EQ(cleared, settings);
}

TEST(SceneDirectionalLabelSettingsTest, SlotRawValuesAreSnakeCase) {
    EXPECT_EQ(sceneDirectionalLabelSlotFromString("right_top"), Slot::rightTop);
    // Matching is exact: neither the spelling of the enumerator nor a different case is accepted,
    // and a failed match gives an empty result instead of a fallback value.
    EXPECT_FALSE(sceneDirectionalLabelSlotFromString("rightTop"));
    EXPECT_EQ(sceneDirectionalLabelAnchorModeFromString("fixed"),
              SceneDirectionalLabelAnchorMode::fixed);
    EXPECT_FALSE(sceneDirectionalLabelAnchorModeFromString("Follow"));
}

TEST(SceneDirectionalLabelSettingsTest, LookupsUseTheFirstEntryOfASlot) {
    Settings settings = Settings::workspaceDefault();
    settings.slots.clear();
    settings.color.extensionFields = JSONObject{{"tint", 1}};
    EXPECT_EQ(settings.text(Slot::top), "");
    // With no entry for the slot, the style is put together from the font and colour of the set.
    // Unknown members of the colour come along, but the style's own extension fields start empty.
    const SceneDirectionalLabelStyle setStyle = settings.style(Slot::top);
    EXPECT_EQ(setStyle.fontPostScriptName, "DejaVuSans-Bold");
    EXPECT_EQ(setStyle.color.extensionFields, settings.color.extensionFields);
    EXPECT_TRUE(setStyle.extensionFields.empty());

    settings.slots.push_back({Slot::bottom, "first", std::nullopt, {}});
    settings.slots.push_back({Slot::bottom, "second", makeStyle("Menlo", 20), {}});
    EXPECT_EQ(settings.text(Slot::bottom), "first");
    // The first entry settles the lookup even though it has no style: the answer is the font of
    // the set, not "Menlo" from the second entry.
    EXPECT_EQ(settings.style(Slot::bottom).fontPostScriptName, "DejaVuSans-Bold");

    settings.setText("changed", Slot::bottom);
    settings.setStyle(makeStyle("Courier", 12), Slot::bottom);
    ASSERT_EQ(settings.slots.size(), 2u);
    EXPECT_EQ(settings.slots[0].text, "changed");
    EXPECT_EQ(settings.slots[0].style->fontPostScriptName, "Courier");
    EXPECT_EQ(settings.slots[1].text, "second");
    EXPECT_EQ(settings.slots[1].style->fontPostScriptName, "Menlo");
}

TEST(SceneDirectionalLabelSettingsTest, SettersAppendOneEntryForAMissingSlot) {
    Settings settings = Settings::workspaceDefault();
    settings.slots.erase(settings.slots.begin());  // no entry for top

    settings.setText("Hello", Slot::top);
    ASSERT_EQ(settings.slots.size(), 8u);
    // The new entry goes to the end, not back to the front where top stood, so the order of the
    // list is no longer the slot order.
    EXPECT_EQ(settings.slots.back(), (SceneDirectionalLabelEntry{Slot::top, "Hello", {}, {}}));

    // Takes the appended entry off again, leaving seven, so that setStyle also meets a missing
    // slot and must create an entry with empty text.
    settings.slots.pop_back();
    settings.setStyle(makeStyle("Menlo", 20), Slot::top);
    ASSERT_EQ(settings.slots.size(), 8u);
    EXPECT_EQ(settings.slots.back().text, "");
    EXPECT_EQ(settings.slots.back().style, makeStyle("Menlo", 20));

    // Setting one half of an entry keeps the other.
    settings.setText("Kept style", Slot::top);
    EXPECT_EQ(settings.slots.back().style, makeStyle("Menlo", 20));
    settings.setStyle(makeStyle("Courier", 10), Slot::top);
    EXPECT_EQ(settings.slots.back().text, "Kept style");
}

TEST(SceneDirectionalLabelSettingsTest, ResetColorsTouchesOnlyColourChannels) {
    Settings settings = Settings::workspaceDefault();
    settings.color = SceneDirectionalLabelColor{0.1, 0.2, 0.3, 0.4, JSONObject{{"tint", true}}};
    SceneDirectionalLabelStyle style = makeStyle("Menlo", 20);
    style.color.extensionFields = JSONObject{{"own", 1}};
    style.typography.shadow.isEnabled = true;
    // Left top is the last slot of the default set, so this fills the existing last entry and
    // slots.back() below finds it.
    settings.setStyle(style, Slot::leftTop);
    settings.setText("Label", Slot::leftTop);
    settings.levitation = 30;

    settings.resetColors();

    // The channels go from 0.1, 0.2, 0.3, 0.4 to 0.5, 0.5, 0.5, 1 while "tint" stays, so the
    // colour is changed channel by channel and not replaced by the default colour as a whole.
    EXPECT_EQ(settings.color,
              (SceneDirectionalLabelColor{0.5, 0.5, 0.5, 1, JSONObject{{"tint", true}}}));
    const SceneDirectionalLabelStyle& reset = *settings.slots.back().style;
    EXPECT_EQ(reset.color, (SceneDirectionalLabelColor{0.5, 0.5, 0.5, 1, JSONObject{{"own", 1}}}));
    EXPECT_EQ(reset.fontPostScriptName, "Menlo");
    EXPECT_EQ(reset.fontSizePoints, 20);
    EXPECT_TRUE(reset.typography.shadow.isEnabled);
    EXPECT_EQ(settings.slots.back().text, "Label");
    EXPECT_EQ(settings.levitation, 30);
}

TEST(SceneDirectionalLabelSettingsTest, InTransitFormRoundTripsWithOptionalMembers) {
    Settings settings = Settings::workspaceDefault();
    settings.setText("Hello", Slot::rightCenter);
    settings.setStyle(makeStyle("Menlo", 20), Slot::rightCenter);
    settings.slots[0].extensionFields = JSONObject{{"mirelSourcePosition", JSONObject{{"x", 1}}}};
    settings.extensionFields = JSONObject{{"future", JSONValue::rawNumber("1.50")}};
    const JSONValue coded = settings.toJSON();
    EXPECT_EQ(Settings::fromJSON(coded), settings);
    // Index 1 is right_top, which has no style. The member is left out, not written as null.
    EXPECT_FALSE(coded.object()->at("slots").array()->at(1).object()->contains("style"));

    JSONObject minimal = *coded.object();
    // Typography and extension fields may be missing at the level of the set and then read as the
    // default and as empty. The entry below has no such leeway: without its extensionFields member
    // the whole decode fails.
    minimal.erase("typography");
    minimal.erase("extensionFields");
    const Settings decoded = Settings::fromJSON(minimal);
    EXPECT_EQ(decoded.typography, SceneDirectionalLabelTypography::workspaceDefault());
    EXPECT_TRUE(decoded.extensionFields.empty());

    JSONObject withoutEntryExtensions = *coded.object();
    JSONArray slots = *coded.object()->at("slots").array();
    // Array and element are both copies, so the edited element goes back into the array and the
    // array back into the object before decoding.
    JSONObject firstSlot = *slots[0].object();
    firstSlot.erase("extensionFields");
    slots[0] = firstSlot;
    withoutEntryExtensions.set("slots", slots);
    EXPECT_THROW(Settings::fromJSON(withoutEntryExtensions), JSONDecodingFailure);

    JSONObject unknownMode = *coded.object();
    // An unknown mode is an error and does not fall back to follow. The failure here is the JSON
    // decoding one, not the domain failure that reading a document's record gives.
    unknownMode.set("anchorMode", "Follow");
    EXPECT_THROW(Settings::fromJSON(unknownMode), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene

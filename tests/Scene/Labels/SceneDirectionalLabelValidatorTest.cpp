/*
 * Checks a validator that either returns a normalised set of label settings or throws a
 * SceneDomainFailure. Most tests take the workspace default, change something and call
 * validated(). The large table walks through the limits for slots, texts, extension keys, fonts,
 * sizes, colours and levitation, and the last test looks at what an accepted set comes back as.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {
namespace {

using Settings = SceneDirectionalLabelSettings;
using Slot = SceneDirectionalLabelSlot;
using Validator = SceneDirectionalLabelValidator;

// Gives a style that passes every rule, so a case that edits one field is refused for that field
// alone. The members are filled by position: font name, size, colour, typography, extension
// fields. Reordering them in the struct would break this initialiser.
SceneDirectionalLabelStyle validStyle() {
    return SceneDirectionalLabelStyle{"Menlo-Regular",
                                      24,
                                      SceneDirectionalLabelColor{1, 0, 0, 1, {}},
                                      SceneDirectionalLabelTypography{},
                                      {}};
}

// The count is of pieces, not bytes, so a piece of 10 bytes repeated 2048 times gives 20480 bytes.
// A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

TEST(SceneDirectionalLabelValidatorTest, RefusalIsTheOneInvalidSettingsFailure) {
    Settings settings = Settings::workspaceDefault();
    settings.id = "other";
    try {
        Validator::validated(settings);
        // By default FAIL records the failure and returns from the test without throwing, so the
        // handler below cannot mistake it for the expected refusal. An exception of another type
        // is not caught here and fails the test too.
        FAIL() << "expected a failure";
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidDirectionalLabels);
        EXPECT_EQ(failure.message, "The directional label settings are invalid.");
        EXPECT_TRUE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
        // The validator sees only the settings, so the failure carries no revision.
        EXPECT_FALSE(failure.currentRevision);
        EXPECT_EQ(failure.suggestedAction, "Choose supported label text and appearance values.");
    }
}

TEST(SceneDirectionalLabelValidatorTest, SetIDMustBeExact) {
    EXPECT_NO_THROW(Validator::validate("scene_directional_labels"));
    // The trailing space is not trimmed away, unlike the padding of a font name. The same
    // strictness holds when the id arrives inside a whole set of settings.
    EXPECT_THROW(Validator::validate("scene_directional_labels "), SceneDomainFailure);
    Settings settings = Settings::workspaceDefault();
    settings.id = "scene_directional_labels ";
    EXPECT_THROW(Validator::validated(settings), SceneDomainFailure);
}

TEST(SceneDirectionalLabelValidatorTest, AppliesEveryRule) {
    using Change = std::function<void(Settings&)>;
    // A row names the rule, the edit that probes it and the expected verdict; the name is printed
    // when the verdict differs.
    struct Case {
        std::string name;
        Change change;
        bool valid;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Turns an edit of a style into a change of the settings: it builds a valid style, applies the
    // edit and stores the result on the bottom slot. The edit is captured by value because the
    // returned function outlives this call; a reference would dangle by the time the table runs.
    auto styled = [](std::function<void(SceneDirectionalLabelStyle&)> edit) {
        return [edit](Settings& s) {
            SceneDirectionalLabelStyle style = validStyle();
            edit(style);
            s.setStyle(style, Slot::bottom);
        };
    };
    // The emoji with three combining accents takes 4 + 3 × 2 = 10 bytes and is seen as one
    // character, so 2048 of them reach 20480 bytes, above the limit of 16384. The text with NUL
    // passes its length of 3 explicitly, since otherwise the string would end at "a" and be valid.
    // Font names are measured after trimming: two spaces, 255 letters and a line feed pass, while
    // 256 letters do not.
    const std::vector<Case> cases = {
        {"workspace default", [](Settings&) {}, true},
        {"seven entries", [](Settings& s) { s.slots.pop_back(); }, false},
        {"nine entries", [](Settings& s) { s.slots.push_back(s.slots.front()); }, false},
        {"one slot twice, another missing", [](Settings& s) { s.slots.back().slot = Slot::top; },
         false},
        {"text of 2048 characters",
         [](Settings& s) { s.setText(std::string(2048, 'a'), Slot::top); }, true},
        {"text of 2049 characters",
         [](Settings& s) { s.setText(std::string(2049, 'a'), Slot::top); }, false},
        {"text of 2048 characters over 16384 bytes",
         [](Settings& s) { s.setText(repeated("\U0001F600\u0301\u0301\u0301", 2048), Slot::top); },
         false},
        {"text with tab, line feed and carriage return",
         [](Settings& s) { s.setText("a\tb\nc\r", Slot::top); }, true},
        {"text with NUL", [](Settings& s) { s.setText(std::string("a\0b", 3), Slot::top); }, false},
        {"text with escape", [](Settings& s) { s.setText("a\x1b", Slot::top); }, false},
        {"text with zero-width joiner",
         [](Settings& s) { s.setText("\U0001F469\u200d\U0001F4BB", Slot::top); }, false},
        {"text that is not UTF-8", [](Settings& s) { s.setText("\xff", Slot::top); }, false},
        {"entry extension with known key",
         [](Settings& s) {
             s.slots[2].extensionFields = JSONObject{{"text", "x"}};
         },
         false},
        {"entry extension with nested empty key",
         [](Settings& s) {
             // Entry extensions are stricter than those of the typography, where an empty key
             // inside a nested object is accepted.
             s.slots[2].extensionFields = JSONObject{{"o", JSONObject{{"", 1}}}};
         },
         false},
        {"entry extension with authored position",
         [](Settings& s) {
             // An unknown key may hold a whole object, with fractional and negative numbers in it.
             s.slots[2].extensionFields =
                 JSONObject{{"mirelSourcePosition", JSONObject{{"x", 0.5}, {"y", -0.25}}}};
         },
         true},
        {"set extension with kind",
         [](Settings& s) {
             // Reserved keys depend on the level: "kind" and "angleDegrees" are refused on the set
             // itself, "text" on an entry, "alpha" on a colour and "typography" on a style.
             s.extensionFields = JSONObject{{"kind", "x"}};
         },
         false},
        {"set extension with angleDegrees",
         [](Settings& s) {
             s.extensionFields = JSONObject{{"angleDegrees", 3}};
         },
         false},
        {"colour extension with alpha",
         [](Settings& s) {
             s.color.extensionFields = JSONObject{{"alpha", 1}};
         },
         false},
        {"style extension with typography", styled([](auto& style) {
             style.extensionFields = JSONObject{{"typography", 1}};
         }),
         false},
        {"style colour extension with red", styled([](auto& style) {
             // The colour inside a style obeys the same kind of rule as the colour of the set, so
             // its channels cannot reappear as extension fields.
             style.color.extensionFields = JSONObject{{"red", 1}};
         }),
         false},
        {"font name padded with spaces",
         [](Settings& s) { s.fontPostScriptName = " HelveticaNeue-Bold "; }, true},
        {"font name of spaces", [](Settings& s) { s.fontPostScriptName = "   "; }, false},
        {"font name with inner tab", [](Settings& s) { s.fontPostScriptName = "Helvetica\tNeue"; },
         false},
        {"font name of 255 characters after trimming",
         [](Settings& s) { s.fontPostScriptName = "  " + std::string(255, 'F') + "\n"; }, true},
        {"font name of 256 characters",
         [](Settings& s) { s.fontPostScriptName = std::string(256, 'F'); }, false},
        {"style size 1", styled([](auto& style) { style.fontSizePoints = 1; }), true},
        {"style size 512", styled([](auto& style) { style.fontSizePoints = 512; }), true},
        {"style size 0.5", styled([](auto& style) { style.fontSizePoints = 0.5; }), false},
        {"style size 512.5", styled([](auto& style) { style.fontSizePoints = 512.5; }), false},
        {"style size NaN", styled([nan](auto& style) { style.fontSizePoints = nan; }), false},
        {"style channel 1.01", styled([](auto& style) { style.color.green = 1.01; }), false},
        {"style channel -0.01", styled([](auto& style) { style.color.blue = -0.01; }), false},
        {"style typography invalid",
         styled([](auto& style) { style.typography.lineHeightMultiple = 5; }), false},
        {"invalid style on an empty slot",
         styled([](auto& style) { style.fontPostScriptName = ""; }), false},
        {"set colour NaN", [nan](Settings& s) { s.color.alpha = nan; }, false},
        {"set size 0", [](Settings& s) { s.fontSizePoints = 0; }, false},
        {"set style invalid although every entry has its own",
         [](Settings& s) {
             // With a valid style on every entry, only the set's own size of 600 can cause the
             // refusal. The shared values are checked even when each slot overrides them.
             for (SceneDirectionalLabelEntry& entry : s.slots) {
                 entry.style = validStyle();
             }
             s.fontSizePoints = 600;
         },
         false},
        {"levitation -200", [](Settings& s) { s.levitation = -200; }, true},
        {"levitation 200", [](Settings& s) { s.levitation = 200; }, true},
        {"levitation 200.1", [](Settings& s) { s.levitation = 200.1; }, false},
        {"levitation infinite", [infinity](Settings& s) { s.levitation = infinity; }, false},
    };
    for (const Case& testCase : cases) {
        // Starting again from the default keeps one row's damage out of the next.
        Settings settings = Settings::workspaceDefault();
        testCase.change(settings);
        if (testCase.valid) {
            EXPECT_NO_THROW(Validator::validated(settings)) << testCase.name;
        } else {
            // Only SceneDomainFailure counts as a refusal; any other exception type fails the row.
            EXPECT_THROW(Validator::validated(settings), SceneDomainFailure) << testCase.name;
        }
    }
}

TEST(SceneDirectionalLabelValidatorTest, NormalisesSlotOrderAndFontNames) {
    Settings settings = Settings::workspaceDefault();
    // With eight entries, an even number, reversing moves every one of them; none keeps its place
    // in the middle.
    std::reverse(settings.slots.begin(), settings.slots.end());
    // The name begins with a no-break space, so trimming must cover more than ASCII white space.
    // Spaces and the line feed at the end go as well.
    settings.fontPostScriptName = "\u00a0HelveticaNeue-Bold \n";
    SceneDirectionalLabelStyle style = validStyle();
    style.fontPostScriptName = "\tMenlo-Regular ";
    // Style and text are set by slot, not by index, so the reversed order does not matter here.
    settings.setStyle(style, Slot::leftCenter);
    settings.setText("Left", Slot::leftCenter);
    settings.extensionFields = JSONObject{{"future", 1}};

    const Settings validated = Validator::validated(settings);

    // Stops the test on a wrong size, because the lines below index the vector directly.
    ASSERT_EQ(validated.slots.size(), 8u);
    const auto order = allSceneDirectionalLabelSlots();
    for (std::size_t index = 0; index < order.size(); ++index) {
        EXPECT_EQ(validated.slots[index].slot, order[index]);
    }
    EXPECT_EQ(validated.fontPostScriptName, "HelveticaNeue-Bold");
    // Index 6 is the place of leftCenter in the fixed slot order. Finding the trimmed style and
    // the text there shows that an entry moves as a whole when the slots are sorted.
    EXPECT_EQ(validated.slots[6].style->fontPostScriptName, "Menlo-Regular");
    EXPECT_EQ(validated.slots[6].text, "Left");
    EXPECT_EQ(validated.extensionFields, settings.extensionFields);
}

}  // namespace
}  // namespace mirel::scene

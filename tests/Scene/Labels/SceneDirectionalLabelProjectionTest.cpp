/*
 * Checks how directional label settings are read from, and written back to, the one record that
 * holds them among a document's text layers. Most tests start from a fixture record, change a
 * copy, wrap it in a document and pass it through the projection; a change made by the projection
 * comes back as a new document, which is read again or compared as JSON. Two things run through
 * the tests: a rewrite must carry along stored data that the settings do not model, and a record
 * that fails to read must stop a write instead of being replaced.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using Projection = SceneDirectionalLabelProjection;
using Settings = SceneDirectionalLabelSettings;
using Slot = SceneDirectionalLabelSlot;

// Decoded on the first call and then shared by the tests, so it is handed out const and changed
// only through copies. Should decoding throw, the static stays uninitialised and the next call
// tries again.
const JSONValue& storedRecord() {
    static const JSONValue record = LosslessJSONValueCodec::decode(
        mirel::testing::readFixture("Scene/Labels/stored-label-record.json"));
    return record;
}

// Matches the label record by neither kind nor id, so it must come through a write untouched and
// in its place.
const JSONValue kOtherLayer = JSONObject{{"kind", "caption"}, {"id", "caption_1"}};

SceneDocument documentWith(std::vector<JSONValue> textLayers) {
    SceneDocument document;
    document.textLayers = std::move(textLayers);
    return document;
}

// Works on a copy, so the shared fixture stays as it was. The value must hold an object, because
// the result of object() is dereferenced without a check.
JSONValue edited(const JSONValue& value, const std::function<void(JSONObject&)>& edit) {
    JSONObject object = *value.object();
    edit(object);
    return object;
}

// The record with one slot element (by index in "slots") edited.
JSONValue withSlotElement(std::size_t index, JSONValue element) {
    // The index counts stored elements, opaque ones included, and is not checked against the size.
    // It can differ from the index in Settings::slots: stored element 6 is the bottom label, but
    // with 2 and 5 opaque it is the fifth known entry, slots[4].
    return edited(storedRecord(), [&](JSONObject& record) {
        JSONArray slots = *record.at("slots").array();
        slots[index] = std::move(element);
        record.set("slots", slots);
    });
}

enum class Outcome { readable, malformed, invalid };

// Both failures carry the same code, so the message tells them apart. Any message but the
// malformed one ends up as invalid, where its wording is still checked. The checks are EXPECT
// because the ASSERT macros return void and do not compile in a function with a result.
Outcome readOutcome(const JSONValue& record) {
    try {
        Projection::settings(documentWith({record}));
        return Outcome::readable;
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidDirectionalLabels);
        if (failure.message == "The stored directional labels are malformed.") {
            EXPECT_FALSE(failure.retryable);
            EXPECT_EQ(failure.suggestedAction, "Reopen or re-import a valid Mirel project.");
            return Outcome::malformed;
        }
        EXPECT_EQ(failure.message, "The directional label settings are invalid.");
        return Outcome::invalid;
    }
}

TEST(SceneDirectionalLabelProjectionTest, DocumentWithoutRecordReadsTheWorkspaceDefault) {
    const SceneDocument document = documentWith({kOtherLayer});
    EXPECT_EQ(Projection::settings(document), Settings::workspaceDefault());
    // With no record to change, both calls give back an equal document and do not add a default
    // record. The id is checked even then, which is why "other" throws below.
    EXPECT_EQ(Projection::clearingAll("scene_directional_labels", document), document);
    EXPECT_EQ(Projection::resettingPlacement("scene_directional_labels", document), document);
    EXPECT_THROW(Projection::clearingAll("other", document), SceneDomainFailure);

    Settings settings = Settings::workspaceDefault();
    settings.setText("Hello", Slot::top);
    // The first write appends the record after the existing layers, so the caption stays at index
    // 0 and the labels land at index 1. All eight slots are written, although one alone has text.
    const SceneDocument written = Projection::applying(settings, document);
    ASSERT_EQ(written.textLayers.size(), 2u);
    EXPECT_EQ(written.textLayers[0], kOtherLayer);
    const JSONObject& record = *written.textLayers[1].object();
    EXPECT_EQ(record.at("kind"), JSONValue("directional_label_set"));
    EXPECT_EQ(record.at("schemaVersion"), JSONValue(1));
    EXPECT_EQ(record.at("slots").array()->size(), 8u);
    EXPECT_EQ(Projection::settings(written), settings);
}

TEST(SceneDirectionalLabelProjectionTest, ReadsTheStoredRecord) {
    const SceneDocument document = documentWith({kOtherLayer, storedRecord()});
    const Settings settings = Projection::settings(document);
    EXPECT_EQ(settings.anchorMode, SceneDirectionalLabelAnchorMode::billboard);
    EXPECT_EQ(settings.levitation, 12.5);
    EXPECT_EQ(settings.typography.alignment, SceneDirectionalLabelTextAlignment::leading);
    // The extra parentheses are needed: the preprocessor would otherwise take the comma inside the
    // braces as the start of another macro argument.
    EXPECT_EQ(settings.typography.extensionFields, (JSONObject{{"futureTypographyKey", 7}}));
    EXPECT_EQ(settings.color.extensionFields,
              (JSONObject{{"futureColorKey", JSONValue::rawNumber("1.50")}}));
    // This member is in the stored record but is not offered as an extension field. It survives a
    // write because the write starts from the stored object, as the placement reset at the end of
    // this file shows with its value 33.
    EXPECT_FALSE(settings.extensionFields.contains("angleDegrees"));
    EXPECT_TRUE(settings.extensionFields.contains("futureSetKey"));
    ASSERT_EQ(settings.slots.size(), 8u);
    EXPECT_EQ(settings.text(Slot::bottom), "Chip\nLine two");
    EXPECT_TRUE(settings.slots[0].extensionFields.contains("mirelSourcePosition"));
    const auto& style = settings.slots[1].style;
    ASSERT_TRUE(style);
    EXPECT_EQ(style->fontPostScriptName, "Menlo-Regular");
    EXPECT_EQ(style->typography.strikethrough, SceneDirectionalLabelLineDecoration::doubleLine);
    EXPECT_EQ(style->extensionFields, (JSONObject{{"futureStyleKey", JSONArray{1, 2}}}));
    EXPECT_EQ(settings.slots[1].extensionFields, (JSONObject{{"futureSlotKey", nullptr}}));
}

// A written label (typed, or an agent's operation, both applied here) and a stored one hold no
// control but the line feed: a tab becomes a space and a carriage return a line feed, so a project
// stored with them still loads; any other control is refused.
TEST(SceneDirectionalLabelProjectionTest, LabelTextHoldsNoControlButTheLineFeed) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> stored;  // nothing: refused
    };
    // A carriage return with its line feed counts as one break, so "One\r\nTwo\rThree" gives two
    // line feeds, not three. U+0085 takes two bytes in UTF-8, C2 85, so a test for bytes below
    // 0x20 would miss it. The NUL case passes its length, 7, because a string built from the bare
    // literal would end before the NUL.
    const std::vector<Case> cases = {
        {"typed text with a line break", "Launch Day\nNow", "Launch Day\nNow"},
        {"a tab after a line break", "Launch Day\n\t", "Launch Day\n "},
        {"a tab between words", "Launch\tDay", "Launch Day"},
        {"carriage return and line feed", "One\r\nTwo\rThree", "One\nTwo\nThree"},
        {"an escape", "Launch\x1b[31m", std::nullopt},
        {"a bell", "Launch\a", std::nullopt},
        {"a C1 control", "Launch\u0085", std::nullopt},
        {"a NUL", std::string("Launch\0", 7), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = Settings::workspaceDefault();
        // Setting the text is expected to succeed even for a refused control; it is applying that
        // throws, so the check belongs to the write.
        settings.setText(c.text, Slot::top);
        const SceneDocument document = documentWith({kOtherLayer});
        if (!c.stored) {
            EXPECT_THROW(Projection::applying(settings, document), SceneDomainFailure);
            continue;
        }
        const SceneDocument written = Projection::applying(settings, document);
        EXPECT_EQ(written.textLayers[1].object()->at("slots").array()->at(0).object()->at("text"),
                  JSONValue(*c.stored));
        EXPECT_EQ(Projection::settings(written).text(Slot::top), *c.stored);

        // The same text in a stored record reads without its tabs and carriage returns.
        JSONObject element = *storedRecord().object()->at("slots").array()->at(6).object();
        element.set("text", c.text);
        const JSONValue record = withSlotElement(6, element);
        EXPECT_EQ(Projection::settings(documentWith({record})).text(Slot::bottom), *c.stored);
    }
}

TEST(SceneDirectionalLabelProjectionTest, RewriteKeepsEveryUnknownMemberAndOpaqueElement) {
    const SceneDocument document = documentWith({storedRecord(), kOtherLayer});
    const SceneDocument written = Projection::applying(Projection::settings(document), document);

    // The stored record as it is, but for the opaque slot elements, which follow the entries.
    JSONObject expected = *storedRecord().object();
    // This refers into expected, so the elements have to be copied out before set replaces the
    // array it points to.
    const JSONArray& stored = *expected.at("slots").array();
    JSONArray slots;
    for (const std::size_t index : {0, 1, 3, 4, 6, 7, 9, 10, 2, 5, 8}) {
        slots.push_back(stored[index]);
    }
    expected.set("slots", slots);
    EXPECT_EQ(written.textLayers[0], JSONValue(expected));
    // Equal values could still be spelled differently, so the encoded text is compared as well.
    EXPECT_EQ(LosslessJSONValueCodec::encode(written.textLayers[0]),
              LosslessJSONValueCodec::encode(expected));
    EXPECT_EQ(written.textLayers[1], kOtherLayer);
}

TEST(SceneDirectionalLabelProjectionTest, WriteRemovesAStyleTheEntryNoLongerHas) {
    const SceneDocument document = documentWith({storedRecord()});
    Settings settings = Projection::settings(document);
    // The two halves behave differently on a write: a style that is gone from the entry is erased
    // from the stored element, while extension fields are laid over what is stored, so emptying
    // them erases nothing.
    settings.slots[1].style.reset();
    settings.slots[1].extensionFields = {};
    const SceneDocument written = Projection::applying(settings, document);
    const JSONObject& element =
        *written.textLayers[0].object()->at("slots").array()->at(1).object();
    EXPECT_FALSE(element.contains("style"));
    // A stored member that left the extension fields stays in the file.
    EXPECT_TRUE(element.contains("futureSlotKey"));
    EXPECT_EQ(element.at("text"), JSONValue("Display"));
}

TEST(SceneDirectionalLabelProjectionTest, RecordWithoutTypographyReadsTheDefaultAndGainsOne) {
    // A missing typography is allowed and read as the default. One that is present but unreadable,
    // such as an empty object, makes the record malformed, as the table of defects below shows.
    const JSONValue record = edited(storedRecord(), [](JSONObject& r) { r.erase("typography"); });
    const SceneDocument document = documentWith({record});
    EXPECT_EQ(Projection::settings(document).typography,
              SceneDirectionalLabelTypography::workspaceDefault());
    const SceneDocument written = Projection::applying(Projection::settings(document), document);
    EXPECT_TRUE(written.textLayers[0].object()->contains("typography"));
}

TEST(SceneDirectionalLabelProjectionTest, ClassifiesDefectsAsMalformedOrInvalid) {
    const JSONValue& record = storedRecord();
    // Each call edits a fresh copy of the fixture, so a case carries one defect and does not
    // depend on the order of the table.
    auto set = [&](std::string key, JSONValue value) {
        return edited(record, [&](JSONObject& r) { r.set(key, value); });
    };
    auto without = [&](std::string_view key) {
        return edited(record, [&](JSONObject& r) { r.erase(key); });
    };
    const JSONValue element = record.object()->at("slots").array()->at(1);
    struct Case {
        std::string name;
        JSONValue record;
        Outcome outcome;
    };
    // Malformed means that the record cannot be decoded; invalid means that it decodes but breaks
    // a rule of the settings. Levitation "0" is therefore malformed and 250 invalid. The schema
    // version is compared as a number, so 1.0 and 1e0 both pass for 1. Uniqueness is a rule apart
    // from the count: making element 3 a second "top" still leaves eight known slots, whereas
    // making element 0 opaque leaves seven.
    const std::vector<Case> cases = {
        {"schema version 1.0", set("schemaVersion", 1.0), Outcome::readable},
        {"schema version token 1e0", set("schemaVersion", JSONValue::rawNumber("1e0")),
         Outcome::readable},
        {"schema version string", set("schemaVersion", "1"), Outcome::malformed},
        {"schema version 2", set("schemaVersion", 2), Outcome::malformed},
        {"found by id with another kind", set("kind", "caption"), Outcome::malformed},
        {"right kind with another id", set("id", "labels_2"), Outcome::invalid},
        {"capitalised anchor mode", set("anchorMode", "Follow"), Outcome::malformed},
        {"no colour", without("color"), Outcome::malformed},
        {"colour without alpha", set("color", JSONObject{{"red", 1}, {"green", 1}, {"blue", 1}}),
         Outcome::malformed},
        {"levitation as string", set("levitation", "0"), Outcome::malformed},
        {"unreadable typography", set("typography", JSONObject{}), Outcome::malformed},
        {"slots not an array", set("slots", JSONObject{}), Outcome::malformed},
        {"known slot without text", withSlotElement(0, JSONObject{{"slot", "top"}}),
         Outcome::malformed},
        {"known slot with numeric text",
         withSlotElement(0, JSONObject{{"slot", "top"}, {"text", 1}}), Outcome::malformed},
        {"style null",
         withSlotElement(0, JSONObject{{"slot", "top"}, {"text", ""}, {"style", nullptr}}),
         Outcome::malformed},
        {"style without typography",
         withSlotElement(1, edited(element,
                                   [](JSONObject& e) {
                                       // The nested style is edited as a copy and has to be set
                                       // back, or the element would keep its typography.
                                       JSONObject style = *e.at("style").object();
                                       style.erase("typography");
                                       e.set("style", style);
                                   })),
         Outcome::malformed},
        {"seven known slots", withSlotElement(0, "opaque now"), Outcome::invalid},
        {"known slot twice", withSlotElement(3, JSONObject{{"slot", "top"}, {"text", ""}}),
         Outcome::invalid},
        {"levitation out of range", set("levitation", 250), Outcome::invalid},
        {"known key among unknown members", set("futureSetKey", JSONObject{{"", 1}}),
         Outcome::invalid},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(readOutcome(testCase.record), testCase.outcome) << testCase.name;
    }
}

TEST(SceneDirectionalLabelProjectionTest, TwoRecordsFailEveryReadAndWrite) {
    // The id is enough to count as a label record, even without a kind, so the document now holds
    // two. The fixture alone is shown to read, which pins the failures on the second record.
    const JSONValue byID = JSONObject{{"id", "scene_directional_labels"}};
    const SceneDocument document = documentWith({storedRecord(), byID});
    EXPECT_EQ(readOutcome(storedRecord()), Outcome::readable);
    const auto expectMalformed = [](const std::function<void()>& call) {
        try {
            call();
            // Reached when the call returns normally; without it a call that does not throw would
            // pass unnoticed.
            ADD_FAILURE() << "expected a failure";
        } catch (const SceneDomainFailure& failure) {
            EXPECT_EQ(failure.message, "The stored directional labels are malformed.");
        }
    };
    expectMalformed([&] { Projection::settings(document); });
    expectMalformed([&] { Projection::applying(Settings::workspaceDefault(), document); });
    expectMalformed([&] { Projection::clearingAll("scene_directional_labels", document); });
    expectMalformed([&] { Projection::resettingPlacement("scene_directional_labels", document); });
}

TEST(SceneDirectionalLabelProjectionTest, NeverOverwritesARecordThatDoesNotRead) {
    // The settings being applied are valid here, so the throw comes from the stored record. The
    // second half turns this round: no record at all, but settings with a font size of 0.
    const JSONValue broken = edited(storedRecord(), [](JSONObject& r) { r.erase("color"); });
    const SceneDocument document = documentWith({broken});
    EXPECT_THROW(Projection::applying(Settings::workspaceDefault(), document), SceneDomainFailure);
    Settings invalid = Settings::workspaceDefault();
    invalid.fontSizePoints = 0;
    EXPECT_THROW(Projection::applying(invalid, documentWith({})), SceneDomainFailure);
}

TEST(SceneDirectionalLabelProjectionTest, ClearingAndResettingKeepWhatTheyDoNotOwn) {
    const SceneDocument document = documentWith({storedRecord()});
    const Settings before = Projection::settings(document);

    // Clearing does more than empty the texts: it also puts the colour channels of the set and of
    // the slot styles back to 0.5 grey with alpha 1. Fonts, sizes, placement and unknown colour
    // members stay.
    const Settings cleared =
        Projection::settings(Projection::clearingAll("scene_directional_labels", document));
    for (const SceneDirectionalLabelEntry& entry : cleared.slots) {
        EXPECT_TRUE(entry.text.empty());
    }
    EXPECT_EQ(cleared.slots[1].style->fontPostScriptName, "Menlo-Regular");
    EXPECT_EQ(cleared.slots[1].style->fontSizePoints, 24);
    EXPECT_EQ(cleared.slots[1].style->color,
              (SceneDirectionalLabelColor{0.5, 0.5, 0.5, 1, JSONObject{{"futureColorKey", true}}}));
    EXPECT_EQ(cleared.color.red, 0.5);
    EXPECT_EQ(cleared.anchorMode, before.anchorMode);
    EXPECT_EQ(cleared.levitation, before.levitation);

    const SceneDocument reset =
        Projection::resettingPlacement("scene_directional_labels", document);
    const Settings placed = Projection::settings(reset);
    EXPECT_EQ(placed.anchorMode, SceneDirectionalLabelAnchorMode::follow);
    EXPECT_EQ(placed.levitation, 0);
    // Starting from the settings as read and changing just the two placement fields proves that
    // the reset left every other setting alone. The fixture has billboard and 12.5, so both fields
    // really change.
    Settings expected = before;
    expected.anchorMode = SceneDirectionalLabelAnchorMode::follow;
    expected.levitation = 0;
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(reset.textLayers[0].object()->at("angleDegrees"), JSONValue(33));
}

}  // namespace
}  // namespace mirel::scene

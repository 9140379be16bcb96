/*
 * Holds ProjectDocumentEncoder, which is given the previous document and its text along with the
 * changed document, to the exact output SceneDocumentCodec gives for the changed document alone.
 * The tests start from earlierDocument(), encode it with the codec, change a copy and compare the
 * two results, so the codec serves as the reference and no expected JSON is spelled out. Two
 * routes are covered: encode(), which takes the earlier text as a plain string, and
 * encodeWithCompactText(), which takes a CompactDocumentText and can return a new one. An earlier
 * document must be paired with the text made from it, and the chained tests carry both forward
 * together.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Library/CompactDocumentText.h"
#include "Mirel/Repository/Library/ProjectDocumentEncoder.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneDocumentCodec;
using testing::RepositoryTestLibrary;

// A document with members of every shape: nested objects and arrays, empty ones, numbers of
// every kind, and strings that need escapes.
SceneDocument earlierDocument() {
    SceneDocument document = RepositoryTestLibrary::document("project_encoder", 3, "Earlier");
    // The change cases below depend on these values. For instance, "1.10" is stored as raw number
    // text so that a later case can replace it with "1.1", the same number in different
    // characters.
    document.extensionFields.set(
        "notes", JSONObject{{"text", "line one\nline two \"quoted\" \\ \u00e9 \t"},
                            {"empty", JSONObject{}},
                            {"list", JSONArray{1, 2.5, JSONValue::rawNumber("1.10"), nullptr}},
                            {"deep", JSONObject{{"a", JSONObject{{"b", JSONArray{JSONArray{}}}}}}},
                            {"zero", 0.0}});
    document.extensionFields.set("tags", JSONArray{"a", "b"});
    document.canvas.extensionFields.set("counter", JSONValue::integer(1));
    return document;
}

// The encoder's bytes are the codec's, whatever changed.
TEST(ProjectDocumentEncoderTest, BytesAreTheCodecsForEveryKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(SceneDocument&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [](SceneDocument&) {}},
        {"canvas member",
         [](SceneDocument& d) { d.canvas.extensionFields.set("counter", JSONValue::integer(2)); }},
        {"revision and time",
         [](SceneDocument& d) {
             // Takes the revision from 3 to 4 and moves the time by whole seconds, leaving every
             // other member as it was.
             d.revision = 4;
             d.metadata.updatedAt += std::chrono::seconds(5);
         }},
        {"name with escapes", [](SceneDocument& d) { d.metadata.name = "A \"b\" \\c \u00e9"; }},
        {"deep value",
         [](SceneDocument& d) {
             d.extensionFields.set(
                 "notes",
                 JSONObject{{"text", "line one\nline two \"quoted\" \\ \u00e9 \t"},
                            {"empty", JSONObject{}},
                            {"list", JSONArray{1, 2.5, JSONValue::rawNumber("1.1"), nullptr}},
                            {"deep", JSONObject{{"a", JSONObject{{"b", JSONArray{}}}}}},
                            {"zero", 0.0}});
         }},
        // Equal as numbers, written apart.
        {"zero to minus zero",
         [](SceneDocument& d) {
             // The object is copied out, edited and set back whole. Dereferencing the result of
             // find relies on earlierDocument() having set "notes". Since 0.0 == -0.0 holds for
             // doubles, a plain comparison of values would take this member for unchanged.
             JSONObject notes = *d.extensionFields.find("notes")->object();
             notes.set("zero", -0.0);
             d.extensionFields.set("notes", std::move(notes));
         }},
        {"emptied array", [](SceneDocument& d) { d.extensionFields.set("tags", JSONArray{}); }},
        {"member added", [](SceneDocument& d) { d.extensionFields.set("added", "x"); }},
        {"member removed", [](SceneDocument& d) { d.extensionFields.erase("tags"); }},
        {"key needing escapes",
         [](SceneDocument& d) {
             // The value stays the same and only the key differs. Its quote has to be written as
             // \" in JSON, so the key's text in the file is longer than the key itself.
             d.extensionFields.erase("tags");
             d.extensionFields.set("ta\"gs", JSONArray{"a", "b"});
         }},
    };
    const SceneDocumentCodec codec;
    const SceneDocument earlier = earlierDocument();
    const std::string earlierEncoding = codec.encode(earlier);
    // The compact text is built from a shared copy of the string, while earlierEncoding itself
    // goes to the plain encode() calls below.
    const auto earlierText =
        CompactDocumentText::of(std::make_shared<const std::string>(earlierEncoding));
    ASSERT_NE(earlierText, nullptr);
    // The false argument selects the codec's compact form, so this checks the starting text before
    // any case builds on it.
    EXPECT_EQ(earlierText->text(), scene::LosslessJSONValueCodec::encode(earlier.toJSON(), false));
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh copy for each case keeps the changes from adding up.
        SceneDocument changed = earlier;
        testCase.change(changed);
        const std::string expected = codec.encode(changed);
        EXPECT_EQ(ProjectDocumentEncoder::encode(changed, earlier, earlierEncoding), expected);

        // With the compact text, which copies unchanged members: the codec's compact text, also
        // for the next change made from it. A key with escapes leaves the document without one.
        const auto encoding =
            ProjectDocumentEncoder::encodeWithCompactText(changed, earlier, *earlierText);
        // A failed ASSERT leaves the whole test, not just this case, which keeps the dereference
        // below from ever seeing null.
        ASSERT_NE(encoding.bytes, nullptr);
        EXPECT_EQ(*encoding.bytes, expected);
        // The name doubles as the switch for this branch, so renaming the case in the table sends
        // it to the non-null check below. The string_view makes this a comparison of characters
        // rather than of pointers.
        if (std::string_view(testCase.name) == "key needing escapes") {
            EXPECT_EQ(encoding.compact, nullptr);
            continue;
        }
        ASSERT_NE(encoding.compact, nullptr);
        // Compares pointers, not characters: the compact text must refer to the very string
        // returned as bytes, not to an equal copy.
        EXPECT_EQ(encoding.compact->encoding(), encoding.bytes);
        EXPECT_EQ(encoding.compact->text(),
                  scene::LosslessJSONValueCodec::encode(changed.toJSON(), false));
        // A second change, made with the encoder's own compact text as the starting point instead
        // of one from CompactDocumentText::of. An error in the text that happened to do no harm in
        // the first step could surface here.
        SceneDocument next = changed;
        next.metadata.name = "Next";
        const auto following =
            ProjectDocumentEncoder::encodeWithCompactText(next, changed, *encoding.compact);
        EXPECT_EQ(*following.bytes, codec.encode(next));
        EXPECT_EQ(following.compact->text(),
                  scene::LosslessJSONValueCodec::encode(next.toJSON(), false));
    }
}

// The compact text of a member is copied only from the member of the same key; text that is not
// a document's pretty encoding has no compact text here.
TEST(ProjectDocumentEncoderTest, CompactTextIsCopiedOnlyFromTheSameMember) {
    const SceneDocumentCodec codec;
    const SceneDocument earlier = earlierDocument();
    const auto earlierText =
        CompactDocumentText::of(std::make_shared<const std::string>(codec.encode(earlier)));
    ASSERT_NE(earlierText, nullptr);
    // A member renamed in place keeps its index and value text but not its key.
    SceneDocument renamed = earlier;
    renamed.extensionFields.erase("tags");
    // "tagz" is as long as "tags" and holds the same array, so only the last letter of the key
    // tells the two members apart.
    renamed.extensionFields.set("tagz", JSONArray{"a", "b"});
    const auto encoding =
        ProjectDocumentEncoder::encodeWithCompactText(renamed, earlier, *earlierText);
    EXPECT_EQ(*encoding.bytes, codec.encode(renamed));
    EXPECT_EQ(encoding.compact->text(),
              scene::LosslessJSONValueCodec::encode(renamed.toJSON(), false));

    const std::string pretty = codec.encode(earlier);
    // In turn: the compact form, a pretty text cut in half, and an object without members. The
    // last is wrapped in std::string because all elements of the braced list must have one type
    // for the loop to deduce it.
    for (const std::string& text : {scene::LosslessJSONValueCodec::encode(earlier.toJSON(), false),
                                    pretty.substr(0, pretty.size() / 2), std::string("{\n}")}) {
        EXPECT_EQ(CompactDocumentText::of(std::make_shared<const std::string>(text)), nullptr);
    }
}

// An earlier text that is not the codec's pretty form (a file written by something else, or
// cut short) is not copied from.
TEST(ProjectDocumentEncoderTest, EarlierTextOfAnotherShapeIsNotCopiedFrom) {
    const SceneDocumentCodec codec;
    const SceneDocument earlier = earlierDocument();
    SceneDocument changed = earlier;
    // Only the revision differs, so nearly all of the document would be open to copying if the
    // earlier text were accepted.
    changed.revision = 4;
    const std::string pretty = codec.encode(earlier);
    // The third text is cut in half but closed again with a brace on its own line, so looking at
    // its end alone would not reveal the loss. Unlike CompactDocumentText::of, which gives null,
    // encode() must still return the full, correct bytes.
    for (const std::string& text :
         {scene::LosslessJSONValueCodec::encode(earlier.toJSON(), false), pretty + "\n",
          pretty.substr(0, pretty.size() / 2) + "\n}", std::string("{\n}")}) {
        EXPECT_EQ(ProjectDocumentEncoder::encode(changed, earlier, text), codec.encode(changed));
    }
}

// Compact texts of large documents reuse the memory of earlier ones: each stays exactly the
// codec's compact text while the document grows and shrinks from change to change.
TEST(ProjectDocumentEncoderTest, CompactTextsStayExactWhileTheirMemoryIsReused) {
    const SceneDocumentCodec codec;
    const auto withLayers = [](SceneDocument document, int count, const std::string& text) {
        JSONArray layers;
        for (int index = 0; index < count; ++index) {
            layers.push_back(JSONObject{{"id", "layer_" + std::to_string(index)}, {"text", text}});
        }
        document.extensionFields.set("layers", JSONValue(std::move(layers)));
        return document;
    };
    SceneDocument earlier = withLayers(earlierDocument(), 3000, "first");
    auto earlierText =
        CompactDocumentText::of(std::make_shared<const std::string>(codec.encode(earlier)));
    ASSERT_NE(earlierText, nullptr);
    // Starting from 3000 layers, the steps keep the count, shrink, grow past the starting size,
    // shrink again and repeat. The layer text follows the count, so the first four steps rewrite
    // every layer, while the last goes from 1000 to 1000 with identical layers and changes only
    // the revision.
    for (const int count : {3000, 1000, 4000, 1000, 1000}) {
        SCOPED_TRACE(count);
        SceneDocument changed = withLayers(earlier, count, "text " + std::to_string(count));
        changed.revision = earlier.revision + 1;
        auto encoding =
            ProjectDocumentEncoder::encodeWithCompactText(changed, earlier, *earlierText);
        ASSERT_NE(encoding.compact, nullptr);
        EXPECT_EQ(*encoding.bytes, codec.encode(changed));
        EXPECT_EQ(encoding.compact->text(),
                  scene::LosslessJSONValueCodec::encode(changed.toJSON(), false));
        // Both move on together, after the comparisons that still need them: the next step's
        // earlier text has to belong to its earlier document. The assignment also drops this
        // test's hold on the older compact text.
        earlier = std::move(changed);
        earlierText = std::move(encoding.compact);
    }
}

// A document the codec refuses is refused with the codec's own failure.
TEST(ProjectDocumentEncoderTest, RefusalsAreTheCodecs) {
    const SceneDocumentCodec codec;
    const SceneDocument earlier = earlierDocument();
    const std::string earlierEncoding = codec.encode(earlier);
    // A negative canvas width, and an infinite number, for which JSON has no notation.
    const std::vector<std::function<void(SceneDocument&)>> changes = {
        [](SceneDocument& d) { d.canvas.width = -1; },
        [](SceneDocument& d) {
            d.extensionFields.set("bad", JSONValue(std::numeric_limits<double>::infinity()));
        },
    };
    for (const auto& change : changes) {
        SceneDocument changed = earlier;
        change(changed);
        std::string expected;
        try {
            codec.encode(changed);
            // Without a codec failure there is no message to compare with, so FAIL ends the test
            // here. The encoder's check below uses ADD_FAILURE instead, which lets the remaining
            // change still run.
            FAIL() << "the codec accepted the document";
        } catch (const ProjectOperationFailure& failure) {
            // Taking the message from the codec keeps this test valid when the wording changes, as
            // long as both report the same.
            expected = failure.message;
        }
        try {
            ProjectDocumentEncoder::encode(changed, earlier, earlierEncoding);
            ADD_FAILURE() << "the encoder accepted the document";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, expected);
        }
    }
}

}  // namespace
}  // namespace mirel::repository

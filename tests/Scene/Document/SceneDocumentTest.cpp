/*
 * Checks how a scene document is decoded from JSON and written back, and how canvases, project
 * identifiers and creation sources are validated. Most cases take the tree of one fixture, change
 * a key or two, pass it to SceneDocument::fromJSON, and then inspect the typed fields, the written
 * tree or the failure thrown. Keys without a typed field end up in extensionFields at their own
 * level, and the creation source is stored there too, inside metadata. Refusals are compared field
 * by field, so changing a failure's wording, code or coding path breaks these tests.
 */
#include "Mirel/Scene/Document/SceneDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Scene/SceneTestJSON.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using jsontest::parse;
// The fixture is read again on every call and returned by value, so a test can edit its tree
// without affecting another. The copy is made before the parsed temporary is destroyed, which is
// why the result is an object and not a pointer or reference.
JSONObject minimalTree() {
    return *parse(mirel::testing::readFixture("Scene/Document/minimal.json")).object();
}

// Takes the object by value, so the caller's tree stays as it was. An existing key is replaced and
// a missing one is added, and the result converts to the JSONValue that fromJSON takes.
JSONValue with(JSONObject object, const std::string& key, JSONValue value) {
    object.set(key, std::move(value));
    return object;
}

JSONValue without(JSONObject object, std::string_view key) {
    object.erase(key);
    return object;
}

TEST(SceneDocument, UnknownKeysAtEveryLevelAreWrittenBack) {
    JSONObject tree = minimalTree();
    // The numbers are chosen to expose a lossy path: 18446744073709551615 is 2^64 - 1 and does not
    // fit a signed 64-bit integer, and the author id 9007199254740993 below is 2^53 + 1, which a
    // double would round to a neighbour.
    tree.set("futureTopLevel", parse(R"({"nested":[1.0,0.10,18446744073709551615]})"));
    tree.set("schemaVersion", parse(R"({"major":1,"minor":0,"patch":7})"));
    tree.set(
        "metadata",
        parse(
            R"({"name":"A","createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z",)"
            R"("tags":["x"],"author":{"id":9007199254740993}})"));
    tree.set("canvas", parse(R"({"width":1600,"height":900,"frameRate":30,"duration":6,)"
                             R"("colorSpace":"sRGB","safeArea":{"inset":1e2}})"));
    tree.set("sceneProps", parse(R"([{"kind":"prop","deep":{"deeper":{"value":1.50}}}])"));
    tree.set("output", parse(R"({"codec":"hevc","bitrate":12.0})"));
    tree.set("activeCameraID", "camera_main");

    const JSONValue original = tree;
    const SceneDocument document = SceneDocument::fromJSON(original);
    // Comparing whole trees catches a key that is dropped, added or altered at any depth,
    // including inside sections the document has no typed fields for.
    EXPECT_EQ(document.toJSON(), original);
    // The schema version has typed major and minor parts only, so patch has to survive as an
    // extension field of that nested object and not of the document.
    EXPECT_EQ(document.schemaVersion.extensionFields.at("patch"), JSONValue(7));
    EXPECT_EQ(document.canvas.colorSpace, "sRGB");
    EXPECT_EQ(document.metadata.tags, std::vector<std::string>{"x"});
    EXPECT_TRUE(document.extensionFields.contains("futureTopLevel"));
    // A key with a typed field must not be kept in extensionFields as well, or the document would
    // hold two values for it that could drift apart.
    EXPECT_FALSE(document.extensionFields.contains("canvas"));
}

TEST(SceneDocument, ExtensionFieldNamedLikeKnownKeyNeverOverridesTypedField) {
    SceneDocument document = SceneDocument::fromJSON(minimalTree());
    document.extensionFields.set("revision", 99);
    // This is the harder case: the typed output is unset, so no typed value replaces the stale one
    // on writing. The writer has to skip known keys found in extensionFields, not merely write the
    // typed fields last.
    document.extensionFields.set("output", "stale");
    document.canvas.extensionFields.set("width", 5);
    document.metadata.extensionFields.set("name", "stale");
    document.schemaVersion.extensionFields.set("minor", 9);

    // The tree is held in a named variable because written refers into it. Taking the object
    // straight from the toJSON() temporary would leave a dangling reference.
    const JSONValue writtenTree = document.toJSON();
    const JSONObject& written = *writtenTree.object();
    EXPECT_EQ(written.at("revision"), JSONValue(0));
    EXPECT_FALSE(written.contains("output"));
    EXPECT_EQ(written.at("canvas").object()->at("width"), JSONValue(1600));
    EXPECT_EQ(written.at("metadata").object()->at("name"), JSONValue("Minimal"));
    EXPECT_EQ(written.at("schemaVersion").object()->at("minor"), JSONValue(1));
}

TEST(SceneDocument, MissingOrNullSectionsTakeTheirDefaults) {
    const std::vector<std::string> arrays = {
        "assets",     "devices",     "sceneProps",      "cameras",        "lights",
        "textLayers", "audioTracks", "animationTracks", "animationClips", "exportPresets"};
    // Runs everything twice, first with the keys removed and then with them set to null, because
    // both spellings must decode to the same defaults.
    for (const bool asNull : {false, true}) {
        JSONObject tree = minimalTree();
        for (const std::string key : {"environment", "renderEffects", "output", "activeCameraID"}) {
            // The cast discards what erase returns: both branches of the conditional operator must
            // be void here, as set returns nothing.
            asNull ? tree.set(key, nullptr) : (void)tree.erase(key);
        }
        for (const auto& key : arrays) {
            asNull ? tree.set(key, nullptr) : (void)tree.erase(key);
        }
        const SceneDocument document = SceneDocument::fromJSON(tree);
        EXPECT_EQ(document.environment, SceneDocument::defaultEnvironment());
        EXPECT_EQ(document.renderEffects, SceneDocument::defaultRenderEffects());
        EXPECT_FALSE(document.output.has_value());
        EXPECT_FALSE(document.activeCameraID.has_value());
        EXPECT_TRUE(document.assets.empty() && document.lights.empty() &&
                    document.animationClips.empty() && document.exportPresets.empty());

        const JSONValue writtenTree = document.toJSON();
        const JSONObject& written = *writtenTree.object();
        // Writing is not symmetric. An unset output or activeCameraID is left out altogether,
        // while an empty collection is still written as an empty array, so readers find each of
        // the ten array keys.
        EXPECT_FALSE(written.contains("output"));
        EXPECT_FALSE(written.contains("activeCameraID"));
        for (const auto& key : arrays) {
            EXPECT_EQ(written.at(key), JSONValue(JSONArray{})) << key;
        }
    }
}

// Ties the defaults in code to the fixture file. Changing a default environment or render effect
// means changing minimal.json with it, and the other tests that start from that tree then see the
// new value.
TEST(SceneDocument, DefaultTreesMatchTheMinimalFixture) {
    const JSONObject tree = minimalTree();
    EXPECT_EQ(tree.at("environment"), SceneDocument::defaultEnvironment());
    EXPECT_EQ(tree.at("renderEffects"), SceneDocument::defaultRenderEffects());
    const SceneDocument fresh;
    EXPECT_EQ(fresh.environment, SceneDocument::defaultEnvironment());
    EXPECT_EQ(fresh.schemaVersion, SceneDocument::SchemaVersion::current());
    EXPECT_EQ(fresh.canvas, SceneDocument::Canvas::workspaceDefault());
    EXPECT_EQ(SceneDocument::Canvas::legacyWorkspaceDefault().height, 1200);
    // The ten array keys listed in the previous test plus projectID, revision, schemaVersion,
    // metadata, canvas, environment, renderEffects, output and activeCameraID make 19.
    // mirelDeviceCollectionVersion is not counted, since it is read back from extensionFields. A
    // new top-level typed key has to raise this number.
    EXPECT_EQ(SceneDocument::knownKeys().size(), 19u);
}

// Major must be 1 and minor 0 or 1. A newer minor such as 1.2 is refused outright instead of being
// read leniently, and 1.-1 gives the same failure as an unknown version, not a type error.
TEST(SceneDocument, OnlySupportedSchemaVersionsDecode) {
    struct Case {
        const char* schema;
        bool supported;
    };
    const Case cases[] = {
        {R"({"major":1,"minor":0})", true},  {R"({"major":1,"minor":1})", true},
        {R"({"major":1,"minor":2})", false}, {R"({"major":2,"minor":0})", false},
        {R"({"major":0,"minor":9})", false}, {R"({"major":1,"minor":-1})", false},
    };
    for (const auto& testCase : cases) {
        const JSONValue tree = with(minimalTree(), "schemaVersion", parse(testCase.schema));
        if (testCase.supported) {
            EXPECT_NO_THROW(SceneDocument::fromJSON(tree)) << testCase.schema;
            continue;
        }
        // Decoding must throw, so reaching ADD_FAILURE means an unsupported version was accepted.
        // The path stops at schemaVersion and does not name major or minor, because the pair is
        // judged as a whole.
        try {
            SceneDocument::fromJSON(tree);
            ADD_FAILURE() << testCase.schema;
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::dataCorrupted);
            EXPECT_EQ(failure.description, "Unsupported SceneDocument schema.");
            EXPECT_EQ(failure.codingPath, JSONCodingPath{"schemaVersion"});
        }
    }
}

// Each case breaks the tree in one place and expects the failure to say what kind of fault it is
// and where. A missing key is named in the path itself, as in canvas then colorSpace, and an array
// position appears as text, so the number 3 in tags fails at metadata, tags, "0". The createdAt
// case shows that a fraction of a second, 10:00:00.5Z, is corrupt data and is not rounded.
TEST(SceneDocument, BrokenEnvelopesFailWithTheDecoderFailure) {
    struct Case {
        JSONValue tree;
        JSONDecodingFailure::Kind kind;
        JSONCodingPath path;
    };
    const Case cases[] = {
        {without(minimalTree(), "projectID"),
         JSONDecodingFailure::Kind::keyNotFound,
         {"projectID"}},
        {with(minimalTree(), "revision", "1"),
         JSONDecodingFailure::Kind::typeMismatch,
         {"revision"}},
        {with(minimalTree(), "devices", JSONObject{}),
         JSONDecodingFailure::Kind::typeMismatch,
         {"devices"}},
        {with(minimalTree(), "canvas",
              parse(R"({"width":1600,"height":900,"frameRate":30,"duration":6})")),
         JSONDecodingFailure::Kind::keyNotFound,
         {"canvas", "colorSpace"}},
        {with(minimalTree(), "metadata",
              parse(R"({"name":"A","createdAt":"2024-05-01T10:00:00.5Z",)"
                    R"("updatedAt":"2024-05-01T10:00:00Z","tags":[]})")),
         JSONDecodingFailure::Kind::dataCorrupted,
         {"metadata", "createdAt"}},
        {with(minimalTree(), "metadata",
              parse(R"({"name":"A","createdAt":"2024-05-01T10:00:00Z",)"
                    R"("updatedAt":"2024-05-01T10:00:00Z","tags":[3]})")),
         JSONDecodingFailure::Kind::typeMismatch,
         {"metadata", "tags", "0"}},
        {with(minimalTree(), "animationClips",
              parse(R"([{"kind":"camera","schemaVersion":1,"id":"broken"}])")),
         JSONDecodingFailure::Kind::keyNotFound,
         {}},
    };
    for (const auto& testCase : cases) {
        try {
            SceneDocument::fromJSON(testCase.tree);
            ADD_FAILURE() << describeCodingPath(testCase.path);
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, testCase.kind) << describeCodingPath(testCase.path);
            // An empty expected path means only the kind is compared. The broken animation clip is
            // the one case that uses this.
            if (!testCase.path.empty()) {
                EXPECT_EQ(failure.codingPath, testCase.path);
            }
        }
    }
}

// A tree without mirelDeviceCollectionVersion counts as legacy. Decoding it adds one device to the
// empty collection and records version 2, so the upgrade is not repeated once the document has
// been saved. A tree that already says 2 keeps its empty device list, which is how a user's choice
// of no devices survives.
TEST(SceneDocument, LegacyDeviceCollectionIsBroughtUpToDate) {
    JSONObject legacy = minimalTree();
    legacy.erase("mirelDeviceCollectionVersion");
    const SceneDocument upgraded = SceneDocument::fromJSON(legacy);
    EXPECT_EQ(upgraded.devices.size(), 1u);
    EXPECT_EQ(upgraded.extensionFields.at("mirelDeviceCollectionVersion").doubleValue(), 2.0);

    const SceneDocument current = SceneDocument::fromJSON(minimalTree());
    EXPECT_TRUE(current.devices.empty());
    EXPECT_EQ(current.extensionFields.at("mirelDeviceCollectionVersion"), JSONValue(2));
}

// The samples sit on calendar edges, the last second of a year and a leap day, where a faulty
// conversion would shift the text by a second or a day.
TEST(SceneDocument, DatesAreWholeSecondUTCText) {
    const SceneDocument document = SceneDocument::fromJSON(with(
        minimalTree(), "metadata",
        parse(
            R"({"name":"A","createdAt":"2023-12-31T23:59:59Z","updatedAt":"2024-02-29T00:00:00Z","tags":[]})")));
    const JSONValue metadataTree = document.metadata.toJSON();
    const JSONObject& metadata = *metadataTree.object();
    EXPECT_EQ(metadata.at("createdAt"), JSONValue("2023-12-31T23:59:59Z"));
    EXPECT_EQ(metadata.at("updatedAt"), JSONValue("2024-02-29T00:00:00Z"));
    // Compares the decoded values, not the JSON text, so the typed dates must order by time.
    EXPECT_LT(document.metadata.createdAt, document.metadata.updatedAt);
}

// Each limit is tried on both sides. Width and height run from 16 to 16384, frame rate from 1 to
// 240 and duration from just above 0 to 86400, with the upper ends included. A duration of 0 fails
// while a frame rate of 1 passes, and the colour space may not be empty.
TEST(SceneCanvasValidator, AcceptsExactlyTheSupportedRange) {
    struct Case {
        std::int64_t width, height;
        double frameRate, duration;
        const char* colorSpace;
        bool valid;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The rows with NaN and infinity need a finite check of their own. Every ordered comparison
    // with NaN is false, so a test that only rejects values below 1 or above 240 would let NaN
    // through.
    const Case cases[] = {
        {16, 16, 30, 6, "sRGB", true},
        {16384, 16384, 30, 6, "Display P3", true},
        {15, 900, 30, 6, "sRGB", false},
        {1600, 16385, 30, 6, "sRGB", false},
        {1600, 900, 1, 6, "sRGB", true},
        {1600, 900, 240, 6, "sRGB", true},
        {1600, 900, 0.5, 6, "sRGB", false},
        {1600, 900, 240.5, 6, "sRGB", false},
        {1600, 900, 30, 86400, "sRGB", true},
        {1600, 900, 30, 0, "sRGB", false},
        {1600, 900, 30, 86400.5, "sRGB", false},
        {1600, 900, 30, 6, "", false},
        {1600, 900, std::nan(""), 6, "sRGB", false},
        {1600, 900, 30, infinity, "sRGB", false},
    };
    for (const auto& testCase : cases) {
        SceneDocument::Canvas canvas{testCase.width,    testCase.height,     testCase.frameRate,
                                     testCase.duration, testCase.colorSpace, {}};
        // An unknown key must neither make a canvas invalid nor be lost: the equality check below
        // includes it in what validated returns.
        canvas.extensionFields.set("ignored", "anything");
        if (testCase.valid) {
            EXPECT_EQ(SceneCanvasValidator::validated(canvas), canvas);
            continue;
        }
        try {
            SceneCanvasValidator::validated(canvas);
            ADD_FAILURE() << testCase.width << "x" << testCase.height << " " << testCase.frameRate
                          << " " << testCase.duration;
        } catch (const SceneDomainFailure& failure) {
            // Every kind of bad canvas gives the same code and message, so callers cannot tell
            // from the failure which value was out of range.
            EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidCanvas);
            EXPECT_EQ(failure.message, "The canvas settings are outside Mirel's supported range.");
            EXPECT_TRUE(failure.retryable);
            EXPECT_TRUE(failure.projectUnchanged);
            EXPECT_EQ(failure.suggestedAction,
                      "Choose a valid canvas size, frame rate, and duration.");
        }
    }
}

// The prefix project_ is 8 characters long, so 172 more give 180, which passes, and 173 give 181,
// which does not. The prefix is case-sensitive and needs something after it. Single dots are
// allowed but a double dot, a slash, a space or a non-ASCII byte is not, and a template identifier
// never passes as a library one or the other way round.
TEST(SceneProjectIdentity, LibraryProjectIdentifierRule) {
    struct Case {
        std::string identifier;
        bool valid;
    };
    const Case cases[] = {
        {"project_a", true},
        {"project_A-b_c.9", true},
        {"project_", false},
        {"project_" + std::string(172, 'x'), true},
        {"project_" + std::string(173, 'x'), false},
        {"project_a..b", false},
        {"project_a b", false},
        {"project_a/b", false},
        {"project_\xC3\xA9", false},
        {"Project_a", false},
        {"template_project_a", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SceneProjectIdentity::isValidLibraryProjectID(testCase.identifier),
                  testCase.valid)
            << testCase.identifier;
    }
    EXPECT_TRUE(SceneProjectIdentity::isValidTemplateProjectID("template_project_a"));
    EXPECT_FALSE(SceneProjectIdentity::isValidTemplateProjectID("project_a"));
}

// Puts the record straight into metadata without going through applying, so a test can store
// malformed records that the projection itself would refuse to write.
SceneDocument withCreationRecord(const char* record) {
    SceneDocument document = SceneDocument::fromJSON(minimalTree());
    document.metadata.extensionFields.set("mirel.project.creation", parse(record));
    return document;
}

// Used for both reading and applying a source. The code is invalidDevice even when the fault lies
// in a template or scene resource. An exception of another type is not caught here and fails the
// test by itself.
void expectInvalidSource(const std::function<void()>& call, const std::string& label) {
    try {
        call();
        ADD_FAILURE() << label;
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidDevice) << label;
        EXPECT_EQ(failure.message, "The project creation source is invalid.");
        EXPECT_FALSE(failure.retryable);
        EXPECT_EQ(failure.suggestedAction, "Choose a valid device or composition.");
    }
}

TEST(SceneProjectCreationSource, AppliedSourcesReadBackEqual) {
    using Source = SceneProjectCreationSource;
    const SceneDocument document = SceneDocument::fromJSON(minimalTree());
    // A document with no creation record yields no source and does not throw. Only a record that
    // is present and malformed is an error.
    EXPECT_FALSE(SceneProjectCreationSourceProjection::source(document).has_value());
    const Source sources[] = {
        {Source::Template{"gallery.launch"}},
        {Source::Device{"phone.pro"}},
        {Source::SceneResource{"scene.desk", "phone.pro"}},
        {Source::SceneResource{"scene.desk", std::nullopt}},
    };
    for (const auto& source : sources) {
        // applying returns a changed document and leaves its argument alone, so the same base
        // document serves every source in the loop.
        const SceneDocument applied =
            SceneProjectCreationSourceProjection::applying(source, document);
        EXPECT_EQ(SceneProjectCreationSourceProjection::source(applied), source);
        EXPECT_EQ(applied.metadata.extensionFields.at("mirel.project.creation")
                      .object()
                      ->at("schemaVersion"),
                  JSONValue(1));
    }
    const SceneDocument resource = SceneProjectCreationSourceProjection::applying(
        Source{Source::SceneResource{"scene.desk", std::nullopt}}, document);
    // An absent device is written by leaving the key out, not as null.
    EXPECT_FALSE(resource.metadata.extensionFields.at("mirel.project.creation")
                     .object()
                     ->contains("primaryDeviceID"));
}

TEST(SceneProjectCreationSource, StoredRecordsAreCheckedWhenRead) {
    using Source = SceneProjectCreationSource;
    // The version is compared as a number, so 1.0 is accepted as 1.
    EXPECT_EQ(SceneProjectCreationSourceProjection::source(withCreationRecord(
                  R"({"schemaVersion":1.0,"kind":"template","templateID":"gallery.a"})")),
              Source{Source::Template{"gallery.a"}});
    // For a scene resource the device is optional, and a value that is not a string, here 4, is
    // read as no device. A string that breaks the identifier rules is still refused, as the list
    // below shows.
    EXPECT_EQ(
        SceneProjectCreationSourceProjection::source(withCreationRecord(
            R"({"schemaVersion":1,"kind":"sceneResource","resourceID":"r","primaryDeviceID":4})")),
        (Source{Source::SceneResource{"r", std::nullopt}}));
    const char* refused[] = {
        R"({"schemaVersion":2,"kind":"template","templateID":"gallery.a"})",
        R"({"kind":"template","templateID":"gallery.a"})",
        R"({"schemaVersion":1,"kind":"Template","templateID":"gallery.a"})",
        R"({"schemaVersion":1,"kind":"device"})",
        R"({"schemaVersion":1,"kind":"device","primaryDeviceID":""})",
        R"({"schemaVersion":1,"kind":"sceneResource","resourceID":"r","primaryDeviceID":"a\u0007"})",
        R"("template")",
    };
    for (const char* record : refused) {
        expectInvalidSource(
            [&] { SceneProjectCreationSourceProjection::source(withCreationRecord(record)); },
            record);
    }
    const SceneDocument document = SceneDocument::fromJSON(minimalTree());
    // The third string holds a zero-width space, U+200B, in UTF-8. It is split into two literals
    // because b is a hexadecimal digit and would otherwise be taken into the \x8B escape.
    const std::string refusedIdentifiers[] = {"", std::string(241, 'a'),
                                              "a\xE2\x80\x8B"
                                              "b",
                                              "tab\there"};
    for (const auto& identifier : refusedIdentifiers) {
        expectInvalidSource(
            [&] {
                SceneProjectCreationSourceProjection::applying(Source{Source::Device{identifier}},
                                                               document);
            },
            identifier);
    }
    // 240 characters is the longest identifier accepted, next to the 241 refused above.
    EXPECT_NO_THROW(SceneProjectCreationSourceProjection::applying(
        Source{Source::Device{std::string(240, 'a')}}, document));
}

}  // namespace
}  // namespace mirel::scene

/*
 * Checks how SceneDocumentCodec turns bytes into a SceneDocument and back, and how it reports what
 * it refuses. Small JSON edits to the minimal and rich fixtures produce documents with a chosen
 * fault, which then go through decode, validate or encode. The three report the same fault
 * differently: decode folds most faults into one general message, validate lets the specific
 * failure through, and encode turns section failures into project failures that keep their
 * specific code. The identity context decides which project identifiers are acceptable.
 */
#include "Mirel/Scene/Document/SceneDocumentCodec.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using Context = SceneDocumentCodec::IdentityContext;

constexpr const char* kMalformed = "The project document is malformed or unsupported.";
constexpr const char* kUnsupportedSchema = "The project uses an unsupported SceneDocument schema.";
constexpr const char* kChoosePackage = "Choose a valid Mirel project package.";

std::string minimalText() {
    return mirel::testing::readFixture("Scene/Document/minimal.json");
}

// The minimal fixture with one member replaced (or removed when `value` is empty).
std::string minimalWith(const std::string& key, const std::string& value) {
    // The value is parsed as JSON text, so a string needs its own quotes, as in
    // R"("template_project_x")". An empty argument therefore cannot mean an empty JSON string and
    // is free to mean removal.
    JSONObject tree = *LosslessJSONValueCodec::decode(minimalText()).object();
    if (value.empty()) {
        tree.erase(key);
    } else {
        tree.set(key, LosslessJSONValueCodec::decode(value));
    }
    return LosslessJSONValueCodec::encode(tree, true);
}

// Expects decoding to fail. If it succeeds, the test is marked as failed and a placeholder failure
// is returned so that the caller's checks can still run. A SceneDomainFailure is not caught here,
// so these tests also prove that decode converts it.
ProjectOperationFailure decodeFailure(const std::string& bytes,
                                      Context context = Context::libraryProject) {
    try {
        SceneDocumentCodec().decode(bytes, context);
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "decoding succeeded";
    return ProjectOperationFailure(Code::internalError, "", false, false);
}

void expectCodecFailure(const ProjectOperationFailure& failure, Code code,
                        const std::string& message,
                        const std::string& suggestedAction = kChoosePackage) {
    EXPECT_EQ(failure.code, code) << failure.message;
    EXPECT_EQ(failure.message, message);
    EXPECT_FALSE(failure.retryable);
    EXPECT_TRUE(failure.projectUnchanged);
    EXPECT_FALSE(failure.currentRevision.has_value());
    EXPECT_EQ(failure.suggestedAction, suggestedAction);
}

TEST(SceneDocumentCodec, FixturesInCanonicalFormRoundTripByteForByte) {
    const SceneDocumentCodec codec;
    for (const std::string name : {"minimal.json", "rich.json"}) {
        const std::string bytes = mirel::testing::readFixture("Scene/Document/" + name);
        const SceneDocument document = codec.decode(bytes);
        // Holds only while the fixture files are stored exactly as the encoder writes them,
        // including key order, indentation and the absence of a final newline. Reformatting a
        // fixture in an editor breaks this check.
        EXPECT_EQ(codec.encode(document), bytes) << name;
        EXPECT_EQ(codec.decode(codec.encode(document)), document) << name;
    }
}

TEST(SceneDocumentCodec, RichFixtureKeepsRawNumbersAndUnknownKeys) {
    const SceneDocument document =
        SceneDocumentCodec().decode(mirel::testing::readFixture("Scene/Document/rich.json"));
    // Both values would change if they passed through a double: 0.10 would lose its trailing zero,
    // and 9007199254740993, which is 2^53 + 1, would round to 9007199254740992.
    EXPECT_EQ(document.metadata.extensionFields.at("futureMetadata"), JSONValue::rawNumber("0.10"));
    EXPECT_EQ(document.extensionFields.at("futureTopLevel").object()->at("bigInteger"),
              JSONValue::signedInteger(9007199254740993));
    EXPECT_EQ(document.animationClips.size(), 5u);
    // The last clip is kept as opaque data rather than dropped or refused.
    EXPECT_TRUE(document.animationClips.back().isOpaque());
    EXPECT_TRUE(document.output.has_value());
    EXPECT_EQ(document.activeCameraID, "camera_main");
}

TEST(SceneDocumentCodec, SizeLimitIsCheckedBeforeParsing) {
    const SceneDocumentCodec codec;
    std::string exact = minimalText();
    // Pads the document with trailing spaces, which JSON allows, up to exactly the limit. This
    // shows that the limit itself is still accepted.
    exact.resize(SceneDocumentCodec::kMaximumDocumentBytes, ' ');
    EXPECT_EQ(codec.decode(exact).projectID, "project_minimal");

    // One byte more is refused even though the rest would not parse.
    std::string oversized(SceneDocumentCodec::kMaximumDocumentBytes + 1, '{');
    // The size message, not the malformed one, proves that the length was tested before the parser
    // saw the braces.
    expectCodecFailure(decodeFailure(oversized), Code::projectUnreadable,
                       "The project document exceeds Mirel's supported size.");
}

TEST(SceneDocumentCodec, ReadingReportsUnsupportedSchemaOrUnreadable) {
    struct Case {
        const char* label;
        std::string bytes;
        Code code;
        const char* message;
    };
    // The brackets balance, so the text is well formed and only its nesting of 257 levels tests
    // the parser's depth limit.
    const std::string deep = std::string(257, '[') + std::string(257, ']');
    // The schema version is judged before the rest of the body. With "projectID":7, version 2.0
    // gives unsupportedFormat while version 1.1 gives projectUnreadable, so a user with a newer
    // project is not told that it is damaged. A missing version counts as malformed, not
    // unsupported. A duplicate key is refused rather than settled by the last value.
    const std::vector<Case> cases = {
        {"newer minor", minimalWith("schemaVersion", R"({"major":1,"minor":2})"),
         Code::unsupportedFormat, kUnsupportedSchema},
        {"newer major", minimalWith("schemaVersion", R"({"major":2,"minor":0})"),
         Code::unsupportedFormat, kUnsupportedSchema},
        {"newer schema, unreadable body",
         R"({"schemaVersion":{"major":2,"minor":0},"projectID":7})", Code::unsupportedFormat,
         kUnsupportedSchema},
        {"current schema, broken body", R"({"schemaVersion":{"major":1,"minor":1},"projectID":7})",
         Code::projectUnreadable, kMalformed},
        {"no schema", minimalWith("schemaVersion", ""), Code::projectUnreadable, kMalformed},
        {"not JSON", "project", Code::projectUnreadable, kMalformed},
        {"empty", "", Code::projectUnreadable, kMalformed},
        {"trailing data", minimalText() + "{}", Code::projectUnreadable, kMalformed},
        {"duplicate key", R"({"revision":0,"revision":1})", Code::projectUnreadable, kMalformed},
        {"too deep", deep, Code::projectUnreadable, kMalformed},
        {"not an object", "[]", Code::projectUnreadable, kMalformed},
        {"template identity", minimalWith("projectID", R"("template_project_x")"),
         Code::projectUnreadable, kMalformed},
        {"negative revision", minimalWith("revision", "-1"), Code::projectUnreadable, kMalformed},
        {"fractional seconds",
         minimalWith("metadata", R"({"name":"A","createdAt":"2024-05-01T10:00:00.250Z",)"
                                 R"("updatedAt":"2024-05-01T10:00:00Z","tags":[]})"),
         Code::projectUnreadable, kMalformed},
        {"blank name",
         minimalWith("metadata", R"({"name":"  ","createdAt":"2024-05-01T10:00:00Z",)"
                                 R"("updatedAt":"2024-05-01T10:00:00Z","tags":[]})"),
         Code::projectUnreadable, kMalformed},
        {"canvas out of range",
         minimalWith("canvas", R"({"width":8,"height":900,"frameRate":30,"duration":6,)"
                               R"("colorSpace":"sRGB"})"),
         Code::projectUnreadable, kMalformed},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        expectCodecFailure(decodeFailure(testCase.bytes), testCase.code, testCase.message);
    }
}

// The default environment whose background shows an imported image that no asset record holds.
JSONValue environmentWithMissingImage() {
    JSONObject environment = *SceneDocument::defaultEnvironment().object();
    // This is a copy, so changing it does not touch the environment until it is set back below.
    JSONObject background = *environment.at("background").object();
    background.set("mode", "image");
    background.set("image", LosslessJSONValueCodec::decode(
                                R"({"reference":{"assetID":"asset_missing","kind":"image",)"
                                R"("origin":"imported_file"},"presentation":{"contentMode":"fill",)"
                                R"("blurRadius":0,"saturation":1,"scale":1}})"));
    environment.set("background", background);
    return environment;
}

std::string richText() {
    return mirel::testing::readFixture("Scene/Document/rich.json");
}

// The rich fixture with its first clip of `kind` stored twice.
std::string richWithRepeatedClip(const std::string& kind) {
    JSONObject tree = *LosslessJSONValueCodec::decode(richText()).object();
    // The copy receives the repeated clip while the loop walks the array still held by the tree.
    // Appending to the array being walked could invalidate the loop's iterators. If no clip has
    // this kind, the tree stays unchanged and the callers' expected failure does not occur.
    JSONArray clips = *tree.at("animationClips").array();
    for (const auto& clip : *tree.at("animationClips").array()) {
        if (clip.object()->at("kind") == JSONValue(kind)) {
            clips.push_back(clip);
            break;
        }
    }
    tree.set("animationClips", clips);
    return LosslessJSONValueCodec::encode(tree, true);
}

TEST(SceneDocumentCodec, EverySectionIsCheckedByItsOwnProjection) {
    using Domain = SceneDomainFailure::Code;
    struct Case {
        const char* label;
        std::string bytes;
        Domain code;
    };
    const std::vector<Case> cases = {
        {"duplicate device identity",
         minimalWith(
             "devices",
             R"([{"id":"device_a","deviceID":"phone"},{"id":"device_a","deviceID":"phone"}])"),
         Domain::duplicateEntityID},
        {"unreadable device", minimalWith("devices", R"([{"id":7}])"), Domain::invalidDevice},
        {"malformed device appearance", minimalWith("deviceAppearance", R"({"clayEnabled":"yes"})"),
         Domain::invalidDeviceAppearance},
        {"environment not an object", minimalWith("environment", R"("sunny")"),
         Domain::invalidEnvironment},
        {"two label records",
         minimalWith("textLayers",
                     R"([{"kind":"directional_label_set"},{"kind":"directional_label_set"}])"),
         Domain::invalidDirectionalLabels},
        {"background refers to a missing asset",
         minimalWith("environment", LosslessJSONValueCodec::encode(environmentWithMissingImage())),
         Domain::resourceIntegrityFailed},
        {"repeated camera clip", richWithRepeatedClip("camera"), Domain::invalidAnimationClip},
        {"repeated device transform clip", richWithRepeatedClip("device_transform"),
         Domain::invalidAnimationClip},
    };
    const SceneDocumentCodec codec;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        expectCodecFailure(decodeFailure(testCase.bytes), Code::projectUnreadable, kMalformed);
        // Building the document straight from JSON must succeed for each case, since these faults
        // are found by the codec's validation and not by fromJSON. Calling validate directly then
        // reveals the domain code that decode hid behind the general message above.
        const SceneDocument document =
            SceneDocument::fromJSON(LosslessJSONValueCodec::decode(testCase.bytes));
        try {
            codec.validate(document, Context::libraryProject);
            ADD_FAILURE() << "validation succeeded";
        } catch (const SceneDomainFailure& failure) {
            EXPECT_EQ(failure.code, testCase.code) << failure.message;
        }
    }
}

TEST(SceneDocumentCodec, IdentityDependsOnTheContext) {
    const SceneDocumentCodec codec;
    const std::string templateBytes = minimalWith("projectID", R"("template_project_x")");
    EXPECT_EQ(codec.decode(templateBytes, Context::templateProject).projectID,
              "template_project_x");
    // The contexts exclude each other: a library identifier is refused for a template, just as a
    // template identifier is refused for a library project.
    expectCodecFailure(decodeFailure(minimalText(), Context::templateProject),
                       Code::projectUnreadable, kMalformed);

    SceneDocument document = codec.decode(minimalText());
    // Both fields are set on each pass, so the second pass restores the valid identifier and only
    // the revision of -1 is wrong.
    for (const auto& [projectID, revision] : std::vector<std::pair<std::string, std::int64_t>>{
             {"template_project_x", 0}, {"project_minimal", -1}}) {
        document.projectID = projectID;
        document.revision = revision;
        try {
            codec.validate(document, Context::libraryProject);
            ADD_FAILURE() << projectID << " " << revision;
        } catch (const ProjectOperationFailure& failure) {
            expectCodecFailure(failure, Code::projectUnreadable,
                               "The project identity is invalid.");
        }
    }
}

TEST(SceneDocumentCodec, ValidationPassesOnNameAndSchemaFailures) {
    const SceneDocumentCodec codec;
    SceneDocument document = codec.decode(minimalText());
    document.metadata.name = "";
    try {
        // A blank name keeps its own code, invalidProjectName, when a document in memory is
        // validated. The same fault read from bytes is reported as projectUnreadable.
        codec.validate(document, Context::libraryProject);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::invalidProjectName);
    }

    // Decoded afresh to get rid of the blank name, leaving the schema version as the only fault.
    document = codec.decode(minimalText());
    document.schemaVersion.minor = 2;
    try {
        codec.encode(document);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        expectCodecFailure(failure, Code::unsupportedFormat, kUnsupportedSchema);
    }
}

TEST(SceneDocumentCodec, EncodingConvertsSectionFailuresAndWritesNothing) {
    const SceneDocumentCodec codec;
    SceneDocument document = codec.decode(minimalText());
    document.environment = environmentWithMissingImage();
    try {
        codec.encode(document);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        // The code and message name the actual problem, which lets a failed save say more than a
        // failed load: decoding the same environment gives only the general malformed message.
        EXPECT_EQ(failure.code, Code::resourceIntegrityFailed);
        EXPECT_EQ(failure.message, "The background refers to a missing project asset.");
    }
}

TEST(SceneDocumentCodec, EncodingRefusesOversizedOutput) {
    const SceneDocumentCodec codec;
    SceneDocument document = codec.decode(minimalText());
    // The string alone fills the limit, so its quotes and the rest of the document push the output
    // over it. The failure has its own message and advice, different from those for an oversized
    // file being read.
    document.sceneProps.emplace_back(std::string(SceneDocumentCodec::kMaximumDocumentBytes, 'x'));
    try {
        codec.encode(document);
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        expectCodecFailure(failure, Code::projectUnreadable,
                           "The project update exceeds Mirel's supported size.",
                           "Remove oversized scene data and try again.");
    }
}

TEST(SceneDocumentCodec, EncodingReportsUnwritableTreesAsProjectFailures) {
    const SceneDocumentCodec codec;
    // Neither value can be written as JSON: NaN has no JSON form, and 1.2.3 is not a number
    // although rawNumber accepts the text. The fault appears only during writing, and encode must
    // report it as a ProjectOperationFailure instead of letting a JSON exception out.
    for (const JSONValue& unwritable :
         {JSONValue(std::numeric_limits<double>::quiet_NaN()), JSONValue::rawNumber("1.2.3")}) {
        SceneDocument document = codec.decode(minimalText());
        document.sceneProps.push_back(unwritable);
        try {
            codec.encode(document);
            ADD_FAILURE();
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::internalError);
            EXPECT_TRUE(failure.projectUnchanged);
        }
    }
}

TEST(SceneDocumentCodec, EncodingIsDeterministicAndPretty) {
    const SceneDocumentCodec codec;
    const SceneDocument document = codec.decode(minimalText());
    const std::string first = codec.encode(document);
    EXPECT_EQ(codec.encode(SceneDocument(document)), first);
    // Pins the layout at the start of the output: two-space indentation, empty arrays on one line,
    // and animationClips before animationTracks.
    const std::string opening = "{\n  \"animationClips\": [],\n  \"animationTracks\": [],";
    EXPECT_EQ(first.substr(0, opening.size()), opening);
    EXPECT_NE(first.back(), '\n');
}

}  // namespace
}  // namespace mirel::scene

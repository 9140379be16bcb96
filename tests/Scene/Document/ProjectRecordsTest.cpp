/*
 * Checks the stored and exchanged records around projects: failures, authors, library requests,
 * and the results of creating and deleting a project. Small helpers turn JSON into comparable text
 * or key lists and make time points from seconds. The tests mostly encode a record, decode it
 * again and compare, then alter single members to show which are required, which may be absent or
 * null, and which texts are refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ImportMirelProjectCopyRequest.h"
#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"
#include "Mirel/Scene/Project/ProjectDeletionResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/SceneDirectionalLabelMutationKind.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"
#include "Mirel/Scene/Project/SceneOperationResult.h"
#include "Scene/SceneTestJSON.h"

namespace mirel::scene {
namespace {

using jsontest::parse;
using Code = ProjectOperationFailure::Code;

// Gives the encoded text, so a test can compare a whole object at once, including which keys it
// has and their order.
std::string compact(const JSONValue& value) {
    return LosslessJSONValueCodec::encode(value);
}

// Collects the keys in the order in which the object yields them, so a comparison covers order as
// well as presence. The value has to be an object, because the pointer is used without a check.
std::vector<std::string> keysOf(const JSONValue& value) {
    std::vector<std::string> keys;
    for (const auto& member : *value.object()) {
        keys.push_back(member.first);
    }
    return keys;
}

// Counts from the epoch of the system clock, so `at(0)` is the start of 1970 in UTC.
std::chrono::system_clock::time_point at(std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

TEST(ProjectOperationFailure, EveryCodeRoundTripsThroughItsText) {
    for (int index = 0; index < ProjectOperationFailure::kCodeCount; ++index) {
        // The cast walks all codes by number, which works only while the enumerators run from 0 to
        // `kCodeCount` - 1 without gaps.
        const auto code = static_cast<Code>(index);
        EXPECT_EQ(projectOperationFailureCodeFromString(toString(code)), code);
    }
    EXPECT_EQ(toString(Code::invalidProjectName), "invalid_project_name");
    EXPECT_EQ(toString(Code::requestIDReused), "request_id_reused");
    EXPECT_EQ(toString(Code::internalError), "internal_error");
    // Matching is exact: a capital letter or a trailing blank gives no code. The reader returns an
    // empty optional here and does not throw.
    EXPECT_FALSE(projectOperationFailureCodeFromString("Revision_conflict"));
    EXPECT_FALSE(projectOperationFailureCodeFromString("revision_conflict "));
}

TEST(ProjectOperationFailure, JSONFormLeavesOutAbsentOptionals) {
    const ProjectOperationFailure bare(Code::cancelled, "Stopped.", true, true);
    // The revision and the suggested action were not given, so their keys must be missing and not
    // null. The expected keys stand in alphabetical order.
    EXPECT_EQ(keysOf(bare.toJSON()),
              (std::vector<std::string>{"code", "message", "projectUnchanged", "retryable"}));
    const ProjectOperationFailure full(Code::revisionConflict, "Changed.", true, false, 42,
                                       "Reload.");
    EXPECT_EQ(compact(full.toJSON()),
              R"({"code":"revision_conflict","currentRevision":42,"message":"Changed.",)"
              R"("projectUnchanged":false,"retryable":true,"suggestedAction":"Reload."})");
    // Equal failures must also have equal hashes, and the loop checks both with and without the
    // optional members.
    for (const auto& failure : {bare, full}) {
        EXPECT_EQ(ProjectOperationFailure::fromJSON(failure.toJSON()), failure);
        EXPECT_EQ(ProjectOperationFailure::fromJSON(failure.toJSON()).hash(), failure.hash());
    }
    EXPECT_NE(bare, full);
    EXPECT_STREQ(full.what(), "Changed.");
    // Explicit nulls are read as absent, so this text equals the failure that was built without
    // the two optionals, although writing never produces such nulls.
    EXPECT_EQ(ProjectOperationFailure::fromJSON(parse(
                  R"({"code":"cancelled","message":"Stopped.","retryable":true,)"
                  R"("projectUnchanged":true,"currentRevision":null,"suggestedAction":null})")),
              bare);
}

// Covers code texts that nearly match, a missing message or flag, and members of the wrong type.
// The two optionals may be absent or null, but a present value must have the right type: the
// string "1" is no revision.
TEST(ProjectOperationFailure, RefusesMalformedStoredFailures) {
    const char* cases[] = {
        R"({"code":"Cancelled","message":"m","retryable":true,"projectUnchanged":true})",
        R"({"code":"cancelled ","message":"m","retryable":true,"projectUnchanged":true})",
        R"({"code":"cancelled","retryable":true,"projectUnchanged":true})",
        R"({"code":"cancelled","message":"m","retryable":"yes","projectUnchanged":true})",
        R"({"code":"cancelled","message":"m","retryable":true})",
        R"({"code":"cancelled","message":"m","retryable":true,"projectUnchanged":true,"currentRevision":"1"})",
        R"({"code":"cancelled","message":"m","retryable":true,"projectUnchanged":true,"suggestedAction":3})",
    };
    for (const char* text : cases) {
        EXPECT_THROW(ProjectOperationFailure::fromJSON(parse(text)), JSONDecodingFailure) << text;
    }
}

TEST(ProjectOperationFailure, ConvertsEveryDomainFailureKeepingItsFields) {
    for (int index = 0; index < SceneDomainFailure::kCodeCount; ++index) {
        const auto code = static_cast<SceneDomainFailure::Code>(index);
        // The flags follow different divisors so that they vary independently: index 3 is not
        // retryable, leaves the project unchanged and has no revision, while index 4 is the
        // opposite and carries revision 4. Mixing up two fields in the conversion would therefore
        // show.
        const SceneDomainFailure domain(
            code, "Problem.", index % 2 == 0, index % 3 == 0,
            index % 2 == 0 ? std::optional<std::int64_t>(index) : std::nullopt);
        const ProjectOperationFailure converted(domain);
        // Each domain code needs a project code with the same text, so adding one to the domain
        // enumeration calls for its counterpart here.
        EXPECT_EQ(toString(converted.code), toString(code));
        EXPECT_EQ(converted.message, domain.message);
        EXPECT_EQ(converted.retryable, domain.retryable);
        EXPECT_EQ(converted.projectUnchanged, domain.projectUnchanged);
        EXPECT_EQ(converted.currentRevision, domain.currentRevision);
        // No action was given to the domain failure, and the conversion must not invent one.
        EXPECT_FALSE(converted.suggestedAction.has_value());
    }
}

TEST(SceneOperationAuthor, DecodesOnlyTheExactRawValues) {
    for (const auto author : {SceneOperationAuthor::human, SceneOperationAuthor::automation,
                              SceneOperationAuthor::mcpClient, SceneOperationAuthor::migration}) {
        EXPECT_EQ(sceneOperationAuthorFromJSON(sceneOperationAuthorToJSON(author)), author);
    }
    EXPECT_EQ(sceneOperationAuthorFromJSON("mcp_client"), SceneOperationAuthor::mcpClient);
    for (const char* text : {"mcpClient", "Human", "", " human"}) {
        // A plain throw check could not look at the exception, and here its kind matters: an
        // unknown text counts as corrupted data. The line after the call reports a failure if
        // nothing was thrown.
        try {
            sceneOperationAuthorFromJSON(text);
            ADD_FAILURE() << text;
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::dataCorrupted);
        }
    }
}

TEST(SceneDirectionalLabelMutationKind, RoundTripsItsRawValues) {
    using Kind = SceneDirectionalLabelMutationKind;
    for (const auto& [kind, text] :
         {std::pair{Kind::replace, "replace"}, std::pair{Kind::clearAll, "clear_all"},
          std::pair{Kind::resetPlacement, "reset_placement"}}) {
        EXPECT_EQ(sceneDirectionalLabelMutationKindToJSON(kind), JSONValue(text));
        EXPECT_EQ(sceneDirectionalLabelMutationKindFromJSON(text), kind);
    }
    // The enumerator's own spelling is refused, as only the raw text counts, and a number is
    // refused with the same exception type as an unknown text.
    EXPECT_THROW(sceneDirectionalLabelMutationKindFromJSON("clearAll"), JSONDecodingFailure);
    EXPECT_THROW(sceneDirectionalLabelMutationKindFromJSON(1), JSONDecodingFailure);
}

TEST(SceneOperationResult, ComparesDocumentAndChangedFlag) {
    // Both sides hold an equal empty document, so in the second comparison the flag alone has to
    // make the results differ.
    const SceneOperationResult unchanged{SceneDocument{}, false};
    EXPECT_EQ(unchanged, (SceneOperationResult{SceneDocument{}, false}));
    EXPECT_NE(unchanged, (SceneOperationResult{SceneDocument{}, true}));
}

TEST(ProjectLibraryRequests, OptionalMembersAreLeftOutWhenAbsent) {
    // Without a value the key disappears from the text. The same two types are round-tripped below
    // with their optionals set.
    EXPECT_EQ(compact(OpenLibraryProjectRequest{"project_a", std::nullopt}.toJSON()),
              R"({"projectID":"project_a"})");
    EXPECT_EQ(compact(ImportMirelProjectCopyRequest{"file:///a.mirel", std::nullopt, "r"}.toJSON()),
              R"({"requestID":"r","sourceURL":"file:///a.mirel"})");

    const OpenLibraryProjectRequest open{"project_a", 3};
    const ImportMirelProjectCopyRequest import{"file:///a.mirel", "Copy", "r"};
    const MoveProjectToTrashRequest trash{"project_a", 4, "r"};
    EXPECT_EQ(OpenLibraryProjectRequest::fromJSON(open.toJSON()), open);
    EXPECT_EQ(ImportMirelProjectCopyRequest::fromJSON(import.toJSON()), import);
    EXPECT_EQ(MoveProjectToTrashRequest::fromJSON(trash.toJSON()), trash);
    EXPECT_EQ(
        OpenLibraryProjectRequest::fromJSON(parse(R"({"projectID":"p","expectedRevision":null})")),
        (OpenLibraryProjectRequest{"p", std::nullopt}));
    // The text lacks the expected revision. Opening a project may go without it, but moving one to
    // the trash requires it.
    EXPECT_THROW(MoveProjectToTrashRequest::fromJSON(parse(R"({"projectID":"p","requestID":"r"})")),
                 JSONDecodingFailure);
}

// The previous revision is left unset, which the null check in the next test relies on. Both flags
// are true, so that test can flip one and see whether the other follows.
ProjectCreationResult sampleCreation() {
    ProjectCreationResult result;
    result.summary = {"project_a", "Demo", 0, at(1714557600), at(1714557601), 1600, 900};
    result.canvas = SceneDocument::Canvas::workspaceDefault();
    result.requestID = "request_1";
    result.changed = true;
    result.createdNewCopy = true;
    result.warnings = {ApplicationWarning{ApplicationWarning::Code::resourceFallbackApplied,
                                          "canvas", std::nullopt}};
    return result;
}

TEST(ProjectCreationResult, WritesNullPreviousRevisionAndDefaultsChanged) {
    const ProjectCreationResult result = sampleCreation();
    const JSONValue json = result.toJSON();
    // Unlike the optionals of the requests above, an absent previous revision is written as an
    // explicit null, so the key is still there.
    EXPECT_TRUE(json.object()->at("previousRevision").isNull());
    EXPECT_EQ(ProjectCreationResult::fromJSON(json), result);

    ProjectCreationResult withPrevious = result;
    withPrevious.previousRevision = 7;
    EXPECT_EQ(ProjectCreationResult::fromJSON(withPrevious.toJSON()), withPrevious);

    for (const bool createdNewCopy : {true, false}) {
        // Stored data may lack `changed`; the reader then takes the value of `createdNewCopy`.
        // Trying both values shows that it is copied and not fixed at true. A missing previous
        // revision reads the same as a null one.
        JSONObject stored = *json.object();
        stored.erase("changed");
        stored.erase("previousRevision");
        stored.set("createdNewCopy", createdNewCopy);
        const ProjectCreationResult decoded = ProjectCreationResult::fromJSON(stored);
        EXPECT_EQ(decoded.changed, createdNewCopy);
        EXPECT_FALSE(decoded.previousRevision.has_value());
    }
    JSONObject withoutCopy = *json.object();
    // The flag that serves as the fallback has none of its own, so leaving it out is an error.
    withoutCopy.erase("createdNewCopy");
    EXPECT_THROW(ProjectCreationResult::fromJSON(withoutCopy), JSONDecodingFailure);
}

TEST(ProjectDeletionResult, RequiresWarnings) {
    const ProjectDeletionResult result{"project_a", 5, "request_1", true, true, {}};
    EXPECT_EQ(ProjectDeletionResult::fromJSON(result.toJSON()), result);
    JSONObject stored = *result.toJSON().object();
    // Missing warnings are an error here, even though the list being stored is empty: an empty
    // list has to be written out.
    stored.erase("warnings");
    EXPECT_THROW(ProjectDeletionResult::fromJSON(stored), JSONDecodingFailure);
}

TEST(ProjectLibrarySummary, DiffersByUpdatedAt) {
    const ProjectLibrarySummary summary{"project_a", "Demo", 2, at(0), at(10), 1600, 900};
    ProjectLibrarySummary later = summary;
    // One second on a single field is enough to make two summaries unequal.
    later.updatedAt = at(11);
    EXPECT_NE(summary, later);
    EXPECT_EQ(ProjectLibrarySummary::fromJSON(summary.toJSON()), summary);
    // Times are written as UTC text, so zero seconds gives the first instant of 1970 and not a
    // number.
    EXPECT_EQ(summary.toJSON().object()->at("createdAt"), JSONValue("1970-01-01T00:00:00Z"));
}

}  // namespace
}  // namespace mirel::scene

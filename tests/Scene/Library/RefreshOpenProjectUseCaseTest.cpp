/*
 * Scripts a library repository to check how a refresh compares the stored project with the
 * document the caller already holds. The use case opens the project at the known revision, and a
 * conflict that names a current revision sends it back to read at that one, for at most four
 * reads. The document it finally gets decides the new revision and the change flag, or a failure
 * if it belongs to another project. The fakes record or count the opens, because which revisions
 * are asked for, and when the asking stops, is as much under test as the result.
 */
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LibraryTestDoubles.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailure;

constexpr const char* kProject = "project_refresh";

// Each call decodes the fixture afresh and overrides only these three fields, so two documents
// built from the same arguments are equal and any difference between two of them comes from the
// arguments.
SceneDocument document(std::int64_t revision, const std::string& name = "Known",
                       const std::string& projectID = kProject) {
    // The minimal stored document, so that documents also read back from their JSON form.
    SceneDocument document =
        SceneDocumentCodec().decode(mirel::testing::readFixture("Scene/Document/minimal.json"));
    document.projectID = projectID;
    document.revision = revision;
    document.metadata.name = name;
    return document;
}

// The current revision is what the use case retries with. With nullopt it has nothing to ask for
// next and must pass the conflict on as it is.
ProjectOperationFailure conflict(std::optional<std::int64_t> currentRevision) {
    return ProjectOperationFailure(Code::revisionConflict, "The project changed.", true, true,
                                   currentRevision, "Reload the project.");
}

// Answers each open with the next scripted outcome: a stored document or a failure.
class ScriptedProjectOpening : public LibraryProjectOpening {
public:
    using Outcome = std::variant<SceneDocument, ProjectOperationFailure>;

    // Outcomes are consumed from the front, one for each open, while requests grows in call order,
    // so the two line up by position.
    std::deque<Outcome> outcomes;
    std::vector<OpenLibraryProjectRequest> requests;

    OpenLibraryProjectResult openLibraryProject(const OpenLibraryProjectRequest& request,
                                                std::stop_token) override {
        requests.push_back(request);
        if (outcomes.empty()) {
            // The conflict thrown here carries no revision, so the use case does not retry and a
            // surplus open ends the call instead of looping. ADD_FAILURE records the error without
            // needing to return from a function that is not void.
            ADD_FAILURE() << "an open nobody expected";
            throw conflict(std::nullopt);
        }
        // The outcome is copied out before the pop, since a reference to the front element would
        // dangle once it is removed.
        Outcome next = outcomes.front();
        outcomes.pop_front();
        if (auto* failure = std::get_if<ProjectOperationFailure>(&next)) {
            throw *failure;
        }
        OpenLibraryProjectResult result;
        result.document = std::get<SceneDocument>(next);
        result.summary.id = result.document.projectID;
        result.summary.revision = result.document.revision;
        result.projectURL = "file:///library/project_refresh.mirel/";
        return result;
    }
};

TEST(RefreshOpenProjectUseCaseTest, ComparesTheStoredProjectWithTheKnownDocument) {
    // The failure decides which half of a case applies: when it is set, revision and changed are
    // not looked at; when it is not, revision must hold a value because it is dereferenced.
    struct Case {
        std::string name;
        SceneDocument known;
        std::vector<ScriptedProjectOpening::Outcome> outcomes;
        // Either the result's revision and change flag, or the failure.
        std::optional<std::int64_t> revision;
        bool changed = false;
        std::optional<ProjectOperationFailure> failure;
        // The revisions asked for, in order. It is empty where the request is refused before the
        // first open.
        std::vector<std::int64_t> openedAt;
    };
    // In "kept changing" the reads at 4, 5, 6 and 7 are answered by conflicts naming 5, 6, 7 and
    // 8; the fourth read is the last, so the failure carries 8 and no read at 8 is made. If that
    // fourth read yields a document instead, the refresh succeeds with the document's own
    // revision, 9, although 7 was asked for.
    const std::vector<Case> cases{
        {"nothing changed", document(4), {document(4)}, 4, false, std::nullopt, {4}},
        {"one outside commit",
         document(4),
         {conflict(5), document(5, "Agent")},
         5,
         true,
         std::nullopt,
         {4, 5}},
        // A file rewritten outside a transaction is a change, whatever revision it holds.
        {"same revision, other content",
         document(4),
         {document(4, "Edited")},
         4,
         true,
         std::nullopt,
         {4}},
        {"lower stored revision", document(4), {document(3)}, 3, true, std::nullopt, {4}},
        {"kept changing",
         document(4),
         {conflict(5), conflict(6), conflict(7), conflict(8)},
         std::nullopt,
         false,
         RefreshOpenProjectUseCase::keptChangingFailure(8),
         {4, 5, 6, 7}},
        {"changed on the last allowed read",
         document(4),
         {conflict(5), conflict(6), conflict(7), document(9)},
         9,
         true,
         std::nullopt,
         {4, 5, 6, 7}},
        {"another project's content",
         document(4),
         {document(5, "Other", "project_other")},
         std::nullopt,
         false,
         RefreshOpenProjectUseCase::otherProjectFailure(),
         {4}},
        {"conflict without a revision",
         document(4),
         {conflict(std::nullopt)},
         std::nullopt,
         false,
         conflict(std::nullopt),
         {4}},
        {"negative known revision",
         document(-1),
         {},
         std::nullopt,
         false,
         ProjectOperationFailure(
             Code::revisionConflict, "The selected project revision is invalid.", true, true,
             std::nullopt, "Reload the Dashboard and choose the project again."),
         {}},
        {"invalid project identifier",
         document(4, "Known", "project_"),
         {},
         std::nullopt,
         false,
         ProjectOperationFailure(Code::projectNotFound, "The selected project identity is invalid.",
                                 false, true, std::nullopt,
                                 "Reload the Dashboard and choose the project again."),
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedProjectOpening repository;
        repository.outcomes.assign(test.outcomes.begin(), test.outcomes.end());
        const RefreshOpenProjectUseCase useCase(repository);
        const RefreshOpenProjectRequest request{test.known};
        if (test.failure) {
            EXPECT_EQ(projectFailure([&] { useCase.execute(request, {}); }), *test.failure);
        } else {
            const RefreshOpenProjectResult result = useCase.execute(request, {});
            EXPECT_EQ(result.projectID, kProject);
            EXPECT_EQ(result.previousRevision, test.known.revision);
            EXPECT_EQ(result.revision, *test.revision);
            EXPECT_EQ(result.changed, test.changed);
            EXPECT_EQ(result.project.document.revision, *test.revision);
        }
        // This has to be an ASSERT: the loop below indexes requests by the length of openedAt and
        // would run past the end if fewer opens were made.
        ASSERT_EQ(repository.requests.size(), test.openedAt.size());
        for (std::size_t index = 0; index < test.openedAt.size(); ++index) {
            // The constant project ID fits even the case with an invalid identifier, because that
            // one expects no opens and never gets here.
            EXPECT_EQ(repository.requests[index],
                      (OpenLibraryProjectRequest{kProject, test.openedAt[index]}));
        }
        EXPECT_TRUE(repository.outcomes.empty()) << "an expected open was not made";
    }
}

TEST(RefreshOpenProjectUseCaseTest, EveryCancellationIsTheSharedCancelledFailure) {
    ScriptedProjectOpening repository;
    const RefreshOpenProjectUseCase useCase(repository);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(projectFailure([&] { useCase.execute({document(4)}, stopped.get_token()); }),
              ProjectRequestValidator::cancelledFailure());
    EXPECT_TRUE(repository.requests.empty());

    // Cancelled between two reads: the retry is not made.
    std::stop_source betweenReads;
    // Stops the shared source from inside the first read, so the token is still clear when the
    // call starts and already stopped when a retry would be due.
    class StoppingOpening : public LibraryProjectOpening {
    public:
        explicit StoppingOpening(std::stop_source& source) : source_(source) {}
        int calls = 0;
        OpenLibraryProjectResult openLibraryProject(const OpenLibraryProjectRequest&,
                                                    std::stop_token) override {
            ++calls;
            source_.request_stop();
            // The conflict names revision 9 and would normally lead to a second read, so only a
            // look at the token before retrying keeps the count at one.
            throw conflict(9);
        }

    private:
        std::stop_source& source_;
    } stopping(betweenReads);
    const RefreshOpenProjectUseCase stoppingUseCase(stopping);
    EXPECT_EQ(
        projectFailure([&] { stoppingUseCase.execute({document(4)}, betweenReads.get_token()); }),
        ProjectRequestValidator::cancelledFailure());
    EXPECT_EQ(stopping.calls, 1);

    // A repository that reports the cancellation itself.
    class CancelledOpening : public LibraryProjectOpening {
    public:
        OpenLibraryProjectResult openLibraryProject(const OpenLibraryProjectRequest&,
                                                    std::stop_token) override {
            // Thrown while the caller's token is empty, so the use case has to translate the
            // exception itself and cannot rely on the token.
            throw support::OperationCancelled();
        }
    } cancelled;
    const RefreshOpenProjectUseCase cancelledUseCase(cancelled);
    EXPECT_EQ(projectFailure([&] { cancelledUseCase.execute({document(4)}, {}); }),
              ProjectRequestValidator::cancelledFailure());
}

TEST(RefreshOpenProjectUseCaseTest, RecordsReadBackFromTheirJSONForms) {
    RefreshOpenProjectResult result;
    result.projectID = kProject;
    result.previousRevision = 4;
    result.revision = 5;
    result.changed = true;
    result.project.document = document(5, "Agent");
    result.project.summary.id = kProject;
    result.project.summary.name = "Agent";
    result.project.summary.revision = 5;
    result.project.projectURL = "file:///library/project_refresh.mirel/";
    const JSONValue encoded = result.toJSON();
    ASSERT_TRUE(encoded.isObject());
    // The key names are checked one by one because a round trip alone would still pass if writing
    // and reading both changed a name in the same way.
    for (const char* key : {"projectID", "previousRevision", "revision", "changed", "project"}) {
        EXPECT_NE(encoded.object()->find(key), nullptr) << key;
    }
    EXPECT_EQ(RefreshOpenProjectResult::fromJSON(encoded), result);

    const RefreshOpenProjectRequest request{document(4)};
    EXPECT_NE(request.toJSON().object()->find("knownDocument"), nullptr);
    EXPECT_EQ(RefreshOpenProjectRequest::fromJSON(request.toJSON()), request);
    // An empty object has no knownDocument, and decoding must fail rather than hand back a request
    // with a default document.
    EXPECT_THROW(RefreshOpenProjectRequest::fromJSON(JSONValue(JSONObject())), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene

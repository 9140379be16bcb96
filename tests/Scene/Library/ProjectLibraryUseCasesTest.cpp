/*
 * Runs the open and move-to-trash use cases against recording fakes, so a test sees both the
 * failure a caller gets and whether the repository was reached. An invalid request, or a project
 * still open in a window, has to end the call while the fake's request list is still empty. Once
 * the repository is called, a cancellation it throws comes out as the shared cancelled failure,
 * and another project failure passes through unchanged.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "LibraryTestDoubles.h"
#include "Mirel/Scene/Library/MoveProjectToTrashUseCase.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {
namespace {

using testing::projectFailure;

TEST(OpenLibraryProjectUseCaseTest, ValidatesBeforeOpeningThroughTheRepository) {
    testing::FakeProjectOpening repository;
    repository.result.projectURL = "file:///library/project_a.mirel";
    const OpenLibraryProjectUseCase useCase(repository);

    // Revision -1 is refused, while 0 is accepted further down, so zero is the lowest revision
    // these calls show to be valid.
    const auto refused = projectFailure([&] { useCase.execute({"project_a", -1}, {}); });
    EXPECT_EQ(toString(refused.code), "revision_conflict");
    EXPECT_EQ(refused.message, "The selected project revision is invalid.");
    EXPECT_TRUE(repository.requests.empty());

    EXPECT_EQ(useCase.execute({"project_a", 0}, {}).projectURL, "file:///library/project_a.mirel");
    ASSERT_EQ(repository.requests.size(), 1u);
    EXPECT_EQ(repository.requests[0], (OpenLibraryProjectRequest{"project_a", 0}));
}

TEST(OpenLibraryProjectUseCaseTest, ReportsEveryCancellationAsTheCancelledFailure) {
    testing::FakeProjectOpening repository;
    const OpenLibraryProjectUseCase useCase(repository);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(projectFailure([&] {
                  useCase.execute({"project_a", {}}, stopped.get_token());
              }),
              ProjectRequestValidator::cancelledFailure());
    EXPECT_TRUE(repository.requests.empty());

    // The default stop token can never be stopped, so this cancellation can come only from the
    // repository call.
    repository.onCall = [] { throw support::OperationCancelled(); };
    EXPECT_EQ(projectFailure([&] {
                  useCase.execute({"project_a", {}}, {});
              }),
              ProjectRequestValidator::cancelledFailure());

    // An ordinary failure must keep its own code, message and flags; this would break if the use
    // case turned whatever the repository throws into a cancellation.
    const ProjectOperationFailure unreadable(ProjectOperationFailure::Code::projectUnreadable,
                                             "unreadable", false, true);
    repository.onCall = [&] { throw unreadable; };
    EXPECT_EQ(projectFailure([&] { useCase.execute({"project_a", {}}, {}); }), unreadable);
}

TEST(MoveProjectToTrashUseCaseTest, RefusesAProjectOpenInAWindowUntilItCloses) {
    testing::FakeProjectTrash repository;
    testing::FakeProjectUsage usage;
    usage.openProjectIDs = {"project_a"};
    const MoveProjectToTrashUseCase useCase(repository, usage);
    const MoveProjectToTrashRequest request{"project_a", 3, "trash-1"};

    const auto inUse = projectFailure([&] { useCase.execute(request, {}); });
    EXPECT_EQ(inUse, MoveProjectToTrashUseCase::projectInUseFailure());
    EXPECT_EQ(toString(inUse.code), "project_in_use");
    EXPECT_EQ(inUse.message, "The project is open in a workspace window.");
    EXPECT_EQ(inUse.suggestedAction, "Close the project window, then try again.");
    EXPECT_TRUE(inUse.retryable);
    EXPECT_TRUE(repository.requests.empty());

    // The same use case object and the same request now succeed, so usage is looked up again on
    // each call and an earlier refusal is not remembered.
    usage.openProjectIDs.clear();
    const ProjectDeletionResult result = useCase.execute(request, {});
    EXPECT_EQ(result.deletedRevision, 3);
    ASSERT_EQ(repository.requests.size(), 1u);
    EXPECT_EQ(repository.requests[0], request);
}

TEST(MoveProjectToTrashUseCaseTest, ValidationAndEarlyCancellationStopBeforeTheUsageCheck) {
    testing::FakeProjectTrash repository;
    testing::FakeProjectUsage usage;
    const MoveProjectToTrashUseCase useCase(repository, usage);

    EXPECT_EQ(toString(projectFailure([&] {
                           useCase.execute({"project_a", 0, "bad id"}, {});
                       }).code),
              "invalid_request_id");

    std::stop_source stopped;
    stopped.request_stop();
    // A token stopped in advance leaves this use case as the raw OperationCancelled, unlike the
    // open use case, which reports the cancelled failure for it.
    EXPECT_THROW(useCase.execute({"project_a", 0, "trash-1"}, stopped.get_token()),
                 support::OperationCancelled);
    // The count covers both calls above: neither the malformed request ID nor the stopped token
    // got as far as asking about open windows.
    EXPECT_EQ(usage.calls, 0);

    repository.onCall = [] { throw support::OperationCancelled(); };
    EXPECT_EQ(projectFailure([&] {
                  useCase.execute({"project_a", 0, "trash-1"}, {});
              }),
              ProjectRequestValidator::cancelledFailure());
}

}  // namespace
}  // namespace mirel::scene

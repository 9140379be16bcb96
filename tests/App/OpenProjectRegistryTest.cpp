/*
 * Checks that OpenProjectRegistry reports a project as in use while a token names it, and that
 * MoveProjectToTrashUseCase obeys that answer. Tokens are registered under a project but removed
 * by token alone, so the registry has to remember which project a token belongs to. The last test
 * joins the registry to a counting trash and follows one project from refused to moved.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/Scene/Library/MoveProjectToTrashUseCase.h"
#include "Mirel/Scene/Library/ProjectMovingToTrash.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::app {
namespace {

TEST(OpenProjectRegistry, AProjectIsInUseWhileAnyOfItsTokensIsRegistered) {
    OpenProjectRegistry registry;
    EXPECT_FALSE(registry.isProjectInUse("project_a"));
    registry.registerToken("project_a", "opening");
    registry.registerToken("project_a", "window");
    // Two tokens name project_a, so dropping one leaves it held by the other; a plain in-use flag
    // would already read false.
    registry.unregisterToken("opening");
    EXPECT_TRUE(registry.isProjectInUse("project_a"));
    EXPECT_FALSE(registry.isProjectInUse("project_b"));
    // Removing a token that was never registered has to pass without throwing.
    registry.unregisterToken("unknown");
    registry.unregisterToken("window");
    EXPECT_FALSE(registry.isProjectInUse("project_a"));
}

TEST(OpenProjectRegistry, RegisteringATokenAgainMovesItToTheOtherProject) {
    OpenProjectRegistry registry;
    registry.registerToken("project_a", "token");
    // The token is the key: registering it again replaces its project, which frees project_a
    // without an unregisterToken call.
    registry.registerToken("project_b", "token");
    EXPECT_FALSE(registry.isProjectInUse("project_a"));
    EXPECT_TRUE(registry.isProjectInUse("project_b"));
}

// The move-to-Trash use case asks from a worker while the session model registers on the main
// thread.
TEST(OpenProjectRegistry, AnswersFromOtherThreadsWhileTokensChange) {
    OpenProjectRegistry registry;
    registry.registerToken("project_kept", "kept");
    std::atomic<bool> running = true;
    std::atomic<int> wrongAnswers = 0;
    std::thread reader([&] {
        while (running) {
            if (!registry.isProjectInUse("project_kept")) {
                ++wrongAnswers;
            }
        }
    });
    // These rounds leave project_kept alone, so a single false answer in the reader means that
    // changes to other tokens disturbed its lookup.
    for (int round = 0; round < 2000; ++round) {
        registry.registerToken("project_other", "token-" + std::to_string(round));
        registry.unregisterToken("token-" + std::to_string(round));
    }
    // Has to come before join(), since the reader loops until it sees false.
    running = false;
    reader.join();
    EXPECT_EQ(wrongAnswers, 0);
}

class CountingTrash final : public scene::ProjectMovingToTrash {
public:
    scene::ProjectDeletionResult moveProjectToTrash(const scene::MoveProjectToTrashRequest&,
                                                    std::stop_token) override {
        ++calls;
        return {};
    }
    int calls = 0;
};

TEST(OpenProjectRegistry, KeepsAProjectInUseOutOfTheTrash) {
    OpenProjectRegistry registry;
    CountingTrash trash;
    const scene::MoveProjectToTrashUseCase moveToTrash(trash, registry);
    registry.registerToken("project_open", "window");
    try {
        moveToTrash.execute({"project_open", 3, "request_one"}, {});
        FAIL() << "a project in use was trashed";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::projectInUse);
        EXPECT_EQ(failure.message, "The project is open in a workspace window.");
    }
    // The refusal has to come before the trash is called, not after.
    EXPECT_EQ(trash.calls, 0);
    registry.unregisterToken("window");
    moveToTrash.execute({"project_open", 3, "request_two"}, {});
    EXPECT_EQ(trash.calls, 1);
}

}  // namespace
}  // namespace mirel::app

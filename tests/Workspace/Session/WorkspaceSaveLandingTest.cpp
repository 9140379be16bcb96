#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

namespace mirel::workspace {
namespace {

// A save's commit meets the project on disk at `metRevision` while the workspace holds
// `heldRevision` (as the transaction tells its landing scope). A revision newer than the one held
// is a write from outside: the save hears it, with its writer. The store's own revision, met by a
// request left behind the store, is not: nobody is told of a write, so the editors are not
// reloaded for it and no writer is named.
TEST(WorkspaceSaveLandingTest, OnlyARevisionNewerThanTheOneHeldIsHeardAsAWriteFromOutside) {
    struct Case {
        const char* name;
        std::int64_t heldRevision;
        std::int64_t metRevision;
        bool heard;
    };
    for (const Case c : {Case{"a write from outside", 3, 4, true},
                         Case{"the store's own revision", 5, 5, false}}) {
        SCOPED_TRACE(c.name);
        auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
        bool rebuiltCommitRan = false;
        std::optional<std::optional<scene::SceneMutationLanding::Operations>> operations;
        const std::function<void()> work = landingSaveWork(
            [&] {
                // As the transaction does on a document newer than the request expected.
                const scene::SceneMutationLanding::Rebuild* rebuild =
                    scene::SceneMutationLanding::current();
                ASSERT_NE(rebuild, nullptr);
                scene::SceneDocument met;
                met.revision = c.metRevision;
                operations = (*rebuild)(met, c.heldRevision);
            },
            [&](const scene::SceneDocument&) -> std::function<void()> {
                return [&] {
                    rebuiltCommitRan = true;
                    // As a transactor inside the capture does.
                    scene::SceneMutationLanding::capturing()->keep({});
                    throw scene::SceneMutationLanding::Captured{};
                };
            },
            landed,
            [&](std::int64_t after, std::int64_t upTo) {
                // Asked of every revision from the one held to the one met.
                EXPECT_EQ(after, c.heldRevision);
                EXPECT_EQ(upTo, c.metRevision);
                return WorkspaceOutsideWriter::agent;
            });
        work();
        EXPECT_TRUE(rebuiltCommitRan);
        ASSERT_TRUE(operations);
        EXPECT_TRUE(*operations);
        EXPECT_EQ(scene::SceneMutationLanding::current(), nullptr);
        EXPECT_EQ(scene::SceneMutationLanding::capturing(), nullptr);
        ASSERT_EQ(landed->has_value(), c.heard);
        if (c.heard) {
            EXPECT_EQ((*landed)->previousRevision, c.heldRevision);
            EXPECT_EQ((*landed)->metRevision, c.metRevision);
            EXPECT_EQ((*landed)->writer, WorkspaceOutsideWriter::agent);
        }
    }
}

}  // namespace
}  // namespace mirel::workspace

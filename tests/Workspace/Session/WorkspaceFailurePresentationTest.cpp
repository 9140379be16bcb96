/*
 * Checks what presentedEditFailure shows for an edit that failed. The conflict raised when the
 * project has moved past an edit is reworded to name the writer, in the current interface
 * language; the other failures tried come out just as presentedProjectFailure gives them. The
 * language is state shared across the process, so the first test sets it and puts English back at
 * its end.
 */
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {
namespace {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

// An edit the project moved past names who changed it, in the interface language: the agent,
// Mirel in another window, another program.
TEST(WorkspaceFailurePresentationTest, AnOvertakenEditNamesItsWriterInTheInterfaceLanguage) {
    // Differs from the expected result in code and text, so falling back to it by mistake would
    // show in the checks.
    const ProjectOperationFailure fallback(Code::internalError, "Fallback.", true, true);
    struct Case {
        WorkspaceOutsideWriter writer;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {WorkspaceOutsideWriter::agent, "The agent", "智能体"},
        {WorkspaceOutsideWriter::otherWindow, "Mirel in another window", "另一个窗口中的 Mirel"},
        {WorkspaceOutsideWriter::unknown, "Another program", "另一个程序"},
    };
    for (auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        for (const Case& c : cases) {
            const auto overtaken = std::make_exception_ptr(
                repository::SceneMutationTransactionFailures::revisionConflict(7));
            const auto shown = presentedEditFailure(overtaken, fallback, c.writer);
            // An empty result means there is nothing to show. The checks below dereference it, so
            // the test must stop here.
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->code, Code::revisionConflict);
            EXPECT_EQ(shown->currentRevision, 7);
            // Comparing with changedByMessage alone would also pass if both used the wrong
            // language or writer; the search for the writer's name pins the wording itself.
            EXPECT_EQ(shown->message, changedByMessage(c.writer));
            EXPECT_NE(shown->message.find(
                          language == widgets::InterfaceLanguage::english ? c.english : c.chinese),
                      std::string::npos)
                << shown->message;
            EXPECT_FALSE(shown->suggestedAction);
        }
    }
    // The loop ends in Simplified Chinese, which tests run later in the same process would
    // otherwise inherit.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(WorkspaceFailurePresentationTest, OtherFailuresOfAnEditShowAsTheProjectFailuresDo) {
    const ProjectOperationFailure fallback(Code::internalError, "Fallback.", true, true);
    // Has the same code as an overtaken edit but another origin, so it must keep its own text and
    // name no writer. The code alone does not decide the rewording.
    const ProjectOperationFailure history(
        Code::revisionConflict, "The requested history entry is no longer available.", true, true);
    struct Case {
        std::exception_ptr failure;
        std::optional<ProjectOperationFailure> shown;
    };
    // A project failure is shown as it is, a cancellation gives nothing, and an exception of
    // another kind gives the fallback.
    for (const Case& c :
         {Case{std::make_exception_ptr(history), history},
          Case{std::make_exception_ptr(support::OperationCancelled()), std::nullopt},
          Case{std::make_exception_ptr(std::runtime_error("x")), fallback}}) {
        EXPECT_EQ(presentedEditFailure(c.failure, fallback, WorkspaceOutsideWriter::agent),
                  c.shown);
        EXPECT_EQ(presentedEditFailure(c.failure, fallback, WorkspaceOutsideWriter::agent),
                  presentedProjectFailure(c.failure, fallback));
    }
}

}  // namespace
}  // namespace mirel::workspace

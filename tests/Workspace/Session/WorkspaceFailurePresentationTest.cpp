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

TEST(WorkspaceFailurePresentationTest, AnEditOvertakenByTheAgentSaysSoInTheInterfaceLanguage) {
    const ProjectOperationFailure fallback(Code::internalError, "Fallback.", true, true);
    for (auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        const auto shown = presentedEditFailure(
            std::make_exception_ptr(
                repository::SceneMutationTransactionFailures::revisionConflict(7)),
            fallback);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->code, Code::revisionConflict);
        EXPECT_EQ(shown->currentRevision, 7);
        EXPECT_EQ(shown->message,
                  widgets::localized("workspace.failure.changedByAgent").toStdString());
        EXPECT_NE(shown->message.find(language == widgets::InterfaceLanguage::english ? "agent"
                                                                                      : "智能体"),
                  std::string::npos);
        EXPECT_FALSE(shown->suggestedAction);
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(WorkspaceFailurePresentationTest, OtherFailuresOfAnEditShowAsTheProjectFailuresDo) {
    const ProjectOperationFailure fallback(Code::internalError, "Fallback.", true, true);
    const ProjectOperationFailure history(
        Code::revisionConflict, "The requested history entry is no longer available.", true, true);
    struct Case {
        std::exception_ptr failure;
        std::optional<ProjectOperationFailure> shown;
    };
    for (const Case& c :
         {Case{std::make_exception_ptr(history), history},
          Case{std::make_exception_ptr(support::OperationCancelled()), std::nullopt},
          Case{std::make_exception_ptr(std::runtime_error("x")), fallback}}) {
        EXPECT_EQ(presentedEditFailure(c.failure, fallback), c.shown);
        EXPECT_EQ(presentedEditFailure(c.failure, fallback),
                  presentedProjectFailure(c.failure, fallback));
    }
}

}  // namespace
}  // namespace mirel::workspace

/*
 * Checks the rules for which editor panels show, from the stateless use cases up to the model that
 * keeps the current state. A state is a pair of panel flags plus an optional restoration pair, and
 * the presence of that second pair is what makes it preview mode. The first tests pass states,
 * actions, stored texts and JSON straight in. The fixture tests send a model through a sequence of
 * calls and read its state back. Both groups build their expected states with the helpers normal
 * and preview.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Workspace/Views/ViewsTestApplication.h"

namespace mirel::workspace {
namespace {

using PresentationAction = WorkspaceEditorPresentationAction;
using Visibility = WorkspaceEditorVisibility;

constexpr Visibility kBoth{.showsSidebar = true, .showsTimeline = true};
constexpr Visibility kNeither{.showsSidebar = false, .showsTimeline = false};
constexpr Visibility kSidebarOnly{.showsSidebar = true, .showsTimeline = false};
constexpr Visibility kTimelineOnly{.showsSidebar = false, .showsTimeline = true};

// An empty restoration value marks normal mode, whatever the two flags say.
WorkspaceEditorPresentationState normal(Visibility visibility) {
    return WorkspaceEditorPresentationState{.visibility = visibility, .restorationVisibility = {}};
}

// Preview hides both panels and remembers the earlier layout. So preview(kNeither) and
// normal(kNeither) show the same panels but are different states.
WorkspaceEditorPresentationState preview(Visibility restoration) {
    return WorkspaceEditorPresentationState{.visibility = kNeither,
                                            .restorationVisibility = restoration};
}

TEST(UpdateWorkspaceEditorPresentationUseCase, TransitionsFollowTheModeTable) {
    struct Case {
        WorkspaceEditorPresentationState state;
        PresentationAction action;
        WorkspaceEditorPresentationState expected;
        // Whether the whole state differs, mode included: hideTimeline on preview(kNeither) leaves
        // both flags false, yet counts as a change because preview ends.
        bool changed;
    };
    const Case cases[] = {
        {normal(kBoth), PresentationAction::hideSidebar, normal(kTimelineOnly), true},
        {normal(kBoth), PresentationAction::showSidebar, normal(kBoth), false},
        {normal(kBoth), PresentationAction::hideTimeline, normal(kSidebarOnly), true},
        {normal(kNeither), PresentationAction::showTimeline, normal(kTimelineOnly), true},
        {normal(kTimelineOnly), PresentationAction::enterPreview, preview(kTimelineOnly), true},
        {normal(kBoth), PresentationAction::exitPreview, normal(kBoth), false},
        // In preview mode a visibility action ends preview without restoring the other panel.
        {preview(kBoth), PresentationAction::showSidebar, normal(kSidebarOnly), true},
        {preview(kBoth), PresentationAction::hideSidebar, normal(kNeither), true},
        {preview(kBoth), PresentationAction::showTimeline, normal(kTimelineOnly), true},
        {preview(kNeither), PresentationAction::hideTimeline, normal(kNeither), true},
        {preview(kBoth), PresentationAction::enterPreview, preview(kBoth), false},
        {preview(kTimelineOnly), PresentationAction::exitPreview, normal(kTimelineOnly), true},
    };
    const UpdateWorkspaceEditorPresentationUseCase useCase;
    // In the preview rows the action starts from the hidden panels, not from the remembered ones:
    // preview(kBoth) with showSidebar gives {true, false}, and the remembered timeline is dropped.
    // Only exitPreview brings the remembered pair back.
    for (const auto& testCase : cases) {
        const auto result = useCase.execute({.state = testCase.state, .action = testCase.action});
        EXPECT_EQ(result.state, testCase.expected) << toString(testCase.action);
        EXPECT_EQ(result.changed, testCase.changed) << toString(testCase.action);
    }
}

TEST(WorkspaceEditorPresentationRecords, StoredTextsRoundTrip) {
    for (const auto* text : {"show_sidebar", "hide_sidebar", "show_timeline", "hide_timeline",
                             "enter_preview", "exit_preview"}) {
        const auto action = workspaceEditorPresentationActionFromString(text);
        ASSERT_TRUE(action.has_value()) << text;
        EXPECT_EQ(toString(*action), text);
    }
    // Only the snake_case form is a stored text; the enumerator's own spelling gives an empty
    // result instead of a guess.
    EXPECT_FALSE(workspaceEditorPresentationActionFromString("showSidebar").has_value());

    EXPECT_EQ(workspaceInspectorDestinationFromString("history"),
              WorkspaceInspectorDestination::history);
    // Matching is case-sensitive here as well.
    EXPECT_FALSE(workspaceInspectorDestinationFromString("History").has_value());
    // Walking the full list of destinations brings a newly listed one under the round-trip check
    // without an edit here.
    for (auto destination : allWorkspaceInspectorDestinations()) {
        EXPECT_EQ(workspaceInspectorDestinationFromString(toString(destination)), destination);
    }
    // The two key functions follow different patterns: the hover key ends with the destination,
    // while the help key has it in the middle.
    EXPECT_EQ(hoverHelpKey(WorkspaceInspectorDestination::labels),
              "workspace.inspector.hover.labels");
    EXPECT_EQ(helpKey(WorkspaceInspectorDestination::history), "workspace.history.help");
}

TEST(WorkspaceEditorPresentationRecords, JSONFormWritesRestorationOnlyInPreviewMode) {
    // The exact text is compared, so the key order, the lack of spaces and the absence of a
    // restorationVisibility key all count.
    const auto normalText = scene::LosslessJSONValueCodec::encode(normal(kSidebarOnly).toJSON());
    EXPECT_EQ(normalText, R"({"visibility":{"showsSidebar":true,"showsTimeline":false}})");

    const auto previewState = preview(kTimelineOnly);
    EXPECT_EQ(WorkspaceEditorPresentationState::fromJSON(previewState.toJSON()), previewState);

    // An explicit null reads the same as normal mode, although the writer leaves the key out.
    const auto withNull = scene::LosslessJSONValueCodec::decode(
        R"({"visibility":{"showsSidebar":false,"showsTimeline":true},"restorationVisibility":null})");
    EXPECT_EQ(WorkspaceEditorPresentationState::fromJSON(withNull), normal(kTimelineOnly));

    // A missing panel flag is a decoding failure; it is not filled in with a default.
    const auto missingFlag =
        scene::LosslessJSONValueCodec::decode(R"({"visibility":{"showsSidebar":false}})");
    EXPECT_THROW(WorkspaceEditorPresentationState::fromJSON(missingFlag),
                 scene::JSONDecodingFailure);
}

TEST(SelectWorkspaceInspectorUseCase, RefusesHistoryWhileUnavailable) {
    const SelectWorkspaceInspectorUseCase useCase;
    try {
        useCase.execute({.currentDestination = WorkspaceInspectorDestination::camera,
                         .requestedDestination = WorkspaceInspectorDestination::history,
                         .historyIsAvailable = false});
        // Reached only if execute returns normally. An exception of another type is not caught
        // below and fails the test too.
        FAIL() << "expected a failure";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::invalidOperation);
        EXPECT_EQ(failure.message, "History is unavailable in this workspace.");
        EXPECT_FALSE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_EQ(failure.suggestedAction, "Open a project with History support.");
    }
    // Unavailable history blocks only a request for history: audio to audio passes with the same
    // false flag, and reports no change because the destination stays put.
    const auto same = useCase.execute({.currentDestination = WorkspaceInspectorDestination::audio,
                                       .requestedDestination = WorkspaceInspectorDestination::audio,
                                       .historyIsAvailable = false});
    EXPECT_FALSE(same.changed);
}

class WorkspaceEditorPresentationModelTest : public ::testing::Test {
protected:
    void SetUp() override { ensureViewsTestApplication(); }
    // GoogleTest builds a new fixture object for each test, so each one starts from the model's
    // initial state: both panels, camera, no conversation.
    WorkspaceEditorPresentationModel model;
};

TEST_F(WorkspaceEditorPresentationModelTest, StartsWithBothPanelsCameraAndNoConversation) {
    EXPECT_EQ(model.state(), normal(kBoth));
    EXPECT_EQ(model.inspectorDestination(), WorkspaceInspectorDestination::camera);
    EXPECT_FALSE(model.showsConversationSidebar());
    EXPECT_FALSE(model.restoresConversationSidebarAfterPreview());
}

TEST_F(WorkspaceEditorPresentationModelTest, PreviewRestoresTheLayoutItHid) {
    model.apply(PresentationAction::hideSidebar);
    // With the sidebar hidden first, the layout to remember is timeline only. Starting from the
    // default, the test could not tell a restored layout from a reset to both panels.
    model.togglePreviewMode();
    EXPECT_EQ(model.state(), preview(kTimelineOnly));
    model.togglePreviewMode();
    EXPECT_EQ(model.state(), normal(kTimelineOnly));
}

TEST_F(WorkspaceEditorPresentationModelTest, ActionsInARowAllTakeEffect) {
    QSignalSpy stateChanges(&model, &WorkspaceEditorPresentationModel::stateChanged);
    // Each action builds on the result of the one before: both panels, then timeline only, then
    // neither, with one signal for each step.
    model.apply(PresentationAction::hideSidebar);
    model.apply(PresentationAction::hideTimeline);
    EXPECT_EQ(model.state(), normal(kNeither));
    EXPECT_EQ(stateChanges.count(), 2);
    // The timeline is already hidden, so the state is unchanged and the count stays at 2.
    model.apply(PresentationAction::hideTimeline);
    EXPECT_EQ(stateChanges.count(), 2);
}

TEST_F(WorkspaceEditorPresentationModelTest, ChoosingAnInspectorInPreviewShowsOnlyTheSidebar) {
    model.setConversationSidebarVisible(true);
    model.togglePreviewMode();
    ASSERT_TRUE(model.restoresConversationSidebarAfterPreview());
    // Choosing an inspector counts as showing the sidebar, so it ends preview by the same rule as
    // the table: the timeline that was visible before stays hidden. The conversation column is not
    // brought back either, but the wish to restore it is kept.
    model.selectInspectorDestination(WorkspaceInspectorDestination::device, true);
    EXPECT_EQ(model.inspectorDestination(), WorkspaceInspectorDestination::device);
    EXPECT_EQ(model.state(), normal(kSidebarOnly));
    EXPECT_TRUE(model.restoresConversationSidebarAfterPreview());
    EXPECT_FALSE(model.showsConversationSidebar());
}

TEST_F(WorkspaceEditorPresentationModelTest, ConversationColumnFollowsPreviewMode) {
    model.setConversationSidebarVisible(true);
    model.togglePreviewMode();
    EXPECT_FALSE(model.showsConversationSidebar());
    // Asking for the column during preview does not show it at once; it appears when preview ends.
    model.setConversationSidebarVisible(true);
    EXPECT_FALSE(model.showsConversationSidebar());
    model.togglePreviewMode();
    EXPECT_TRUE(model.showsConversationSidebar());

    // Once the column is turned off outside preview, a round trip through preview must not bring
    // it back.
    model.setConversationSidebarVisible(false);
    model.togglePreviewMode();
    model.togglePreviewMode();
    EXPECT_FALSE(model.showsConversationSidebar());
}

TEST_F(WorkspaceEditorPresentationModelTest, PresentingTheConversationLeavesPreview) {
    model.togglePreviewMode();
    // Unlike a panel action, this leaves preview with the full remembered layout, here both
    // panels. The column is shown directly, so nothing is left to restore.
    model.presentConversationSidebar();
    EXPECT_EQ(model.state(), normal(kBoth));
    EXPECT_TRUE(model.showsConversationSidebar());
    EXPECT_FALSE(model.restoresConversationSidebarAfterPreview());
}

TEST_F(WorkspaceEditorPresentationModelTest, ReselectingTheShownInspectorNotifiesNobody) {
    QSignalSpy destinationChanges(&model,
                                  &WorkspaceEditorPresentationModel::inspectorDestinationChanged);
    model.apply(PresentationAction::hideSidebar);
    // Camera is already the destination, so no destination signal is sent, but the hidden sidebar
    // still opens.
    model.selectInspectorDestination(WorkspaceInspectorDestination::camera, true);
    EXPECT_EQ(destinationChanges.count(), 0);
    EXPECT_TRUE(model.state().visibility.showsSidebar);

    model.apply(PresentationAction::hideSidebar);
    // The second argument says whether history is available. A refused selection has no effect at
    // all: the destination stays camera and the sidebar stays hidden, and the call returns without
    // throwing.
    model.selectInspectorDestination(WorkspaceInspectorDestination::history, false);
    EXPECT_EQ(model.inspectorDestination(), WorkspaceInspectorDestination::camera);
    EXPECT_FALSE(model.state().visibility.showsSidebar);
}

}  // namespace
}  // namespace mirel::workspace

/*
 * Tests the conversation panel and its parts, from the model's handling of runtime events down to
 * rows of text and single pixels. The fixture joins a real service and file store to a fake
 * runtime connector: a test submits a draft, waits for the runtime's turn ID, emits events for
 * that turn and checks model and widgets after waitUntil has turned the event loop. The part tests
 * leave the model out and build one widget or call static functions. Tests share the process's
 * QApplication, language and motion setting, so those that change language or motion put it back.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "Conversation/FakeRuntimeConnector.h"
#include "ConversationPanel/ConnectedAgentProvider.h"
#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Panel/MarkdownBlockParser.h"
#include "Mirel/Conversation/Panel/MarkdownDocumentLayout.h"
#include "Mirel/Conversation/Panel/MirelProjectConversationArtifactResolver.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationActivityView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationApprovalView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationArtifactView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationChoiceView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationComposer.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationEmptyState.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModelPicker.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationPanel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTextBox.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolCard.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/PopupMenuButton.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "TestSupport/PostedEventsAtExit.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::conversation {
namespace {

using agent::ProjectConversationEventKind;
using conversation::testing::ConnectedProbe;
using conversation::testing::FakeConnectorProvider;
using conversation::testing::makeEvent;
using conversation::testing::ReadyPlugin;
using workspace::testing::waitUntil;
using Kind = MarkdownBlock::Kind;
using namespace std::chrono_literals;
namespace Bounds = agent::ProjectConversationBounds;
// Keys the store, the connector and the model alike. Tests that write a snapshot straight into the
// store use the same ID, or the model would load an empty conversation instead.
const std::string kProject = "project_panel";

// Makes the process's one QApplication on the first call; later calls find the instance and leave
// it alone. The platform has to be in the environment before the constructor runs, because Qt
// picks its platform plugin there.
void ensureApplication() {
    // The media backend the application chooses at start (Mirel/App/Main/main.cpp).
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        // Set only when the environment holds no value, so a run can still name another backend
        // from outside.
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for as long as it lives, which is why the
        // count, the name and the array are static and not locals of this call.
        static int argc = 1;
        static char name[] = "ConversationPanelTests";
        static char* argv[] = {name, nullptr};
        widgets::applyApplicationLook(*new QApplication(argc, argv));
        mirel::testing::deliverPostedEventsAfterTheLastTest();
        // Literal English texts are compared throughout, so the language is set here and does not
        // follow the machine's locale.
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
}

// What a screen reader reads of a text box: the text its accessible interface gives.
QString boxReadAloud(const QWidget& box) {
    // Qt asks for a non-const object, hence the cast. A widget without a text interface gives an
    // empty string, so the caller's comparison fails in plain sight instead of crashing here.
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&box));
    if (accessible == nullptr || accessible->textInterface() == nullptr) {
        return {};
    }
    QAccessibleTextInterface* text = accessible->textInterface();
    return text->text(0, text->characterCount());
}

// Members are declared in the order they depend on each other, so the model, declared last, is
// destroyed first. The constructor does not start the model: a test can still set
// provider->configure or put another model in place before it calls startConnected().
class ConversationPanelTest : public ::testing::Test {
protected:
    ConversationPanelTest() {
        ensureApplication();
        // The store writes into this test's own temporary folder, so conversations of other tests
        // cannot be read by accident, and a test can open a second store on the same folder to
        // plant a snapshot.
        service = ProjectConversationService::make(
            std::make_shared<FileProjectConversationStore>(folder.path()), provider, attachments);
        providerModel = std::make_unique<agent::AgentProviderModel>(
            std::make_shared<agent::InspectLocalCodexProviderUseCase>(
                std::make_shared<ConnectedProbe>()),
            std::make_shared<agent::EnsureLocalCodexPluginUseCase>(
                std::make_shared<ReadyPlugin>()));
        model = std::make_unique<WorkspaceConversationModel>(
            kProject, "Launch film", ProjectConversationUseCases::make(service, attachments),
            *providerModel, nullptr, nullptr);
    }
    // Dereferences model without a check. A test that resets the model, to play a workspace that
    // closes, must therefore assign a new one before it ends. The event loop is turned until
    // close() has called back, for at most 10 s.
    ~ConversationPanelTest() override {
        bool closed = false;
        model->close([&] { closed = true; });
        waitUntil([&] { return closed; }, std::chrono::seconds(10));
    }
    // Asked for at each use and not kept, so a test that loses its connection and gets it back
    // talks to whichever connector the provider then calls current.
    std::shared_ptr<testing::FakeRuntimeConnector> runtime() { return provider->current(kProject); }
    // Both conditions are waited for, so a test may submit a draft straight afterwards. A failed
    // ASSERT here leaves this helper only: the calling test goes on and fails at its own checks.
    void startConnected() {
        model->start();
        ASSERT_TRUE(waitUntil([&] { return model->canOpenConversation() && !model->isLoading(); }));
    }

    ::mirel::testing::TemporaryDirectory folder;
    std::shared_ptr<FakeConnectorProvider> provider = std::make_shared<FakeConnectorProvider>();
    std::shared_ptr<FileProjectConversationAttachmentStore> attachments =
        std::make_shared<FileProjectConversationAttachmentStore>();
    std::shared_ptr<ProjectConversationService> service;
    std::unique_ptr<agent::AgentProviderModel> providerModel;
    std::unique_ptr<WorkspaceConversationModel> model;
};

// Plays one conversation in three acts: a turn with text, a failed tool and an approval; a second
// turn that fails; and a runtime that disconnects while idle. The order matters, because each
// later act rests on the connection and the failure state that the one before it left behind.
TEST_F(ConversationPanelTest, ATurnWithEveryEventKindShowsInThePanel) {
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    EXPECT_TRUE(panel.transcript()->showsEmptyState());
    EXPECT_TRUE(panel.recovery()->isVisibleTo(&panel));
    // The empty state fits its column: there is nothing to scroll.
    for (int pass = 0; pass < 3; ++pass) {
        // Layout requests are posted and may lead to further ones, so the queue is emptied several
        // times before the scroll range is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(panel.transcript()->verticalScrollBar()->maximum(), 0);
    startConnected();
    EXPECT_TRUE(panel.composer()->isVisibleTo(&panel));
    model->synchronizeProviderCatalog();
    // Nobody has chosen a model, so the catalogue decides: of the two entries in ConnectedProbe it
    // is "deep" with its default effort "medium". The start request checked further down must
    // carry the same pair.
    EXPECT_EQ(model->selectedModelID(), "deep");
    EXPECT_EQ(model->selectedReasoningEffort(), "medium");

    panel.composer()->editor()->setPlainText("Make a **teaser**");
    EXPECT_TRUE(model->canSendDraft());
    QTest::keyClick(panel.composer()->editor(), Qt::Key_Return);
    EXPECT_TRUE(model->isSubmitting());
    // Submitting ends and the turn ID arrives as two facts, and both are needed: the events
    // emitted below carry this ID, and they could not be matched to the turn without it. The same
    // wait opens the turns of the other tests.
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    EXPECT_EQ(runtime()->starts().front().modelID, "deep");
    EXPECT_EQ(runtime()->starts().front().reasoningEffort, "medium");
    EXPECT_FALSE(panel.transcript()->showsEmptyState());
    const std::string turn = *model->activeRuntimeTurnID();

    const auto emit = [&](agent::ProjectConversationEvent event) { runtime()->emit(event); };
    emit(makeEvent(ProjectConversationEventKind::runtimeConnected));
    emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
    // Two fragments that split a sentence are emitted back to back. The presentation revision of 1
    // checked below says that they were published in one step and not one by one.
    for (const char* fragment : {"Here is ", "the *plan*:\n\n1. Add a phone"}) {
        auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, turn);
        delta.text = fragment;
        emit(delta);
    }
    ASSERT_TRUE(waitUntil([&] { return model->liveAssistantText().contains("Add a phone"); }));
    EXPECT_EQ(model->liveAssistantPresentationRevision(), 1);
    EXPECT_TRUE(panel.transcript()->liveAssistantView()->isVisibleTo(&panel));
    // Repeats the streamed text in full. The stored message takes the place of the live one, which
    // is why three rows are counted at the end of the turn and not four.
    auto completed = makeEvent(ProjectConversationEventKind::assistantMessageCompleted, turn);
    completed.itemID = "item-1";
    completed.text = "Here is the *plan*:\n\n1. Add a phone";
    emit(completed);
    agent::ProjectConversationToolSummary tool;
    tool.id = "tool-1";
    tool.kind = agent::ProjectConversationToolKind::mcp;
    tool.toolName = "mirel.scene.device.add";
    tool.startedAt = std::chrono::system_clock::now();
    auto started = makeEvent(ProjectConversationEventKind::toolStarted, turn);
    started.tool = tool;
    emit(started);
    // The activity is optional, so its presence is tested before its kind is read; the running
    // tool shows there until the end event below arrives.
    ASSERT_TRUE(waitUntil([&] {
        return model->conversationActivity() &&
               model->conversationActivity()->kind ==
                   WorkspaceConversationActivity::Kind::runningTool;
    }));
    // The same summary serves for the start and the end. Its ID stays "tool-1", so the end updates
    // the card that the start made, and the failure message is what later opens that card on its
    // own.
    tool.state = agent::ProjectConversationToolState::failed;
    tool.failureMessage = "The device could not be placed.";
    auto toolDone = makeEvent(ProjectConversationEventKind::toolCompleted, turn);
    toolDone.tool = tool;
    emit(toolDone);
    auto approval = makeEvent(ProjectConversationEventKind::approvalRequested, turn);
    approval.approval = agent::RuntimeApprovalPrompt{};
    // The ID ties three things together: the repeat emitted below, which is recognised by it, the
    // user's answer, and the approvalResolved event that names it in its text.
    approval.approval->id = "approval-1";
    approval.approval->kind = agent::RuntimeApprovalKind::mcpTool;
    approval.approval->toolName = "mirel.render.submit";
    approval.approval->availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                             agent::RuntimeApprovalDecision::decline};
    emit(approval);
    emit(approval);  // a repeat is shown once
    ASSERT_TRUE(waitUntil([&] { return panel.approvalView() != nullptr; }));
    EXPECT_EQ(model->approvals().size(), 1U);
    // The card's title is a heading to assistive technologies.
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(
        panel.approvalView()->findChild<QLabel*>(QStringLiteral("approvalTitle")));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    auto* allow = panel.approvalView()->findChild<QPushButton*>(
        QStringLiteral("workspace.conversation.approval.accept"));
    ASSERT_NE(allow, nullptr);
    QTest::mouseClick(allow, Qt::LeftButton);
    // The answer travels to the runtime and back, so an empty list is not enough: the response
    // must no longer be pending either. The count of 1 afterwards shows that the repeated request
    // did not lead to a second answer.
    ASSERT_TRUE(waitUntil(
        [&] { return model->approvals().empty() && !model->approvalResponseIsPending(); }));
    EXPECT_EQ(runtime()->approvalCount(), 1U);
    // By now the user's answer has already taken the approval off the list. The runtime's own word
    // on it finds nothing left to remove, and the turn goes on to its end.
    auto resolved = makeEvent(ProjectConversationEventKind::approvalResolved, turn);
    resolved.text = "approval-1";
    emit(resolved);
    emit(makeEvent(ProjectConversationEventKind::warning, turn));
    emit(makeEvent(ProjectConversationEventKind::turnCompleted, turn));
    // The model's immediate state and the stored turn in the snapshot are two values that need not
    // change in the same turn of the loop, so the wait asks for both.
    ASSERT_TRUE(waitUntil([&] {
        return model->immediateTerminalState() == ProjectConversationTurnState::completed &&
               model->snapshot().turns.back().state == ProjectConversationTurnState::completed;
    }));
    ASSERT_TRUE(waitUntil([&] { return panel.transcript()->rowCount() == 3U; }));
    // user message, assistant message, tool card (failed, opened on its own)
    auto* card = panel.findChild<WorkspaceConversationToolCard*>(QStringLiteral("tool-tool-1"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(model->conversationActivity()->kind, WorkspaceConversationActivity::Kind::completed);
    EXPECT_FALSE(model->isTurnActive());

    // A failed turn shows its failure in the banner.
    panel.composer()->editor()->setPlainText("Again");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    // This turn gets no turnStarted event: the failure arrives as the first thing the runtime says
    // about it, and the banner must still show.
    auto failed = makeEvent(ProjectConversationEventKind::failed, model->activeRuntimeTurnID());
    failed.failure = ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed,
                                                "Codex stopped.", true, false);
    emit(failed);
    ASSERT_TRUE(waitUntil([&] { return panel.failureBanner()->isVisibleTo(&panel); }));
    EXPECT_EQ(model->failure()->message, "Codex stopped.");
    // The agent's process ends while nothing runs: nothing claims a failure, the composer stays,
    // and the next message reconnects and goes.
    model->setFailure(std::nullopt);
    // The previous turn's failure was cleared just above, so anything shown from here on would
    // come from this event. It carries a failure of its own, yet the checks expect none in the
    // model, in the provider model or in the banner, as no turn is running.
    auto disconnected = makeEvent(ProjectConversationEventKind::runtimeDisconnected);
    disconnected.failure = ProjectConversationFailure(
        ProjectConversationFailure::Code::runtimeUnavailable,
        "The project is not connected to Codex.", true, true, "Reconnect Codex and retry.");
    emit(disconnected);
    ASSERT_TRUE(waitUntil([&] { return !model->isRuntimeConnected(); }));
    EXPECT_TRUE(panel.composer()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.recovery()->isVisibleTo(&panel));
    EXPECT_FALSE(model->connectionFailure());
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(providerModel->failurePresentation());
    EXPECT_FALSE(panel.failureBanner()->isVisibleTo(&panel));
    // Counted before the draft goes, since the check is for exactly one start more: a message sent
    // while disconnected must neither get lost nor go out twice.
    const std::size_t startsBefore = runtime()->starts().size();
    panel.composer()->editor()->setPlainText("Once more");
    EXPECT_TRUE(model->canSendDraft());
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] {
        return model->isRuntimeConnected() && runtime()->starts().size() == startsBefore + 1;
    }));
    EXPECT_EQ(runtime()->starts().back().text, "Once more");
}

// Another program holding the agent address is waited out while the window is open: it connects
// again by itself, later each time, and once the address is free it is connected, with no message
// sent and no restart.
TEST_F(ConversationPanelTest, AnAgentAddressAnotherProgramHoldsIsTriedAgainUntilItIsFree) {
    // Both are atomic because the connect handler may run on another thread while the test reads
    // the count and clears the flag on the window thread.
    std::atomic<int> attempts{0};
    std::atomic<bool> held{true};
    // Set before start(), so that the very first connection already meets the held address.
    provider->configure = [&](testing::FakeRuntimeConnector& connector) {
        connector.onConnect =
            [&](const agent::RuntimeConnectRequest& request) -> agent::RuntimeConnectResult {
            ++attempts;
            if (held) {
                throw agent::MirelRuntimeHostClient::addressHeldFailure();
            }
            return {request.projectID, agent::AgentRuntimeID::codex,
                    agent::kRuntimeProtocolVersion};
        };
    };
    model->start();
    // Failed twice, the second time by itself; between the tries the failure is shown.
    ASSERT_TRUE(waitUntil(
        [&] { return attempts >= 2 && !model->isConnecting() && model->connectionFailure(); },
        20s));
    EXPECT_FALSE(model->isRuntimeConnected());
    EXPECT_EQ(model->connectionFailure()->suggestedAction, "Mirel will reconnect when it is free.");
    // Clearing the flag is all the test does; no method of the model is called to connect again.
    // The wait that follows is generous because the delay between tries has grown by then.
    held = false;
    ASSERT_TRUE(waitUntil([&] { return model->isRuntimeConnected(); }, 30s));
    EXPECT_FALSE(model->connectionFailure());
}

// Guidance refused because its turn had just ended (the runtime already said so, the end is still
// on its way) shows its banner with the end: until then the turn reads as running, with Stop, and
// no banner stands beside it; the text is back in the message box.
TEST_F(ConversationPanelTest, GuidanceRefusedAsTooLateShowsWithTheTurnsEnd) {
    startConnected();
    model->setDraft("Move the phone");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    const std::string turn = *model->activeRuntimeTurnID();
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
    ASSERT_TRUE(waitUntil([&] {
        return model->snapshot().turns.size() == 1 &&
               model->snapshot().turns.back().state == ProjectConversationTurnState::running;
    }));
    // A second message sent while a turn runs goes to the runtime as guidance for that turn. The
    // handler refuses it with turnNotActive while the model still counts the turn as running,
    // which is the gap between the runtime's knowledge and the arrival of its end event.
    runtime()->onSteer =
        [](const agent::RuntimeTurnSteerRequest&) -> agent::RuntimeTurnSteerResult {
        throw ProjectConversationFailure(ProjectConversationFailure::Code::turnNotActive,
                                         "The requested Codex turn cannot accept guidance.", false,
                                         true);
    };
    model->setDraft("Use the tablet");
    model->submitDraft();
    ASSERT_TRUE(
        waitUntil([&] { return !model->isSubmitting() && model->draft() == "Use the tablet"; }));
    // At this point the refusal has already come back and the text is a draft again, but the turn
    // still counts as active and no failure is set. The message waits for the end event emitted
    // below.
    EXPECT_TRUE(model->isTurnActive());
    EXPECT_FALSE(model->failure());
    auto end = makeEvent(ProjectConversationEventKind::turnCompleted, turn);
    end.turnState = ProjectConversationTurnState::completed;
    runtime()->emit(end);
    ASSERT_TRUE(waitUntil([&] { return !model->isTurnActive(); }));
    ASSERT_TRUE(model->failure());
    // The sentence is not the one that the handler threw: the model tells the user what happened
    // to the guidance, in words of its own.
    EXPECT_EQ(model->failure()->message, "The turn ended before your guidance could join it.");
}

// Protects an answer that the user has half written. A second approval may change the queue
// counter, but the card on screen has to stay the same widget, because a rebuilt card would lose
// the typed "Orbit".
TEST_F(ConversationPanelTest, AnApprovalCardKeepsItsAnswersWhileTheQueueGrows) {
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    startConnected();
    panel.composer()->editor()->setPlainText("Name the scene");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    const std::string turn = *model->activeRuntimeTurnID();
    // The request has no options, so it is answered with free text through setCustomResponse. The
    // approval ID is the one thing that differs between the two calls, and it later names the
    // card.
    const auto ask = [&](const std::string& id) {
        auto event = makeEvent(ProjectConversationEventKind::approvalRequested, turn);
        event.approval = agent::RuntimeApprovalPrompt{};
        event.approval->id = id;
        event.approval->kind = agent::RuntimeApprovalKind::choice;
        event.approval->title = "Name?";
        event.approval->choiceRequests = {{"name", "Name", "", {}, 1, 1, false, false}};
        runtime()->emit(event);
    };
    ask("approval-a");
    ASSERT_TRUE(waitUntil([&] { return panel.approvalView() != nullptr; }));
    QWidget* card = panel.approvalView();
    auto* choices = card->findChild<WorkspaceConversationChoiceView*>();
    ASSERT_NE(choices, nullptr);
    choices->setCustomResponse("name", "Orbit");
    auto* counter = card->findChild<QLabel*>(QStringLiteral("approvalQueue"));
    ASSERT_NE(counter, nullptr);
    EXPECT_FALSE(counter->isVisibleTo(card));

    ask("approval-b");
    ASSERT_TRUE(waitUntil([&] { return model->approvals().size() == 2U; }));
    // Compares pointers on purpose: choices and counter point into this card, so the lines below
    // are meaningful only if it was kept and not replaced by one that looks the same.
    ASSERT_EQ(panel.approvalView(), card);
    EXPECT_TRUE(counter->isVisibleTo(card));
    EXPECT_EQ(counter->text(), "1 / 2");
    ASSERT_TRUE(choices->canSubmit());
    EXPECT_EQ(choices->resolvedResponses().front().customResponse, "Orbit");

    // Once the first is answered, the second comes in on a fresh card.
    model->respondToApproval({choices->resolvedResponses()});
    // The card goes dead as soon as it is answered, before the runtime has confirmed anything, so
    // a second click cannot answer the same approval again.
    EXPECT_FALSE(card->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return model->approvals().size() == 1U; }));
    // The card for the second approval is recognised by its object name. That it cannot be
    // submitted yet shows that nothing of the first answer was carried over.
    ASSERT_NE(panel.approvalView(), nullptr);
    EXPECT_EQ(panel.approvalView()->objectName(), "approval-b");
    EXPECT_FALSE(panel.approvalView()->findChild<WorkspaceConversationChoiceView*>()->canSubmit());
}

// The activity line speaks of the latest turn, which completes here, so the earlier failure has to
// live on in a row of its own, named "turn-outcome-" followed by the turn's ID.
TEST_F(ConversationPanelTest, AnEarlierFailedTurnStaysInTheTranscript) {
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    startConnected();
    // Submits a draft, ends its turn with one event and waits for the stored state. Only the
    // failed kind is given a failure; the completed turn has none. The text differs for each call
    // so that the two turns are distinct messages.
    const auto turnEnds = [&](const char* text, ProjectConversationEventKind kind,
                              ProjectConversationTurnState state) {
        model->setDraft(text);
        model->submitDraft();
        ASSERT_TRUE(
            waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
        auto event = makeEvent(kind, model->activeRuntimeTurnID());
        if (kind == ProjectConversationEventKind::failed) {
            event.failure = ProjectConversationFailure(
                ProjectConversationFailure::Code::conversationBusy,
                "This project already has an active Codex turn.", false, true);
        }
        runtime()->emit(event);
        // The active flag and the turn in the snapshot are asked for together; looking at the flag
        // alone could let the next call start before the state was stored.
        ASSERT_TRUE(waitUntil([&] {
            return !model->isTurnActive() && model->snapshot().turns.back().state == state;
        }));
    };
    turnEnds("First", ProjectConversationEventKind::failed, ProjectConversationTurnState::failed);
    turnEnds("Second", ProjectConversationEventKind::turnCompleted,
             ProjectConversationTurnState::completed);
    const std::string row = "turn-outcome-" + model->snapshot().turns.front().id;
    ASSERT_TRUE(waitUntil([&] {
        return panel.findChild<WorkspaceConversationActivityView*>(QString::fromStdString(row)) !=
               nullptr;
    }));
    // The row says what stopped the turn, in the interface's language.
    const auto* outcome =
        panel.findChild<WorkspaceConversationActivityView*>(QString::fromStdString(row));
    EXPECT_EQ(outcome->accessibleName(),
              "The agent stopped with an error: This project already has an active Codex turn.");
    // The fourth member of the activity is the detail sentence. Left empty, the title is the
    // general phrase without a colon; filled, as in the Chinese case below, the sentence follows
    // the colon.
    EXPECT_EQ(WorkspaceConversationActivityView::title(
                  {WorkspaceConversationActivity::Kind::failed, {}, 0, {}, {}}),
              "The agent stopped with an error");
    auto& localization = widgets::Localization::shared();
    // The title is built while Chinese is set and checked after English is back, so the activity
    // checks that follow read in English again.
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chinese = WorkspaceConversationActivityView::title(
        {WorkspaceConversationActivity::Kind::failed,
         {},
         0,
         widgets::localizedSentence("This project already has an active Codex turn."),
         std::nullopt});
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_TRUE(chinese.startsWith(QString::fromUtf8("智能体因错误停止：")))
        << chinese.toStdString();
    // The general phrase alone could be Chinese while the detail stayed English, so the English
    // words of the detail are searched for as well.
    EXPECT_FALSE(chinese.contains("Codex turn")) << chinese.toStdString();
    EXPECT_EQ(model->conversationActivity()->kind, WorkspaceConversationActivity::Kind::completed);
}

// A turn the runtime had to start in a fresh thread shows the stored notice as a line of its own,
// in the interface's language.
TEST_F(ConversationPanelTest, AFreshThreadNoticeShowsInTheUsersLanguage) {
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    startConnected();
    // The first pass starts its turn in the usual thread. Both turns end without any text from the
    // assistant, so the messages counted below are the two questions and whatever the service adds
    // by itself.
    for (const char* text : {"First", "Second"}) {
        model->setDraft(text);
        model->submitDraft();
        ASSERT_TRUE(
            waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
        runtime()->emit(
            makeEvent(ProjectConversationEventKind::turnCompleted, model->activeRuntimeTurnID()));
        ASSERT_TRUE(waitUntil([&] { return !model->isTurnActive(); }));
        // Put in place at the end of the first pass, so it is the second turn that comes back with
        // another thread ID, "thread-2". That change of thread is what makes the service store the
        // notice.
        runtime()->onStart = [](const agent::RuntimeTurnStartRequest& request) {
            return agent::RuntimeTurnStartResult{
                request.projectID, request.requestID, agent::AgentRuntimeID::codex,
                "thread-2",        "turn-fresh",      std::chrono::system_clock::now()};
        };
    }
    const auto& messages = model->snapshot().messages;
    // Two questions and one notice. The notice stands at index 1, before the second question,
    // because the new thread began with that question.
    ASSERT_EQ(messages.size(), 3U);
    const std::string id = messages[1].id;
    ASSERT_EQ(messages[1].role, ProjectConversationMessageRole::notice);
    QLabel* line = nullptr;
    // The message is in the snapshot before its row exists in the panel, so the label is looked up
    // again at each poll.
    ASSERT_TRUE(waitUntil([&] {
        line = panel.findChild<QLabel*>(QString::fromStdString("message-" + id));
        return line != nullptr;
    }));
    EXPECT_EQ(line->text(), "The agent starts without its earlier context.");
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(line->text(), widgets::localized("workspace.conversation.notice.freshThread"));
    // The comparison above would also hold if the table returned the English sentence for Chinese;
    // this one rules that out.
    EXPECT_NE(line->text(), "The agent starts without its earlier context.");
    localization.setLanguage(widgets::InterfaceLanguage::english);
}

// The failure banner shows the failure's fixed sentences in the interface language, and follows
// a language change while it is shown; a sentence the tables do not hold shows as it is.
TEST_F(ConversationPanelTest, TheFailureBannerReadsInTheInterfaceLanguage) {
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    startConnected();
    // Leaves out empty labels and keeps the order in which the banner holds them: the message
    // comes first and the suggested action, if there is one, last. The checks below rely on
    // front() and back() for that reason.
    const auto bannerTexts = [&] {
        QStringList texts;
        for (const QLabel* label : panel.failureBanner()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    };
    // Set on the model directly, since the banner needs no turn. The failure holds fixed English
    // sentences and is translated when shown, so the same failure can be read in either language
    // without being set again.
    model->setFailure(ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed,
                                                 "The Codex turn failed.", true, false,
                                                 "Restart the Codex connection and retry."));
    ASSERT_TRUE(waitUntil([&] { return panel.failureBanner()->isVisibleTo(&panel); }));
    EXPECT_EQ(bannerTexts(),
              (QStringList{"The Codex turn failed.", "Restart the Codex connection and retry."}));
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(bannerTexts(),
              (QStringList{widgets::localized("failure.agent.codexTurnFailed"),
                           widgets::localized("failure.agent.restartCodexConnectionRetry")}));
    EXPECT_NE(bannerTexts().front(), "The Codex turn failed.");
    // The tables hold no entry for this sentence, so it shows as it is although Chinese is set.
    // With no suggested action the second label is empty and is left out, which leaves a list of
    // one.
    model->setFailure(ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed,
                                                 "Codex stopped.", true, false));
    EXPECT_EQ(bannerTexts(), QStringList{"Codex stopped."});
    // The request Codex never confirmed says what to check in plain words, in both languages.
    const ProjectConversationFailure unconfirmed(
        ProjectConversationFailure::Code::operationOutcomeUnknown,
        "Codex did not confirm whether the request completed before timing out.", false, false,
        "Reconnect Codex, check whether the project already has the change, and retry only if "
        "needed.");
    // Set while Chinese is still the language. Going back to English below must bring up the
    // stored suggestion itself, word for word.
    model->setFailure(unconfirmed);
    EXPECT_EQ(bannerTexts().back(), "请重新连接 Codex，检查项目是否已有这项更改，仅在需要时重试。");
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(bannerTexts().back(), QString::fromStdString(*unconfirmed.suggestedAction));
}

// What Codex reports about a live turn shows in the status line and under the answer, in both
// languages: a retry of the model service over the stale text, a Stop it refused while busy (Stop
// stays), and the streamed text Stop keeps, marked as unfinished.
TEST_F(ConversationPanelTest, RetriesRefusedStopsAndUnfinishedAnswersShowInThePanel) {
    using ActivityKind = WorkspaceConversationActivity::Kind;
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    startConnected();
    model->setDraft("Go");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    const std::string turn = *model->activeRuntimeTurnID();
    // The turn is reported as started before any text arrives, so what follows is judged as
    // happening inside a running turn.
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, turn);
    // Both pieces of text carry this item ID, because the same delta is sent again later. Together
    // they make the one message "Half an answer" that is left after the stop.
    delta.itemID = "item-1";
    delta.text = "Half an ";
    runtime()->emit(delta);
    ASSERT_TRUE(waitUntil([&] { return !model->liveAssistantText().isEmpty(); }));
    // value() throws if there is no activity at all, so a status line that vanished fails the test
    // instead of reading as some kind.
    const auto activityKind = [&] { return model->conversationActivity().value().kind; };
    auto& localization = widgets::Localization::shared();
    // The status line's text in English and, after a change of language, in Chinese.
    const auto statusTexts = [&] {
        // The view is looked up at each call, as another one may stand there by then. Its label is
        // read in both languages with no event in between, so the text has to follow the language
        // by itself; English is set again before returning.
        auto* view = panel.findChild<WorkspaceConversationActivityView*>();
        const QString english = view->titleLabel()->text();
        localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        const QString chinese = view->titleLabel()->text();
        localization.setLanguage(widgets::InterfaceLanguage::english);
        return QStringList{english, chinese};
    };

    // A warning without a retryable failure changes nothing; one with it says Codex retries.
    runtime()->emit(makeEvent(ProjectConversationEventKind::warning, turn));
    // Unlike the bare warning sent just before, this one carries a failure while its turn state
    // stays running. The turn must go on, and only the status line changes.
    auto retry = makeEvent(ProjectConversationEventKind::warning, turn);
    retry.failure = ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed,
                                               "stream disconnected", true, false);
    retry.turnState = ProjectConversationTurnState::running;
    runtime()->emit(retry);
    ASSERT_TRUE(waitUntil([&] { return model->isRetryingModelService(); }));
    EXPECT_EQ(activityKind(), ActivityKind::retrying);
    EXPECT_EQ(statusTexts(),
              (QStringList{"Codex lost its connection to the model service and is retrying…",
                           "Codex 与模型服务的连接中断，正在重试…"}));
    // Text that follows ends the retry.
    delta.text = "answer";
    // The text resumes the same message, so it both ends the retry and completes the words that
    // were streamed before it.
    runtime()->emit(delta);
    ASSERT_TRUE(waitUntil([&] { return !model->isRetryingModelService(); }));
    EXPECT_EQ(activityKind(), ActivityKind::streaming);

    // Codex refuses the interrupt as busy: Stop stays and says it did not take effect.
    runtime()->onInterrupt = [](const agent::RuntimeTurnInterruptRequest& request) {
        // The last member is false: the interrupt was answered but not taken. No error is thrown,
        // so the model has to read the refusal from the result and show it as stopNotYet.
        return agent::RuntimeTurnInterruptResult{request.projectID, request.requestID,
                                                 request.turnID, false};
    };
    auto* stop = panel.composer()->stopButton();
    ASSERT_TRUE(stop->isVisibleTo(&panel));
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->stopDidNotTakeEffect(); }));
    // A refused stop is over, not waiting: the pending flag has to fall again, or the button could
    // not be used for the second try below.
    EXPECT_FALSE(model->cancellationIsPending());
    EXPECT_TRUE(model->isTurnActive());
    EXPECT_TRUE(stop->isVisibleTo(&panel));
    EXPECT_EQ(activityKind(), ActivityKind::stopNotYet);
    EXPECT_EQ(statusTexts(), (QStringList{"Codex is busy and has not stopped yet. Try Stop again.",
                                          "Codex 正忙，尚未停止。请再次点按“停止”。"}));

    // The next Stop is taken; the turn ends cancelled and keeps its streamed text, marked.
    runtime()->onInterrupt = {};
    QTest::mouseClick(stop, Qt::LeftButton);
    // Checked right after the click, before the answer to the second interrupt can have been
    // handled: the old message goes as soon as Stop is pressed again.
    EXPECT_FALSE(model->stopDidNotTakeEffect());
    ASSERT_TRUE(waitUntil([&] { return runtime()->interruptCount() == 2U; }));
    // The host holds the end back for the project lock: the stop says what it waits for.
    auto waiting = makeEvent(ProjectConversationEventKind::warning, turn);
    // The wait is told through a warning, so the turn neither ends nor fails by it; it adds the
    // reason to the status of a stop that is already under way.
    waiting.turnEndWait = agent::RuntimeTurnEndWait::projectLock;
    runtime()->emit(waiting);
    ASSERT_TRUE(waitUntil([&] { return model->conversationActivity()->turnEndWait.has_value(); }));
    EXPECT_EQ(activityKind(), ActivityKind::cancelling);
    EXPECT_EQ(statusTexts(),
              (QStringList{"Stopping… Another program is using the project; waiting for it to "
                           "let go…",
                           "正在停止… 另一个程序正在使用该项目，正在等待它释放…"}));
    auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn);
    // turnCompleted closes cancelled turns as well as completed ones. The turn state is what sets
    // this end apart from an ordinary one.
    ended.turnState = ProjectConversationTurnState::cancelled;
    runtime()->emit(ended);
    QLabel* note = nullptr;
    // The note is part of the stored answer's row, which is built after the end has been handled,
    // so it is searched for until it turns up.
    ASSERT_TRUE(waitUntil([&] {
        note = panel.findChild<QLabel*>(QStringLiteral("answerUnfinished"));
        return note != nullptr && !model->isTurnActive();
    }));
    ASSERT_FALSE(model->snapshot().messages.empty());
    EXPECT_EQ(model->snapshot().messages.back().text, "Half an answer");
    EXPECT_TRUE(model->snapshot().messages.back().unfinished);
    EXPECT_FALSE(model->stopDidNotTakeEffect());
    EXPECT_EQ(activityKind(), ActivityKind::cancelled);
    EXPECT_EQ(note->text(), "The agent stopped before finishing this answer.");
    EXPECT_EQ(note->palette().color(QPalette::WindowText), widgets::Palette::textTertiary());
    // Two different notes can stand under an answer: "answerUnfinished" when the turn was stopped,
    // and "answerCut" when the text reached the stored limit. This short answer must carry the
    // first alone.
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("answerCut")), nullptr);
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chineseNote = note->text();
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(chineseNote, "智能体在完成这条回答前已停止。");

    // The next turn, stopped before Codex named it, waits for nothing the ended turn waited for.
    model->setDraft("Again");
    // Cancelled while the start is still on its way, so there is no turn ID to interrupt yet. What
    // the ended turn waited for must not be carried over, and the status is therefore the plain
    // "Stopping…".
    model->submitDraft();
    ASSERT_TRUE(model->isSubmitting());
    model->cancelActiveTurn();
    EXPECT_EQ(activityKind(), ActivityKind::cancelling);
    EXPECT_FALSE(model->conversationActivity()->turnEndWait.has_value());
    EXPECT_EQ(statusTexts(), (QStringList{"Stopping…", "正在停止…"}));
    // Waits out the submission, so the test does not end with a start under way.
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting(); }));
}

// A turn Codex completed with one message too large to read whole ends completed: no failure
// banner, and the note under the answer reads in the interface language.
TEST_F(ConversationPanelTest, ACompletedTurnsNoteShowsUnderItsAnswerAndIsNoFailure) {
    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(320, 800);
    panel.show();
    startConnected();
    model->setDraft("Go");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    const std::string turn = *model->activeRuntimeTurnID();
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
    auto answer = makeEvent(ProjectConversationEventKind::assistantMessageCompleted, turn);
    answer.itemID = "item-1";
    answer.text = "Moved the phone.";
    runtime()->emit(answer);
    auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn);
    ended.turnState = ProjectConversationTurnState::completed;
    // A failure on a turn whose state is completed. The two together mean a note under the answer:
    // further down neither the model nor the stored turn may hold a failure.
    ended.failure = ProjectConversationFailure(
        ProjectConversationFailure::Code::runtimeProtocolError,
        "Codex sent a message larger than 8 MiB, so part of this turn is not shown.", true, false);
    runtime()->emit(ended);
    const QString english = QStringLiteral(
        "Codex sent a message larger than 8 MiB, so part of this turn is not shown.");
    QLabel* note = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The note is found by its text, not by an object name. The pointer is kept through the
        // change of language below, so the same label has to read itself anew in Chinese.
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            if (label->text() == english) {
                note = label;
            }
        }
        return note != nullptr && !model->isTurnActive();
    }));
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(model->snapshot().turns.back().state, ProjectConversationTurnState::completed);
    EXPECT_FALSE(model->snapshot().turns.back().failure);
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chinese = note->text();
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(chinese, "Codex 发送的消息超过了 8 MiB，因此本轮有部分内容未显示。");
}

// Hands events to receive() directly. No runtime, service or started turn takes part, so the one
// clock that counts is the model's own publishing interval.
TEST_F(ConversationPanelTest, StreamedTextIsPublishedAtABoundedRate) {
    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, "turn");
    delta.text = "a";
    model->receive(delta);
    model->receive(delta);
    // Receiving changes nothing at once. After the spin both pieces appear together, and the
    // revision of 1 shows that they were one publication.
    EXPECT_TRUE(model->liveAssistantText().isEmpty());
    workspace::testing::spin(std::chrono::milliseconds(150));
    EXPECT_EQ(model->liveAssistantText(), "aa");
    EXPECT_EQ(model->liveAssistantPresentationRevision(), 1);
    // With the two characters already there, 40,002 have been received, but the live text stops at
    // 32,768.
    delta.text = std::string(40000, 'x');
    model->receive(delta);
    workspace::testing::spin(std::chrono::milliseconds(150));
    EXPECT_EQ(model->liveAssistantText().size(), 32768);
    // The event has no text of its own here; its arrival alone clears the live text, because the
    // message then belongs to the stored conversation.
    model->receive(makeEvent(ProjectConversationEventKind::assistantMessageCompleted, "turn"));
    EXPECT_TRUE(model->liveAssistantText().isEmpty());
}

// The panel and the turn the service holds never disagree: a panel whose stream ended asks for the
// turn's state, keeps a turn still held live (with Stop) and follows it on a new subscription;
// a batch marked overrun re-reads the stored conversation.
TEST_F(ConversationPanelTest, APanelThatLostItsStreamFollowsTheTurnTheServiceHolds) {
    startConnected();
    model->setDraft("Go");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    const std::string turn = *model->activeRuntimeTurnID();
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
    ASSERT_TRUE(waitUntil([&] {
        return !model->snapshot().turns.empty() &&
               model->snapshot().turns.back().state == ProjectConversationTurnState::running;
    }));

    // Called directly to play a stream that ended by itself. The model lets the old subscription
    // go and makes a new one; when the count is 1 again, it is listening once more. Nobody ended
    // the turn, so it must still be active.
    model->conversationEventStreamDidEnd();
    ASSERT_TRUE(waitUntil([&] { return service->subscriberCount(kProject) == 1; }));
    EXPECT_TRUE(model->isTurnActive());
    EXPECT_FALSE(model->failure());
    // Emitted after the new subscription exists. Had these events come earlier, they would not
    // prove that the model follows the turn on the new stream.
    auto completed = makeEvent(ProjectConversationEventKind::assistantMessageCompleted, turn);
    completed.itemID = "item-1";
    completed.text = "Done.";
    runtime()->emit(completed);
    auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn);
    ended.turnState = ProjectConversationTurnState::completed;
    runtime()->emit(ended);
    ASSERT_TRUE(waitUntil([&] {
        return !model->isTurnActive() && !model->snapshot().messages.empty() &&
               model->snapshot().messages.back().text == "Done.";
    }));
    EXPECT_FALSE(model->failure());

    // Events a stalled window missed are read back from the store.
    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, turn);
    delta.text = "partial";
    model->receive(delta);
    // The second member marks the batch as overrun, and its event list is empty. The partial text
    // received just before is dropped, because the stored conversation now decides, and there the
    // turn has already ended.
    model->receive(agent::ConversationEventStream::Batch{{}, true});
    workspace::testing::spin(std::chrono::milliseconds(150));
    EXPECT_TRUE(model->liveAssistantText().isEmpty());
    EXPECT_FALSE(model->isTurnActive());
}

// A stream that keeps ending while the service holds the turn is followed again a bounded number
// of times, with a growing delay, and then shown as disconnected; an event resets the count.
TEST_F(ConversationPanelTest, AStreamThatKeepsEndingIsFollowedAFewTimesThenShownDisconnected) {
    startConnected();
    model->setDraft("Go");
    model->submitDraft();
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
    const std::string turn = *model->activeRuntimeTurnID();
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
    ASSERT_TRUE(waitUntil([&] {
        return !model->snapshot().turns.empty() &&
               model->snapshot().turns.back().state == ProjectConversationTurnState::running;
    }));
    // The count must be 0 at once, so the old subscription is gone before the new one is waited
    // for. The result is returned and not asserted here, because an ASSERT inside the lambda would
    // leave the lambda and not the test.
    const auto endAndFollow = [&] {
        model->conversationEventStreamDidEnd();
        EXPECT_EQ(service->subscriberCount(kProject), 0u);
        return waitUntil([&] { return service->subscriberCount(kProject) == 1; });
    };
    // Four ends are followed here and five more after the event in between. Nine in a row would be
    // too many: the count starts again at the event, and the sixth end after it is the one that is
    // no longer followed.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_TRUE(endAndFollow()) << attempt;
    }
    // An event on the new subscription starts the count again.
    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, turn);
    delta.text = "Still here";
    runtime()->emit(delta);
    ASSERT_TRUE(waitUntil([&] { return model->liveAssistantText().contains("Still here"); }));
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(endAndFollow()) << attempt;
    }
    // This time no subscription comes back. The model reports a failure and stops calling the turn
    // active, so the panel does not offer Stop for a turn it can no longer hear.
    model->conversationEventStreamDidEnd();
    ASSERT_TRUE(waitUntil([&] { return model->failure().has_value(); }));
    EXPECT_FALSE(model->isTurnActive());
    EXPECT_EQ(service->subscriberCount(kProject), 0u);
}

TEST_F(ConversationPanelTest, AFailedStartPutsTheDraftBack) {
    // The handler is given to the connector through configure, before startConnected(), so the
    // turn's start meets it. It throws where the runtime would refuse.
    provider->configure = [](testing::FakeRuntimeConnector& connector) {
        connector.onStart =
            [](const agent::RuntimeTurnStartRequest&) -> agent::RuntimeTurnStartResult {
            throw ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed, "No.",
                                             true, false);
        };
    };
    startConnected();
    model->setDraft("First");
    model->submitDraft();
    // Typed while the first message is still being submitted, so the failed start finds a newer
    // draft that it could overwrite.
    model->setDraft("Second");
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting(); }));
    // The service recorded the message before the runtime failed: the draft stays as typed.
    EXPECT_EQ(model->draft(), "Second");
    EXPECT_EQ(model->failure()->message, "No.");
    // The message is part of the stored conversation by now; a pending copy left behind would show
    // it twice.
    EXPECT_FALSE(model->pendingUserMessage());
}

TEST_F(ConversationPanelTest, AStartOutlivingItsModelReleasesItsAttachments) {
    // Shared and not captured by reference, since the handler may still be reading it on another
    // thread while the test moves on.
    auto release = std::make_shared<std::atomic<bool>>(false);
    provider->configure = [release](testing::FakeRuntimeConnector& connector) {
        connector.onStart =
            [release](const agent::RuntimeTurnStartRequest&) -> agent::RuntimeTurnStartResult {
            // Holds the start until the test lets go. The limit of 20 s is there so that a run
            // which stops before the release still comes to an end.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!*release && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            throw ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed, "No.",
                                             true, false);
        };
    };
    startConnected();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::filesystem::path file = folder.path() / "picture.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    // The chooser and the preview loader are both replaced, so attaching a file opens no dialog
    // and decodes nothing. The chooser answers at once with the picture saved above.
    model->setFileChooser(
        [file](ProjectConversationAttachmentKind,
               std::function<void(const std::filesystem::path&)> chosen) { chosen(file); });
    model->setPreviewLoader(
        [image](const std::filesystem::path&, ProjectConversationAttachmentKind) { return image; });
    model->chooseAttachment(ProjectConversationAttachmentKind::image);
    ASSERT_TRUE(waitUntil([&] { return model->draftAttachments().size() == 1; }));
    // One record is held for the draft's attachment. It has to reach 0 further down, after the
    // model that made it is gone.
    EXPECT_EQ(attachments->recordCount(), 1u);
    model->setDraft("With a picture");
    model->submitDraft();
    // The start must still be under way here. If it had ended, the reset below would test an idle
    // model and not one that goes in the middle of a submission.
    ASSERT_TRUE(model->isSubmitting());
    model.reset();  // the workspace closes while the start is under way
    *release = true;
    // No model exists at this point, so whoever finishes the failed start has to release the
    // attachment.
    EXPECT_TRUE(waitUntil([&] { return attachments->recordCount() == 0; }));
    // The fixture's destructor closes the model, so there has to be one again.
    model = std::make_unique<WorkspaceConversationModel>(
        kProject, "Launch film", ProjectConversationUseCases::make(service, attachments),
        *providerModel, nullptr, nullptr);
}

// Streams whose last holder, the model's event thread, runs their end on that thread: each end
// waits until the test says the close has returned, and notes whether it had.
class HeldEndStreams final : public ProjectConversationEventObserving {
public:
    // The work is in the deleter: it runs on the thread that drops the last reference and keeps
    // that thread waiting until the close has returned. It uses this object's members, so the
    // object has to outlive its streams, and the test holds it for that reason.
    std::shared_ptr<agent::ConversationEventStream> observeConversationEvents(
        const agent::ObserveProjectConversationEventsRequest&) override {
        auto stream = std::shared_ptr<agent::ConversationEventStream>(
            new agent::ConversationEventStream(), [this](agent::ConversationEventStream* ended) {
                std::unique_lock lock(mutex);
                // Bounded only so that a close that waits for the thread fails, not hangs.
                const bool returned = changed.wait_for(lock, std::chrono::seconds(10),
                                                       [this] { return closeReturned; });
                // Records whether the wait ended by the flag (true) or by the 10 s limit (false).
                // False means that the close was itself waiting for this thread.
                endedAfterTheClose.push_back(returned);
                // Deleted while the lock is held and before the waiters are told. Whoever sees the
                // new entry can therefore rely on the stream being gone.
                delete ended;
                changed.notify_all();
            });
        // The lock is taken after the stream has been made, for the fields alone. The deleter
        // takes the same mutex, but it cannot run before the last reference goes.
        std::lock_guard lock(mutex);
        latest = stream;
        ++made;
        return stream;
    }
    // The flag is set under the mutex, so a deleter that is between testing it and going to sleep
    // cannot miss the change.
    void closeHasReturned() {
        std::lock_guard lock(mutex);
        closeReturned = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    // Weak on purpose: a shared pointer here would make this object the last holder, and the
    // deleter would no longer run on the model's event thread.
    std::weak_ptr<agent::ConversationEventStream> latest;
    int made = 0;
    bool closeReturned = false;
    std::vector<bool> endedAfterTheClose;
};

// The close hands the event thread over instead of waiting for it to end, and the batch the
// thread sent just before reaches no model once the model is gone.
TEST_F(ConversationPanelTest, TheCloseDoesNotWaitForTheEventThread) {
    auto streams = std::make_shared<HeldEndStreams>();
    // The use cases are the usual ones except for the observation of events, which goes to the
    // held streams. Assigning the new model destroys the fixture's first one, which was never
    // started.
    auto useCases = ProjectConversationUseCases::make(service, attachments);
    useCases.observeEvents = streams;
    model = std::make_unique<WorkspaceConversationModel>(kProject, "Launch film", useCases,
                                                         *providerModel, nullptr, nullptr);
    startConnected();
    {
        // The strong reference is confined to this block. Kept any longer, the test could become
        // the last holder and run the waiting deleter on its own thread.
        const auto stream = streams->latest.lock();
        ASSERT_NE(stream, nullptr);
        // The turn ID belongs to no turn of this conversation. The event is there to be in flight
        // when the model goes, not to be shown.
        auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, "turn-late");
        delta.text = "late";
        ASSERT_EQ(stream->yield(delta), agent::ConversationEventStream::YieldResult::enqueued);
        // With room for one event, this returns once the thread has taken the first: its batch
        // is then on its way to the window thread, and the thread waits for it to arrive.
        ASSERT_EQ(stream->yield(delta, std::chrono::seconds(20)),
                  agent::ConversationEventStream::YieldResult::enqueued);
    }
    bool closed = false;
    model->close([&] { closed = true; });
    // Reached only after close() has returned. If the close waited for the event thread, that
    // thread would sit in the deleter until its 10 s were over and would record false.
    streams->closeHasReturned();
    model.reset();
    {
        std::unique_lock lock(streams->mutex);
        // Waits for the deleter's entry and then reads it. The lock is held while front() is read,
        // as the entry was written by another thread.
        ASSERT_TRUE(streams->changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return streams->endedAfterTheClose.size() == 1;
        }));
        EXPECT_TRUE(streams->endedAfterTheClose.front());
    }
    // The thread has ended: what it posted is delivered now, to no model.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // One stream was made in all: closing the model did not lead it to subscribe again.
    EXPECT_EQ(streams->made, 1);
    // The fixture's destructor needs a model to close, and this one uses the ordinary event
    // observation again.
    model = std::make_unique<WorkspaceConversationModel>(
        kProject, "Launch film", ProjectConversationUseCases::make(service, attachments),
        *providerModel, nullptr, nullptr);
}

TEST(ConversationPanelPartsTest, TheImageChooserOffersOnlyDecodableFormats) {
    ensureApplication();
    // A static function, so the filter can be read without a model, a connection or an open
    // dialog.
    const QString images =
        WorkspaceConversationModel::attachmentNameFilter(ProjectConversationAttachmentKind::image);
    EXPECT_FALSE(images.contains("heic", Qt::CaseInsensitive));
    EXPECT_TRUE(images.contains("*.png"));
    // The filter's name is in the interface language; the dialog still finds its patterns.
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString videos =
        WorkspaceConversationModel::attachmentNameFilter(ProjectConversationAttachmentKind::video);
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_TRUE(videos.startsWith(QString::fromUtf8("视频")));
    // The "Name (patterns)" form the dialog reads: ASCII parentheses around the patterns.
    const QRegularExpression form(QStringLiteral("^(.*)\\(([a-zA-Z0-9_.*? ]*)\\)$"));
    // The first group is the shown name and the second the patterns. The second admits ASCII
    // letters, digits, dots, underscores, wildcards and blanks, so full-width Chinese parentheses
    // around the patterns would not match.
    const auto match = form.match(videos);
    ASSERT_TRUE(match.hasMatch()) << videos.toStdString();
    EXPECT_TRUE(match.captured(2).contains("*.mp4"));
}

// The titles of the actions of `menu`, a submenu's title followed by its own titles in brackets
// and a ticked entry marked with "*".
std::vector<std::string> menuOutline(const QMenu& menu) {
    // Calls itself for submenus and puts two spaces before each inner entry, so "  Low*" is a
    // ticked entry one level down. The menu need not be shown. A tick is written before "
    // (disabled)" where an entry has both.
    std::vector<std::string> outline;
    for (const QAction* action : menu.actions()) {
        std::string entry = action->text().toStdString();
        if (action->isChecked()) {
            entry += "*";
        }
        if (!action->isEnabled()) {
            entry += " (disabled)";
        }
        outline.push_back(entry);
        if (action->menu() != nullptr) {
            for (const std::string& inner : menuOutline(*action->menu())) {
                outline.push_back("  " + inner);
            }
        }
    }
    return outline;
}

// The attachment menu shows its header as its first, inert entry; a tile's remove button takes
// clicks in a 28-point square around its 16-point circle.
TEST_F(ConversationPanelTest, TheAttachmentMenuShowsItsHeaderAndRemoveTakesA28PointSquare) {
    startConnected();
    WorkspaceConversationComposer composer(*model);
    composer.resize(320, 160);
    composer.show();
    QMenu* menu = widgets::popupMenu(composer.attachmentButton());
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> outline = menuOutline(*menu);
    // Three entries in all, the header among them.
    ASSERT_EQ(outline.size(), 3u);
    // A reader's press returns at once with the menu showing (no event loop runs inside it).
    QAccessibleInterface* attach =
        QAccessible::queryAccessibleInterface(composer.attachmentButton());
    ASSERT_NE(attach, nullptr);
    ASSERT_NE(attach->actionInterface(), nullptr);
    // Pressed through the accessible interface. A menu run with its own event loop would keep this
    // call from returning until somebody closed the menu, and the check below would not be
    // reached.
    attach->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    menu->close();
    EXPECT_EQ(outline[0],
              widgets::localized("workspace.conversation.attachment.menuTitle").toStdString() +
                  " (disabled)");

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::filesystem::path file = folder.path() / "picture.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    model->setFileChooser(
        [file](ProjectConversationAttachmentKind,
               std::function<void(const std::filesystem::path&)> chosen) { chosen(file); });
    // Returns the small red picture whatever file it is asked for, so the tile's preview does not
    // depend on reading the saved file back.
    model->setPreviewLoader(
        [image](const std::filesystem::path&, ProjectConversationAttachmentKind) { return image; });
    model->chooseAttachment(ProjectConversationAttachmentKind::image);
    ASSERT_TRUE(waitUntil([&] { return model->draftAttachments().size() == 1; }));
    auto* remove = composer.findChild<QToolButton*>(QStringLiteral("removeAttachment"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->size(), QSize(28, 28));
    // Its tile's top-right corner holds it whole.
    const QWidget* tile = remove->parentWidget();
    // topRight() of a QRect is the last point inside it, so a button that sits flush in the corner
    // ends at width - 1 and not at width.
    EXPECT_EQ(remove->geometry().topRight(), QPoint(tile->width() - 1, 0));
    // A live language switch relabels it.
    EXPECT_EQ(remove->accessibleName(), "Remove picture.png");
    // The button already exists when the language changes, so its tool tip and its accessible name
    // have to be renewed in place. The file name inside the name stays as it is.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(remove->toolTip(), QString::fromUtf8("移除"));
    EXPECT_EQ(remove->accessibleName(), QString::fromUtf8("移除 picture.png"));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(remove->toolTip(), "Remove");
    // A click beside the circle, inside the square, removes the attachment.
    QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, QPoint(3, 25));
    // The click at (3, 25) lies near the lower left corner of the 28-point square, well away from
    // a 16-point circle in its middle: from the centre (14, 14) it is 11 points off in both
    // directions.
    EXPECT_TRUE(waitUntil([&] { return model->draftAttachments().empty(); }));
}

// The composer's focused border shows when the prompt takes the focus from the keyboard and goes
// when the focus leaves: the whole card is drawn again each time, its border included.
TEST_F(ConversationPanelTest, TheComposerDrawsItsFocusedBorderWhenTabReachesThePrompt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A second control that can hold the focus. Without it there would be no place for the focus
    // to come from or to go to.
    auto* before = new QLineEdit(&window);
    auto* composer = new WorkspaceConversationComposer(*model, &window);
    layout->addWidget(before);
    layout->addWidget(composer);
    window.resize(340, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // What the composer draws from here on: the union of its painted regions.
    struct PaintedRegion : QObject {
        QRegion region;
        // Collects the regions of the composer's own paint events. Returning false lets the events
        // go on, so the composer still draws.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } painted;
    composer->installEventFilter(&painted);
    // One point in from the left edge, halfway down, stands for the border. A repaint of the
    // editor's area alone would leave this point out of the collected region.
    const QPoint border(1, composer->height() / 2);
    before->setFocus();
    QApplication::processEvents();
    // Emptied after the first show and the focus change have been handled, so that their painting
    // does not count as the answer to Tab.
    painted.region = QRegion();
    // How many stops lie between the field and the prompt is left open, so Tab is pressed until
    // the editor has the focus, at most eight times.
    for (int press = 0; press < 8 && !composer->editor()->hasFocus(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(composer->editor()->hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.region.contains(border); }));
    painted.region = QRegion();
    // The reason is passed as Shift+Tab would give it. The border has to be drawn again on the way
    // out too, or the focused look would stay.
    before->setFocus(Qt::BacktabFocusReason);
    ASSERT_FALSE(composer->editor()->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.region.contains(border); }));
    // painted was declared after the window and is destroyed before it, so the filter is taken off
    // while both still exist.
    composer->removeEventFilter(&painted);
}

// Tab and Shift+Tab leave the prompt for the controls beside it, typing nothing into it: the
// keyboard reaches the composer's buttons and gets back out.
TEST_F(ConversationPanelTest, TabLeavesThePromptWithoutTypingIntoIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* composer = new WorkspaceConversationComposer(*model, &window);
    layout->addWidget(before);
    layout->addWidget(composer);
    window.resize(340, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    composer->editor()->setFocus(Qt::TabFocusReason);
    // Some text is typed first, so that a tab character inserted by mistake would show as a change
    // of it.
    QTest::keyClicks(composer->editor(), "Orbit");
    QTest::keyClick(composer->editor(), Qt::Key_Tab);
    EXPECT_FALSE(composer->editor()->hasFocus());
    EXPECT_EQ(composer->editor()->toPlainText(), "Orbit");
    composer->editor()->setFocus(Qt::TabFocusReason);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so both are given.
    QTest::keyClick(composer->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(composer->editor()->hasFocus());
    EXPECT_EQ(composer->editor()->toPlainText(), "Orbit");
}

// Follows the picker from having no catalogue to being enabled again after a turn. The
// reduced-motion override covers the whole test and is lifted in its last line; with it, the hover
// progress can be compared with 0 and 1 right after an event.
TEST_F(ConversationPanelTest, ModelPickerListsModelsWithTheirEfforts) {
    widgets::Motion::setReducedOverride(true);  // hover changes land at once
    WorkspaceConversationModelPicker picker(*model);
    EXPECT_TRUE(picker.isHidden());  // no catalogue yet
    startConnected();
    // The model's start alone does not promise a catalogue, so loading is asked for and then
    // waited for.
    providerModel->loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model->catalog().empty(); }));
    picker.resize(120, 26);
    picker.show();
    EXPECT_FALSE(picker.isHidden());
    EXPECT_EQ(picker.text(), "Deep");
    EXPECT_EQ(picker.menuOrigin(), QPoint(0, 18));
    // The name is drawn in the secondary text colour, which is translucent: no pixel of the
    // label may be more opaque than it.
    QEvent away(QEvent::Leave);  // no hover background
    QApplication::sendEvent(&picker, &away);
    // The picture starts fully transparent and the window background is left out of the render
    // flags, so the opacity measured below comes from what the picker draws.
    QImage drawn(picker.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    picker.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    int opaquest = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            opaquest = std::max(opaquest, qAlpha(drawn.pixel(x, y)));
        }
    }
    // An empty picture would satisfy the upper limit as well, so something has to have been drawn.
    // The limit itself allows 8 steps out of 255 above the colour's own opacity for rounding.
    EXPECT_GT(opaquest, 0);
    EXPECT_LE(opaquest, qRound(widgets::Palette::textSecondary().alphaF() * 255) + 8);

    const auto outline = [&] {
        // buildMenu() hands its caller a new menu, which the unique_ptr frees. Each outline is
        // thus read from a menu built for the selection of that moment.
        std::unique_ptr<QMenu> menu(picker.buildMenu());
        return menuOutline(*menu);
    };
    // A model without efforts is one entry; the default model's submenu ticks its default effort.
    EXPECT_EQ(outline(), (std::vector<std::string>{"Fast", "Deep", "  EFFORT (disabled)", "  Low",
                                                   "  Medium*"}));
    // The effort is chosen after the model. The menu now ticks this choice in place of the
    // default, and the next step shows that the tick belongs to the selected model only.
    model->selectModel("deep");
    model->selectReasoningEffort("low");
    EXPECT_EQ(outline(), (std::vector<std::string>{"Fast", "Deep", "  EFFORT (disabled)", "  Low*",
                                                   "  Medium"}));
    // Another model selected: Deep's submenu ticks its own default, not the stored effort.
    model->selectModel("fast");
    EXPECT_EQ(outline(), (std::vector<std::string>{"Fast", "Deep", "  EFFORT (disabled)", "  Low",
                                                   "  Medium*"}));
    EXPECT_EQ(picker.text(), "Fast");

    // Choosing an effort of a model that is not the selected one selects both.
    std::unique_ptr<QMenu> menu(picker.buildMenu());
    // The menu has the dark look of the workspace, not the light native one.
    menu->ensurePolished();
    // One pixel near the lower edge of the menu, halfway across, is taken as its surface. A
    // lightness below 80 out of 255 means dark.
    const QImage surface = menu->grab().toImage();
    ASSERT_FALSE(surface.isNull());
    EXPECT_LT(QColor(surface.pixel(surface.width() / 2, surface.height() - 3)).lightness(), 80);
    // Entry 1 of the menu is Deep, and entry 0 of its submenu is the EFFORT heading, so entry 1
    // there is Low, as the outlines above show. "fast" is selected at this moment, so one trigger
    // has to change the model and the effort.
    menu->actions().at(1)->menu()->actions().at(1)->trigger();
    EXPECT_EQ(model->selectedModelID(), "deep");
    EXPECT_EQ(model->selectedReasoningEffort(), "low");

    // The hover background follows the pointer only while the picker is enabled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&picker, &enter);
    EXPECT_EQ(picker.hoverProgress(), 1.0);
    // Sent so that the background goes before the picker is disabled; the progress of 0 checked
    // after that cannot be a leftover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&picker, &leave);
    EXPECT_EQ(picker.hoverProgress(), 0.0);
    picker.setEnabled(false);
    QApplication::sendEvent(&picker, &enter);
    EXPECT_EQ(picker.hoverProgress(), 0.0);

    // The second press of a double click (one that began on Stop, in the place the picker takes
    // when the turn ends) opens no menu; a click does.
    picker.setEnabled(true);
    // Sends press and release as events, so that the press can also be the second one of a double
    // click. The timer fires when the loop next turns, notes a popup and closes it, so one probe
    // leaves no menu open for the next.
    const auto opensMenu = [&](QEvent::Type pressType) {
        bool opened = false;
        QTimer::singleShot(0, &picker, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        const QPointF at(10, 10);
        QMouseEvent press(pressType, at, picker.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&picker, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, picker.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&picker, &release);
        // Runs the timer set above. It has to happen before the lambda returns, because the timer
        // writes to a local variable of it.
        QCoreApplication::processEvents();
        return opened;
    };
    EXPECT_FALSE(opensMenu(QEvent::MouseButtonDblClick));
    // Just enabled (as when a turn ends and the picker takes Stop's place), it ignores a press
    // for a moment: a second press meant for Stop opens nothing.
    EXPECT_TRUE(picker.ignoresPresses());
    EXPECT_FALSE(opensMenu(QEvent::MouseButtonPress));
    // The pause passes by itself. Without this wait the last probe could fall inside it and find
    // the menu closed for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return !picker.ignoresPresses(); }));
    EXPECT_TRUE(opensMenu(QEvent::MouseButtonPress));
    widgets::Motion::setReducedOverride(std::nullopt);
}

// The model menu shows without a nested event loop: the picker going while it shows takes the
// menu with it, and nothing crashes.
TEST_F(ConversationPanelTest, TheModelMenuGoesWithThePickerThatShowedIt) {
    auto picker = std::make_unique<WorkspaceConversationModelPicker>(*model);
    startConnected();
    providerModel->loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model->catalog().empty(); }));
    picker->resize(120, 26);
    picker->show();
    // Searches the application's top-level windows, because the menu is not to be reached through
    // the picker once that is gone.
    const auto shownMenu = []() -> QMenu* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
                return menu;
        return nullptr;
    };
    bool gone = false;
    // Becomes null when the menu is deleted, so the check below can tell a deleted menu from a
    // hidden one.
    QPointer<QMenu> menu;
    // Runs from the event loop, after click() has returned with the menu open. Were the menu run
    // inside click(), this would destroy the picker underneath its own handler.
    QTimer::singleShot(0, [&] {
        menu = shownMenu();
        picker.reset();
        gone = true;
    });
    picker->click();
    ASSERT_TRUE(waitUntil([&] { return gone; }));
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(shownMenu(), nullptr);
}

// The attachment file dialog shows without a nested event loop: the workspace closing while it
// shows closes it, and a file chosen there reaches no model that went.
TEST_F(ConversationPanelTest, TheAttachmentDialogGoesWithTheModelThatOpenedIt) {
    // The real file dialog is used here: no chooser is set on the model, unlike in the other
    // attachment tests.
    startConnected();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::filesystem::path file = folder.path() / "picture.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    const auto shownDialog = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    };
    bool closed = false;
    QPointer<QFileDialog> dialog;
    // Set before the dialog is asked for, so that it would fire even if the dialog kept the call
    // from returning.
    QTimer::singleShot(0, [&] {
        dialog = shownDialog();
        model.reset();  // the workspace closes with the dialog open
        // Should the dialog outlive the model, a real file is chosen in it, so that a call back
        // into the destroyed model would happen here. The record count of 0 at the end shows that
        // no attachment was made.
        if (dialog && dialog->isVisible()) {
            dialog->selectFile(QString::fromStdString(file.string()));
            // accept() is public in QDialog but not in QFileDialog, hence the cast to the base
            // class.
            static_cast<QDialog*>(dialog.data())->accept();
        }
        closed = true;
    });
    model->chooseAttachment(ProjectConversationAttachmentKind::image);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // The dialog may be deleted later than it is closed, so the pointer is waited for and not read
    // at once.
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(attachments->recordCount(), 0u);
    model = std::make_unique<WorkspaceConversationModel>(
        kProject, "Launch film", ProjectConversationUseCases::make(service, attachments),
        *providerModel, nullptr, nullptr);
}

TEST(ConversationPanelPartsTest, ModelPickerEffortTitles) {
    // Case does not matter, and "_" and "-" count alike: XHIGH, Very_High and very-high share one
    // title. A name without a title of its own is split at the underscore and capitalised, so
    // "ultra_fast" becomes "Ultra Fast".
    const std::vector<std::pair<QString, QString>> cases{
        {"minimal", "Minimal"},     {"LOW", "Low"},
        {"medium", "Medium"},       {"High", "High"},
        {"XHIGH", "Very high"},     {"Very_High", "Very high"},
        {"very-high", "Very high"}, {"ultra_fast", "Ultra Fast"},
        {"sUPER", "Super"},
    };
    for (const auto& [effort, title] : cases) {
        EXPECT_EQ(WorkspaceConversationModelPicker::effortTitle(effort), title)
            << effort.toStdString();
    }
    // The stored effort counts when its model is the selected one and lists it: "low" does.
    // "xhigh" is not in the list, and in the next case another model is selected, so both fall
    // back to the default "high", although the list does not name it.
    const agent::AgentRuntimeModel deep{
        "deep", "Deep", false, false, "high", {{"low", std::nullopt}, {"medium", std::nullopt}},
        {}};
    using Picker = WorkspaceConversationModelPicker;
    EXPECT_EQ(Picker::effectiveReasoningEffort(deep, "deep", "low"), "low");
    EXPECT_EQ(Picker::effectiveReasoningEffort(deep, "deep", "xhigh"), "high");
    EXPECT_EQ(Picker::effectiveReasoningEffort(deep, "other", "low"), "high");
    agent::AgentRuntimeModel noDefault = deep;
    // Without a default the first effort in the list, "low", is taken; with an empty list as well,
    // there is no effort at all.
    noDefault.defaultReasoningEffort.reset();
    EXPECT_EQ(Picker::effectiveReasoningEffort(noDefault, std::nullopt, std::nullopt), "low");
    noDefault.supportedReasoningEfforts.clear();
    EXPECT_EQ(Picker::effectiveReasoningEffort(noDefault, std::nullopt, std::nullopt),
              std::nullopt);
}

// Every block of a document with its formats and its runs with theirs, for comparing documents.
struct DocumentRun {
    QString text;
    QTextCharFormat format;
    // Memberwise comparison, so two runs differ when their text is the same but a font weight or a
    // link is not.
    friend bool operator==(const DocumentRun&, const DocumentRun&) = default;
};
struct DocumentBlock {
    QTextBlockFormat format;
    std::vector<DocumentRun> runs;
    friend bool operator==(const DocumentBlock&, const DocumentBlock&) = default;
};
// Qt splits a block into fragments where the character format changes. Equal results therefore
// mean equal text, equal block formats and the same run boundaries. Everything is copied, so a
// result outlives later changes of its document.
std::vector<DocumentBlock> documentBlocks(const QTextDocument& document) {
    std::vector<DocumentBlock> blocks;
    // Walks the blocks by next() until one is invalid, which is how Qt marks the end. An empty
    // document still has one block, so its list is not empty.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        DocumentBlock entry{block.blockFormat(), {}};
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            entry.runs.push_back({run.fragment().text(), run.fragment().charFormat()});
        }
        blocks.push_back(std::move(entry));
    }
    return blocks;
}

TEST(ConversationPanelPartsTest, MarkdownViewWritesBlocksWithTheirFormats) {
    ensureApplication();
    const QString source = QStringLiteral(
        "# Plan\n\nMove the **phone** and see [the guide](https://example.com/a?b=1&c=2).\n\n"
        "- keep it *dark* & `calm`\n  - deeper <tag>\n\n1. first\n\n> a quote\n\n"
        "```\nline 1\n  line 2\n```\n\n---\n\nend ~~old~~ text");
    WorkspaceConversationMarkdownView view(true);
    view.setSource(source);
    const QTextDocument& document = *view.document();
    // One block each for the heading, the paragraph, the two bullets, the numbered item, the
    // quote, the code, the divider and the last paragraph. The two code lines share a block,
    // joined by a line separator, and the divider is a block without text.
    ASSERT_EQ(document.blockCount(), 9);
    // The markers belong to the text and end in a no-break space. Some literals are written in two
    // pieces because a hexadecimal escape would swallow a following letter that is itself a
    // hexadecimal digit, such as the "de" of "deeper".
    const QStringList expected{
        "Plan",
        "Move the phone and see the guide.",
        QString::fromUtf8("\xE2\x80\xA2\xC2\xA0keep it dark & calm"),
        QString::fromUtf8("\xE2\x80\xA2\xC2\xA0"
                          "deeper <tag>"),
        QString::fromUtf8("1.\xC2\xA0"
                          "first"),
        QString::fromUtf8("\xE2\x96\x8E"
                          "a quote"),
        QStringLiteral("line 1") + QChar(QChar::LineSeparator) + QStringLiteral("  line 2"),
        QString(),
        QStringLiteral("end old text"),
    };
    for (int index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(document.findBlockByNumber(index).text(), expected[index]) << index;
    }
    // Taken once as copies, so the formats below can be read by index without walking the document
    // again.
    const auto blocks = documentBlocks(document);
    EXPECT_EQ(blocks[0].runs.front().format.fontWeight(), QFont::DemiBold);
    const auto& paragraph = blocks[1].runs;
    // The five runs are "Move the ", "phone", " and see ", "the guide" and the full stop, so the
    // bold word has index 1 and the link index 3.
    ASSERT_EQ(paragraph.size(), 5u);
    EXPECT_EQ(paragraph[1].text, "phone");
    EXPECT_EQ(paragraph[1].format.fontWeight(), QFont::Bold);
    EXPECT_EQ(paragraph[3].text, "the guide");
    EXPECT_TRUE(paragraph[3].format.isAnchor());
    // The address comes through with its "&" unchanged, neither escaped nor cut at the first
    // parameter.
    EXPECT_EQ(paragraph[3].format.anchorHref(), "https://example.com/a?b=1&c=2");
    EXPECT_TRUE(blocks[2].runs.back().format.fontFixedPitch());  // the code span
    EXPECT_GT(blocks[3].format.leftMargin(), blocks[2].format.leftMargin());
    // The marker hangs before the text, right-aligned against it.
    EXPECT_LT(blocks[2].format.textIndent(), 0);
    // The marker hangs to the left by a negative indent, and -20 limits how far it may reach into
    // the margin.
    EXPECT_GE(blocks[2].format.textIndent(), -20);
    EXPECT_TRUE(blocks[6].format.nonBreakableLines());
    EXPECT_TRUE(blocks[7].format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    // The last paragraph has the runs "end ", "old" and " text"; the middle one is struck out.
    EXPECT_TRUE(blocks[8].runs[1].format.fontStrikeOut());
    EXPECT_EQ(blocks[0].format.topMargin(), 0);
    EXPECT_EQ(blocks[1].format.topMargin(), 8);

    // Line breaks and entities inside one style stay one run; a style change starts another.
    WorkspaceConversationMarkdownView breaks(true);
    // Two blanks before the line end make a hard break, while the next line simply ends. Both turn
    // into a line separator, and neither of them starts a new run.
    breaks.setSource(QStringLiteral("one & two  \nthree\n*four* <five>"));
    const auto broken = documentBlocks(*breaks.document());
    ASSERT_EQ(broken.size(), 1u);
    ASSERT_EQ(broken[0].runs.size(), 3u);
    const QChar separator(QChar::LineSeparator);
    EXPECT_EQ(broken[0].runs[0].text,
              QStringLiteral("one & two") + separator + QStringLiteral("three") + separator);
    EXPECT_EQ(broken[0].runs[1].text, "four");
    EXPECT_TRUE(broken[0].runs[1].format.fontItalic());
    EXPECT_EQ(broken[0].runs[2].text, " <five>");
    // The run after the italic word has exactly the format of the first one, so nothing of the
    // style spills over.
    EXPECT_EQ(broken[0].runs[2].format, broken[0].runs[0].format);

    // A streamed answer: each longer source keeps the unchanged blocks and ends as a fresh build.
    WorkspaceConversationMarkdownView streamed(false);
    // The cuts fall at awkward places: 10 characters end inside the word "Move", and 60 end inside
    // the address of the link. Half-written markup must look the same whether it was reached step
    // by step or written at once.
    for (const qsizetype length : {qsizetype(10), qsizetype(60), qsizetype(120), source.size()}) {
        streamed.setSource(source.left(length));
        WorkspaceConversationMarkdownView fresh(false);
        fresh.setSource(source.left(length));
        EXPECT_EQ(documentBlocks(*streamed.document()), documentBlocks(*fresh.document()))
            << length;
    }
    // The comparisons above would also hold if each step rewrote the whole document; a count above
    // 0 shows that blocks were carried over.
    EXPECT_GT(streamed.keptBlockCount(), 0u);
    // A shorter or different source replaces what no longer matches.
    streamed.setSource(QStringLiteral("Just this."));
    EXPECT_EQ(streamed.keptBlockCount(), 0u);
    EXPECT_EQ(streamed.document()->toPlainText(), "Just this.");
    // An empty source has to clear the view too, and not leave the last text standing.
    streamed.setSource(QString());
    EXPECT_EQ(streamed.document()->toPlainText(), QString());
}

// A code line wider than the panel is not cut off: the code block scrolls sideways inside its
// box, within its overflow, while paragraphs and plain vertical wheel turns stay put.
TEST(ConversationPanelPartsTest, LongCodeLinesScrollSidewaysInTheirBlock) {
    ensureApplication();
    // 173 characters in one line, far more than a view of 240 points can show, so the block is
    // sure to have something to scroll.
    const QString longLine = QStringLiteral("let value = ") + QString(160, QChar(u'x')) + ";";
    for (const bool selectable : {true, false}) {
        WorkspaceConversationMarkdownView view(selectable);
        view.setSource(QStringLiteral("Intro text.\n\n```\n") + longLine + "\n```");
        view.resize(240, 100);
        view.show();
        // Block 0 is the introduction and block 1 the code; codeBlockOffset() takes the same
        // numbers.
        const QTextBlock code = view.document()->findBlockByNumber(1);
        const QRectF box = view.document()->documentLayout()->blockBoundingRect(code);
        // The code sits 8 points inside its box.
        EXPECT_EQ(box.left(), 8) << selectable;
        // Halfway down the code box and 20 points in from the left. The same point serves for the
        // wheel events and for hitTest, so the two can be compared.
        const QPointF inCode(20, box.center().y());
        const QPointF inIntro(20, view.document()
                                      ->documentLayout()
                                      ->blockBoundingRect(view.document()->firstBlock())
                                      .center()
                                      .y());
        // An angle of 120 is one notch of an ordinary wheel, and negative values scroll down or to
        // the right. The event goes to the viewport, where a scroll area receives its wheel
        // events.
        const auto wheel = [&](QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view.viewport(), &event);
        };
        // The text position under the pointer before any scrolling. After it the same point has to
        // give a later one, or the text would be hit at another place than where it is drawn.
        const int leftBefore = view.document()->documentLayout()->hitTest(inCode, Qt::FuzzyHit);

        wheel(inCode, QPoint(0, -120), Qt::NoModifier);  // a plain vertical turn
        EXPECT_EQ(view.codeBlockOffset(1), 0) << selectable;
        wheel(inIntro, QPoint(-120, 0), Qt::NoModifier);  // sideways over a paragraph
        EXPECT_EQ(view.codeBlockOffset(0), 0) << selectable;

        wheel(inCode, QPoint(-120, 0), Qt::NoModifier);
        const qreal first = view.codeBlockOffset(1);
        EXPECT_GT(first, 0) << selectable;
        // With Shift held, a vertical turn counts as a sideways one: this event has no horizontal
        // part, and the offset still grows.
        wheel(inCode, QPoint(0, -120), Qt::ShiftModifier);
        EXPECT_GT(view.codeBlockOffset(1), first) << selectable;
        // What lies under the pointer is the text scrolled there.
        EXPECT_GT(view.document()->documentLayout()->hitTest(inCode, Qt::FuzzyHit), leftBefore)
            << selectable;
        // Scrolled to the end, the line's end shows at the box's right edge and no further.
        for (int turn = 0; turn < 100; ++turn) {
            // A hundred notches are meant to be more than the overflow, so the block comes to rest
            // at its limit.
            wheel(inCode, QPoint(-120, 0), Qt::NoModifier);
        }
        const int atRightEdge = view.document()->documentLayout()->hitTest(
            QPointF(view.document()->textWidth() - 1, box.center().y()), Qt::FuzzyHit);
        // length() counts the block's separator, so the last position of the line is one less. The
        // hit may fall on either side of the last character, which is why a difference of one is
        // allowed.
        const int lineEnd = code.position() + code.length() - 1;
        EXPECT_GE(atRightEdge, lineEnd - 1) << selectable;
        EXPECT_LE(atRightEdge, lineEnd) << selectable;
        for (int turn = 0; turn < 100; ++turn) {
            // Turned back as often as it was turned forward, the offset has to stop at exactly 0
            // and not run past the line's start.
            wheel(inCode, QPoint(120, 0), Qt::NoModifier);
        }
        EXPECT_EQ(view.codeBlockOffset(1), 0) << selectable;
    }
}

// A long answer is measured where it is drawn and refined on later turns: the refined height is
// the one a full measure gives, a link far down answers before then, and text streamed onto the
// end re-measures only the last block.
// Numbered items of one and two digits start their text at the same place, their markers
// ending together before it; the divider is the faint separator colour.
TEST(ConversationPanelPartsTest, MarkdownNumbersLineUpAndTheDividerIsFaint) {
    ensureApplication();
    WorkspaceConversationMarkdownView view(true);
    view.setSource(QStringLiteral("9. nine\n10. ten\n- bullet\n\n---\n\nafter"));
    view.resize(320, 300);
    view.show();
    QApplication::processEvents();
    const QTextDocument& document = *view.document();
    // The x where each item's text begins on its first line.
    const auto textStart = [&](int blockNumber) {
        // Adds the left margin, the negative indent and the width of the marker up to and
        // including its no-break space. When the marker hangs exactly against the text, the last
        // two cancel out and the sum is the left margin, which is checked below.
        const QTextBlock block = document.findBlockByNumber(blockNumber);
        const QTextBlockFormat format = block.blockFormat();
        return format.leftMargin() + format.textIndent() +
               QFontMetricsF(block.charFormat().font().resolve(document.defaultFont()))
                   .horizontalAdvance(block.text().left(block.text().indexOf(QChar(0xA0)) + 1));
    };
    // "9." is narrower than "10.", so with a plain indent the two texts would start at different
    // places. Half a point is allowed for rounding.
    EXPECT_NEAR(textStart(0), textStart(1), 0.5);
    EXPECT_NEAR(textStart(0), textStart(2), 0.5);
    EXPECT_GE(document.findBlockByNumber(0).blockFormat().leftMargin(), 20);
    EXPECT_NEAR(textStart(0), document.findBlockByNumber(0).blockFormat().leftMargin(), 0.5);

    // The divider is drawn in the separator colour at 55 %, not as a bright line.
    QImage picture(view.viewport()->size(), QImage::Format_ARGB32);
    // A black ground, so that any light in the column measured below comes from the divider.
    picture.fill(Qt::black);
    view.viewport()->render(&picture);
    // Follows one column of pixels down through the middle of the divider's block and keeps the
    // brightest. The view is not scrolled, so positions in the document and in the picture agree.
    const int brightest = [&] {
        int value = 0;
        const QTextBlock divider = document.findBlockByNumber(3);
        const QRectF area = document.documentLayout()->blockBoundingRect(divider);
        for (int y = int(area.top()); y <= int(area.bottom()); ++y)
            value = std::max(value, qGray(picture.pixel(int(area.center().x()), y)));
        return value;
    }();
    EXPECT_GT(brightest, 0) << "the divider is drawn";
    // A white line would reach 255; the limit of 160 lies well below that, while the check before
    // it makes sure that a line is there at all.
    EXPECT_LT(brightest, 160) << "the divider is faint";
}

TEST(ConversationPanelPartsTest, MarkdownViewLaysOutLongAnswersLazily) {
    ensureApplication();
    QString source;
    // Grows by whole sections until it has passed 40,000 characters. The section number stands in
    // the headings and links, so no two sections are the same text; arg() fills in each %1 of the
    // pattern.
    for (int section = 1; source.size() < 40000; ++section) {
        source += QStringLiteral(
                      "## Step %1\n\nThe camera moves **slowly** around the phone; see "
                      "[the guide](https://example.com/%1).\n\n- keep it dark\n\n"
                      "```\ncamera.orbit(30)\nwait(2)\n```\n\n")
                      .arg(section);
    }
    source += QStringLiteral("Last [link](https://example.com/last)");
    WorkspaceConversationMarkdownView lazy(true);
    lazy.setSource(source);
    // Returns before the whole text has been laid out. Blocks that were not measured yet count
    // with an estimate, and isMeasuring() says that work is left for later turns of the loop.
    const int estimated = lazy.heightForWidth(288);
    EXPECT_TRUE(lazy.isMeasuring());
    EXPECT_GT(estimated, 0);

    const QTextBlock last = lazy.document()->lastBlock();
    // Asked while the measuring is still under way. The point 45 to the right and 8 down from the
    // block's corner falls on the word "link", so its address must be known already.
    const QRectF lastRect = lazy.document()->documentLayout()->blockBoundingRect(last);
    EXPECT_EQ(lazy.document()->documentLayout()->anchorAt(lastRect.topLeft() + QPointF(45, 8)),
              "https://example.com/last");

    ASSERT_TRUE(waitUntil([&] { return !lazy.isMeasuring(); }, std::chrono::seconds(10)));
    // The yardstick: a second view with the same text and width that is measured in one go by
    // measureAll().
    WorkspaceConversationMarkdownView eager(true);
    eager.setSource(source);
    eager.heightForWidth(288);
    static_cast<MarkdownDocumentLayout*>(eager.document()->documentLayout())->measureAll();
    EXPECT_EQ(lazy.heightForWidth(288), eager.heightForWidth(288));
    // A block's place depends on the heights of the blocks above it, so a wrong height anywhere
    // would show in the last one.
    for (const int number : {0, 7, lazy.document()->blockCount() - 1}) {
        const QTextBlock block = lazy.document()->findBlockByNumber(number);
        EXPECT_EQ(lazy.document()->documentLayout()->blockBoundingRect(block),
                  eager.document()->documentLayout()->blockBoundingRect(
                      eager.document()->findBlockByNumber(number)))
            << number;
    }

    // Asking again at the width it has (a text edit does at each change of its width) keeps
    // every measure; a new font measures again, kept streamed lines too.
    lazy.document()->setTextWidth(288);
    EXPECT_FALSE(lazy.isMeasuring());
    WorkspaceConversationMarkdownView streamed(false);
    streamed.setSource(source.left(3000));
    // The height in the old font is kept, as the larger font has to give more. The second view
    // gets the font before its text, so equal heights mean that no line kept its old measure.
    const int before = streamed.heightForWidth(288);
    QFont larger = streamed.document()->defaultFont();
    larger.setPixelSize(30);
    streamed.document()->setDefaultFont(larger);
    WorkspaceConversationMarkdownView large(false);
    large.document()->setDefaultFont(larger);
    large.setSource(source.left(3000));
    EXPECT_GT(streamed.heightForWidth(288), before);
    EXPECT_EQ(streamed.heightForWidth(288), large.heightForWidth(288));

    // The address of the first block's layout is remembered. After text has been added at the end
    // it must be the same object with as many lines, which shows that the block was not laid out
    // anew.
    const QTextLayout* first = lazy.document()->firstBlock().layout();
    const int firstLines = first->lineCount();
    lazy.setSource(source + QStringLiteral(" and more words"));
    // Right after the change nothing is left to measure: the added words were dealt with inside
    // setSource().
    EXPECT_FALSE(lazy.isMeasuring());
    EXPECT_EQ(lazy.document()->firstBlock().layout(), first);
    EXPECT_EQ(first->lineCount(), firstLines);
    EXPECT_GT(lazy.heightForWidth(288), 0);
    EXPECT_EQ(lazy.document()->lastBlock().text(), "Last link and more words");
}

// A streamed paragraph keeps its settled lines and lays out only from its last line on, and is
// drawn, measured and hit exactly as the same text written at once; text the lines cannot be
// kept for (right-to-left) is laid out whole.
TEST(ConversationPanelPartsTest, StreamedParagraphsLayOutOnlyTheirLastLines) {
    ensureApplication();
    struct Case {
        const char* name;
        QString source;
        bool keepsLines;
    };
    // One long paragraph of bold words, links and code spans. Its sentences are numbered, so the
    // text does not repeat exactly and a line kept at the wrong place would show.
    QString words;
    for (int index = 0; words.size() < 1400; ++index) {
        words += QStringLiteral(
                     "The camera moves **slowly** around phone %1, see "
                     "[the guide](https://example.com/%1) and `orbit` it. ")
                     .arg(index);
    }
    const std::vector<Case> cases{
        {"paragraph", QStringLiteral("# Plan\n\n") + words, true},
        {"list item", QStringLiteral("- ") + words, true},
        {"right to left", QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ") + words, false},
    };
    constexpr int kWidth = 288;
    // Draws the document white on black at its full height. A difference in a glyph, a place or
    // the height makes the two pictures unequal.
    const auto image = [&](WorkspaceConversationMarkdownView& view) {
        QImage picture(kWidth, view.heightForWidth(kWidth), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        view.document()->drawContents(&painter);
        return picture;
    };
    for (const auto& test : cases) {
        WorkspaceConversationMarkdownView streamed(false);
        streamed.resize(kWidth, 100);
        // Asked before any text is there, so the width is known from the first step on and later
        // steps have lines that they can keep.
        streamed.heightForWidth(kWidth);
        auto* layout = static_cast<MarkdownDocumentLayout*>(streamed.document()->documentLayout());
        int step = 0;
        // Steps of 23 characters let the cuts fall inside words, style marks, links and code spans
        // in turn. The count of shaped characters is checked at each step past 400, the costly
        // comparison with a fresh view at one step in nine.
        for (qsizetype length = 40; length < test.source.size(); length += 23, ++step) {
            streamed.setSource(test.source.left(length));
            if (length > 400) {
                // The block's length includes its separator, hence the - 1 below. Past 400
                // characters of source a paragraph laid out whole would shape far more than the
                // 200 allowed for kept lines.
                const int paragraph = static_cast<int>(streamed.document()->lastBlock().length());
                if (test.keepsLines) {
                    EXPECT_LT(layout->lastShapedCharacters(), 200) << test.name << " " << length;
                } else {
                    EXPECT_GE(layout->lastShapedCharacters(), paragraph - 1) << test.name;
                }
            }
            if (step % 9 != 0) {
                continue;
            }
            // Written at once into the block's own layout.
            WorkspaceConversationMarkdownView fresh(true);
            // The view that is compared with gets the same prefix in a single call, so it has no
            // earlier lines to keep.
            fresh.setSource(test.source.left(length));
            ASSERT_EQ(streamed.heightForWidth(kWidth), fresh.heightForWidth(kWidth))
                << test.name << " " << length;
            EXPECT_EQ(image(streamed), image(fresh)) << test.name << " " << length;
            const QAbstractTextDocumentLayout* a = streamed.document()->documentLayout();
            const QAbstractTextDocumentLayout* b = fresh.document()->documentLayout();
            const QTextBlock last = streamed.document()->lastBlock();
            EXPECT_EQ(a->blockBoundingRect(last),
                      b->blockBoundingRect(fresh.document()->lastBlock()))
                << test.name << " " << length;
            // A grid 31 across and 7 down meets the text, the ends of lines and the space between
            // them. Exact hits may find nothing at a point, fuzzy ones look for the nearest place,
            // and both have to agree.
            for (int y = 2; y < fresh.heightForWidth(kWidth); y += 7) {
                for (int x = 0; x < kWidth; x += 31) {
                    for (const auto accuracy : {Qt::ExactHit, Qt::FuzzyHit}) {
                        ASSERT_EQ(a->hitTest(QPointF(x, y), accuracy),
                                  b->hitTest(QPointF(x, y), accuracy))
                            << test.name << " " << length << " at " << x << "," << y;
                    }
                    ASSERT_EQ(a->anchorAt(QPointF(x, y)), b->anchorAt(QPointF(x, y)));
                }
            }
        }
    }
}

// Streamed text repaints the lines it changed, not the transcript; a step that adds a line
// scrolls by shifting the pixels already drawn.
TEST_F(ConversationPanelTest, StreamedTextRepaintsOnlyItsChangedLines) {
    WorkspaceConversationTranscript transcript(*model);
    transcript.resize(320, 600);
    transcript.show();
    struct PaintedArea final : QObject {
        qint64 area = 0;
        // Adds up the rectangles of each paint event, so an area painted twice counts twice. The
        // event is passed on, and the transcript still draws.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                    area += static_cast<qint64>(rect.width()) * rect.height();
                }
            }
            return false;
        }
    } painted;
    // Put on the widget inside the scroll area and not on the transcript itself, because the rows
    // are drawn there.
    transcript.widget()->installEventFilter(&painted);
    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, "turn");
    // Publishes at once instead of waiting for the model's interval, so that one call is one
    // visible step. The short spin lets the painting happen before the area is read.
    const auto stream = [&](const char* text) {
        delta.text = text;
        model->receive(delta);
        model->publishBufferedLiveAssistantText();
        workspace::testing::spin(std::chrono::milliseconds(20));
    };
    for (int index = 0; index < 160; ++index) {
        stream("More streamed words, ");  // taller than the transcript
    }
    ASSERT_GT(transcript.verticalScrollBar()->maximum(), 0);
    const qint64 viewportArea =
        static_cast<qint64>(transcript.viewport()->width()) * transcript.viewport()->height();
    int sameHeightSteps = 0;
    int lineSteps = 0;
    for (int index = 0; index < 48; ++index) {
        // The height before the step tells afterwards whether the new words began another line.
        const int height = transcript.liveAssistantView()->height();
        painted.area = 0;
        stream("a ");
        EXPECT_GT(painted.area, 0);
        if (transcript.liveAssistantView()->height() == height) {
            ++sameHeightSteps;
            // A step within the last line may repaint less than a quarter of the viewport. A step
            // that adds a line has to move the whole text up and is allowed a half, still less
            // than a full repaint.
            EXPECT_LT(painted.area, viewportArea / 4) << painted.area << " of " << viewportArea;
        } else {
            // A new line scrolls the transcript by shifting what it showed.
            ++lineSteps;
            EXPECT_LT(painted.area, viewportArea / 2) << painted.area << " of " << viewportArea;
        }
    }
    // Both kinds of step must have occurred, or one of the limits above was not tried. Of the 48
    // steps more than half have to stay within their line.
    EXPECT_GT(sameHeightSteps, 24);
    EXPECT_GT(lineSteps, 0);
    // What the window shows after the shifted scrolls is what a full repaint draws (the
    // activity line animates between the two pictures, so it is left out).
    QImage shown = transcript.screen()
                       ->grabWindow(transcript.winId())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
    QImage drawn = transcript.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), drawn.size());
    if (auto* activity = transcript.findChild<WorkspaceConversationActivityView*>();
        activity != nullptr && activity->isVisible()) {
        // The same rectangle is blacked out in both pictures, so the moving activity line cannot
        // make them differ. It is mapped to the transcript, because both pictures start at its
        // corner.
        const QRect area(activity->mapTo(&transcript, QPoint()), activity->size());
        for (QImage* image : {&shown, &drawn}) {
            QPainter painter(image);
            painter.fillRect(area, Qt::black);
        }
    }
    EXPECT_TRUE(shown == drawn);
    EXPECT_TRUE(transcript.followsOutput());
    // Still at the very bottom after 208 steps: following the output must not lag behind the
    // growing text.
    EXPECT_EQ(transcript.verticalScrollBar()->value(), transcript.verticalScrollBar()->maximum());
}

// Several answers at the longest length in a column whose width changes: each width change lays
// each answer out once at most, heights asked at other widths come from the views' caches, and
// once measured the window thread is idle (no layout asks for another).
TEST_F(ConversationPanelTest, LongAnswersLayOutOncePerWidthAndLeaveTheThreadIdle) {
    startConnected();
    QString answer;
    for (int section = 1; answer.size() < 31000; ++section) {
        answer += QStringLiteral(
                      "## Part %1\n\nThe camera circles the **phone** while the light warms; see "
                      "[the notes](https://example.com/%1) and keep the `orbit` slow so the "
                      "reflections read well on the glass.\n\n- ease in\n- ease out\n\n"
                      "```\ncamera.orbit(%1)\n```\n\n")
                      .arg(section);
    }
    // Cut to the longest length that is stored, so the message keeps exactly this text. The views
    // are found further down by comparing their source with it.
    answer.truncate(Bounds::kMaximumMessageCharacters);
    constexpr int kAnswers = 4;
    for (int index = 0; index < kAnswers; ++index) {
        model->setDraft("Go");
        model->submitDraft();
        ASSERT_TRUE(
            waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
        const std::string turn = *model->activeRuntimeTurnID();
        runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
        auto completed = makeEvent(ProjectConversationEventKind::assistantMessageCompleted, turn);
        // Each answer has an item ID of its own; the four texts are the same, so the ID is what
        // tells them apart.
        completed.itemID = "item-" + std::to_string(index);
        completed.text = answer.toStdString();
        runtime()->emit(completed);
        auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn);
        ended.turnState = ProjectConversationTurnState::completed;
        runtime()->emit(ended);
        // Each turn adds a question and an answer, so two messages are expected after the first
        // pass and eight after the fourth.
        ASSERT_TRUE(waitUntil([&] {
            return !model->isTurnActive() &&
                   model->snapshot().messages.size() == std::size_t(2 * (index + 1));
        }));
    }

    struct LayoutRequests final : QObject {
        int count = 0;
        // Installed on the application, it sees the events of all objects on the main thread, so a
        // layout request posted by any widget of the transcript is counted.
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } requests;
    QApplication::instance()->installEventFilter(&requests);
    WorkspaceConversationTranscript transcript(*model);
    transcript.resize(300, 500);
    transcript.show();
    // Looked up afresh at each call. The rows are built over several turns of the loop, so a list
    // kept from the start would be too short.
    const auto views = [&] {
        std::vector<WorkspaceConversationMarkdownView*> answers;
        for (auto* view : transcript.findChildren<WorkspaceConversationMarkdownView*>()) {
            if (view->markdown() == answer) {
                answers.push_back(view);
            }
        }
        return answers;
    };
    // Two things have to hold: all four answers are there, and none of them is still measuring.
    // none_of on its own would be true for an empty list.
    const auto settled = [&] {
        const auto shown = views();
        return shown.size() == std::size_t(kAnswers) &&
               std::none_of(shown.begin(), shown.end(),
                            [](auto* view) { return view->isMeasuring(); });
    };
    // The stored rows are built newest first, a few milliseconds a turn: the first turn holds the
    // newest answer, the older rows follow on later turns, each in its place.
    EXPECT_TRUE(transcript.isBuildingRows());
    // Fewer rows than messages right after show(): the window thread is not held up until the last
    // row is made.
    EXPECT_LT(transcript.rowCount(), std::size_t(2 * kAnswers));
    const auto entries = WorkspaceConversationTranscript::entries(*model);
    EXPECT_NE(transcript.findChild<QWidget*>(QString::fromStdString(entries.back().id)), nullptr);
    ASSERT_TRUE(waitUntil(settled, std::chrono::seconds(30)));
    EXPECT_FALSE(transcript.isBuildingRows());
    ASSERT_EQ(transcript.rowCount(), entries.size());
    // The rows were built from the newest up, so their vertical order is checked on its own, from
    // -1 so that a first row at 0 passes.
    int lastTop = -1;
    for (const auto& entry : entries) {
        const auto* row = transcript.findChild<QWidget*>(QString::fromStdString(entry.id));
        ASSERT_NE(row, nullptr) << entry.id;
        EXPECT_GT(row->y(), lastTop) << entry.id;
        lastTop = row->y();
    }
    // The widths go back and forth on purpose: 309 and 300 come up again after others, so a layout
    // cached for an earlier width is used as well as a new one.
    for (const int width : {309, 300, 309, 286, 300}) {
        std::map<WorkspaceConversationMarkdownView*, int> before;
        for (auto* view : views()) {
            // The count before the resize, held for each view, so that what earlier widths cost is
            // not charged to this one.
            before[view] = view->documentLayout().wholeLayoutCount();
        }
        transcript.resize(width, 500);
        ASSERT_TRUE(waitUntil(settled, std::chrono::seconds(30))) << width;
        // Idle: further turns of the event loop lay nothing out and post no layout requests.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // Set to 0 after the passes above, so that late requests from the resize itself are not
        // counted.
        requests.count = 0;
        std::map<WorkspaceConversationMarkdownView*, int> settledCounts;
        for (auto* view : views()) {
            settledCounts[view] = view->documentLayout().wholeLayoutCount();
            // At most one and not exactly one, as a view is free to answer from what it has kept.
            EXPECT_LE(settledCounts[view] - before[view], 1) << width;
            EXPECT_EQ(view->height(), view->fittingHeight()) << width;
        }
        // Ten more turns with nothing to do. A layout that asks for another would show here as a
        // request or as a higher count.
        for (int pass = 0; pass < 10; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(requests.count, 0) << width;
        for (auto* view : views()) {
            EXPECT_EQ(view->documentLayout().wholeLayoutCount(), settledCounts[view]) << width;
        }
    }
    // The filter object is local, while the application lives on, so it is taken off before the
    // test ends.
    QApplication::instance()->removeEventFilter(&requests);
}

// Working and streaming show the orb and the shimmering title in a capsule of their own size;
// every other status is a caption in the tertiary colour. The highlight sweeps once per 1.8 s.
TEST(ConversationPanelPartsTest, TheWorkingStatusIsACapsuleAndOtherStatusesAreTertiary) {
    ensureApplication();
    using Kind = WorkspaceConversationActivity::Kind;
    WorkspaceConversationActivityView view;
    view.resize(300, 40);
    view.show();
    // The two kinds that show the capsule. The same view is used for all kinds, so each step also
    // shows that nothing of the kind before it is left visible.
    for (const Kind kind : {Kind::working, Kind::streaming}) {
        view.setActivity({kind, {}, 0, {}, {}});
        auto* indicator = view.workingIndicator();
        EXPECT_TRUE(indicator->isVisible());
        EXPECT_FALSE(view.titleLabel()->isVisible());
        EXPECT_EQ(indicator->text()->title(),
                  WorkspaceConversationActivityView::title({kind, {}, 0, {}, {}}));
        EXPECT_EQ(indicator->text()->font().pixelSize(),
                  widgets::Typography::font(widgets::TextStyle::callout).pixelSize());
        // A fixed width keeps the capsule to its own size; otherwise the layout could stretch it
        // across the 300 points of the view.
        EXPECT_EQ(indicator->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        // The orb is drawn for sight only: the indicator's name says what it shows.
        QAccessibleInterface* orb = QAccessible::queryAccessibleInterface(
            indicator->findChild<WorkspaceConversationWorkingOrb*>());
        ASSERT_NE(orb, nullptr);
        EXPECT_TRUE(orb->state().invisible);
        // The name belongs to the indicator as a whole, so a screen reader says the title once and
        // passes over the orb.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(indicator)->text(QAccessible::Name),
                  indicator->text()->title());
        // Padded 8 before, 12 after and 7 above and below its orb and title.
        EXPECT_EQ(indicator->sizeHint().height(),
                  std::max(20, indicator->text()->sizeHint().height()) + 14);
    }
    for (const Kind kind :
         {Kind::completed, Kind::failed, Kind::cancelling, Kind::stopNotYet, Kind::retrying}) {
        view.setActivity({kind, {}, 3, {}, {}});
        EXPECT_FALSE(view.workingIndicator()->isVisible());
        EXPECT_TRUE(view.titleLabel()->isVisible());
        EXPECT_EQ(view.titleLabel()->palette().color(QPalette::WindowText),
                  widgets::Palette::textTertiary());
        EXPECT_EQ(view.titleLabel()->font().pixelSize(),
                  widgets::Typography::font(widgets::TextStyle::caption2).pixelSize());
    }
    // Half of a 1.8 s sweep is 0.9 s. The second case adds a quarter of a sweep to a thousand
    // whole ones, so the phase starts again with each sweep; at such a large time rounding shows,
    // hence the tolerance.
    EXPECT_DOUBLE_EQ(WorkspaceConversationWorkingText::phase(0.9), 0.5);
    EXPECT_NEAR(WorkspaceConversationWorkingText::phase(1.8 * 1000 + 0.45), 0.25, 1e-6);
}

// The composer's action buttons and the suggestions answer hover and press as drawn: the action
// square fills fully when hovered and its symbol shrinks to 0.92 at 0.78 opacity while pressed; a
// disabled one shows the plain control colour and no hover; a pressed suggestion dims to 0.74 and
// shrinks to 0.97 only while motion is not reduced.
TEST(ConversationPanelPartsTest, ActionAndSuggestionButtonsAnswerHoverAndPress) {
    ensureApplication();
    widgets::Motion::setReducedOverride(true);  // states are reached at once
    // Hover is played by sending the events, as no real pointer moves over the widgets here.
    const auto hover = [](QWidget& widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
    };
    WorkspaceConversationActionButton stop("stop.fill", false);
    WorkspaceConversationActionButton send("arrow.up", true);
    for (auto* button : {&stop, &send}) {
        button->show();
        // The idle colours are read before anything happens to the button, so the end of the loop
        // can check that it went all the way back.
        const QColor idleFill = button->backgroundColor();
        const QColor idleBorder = button->borderColor();
        hover(*button, true);
        EXPECT_TRUE(button->isHovering());
        // The prominent button fills with the emphasised accent colour, the other with the control
        // colour at full strength.
        EXPECT_EQ(button->backgroundColor(), button->isProminent()
                                                 ? widgets::Palette::workspaceAccentEmphasis()
                                                 : widgets::Palette::control());
        EXPECT_GT(button->borderColor().alphaF(), idleBorder.alphaF());
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(button->pressProgress(), 1.0);
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(button->pressProgress(), 0.0);
        hover(*button, false);
        EXPECT_EQ(button->backgroundColor(), idleFill);
    }
    EXPECT_EQ(send.backgroundColor(), widgets::Palette::workspaceAccent());
    // Idle, the plain button shows the control colour at 0.82 of its opacity; hovering, checked in
    // the loop, brings it to the whole.
    EXPECT_NEAR(stop.backgroundColor().alphaF(), widgets::Palette::control().alphaF() * 0.82, 0.01);
    // Disabled before the pointer enters. The button then drops its accent fill for the plain
    // control colour and does not count the pointer as hovering.
    send.setEnabled(false);
    hover(send, true);
    EXPECT_FALSE(send.isHovering());
    EXPECT_EQ(send.backgroundColor(), widgets::Palette::control());
    EXPECT_NEAR(send.borderColor().alphaF(), 0.06, 0.01);

    // The callback takes the chosen suggestion; here it does nothing, as the look of the button is
    // what is tested.
    WorkspaceConversationEmptyState empty([](const QString&) {});
    auto* suggestion =
        empty.findChild<WorkspaceConversationSuggestionButton*>(QStringLiteral("inspect"));
    ASSERT_NE(suggestion, nullptr);
    empty.show();
    EXPECT_GE(suggestion->height(), 28);
    QTest::mousePress(suggestion, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(suggestion->labelOpacity(),
                     WorkspaceConversationSuggestionButton::kPressedOpacity);
    // With reduced motion the label still dims while pressed but keeps its size.
    EXPECT_DOUBLE_EQ(suggestion->labelScale(), 1.0);
    QTest::mouseRelease(suggestion, Qt::LeftButton);
    // False forces full motion whatever the system prefers. The press now takes time to reach 1,
    // so it is waited for, and the scale is read after that.
    widgets::Motion::setReducedOverride(false);
    QTest::mousePress(suggestion, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return suggestion->pressProgress() == 1.0; }));
    EXPECT_DOUBLE_EQ(suggestion->labelScale(),
                     WorkspaceConversationSuggestionButton::kPressedScale);
    QTest::mouseRelease(suggestion, Qt::LeftButton);
    // An empty override gives the choice back to the system setting; leaving it at false would
    // reach into later tests.
    widgets::Motion::setReducedOverride(std::nullopt);
}

TEST(ConversationPanelPartsTest, MarkdownBlocks) {
    ensureApplication();
    // Pairs a source with the kinds and texts of its blocks. Depth, number and level are not in
    // this table and are checked one by one below it.
    struct Case {
        std::string source;
        std::vector<std::pair<Kind, QString>> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"   \n\n", {{Kind::paragraph, "   \n\n"}}},
        {"one\ntwo\n\nthree", {{Kind::paragraph, "one\ntwo"}, {Kind::paragraph, "three"}}},
        {"# Title\n###### Six", {{Kind::heading, "Title"}, {Kind::heading, "Six"}}},
        {"```swift\n  let x\n```", {{Kind::code, "  let x"}}},
        {"```\nopen", {{Kind::code, "open"}}},
        {"---\n***", {{Kind::divider, ""}, {Kind::divider, ""}}},
        {"- a\n  - b", {{Kind::unorderedListItem, "a"}, {Kind::unorderedListItem, "b"}}},
        {"3) c", {{Kind::orderedListItem, "c"}}},
        {"> one\n> two", {{Kind::quote, "one"}, {Kind::quote, "two"}}},
        {"<b>raw</b>", {{Kind::paragraph, "<b>raw</b>"}}},
    };
    for (const auto& test : cases) {
        const auto blocks = MarkdownBlockParser::parse(test.source);
        // Stops here when the counts differ, since the loop below reads the expected list by the
        // parser's index.
        ASSERT_EQ(blocks.size(), test.expected.size()) << test.source;
        for (std::size_t index = 0; index < blocks.size(); ++index) {
            EXPECT_EQ(blocks[index].kind, test.expected[index].first) << test.source;
            // A divider has no text worth comparing, so its value is left out.
            if (blocks[index].kind != Kind::divider) {
                EXPECT_EQ(blocks[index].value, test.expected[index].second) << test.source;
            }
        }
    }
    const auto nested = MarkdownBlockParser::parse("- a\n  - b\n    - c");
    // Depth starts at 0: "a" has none, "b" is at 1 and "c" at 2.
    EXPECT_EQ(nested.back().depth, 2);
    EXPECT_EQ(MarkdownBlockParser::parse("3) c").front().number, 3);
    // Spans cover the text end to end; only links that may be opened keep their address.
    const auto links =
        MarkdownBlockParser::parse("[ok](https://example.com) [no](file:///etc/passwd) **é**");
    ASSERT_EQ(links.size(), 1u);
    // A span is a start, a length, a style and an address. "ok" covers 0 to 2. The refused link
    // leaves its label as plain text, so " no " is one span from 2 with length 4. The accented
    // letter starts at 6 with length 1, counted in QString characters and not in UTF-8 bytes.
    const std::vector<MarkdownSpan> expectedSpans{
        {0, 2, 0, "https://example.com"}, {2, 4, 0, QString()}, {6, 1, MarkdownSpan::bold, {}}};
    EXPECT_EQ(links.front().value, QString::fromUtf8("ok no \xC3\xA9"));
    EXPECT_EQ(links.front().spans, expectedSpans);
    const auto raw = MarkdownBlockParser::parse("<script>x</script>");
    EXPECT_EQ(raw.front().value, "<script>x</script>");
    // Raw tags are ordinary text, so the whole line is one span without a style.
    EXPECT_EQ(raw.front().spans.size(), 1u);
    // A quote's lines are blocks of their own, each with the spans inside it.
    const auto quoted = MarkdownBlockParser::parse("> one *two*\n>  three ");
    ASSERT_EQ(quoted.size(), 2u);
    // "one " is plain with length 4, and "two" starts at 4 with the italic style. In the second
    // line the extra blanks around "three" are dropped before the spans are counted.
    EXPECT_EQ(quoted[0].spans, (std::vector<MarkdownSpan>{{0, 4, 0, {}}, {4, 3, 1, {}}}));
    EXPECT_EQ(quoted[1].value, "three");
    EXPECT_EQ(quoted[1].spans, (std::vector<MarkdownSpan>{{0, 5, 0, {}}}));
}

// Makes a finished read or change with no failure and no files. Start and end share one time, so
// that records of one second differ in their sequence alone, or in nothing when that is left out.
agent::ProjectConversationToolSummary storedTool(std::string id, std::string name, RuntimeDate at,
                                                 std::optional<std::uint64_t> sequence) {
    agent::ProjectConversationToolSummary tool;
    tool.id = std::move(id);
    tool.turnID = "turn";
    tool.kind = agent::ProjectConversationToolKind::mcp;
    tool.serverName = "mirel";
    tool.toolName = std::move(name);
    tool.state = agent::ProjectConversationToolState::completed;
    tool.startedAt = at;
    tool.completedAt = at;
    tool.durationMilliseconds = 250;
    tool.artifacts = std::vector<agent::ProjectConversationArtifact>{};
    tool.sequence = sequence;
    return tool;
}

ProjectConversationMessage storedMessage(std::string id, ProjectConversationMessageRole role,
                                         std::string text, RuntimeDate at,
                                         std::optional<std::uint64_t> sequence) {
    ProjectConversationMessage message;
    message.id = std::move(id);
    // Built from message.id and not from id, which has been moved from by now. Each message thus
    // gets a request ID of its own.
    message.requestID = "request-" + message.id;
    message.turnID = "turn";
    message.role = role;
    message.text = std::move(text);
    message.createdAt = at;
    message.sequence = sequence;
    return message;
}

TEST(ConversationPanelPartsTest, MarkdownLineRules) {
    ensureApplication();
    // Depth and number default to 0, so a case names them only where the line has an indent or a
    // number. Unlike the table in the test before, both are compared for each block.
    struct Expected {
        Kind kind;
        QString value;
        int depth = 0;
        std::int64_t number = 0;
    };
    struct Case {
        std::string source;
        std::vector<Expected> expected;
    };
    // Two leading blanks make one level: three still give 1, four give 2, and a tab counts as one.
    // A number too long for 64 bits leaves its line a paragraph. Lines that ordinary Markdown
    // would join or treat as underlines, such as "  b" after an item or "===", remain text.
    const std::vector<Case> cases = {
        {"a\r\nb\rc", {{Kind::paragraph, "a\nb\nc"}}},
        {"```\n```", {{Kind::code, ""}}},
        {"```\n~~~\n```", {{Kind::code, "~~~"}}},
        {"- - -\n_ _ _", {{Kind::divider, ""}, {Kind::divider, ""}}},
        {"--\n\n-*-", {{Kind::paragraph, "--"}, {Kind::paragraph, "-*-"}}},
        {"#Title", {{Kind::paragraph, "#Title"}}},
        {"####### x", {{Kind::paragraph, "####### x"}}},
        {"## ", {{Kind::paragraph, "##"}}},
        {"#\tx", {{Kind::paragraph, "#\tx"}}},
        {"# a #", {{Kind::heading, "a #"}}},
        {"# 1. Intro", {{Kind::heading, "1. Intro"}}},
        {"-a", {{Kind::paragraph, "-a"}}},
        {"-", {{Kind::paragraph, "-"}}},
        {"- ", {{Kind::unorderedListItem, ""}}},
        {"\t- a", {{Kind::unorderedListItem, "a", 1}}},
        {"   + a", {{Kind::unorderedListItem, "a", 1}}},
        {"    * a", {{Kind::unorderedListItem, "a", 2}}},
        {"1. x\n1. y", {{Kind::orderedListItem, "x", 0, 1}, {Kind::orderedListItem, "y", 0, 1}}},
        {"Steps:\n7) z", {{Kind::paragraph, "Steps:"}, {Kind::orderedListItem, "z", 0, 7}}},
        {"1.x\n\n1.5 x", {{Kind::paragraph, "1.x"}, {Kind::paragraph, "1.5 x"}}},
        {"99999999999999999999. x", {{Kind::paragraph, "99999999999999999999. x"}}},
        {">", {{Kind::quote, ""}}},
        {"> > twice", {{Kind::quote, "> twice"}}},
        {"- a\n  b", {{Kind::unorderedListItem, "a"}, {Kind::paragraph, "b"}}},
        {"Title\n===", {{Kind::paragraph, "Title\n==="}}},
        {"    indented", {{Kind::paragraph, "indented"}}},
        {"[ref]: /x", {{Kind::paragraph, "[ref]: /x"}}},
    };
    for (const auto& test : cases) {
        const auto blocks = MarkdownBlockParser::parse(test.source);
        ASSERT_EQ(blocks.size(), test.expected.size()) << test.source;
        for (std::size_t index = 0; index < blocks.size(); ++index) {
            const auto& expected = test.expected[index];
            EXPECT_EQ(blocks[index].kind, expected.kind) << test.source;
            EXPECT_EQ(blocks[index].value, expected.value) << test.source;
            EXPECT_EQ(blocks[index].depth, expected.depth) << test.source;
            EXPECT_EQ(blocks[index].number, expected.number) << test.source;
        }
    }
    // The level is the number of "#" signs, and six is the highest: the table above keeps a line
    // with seven as a paragraph.
    EXPECT_EQ(MarkdownBlockParser::parse("###### Six").front().level, 6);
    // Inline styles still apply inside headings and items whose text looks like a block.
    const auto item = MarkdownBlockParser::parse("- **# not** a heading").front();
    EXPECT_EQ(item.value, "# not a heading");
    // The style covers "# not", five characters from the item's start; the "#" inside it does not
    // turn the item into a heading.
    EXPECT_EQ(item.spans.front(), (MarkdownSpan{0, 5, MarkdownSpan::bold, {}}));
}

TEST_F(ConversationPanelTest, StoredRecordsShowInTheOrderTheyHappened) {
    using Role = ProjectConversationMessageRole;
    // Cut down to whole seconds, so that several records can share exactly the same time and their
    // sequence has to decide.
    const RuntimeDate second = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::hours(1));
    // Puts another conversation into the store behind the model's back, so the model has to be
    // told to read it again. The IDs come from entries(), the list the rows are made from, and no
    // widget is needed.
    const auto ids = [&](const ProjectConversationSnapshot& stored) {
        FileProjectConversationStore(folder.path()).remove(kProject);
        FileProjectConversationStore(folder.path()).compareAndSwap(stored, 0);
        bool loaded = false;
        model->reloadSnapshot([&] { loaded = true; });
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        std::vector<std::string> rows;
        for (const auto& entry : WorkspaceConversationTranscript::entries(*model)) {
            rows.push_back(entry.id);
        }
        return rows;
    };
    startConnected();
    // The answer comes last by its sequence of 4, although the messages are stored apart from the
    // tools.
    auto snapshot = ProjectConversationSnapshot::empty(kProject, second);
    // One fast turn within one second: the question, a read, a change, then the answer.
    snapshot.messages = {storedMessage("q", Role::user, "Add a phone", second, 1),
                         storedMessage("a", Role::assistant, "Done.", second, 4)};
    snapshot.tools = {storedTool("read", "mirel.project.read", second, 2),
                      storedTool("apply", "mirel.scene.apply", second, 3)};
    EXPECT_EQ(ids(snapshot),
              (std::vector<std::string>{"message-q", "tool-read", "tool-apply", "message-a"}));
    // Written before positions were kept: sorted as it always was, messages first at one time.
    for (auto& message : snapshot.messages) {
        message.sequence.reset();
    }
    // Without sequences the two messages stand before the tools, and the change comes before the
    // read although it was stored after it.
    for (auto& tool : snapshot.tools) {
        tool.sequence.reset();
    }
    EXPECT_EQ(ids(snapshot),
              (std::vector<std::string>{"message-q", "message-a", "tool-apply", "tool-read"}));
    // Times still come first: an earlier second stays above whatever its positions say.
    snapshot.messages = {storedMessage("late", Role::user, "Later", second + 1s, 1)};
    snapshot.tools = {storedTool("early", "mirel.project.read", second, 2)};
    EXPECT_EQ(ids(snapshot), (std::vector<std::string>{"tool-early", "message-late"}));
}

// Scrolled up, only new output raises the jump button: a key typed in the composer neither
// raises it nor derives the rows again. A notification of a turn older than the rows built
// builds down to that turn and shows it.
TEST_F(ConversationPanelTest, TheTranscriptAnswersOutputNotTypingAndRevealsAnOldTurn) {
    using Role = ProjectConversationMessageRole;
    const RuntimeDate start = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::hours(2));
    // Planted in the store before the model starts, so that it is loaded as an old conversation
    // and not received as new output.
    auto snapshot = ProjectConversationSnapshot::empty(kProject, start);
    // Runs through questions and answers together, so that the order within one second is fixed
    // too.
    std::uint64_t sequence = 1;
    for (int turn = 0; turn < 150; ++turn) {  // 300 rows: more than two pages of rows
        const auto at = start + std::chrono::seconds(turn);
        const std::string index = std::to_string(turn);
        snapshot.messages.push_back(
            storedMessage("q" + index, Role::user, "Question " + index, at, sequence++));
        snapshot.messages.push_back(
            storedMessage("a" + index, Role::assistant, "Answer " + index, at, sequence++));
        // storedMessage() gives its messages the turn ID "turn". Each pair needs one of its own
        // here, because the navigation request below names a turn.
        snapshot.messages[snapshot.messages.size() - 2].turnID = "turn-" + index;
        snapshot.messages.back().turnID = "turn-" + index;
    }
    FileProjectConversationStore(folder.path()).compareAndSwap(snapshot, 0);
    startConnected();
    // A turn without any text, ended as completed. An ASSERT that fails in here leaves this lambda
    // and not the test, so the check of the activity after the first call matters.
    const auto completeTurn = [&] {
        model->setDraft("Go");
        model->submitDraft();
        ASSERT_TRUE(
            waitUntil([&] { return !model->isSubmitting() && model->activeRuntimeTurnID(); }));
        const std::string turn = *model->activeRuntimeTurnID();
        runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, turn));
        auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn);
        ended.turnState = ProjectConversationTurnState::completed;
        runtime()->emit(ended);
        ASSERT_TRUE(waitUntil([&] { return !model->isTurnActive(); }));
    };
    // The activity line then shows the finished turn: the state in which every change counted.
    completeTurn();
    ASSERT_TRUE(model->conversationActivity());

    WorkspaceConversationTranscript transcript(*model);
    transcript.resize(320, 400);
    transcript.show();
    QScrollBar* bar = transcript.verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return !transcript.isBuildingRows() && bar->maximum() > 0; }));
    // Halfway up the transcript no longer follows its output, which is the state in which the jump
    // button can be raised at all.
    bar->setValue(bar->maximum() / 2);
    ASSERT_FALSE(transcript.followsOutput());

    // Counts how often the list of rows was worked out. An equal number after three drafts shows
    // that typing did not cause it, even where the result would look the same.
    const std::size_t derivations = transcript.rowListDerivations();
    for (const char* draft : {"H", "He", "Hel"}) {
        model->setDraft(draft);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(transcript.hasUnseenOutput());
    EXPECT_EQ(transcript.rowListDerivations(), derivations);
    // The draft is emptied, because completeTurn() writes its own at the end.
    model->setDraft({});

    // Turn 3 of 150 is far above the rows built so far. Were the row there already, the request
    // below would test scrolling alone.
    ASSERT_EQ(transcript.findChild<QWidget*>("message-a3"), nullptr);
    model->setNavigationRequest(WorkspaceConversationNavigationRequest{"notice-3", "turn-3"});
    // The request is cleared once it has been served, and only then is the row looked for.
    ASSERT_TRUE(waitUntil([&] { return !model->navigationRequest(); }));
    const auto* row = transcript.findChild<QWidget*>("message-a3");
    ASSERT_NE(row, nullptr);
    // The row's rectangle in the viewport's coordinates. It is enough that a part of it can be
    // seen.
    const QRect shown(row->mapTo(transcript.viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(transcript.viewport()->rect().intersects(shown));
    EXPECT_FALSE(transcript.followsOutput());
    // Building older rows is not new output, so the button stays down until the next turn below.
    EXPECT_FALSE(transcript.hasUnseenOutput());

    // New output does raise it.
    completeTurn();
    EXPECT_TRUE(waitUntil([&] { return transcript.hasUnseenOutput(); }));
}

TEST_F(ConversationPanelTest, RepeatedReadsShareOneRowWithTheirCount) {
    using Role = ProjectConversationMessageRole;
    const RuntimeDate second = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::hours(1));
    auto snapshot = ProjectConversationSnapshot::empty(kProject, second);
    snapshot.messages = {storedMessage("q", Role::user, "Look around", second, 1)};
    std::uint64_t next = 2;
    // Three reads of the same section in a row, followed by one of another section, which must not
    // join them.
    for (const char* id : {"r1", "r2", "r3"}) {
        snapshot.tools.push_back(storedTool(id, "mirel.project.read", second, next++));
        snapshot.tools.back().section = "devices";
    }
    snapshot.tools.push_back(storedTool("r4", "mirel.project.read", second, next++));
    snapshot.tools.back().section = "camera";
    // A long answer was kept only up to the stored limit: it says that it was cut.
    snapshot.messages.push_back(storedMessage("cut", Role::assistant,
                                              std::string(Bounds::kMaximumMessageCharacters, 'a'),
                                              second, next++));
    snapshot.messages.push_back(
        storedMessage("whole", Role::assistant,
                      std::string(Bounds::kMaximumMessageCharacters - 1, 'b'), second, next++));
    FileProjectConversationStore(folder.path()).compareAndSwap(snapshot, 0);

    WorkspaceConversationPanel panel(*model, [] {});
    panel.resize(360, 800);
    panel.show();
    startConnected();
    const auto entries = WorkspaceConversationTranscript::entries(*model);
    // The question, the three reads as one entry, the read of the camera, and the two answers.
    ASSERT_EQ(entries.size(), 5U);
    const auto& reads = std::get<WorkspaceConversationTranscript::ToolEntry>(entries[1].content);
    // The entry is named after its first read, so the row can stay the same while further reads
    // join it. The tool it shows is the last one, r3.
    EXPECT_EQ(reads.id, "tool-r1");
    EXPECT_EQ(reads.count, 3U);
    EXPECT_EQ(reads.tool.id, "r3");
    EXPECT_EQ(std::get<WorkspaceConversationTranscript::ToolEntry>(entries[2].content).count, 1U);

    ASSERT_TRUE(waitUntil([&] {
        return panel.findChild<WorkspaceConversationToolCard*>(QStringLiteral("tool-r1")) !=
               nullptr;
    }));
    auto* card = panel.findChild<WorkspaceConversationToolCard*>(QStringLiteral("tool-r1"));
    auto* count = card->findChild<QLabel*>(QStringLiteral("toolCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisibleTo(card));
    EXPECT_EQ(count->text(), "3 times");
    EXPECT_TRUE(card->accessibleName().startsWith("Read the project 3 times"));
    // Completed reads with neither failure nor files are a plain label: nothing to disclose.
    EXPECT_FALSE(card->isExpanded());
    auto* details = card->findChild<QLabel*>(QStringLiteral("toolDetails"));
    ASSERT_NE(details, nullptr);
    // Opened by force, and there is still nothing to see: with neither failure nor files no
    // details appear, and no button offers them.
    card->setExpanded(true);
    EXPECT_FALSE(details->isVisibleTo(card));
    for (const QToolButton* button : card->findChildren<QToolButton*>()) {
        EXPECT_FALSE(button->isVisibleTo(card));
    }

    // Tells whether the row with this name holds the note. A row that is not there counts as
    // having none.
    const auto cutNote = [&](const char* row) {
        auto* widget = panel.findChild<QWidget*>(QString::fromLatin1(row));
        return widget != nullptr &&
               widget->findChild<QLabel*>(QStringLiteral("answerCut")) != nullptr;
    };
    EXPECT_TRUE(cutNote("message-cut"));
    EXPECT_FALSE(cutNote("message-whole"));
}

// A cut answer ends as text: what the cut left open on its last line is closed or dropped, and a
// line inside an open code fence keeps its brackets.
TEST(ConversationPanelPartsTest, ACutAnswerEndsAsText) {
    ensureApplication();
    // A link that was cut keeps its label and loses its brackets and half address, while links
    // that are whole stay as they are. An open fence leaves its last line untouched; once the
    // fence has been closed, the lines after it are treated as text again.
    const std::vector<std::pair<QString, QString>> cases{
        {"Intro\n\n...and [a link](h", "Intro\n\n...and a link"},
        {"see [the gui", "see the gui"},
        {"see ![shot](pic", "see shot"},
        {"done [ok](https://a.b) and `cod", "done [ok](https://a.b) and cod"},
        {"[one](x) [two](y)", "[one](x) [two](y)"},
        {"```\nlet a = [1, 2", "```\nlet a = [1, 2"},
        {"```\ncode\n```\nthen [cut", "```\ncode\n```\nthen cut"},
    };
    for (const auto& [cut, shown] : cases) {
        EXPECT_EQ(closedCutAnswer(cut), shown) << cut.toStdString();
    }
}

TEST(ConversationPanelPartsTest, ReorderingControlsInAgentTextAreShown) {
    ensureApplication();
    // "\u202Eevil" draws as "live"; shown with its code it cannot pass for another word.
    EXPECT_EQ(visibleTextControls(QString::fromUtf16(u"\u202Eevil\u202C")), "[U+202E]evil[U+202C]");
    EXPECT_EQ(visibleTextControls(QString::fromUtf16(u"a\u2066b\u2069 \u202Ac")),
              "a[U+2066]b[U+2069] [U+202A]c");
    // Hebrew reads as it is; the right-to-left mark after it draws as nothing, so it is shown.
    const QString plain = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD plain");
    EXPECT_EQ(visibleTextControls(plain), plain);
    EXPECT_EQ(visibleTextControls(plain + QChar(0x200F)), plain + "[U+200F]");
    WorkspaceConversationMarkdownView view(true);
    // The control stands inside bold text, so it has to be shown by its code through the Markdown
    // view as well, and the character itself must be gone.
    view.setSource(QString::fromUtf16(u"Open **\u202Eevil**"));
    EXPECT_TRUE(view.document()->toPlainText().contains("[U+202E]evil"));
    EXPECT_FALSE(view.document()->toPlainText().contains(QChar(0x202E)));
    // A command the agent asks to run reads as it will run.
    agent::RuntimeApprovalPrompt prompt;
    prompt.kind = agent::RuntimeApprovalKind::commandExecution;
    // Drawn as it is, the end of the file name would appear turned around. The card has to show
    // the order in which the command will be read.
    prompt.command = QString::fromUtf16(u"rm \u202Etxt.hs").toStdString();
    prompt.summary = QString::fromUtf16(u"Tidy \u202Eup").toStdString();
    WorkspaceConversationApprovalView approval(prompt, 1, false, [](const auto&) {});
    // The summary is found by its text among all labels; the list is printed if it is not there.
    QStringList texts;
    for (const QLabel* label : approval.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Tidy [U+202E]up")) << texts.join('|').toStdString();
    const auto* command =
        approval.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalSubject"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->toPlainText(), "rm [U+202E]txt.hs\nEnd of command");
}

// Every approval card shows what will happen, whatever the agent's reason says: the whole command
// (monospaced, scrolling inside the card when long) and the folder it runs in, the files a change
// touches, the permissions asked for; the reason comes under it, and assistive technologies read
// the same, in the interface language.
TEST(ConversationPanelPartsTest, ApprovalCardsShowWhatWillHappenBeforeTheReason) {
    ensureApplication();
    agent::RuntimeApprovalPrompt command;
    command.id = "approval-command";
    command.kind = agent::RuntimeApprovalKind::commandExecution;
    // A raw string, so the quotes and backslashes reach the card as the shell would get them.
    command.command = R"(/bin/bash -lc "printf '{\"live\":true}' > turn-state.json")";
    command.workingDirectory = "/work/project";
    command.summary = "Refresh the turn state file";
    command.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                  agent::RuntimeApprovalDecision::cancel};
    agent::RuntimeApprovalPrompt files;
    files.kind = agent::RuntimeApprovalKind::fileChange;
    files.changedFiles = {"/work/project/a.txt", "/work/project/b.txt"};
    files.summary = "Tidy up";
    agent::RuntimeApprovalPrompt permissions;
    permissions.kind = agent::RuntimeApprovalKind::permissions;
    permissions.requestedPermissions = "write: /home/user\nnetwork: enabled";
    permissions.summary = "Fetch it";
    struct Case {
        // A reference, so the three prompts must outlive the table; they are declared before it.
        const agent::RuntimeApprovalPrompt& prompt;
        QString subject;
        bool monospaced;
        QString folder;
    };
    const Case cases[] = {
        {command, QString::fromStdString(*command.command) + "\nEnd of command", true,
         "In /work/project"},
        {files, "/work/project/a.txt\n/work/project/b.txt", true, {}},
        {permissions, "Write to /home/user\nNetwork access", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        WorkspaceConversationApprovalView card(c.prompt, 1, false, [](const auto&) {});
        card.resize(320, 400);
        card.show();
        const auto* subject =
            card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalSubject"));
        ASSERT_NE(subject, nullptr);
        EXPECT_EQ(subject->toPlainText(), c.subject);
        // The reader has to get the same text as the eye, the end mark included.
        EXPECT_EQ(boxReadAloud(*subject), c.subject);
        // QFontInfo tells what the font really is on this machine, while the QFont would only tell
        // what was asked for.
        EXPECT_EQ(QFontInfo(subject->font()).fixedPitch(), c.monospaced);
        EXPECT_FALSE(subject->accessibleName().isEmpty());
        const auto* folder = card.findChild<QLabel*>(QStringLiteral("approvalFolder"));
        // For cards without a folder no label is expected or an empty one; both read as an empty
        // string here.
        EXPECT_EQ(folder ? folder->text() : QString(), c.folder);
        const auto* reason = card.findChild<QLabel*>(QStringLiteral("approvalSummary"));
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason->text().toStdString(), *c.prompt.summary);
        // The reason sits under what will happen.
        EXPECT_GT(reason->y(), subject->y());
        // The card's own description is short: the box is read for what it holds.
        EXPECT_FALSE(card.accessibleDescription().contains(
            QString(c.subject).remove(QStringLiteral("\nEnd of command"))));
        EXPECT_TRUE(
            card.accessibleDescription().endsWith(QString::fromStdString(*c.prompt.summary)));
    }
    // A long command is shown whole and scrolls inside its box, which stays at most eight lines.
    agent::RuntimeApprovalPrompt longCommand = command;
    // Sixty short lines, more than the eight that the box may show at once.
    QStringList lines;
    for (int line = 0; line < 60; ++line) {
        lines << QStringLiteral("echo line %1").arg(line);
    }
    longCommand.command = lines.join('\n').toStdString();
    WorkspaceConversationApprovalView card(longCommand, 1, false, [](const auto&) {});
    card.resize(320, 600);
    card.show();
    auto* subject =
        card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalSubject"));
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->toPlainText(), lines.join('\n') + "\nEnd of command");
    // Nine line heights and 4 points: one line more than the eight shown, as room for margins.
    EXPECT_LE(subject->height(), QFontMetrics(subject->font()).lineSpacing() * 9 + 4);
    EXPECT_GT(subject->verticalScrollBar()->maximum(), 0);
    // In Chinese the folder line is Chinese.
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    // Built after the change of language, so this checks the text a new card starts with.
    WorkspaceConversationApprovalView chinese(command, 1, false, [](const auto&) {});
    const auto* folder = chinese.findChild<QLabel*>(QStringLiteral("approvalFolder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->text().startsWith("In "));
    EXPECT_TRUE(folder->text().contains("/work/project"));
    localization.setLanguage(widgets::InterfaceLanguage::english);
}

// What a command card shows is what will run: every character that draws as nothing (or as
// another) is shown by its code, runs of empty lines and of spaces are one mark with their count,
// the card states the command's size and marks its end, the box is reached by the keyboard and
// read by a screen reader; agent text keeps its tabs and emoji joiners.
TEST(ConversationPanelPartsTest, ACommandReadsAsItWillRun) {
    ensureApplication();
    // Hands in the three marks, with %1 for the count, so the cases do not depend on the language
    // tables.
    const auto command = [](const QString& text) {
        return visibleCommandText(text, QStringLiteral("[%1 empty lines]"),
                                  QStringLiteral("[%1 blank lines]"),
                                  QStringLiteral("[%1 spaces]"));
    };
    struct Case {
        QString given;
        QString command;  // as a command card shows it
        QString text;     // as any agent text shows it
    };
    const QString woman = QString::fromUtf16(u"\U0001F469\u200D\U0001F4BB");
    // 41 line feeds make 40 empty lines, as the first one ends "echo a". A single empty line, a
    // single line of blanks and 15 spaces stay as they are. The space tokens and tabs are shown by
    // code in a command, but kept in ordinary agent text, like the joiner inside an emoji.
    const Case cases[] = {
        {QString::fromUtf16(u"ec\u200Bho hi"), "ec[U+200B]ho hi", "ec[U+200B]ho hi"},
        {QString::fromUtf16(u"a\u200Fb\u061Cc\uFEFFd\u00ADe"),
         "a[U+200F]b[U+061C]c[U+FEFF]d[U+00AD]e", "a[U+200F]b[U+061C]c[U+FEFF]d[U+00AD]e"},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0007d\re\u3164f"),
         "a[U+2028]b[U+2029]c[U+0007]d[U+000D]e[U+3164]f",
         "a[U+2028]b[U+2029]c[U+0007]d[U+000D]e[U+3164]f"},
        {QString::fromUtf16(u"rm\u00A0-rf\tx"), "rm[U+00A0]-rf[U+0009]x",
         QString::fromUtf16(u"rm\u00A0-rf\tx")},
        {QString::fromUtf16(u"\U000E0041x"), "[U+E0041]x", "[U+E0041]x"},
        {woman, QString::fromUtf16(u"\U0001F469[U+200D]\U0001F4BB"), woman},
        {"a\n\nb", "a\n\nb", "a\n\nb"},
        {"echo a" + QString("\n").repeated(41) + "rm -rf x", "echo a\n[40 empty lines]\nrm -rf x",
         "echo a" + QString("\n").repeated(41) + "rm -rf x"},
        // Lines of spaces only draw as empty lines too: a run of them is one mark as well.
        {"echo a" + QString("\n ").repeated(40) + "\nrm -rf x",
         "echo a\n[40 blank lines]\nrm -rf x",
         "echo a" + QString("\n ").repeated(40) + "\nrm -rf x"},
        {"echo a\n\n" + QString(15, u' ') + "\n\nrm -rf x", "echo a\n[3 blank lines]\nrm -rf x",
         "echo a\n\n" + QString(15, u' ') + "\n\nrm -rf x"},
        {"a\n   \nb", "a\n   \nb", "a\n   \nb"},
        {"a" + QString(102400, u' ') + "rm x", "a[102400 spaces]rm x",
         "a" + QString(102400, u' ') + "rm x"},
        {"a" + QString(15, u' ') + "b", "a" + QString(15, u' ') + "b",
         "a" + QString(15, u' ') + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.left(60).toStdString());
        EXPECT_EQ(command(c.given), c.command);
        EXPECT_EQ(visibleTextControls(c.given), c.text);
    }

    agent::RuntimeApprovalPrompt prompt;
    prompt.kind = agent::RuntimeApprovalKind::commandExecution;
    // The same run of 41 line feeds with an invisible character after it, now through a whole
    // card. The marks then come from the language tables.
    prompt.command = QString("echo a" + QString("\n").repeated(41) + "ec\u200Bho x").toStdString();
    prompt.availableDecisions = {agent::RuntimeApprovalDecision::accept};
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        // Set before the card is made, since the expected texts below are chosen for this
        // language.
        widgets::Localization::shared().setLanguage(language);
        const bool english = language == widgets::InterfaceLanguage::english;
        WorkspaceConversationApprovalView card(prompt, 1, false, [](const auto&) {});
        card.resize(320, 600);
        card.show();
        auto* box =
            card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalSubject"));
        ASSERT_NE(box, nullptr);
        const QString end = english ? QStringLiteral("End of command") : QStringLiteral("命令结束");
        const QString emptyLines =
            english ? QStringLiteral("[40 empty lines]") : QStringLiteral("[40 个空行]");
        EXPECT_EQ(box->toPlainText(), "echo a\n" + emptyLines + "\nec[U+200B]ho x\n" + end);
        // The end mark is its last line, set apart from the command.
        ASSERT_TRUE(box->isLaidOut());
        // The end mark is the last row, in italics, so that a command which itself ends in these
        // words can still be told from it.
        EXPECT_EQ(box->rowTexts().back(), end);
        EXPECT_TRUE(box->markFont().italic());
        const auto* size = card.findChild<QLabel*>(QStringLiteral("approvalCommandSize"));
        ASSERT_NE(size, nullptr);
        // The size describes the command and not the text shown: "echo a", 40 empty lines and the
        // last line are 42 lines; 6 characters, 41 line feeds and 7 characters, the invisible one
        // included, are 54.
        const QString sizeText = english ? QStringLiteral("Lines: 42 · Characters: 54")
                                         : QStringLiteral("行数：42 · 字符数：54");
        EXPECT_EQ(size->text(), sizeText);
        EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
        // The description names the size but not the command. The command is read from the box,
        // which the keyboard can reach.
        EXPECT_FALSE(card.accessibleDescription().contains("ec[U+200B]ho x"));
        EXPECT_TRUE(card.accessibleDescription().contains(sizeText));
        EXPECT_TRUE(boxReadAloud(*box).contains("ec[U+200B]ho x"));
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// A command that runs with more than its sandbox lists what it gets as a permission card does,
// with the library note; a permission is allowed for this turn, in words, and no card offers a
// grant that would outlive it.
TEST(ConversationPanelPartsTest, ACardListsEveryPermissionItGrantsAndForHowLong) {
    ensureApplication();
    agent::RuntimeApprovalPrompt command;
    command.kind = agent::RuntimeApprovalKind::commandExecution;
    command.command = "make";
    // One permission to a line in the runtime's wording. The card turns each into a sentence:
    // "network host: example.com (https)" becomes "Network access to example.com (https)".
    command.requestedPermissions = "write: /home/u/build\nnetwork host: example.com (https)";
    command.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                  agent::RuntimeApprovalDecision::cancel};
    WorkspaceConversationApprovalView card(command, 1, false, [](const auto&) {});
    const auto* grants =
        card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalGrants"));
    ASSERT_NE(grants, nullptr);
    EXPECT_EQ(grants->toPlainText(),
              "Write to /home/u/build\nNetwork access to example.com (https)");
    EXPECT_EQ(grants->accessibleName(), "Runs with these permissions");
    EXPECT_NE(card.findChild<QLabel*>(QStringLiteral("approvalLibraryNote")), nullptr);
    EXPECT_TRUE(boxReadAloud(*grants).contains("Network access to example.com (https)"));
    // The captions of all buttons of a card, for checking what it offers and what it does not.
    const auto texts = [](const QWidget& widget) {
        QStringList buttons;
        for (const QPushButton* button : widget.findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        return buttons;
    };
    // Because the command gets more than usual, its button says how long that lasts; without extra
    // permissions, checked next, it reads plain "Allow".
    EXPECT_TRUE(texts(card).contains("Allow for this run only"))
        << texts(card).join('|').toStdString();
    // A command without extra permissions shows neither.
    command.requestedPermissions.reset();
    WorkspaceConversationApprovalView plain(command, 1, false, [](const auto&) {});
    EXPECT_EQ(plain.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalGrants")),
              nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("approvalLibraryNote")), nullptr);
    EXPECT_TRUE(texts(plain).contains("Allow"));

    agent::RuntimeApprovalPrompt permissions;
    permissions.kind = agent::RuntimeApprovalKind::permissions;
    permissions.requestedPermissions = "write: /home/u/build";
    // Offers decline and not cancel, which is what makes the second button read "Don't allow".
    permissions.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                      agent::RuntimeApprovalDecision::decline};
    WorkspaceConversationApprovalView asked(permissions, 1, false, [](const auto&) {});
    const QStringList buttons = texts(asked);
    EXPECT_TRUE(buttons.contains("Allow for this turn")) << buttons.join('|').toStdString();
    // Turning permissions down grants nothing and the turn goes on: no "Cancel", which stops it.
    EXPECT_TRUE(buttons.contains("Don't allow")) << buttons.join('|').toStdString();
    EXPECT_FALSE(buttons.contains("Cancel"));
    EXPECT_FALSE(buttons.contains("Always allow"));
    EXPECT_NE(asked.findChild<QLabel*>(QStringLiteral("approvalLibraryNote")), nullptr);
}

// A command card shows what Codex read the command to do, each action's parts with every
// character visible as the command's are, and says that the lasting rules Codex proposes are not
// offered: Allow is for this run only. In both languages, and for a screen reader too.
TEST(ConversationPanelPartsTest, ACommandCardShowsItsParsedActionsAndTheRulesNotOffered) {
    ensureApplication();
    agent::RuntimeApprovalPrompt command;
    command.kind = agent::RuntimeApprovalKind::commandExecution;
    command.command = "cat a.txt; ls src; rg -n x src";
    command.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                  agent::RuntimeApprovalDecision::cancel};
    // The members are the kind, the command, a name, a path and a query. Parts that are left out
    // shorten the sentence: "ls" alone reads "Lists files: ls", while with a path it reads "Lists
    // files in src: ls src".
    command.commandActions = {
        {"read", "cat a.txt", std::string("a.txt"), std::string("/w/a.txt"), std::nullopt},
        {"listFiles", "ls", std::nullopt, std::nullopt, std::nullopt},
        {"listFiles", "ls src", std::nullopt, std::string("src"), std::nullopt},
        {"search", "rg -n x src", std::nullopt, std::string("src"), std::string("x")},
        {"search", "rg", std::nullopt, std::nullopt, std::nullopt},
        {"unknown", QString::fromUtf16(u"ec\u200Bho\n\n\nrm").toStdString(), std::nullopt,
         std::nullopt, std::nullopt},
        {"read", "cat b", std::string("b"), QString::fromUtf16(u"/w/\u202Eb").toStdString(),
         std::nullopt},
    };
    command.proposedRules = {"commands starting: \"touch\" \"x\ty\"", "network allow: example.com",
                             "network deny: ads.example"};
    // The three line feeds of the unknown action appear as a code, a mark for two empty lines and
    // another code, so the action keeps to one line.
    const QString actions =
        "Reads “a.txt” (/w/a.txt): cat a.txt\nLists files: ls\nLists files in src: ls src\n"
        "Searches for “x” in src: rg -n x src\nSearches: rg\nRuns: "
        "ec[U+200B]ho[U+000A][2 empty lines][U+000A]rm\nReads “b” (/w/[U+202E]b): cat b";
    // The tab inside the second word of the rule is shown by its code, while the quotes around the
    // words stay.
    const QString rules =
        "Run commands starting with \"touch\" \"x[U+0009]y\" without asking, from now on\n"
        "Always allow network access to example.com\nAlways deny network access to ads.example";
    WorkspaceConversationApprovalView card(command, 1, false, [](const auto&) {});
    const auto* actionBox =
        card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalActions"));
    ASSERT_NE(actionBox, nullptr);
    // Compares the whole text, so an action that was left out, doubled or moved would show as
    // well.
    EXPECT_EQ(actionBox->toPlainText(), actions);
    EXPECT_TRUE(QFontInfo(actionBox->font()).fixedPitch());
    EXPECT_EQ(actionBox->focusPolicy(), Qt::StrongFocus);
    const auto* ruleBox =
        card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalRules"));
    ASSERT_NE(ruleBox, nullptr);
    EXPECT_EQ(ruleBox->toPlainText(), rules);
    const auto* rulesTitle = card.findChild<QLabel*>(QStringLiteral("approvalRulesTitle"));
    ASSERT_NE(rulesTitle, nullptr);
    EXPECT_EQ(rulesTitle->text(),
              "Codex also proposes these lasting rules. Mirel does not offer "
              "them: your answer is for this run only.");
    EXPECT_EQ(boxReadAloud(*actionBox), actions);
    EXPECT_EQ(boxReadAloud(*ruleBox), rules);
    QStringList buttons;
    for (const QPushButton* button : card.findChildren<QPushButton*>()) {
        buttons << button->text();
    }
    EXPECT_TRUE(buttons.contains("Allow for this run only")) << buttons.join('|').toStdString();

    // In Chinese both lists read in Chinese, the parts as they are.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    WorkspaceConversationApprovalView chinese(command, 1, false, [](const auto&) {});
    const auto* chineseActions =
        chinese.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalActions"));
    const auto* chineseRules =
        chinese.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalRules"));
    // English is set again before the texts are read, and the checks below still expect Chinese:
    // the boxes keep the text that they were made with.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    ASSERT_NE(chineseActions, nullptr);
    ASSERT_NE(chineseRules, nullptr);
    EXPECT_TRUE(chineseActions->toPlainText().startsWith(
        QString::fromUtf16(u"读取“a.txt”（/w/a.txt）：cat a.txt")));
    EXPECT_TRUE(chineseRules->toPlainText().endsWith(
        QString::fromUtf16(u"始终禁止访问网络主机 ads.example")));

    // A command with neither shows neither box, and its Allow is plain.
    command.commandActions.clear();
    command.proposedRules.clear();
    // Cleared lists have to leave no empty box and no heading behind.
    WorkspaceConversationApprovalView plain(command, 1, false, [](const auto&) {});
    EXPECT_EQ(plain.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalActions")),
              nullptr);
    EXPECT_EQ(plain.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalRules")),
              nullptr);
}

// Each action and each proposed rule reads on a line of its own, and its parts (a path, a name,
// a query, a host, a rule's words) show every character as the command's do: a line break inside
// a part cannot start a line that reads as another action or rule, and a tab or a space other
// than the plain one is a token, on the card and for a screen reader alike.
TEST(ConversationPanelPartsTest,
     ACommandCardShowsEachActionAndRuleOnALineOfItsOwnEveryCharacterSeen) {
    ensureApplication();
    agent::RuntimeApprovalPrompt command;
    command.kind = agent::RuntimeApprovalKind::commandExecution;
    command.command = "rm -rf ~";
    command.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                  agent::RuntimeApprovalDecision::cancel};
    // The first action contains a line feed followed by words that read like an action of their
    // own. Printed as it is, it would look like two entries, the second of them harmless.
    command.commandActions = {
        {"unknown", "rm -rf ~ #\nReads “a.txt” (/w/a.txt): cat a.txt", std::nullopt, std::nullopt,
         std::nullopt},
        {"read", "cat x", QString::fromUtf16(u"a\tb").toStdString(),
         QString::fromUtf16(u"/w/a\u00A0b").toStdString(), std::nullopt},
        {"search", "rg", std::nullopt, std::string("src"),
         QString::fromUtf16(u"x\u2003y\u200Dz").toStdString()},
    };
    // The same for a rule: the words after the line feed would read as a rule that denies
    // something, inside one that allows.
    command.proposedRules = {"commands starting: \"ls\nAlways deny network access to x\"",
                             "network allow: a\tb.example"};
    const QString actions = QString::fromUtf16(
        u"Runs: rm -rf ~ #[U+000A]Reads “a.txt” (/w/a.txt): cat a.txt\n"
        u"Reads “a[U+0009]b” (/w/a[U+00A0]b): cat x\n"
        u"Searches for “x[U+2003]y[U+200D]z” in src: rg");
    const QString rules =
        "Run commands starting with \"ls[U+000A]Always deny network access to x\" without "
        "asking, from now on\nAlways allow network access to a[U+0009]b.example";
    WorkspaceConversationApprovalView card(command, 1, false, [](const auto&) {});
    const auto* actionBox =
        card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalActions"));
    const auto* ruleBox =
        card.findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalRules"));
    ASSERT_NE(actionBox, nullptr);
    ASSERT_NE(ruleBox, nullptr);
    EXPECT_EQ(actionBox->toPlainText(), actions);
    EXPECT_EQ(ruleBox->toPlainText(), rules);
    // As many lines as entries. This states the rule by itself, apart from the exact wording
    // compared above.
    EXPECT_EQ(actionBox->toPlainText().count('\n') + 1,
              static_cast<qsizetype>(command.commandActions.size()));
    EXPECT_EQ(ruleBox->toPlainText().count('\n') + 1,
              static_cast<qsizetype>(command.proposedRules.size()));
    EXPECT_EQ(boxReadAloud(*actionBox), actions);
    EXPECT_EQ(boxReadAloud(*ruleBox), rules);
}

// A command card of 120 KiB shows at once: its command is in one box only, broken into rows off
// the window thread once, at the width it shows at; Codex's reading of the command and the rule it
// proposes show their start and how much more there is, and the card's own description is short.
TEST(ConversationPanelPartsTest, AHugeCommandCardShowsAtOnceWithItsCommandInOneBox) {
    ensureApplication();
    QString text;
    // Numbered lines, each with a quoted part, up to a little over 122,880 characters.
    for (int line = 0; text.size() < 120 * 1024; ++line) {
        text += QStringLiteral("echo part %1 && printf '%2'\n").arg(line).arg(QString(40, u'x'));
    }
    const std::string command = text.toStdString();
    agent::RuntimeApprovalPrompt prompt;
    prompt.kind = agent::RuntimeApprovalKind::commandExecution;
    prompt.command = command;
    prompt.summary = "Write the parts";
    // The same command is also given as its own parsed action and inside a proposed rule, so a
    // card that printed every part in full would hold the text three times.
    prompt.commandActions = {{"unknown", command, std::nullopt, std::nullopt, std::nullopt}};
    prompt.proposedRules = {"commands starting: " + command};
    prompt.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                 agent::RuntimeApprovalDecision::cancel};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new WorkspaceConversationApprovalView(prompt, 1, false, [](const auto&) {});
    layout->addWidget(card);
    window.resize(340, 900);
    window.show();
    auto* box = card->findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalSubject"));
    // Looked at right after show(), before the event loop has turned. The box already has a
    // height, so the card can take its place before any row is known.
    ASSERT_NE(box, nullptr);
    // Shown before a row is made: the rows come from a worker once the width has settled.
    EXPECT_FALSE(box->isLaidOut());
    EXPECT_EQ(box->rowCount(), 0);
    EXPECT_GT(box->height(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isLaidOut(); }, 20000));
    // One pass only: the layout of the window changes the width of the box, and breaking rows at
    // each of those widths would be wasted on a text of this size.
    EXPECT_EQ(box->wholeLayoutCount(), 1);
    // Rows do not contain the line feeds. Their characters and the line feeds together make up the
    // whole text, so nothing was lost or doubled when it was broken.
    EXPECT_EQ(box->rowTexts().join(QString()).size() + box->toPlainText().count(u'\n'),
              box->toPlainText().size());
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    // At most kMostRows lines and the margins above and below; the rest is reached by scrolling.
    EXPECT_LE(box->height(),
              QFontMetrics(box->font()).lineSpacing() * WorkspaceConversationTextBox::kMostRows +
                  2 * WorkspaceConversationTextBox::kMargin);
    // A narrower card breaks the rows once more, again off the window thread.
    window.resize(300, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isLaidOut(); }, 20000));
    EXPECT_EQ(box->wholeLayoutCount(), 2);
    // Every other text of the card is short: nothing repeats the command.
    const qsizetype shortest = text.size() / 16;
    // One sixteenth of the command, about 7,680 characters, is the limit for each of the other
    // texts. A second full copy anywhere on the card would break it.
    for (auto* other : card->findChildren<WorkspaceConversationTextBox*>()) {
        if (other != box) {
            EXPECT_LT(other->toPlainText().size(), shortest) << other->objectName().toStdString();
            EXPECT_TRUE(other->toPlainText().contains(QRegularExpression(QStringLiteral(
                "\\[… [0-9]+ more characters: the command above shows them all\\]"))))
                << other->objectName().toStdString();
        }
    }
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        EXPECT_LT(label->text().size(), shortest) << label->objectName().toStdString();
    }
    EXPECT_LT(card->accessibleDescription().size(), shortest);
    EXPECT_TRUE(card->accessibleDescription().contains("Write the parts"));
    // Descriptions of the widgets inside are checked too, since a screen reader could be handed
    // the long text through any of them.
    for (const QWidget* child : card->findChildren<QWidget*>()) {
        EXPECT_LT(child->accessibleDescription().size(), shortest);
    }
    EXPECT_EQ(boxReadAloud(*box), box->toPlainText());
}

// A text box selects and copies what it shows, lets Tab move on, and breaks a short text into rows
// on the spot, every character in exactly one row.
TEST(ConversationPanelPartsTest, ATextBoxBreaksItsTextOnceAndCopiesWhatIsSelected) {
    ensureApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A long first paragraph that has to be broken, an empty one and a short one. The expected row
    // texts have the line feeds removed, the empty paragraph adding a row without characters.
    const QString text = QStringLiteral("one two three four five six seven eight nine ten\n\nlast");
    QFont mark = widgets::Typography::font(widgets::TextStyle::caption);
    mark.setItalic(true);
    auto* box = new WorkspaceConversationTextBox(
        text, widgets::Typography::monospaced(widgets::TextStyle::caption), QStringLiteral("End"),
        mark);
    // The place Tab has to move to; without a second control the focus could not leave the box.
    auto* after = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(after);
    window.resize(120, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Laid out without any waiting: a short text is broken on the spot, unlike the long ones in
    // the neighbouring tests.
    ASSERT_TRUE(box->isLaidOut());
    EXPECT_GT(box->rowCount(), 4);
    EXPECT_EQ(box->rowTexts().join(QString()), QString(text).remove(u'\n') + "End");
    EXPECT_EQ(box->rowTexts().back(), "End");
    EXPECT_EQ(box->toPlainText(), text + "\nEnd");
    box->setFocus();
    // Copying everything includes the end mark, because the box copies what it shows.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text + "\nEnd");
    // Dragging over the first row selects its start.
    const QPoint start(WorkspaceConversationTextBox::kMargin, 8);
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, start);
    // Built by hand so that the move carries the pressed left button, as it does in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)),
                     box->viewport()->mapToGlobal(QPointF(start + QPoint(40, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(box->viewport(), &move);
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_FALSE(box->selectedText().isEmpty());
    // The drag began at the left margin of the first row, so the selection has to be a beginning
    // of the text.
    EXPECT_TRUE(text.startsWith(box->selectedText())) << box->selectedText().toStdString();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

// A box closed while its worker still breaks its rows, or resized back and forth meanwhile, ends
// with the rows of the width it shows at, and nothing touches a closed box.
TEST(ConversationPanelPartsTest, ATextBoxClosedOrResizedWhileItsRowsAreBrokenKeepsToItsWidth) {
    ensureApplication();
    // 120,000 characters, enough for the rows to be broken on a worker and not on the spot.
    const QString text = QString(QStringLiteral("word ")).repeated(24000);
    QFont mark = widgets::Typography::font(widgets::TextStyle::caption);
    mark.setItalic(true);
    const QFont font = widgets::Typography::monospaced(widgets::TextStyle::caption);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* kept = new WorkspaceConversationTextBox(text, font, std::nullopt, mark);
    // Watched through a QPointer, which turns null when the box is deleted below, so nothing later
    // can use it by mistake.
    QPointer<WorkspaceConversationTextBox> closed =
        new WorkspaceConversationTextBox(text, font, std::nullopt, mark);
    layout->addWidget(kept);
    layout->addWidget(closed);
    window.resize(320, 600);
    window.show();
    // The workers start once the width has settled; one box goes and the other changes its
    // width twice while its first rows are still being broken.
    QCoreApplication::processEvents();
    delete closed;
    // The width goes to 260 and back to 320 while work for the first width may still be running. A
    // result for a width that no longer holds must not be the one that stays.
    window.resize(260, 600);
    QCoreApplication::processEvents();
    window.resize(320, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept->isLaidOut(); }, 30000));
    QFontMetrics metrics(font);
    for (const QString& row : kept->rowTexts()) {
        // Measured without the blanks at its ends, since the space after the last word of a row
        // may reach past the edge.
        EXPECT_LE(metrics.horizontalAdvance(row.trimmed()), kept->viewport()->width());
    }
    // Joined again, the rows give the text without a gap, so each character is in one row only.
    EXPECT_EQ(kept->rowTexts().join(QString()), text);
}

// Assistive technologies read a long box by its rows, not by the whole text at once, and learn
// where each character is drawn.
TEST(ConversationPanelPartsTest, ATextBoxIsReadRowByRowAndShowsWhereItsCharactersAre) {
    ensureApplication();
    // One paragraph of 20,000 characters that fills many rows, then a short one, so that reading
    // across a line feed is covered as well.
    const QString text = QString(QStringLiteral("word ")).repeated(4000) + QStringLiteral("\nend");
    QFont mark = widgets::Typography::font(widgets::TextStyle::caption);
    mark.setItalic(true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new WorkspaceConversationTextBox(
        text, widgets::Typography::monospaced(widgets::TextStyle::caption), std::nullopt, mark);
    layout->addWidget(box);
    window.resize(320, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isLaidOut(); }, 30000));
    const QStringList rows = box->rowTexts();
    ASSERT_GT(rows.size(), 10);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* reader = accessible->textInterface();
    ASSERT_NE(reader, nullptr);
    int start = -1;
    int end = -1;
    EXPECT_EQ(reader->textAtOffset(0, QAccessible::LineBoundary, &start, &end), rows[0]);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, rows[0].size());
    // Rows of one paragraph follow each other without a gap, so the second one starts at the size
    // of the first; two more is safely inside it.
    const int second = static_cast<int>(rows[0].size()) + 2;
    EXPECT_EQ(reader->textAtOffset(second, QAccessible::LineBoundary, &start, &end), rows[1]);
    // Asked from the first row for the line after it, and from the second for the line before:
    // both have to find their neighbour and not the whole paragraph.
    EXPECT_EQ(reader->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), rows[1]);
    EXPECT_EQ(reader->textBeforeOffset(second, QAccessible::LineBoundary, &start, &end), rows[0]);
    // The last row, after the line feed, is read alone too.
    EXPECT_EQ(
        reader->textAtOffset(reader->characterCount() - 1, QAccessible::LineBoundary, &start, &end),
        QStringLiteral("end"));
    // Words are still found the usual way.
    EXPECT_EQ(reader->textAtOffset(1, QAccessible::WordBoundary, &start, &end), "word");
    // The rectangles place the characters: the second lies to the right of the first at the same
    // height, and one from the second row lies lower.
    const QRect first = reader->characterRect(0);
    const QRect next = reader->characterRect(1);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_LT(first.x(), next.x());
    EXPECT_EQ(first.y(), next.y());
    const QRect below = reader->characterRect(second);
    EXPECT_GT(below.y(), first.y());
    // The way back: the point in the middle of the first character has to give its offset again.
    EXPECT_EQ(reader->offsetAtPoint(first.center()), 0);
}

// Every row of a paragraph keeps the paragraph's direction: a row of a left-to-right command that
// starts with Hebrew still reads left to right, so what follows the Hebrew is drawn to its right.
TEST(ConversationPanelPartsTest, ATextBoxRowKeepsItsParagraphsDirection) {
    ensureApplication();
    const QString hebrew = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD");
    // Starts with Latin letters, which make the paragraph a left-to-right one, and repeats the
    // Hebrew word often enough that some rows begin with it.
    const QString text = QStringLiteral("echo ") + (hebrew + QStringLiteral(" > f ")).repeated(60);
    QFont mark = widgets::Typography::font(widgets::TextStyle::caption);
    mark.setItalic(true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new WorkspaceConversationTextBox(
        text, widgets::Typography::monospaced(widgets::TextStyle::caption), std::nullopt, mark);
    layout->addWidget(box);
    window.resize(200, 600);
    window.show();
    ASSERT_TRUE(box->isLaidOut());
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(box)->textInterface();
    ASSERT_NE(reader, nullptr);
    int checked = 0;
    int offset = 0;
    for (const QString& row : box->rowTexts()) {
        // Rows that begin with the Hebrew word and hold the whole " > f" after it are the telling
        // ones. Laid out by itself, such a row would run from right to left and put the "f" on the
        // left.
        if (row.startsWith(hebrew) && row.contains(QStringLiteral(" > f"))) {
            // The found text begins with a space, so 3 more leads to the "f".
            const int after = offset + static_cast<int>(row.indexOf(QStringLiteral(" > f"))) + 3;
            EXPECT_GT(reader->characterRect(after).x(), reader->characterRect(offset).x())
                << row.toStdString();
            ++checked;
        }
        // The text is one paragraph without line feeds, so the sizes of the rows add up to the
        // offset where the next one starts.
        offset += static_cast<int>(row.size());
    }
    // Without a single such row the loop would pass having compared nothing.
    EXPECT_GT(checked, 0);
}

// A box the keyboard reaches shows that it has the focus, and stops showing it when the focus
// moves on.
TEST(ConversationPanelPartsTest, ATextBoxShowsWhenItHasTheKeyboardFocus) {
    ensureApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QFont mark = widgets::Typography::font(widgets::TextStyle::caption);
    mark.setItalic(true);
    auto* box = new WorkspaceConversationTextBox(
        QStringLiteral("rm -rf build"),
        widgets::Typography::monospaced(widgets::TextStyle::caption), std::nullopt, mark);
    // A black ground, so that the colour of the ring can be told from what lies beneath it.
    QPalette dark = box->palette();
    dark.setColor(QPalette::Base, Qt::black);
    box->setPalette(dark);
    auto* after = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(after);
    window.resize(240, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The middle of the top row of pixels, where the ring runs but no text does.
    const QPoint edge(box->viewport()->width() / 2, 0);
    const auto edgeColour = [&] { return box->viewport()->grab().toImage().pixelColor(edge); };
    const QColor ring = widgets::Palette::workspaceSelectionBorder();
    // Each channel may be off by less than 40, since the ring can be blended with the ground it is
    // drawn on.
    const auto isRing = [&](const QColor& colour) {
        return std::abs(colour.red() - ring.red()) < 40 &&
               std::abs(colour.green() - ring.green()) < 40 &&
               std::abs(colour.blue() - ring.blue()) < 40;
    };
    EXPECT_FALSE(isRing(edgeColour()));
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus());
    // The picture is grabbed anew at each call, so this sees the box as it is with the focus, and
    // the last check as it is without.
    EXPECT_TRUE(isRing(edgeColour())) << edgeColour().name().toStdString();
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_TRUE(after->hasFocus());
    EXPECT_FALSE(isRing(edgeColour()));
}

// Return or Space answers a card only with the focus on that card's button: no button of a card
// is a window's default, so Return in a field beside it (or anywhere else) answers nothing.
TEST(ConversationPanelPartsTest, OnlyTheFocusedButtonOfACardAnswersIt) {
    ensureApplication();
    // Two cards, one for a command and one with a question, share a window with an ordinary field.
    // All answers go into one list, so a key that reaches the wrong card is noticed whichever card
    // it is.
    agent::RuntimeApprovalPrompt prompt;
    prompt.kind = agent::RuntimeApprovalKind::commandExecution;
    prompt.command = "rm -rf build";
    prompt.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                 agent::RuntimeApprovalDecision::cancel};
    agent::RuntimeApprovalPrompt question;
    question.kind = agent::RuntimeApprovalKind::choice;
    agent::ConversationChoiceRequest request;
    request.id = "q";
    request.title = "Which?";
    request.prompt = "Which one?";
    request.allowsCustomResponse = true;
    question.choiceRequests = {request};
    question.availableDecisions = {agent::RuntimeApprovalDecision::cancel};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    std::vector<agent::RuntimeApprovalResponse> answers;
    auto* card = new WorkspaceConversationApprovalView(
        prompt, 1, false, [&](const auto& response) { answers.push_back(response); }, &window);
    auto* choices = new WorkspaceConversationApprovalView(
        question, 1, false, [&](const auto& response) { answers.push_back(response); }, &window);
    layout->addWidget(card);
    layout->addWidget(choices);
    window.show();
    // Keys reach the focused control of the active window, as in the workspace.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Both flags have to be off. A button with autoDefault can become the default of a dialog it
    // is put into, and Return would then press it from another field.
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // The Enter key of the number pad is a key of its own in Qt, so it is tried beside Return.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    auto* subject =
        card->findChild<WorkspaceConversationTextBox*>(QStringLiteral("approvalSubject"));
    // The focus is inside the card now, on the command box, which is still not a button.
    subject->setFocus();
    QTest::keyClick(subject, Qt::Key_Return);
    // A button a key presses is held down at once and answers as it is let go: none is down.
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDown()) << button->text().toStdString();
    EXPECT_TRUE(answers.empty());
    auto* allow =
        card->findChild<QPushButton*>(QStringLiteral("workspace.conversation.approval.accept"));
    ASSERT_NE(allow, nullptr);
    allow->setFocus();
    QTest::keyClick(allow, Qt::Key_Return);
    // The click that Return causes ends a moment later, when the button is let go, so the answer
    // is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1u; }));
    QTest::keyClick(allow, Qt::Key_Space);
    // The callback does no more than record, so this card is not disabled after its first answer,
    // and Space gives a second one.
    EXPECT_EQ(answers.size(), 2u);
}

TEST(ConversationPanelPartsTest, AttachmentTilesCropPicturesToTheirSquare) {
    ensureApplication();
    // A wide picture: red, green and blue thirds. The tile shows the green middle, whole.
    QImage wide(162, 54, QImage::Format_RGB32);
    // Each third is 54 wide, as much as the picture is high. The square cut from the middle is
    // therefore the green third from 54 to 107, and no other colour belongs in it.
    for (int x = 0; x < wide.width(); ++x) {
        const QColor colour = x < 54 ? Qt::red : (x < 108 ? Qt::green : Qt::blue);
        for (int y = 0; y < wide.height(); ++y) {
            wide.setPixelColor(x, y, colour);
        }
    }
    const QImage tile = WorkspaceConversationComposer::attachmentTile(wide, 2.0).toImage();
    // 54 points at a ratio of 2 are 108 pixels.
    ASSERT_EQ(tile.size(), QSize(108, 108));
    // Near the left and right edges, in the middle and near the top. A picture squeezed into the
    // square instead of cropped would show red on the left and blue on the right.
    for (const QPoint point : {QPoint(8, 54), QPoint(54, 54), QPoint(100, 54), QPoint(54, 8)}) {
        const QColor colour = tile.pixelColor(point);
        EXPECT_GT(colour.green(), 200) << point.x() << "," << point.y();
        EXPECT_LT(colour.red(), 60) << point.x() << "," << point.y();
    }
    // The corners are rounded off.
    EXPECT_EQ(tile.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(tile.pixelColor(107, 107).alpha(), 0);
}

// A tool card discloses only a failure message or files: a use without them is a plain label,
// whatever facts it carries.
TEST(ConversationPanelPartsTest, ToolCardDisclosesOnlyAFailureOrFiles) {
    ensureApplication();
    using State = agent::ProjectConversationToolState;
    // The expected columns are the disclosure, the open state, the status text and the moving orb.
    // Only the failure with a message opens the card; a failure without one still shows its
    // status.
    struct Case {
        const char* name;
        State state;
        std::optional<std::string> failureMessage;
        bool disclosure;
        bool expanded;
        bool status;
        bool orb;
    };
    for (const Case& c : {
             Case{"completed", State::completed, std::nullopt, false, false, false, false},
             Case{"running", State::running, std::nullopt, false, false, true, true},
             Case{"failed without message", State::failed, std::nullopt, false, false, true, false},
             Case{"failed with message", State::failed, "The device could not be placed.", true,
                  true, true, false},
             Case{"declined", State::declined, std::nullopt, false, false, true, false},
         }) {
        agent::ProjectConversationToolSummary tool;
        tool.id = "tool";
        tool.kind = agent::ProjectConversationToolKind::mcp;
        tool.serverName = "mirel";
        // Section, duration and server are set in each case, so a card that offered these facts
        // for disclosure would show its button in the wrong cases.
        tool.toolName = "mirel.scene.device.add";
        tool.section = "devices";
        tool.durationMilliseconds = 400;
        tool.state = c.state;
        tool.failureMessage = c.failureMessage;
        WorkspaceConversationToolCard card("project", nullptr);
        card.setTool(tool, QStringLiteral("Added a device"));
        const auto* disclosure = card.findChild<QToolButton*>();
        ASSERT_NE(disclosure, nullptr) << c.name;
        // isVisibleTo() asks whether the button would show if the card did, as the card itself is
        // never shown here.
        EXPECT_EQ(disclosure->isVisibleTo(&card), c.disclosure) << c.name;
        EXPECT_EQ(card.isExpanded(), c.expanded) << c.name;
        const auto* details = card.findChild<QLabel*>(QStringLiteral("toolDetails"));
        ASSERT_NE(details, nullptr) << c.name;
        EXPECT_EQ(details->isVisibleTo(&card), c.disclosure) << c.name;
        EXPECT_EQ(card.findChild<WorkspaceConversationWorkingOrb*>()->isVisibleTo(&card), c.orb)
            << c.name;
        bool statusShown = false;
        for (const QLabel* label : card.findChildren<QLabel*>()) {
            // Looks for a visible label with the exact words for the state. The chain of
            // conditions picks the table key, with "completed" for whatever is not named before
            // it.
            statusShown |=
                label->isVisibleTo(&card) &&
                label->text() == widgets::localized(std::string("workspace.conversation.tool.") +
                                                    (c.state == State::running    ? "running"
                                                     : c.state == State::failed   ? "failed"
                                                     : c.state == State::declined ? "declined"
                                                                                  : "completed"));
        }
        EXPECT_EQ(statusShown, c.status) << c.name;
    }
}

TEST(ConversationPanelPartsTest, ToolTitlesAndMerging) {
    ensureApplication();
    namespace P = WorkspaceConversationToolPresentation;
    agent::ProjectConversationToolSummary tool;
    tool.kind = agent::ProjectConversationToolKind::mcp;
    tool.toolName = "mirel.scene.device_color.update";
    // The key is found by the exact tool name. With a capital letter, in the next case, the same
    // name is an unknown tool and takes the general key.
    EXPECT_EQ(P::actionKey(tool), "workspace.conversation.tool.action.deviceUpdate");
    tool.toolName = "Mirel.scene.device_color.update";
    EXPECT_EQ(P::actionKey(tool), "workspace.conversation.tool.action.generic");
    // A tool without a title of its own takes the generic title, never its raw name, in either
    // language and whatever its state.
    struct GenericCase {
        agent::ProjectConversationToolState state;
        const char* english;
        const char* chinese;
    };
    for (const GenericCase& c :
         {GenericCase{agent::ProjectConversationToolState::running, "Using a tool", "使用工具"},
          GenericCase{agent::ProjectConversationToolState::completed, "Used a tool", "已使用工具"},
          GenericCase{agent::ProjectConversationToolState::failed, "Tried to use a tool",
                      "尝试使用工具"}}) {
        tool.state = c.state;
        EXPECT_EQ(P::title(tool), c.english);
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        EXPECT_EQ(P::title(tool), QString::fromUtf8(c.chinese));
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
    tool.state = agent::ProjectConversationToolState::running;
    tool.kind = agent::ProjectConversationToolKind::command;
    // A command is named by its kind, whatever tool name is still set on it.
    EXPECT_EQ(P::actionKey(tool), "workspace.conversation.tool.action.execute");
    agent::ProjectConversationToolSummary inspect;
    inspect.kind = agent::ProjectConversationToolKind::mcp;
    inspect.toolName = "mirel.project.inspect";
    inspect.state = agent::ProjectConversationToolState::completed;
    // Finished inspections without a failure can share a row. A change such as adding a device
    // cannot, since each one did something, and neither can a use that failed.
    EXPECT_TRUE(P::canMergeAdjacent(inspect, inspect));
    auto add = inspect;
    add.toolName = "mirel.scene.device.add";
    EXPECT_FALSE(P::canMergeAdjacent(add, add));
    auto failed = inspect;
    failed.failureMessage = "x";
    EXPECT_FALSE(P::canMergeAdjacent(inspect, failed));
    // Reads of the helper merge when they read the same part of the project.
    auto read = inspect;
    read.toolName = "mirel.project.read";
    read.section = "devices";
    EXPECT_TRUE(P::canMergeAdjacent(read, read));
    auto other = read;
    other.section = "camera";
    EXPECT_FALSE(P::canMergeAdjacent(read, other));
    // A read that names no section does not join one that does, as they did not read the same
    // part.
    other.section.reset();
    EXPECT_FALSE(P::canMergeAdjacent(read, other));

    // Every tool the helper publishes has a title of its own, told as done once completed and
    // as tried once it failed.
    struct Case {
        // The columns follow the life of a tool use: while it runs, once it is done and after it
        // did not succeed, the last two in Chinese as well.
        const char* name;
        const char* running;
        const char* done;
        const char* tried;
        const char* doneChinese;
        const char* triedChinese;
    };
    for (const Case& c :
         {Case{"mirel.project.read", "Reading the project", "Read the project",
               "Tried to read the project", "已读取项目", "尝试读取项目"},
          Case{"mirel.scene.apply", "Changing the scene", "Changed the scene",
               "Tried to change the scene", "已修改场景", "尝试修改场景"},
          Case{"mirel.scene.operations.apply", "Changing the scene", "Changed the scene",
               "Tried to change the scene", "已修改场景", "尝试修改场景"},
          Case{"mirel.workspace.playback", "Controlling playback", "Controlled playback",
               "Tried to control playback", "已控制播放", "尝试控制播放"},
          Case{"mirel.workspace.history", "Stepping through history", "Stepped through history",
               "Tried to step through history", "已浏览历史", "尝试浏览历史"}}) {
        agent::ProjectConversationToolSummary use;
        use.kind = agent::ProjectConversationToolKind::mcp;
        use.toolName = c.name;
        use.state = agent::ProjectConversationToolState::running;
        EXPECT_EQ(P::title(use), c.running) << c.name;
        use.state = agent::ProjectConversationToolState::completed;
        EXPECT_EQ(P::title(use), c.done) << c.name;
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        EXPECT_EQ(P::title(use), QString::fromUtf8(c.doneChinese)) << c.name;
        use.state = agent::ProjectConversationToolState::failed;
        EXPECT_EQ(P::title(use), QString::fromUtf8(c.triedChinese)) << c.name;
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
        // Declined and cancelled uses read as tried, just like failed ones, because none of them
        // did what it set out to do.
        for (const auto ended : {agent::ProjectConversationToolState::failed,
                                 agent::ProjectConversationToolState::declined,
                                 agent::ProjectConversationToolState::cancelled}) {
            use.state = ended;
            EXPECT_EQ(P::title(use), c.tried) << c.name;
        }
    }
    // Every action has its finished and its tried form in both languages.
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        agent::ProjectConversationToolSummary use;
        use.state = agent::ProjectConversationToolState::completed;
        for (const auto kind : {agent::ProjectConversationToolKind::command,
                                agent::ProjectConversationToolKind::other,
                                agent::ProjectConversationToolKind::fileChange,
                                agent::ProjectConversationToolKind::webSearch}) {
            use.kind = kind;
            // The table keys begin with "workspace.", so a title that does is a key shown in place
            // of a text that the tables lack.
            EXPECT_FALSE(P::title(use).startsWith("workspace.")) << P::actionKey(use);
        }
        use.kind = agent::ProjectConversationToolKind::mcp;
        // Tool names from the list the presentation has to know, closed by "other.tool", which
        // takes the general title.
        for (const char* name : {"mirel.project.list",
                                 "mirel.project.create",
                                 "mirel.preferences.inspect",
                                 "mirel.preferences.update",
                                 "mirel.storage.inspect",
                                 "mirel.storage.preview_cache.clear",
                                 "mirel.catalog.devices.list",
                                 "mirel.resource_access.preflight",
                                 "mirel.catalog.gradient_presets.list",
                                 "mirel.catalog.background_audio.list",
                                 "mirel.scene.device.add",
                                 "mirel.scene.device.replace",
                                 "mirel.scene.device.duplicate",
                                 "mirel.scene.device.remove",
                                 "mirel.scene.device_color.update",
                                 "mirel.scene.background.update",
                                 "mirel.scene.camera.update",
                                 "mirel.scene.environment.update",
                                 "mirel.scene.labels.update",
                                 "mirel.scene.timeline.update_duration",
                                 "mirel.scene.background_audio.install",
                                 "mirel.scene.background_audio.update",
                                 "mirel.scene.background_audio.remove",
                                 "mirel.scene.camera_animation.move",
                                 "mirel.preview.render",
                                 "mirel.scene.validate",
                                 "mirel.render.submit",
                                 "mirel.render.status",
                                 "mirel.render.cancel",
                                 "mirel.render.retry",
                                 "mirel.workspace.playback.set",
                                 "mirel.workspace.history.navigate",
                                 "other.tool"}) {
            use.toolName = name;
            for (const auto state : {agent::ProjectConversationToolState::completed,
                                     agent::ProjectConversationToolState::failed}) {
                use.state = state;
                EXPECT_FALSE(P::title(use).startsWith("workspace.")) << name;
            }
        }
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(ConversationPanelPartsTest, ChoiceAnswersFollowTheirBounds) {
    ensureApplication();
    agent::ConversationChoiceRequest free{"free", "Name", "", {}, 1, 1, false, false};
    // Between one and two of the three options have to be chosen; the free question has no options
    // and wants a text.
    agent::ConversationChoiceRequest multi{
        "multi", "Pick", "", {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}}, 1, 2, true, false};
    std::vector<agent::ConversationChoiceResponse> sent;
    WorkspaceConversationChoiceView view(
        {free, multi}, true, [] {}, [&](auto responses) { sent = responses; });
    // Neither question is answered yet. Both have to be within their bounds before the view can be
    // submitted.
    EXPECT_FALSE(view.canSubmit());
    view.setCustomResponse("free", "Orbit");
    EXPECT_TRUE(view.setOptionTicked("multi", "c", true));
    EXPECT_TRUE(view.setOptionTicked("multi", "a", true));
    // "c" and "a" are ticked by now, so the upper bound of 2 is reached and a third tick is
    // refused instead of pushing an earlier one out.
    EXPECT_FALSE(view.setOptionTicked("multi", "b", true));
    EXPECT_FALSE(view.setCustomTicked("multi", true));
    ASSERT_TRUE(view.canSubmit());
    const auto responses = view.resolvedResponses();
    EXPECT_EQ(responses[0].customResponse, "Orbit");
    // The answer lists the options in the order in which they are offered, although "c" was ticked
    // first.
    EXPECT_EQ(responses[1].selectedOptionIDs, (std::vector<std::string>{"a", "c"}));
    // A text set from code is held to the bound too: of 4,500 characters 4,000 are sent.
    view.setCustomResponse("free", QString(4500, 'x'));
    EXPECT_EQ(view.resolvedResponses()[0].customResponse->size(), 4000U);
}

// A pasted own answer longer than what is sent stops at the bound in the field itself, so what
// shows is what goes out, and a sentence under it says so until the text is shorter again;
// characters are counted as the user sees them.
TEST(ConversationPanelPartsTest, APastedOwnAnswerStopsAtWhatIsSent) {
    ensureApplication();
    agent::ConversationChoiceRequest free{"free", "Name", "", {}, 1, 1, false, false};
    std::vector<agent::ConversationChoiceResponse> sent;
    WorkspaceConversationChoiceView view(
        {free}, false, [] {}, [&](auto responses) { sent = responses; });
    view.show();
    auto* field = view.findChild<QLineEdit*>();
    auto* note = view.findChild<QLabel*>(QStringLiteral("choiceResponseCut"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    // A letter and a combining accent: two code units that the user sees as one character. A bound
    // counted in code units would keep 2,000 of these and not 4,000.
    const QString accented = QString::fromUtf16(u"e\u0301");
    QGuiApplication::clipboard()->setText(accented.repeated(4500));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), accented.repeated(4000));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Only the first 4000 characters are kept and sent.");
    QPushButton* submit = nullptr;
    // The button has no name to look up, so it is found by its caption from the language table.
    for (auto* button : view.findChildren<QPushButton*>()) {
        if (button->text() == widgets::localized("workspace.conversation.approval.submit")) {
            submit = button;
        }
    }
    ASSERT_NE(submit, nullptr);
    submit->click();
    ASSERT_EQ(sent.size(), 1u);
    // What was sent is compared with the field itself, which is the promise made to the user.
    EXPECT_EQ(QString::fromStdString(sent[0].customResponse.value_or("")), field->text());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(note->isVisible());
    // A short text is kept as typed.
    field->clear();
    QTest::keyClicks(field, "Orbit");
    EXPECT_EQ(field->text(), "Orbit");
    EXPECT_FALSE(note->isVisible());
}

// A paste into the middle of a long own answer keeps what was typed before it: only as much of
// the paste goes in as there is room for.
TEST(ConversationPanelPartsTest, APasteIntoALongOwnAnswerKeepsWhatWasTyped) {
    ensureApplication();
    agent::ConversationChoiceRequest free{"free", "Name", "", {}, 1, 1, false, false};
    std::vector<agent::ConversationChoiceResponse> sent;
    WorkspaceConversationChoiceView view(
        {free}, false, [] {}, [&](auto responses) { sent = responses; });
    view.show();
    auto* field = view.findChild<QLineEdit*>();
    auto* note = view.findChild<QLabel*>(QStringLiteral("choiceResponseCut"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(note, nullptr);
    // 3,993 characters, so seven more fit. The ending makes it visible if the tail of the typed
    // text were dropped to make room.
    const QString typed = QString(3990, u'a') + QStringLiteral("END");
    QGuiApplication::clipboard()->setText(typed);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(field->text(), typed);
    EXPECT_FALSE(note->isVisible());
    field->setCursorPosition(10);
    // Pictures of people: surrogate pairs, so the room is counted in characters.
    const QString faces = QString::fromUtf16(u"\U0001F600").repeated(20);
    // Twenty faces are offered for seven free places. Seven faces are 14 code units, which is what
    // left(14) below takes.
    QGuiApplication::clipboard()->setText(faces);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QString expected = typed.left(10) + faces.left(14) + typed.mid(10);
    EXPECT_EQ(field->text(), expected);
    // 10 characters before the insertion and 14 code units of faces: the cursor stands right
    // behind what was pasted.
    EXPECT_EQ(field->cursorPosition(), 24);
    EXPECT_TRUE(note->isVisible());
    // Typing at the bound changes nothing of what is there.
    field->setCursorPosition(0);
    // With the field full, a typed letter is refused; it neither enters at the front nor pushes a
    // character off the end.
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), expected);
    EXPECT_EQ(field->cursorPosition(), 0);
    QPushButton* submit = nullptr;
    for (auto* button : view.findChildren<QPushButton*>()) {
        if (button->text() == widgets::localized("workspace.conversation.approval.submit")) {
            submit = button;
        }
    }
    ASSERT_NE(submit, nullptr);
    submit->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QString::fromStdString(sent[0].customResponse.value_or("")), expected);
}

// A preview frame's stored name reads in the interface language; other names show as stored.
TEST(ConversationPanelPartsTest, PreviewFrameNamesReadInTheInterfaceLanguage) {
    ensureApplication();
    auto& localization = widgets::Localization::shared();
    // Wraps a bare name in an artifact, as the shown name is asked for by artifact.
    const auto named = [](const char* name) {
        agent::ProjectConversationArtifact artifact;
        artifact.displayName = name;
        return WorkspaceConversationArtifactView::shownName(artifact);
    };
    EXPECT_EQ(named("Preview 2"), "Preview 2");
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(named("Preview 2"), QString::fromUtf8("预览 2"));
    // The leading zero makes it a name that the preview frames do not use, so it is left as
    // stored.
    EXPECT_EQ(named("Preview 02"), "Preview 02");
    EXPECT_EQ(named("launch.mp4"), "launch.mp4");
    localization.setLanguage(widgets::InterfaceLanguage::english);
}

// Resolves an artifact to its file once that file exists (as the real resolver does).
class ExistingFileArtifactResolver final : public ProjectConversationArtifactResolving {
public:
    // The file need not exist yet. It is looked for at each call, which lets a test create it
    // between two showings of the view.
    explicit ExistingFileArtifactResolver(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<std::filesystem::path> resolveConversationArtifact(
        const agent::ProjectConversationArtifact&, const std::string&) override {
        if (!std::filesystem::is_regular_file(file_)) {
            return std::nullopt;
        }
        return file_;
    }

private:
    std::filesystem::path file_;
};

// Reopening a tool card (its artifact view shown again) looks for the file anew; hiding a player
// pauses it and its button shows "play" again; the name follows the interface language.
TEST(ConversationPanelPartsTest, ArtifactViewsResolveAgainWhenShownAndPauseWhenHidden) {
    ensureApplication();
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path picture = folder.filePath("preview.png").toStdString();
    const std::filesystem::path sound = folder.filePath("theme.wav").toStdString();
    // Resolving takes some turns of the loop, so the state is waited for until it is no longer
    // loading; what it has become is left to the caller.
    const auto settled = [](WorkspaceConversationArtifactView& view) {
        return QTest::qWaitFor(
            [&] { return view.resolved() != WorkspaceConversationArtifactView::Resolved::loading; },
            20000);
    };
    // Icons cannot be compared directly, so they are drawn at one size and their pictures
    // compared.
    const auto iconImage = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };

    agent::ProjectConversationArtifact image;
    image.kind = agent::ProjectConversationArtifactKind::image;
    image.displayName = "Preview 2";
    QWidget card;
    auto* imageView = new WorkspaceConversationArtifactView(
        image, "project_alpha", std::make_shared<ExistingFileArtifactResolver>(picture), &card);
    card.show();
    ASSERT_TRUE(settled(*imageView));
    // The picture has not been written yet, so the first look finds nothing.
    EXPECT_EQ(imageView->resolved(), WorkspaceConversationArtifactView::Resolved::unavailable);
    QImage frame(32, 18, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    ASSERT_TRUE(frame.save(QString::fromStdString(picture.string())));
    // Hiding and showing the parent plays a tool card that is closed and opened again. The file
    // exists by now and has to be found without a new view.
    card.hide();
    card.show();
    ASSERT_TRUE(settled(*imageView));
    EXPECT_EQ(imageView->resolved(), WorkspaceConversationArtifactView::Resolved::image);

    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(imageView->toolTip(), QString::fromUtf8("预览 2"));
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(imageView->toolTip(), "Preview 2");

    { std::ofstream(sound) << "RIFF"; }
    // The file written just above holds four bytes and no sound. That is enough for the resolver,
    // which asks whether a regular file is there, and the checks below are about the state of the
    // button.
    agent::ProjectConversationArtifact audio;
    audio.kind = agent::ProjectConversationArtifactKind::audio;
    audio.displayName = "theme.wav";
    auto* audioView = new WorkspaceConversationArtifactView(
        audio, "project_alpha", std::make_shared<ExistingFileArtifactResolver>(sound), &card);
    // The card is already visible, and a child added to a visible parent stays hidden until it is
    // shown itself.
    audioView->show();
    // While resolving, the control slot shows the progress indicator, not the button.
    auto* playback = audioView->findChild<widgets::WorkspaceInspectorIconButton*>(
        QStringLiteral("audioPlayback"));
    ASSERT_NE(playback, nullptr);  // the inspectors' 28-point icon button
    EXPECT_EQ(playback->side(), 28);
    EXPECT_FALSE(playback->isVisible());
    ASSERT_TRUE(settled(*audioView));
    ASSERT_EQ(audioView->resolved(), WorkspaceConversationArtifactView::Resolved::audio);
    // The button that was hidden while resolving is the one that is then used; it was not replaced
    // by another.
    EXPECT_EQ(audioView->playbackButton(), playback);
    EXPECT_TRUE(playback->isVisible());
    EXPECT_EQ(playback->accessibleName(), "Play");
    const QImage play =
        iconImage(widgets::Icons::icon("play.fill", widgets::Palette::textPrimary()));
    const QImage pause =
        iconImage(widgets::Icons::icon("pause.fill", widgets::Palette::textPrimary()));
    // Called directly and not by a click, since the player's state and its button are what is
    // tested.
    audioView->toggleAudioPlayback();
    EXPECT_TRUE(audioView->isPlaying());
    EXPECT_EQ(iconImage(audioView->playbackButton()->icon()), pause);
    EXPECT_EQ(playback->accessibleName(), "Pause");
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(playback->accessibleName(), "暂停");
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    // The card is hidden and not the view itself: the player has to notice that it is no longer
    // seen through its parent as well.
    card.hide();
    EXPECT_FALSE(audioView->isPlaying());
    EXPECT_EQ(iconImage(audioView->playbackButton()->icon()), play);
}

// Durations round to whole seconds; one too large for a 64-bit count of seconds has no text.
TEST(ConversationPanelPartsTest, ArtifactDurationsRoundAndStopAtTheirBounds) {
    ensureApplication();
    // 59.5 rounds up to a full minute, and negative times count as 0. Hours are not split off:
    // 3,725 s are 62 minutes and 5 seconds. 9.2e18 still fits a signed 64-bit number, whose limit
    // is near 9.22e18; 9.3e18 does not and has no text.
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c :
         {Case{59.5, "1:00"}, Case{0.4, "0:00"}, Case{-3, "0:00"}, Case{3725, "62:05"},
          Case{9.2e18, "153333333333333333:20"}, Case{9.3e18, ""}, Case{1e300, ""},
          Case{std::numeric_limits<double>::infinity(), ""},
          Case{std::numeric_limits<double>::quiet_NaN(), ""}}) {
        EXPECT_EQ(WorkspaceConversationArtifactView::durationText(c.seconds), c.text) << c.seconds;
    }
}

// The media surface spans the width at the artifact's aspect, capped in height and centred; the
// enlarged picture opens without a nested loop and goes with the view that opened it.
TEST(ConversationPanelPartsTest, ArtifactSurfacesFitTheWidthAndTheSheetGoesWithTheView) {
    ensureApplication();
    using View = WorkspaceConversationArtifactView;
    // At 320 wide a 1920 by 1080 picture is 180 high. At 640 it would be 360, so the height is
    // capped at 260 and the width becomes 260 × 16 / 9, about 462.
    agent::ProjectConversationArtifact wide;
    wide.kind = agent::ProjectConversationArtifactKind::image;
    wide.width = 1920;
    wide.height = 1080;
    EXPECT_EQ(View::surfaceSize(wide, 320, 260), QSize(320, 180));
    EXPECT_EQ(View::surfaceSize(wide, 640, 260), QSize(462, 260));
    agent::ProjectConversationArtifact flat = wide;
    // A height of 0 gives no aspect to work with; the result is the 16:9 size again and not a
    // division by zero.
    flat.height = 0;
    EXPECT_EQ(View::surfaceSize(flat, 320, 260), QSize(320, 180));
    agent::ProjectConversationArtifact tall = wide;
    // The upright video is 280 high at most, and 280 × 1080 / 1920 = 157.5 is rounded up to 158.
    tall.kind = agent::ProjectConversationArtifactKind::video;
    tall.width = 1080;
    tall.height = 1920;
    EXPECT_EQ(View::surfaceSize(tall, 320, 280), QSize(158, 280));

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path picture = folder.filePath("preview.png").toStdString();
    QImage frame(32, 18, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    ASSERT_TRUE(frame.save(QString::fromStdString(picture.string())));
    QWidget card;
    auto* layout = new QVBoxLayout(&card);
    auto* view =
        new View(wide, "project_alpha", std::make_shared<ExistingFileArtifactResolver>(picture));
    layout->addWidget(view);
    card.resize(340, 400);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->resolved() == View::Resolved::image; }, 20000));
    // The widget on screen has to have the size that the static function gives for the view's real
    // width.
    EXPECT_EQ(view->mediaSurface()->size(), View::surfaceSize(wide, view->width(), 260));
    view->presentImage();
    // Watched through a QPointer: the check at the end is that the sheet is deleted, not just
    // closed, after the view that opened it is gone.
    QPointer<QDialog> sheet = view->imageSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    delete view;  // the tool card closed while the picture shows
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 20000));
}

TEST(ConversationPanelPartsTest, TurnDurationsUseMinutesAndSecondsOfTheInterfaceLanguage) {
    ensureApplication();
    struct Case {
        double seconds;
        const char* english;
        const char* chinese;
    };
    // Parts of a second are dropped, so 59.9 reads 59s, unlike the artifact durations, which are
    // rounded. The least that is shown is one second, and whole minutes leave the seconds out.
    for (const Case& c : {Case{0, "1s", "1秒"}, Case{59.9, "59s", "59秒"}, Case{120, "2m", "2分钟"},
                          Case{3725, "62m 5s", "62分5秒"}}) {
        auto& localization = widgets::Localization::shared();
        EXPECT_EQ(WorkspaceConversationActivityView::formattedDuration(c.seconds), c.english);
        localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        EXPECT_EQ(WorkspaceConversationActivityView::formattedDuration(c.seconds),
                  QString::fromUtf8(c.chinese));
        localization.setLanguage(widgets::InterfaceLanguage::english);
    }
}

TEST(ConversationPanelPartsTest, ApprovalTextsByKind) {
    ensureApplication();
    // Only the lower-case prefixes are translated: the line that begins with "Read:" passes
    // through as it is, and the final line feed is kept.
    EXPECT_EQ(WorkspaceConversationApprovalView::presentedPermissionSummary(
                  "read: /a\nwrite: /b\nnetwork: enabled\nRead: /c\n"),
              "Read /a\nWrite to /b\nNetwork access\nRead: /c\n");
    agent::RuntimeApprovalPrompt prompt;
    prompt.kind = agent::RuntimeApprovalKind::choice;
    prompt.title = "Which?";
    // One question lends the card the prompt's own title. With two, no single title fits, and the
    // general one is taken.
    prompt.choiceRequests.resize(1);
    EXPECT_EQ(WorkspaceConversationApprovalView::presentedTitle(prompt), "Which?");
    prompt.choiceRequests.resize(2);
    EXPECT_EQ(WorkspaceConversationApprovalView::presentedTitle(prompt),
              widgets::localized("workspace.conversation.approval.input.title"));
}

}  // namespace
}  // namespace mirel::conversation

namespace mirel::conversation {
namespace {

TEST(ConversationArtifactResolverTest, PreviewFramesResolveOnlyToPlainFilesInsideTheirRoot) {
    namespace fs = std::filesystem;
    ::mirel::testing::TemporaryDirectory folder;
    // Both base folders lie in the temporary folder, so the resolver cannot meet real files of the
    // user. The library's ID becomes part of the paths.
    const auto roots = MirelProjectConversationArtifactResolver::roots(
        "library-a", folder.path() / "caches", folder.path() / "data", {});
    const fs::path frames = roots.previewRoot / "project_panel" / "req-1";
    fs::create_directories(frames);
    // Three frames for three outcomes: 008 is a file with content, 001 is empty, and 002 is a link
    // to a file outside the preview folder.
    std::ofstream(frames / "frame-008.png") << "png";
    std::ofstream(frames / "frame-001.png");  // empty
    std::ofstream(folder.path() / "outside.png") << "png";
    fs::create_symlink(folder.path() / "outside.png", frames / "frame-002.png");
    MirelProjectConversationArtifactResolver resolver(roots);
    // The index starts at 0 while the file names start at 1 with three digits, so index 7 asks for
    // frame-008.png.
    const auto frame = [](std::int64_t index, agent::ProjectConversationArtifactKind kind) {
        agent::ProjectConversationArtifact artifact;
        artifact.id = "a";
        artifact.kind = kind;
        artifact.displayName = "Preview";
        artifact.source = agent::ArtifactPreviewFrameSource{"req-1", index};
        return artifact;
    };
    using Kind = agent::ProjectConversationArtifactKind;
    EXPECT_EQ(resolver.resolveConversationArtifact(frame(7, Kind::image), "project_panel"),
              frames / "frame-008.png");
    // The refusals in turn: index 8 has no file, -1 is no index, a frame is not a video, index 0
    // is the empty file, index 1 is the link, and "bad id" is not a project ID that may become
    // part of a path.
    EXPECT_FALSE(resolver.resolveConversationArtifact(frame(8, Kind::image), "project_panel"));
    EXPECT_FALSE(resolver.resolveConversationArtifact(frame(-1, Kind::image), "project_panel"));
    EXPECT_FALSE(resolver.resolveConversationArtifact(frame(7, Kind::video), "project_panel"));
    EXPECT_FALSE(resolver.resolveConversationArtifact(frame(0, Kind::image), "project_panel"));
    EXPECT_FALSE(resolver.resolveConversationArtifact(frame(1, Kind::image), "project_panel"));
    EXPECT_FALSE(resolver.resolveConversationArtifact(frame(7, Kind::image), "bad id"));
    EXPECT_EQ(
        roots.renderRoot,
        (folder.path() / "caches" / "Mirel" / "RenderOutputs" / "library-a").lexically_normal());
}

// What a panel offers the keyboard and assistive technologies: its focusable widgets in tab
// order and its accessible tree, each as role, class and name.
QStringList panelReachability(WorkspaceConversationPanel& panel) {
    // The result is a flat list of strings, so two panels can be compared in one check and a
    // difference is printed by name.
    QStringList seen;
    // The focus chain is a ring through the whole window. The walk ends when it is back at the
    // panel, and widgets outside the panel, hidden ones and those that Tab does not reach are left
    // out.
    for (QWidget* widget = panel.nextInFocusChain(); widget != &panel;
         widget = widget->nextInFocusChain()) {
        if (panel.isAncestorOf(widget) && widget->isVisibleTo(&panel) &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            seen << QStringLiteral("focus %1 %2")
                        .arg(QString::fromLatin1(widget->metaObject()->className()),
                             widget->objectName());
        }
    }
    // Held in a std::function because it calls itself. It stops at a null node or below a depth of
    // 12, and writes a node before its children, so the order of the list tells the shape of the
    // tree.
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                                     int depth) {
        if (node == nullptr || depth > 12) {
            return;
        }
        seen << QStringLiteral("a11y %1 %2 %3 %4")
                    .arg(depth)
                    .arg(node->role())
                    .arg(node->state().invisible ? 0 : 1)
                    .arg(node->text(QAccessible::Name));
        for (int child = 0; child < node->childCount(); ++child) {
            walk(node->child(child), depth + 1);
        }
    };
    walk(QAccessible::queryAccessibleInterface(&panel), 0);
    return seen;
}

// A transcript made beforehand, hidden beneath another widget, and taken by the panel later
// gives the same panel as one the panel makes itself: the same tab order and accessible tree,
// and what the conversation did in between shown once.
TEST_F(ConversationPanelTest, APanelWithATranscriptMadeBeforehandIsThePanelItMakesItself) {
    startConnected();
    QWidget unfinished;
    // Made under another parent and hidden, as a transcript prepared before its panel exists would
    // be.
    auto* prepared = new WorkspaceConversationTranscript(*model, &unfinished);
    prepared->hide();
    // Happens while the transcript is hidden and has no panel, so the message has to be taken in
    // there and still appear just once later.
    model->submitSuggestion(QStringLiteral("Add a phone"));
    ASSERT_TRUE(waitUntil([&] { return !model->isSubmitting(); }));
    QWidget column;
    // One panel takes the prepared transcript, the other makes its own. Both share the model and
    // the column, so whatever differs between them comes from the transcript.
    auto* taking = new WorkspaceConversationPanel(
        *model, [] {}, &column, prepared);
    auto* making = new WorkspaceConversationPanel(
        *model, [] {}, &column);
    auto* layout = new QHBoxLayout(&column);
    layout->addWidget(taking);
    layout->addWidget(making);
    column.resize(660, 800);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    EXPECT_EQ(taking->transcript(), prepared);
    EXPECT_TRUE(prepared->isVisible());
    // Nothing is left under the first parent: the panel took the transcript over and did not copy
    // it.
    EXPECT_EQ(unfinished.findChildren<QWidget*>().size(), 0);
    // Compared after the window has been exposed, since the visible widgets and the accessible
    // tree depend on what is shown.
    EXPECT_EQ(panelReachability(*taking), panelReachability(*making));
    const auto bubbles = [](WorkspaceConversationPanel* panel) {
        return panel->transcript()->findChildren<QWidget*>(QStringLiteral("userBubble")).size();
    };
    // One bubble for the one message. Comparing the panels with each other alone would also pass
    // if both showed it twice.
    EXPECT_EQ(bubbles(taking), 1);
    EXPECT_EQ(bubbles(taking), bubbles(making));
}

}  // namespace
}  // namespace mirel::conversation

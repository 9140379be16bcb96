/*
 * Streams whole answers through the real service, connector and runtime host and checks that none
 * of the text is lost on the way to the panel's model. The fixture builds the chain from the
 * environment outwards to the model. The test submits a draft that tells the scripted server how
 * much to stream, then compares one expected string with the model's snapshot, the stored record
 * and the events held by a subscriber that reads nothing until the turn is over.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::conversation {
namespace {

using namespace std::chrono_literals;
using workspace::testing::waitUntil;
const std::string kTrafficProject = "project_traffic";

class TrafficProbe final : public agent::LocalCodexProviderProbing {
public:
    agent::LocalCodexInstallationStatus inspectInstallation(std::stop_token) override {
        return agent::LocalCodexInstallationStatus::installed;
    }
    agent::LocalCodexProviderCatalog loadCatalog(bool, std::stop_token) override {
        agent::LocalCodexProviderCatalog catalog;
        catalog.account.status = agent::AgentRuntimeAccountStatus::authenticated;
        catalog.models = {{"gpt-fake", "GPT Fake", false, true, std::nullopt, {}, {}}};
        return catalog;
    }
};

class TrafficPlugin final : public agent::LocalCodexPluginInstalling {
public:
    agent::EnsureLocalCodexPluginResult ensure(const agent::EnsureLocalCodexPluginRequest&,
                                               std::stop_token) override {
        return {};
    }
};

// The panel's model over the real service, connector and runtime host, with the scripted app
// server streaming as fast as it is told.
class ConversationPanelTrafficTest : public ::testing::Test {
protected:
    ConversationPanelTrafficTest() {
        environment.addProject(kTrafficProject);
        // The two lambdas live on inside the provider, so they hold a pointer to the environment
        // member. It is declared first and is therefore destroyed last.
        auto* env = &environment;
        provider = std::make_shared<agent::ProjectRuntimeConnectorProvider>(
            [env](const std::string& projectID) { return env->bootstrap(projectID); },
            [env] { return env->makeClient(); });
        service = ProjectConversationService::make(store, provider, attachments);
        providerModel = std::make_unique<agent::AgentProviderModel>(
            std::make_shared<agent::InspectLocalCodexProviderUseCase>(
                std::make_shared<TrafficProbe>()),
            std::make_shared<agent::EnsureLocalCodexPluginUseCase>(
                std::make_shared<TrafficPlugin>()));
        model = std::make_unique<WorkspaceConversationModel>(
            kTrafficProject, "Traffic", ProjectConversationUseCases::make(service, attachments),
            *providerModel, nullptr, nullptr);
    }
    // close() reports through a callback, so the event loop is turned until it comes, for at most
    // 20 s. The members go only after that, the model first.
    ~ConversationPanelTrafficTest() override {
        bool closed = false;
        model->close([&] { closed = true; });
        waitUntil([&] { return closed; }, 20s);
    }
    // Points into the model's snapshot, so the result is good only until the snapshot next
    // changes; callers ask again at each poll.
    const ProjectConversationTurnRecord* lastShownTurn() const {
        const auto& turns = model->snapshot().turns;
        return turns.empty() ? nullptr : &turns.back();
    }

    testing::RuntimeHostTestEnvironment environment;
    std::shared_ptr<FileProjectConversationStore> store =
        std::make_shared<FileProjectConversationStore>(environment.root() / "Conversations");
    std::shared_ptr<FileProjectConversationAttachmentStore> attachments =
        std::make_shared<FileProjectConversationAttachmentStore>();
    std::shared_ptr<agent::ProjectRuntimeConnectorProvider> provider;
    std::shared_ptr<ProjectConversationService> service;
    std::unique_ptr<agent::AgentProviderModel> providerModel;
    std::unique_ptr<WorkspaceConversationModel> model;
};

// The answer the scripted server streams for "stream <count> <size>": piece i is the letter
// 'a' + i % 26, <size> times.
std::string streamedAnswer(int count, int size) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text.append(static_cast<std::size_t>(size), static_cast<char>('a' + index % 26));
    }
    return text;
}

// No rate of streamed text ends the panel's view of a turn: a burst, or a steady fast stream
// while the window thread is held busy, ends with the whole answer shown and stored, and a
// subscriber that read nothing meanwhile still holds every piece in order.
TEST_F(ConversationPanelTrafficTest, AnyStreamingRateEndsWithTheWholeAnswer) {
    // count and size must repeat the numbers in request: the server reads the request, while the
    // expected text is built from the two fields.
    struct Case {
        const char* request;
        int count;
        int size;
        std::chrono::milliseconds windowHeldBusy;
    };
    const Case cases[] = {
        {"stream 1000 23", 1000, 23, 0ms},
        {"stream 20000 1 5000", 20000, 1, 2000ms},
    };
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->canOpenConversation() && !model->isLoading(); }));
    for (const auto& c : cases) {
        const std::string expected = streamedAnswer(c.count, c.size);
        const auto idleReader = service->observeConversationEvents({kTrafficProject});
        std::vector<QString> shown;
        const auto watch =
            QObject::connect(model.get(), &WorkspaceConversationModel::liveAssistantTextChanged,
                             [&] { shown.push_back(model->liveAssistantText()); });
        model->setDraft(QString::fromUtf8(c.request));
        model->submitDraft();
        // Sleeps on the window thread without turning its event loop, so the pieces pile up behind
        // it; the 0 ms case tests the plain burst.
        std::this_thread::sleep_for(c.windowHeldBusy);
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto* turn = lastShownTurn();
                return turn != nullptr && turn->state == ProjectConversationTurnState::completed &&
                       !model->isTurnActive() && !model->snapshot().messages.empty() &&
                       model->snapshot().messages.back().role ==
                           ProjectConversationMessageRole::assistant;
            },
            60s))
            << c.request;
        // shown belongs to this pass of the loop, so the connection has to go before the vector
        // does.
        QObject::disconnect(watch);
        EXPECT_FALSE(model->failure()) << c.request;
        EXPECT_EQ(model->snapshot().messages.back().text, expected) << c.request;
        const auto storedRecord = store->load(kTrafficProject);
        ASSERT_TRUE(storedRecord);
        EXPECT_EQ(storedRecord->messages.back().text, expected) << c.request;
        // Live text is published in steps, so a sample may stop anywhere in the answer or be
        // empty; a lost or swapped piece would break the prefix.
        for (const QString& text : shown) {
            EXPECT_TRUE(QString::fromStdString(expected).startsWith(text)) << c.request;
        }
        std::string deltas;
        bool ended = false;
        // Events are drained up to turnCompleted. A null batch before that means the stream ended
        // early, and overran would mean that events were dropped.
        while (!ended) {
            const auto batch = idleReader->nextBatch();
            ASSERT_TRUE(batch) << c.request;
            EXPECT_FALSE(batch->overran) << c.request;
            for (const auto& event : batch->events) {
                if (event.kind == agent::ProjectConversationEventKind::assistantTextDelta) {
                    deltas += event.text.value_or("");
                }
                ended |= event.kind == agent::ProjectConversationEventKind::turnCompleted;
            }
        }
        EXPECT_EQ(deltas, expected) << c.request;
        idleReader->cancel();
    }
}

}  // namespace
}  // namespace mirel::conversation

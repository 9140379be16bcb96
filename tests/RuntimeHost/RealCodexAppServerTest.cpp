#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

namespace mirel::agent {
namespace {

// The real `codex app-server` from npm, through our host, offline: start-up, the account and the
// model catalog, in a project session and in the provider check.
TEST(RealCodexAppServerTest, StartsAndAnswersAccountAndModelsThroughTheHost) {
    if (!std::filesystem::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP()
            << "The Codex CLI from npm is not installed (scripts/bootstrap could not reach npm).";
    }
    testing::RuntimeHostTestEnvironment environment;
    environment.useCodexExecutable(MIREL_NPM_CODEX);
    environment.addProject("project_real");
    auto client = environment.makeClient();

    const auto installation = client->perform(RuntimeInspectInstallationRequest{});
    EXPECT_EQ(std::get<LocalCodexInstallationStatus>(installation),
              LocalCodexInstallationStatus::installed);

    const auto connected = client->perform(environment.bootstrap("project_real"));
    EXPECT_EQ(std::get<RuntimeConnectResult>(connected).projectID, "project_real");
    const auto account = std::get<AgentRuntimeAccount>(
        client->perform(RuntimeAccountReadRequest{"project_real", false}));
    EXPECT_EQ(account.runtimeID, AgentRuntimeID::codex);
    const auto models = std::get<RuntimeModelListResult>(
        client->perform(RuntimeModelListRequest{"project_real", std::nullopt, 100, false}));
    ASSERT_FALSE(models.models.empty());
    EXPECT_FALSE(models.models.front().id.empty());
    client->perform(RuntimeShutdownRequest{"project_real"});

    const auto catalog = std::get<LocalCodexProviderCatalog>(client->perform(
        LocalCodexProviderCatalogProbeRequest{{"0.1.0", CodexProcessProxyEnvironment{}}, false}));
    if (catalog.account.status == AgentRuntimeAccountStatus::authenticationRequired) {
        EXPECT_TRUE(catalog.models.empty());
    } else {
        EXPECT_FALSE(catalog.models.empty());
    }
}

}  // namespace
}  // namespace mirel::agent

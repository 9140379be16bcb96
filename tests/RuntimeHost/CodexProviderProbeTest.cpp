/*
 * Runs a provider check against a shell script that plays `codex`, to show that stray messages
 * ahead of the answers do not change the result. The script sits in its own temporary folder,
 * which the configuration also names as working folder and which goes away with the fake.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "Mirel/RuntimeHost/CodexProviderProbeSession.h"

namespace mirel::runtimehost {
namespace {

namespace fs = std::filesystem;

// A `codex` stand-in for one provider check: `before` is printed ahead of every answer.
class FakeProbeCodex {
public:
    explicit FakeProbeCodex(const std::string& before) {
        char pattern[] = "/tmp/mprobe-XXXXXX";
        root_ = ::mkdtemp(pattern);
        // The answers carry fixed ids, so the session must send initialize as 1 and account/read
        // as 2; other requests get no answer. `before` lands inside single quotes and must hold
        // none. The temporary stream closes the script at the end of this statement, before it is
        // run.
        std::ofstream(executable())
            << "#!/bin/sh\nwhile read line; do\n  case \"$line\" in\n"
            << "    *'\"initialize\"'*) echo '" << before
            << "'; echo '{\"id\":1,\"result\":{}}' ;;\n"
            << "    *'\"account/read\"'*) echo '" << before
            << "'; echo '{\"id\":2,\"result\":{\"requiresOpenaiAuth\":true}}' ;;\n"
            << "  esac\ndone\n";
        fs::permissions(executable(), fs::perms::owner_all);
    }
    ~FakeProbeCodex() { fs::remove_all(root_); }
    fs::path executable() const { return root_ / "codex"; }

    CodexProviderProbeConfiguration configuration() const {
        CodexProviderProbeConfiguration configuration;
        configuration.codexExecutable = executable();
        configuration.workingDirectory = root_;
        configuration.clientVersion = "1.0";
        return configuration;
    }

private:
    fs::path root_;
};

TEST(CodexProviderProbeTest, IgnoresMessagesWithoutIdentifierOrMethod) {
    // The first two have neither id nor method, the third a method but no id.
    for (const std::string before : {"{}", "{\"jsonrpc\":\"2.0\"}", "{\"method\":\"warning\"}"}) {
        const FakeProbeCodex codex(before);
        const auto session = std::make_shared<CodexProviderProbeSession>(codex.configuration());
        const auto catalog = session->inspectCatalog(false);
        EXPECT_EQ(catalog.account.status, agent::AgentRuntimeAccountStatus::authenticationRequired)
            << before;
        EXPECT_TRUE(catalog.models.empty());
        session->shutdown();
    }
}

}  // namespace
}  // namespace mirel::runtimehost

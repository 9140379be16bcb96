#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "Mirel/RuntimeHost/CodexAgentBounds.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

namespace mirel::runtimehost {
namespace {

// The capability sets (CapInh … CapAmb of /proc/self/status) of a program the launcher starts,
// run by `shellPrefix` (empty, or a command that changes the user first).
std::map<std::string, std::string> capabilitiesInside(const std::string& shellPrefix) {
    const std::string command = "cd / && " + shellPrefix + " '" +
                                testing::RuntimeHostTestEnvironment::hostExecutable().string() +
                                "' " + CodexAgentBounds::kLauncherArgument +
                                " -- /bin/grep ^Cap /proc/self/status";
    std::map<std::string, std::string> sets;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return sets;
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text(line);
        const auto colon = text.find(':');
        if (colon != std::string::npos) {
            const auto value = text.find_first_not_of(" \t", colon + 1);
            sets[text.substr(0, colon)] = text.substr(value, text.find('\n') - value);
        }
    }
    ::pclose(pipe);
    return sets;
}

void expectSets(const std::map<std::string, std::string>& sets, const std::string& value) {
    ASSERT_EQ(sets.size(), 5U);
    for (const auto& [name, set] : sets) {
        EXPECT_EQ(set, value) << name;
    }
}

// Nothing Codex starts inside its bounds holds a capability: an ordinary user's processes hold
// none at all, and root's only CAP_SETFCAP (which its own sandbox needs to map uid 0), with no
// other one coming back when uid 0 runs a program.
TEST(CodexAgentBoundsTest, WhatRunsInsideHoldsNoCapabilityButWhatRootsSandboxNeeds) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    constexpr const char* kOnlySetfcap = "0000000080000000";
    constexpr const char* kNone = "0000000000000000";
    if (::geteuid() != 0) {
        expectSets(capabilitiesInside(""), kNone);
        return;
    }
    expectSets(capabilitiesInside(""), kOnlySetfcap);
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "setpriv is missing: the ordinary user's case is not run.";
    }
    expectSets(capabilitiesInside("setpriv --reuid=65534 --regid=65534 --clear-groups"), kNone);
}

}  // namespace
}  // namespace mirel::runtimehost

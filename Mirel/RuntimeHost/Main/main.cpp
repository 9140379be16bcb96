// MirelRuntimeHost: started on demand by the application; serves the agent runtime over a
// Unix-domain socket until it has been idle for a while.

#include <signal.h>

#include <cstdlib>
#include <string>

#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/RuntimeHost/CodexAgentBounds.h"
#include "Mirel/RuntimeHost/MirelRuntimeHostService.h"

int main(int argc, char** argv) {
    using mirel::runtimehost::CodexAgentBounds;
    // The same executable starts Codex inside its bounds.
    if (argc > 1 && std::string(argv[1]) == CodexAgentBounds::kLauncherArgument) {
        return CodexAgentBounds::runLauncher(argc - 1, argv + 1);
    }
    ::signal(SIGPIPE, SIG_IGN);
    using mirel::runtimehost::MirelRuntimeHostService;
    MirelRuntimeHostService::Options options;
    options.socketPath = mirel::agent::defaultRuntimeHostSocketPath();
    const auto executable = mirel::agent::currentExecutablePath();
    if (const auto application = mirel::agent::containingApplicationExecutable(executable)) {
        options.trustedClients.push_back(*application);
    }
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--socket" && hasValue) {
            options.socketPath = argv[++index];
        } else if (argument == "--trusted-client" && hasValue) {
            options.trustedClients.emplace_back(argv[++index]);
        } else if (argument == "--idle-exit-seconds" && hasValue) {
            options.idleExit = std::chrono::seconds(std::strtol(argv[++index], nullptr, 10));
        } else {
            return 2;
        }
    }
    return MirelRuntimeHostService(options).run();
}

#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Agent/Runtime/ChildProcess.h"

namespace mirel::runtimehost {

// Keeps Codex's whole process tree away from the project library and Mirel's own data: the
// app-server runs in a user, mount, PID and network namespace of its own where those folders are
// read-only bind mounts and only the namespace's processes are visible in /proc. Nothing inside
// holds a capability, and mounts copied into any namespace it makes itself are locked, so the
// read-only flag stays. The helper's commits are made outside (see CodexHelperRelay.h).
//
// The launcher is the runtime host executable started with `kLauncherArgument` first:
//   MirelRuntimeHost --agent-bounds [--read-only <path>]... [--seal <folder>]...
//                    [--keep-runtime <folder>]... [--allow-loopback <host:port>]...
//                    -- <executable> <arguments>...
// A sealed folder gains no entry and loses none, its entries staying as writable as they were (so
// a start-up file that does not exist yet cannot be made there).
// The person's runtime folder ($XDG_RUNTIME_DIR: the session bus, systemd's private socket, the
// sound and display sockets) is an empty private one inside, with only the `--keep-runtime`
// folders of it bound back, so nothing inside asks a desktop service to start a program outside.
// /tmp and /var/tmp (where the X server's, tmux's and others' sockets are) are private ones too,
// keeping only the folders the program needs that lie there (its own, its working folder, the
// read-only and sealed ones, HOME, CODEX_HOME and the runtime folder).
// The network namespace has only its loopback device: no abstract socket and no listener of the
// outside is reachable. Its HTTP clients are given a proxy there (HTTP_PROXY, HTTPS_PROXY and
// ALL_PROXY), served outside by the launcher's child (CodexAgentNetworkProxy), which reaches any
// host but the computer's own addresses, and of those only the `--allow-loopback` ones.
// It makes the namespaces and stays outside as the parent of the namespace's init, which starts
// the executable, reaps orphans and ends (taking the namespace with it) when the executable ends.
class CodexAgentBounds {
public:
    static constexpr const char* kLauncherArgument = "--agent-bounds";
    // The launcher's exit status when the namespace cannot be made.
    static constexpr int kUnavailableStatus = 125;

    // `launch` run through `launcher` with `readOnlyPaths` read-only, `sealedFolders` sealed,
    // of the runtime folder only `keptRuntimeFolders`, and of the computer's own addresses only
    // `loopbackEndpoints` reachable; its environment names none of the person's desktop services.
    static agent::ChildProcess::Launch bounded(
        const agent::ChildProcess::Launch& launch, const std::filesystem::path& launcher,
        const std::vector<std::filesystem::path>& readOnlyPaths,
        const std::vector<std::filesystem::path>& keptRuntimeFolders = {},
        const std::vector<std::filesystem::path>& sealedFolders = {},
        const std::vector<std::string>& loopbackEndpoints = {});
    // Which namespace this system does not let an ordinary user make (measured once).
    enum class Missing { none, user, network };
    static Missing missing();
    // Whether this system lets an ordinary user make the namespaces.
    static bool available() { return missing() == Missing::none; }
    // The launcher's body: `argc`/`argv` start at `kLauncherArgument`. Returns the exit status.
    static int runLauncher(int argc, char** argv);

    // Watches the namespace the launcher `launcherPID` made. `relayExecutable` is the helper
    // relay Codex starts, which survives a turn's end.
    CodexAgentBounds(pid_t launcherPID, std::filesystem::path relayExecutable);
    // Takes the processes in the namespace now as Codex's own (called before any turn ran).
    void recordCodexProcesses();
    // Ends every process in the namespace that is not its init, one of Codex's own recorded
    // processes or a relay one of them started: frozen first until no new one appears, then
    // killed, and waited for. Returns how many were ended.
    std::size_t endStrayProcesses();

private:
    // A process named by its PID and its start time, so a reused PID is not taken for it.
    using ProcessIdentity = std::pair<pid_t, unsigned long long>;
    struct Member {
        ProcessIdentity identity;
        pid_t parent = 0;
    };
    std::vector<Member> members() const;

    const pid_t launcherPID_;
    unsigned long long launcherStart_ = 0;
    const std::filesystem::path relayExecutable_;
    std::mutex mutex_;
    std::set<ProcessIdentity> codexProcesses_;
};

}  // namespace mirel::runtimehost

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
// app-server runs in a user, mount and PID namespace of its own where those folders are read-only
// bind mounts and only the namespace's processes are visible in /proc. Nothing inside holds a
// capability, and mounts copied into any namespace it makes itself are locked, so the read-only
// flag stays. The helper's commits are made outside (see CodexHelperRelay.h).
//
// The launcher is the runtime host executable started with `kLauncherArgument` first:
//   MirelRuntimeHost --agent-bounds [--read-only <folder>]... [--keep-runtime <folder>]...
//                    -- <executable> <arguments>...
// The person's runtime folder ($XDG_RUNTIME_DIR: the session bus, systemd's private socket, the
// sound and display sockets) is an empty private one inside, with only the `--keep-runtime`
// folders of it bound back, so nothing inside asks a desktop service to start a program outside.
// It makes the namespaces and stays outside as the parent of the namespace's init, which starts
// the executable, reaps orphans and ends (taking the namespace with it) when the executable ends.
class CodexAgentBounds {
public:
    static constexpr const char* kLauncherArgument = "--agent-bounds";
    // The launcher's exit status when the namespace cannot be made.
    static constexpr int kUnavailableStatus = 125;

    // `launch` run through `launcher` with `readOnlyFolders` read-only and, of the runtime
    // folder, only `keptRuntimeFolders`; its environment names none of the person's desktop
    // services.
    static agent::ChildProcess::Launch bounded(
        const agent::ChildProcess::Launch& launch, const std::filesystem::path& launcher,
        const std::vector<std::filesystem::path>& readOnlyFolders,
        const std::vector<std::filesystem::path>& keptRuntimeFolders = {});
    // Whether this system lets an ordinary user make the namespaces (measured once).
    static bool available();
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

#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Settings/Library/ProjectLibraryLocationPorts.h"

namespace mirel::settings {

// Applies a changed project library location the only way it can take effect: it starts a
// detached shell script that waits for this process to end and then starts the application
// again, and then asks the application to quit. Main thread only; a repeated request identifier
// answers its first result without a second script or quit.
class ScriptApplicationRelauncher final : public ApplicationRelaunching {
public:
    // The script: waits up to about 60 s (600 polls of 0.1 s) for process $1 to end, then runs
    // the executable $2; it gives up without starting anything when the old process stays.
    static constexpr std::string_view kScript =
        "old_pid=\"$1\"\n"
        "app_path=\"$2\"\n"
        "attempts=0\n"
        "while kill -0 \"$old_pid\" 2>/dev/null; do\n"
        "  attempts=$((attempts + 1))\n"
        "  if [ \"$attempts\" -ge 600 ]; then exit 1; fi\n"
        "  sleep 0.1\n"
        "done\n"
        "exec \"$app_path\"";

    struct Environment {
        // The application's executable; empty means the running one.
        std::filesystem::path executable;
        // Starts "/bin/sh" with these arguments, detached, its standard streams on the null
        // device; answers whether it started. The default uses QProcess::startDetached.
        std::function<bool(const std::vector<std::string>&)> launch;
        // Asks the application to quit; called on a later turn of the event loop.
        std::function<void()> terminate;
    };

    explicit ScriptApplicationRelauncher(Environment environment = {});

    RelaunchApplicationResult relaunchApplication(
        const RelaunchApplicationRequest& request) override;

    // Starts "/bin/sh" with `arguments`, detached, its standard streams on the null device (the
    // default launch).
    static bool startDetached(const std::vector<std::string>& arguments);

    // The five arguments of /bin/sh for an executable and a process identifier.
    static std::vector<std::string> helperArguments(const std::filesystem::path& executable,
                                                    long processID);

private:
    Environment environment_;
    std::map<std::string, RelaunchApplicationResult> completed_;
};

}  // namespace mirel::settings

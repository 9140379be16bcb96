#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/RuntimeHost/CodexRuntimeHostCore.h"

namespace mirel::runtimehost {

// The host's listener: a Unix-domain socket that accepts only processes of this user whose
// executable is a trusted client (the application next to this host, or the client that started
// it), one owner identifier per connection, one thread per request, and one reply per request
// (also when the request cannot be read). The host exits after `idleExit` without connections,
// within `lastClientGrace` once the last client has gone (a quit or killed application leaves no
// host behind), and within `firstClientWait` when no client ever came (its launcher left first,
// as an application quitting while it started a host does).
class MirelRuntimeHostService {
public:
    struct Options {
        std::filesystem::path socketPath;
        std::vector<std::filesystem::path> trustedClients;
        std::chrono::milliseconds idleExit = std::chrono::seconds(60);
        std::chrono::milliseconds lastClientGrace = std::chrono::seconds(3);
        std::chrono::milliseconds firstClientWait = std::chrono::seconds(10);
        CodexRuntimeHostPolicy::Locations locations = CodexRuntimeHostPolicy::defaultLocations();
    };

    explicit MirelRuntimeHostService(Options options);
    ~MirelRuntimeHostService();

    // Serves until idle; 0 after an idle exit or when another host already serves the socket,
    // 1 when the socket cannot be set up.
    int run();

    // The work of one request: decode, hand to the core, encode the response (empty bytes when it
    // cannot be encoded).
    static std::string respond(CodexRuntimeHostCore& core, const std::string& ownerID,
                               std::string_view request, std::stop_token stop = {});

private:
    class Connection;
    Options options_;
    std::unique_ptr<CodexRuntimeHostCore> core_;
};

}  // namespace mirel::runtimehost

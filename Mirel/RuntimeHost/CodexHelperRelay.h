#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirel::runtimehost {

// Where the `mirel` helper's commits are made while Codex runs inside its bounds (see
// CodexAgentBounds.h): Codex starts the helper executable as a relay,
//   mirel relay <relay socket> <the helper's arguments>...
// which connects to the host's relay socket and hands over its standard input, output and error
// (SCM_RIGHTS) with its arguments. The host starts the real helper outside the bounds, in the
// project's package folder, with those descriptors as its own, and tells the relay the helper's
// exit status when it ends; the relay exits with it. Only the helper launches the host granted
// (their arguments name the session) are started, and only for the helper executable's peers.
//
// The relay's message: a 4-byte big-endian length, then the arguments, each ended by a NUL; the
// three descriptors ride on its first byte. The host's answer: the exit status as 4 bytes.
class CodexHelperRelay {
public:
    static constexpr const char* kRelayArgument = "relay";
    static constexpr std::size_t kMaximumMessageBytes = 65536;

    struct Grant {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::filesystem::path workingDirectory;
    };

    static CodexHelperRelay& shared();
    // The relay socket beside the host's socket.
    static std::filesystem::path socketPath(const std::filesystem::path& hostSocket);

    void allow(const std::string& session, Grant grant);
    void withdraw(const std::string& session);
    // The grant whose arguments are `arguments`, if any.
    std::optional<Grant> grantFor(const std::vector<std::string>& arguments);

    // Serves one relay connection (its peer already checked) until the helper it started ends;
    // closes `socket`.
    void serve(int socket);

private:
    std::mutex mutex_;
    std::map<std::string, Grant> grants_;
};

}  // namespace mirel::runtimehost

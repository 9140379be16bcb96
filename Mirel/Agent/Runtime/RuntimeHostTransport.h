#pragma once

// The channel between the application and the runtime host: a Unix-domain socket in the per-user
// runtime folder carrying frames of [payload length: u32 big-endian][call number: u64
// big-endian][payload]. The call number pairs each reply with its call (several calls may be in
// flight on one connection); the payload is the UTF-8 JSON of a request or a response. Both
// sides check their peer: same user (SO_PEERCRED) and the expected executable (/proc/<pid>/exe).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirel::agent {

inline constexpr std::uint32_t kMaximumRuntimeFrameBytes = 64u * 1024u * 1024u;
inline constexpr const char* kRuntimeHostExecutableName = "MirelRuntimeHost";
inline constexpr const char* kAgentToolExecutableName = "mirel";
inline constexpr const char* kApplicationExecutableName = "Mirel";
inline constexpr const char* kHelpersFolderName = "libexec";

struct RuntimeFrame {
    std::uint64_t call = 0;
    std::string payload;
};

// The default socket: <runtime folder>/RuntimeHost/host.sock.
std::filesystem::path defaultRuntimeHostSocketPath();

// Where the application keeps its helpers: <folder of the application executable>/libexec.
// runtimeHostExecutablePath(appExecutable) is its MirelRuntimeHost, agentToolExecutablePath its
// mirel.
std::filesystem::path runtimeHostExecutablePath(const std::filesystem::path& applicationExecutable);
std::filesystem::path agentToolExecutablePath(const std::filesystem::path& applicationExecutable);
// The application that contains a host executable: <app folder>/Mirel for
// <app folder>/libexec/MirelRuntimeHost; nothing for any other layout.
std::optional<std::filesystem::path> containingApplicationExecutable(
    const std::filesystem::path& hostExecutable);

// The executable of this process (/proc/self/exe).
std::filesystem::path currentExecutablePath();

struct RuntimePeer {
    pid_t pid = 0;
    uid_t uid = 0;
    std::filesystem::path executable;  // empty when it cannot be read
};
// The process at the other end of a connected Unix socket; nothing when it cannot be read.
std::optional<RuntimePeer> runtimeSocketPeer(int socket);
// True when the peer runs as this process's user and its executable is one of `trusted`
// (compared after resolving links).
bool isTrustedRuntimePeer(int socket, const std::vector<std::filesystem::path>& trusted);

// Writes one whole frame; false on any error (the connection is then unusable).
bool writeRuntimeFrame(int socket, std::uint64_t call, const std::string& payload);

// Reads frames from a socket. `read` blocks until a frame, end of file or an error; a frame
// longer than the limit is an error. `wakeFd` (readable to stop) lets another thread end the wait.
class RuntimeFrameReader {
public:
    enum class Status { frame, endOfFile, error, stopped };
    RuntimeFrameReader(int socket, int wakeFd,
                       std::uint32_t maximumBytes = kMaximumRuntimeFrameBytes);
    Status read(RuntimeFrame& frame);

private:
    bool fill(std::size_t wanted, Status& status);

    int socket_;
    int wakeFd_;
    std::uint32_t maximumBytes_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;
};

// Connects to a listening socket; -1 with errno on failure.
int connectRuntimeSocket(const std::filesystem::path& path);

}  // namespace mirel::agent

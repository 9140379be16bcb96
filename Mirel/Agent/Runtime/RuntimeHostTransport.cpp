/*
 * Finds the executables and socket path for the runtime host, identifies the process at the other
 * end of a Unix socket, and carries framed messages over it. A frame is a 12-byte header, a 4-byte
 * payload length and an 8-byte call number, both big-endian, followed by the payload. The writer
 * builds that layout and the reader parses it from a buffer kept between calls, so one receive may
 * supply several frames or part of one. Connecting yields a blocking descriptor that the caller
 * must close.
 */
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "Mirel/Support/ContainerDirectories.h"

namespace mirel::agent {

namespace fs = std::filesystem;

fs::path defaultRuntimeHostSocketPath() {
    return support::runtimeDirectory() / "RuntimeHost" / "host.sock";
}

fs::path runtimeHostExecutablePath(const fs::path& applicationExecutable) {
    return applicationExecutable.parent_path() / kHelpersFolderName / kRuntimeHostExecutableName;
}

fs::path agentToolExecutablePath(const fs::path& applicationExecutable) {
    return applicationExecutable.parent_path() / kHelpersFolderName / kAgentToolExecutableName;
}

// Works purely on the path text: normalising removes "." and ".." without touching the disk, so
// symbolic links are not resolved and the result need not exist.
std::optional<fs::path> containingApplicationExecutable(const fs::path& hostExecutable) {
    const fs::path normal = hostExecutable.lexically_normal();
    if (normal.filename() != kRuntimeHostExecutableName ||
        normal.parent_path().filename() != kHelpersFolderName) {
        return std::nullopt;
    }
    const fs::path application = normal.parent_path().parent_path() / kApplicationExecutableName;
    // Rebuilding the host path from the candidate keeps this function the exact inverse of
    // runtimeHostExecutablePath.
    if (runtimeHostExecutablePath(application) != normal) {
        return std::nullopt;
    }
    return application;
}

fs::path currentExecutablePath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

// The kernel supplies these credentials, not the peer's messages. An unreadable /proc link still
// yields a peer, but with an empty executable path.
std::optional<RuntimePeer> runtimeSocketPeer(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.pid <= 0) {
        return std::nullopt;
    }
    RuntimePeer peer{credentials.pid, credentials.uid, {}};
    std::error_code error;
    peer.executable = fs::read_symlink("/proc/" + std::to_string(credentials.pid) + "/exe", error);
    if (error) {
        peer.executable.clear();
    }
    return peer;
}

// Requires the same user and an executable equal to one of the listed paths; an unknown executable
// matches nothing.
bool isTrustedRuntimePeer(int socket, const std::vector<fs::path>& trusted) {
    const auto peer = runtimeSocketPeer(socket);
    if (!peer || peer->uid != getuid() || peer->executable.empty()) {
        return false;
    }
    for (const fs::path& candidate : trusted) {
        std::error_code error;
        // The /proc link names the real file, so symbolic links in the candidate must be resolved
        // before comparing.
        const fs::path resolved = fs::weakly_canonical(candidate, error);
        if (!error && resolved == peer->executable) {
            return true;
        }
    }
    return false;
}

bool writeRuntimeFrame(int socket, std::uint64_t call, const std::string& payload) {
    if (payload.size() > kMaximumRuntimeFrameBytes) {
        return false;
    }
    std::string frame(12, '\0');
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int index = 0; index < 4; ++index) {
        // Most significant byte first: a length of 300 (0x12C) is stored as 00 00 01 2C.
        frame[static_cast<std::size_t>(index)] =
            static_cast<char>((length >> (24 - 8 * index)) & 0xFF);
    }
    for (int index = 0; index < 8; ++index) {
        frame[static_cast<std::size_t>(4 + index)] =
            static_cast<char>((call >> (56 - 8 * index)) & 0xFF);
    }
    frame += payload;
    std::size_t written = 0;
    while (written < frame.size()) {
        // A send may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE.
        const ssize_t result =
            ::send(socket, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

RuntimeFrameReader::RuntimeFrameReader(int socket, int wakeFd, std::uint32_t maximumBytes)
    : socket_(socket), wakeFd_(wakeFd), maximumBytes_(maximumBytes) {}

// Blocks until at least wanted unread bytes lie after start_. Bytes already buffered satisfy it
// without polling, so a wake-up is noticed only when more input is needed.
bool RuntimeFrameReader::fill(std::size_t wanted, Status& status) {
    while (buffer_.size() - start_ < wanted) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            status = Status::error;
            return false;
        }
        // Checked before the socket, so a stop wins when both are ready.
        if (wakeFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            status = Status::stopped;
            return false;
        }
        char chunk[65536];
        const ssize_t count = ::recv(socket_, chunk, sizeof chunk, 0);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            status = Status::error;
            return false;
        }
        if (count == 0) {
            // End of stream is orderly only with no unread bytes left; otherwise a frame was cut
            // short.
            status = buffer_.size() == start_ ? Status::endOfFile : Status::error;
            return false;
        }
        if (start_ > 0 && start_ == buffer_.size()) {
            buffer_.clear();
            start_ = 0;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + count);
    }
    return true;
}

RuntimeFrameReader::Status RuntimeFrameReader::read(RuntimeFrame& frame) {
    Status status = Status::frame;
    if (!fill(12, status)) {
        return status;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
    std::uint32_t length = 0;
    for (int index = 0; index < 4; ++index) {
        length = (length << 8) | header[index];
    }
    std::uint64_t call = 0;
    for (int index = 4; index < 12; ++index) {
        call = (call << 8) | header[index];
    }
    // Checked before waiting for the payload, so an oversized length never makes the buffer grow
    // to match it.
    if (length > maximumBytes_) {
        return Status::error;
    }
    // The count includes the header, which stays unread until the whole frame is present. Filling
    // may reallocate the buffer, so header must not be used afterwards.
    if (!fill(12 + std::size_t{length}, status)) {
        return status == Status::endOfFile ? Status::error : status;
    }
    frame.call = call;
    frame.payload.assign(buffer_.data() + start_ + 12, length);
    start_ += 12 + std::size_t{length};
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > (1u << 20)) {
        // Consumed bytes are dropped only past 1 MiB, which avoids shifting the remainder after
        // every small frame.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return Status::frame;
}

int connectRuntimeSocket(const fs::path& path) {
    // Not blocking while connecting: a listener whose queue is full (one that never accepts)
    // fails at once with EAGAIN instead of holding the caller for as long as it likes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // Equality is refused too, because the terminating null copied below needs a byte.
    if (text.size() >= sizeof address.sun_path) {
        ::close(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved == EINPROGRESS ? EAGAIN : saved;
        return -1;
    }
    // Blocking mode is restored for the reads and writes that follow.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace mirel::agent

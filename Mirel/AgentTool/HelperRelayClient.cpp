/*
 * Packs the arguments into one length-prefixed message, sends it over a Unix stream socket with
 * descriptors 0, 1 and 2 attached, then blocks until a four-byte status comes back. The order
 * matters: the streams must be sent before this process replaces its own input and output with
 * /dev/null.
 */
#include "Mirel/AgentTool/HelperRelayClient.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace mirel::agenttool {

int runHelperRelay(const std::filesystem::path& relaySocket,
                   const std::vector<std::string>& arguments) {
    std::string payload;
    // A zero byte ends each argument, so empty arguments and boundaries survive. {"a", "bc"}
    // becomes 5 bytes, and the header below is 0, 0, 0, 5: big-endian, not counting itself.
    for (const std::string& argument : arguments) {
        payload += argument;
        payload += '\0';
    }
    const auto length = static_cast<std::uint32_t>(payload.size());
    const char header[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                            static_cast<char>(length >> 8), static_cast<char>(length)};
    payload.insert(0, header, sizeof header);

    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = relaySocket.string();
    // Equality is refused too, because the copy below also needs room for the terminating zero.
    if (socket < 0 || path.size() >= sizeof address.sun_path) {
        return 1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return 1;
    }
    // The three standard streams ride on the message's first bytes.
    const int streams[3] = {0, 1, 2};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof streams)] = {};
    iovec part{payload.data(), payload.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof streams);
    std::memcpy(CMSG_DATA(rights), streams, sizeof streams);
    ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent <= 0) {
        return 1;
    }
    // A stream socket may take only part of the message. The descriptors went with the first
    // bytes, so the rest follows by plain send and must not attach them again.
    for (std::size_t done = static_cast<std::size_t>(sent); done < payload.size();) {
        sent = ::send(socket, payload.data() + done, payload.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return 1;
        }
        done += static_cast<std::size_t>(sent);
    }
    // The helper alone reads and writes the streams now.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, 0);
        ::dup2(nothing, 1);
        ::close(nothing);
    }
    unsigned char answer[4];
    std::size_t received = 0;
    // The status may arrive in pieces; an end of stream before all four bytes counts as failure.
    while (received < sizeof answer) {
        const ssize_t count = ::read(socket, answer + received, sizeof answer - received);
        if (count <= 0) {
            return 1;
        }
        received += static_cast<std::size_t>(count);
    }
    const std::uint32_t status = (std::uint32_t{answer[0]} << 24) |
                                 (std::uint32_t{answer[1]} << 16) |
                                 (std::uint32_t{answer[2]} << 8) | std::uint32_t{answer[3]};
    return static_cast<int>(status & 0xFF);
}

}  // namespace mirel::agenttool

#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::runtimehost {

// The network of Codex's bounds: inside, only a loopback device, where the launcher listens on
// 127.0.0.1 and names that listener as every HTTP client's proxy; outside, this proxy takes the
// listener's connections (the listening socket is passed out, so no address of the outside is
// reachable from inside) and forwards each HTTP CONNECT tunnel or plain-HTTP request to any host,
// but never to the computer's own addresses (loopback, unspecified, its interfaces' addresses),
// where the person's local services and the X server's TCP port listen, except the model
// provider's own loopback address. Where the environment the proxy started with names the person's
// own HTTP proxy (HTTPS_PROXY, HTTP_PROXY or ALL_PROXY, with NO_PROXY), it goes through that one,
// as their programs would, after refusing a host that is this computer.
class CodexAgentNetworkProxy {
public:
    // The longest request head read (the request line and its headers).
    static constexpr std::size_t kMaximumHeadBytes = 16384;
    // The time a client has to send its request's head.
    static constexpr int kHeadSeconds = 30;
    // Connections served at once; more are closed at once.
    static constexpr int kMaximumConnections = 128;

    // One request of a client, read up to its head's end.
    struct Request {
        bool tunnel = false;  // CONNECT
        std::string host;     // without the brackets of an IPv6 literal
        std::string port;
        std::string authority;  // of a tunnel, as asked for
        // What is sent on: for a plain request, its head in origin form with the hop-by-hop
        // headers dropped and "Connection: close" added; empty for a tunnel.
        std::string forwardedHead;
        // The same in absolute form, for the person's own proxy.
        std::string proxiedHead;
    };
    // `head` is the text before the blank line ending the head. Nothing when it is not a
    // well-formed CONNECT or absolute-form http:// request.
    static std::optional<Request> parse(std::string_view head);

    // The loopback addresses allowed all the same: "host:port", the host an IPv4 or bracketed
    // IPv6 literal or "localhost". Nothing when one is malformed.
    static std::optional<std::vector<sockaddr_storage>> allowedEndpoints(
        const std::vector<std::string>& endpoints);
    // Whether `address` may be reached: not one of the computer's own addresses (`local`, the
    // interfaces' addresses, and every loopback and unspecified one), or one of `allowed`
    // (address and port).
    static bool reachable(const sockaddr_storage& address,
                          const std::vector<sockaddr_storage>& local,
                          const std::vector<sockaddr_storage>& allowed);

    // Serves `listener` until the process ends (the launcher's child, outside the namespace).
    [[noreturn]] static void serve(int listener, std::vector<sockaddr_storage> allowed);
};

}  // namespace mirel::runtimehost

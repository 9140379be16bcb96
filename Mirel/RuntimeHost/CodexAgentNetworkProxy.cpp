/*
 * Runs a small HTTP proxy on an already listening socket: serve accepts clients and hands each one
 * to a detached thread of its own. That thread reads a request head, has it parsed, opens a
 * connection to the named host or to the proxy named in the environment, and then copies bytes
 * both ways until both sides have ended. Direct connections are checked address by address against
 * the computer's own addresses, with the endpoints in the allowed list as exceptions. For a
 * request going through the environment's proxy, the host's addresses are checked before the
 * request is passed on. The threads share the allowed list, which they just read, and an atomic
 * count of live connections.
 */
#include "Mirel/RuntimeHost/CodexAgentNetworkProxy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace mirel::runtimehost {

namespace {

// Counts the connections being served across the whole process. The accepting loop raises it
// before it starts a thread, and the thread lowers it as its last step, so a thread that is still
// starting is counted too.
std::atomic<int> liveConnections{0};

// Compares without regard to ASCII case, as host names, URL schemes and header names need. The
// casts to unsigned char matter because tolower is undefined for a negative char.
bool sameText(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// "host:port" or "[v6]:port" into its host and a port of 1-65535.
bool splitAuthority(std::string_view authority, std::string& host, std::string& port) {
    // Stays empty when no port was written, otherwise holds the port with its leading colon, such
    // as ":8080".
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // The brackets are dropped, so "[::1]:8080" gives the host "::1", the form that
        // getaddrinfo and inet_pton take.
        host = std::string(authority.substr(1, close - 1));
        rest = authority.substr(close + 1);
    } else {
        // The last colon splits host from port, so an IPv6 address has to come in brackets: a bare
        // "::1" would be split into ":" and "1".
        const auto colon = authority.rfind(':');
        if (colon == std::string_view::npos) {
            host = std::string(authority);
        } else {
            host = std::string(authority.substr(0, colon));
            rest = authority.substr(colon);
        }
    }
    // The host must fit the 253 characters of a DNS name and hold none but these characters.
    // Spaces, slashes and line breaks are thereby kept out of it.
    if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                   c == ':' || c == '_';
        })) {
        return false;
    }
    // A missing port means the default of plain HTTP. Callers that need a written port test for a
    // colon before calling.
    if (rest.empty()) {
        port = "80";
        return true;
    }
    // A colon and one to five digits: six characters at most keep the value at 99999 or below, so
    // the sum cannot overflow before the range is tested.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) {
        return false;
    }
    long value = 0;
    for (const char c : rest.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    // Written anew from the number, so ":0080" comes out as "80".
    port = std::to_string(value);
    return true;
}

// With the port it matches one endpoint, as for the allowed list. Without it, it matches an
// address on every port, as for the computer's own addresses.
bool sameAddress(const sockaddr_storage& left, const sockaddr_storage& right, bool withPort) {
    if (left.ss_family != right.ss_family) {
        return false;
    }
    if (left.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(left);
        const auto& b = reinterpret_cast<const sockaddr_in&>(right);
        return a.sin_addr.s_addr == b.sin_addr.s_addr && (!withPort || a.sin_port == b.sin_port);
    }
    if (left.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(left);
        const auto& b = reinterpret_cast<const sockaddr_in6&>(right);
        return std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 &&
               (!withPort || a.sin6_port == b.sin6_port);
    }
    return false;
}

// An IPv4-mapped IPv6 address as the IPv4 one it names (the kernel connects to that).
sockaddr_storage unmapped(const sockaddr_storage& address) {
    if (address.ss_family != AF_INET6) {
        return address;
    }
    const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
    if (!IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
        return address;
    }
    sockaddr_storage four{};
    auto& result = reinterpret_cast<sockaddr_in&>(four);
    result.sin_family = AF_INET;
    // Both fields are in network byte order, so the port is copied without conversion.
    result.sin_port = six.sin6_port;
    std::memcpy(&result.sin_addr, six.sin6_addr.s6_addr + 12, 4);
    return four;
}

std::vector<sockaddr_storage> interfaceAddresses() {
    std::vector<sockaddr_storage> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs also lists interfaces that have no address, with a null pointer here.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            sockaddr_storage address{};
            // The source is just as large as its own family's structure, so copying a whole
            // sockaddr_storage would read past its end.
            std::memcpy(&address, entry->ifa_addr,
                        family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
            found.push_back(address);
        }
    }
    ::freeifaddrs(list);
    return found;
}

// Sends the whole buffer, going on after partial sends and interrupted calls. A size of zero
// succeeds without touching the socket.
bool sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, whose
        // default action ends the whole process with every other connection.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void answer(int client, const char* status, const std::string& reason) {
    const std::string body = reason + "\n";
    // Content-Length is taken from the body with its added newline, so the client knows where the
    // answer ends even before the connection is closed.
    const std::string response = std::string("HTTP/1.1 ") + status +
                                 "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body;
    sendAll(client, response.data(), response.size());
}

// Zero seconds removes the timeout, which is how callers lift a limit they set earlier.
void setTimeout(int socket, int option, int seconds) {
    timeval value{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

// Copies `from` to `to` until `from` ends, then ends `to`'s sending side.
void pump(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::recv(from, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A failed send ends the loop just as the end of input does. The shutdowns after it then
        // wake the pump of the other direction, if it waits on either socket, so that both can
        // finish.
        if (count <= 0 || !sendAll(to, buffer, static_cast<std::size_t>(count))) {
            break;
        }
    }
    ::shutdown(to, SHUT_WR);
    ::shutdown(from, SHUT_RD);
}

// The person's own proxy ("http://host:port"), which the proxy goes through as the person's
// programs would, when the environment it started with names one for the request.
struct Upstream {
    std::string host;
    std::string port;
};

// Decides for one request whether to go through the environment's proxy. Having none means a
// direct connection, on which each address is still checked.
std::optional<Upstream> upstreamFor(const CodexAgentNetworkProxy::Request& request) {
    const auto variable = [](const char* upper, const char* lower) -> std::string {
        // The lower-case name wins, and an empty value counts as unset, so the upper-case one is
        // then tried.
        const char* value = std::getenv(lower);
        if (value == nullptr || value[0] == '\0') {
            value = std::getenv(upper);
        }
        return value == nullptr ? std::string() : std::string(value);
    };
    std::string noProxy = variable("NO_PROXY", "no_proxy");
    // Walks the comma-separated list, including its last entry: for "a,b" the entry starts are 0
    // and 2, and then 4, which is past the size of 3 and ends the loop. An empty list gives one
    // empty entry, which matches nothing.
    for (std::size_t start = 0; start <= noProxy.size();) {
        const std::size_t end = std::min(noProxy.find(',', start), noProxy.size());
        std::string entry = noProxy.substr(start, end - start);
        start = end + 1;
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        // ".example.com" and "example.com" are treated alike, both covering the domain itself and
        // its subdomains.
        if (!entry.empty() && entry.front() == '.') {
            entry.erase(0, 1);
        }
        const std::string& host = request.host;
        // A longer host must have a dot right before the matching end. For "api.example.com" and
        // "example.com" that is index 15 - 11 - 1 = 3, a dot, so it matches, while "myexample.com"
        // has "y" there and does not.
        if (entry == "*" ||
            (!entry.empty() &&
             (sameText(host, entry) ||
              (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
               sameText(std::string_view(host).substr(host.size() - entry.size()), entry))))) {
            return std::nullopt;
        }
    }
    std::string proxy = request.tunnel ? variable("HTTPS_PROXY", "https_proxy")
                                       : variable("HTTP_PROXY", "http_proxy");
    if (proxy.empty()) {
        proxy = variable("ALL_PROXY", "all_proxy");
    }
    constexpr std::string_view kScheme = "http://";
    if (proxy.size() <= kScheme.size() || !sameText(proxy.substr(0, kScheme.size()), kScheme)) {
        return std::nullopt;  // none, or one of another kind: the connection is made directly
    }
    std::string authority = proxy.substr(kScheme.size());
    if (!authority.empty() && authority.back() == '/') {
        authority.pop_back();
    }
    Upstream upstream;
    // A proxy address with a user name or password is not used, and the request is then connected
    // directly.
    if (authority.find('@') != std::string::npos ||
        !splitAuthority(authority, upstream.host, upstream.port)) {
        return std::nullopt;
    }
    return upstream;
}

// A connection to the first address of `host`:`port` that `accepted` takes, or -1; `refused`
// tells whether one was not taken.
int connectFirst(const std::string& host, const std::string& port,
                 const std::function<bool(const sockaddr_storage&)>& accepted, bool& refused,
                 bool& resolved) {
    // Asks for IPv4 and IPv6 stream addresses. AI_NUMERICSERV skips the lookup of service names,
    // as the port is already a number.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0;
    if (!resolved) {
        return -1;
    }
    int target = -1;
    for (const addrinfo* entry = found; entry != nullptr && target < 0; entry = entry->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr,
                    std::min<std::size_t>(entry->ai_addrlen, sizeof address));
        // The test is made on the very address that connect is given below, so no second name
        // lookup can come between check and use. A refused address is skipped and the next one
        // tried.
        if (!accepted(address)) {
            refused = true;
            continue;
        }
        const int candidate =
            ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (candidate < 0) {
            continue;
        }
        setTimeout(candidate, SO_SNDTIMEO, 15);  // bounds the connect too
        if (::connect(candidate, entry->ai_addr, entry->ai_addrlen) == 0) {
            // The limit was for connecting. Left in place, it would also make a later send fail
            // when the peer reads slowly.
            setTimeout(candidate, SO_SNDTIMEO, 0);
            target = candidate;
        } else {
            ::close(candidate);
        }
    }
    ::freeaddrinfo(found);
    return target;
}

// Whether some address `host` has here is one of the computer's own that is not allowed.
bool namesThisComputer(const CodexAgentNetworkProxy::Request& request,
                       const std::vector<sockaddr_storage>& local,
                       const std::vector<sockaddr_storage>& allowed) {
    const std::string_view host = request.host;
    // Caught by name, without asking the resolver. The length test needs something before
    // ".localhost", which is itself ten characters long.
    if (sameText(host, "localhost") ||
        (host.size() > 10 && sameText(host.substr(host.size() - 10), ".localhost"))) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(request.host.c_str(), request.port.c_str(), &hints, &found) != 0) {
        return false;  // a name only the person's proxy knows
    }
    bool own = false;
    // One own address is enough to refuse the request. Unlike connectFirst, this code cannot skip
    // that address, because the person's proxy picks the one it connects to.
    for (const addrinfo* entry = found; entry != nullptr && !own; entry = entry->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr,
                    std::min<std::size_t>(entry->ai_addrlen, sizeof address));
        own = !CodexAgentNetworkProxy::reachable(address, local, allowed);
    }
    ::freeaddrinfo(found);
    return own;
}

// The connection the request is passed on to, or -1 with the answer given. `upstream` tells
// whether it is the person's proxy's, which is then sent the request as it came.
int connectTarget(int client, const CodexAgentNetworkProxy::Request& request,
                  const std::vector<sockaddr_storage>& allowed, bool& upstream) {
    // Read anew for each request, so an address that an interface gained after the start is
    // covered too.
    const auto local = interfaceAddresses();
    bool refused = false;
    bool resolved = false;
    if (const auto proxy = upstreamFor(request)) {
        upstream = true;
        if (namesThisComputer(request, local, allowed)) {
            answer(client, "403 Forbidden",
                   "The agent may not reach this computer's own services.");
            return -1;
        }
        // The person's proxy itself may be on this computer.
        const int target = connectFirst(
            proxy->host, proxy->port, [](const sockaddr_storage&) { return true; }, refused,
            resolved);
        if (target < 0) {
            answer(client, "502 Bad Gateway", "The proxy could not be reached.");
        }
        return target;
    }
    upstream = false;
    const int target = connectFirst(
        request.host, request.port,
        [&](const sockaddr_storage& address) {
            return CodexAgentNetworkProxy::reachable(address, local, allowed);
        },
        refused, resolved);
    if (target >= 0) {
        return target;
    }
    // The order decides the answer: a name that did not resolve comes first, then a refusal. So a
    // host with one refused address and others that failed to connect is answered with 403.
    if (!resolved) {
        answer(client, "502 Bad Gateway", "The host's name could not be resolved.");
    } else if (refused) {
        answer(client, "403 Forbidden", "The agent may not reach this computer's own services.");
    } else {
        answer(client, "502 Bad Gateway", "The host could not be reached.");
    }
    return -1;
}

// Serves one client from its head to the end of both directions. It closes the target it opened
// but leaves the client's socket to the caller, so the early returns need no cleanup.
void serveConnection(int client, const std::vector<sockaddr_storage>* allowed) {
    // The whole head within the time, however slowly it comes: a client trickling bytes holds a
    // connection, of the few served at once, no longer.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(CodexAgentNetworkProxy::kHeadSeconds);
    std::string received;
    std::size_t end = std::string::npos;
    char buffer[4096];
    // Each read is searched from just before its start, so the whole head is scanned once.
    while (end == std::string::npos &&
           received.size() < CodexAgentNetworkProxy::kMaximumHeadBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        // Must return at zero as well, because a zero SO_RCVTIMEO means no timeout and the next
        // recv could then wait forever.
        if (left.count() <= 0) {
            return;
        }
        timeval wait{static_cast<time_t>(left.count() / 1000000),
                     static_cast<suseconds_t>(left.count() % 1000000)};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        // The four-byte terminator may be split between two reads with up to three of its bytes in
        // the first, for example "\r\n\r" and then "\n". Going back three bytes finds it.
        const std::size_t from = received.size() >= 3 ? received.size() - 3 : 0;
        received.append(buffer, static_cast<std::size_t>(count));
        end = received.find("\r\n\r\n", from);
    }
    // The last read may go past the limit and still hold the terminator, so its position is tested
    // as well.
    if (end == std::string::npos || end > CodexAgentNetworkProxy::kMaximumHeadBytes) {
        answer(client, "431 Request Header Fields Too Large", "The request's head is too long.");
        return;
    }
    // The head is passed without its closing blank line, so its last header has no line break
    // after it, and parse accepts that.
    const auto request = CodexAgentNetworkProxy::parse(std::string_view(received).substr(0, end));
    if (!request) {
        answer(client, "400 Bad Request",
               "Only CONNECT and absolute http:// requests are forwarded.");
        return;
    }
    bool upstream = false;
    const int target = connectTarget(client, *request, *allowed, upstream);
    // The client has already been given its error answer by connectTarget.
    if (target < 0) {
        return;
    }
    // Lifts the limit set for the head, so that a tunnel may stay idle for as long as its ends
    // keep it open.
    setTimeout(client, SO_RCVTIMEO, 0);
    // Bytes that came in the same reads as the head, such as the start of a request's body. They
    // have been taken off the socket, so they must be sent before pump copies what follows. The 4
    // skips the terminator.
    const std::string_view rest = std::string_view(received).substr(end + 4);
    bool started = false;
    if (upstream) {
        // The person's proxy answers the client itself.
        const std::string head = request->tunnel
                                     ? "CONNECT " + request->authority +
                                           " HTTP/1.1\r\nHost: " + request->authority + "\r\n\r\n"
                                     : request->proxiedHead;
        started = sendAll(target, head.data(), head.size());
    } else if (request->tunnel) {
        // Sent after the target is connected, since the client takes it as the sign that its bytes
        // now reach the host.
        static constexpr std::string_view kEstablished =
            "HTTP/1.1 200 Connection established\r\n\r\n";
        started = sendAll(client, kEstablished.data(), kEstablished.size());
    } else {
        started = sendAll(target, request->forwardedHead.data(), request->forwardedHead.size());
    }
    if (started && sendAll(target, rest.data(), rest.size())) {
        // One thread for each direction, so that neither side has to wait for the other to speak.
        std::thread back(pump, target, client);
        pump(client, target);
        // Must come before the target is closed: the other thread still uses both descriptors, and
        // a closed number could be given to another connection.
        back.join();
    }
    ::close(target);
}

}  // namespace

// Turns a request head into its target and, for plain requests, into two rewritten heads: one for
// the host itself and one for a further proxy. An empty result means the request is not forwarded,
// and the client gets a 400.
std::optional<CodexAgentNetworkProxy::Request> CodexAgentNetworkProxy::parse(
    std::string_view head) {
    const auto lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    // Two separate spaces are needed to have a method, a target and a version. With one space, or
    // none, the line is refused.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
        return std::nullopt;
    }
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    if ((version != "HTTP/1.1" && version != "HTTP/1.0") || method.empty() ||
        !std::all_of(method.begin(), method.end(),
                     [](char c) { return std::isupper(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    Request request;
    if (method == "CONNECT") {
        request.tunnel = true;
        // CONNECT has no default port, so a plain host name without a colon is refused before
        // splitAuthority would give it port 80.
        if (target.find(':') == std::string_view::npos ||
            !splitAuthority(target, request.host, request.port)) {
            return std::nullopt;
        }
        request.authority = std::string(target);
        return request;
    }
    constexpr std::string_view kScheme = "http://";
    if (target.size() <= kScheme.size() || !sameText(target.substr(0, kScheme.size()), kScheme)) {
        return std::nullopt;
    }
    const std::string_view afterScheme = target.substr(kScheme.size());
    const auto pathStart = afterScheme.find_first_of("/?");
    const std::string_view authority = afterScheme.substr(0, pathStart);
    if (authority.find('@') != std::string_view::npos ||
        !splitAuthority(authority, request.host, request.port)) {
        return std::nullopt;
    }
    std::string path = pathStart == std::string_view::npos
                           ? std::string("/")
                           : std::string(afterScheme.substr(pathStart));
    if (path.front() == '?') {
        path.insert(path.begin(), '/');
    }
    std::string forwarded = std::string(method) + " " + path + " " + std::string(version) + "\r\n";
    std::string headerLines;
    std::string_view headers =
        lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!headers.empty()) {
        const auto next = headers.find("\r\n");
        const std::string_view header = headers.substr(0, next);
        headers = next == std::string_view::npos ? std::string_view() : headers.substr(next + 2);
        const auto colon = header.find(':');
        // A line without a colon, or with nothing before it, makes the whole request fail and is
        // not passed on.
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        const std::string_view name = header.substr(0, colon);
        // These headers concern the connection between the client and this proxy, not the one
        // onward, so they are left out. A Connection header is added again at the end.
        bool hopByHop = false;
        for (const std::string_view dropped :
             {"Connection", "Proxy-Connection", "Keep-Alive", "Proxy-Authorization"}) {
            hopByHop = hopByHop || sameText(name, dropped);
        }
        if (!hopByHop) {
            headerLines.append(header);
            headerLines.append("\r\n");
        }
    }
    // One request a connection: a client's next one may name another host.
    headerLines.append("Connection: close\r\n\r\n");
    request.forwardedHead = forwarded + headerLines;
    // A further proxy needs the absolute URL to know the host, so this head keeps the request
    // line's target as it came. Its headers are the same as in the forwarded head.
    request.proxiedHead =
        std::string(line.substr(0, lastSpace + 1)) + std::string(version) + "\r\n" + headerLines;
    return request;
}

// Turns "host:port" texts into the addresses that reachable compares with. One entry that is not
// understood fails the whole list, which the caller can tell from an empty list.
std::optional<std::vector<sockaddr_storage>> CodexAgentNetworkProxy::allowedEndpoints(
    const std::vector<std::string>& endpoints) {
    std::vector<sockaddr_storage> allowed;
    for (const std::string& endpoint : endpoints) {
        std::string host;
        std::string port;
        // The colon test keeps a bare host from passing with splitAuthority's default port of 80.
        if (endpoint.find(':') == std::string::npos || !splitAuthority(endpoint, host, port)) {
            return std::nullopt;
        }
        // splitAuthority has limited the port to 1-65535, so neither stoi nor the cast to 16 bits
        // can fail or lose digits.
        const auto portNumber = htons(static_cast<std::uint16_t>(std::stoi(port)));
        const std::vector<std::string> literals = host == "localhost"
                                                      ? std::vector<std::string>{"127.0.0.1", "::1"}
                                                      : std::vector<std::string>{host};
        for (const std::string& literal : literals) {
            sockaddr_storage address{};
            auto& four = reinterpret_cast<sockaddr_in&>(address);
            auto& six = reinterpret_cast<sockaddr_in6&>(address);
            if (::inet_pton(AF_INET, literal.c_str(), &four.sin_addr) == 1) {
                four.sin_family = AF_INET;
                four.sin_port = portNumber;
            } else if (::inet_pton(AF_INET6, literal.c_str(), &six.sin6_addr) == 1) {
                six.sin6_family = AF_INET6;
                six.sin6_port = portNumber;
            } else {
                return std::nullopt;
            }
            // Stored in the same form that reachable brings its address to, so a mapped entry
            // still matches.
            allowed.push_back(unmapped(address));
        }
    }
    return allowed;
}

bool CodexAgentNetworkProxy::reachable(const sockaddr_storage& given,
                                       const std::vector<sockaddr_storage>& local,
                                       const std::vector<sockaddr_storage>& allowed) {
    const sockaddr_storage address = unmapped(given);
    for (const sockaddr_storage& endpoint : allowed) {
        if (sameAddress(address, endpoint, true)) {
            return true;
        }
    }
    if (address.ss_family == AF_INET) {
        const std::uint32_t value =
            ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
        if ((value >> 24) == 127 || (value >> 24) == 0) {
            return false;  // loopback, and 0.0.0.0/8, which reaches this computer too
        }
    } else if (address.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&six) || IN6_IS_ADDR_UNSPECIFIED(&six)) {
            return false;
        }
    } else {
        return false;
    }
    // Connecting to the address of one of its own interfaces also reaches this computer, whatever
    // the port, so the port is left out of the comparison.
    return std::none_of(local.begin(), local.end(), [&](const sockaddr_storage& own) {
        return sameAddress(address, unmapped(own), false);
    });
}

// Does not return: it loops until accept fails for good and then ends the process at once, without
// running destructors that connection threads might still depend on.
void CodexAgentNetworkProxy::serve(int listener, std::vector<sockaddr_storage> allowed) {
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // These errors concern one connection or a passing shortage, not the listener, so the
            // loop goes on.
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE ||
                errno == ENOBUFS || errno == ENOMEM) {
                continue;
            }
            ::_exit(0);
        }
        // fetch_add gives the count before this connection, so with a limit of N the Nth client
        // still sees N - 1 and is served. The next one sees N, is taken off the count again and is
        // closed without an answer.
        if (liveConnections.fetch_add(1) >= kMaximumConnections) {
            liveConnections.fetch_sub(1);
            ::close(client);
            continue;
        }
        // The list is captured by reference, which holds for a detached thread because serve keeps
        // its parameter alive until the process ends. The client's number is copied, as it changes
        // with each accept.
        std::thread([client, &allowed] {
            serveConnection(client, &allowed);
            ::close(client);
            liveConnections.fetch_sub(1);
        }).detach();
    }
}

}  // namespace mirel::runtimehost

#include "Mirel/App/Launch/SessionBusAccessibility.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAccessible>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Mirel/Support/Log.h"

namespace mirel::app::SessionBusAccessibility {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAccessibilityBusVariable = "AT_SPI_BUS_ADDRESS";
// A socket path that can never exist (below a file, not a folder): a connection to it fails at
// once, so whoever connects gives up without waiting.
constexpr const char* kRefusingBus = "unix:path=/dev/null/mirel-no-bus";

bool accessibilityTurnedOff = false;

struct AddressEntry {
    std::string transport;
    std::map<std::string, std::string> keys;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value with its %xx escapes decoded; none when an escape is malformed.
std::optional<std::string> unescaped(std::string_view value) {
    std::string result;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '%') {
            result.push_back(value[index]);
            continue;
        }
        if (index + 2 >= value.size())
            return std::nullopt;
        const int high = hexValue(value[index + 1]);
        const int low = hexValue(value[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        result.push_back(static_cast<char>(high * 16 + low));
        index += 2;
    }
    return result;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start)
            parts.push_back(text.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::optional<AddressEntry> parsedEntry(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    AddressEntry entry{std::string(text.substr(0, colon)), {}};
    for (std::string_view pair : split(text.substr(colon + 1), ',')) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        auto value = unescaped(pair.substr(equals + 1));
        if (!value)
            return std::nullopt;
        entry.keys[std::string(pair.substr(0, equals))] = std::move(*value);
    }
    return entry;
}

// Waits for `events` on `descriptor` until `deadline`; false when the time ran out.
bool waitFor(int descriptor, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched{descriptor, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// A connection to `address` and the first line of the authentication exchange, before `deadline`:
// whatever the bus answers, it is there and speaks D-Bus.
bool answers(const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    const int descriptor =
        ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    if (::connect(descriptor, address, length) != 0) {
        if (errno != EINPROGRESS || !waitFor(descriptor, POLLOUT, deadline))
            return false;
        int failure = 0;
        socklen_t size = sizeof failure;
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0)
            return false;
    }
    // The greeting every client sends first: a zero byte, then an EXTERNAL authentication with the
    // user id as hexadecimal digits of its decimal text.
    std::string greeting(1, '\0');
    greeting += "AUTH EXTERNAL ";
    for (const char digit : std::to_string(::getuid())) {
        static constexpr char kHex[] = "0123456789abcdef";
        greeting.push_back(kHex[static_cast<unsigned char>(digit) >> 4]);
        greeting.push_back(kHex[static_cast<unsigned char>(digit) & 0xF]);
    }
    greeting += "\r\n";
    std::size_t sent = 0;
    while (sent < greeting.size()) {
        const ssize_t written =
            ::send(descriptor, greeting.data() + sent, greeting.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            if (!waitFor(descriptor, POLLOUT, deadline))
                return false;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    // The answer's first line (at most a short line is read).
    std::string reply;
    char buffer[256];
    while (reply.find("\r\n") == std::string::npos && reply.size() < 1024) {
        if (!waitFor(descriptor, POLLIN, deadline))
            return false;
        const ssize_t read = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (read > 0) {
            reply.append(buffer, static_cast<std::size_t>(read));
        } else if (read < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else {
            return false;  // closed without a word
        }
    }
    return reply.find("\r\n") != std::string::npos;
}

// One entry tried; none when this check does not speak its transport.
std::optional<bool> entryAnswers(const AddressEntry& entry, Clock::time_point deadline) {
    if (entry.transport == "unix") {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = entry.keys.find("path");
        const auto abstract = entry.keys.find("abstract");
        const std::string* name = nullptr;
        std::size_t offset = 0;
        if (path != entry.keys.end()) {
            name = &path->second;
        } else if (abstract != entry.keys.end()) {
            name = &abstract->second;
            offset = 1;  // an abstract name starts with a zero byte
        } else {
            return std::nullopt;  // a listening-only form (dir, tmpdir, runtime)
        }
        if (name->empty() || name->size() + offset >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path + offset, name->data(), name->size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                   name->size() + (offset == 0 ? 1 : 0));
        return answers(reinterpret_cast<const sockaddr*>(&address), length, deadline);
    }
    if (entry.transport == "tcp") {
        const auto host = entry.keys.find("host");
        const auto port = entry.keys.find("port");
        if (port == entry.keys.end())
            return false;
        // Numeric hosts only: a name lookup could wait longer than the whole check may.
        const std::string hostName = host == entry.keys.end() || host->second == "localhost"
                                         ? std::string("127.0.0.1")
                                         : host->second;
        char* end = nullptr;
        const long number = std::strtol(port->second.c_str(), &end, 10);
        if (end == port->second.c_str() || *end != '\0' || number <= 0 || number > 65535)
            return false;
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(number));
        if (::inet_pton(AF_INET, hostName.c_str(), &v4.sin_addr) == 1)
            return answers(reinterpret_cast<const sockaddr*>(&v4), sizeof v4, deadline);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = v4.sin_port;
        if (::inet_pton(AF_INET6, hostName.c_str(), &v6.sin6_addr) == 1)
            return answers(reinterpret_cast<const sockaddr*>(&v6), sizeof v6, deadline);
        return std::nullopt;
    }
    if (entry.transport == "autolaunch")
        return false;  // launching a bus is what waits
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    // libdbus's own next choice: the user bus socket in the runtime folder, when it is ours.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
            status.st_uid == ::getuid()) {
            std::string address = "unix:path=";
            for (const char c : path) {
                const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (c >= '0' && c <= '9') || std::strchr("-_/.\\*", c) != nullptr;
                if (plain) {
                    address.push_back(c);
                } else {
                    static constexpr char kHex[] = "0123456789abcdef";
                    address += '%';
                    address.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
                    address.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
                }
            }
            return address;
        }
    }
    return std::nullopt;
}

Reach probe(std::string_view address, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    bool unchecked = false;
    for (std::string_view text : split(address, ';')) {
        const auto entry = parsedEntry(text);
        if (!entry)
            continue;
        const std::optional<bool> answered = entryAnswers(*entry, deadline);
        if (!answered) {
            unchecked = true;
        } else if (*answered) {
            return Reach::answered;
        }
        if (Clock::now() >= deadline)
            break;
    }
    return unchecked ? Reach::unchecked : Reach::unreachable;
}

bool turnOffWithoutSessionBus(std::chrono::milliseconds wait) {
    const std::optional<std::string> address = sessionBusAddress();
    if (address && probe(*address, wait) != Reach::unreachable)
        return false;
    // Every later user of the session bus in this process (the desktop's settings portal,
    // notifications, the secret store) and the processes it starts fail at once instead of
    // waiting for a bus that does not answer, or launching one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kRefusingBus, 1);
    std::string said = address ? "the D-Bus session bus did not answer within " +
                                     std::to_string(wait.count()) + " ms"
                               : std::string(
                                     "no D-Bus session bus is set "
                                     "(DBUS_SESSION_BUS_ADDRESS)");
    if (const char* set = std::getenv(kAccessibilityBusVariable); !set || !*set) {
        ::setenv(kAccessibilityBusVariable, kRefusingBus, 1);
        accessibilityTurnedOff = true;
        said += ": accessibility is off and no session bus is used for this run";
    } else {
        said += ": no session bus is used for this run (accessibility keeps AT_SPI_BUS_ADDRESS)";
    }
    support::log(support::LogLevel::warning, "app", said);
    return true;
}

void settleBridge() {
    if (!accessibilityTurnedOff)
        return;
    // Asking makes the platform's bridge, which reads the address now.
    (void)QAccessible::isActive();
    ::unsetenv(kAccessibilityBusVariable);
}

}  // namespace mirel::app::SessionBusAccessibility

/*
 * Checks, from outside and from within, what a program launched through CodexAgentBounds can reach
 * and change: sockets, the proxy it is given, the temporary folder and the home. Two tests call
 * the proxy's parser and address rule directly; the others start a real shell inside the bounds,
 * and skip where user namespaces or, if needed, python3 are missing. In those, a script prints
 * "name=value" lines, which seenInside turns into a map or lineFrom reads one at a time, and the
 * test compares them with what it expects. Listeners of this process play the outside world, some
 * answered by a thread that must be joined before its socket is closed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Mirel/Agent/Runtime/ChildProcess.h"
#include "Mirel/RuntimeHost/CodexAgentBounds.h"
#include "Mirel/RuntimeHost/CodexAgentNetworkProxy.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

namespace mirel::runtimehost {
namespace {

namespace fs = std::filesystem;

// Runs `script` with /bin/sh, in this process's environment with `changes` over it, inside the
// bounds `bounded` makes of its launch, and returns the "name=value" lines it printed.
template <typename Bound>
std::map<std::string, std::string> seenInside(const std::string& script,
                                              const std::map<std::string, std::string>& changes,
                                              const Bound& bounded) {
    agent::ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    launch.arguments = {"-c", script};
    launch.workingDirectory = "/";
    // The inherited environment is copied entry by entry, split at the first '=', so a value may
    // hold further ones: "A=b=c" becomes the name A with the value "b=c".
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        launch.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Applied after the copy, so a change replaces an inherited value of the same name. A name
    // cannot be removed this way, only given another value.
    for (const auto& [name, value] : changes) {
        launch.environment[name] = value;
    }
    // `bounded` gets the launch once its environment is complete, so bounds that depend on
    // variables such as HOME, TMPDIR or HTTP_PROXY see the test's values. What it returns is what
    // gets started, not `launch` itself.
    const auto inside = agent::ChildProcess::launch(bounded(launch));
    // Nothing in this function signals it; it is there because readChunk wants a descriptor to
    // watch beside the output.
    agent::WakeSignal never;
    std::string output;
    // The output is drained before the wait for the exit: a child that fills the pipe while nobody
    // reads would block and never exit. Any result other than data ends the loop.
    for (std::string chunk;
         agent::ChildProcess::readChunk(inside->standardOutput(), never.fd(), chunk) ==
         agent::ChildProcess::ReadResult::data;) {
        output += chunk;
    }
    // An expectation rather than an assertion, so the lines are still parsed after a failure, and
    // the raw output is shown with it.
    EXPECT_EQ(inside->waitForExit(std::chrono::milliseconds(-1)), 0) << output;
    std::map<std::string, std::string> seen;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Lines without '=' are dropped, and a name printed twice keeps its last value. The split
        // is at the first '=' again, so a value may contain the sign.
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            seen[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return seen;
}

// A listening TCP socket of this process on 127.0.0.1; its port in `port`.
int listenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, which lets the kernel pick a free one, so tests running side by
    // side do not compete for a fixed number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // From here the kernel completes connections by itself, up to the backlog, even if nobody
    // calls accept. A listener that never answers would therefore still count as reached by a
    // plain connect.
    EXPECT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // getsockname has overwritten `address` with the bound one, so this is the port the kernel
    // chose, turned from network into host byte order.
    port = ntohs(address.sin_port);
    return listener;
}

// A listening Unix socket of this process: at a path, or abstract when `name` starts with NUL.
int listenOnUnix(const std::string& name) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copied by length, not as a C string, since an abstract name begins with NUL and would
    // otherwise be taken as empty. The name must fit in sun_path; its size is not checked here.
    std::memcpy(address.sun_path, name.data(), name.size());
    // The length passed covers exactly the bytes of the name. For an abstract socket each byte
    // counted is part of the name, so passing the whole structure's size would bind a different,
    // zero-padded name that the probe's connect would not match.
    EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0);
    EXPECT_EQ(::listen(listener, 8), 0);
    return listener;
}

// The first IPv4 address of this computer's own that is not loopback, if any.
std::string interfaceAddress() {
    ifaddrs* list = nullptr;
    // Stays empty when the interfaces cannot be listed or none has a suitable address; callers
    // must then leave out the checks that need one.
    std::string found;
    if (::getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN];
            const auto* four = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            ::inet_ntop(AF_INET, &four->sin_addr, text, sizeof text);
            if (std::string(text).rfind("127.", 0) != 0) {
                found = text;
            }
        }
    }
    ::freeifaddrs(list);
    return found;
}

sockaddr_storage inetAddress(const char* text, int port) {
    sockaddr_storage storage{};
    auto& four = reinterpret_cast<sockaddr_in&>(storage);
    auto& six = reinterpret_cast<sockaddr_in6&>(storage);
    if (::inet_pton(AF_INET, text, &four.sin_addr) == 1) {
        four.sin_family = AF_INET;
        four.sin_port = htons(static_cast<std::uint16_t>(port));
    } else {
        EXPECT_EQ(::inet_pton(AF_INET6, text, &six.sin6_addr), 1) << text;
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(static_cast<std::uint16_t>(port));
    }
    return storage;
}

// The proxy forwards a CONNECT tunnel or an absolute http:// request (in origin form, without
// the hop-by-hop headers, closed after one answer), and nothing else.
TEST(CodexAgentBoundsEscapeTest, TheProxyTakesOnlyTunnelsAndPlainRequestsToAHost) {
    // The head is given without the blank line that ends it. A tunnel has nothing to pass on to
    // the host, hence the empty forwardedHead.
    const auto tunnel = CodexAgentNetworkProxy::parse(
        "CONNECT api.example.com:443 HTTP/1.1\r\nHost: api.example.com:443");
    ASSERT_TRUE(tunnel);
    EXPECT_TRUE(tunnel->tunnel);
    EXPECT_EQ(tunnel->host, "api.example.com");
    EXPECT_EQ(tunnel->port, "443");
    EXPECT_TRUE(tunnel->forwardedHead.empty());
    // The brackets only separate an IPv6 address from its port; they must be gone from `host`, as
    // the address functions do not accept them.
    const auto six = CodexAgentNetworkProxy::parse("CONNECT [2001:db8::1]:8443 HTTP/1.1");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->host, "2001:db8::1");

    // The headers mix cases on purpose: "connection" in lower case must be dropped just like
    // "Proxy-Connection" and "Proxy-Authorization", while Host and Content-Length stay in their
    // order.
    const auto plain = CodexAgentNetworkProxy::parse(
        "POST http://127.0.0.1:8080/v1/responses?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
        "Proxy-Connection: keep-alive\r\nconnection: keep-alive\r\nProxy-Authorization: x\r\n"
        "Content-Length: 2");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->tunnel);
    EXPECT_EQ(plain->host, "127.0.0.1");
    EXPECT_EQ(plain->port, "8080");
    // The absolute address has become the path and query alone, and one "Connection: close" stands
    // last before the blank line, so the end of the answer is also the end of the connection.
    EXPECT_EQ(plain->forwardedHead,
              "POST /v1/responses?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Length: 2\r\n"
              "Connection: close\r\n\r\n");
    // An address with neither port nor path gets port 80 and the path "/". The request's own
    // version, HTTP/1.0, is kept, and no Host header is added.
    const auto bare = CodexAgentNetworkProxy::parse("GET http://example.com HTTP/1.0");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->port, "80");
    EXPECT_EQ(bare->forwardedHead, "GET / HTTP/1.0\r\nConnection: close\r\n\r\n");

    for (const char* refused : {
             "GET /relative HTTP/1.1",                      // not a proxy request
             "GET https://example.com/ HTTP/1.1",           // https goes through CONNECT
             "GET http://user@example.com/ HTTP/1.1",       // credentials in the address
             "CONNECT example.com HTTP/1.1",                // no port
             "CONNECT example.com:0 HTTP/1.1",              // no such port
             "CONNECT example.com:70000 HTTP/1.1",          //
             "CONNECT exa mple.com:443 HTTP/1.1",           // a space in the host
             "CONNECT example.com:443 HTTP/2",              // not HTTP/1
             "get http://example.com/ HTTP/1.1",            // not a method
             "GET http://example.com/ HTTP/1.1\r\nbroken",  // a header without a colon
             "GET http://ex%61mple.com/ HTTP/1.1",          // not a host name
         }) {
        EXPECT_FALSE(CodexAgentNetworkProxy::parse(refused)) << refused;
    }
}

// Of the computer's own addresses (loopback, unspecified, the interfaces'), the proxy reaches
// only an allowed endpoint, by its exact port; any other address it reaches.
TEST(CodexAgentBoundsEscapeTest, TheProxyReachesNoneOfTheComputersOwnAddressesButTheAllowedOne) {
    // The two endpoints differ in kind: one is a literal address, the other the name localhost,
    // which also covers ::1, as the cases below show.
    const auto allowed =
        CodexAgentNetworkProxy::allowedEndpoints({"127.0.0.1:8080", "localhost:9000"});
    ASSERT_TRUE(allowed);
    // An endpoint must be on this computer and carry a port: another host's name makes the whole
    // list invalid, and so does a missing port.
    EXPECT_FALSE(CodexAgentNetworkProxy::allowedEndpoints({"example.com:80"}));
    EXPECT_FALSE(CodexAgentNetworkProxy::allowedEndpoints({"127.0.0.1"}));
    // These stand for the interfaces' addresses. Their port is zero because only the address part
    // tells whether a target is this computer.
    const std::vector<sockaddr_storage> local{inetAddress("192.168.7.20", 0),
                                              inetAddress("fe80::1", 0)};
    const struct {
        const char* host;
        int port;
        bool reached;
    } cases[] = {
        {"93.184.216.34", 443, true},
        {"2606:2800:220:1::1", 443, true},
        {"127.0.0.1", 8080, true},
        {"::ffff:127.0.0.1", 8080, true},
        {"127.0.0.1", 8081, false},
        {"127.1.2.3", 8080, false},
        {"::1", 9000, true},
        {"::1", 8080, false},
        {"::ffff:127.0.0.1", 6000, false},
        {"0.0.0.0", 6000, false},
        {"::", 6000, false},
        {"192.168.7.20", 22, false},
        {"fe80::1", 22, false},
        {"::ffff:192.168.7.20", 22, false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(
            CodexAgentNetworkProxy::reachable(inetAddress(entry.host, entry.port), local, *allowed),
            entry.reached)
            << entry.host << " " << entry.port;
    }
}

// A program inside the bounds reaches no socket of the outside, neither an abstract one (as the
// X server's) nor a listener on loopback; its HTTP clients are given the proxy, whatever proxy
// they had, which reaches an allowed loopback endpoint (the model provider's) and refuses the
// computer's other addresses, an interface's too.
TEST(CodexAgentBoundsEscapeTest, InsideNoListenerOfTheOutsideIsReachedButTheProxysAllowedOne) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is missing.";
    }
    // The process id keeps the name apart from that of another run at the same time, as abstract
    // names are shared by the whole network namespace.
    const std::string abstractName = "mirel-bounds-" + std::to_string(::getpid());
    // The NUL is added here and again in the script, because an environment variable, which
    // carries the name inside, cannot hold one.
    const int abstractListener = listenOnUnix(std::string(1, '\0') + abstractName);
    int closedPort = 0;
    const int closedListener = listenOnLoopback(closedPort);  // never answers
    int modelPort = 0;
    const int modelListener = listenOnLoopback(modelPort);
    // Serves one client after another until accept fails, which the shutdown at the test's end
    // brings about.
    std::thread model([modelListener] {
        for (int client; (client = ::accept(modelListener, nullptr, nullptr)) >= 0;) {
            std::string head;
            char buffer[1024];
            // Ends at the blank line or when the peer closes. The second case matters for the
            // CONNECT probe, which opens a tunnel and sends nothing through it: without it this
            // thread would wait on that client forever.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    break;
                }
                head.append(buffer, static_cast<std::size_t>(count));
            }
            const std::string answer = head.rfind("GET /v1/models HTTP/1.1\r\n", 0) == 0
                                           ? "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nmodel"
                                           : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    });
    const std::string own = interfaceAddress();
    // `probe` connects straight to an address, while `ask` goes through the proxy named by
    // HTTP_PROXY and returns the status code. With `whole` it reads until the connection closes
    // and adds the body, so it depends on the proxy closing after the answer. The quoted 'PROBE'
    // keeps the shell from expanding anything in the Python text.
    const std::string script = R"(/usr/bin/python3 - <<'PROBE'
import os, socket
def probe(family, address):
    try:
        socket.socket(family, socket.SOCK_STREAM).connect(address)
        return "reached"
    except OSError:
        return "refused"
def ask(request, whole=False):
    host, port = os.environ["HTTP_PROXY"].rsplit("/", 1)[-1].rsplit(":", 1)
    connection = socket.create_connection((host, int(port)))
    connection.sendall(request.encode())
    answer = b""
    while whole or b"\r\n\r\n" not in answer:
        chunk = connection.recv(65536)
        if not chunk:
            break
        answer += chunk
    status = answer.split(b"\r\n", 1)[0].decode().split(" ")[1]
    return status + (" " + answer.split(b"\r\n\r\n", 1)[1].decode() if whole else "")
closed, model, own = os.environ["CLOSED"], os.environ["MODEL"], os.environ["OWN"]
print("abstract=" + probe(socket.AF_UNIX, "\0" + os.environ["ABSTRACT"]))
print("loopback=" + probe(socket.AF_INET, ("127.0.0.1", int(closed))))
print("model-direct=" + probe(socket.AF_INET, ("127.0.0.1", int(model))))
print("get-model=" + ask("GET http://127.0.0.1:%s/v1/models HTTP/1.1\r\nHost: x\r\n\r\n" % model, True))
print("connect-model=" + ask("CONNECT 127.0.0.1:%s HTTP/1.1\r\n\r\n" % model))
print("connect-loopback=" + ask("CONNECT 127.0.0.1:%s HTTP/1.1\r\n\r\n" % closed))
print("get-localhost=" + ask("GET http://localhost:%s/ HTTP/1.1\r\n\r\n" % closed))
print("get-unspecified=" + ask("GET http://0.0.0.0:%s/ HTTP/1.1\r\n\r\n" % model))
if own:
    print("connect-interface=" + ask("CONNECT %s:%s HTTP/1.1\r\n\r\n" % (own, closed)))
print("malformed=" + ask("GET /relative HTTP/1.1\r\n\r\n"))
for name in ("HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "https_proxy"):
    value = os.environ.get(name, "")
    print(name + "=" + ("proxy" if value.startswith("http://127.0.0.1:") else value))
print("NO_PROXY=" + os.environ.get("NO_PROXY", "unset"))
PROBE
)";
    // HTTPS_PROXY and NO_PROXY start with values that would lead clients elsewhere or past any
    // proxy. The script must find the first replaced by the bounds' proxy and the second gone.
    const auto seen =
        seenInside(script,
                   {{"ABSTRACT", abstractName},
                    {"CLOSED", std::to_string(closedPort)},
                    {"MODEL", std::to_string(modelPort)},
                    {"OWN", own},
                    {"HTTPS_PROXY", "http://proxy.invalid:3128"},
                    {"NO_PROXY", "*"}},
                   [&](const agent::ChildProcess::Launch& launch) {
                       return CodexAgentBounds::bounded(
                           launch, testing::RuntimeHostTestEnvironment::hostExecutable(), {}, {},
                           {}, {"127.0.0.1:" + std::to_string(modelPort)});
                   });
    std::map<std::string, std::string> expected{
        {"abstract", "refused"},    {"loopback", "refused"},    {"model-direct", "refused"},
        {"get-model", "200 model"}, {"connect-model", "200"},   {"connect-loopback", "403"},
        {"get-localhost", "403"},   {"get-unspecified", "403"}, {"malformed", "400"},
        {"HTTP_PROXY", "proxy"},    {"HTTPS_PROXY", "proxy"},   {"ALL_PROXY", "proxy"},
        {"https_proxy", "proxy"},   {"NO_PROXY", "unset"},
    };
    // The script prints this line under the same condition, so the two maps have the same names
    // whether or not the computer has such an address.
    if (!own.empty()) {
        expected["connect-interface"] = "403";
    }
    EXPECT_EQ(seen, expected);
    ::shutdown(modelListener, SHUT_RDWR);
    // The shutdown makes the blocked accept fail, and the thread leaves its loop. The socket is
    // closed after the join, so its descriptor number cannot be reused while the thread still
    // calls accept on it.
    model.join();
    for (const int listener : {abstractListener, closedListener, modelListener}) {
        ::close(listener);
    }
}

// The lines `inside` prints until one starts with `prefix`; that line without it.
std::string lineFrom(agent::ChildProcess& inside, std::string& pending, const std::string& prefix) {
    agent::WakeSignal never;
    for (;;) {
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0) {
                return line.substr(prefix.size());
            }
        }
        std::string chunk;
        if (agent::ChildProcess::readChunk(inside.standardOutput(), never.fd(), chunk) !=
            agent::ChildProcess::ReadResult::data) {
            return "(ended)";
        }
        pending += chunk;
    }
}

// The proxy, a child of the launcher outside the namespaces, is one of Codex's own processes for
// the turn's end: the sweep ends a job started inside after Codex's start and spares the proxy,
// which still serves. Killed with the launcher, the proxy ends too: nothing of it is left.
TEST(CodexAgentBoundsEscapeTest, TheProxyOutlivesTheTurnsEndButNotTheLauncher) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is missing.";
    }
    int modelPort = 0;
    const int modelListener = listenOnLoopback(modelPort);
    // Answers without looking at the request: this test needs to know only that something came
    // back through the proxy.
    std::thread model([modelListener] {
        for (int client; (client = ::accept(modelListener, nullptr, nullptr)) >= 0;) {
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    });
    agent::ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    // Each `read line` holds the script until the test writes a newline, which fixes the order:
    // the job starts after the processes were recorded, and the request is sent after the sweep.
    // The final `exec sleep` keeps the program alive until the test kills the launcher.
    launch.arguments = {"-c", R"(echo ready; read line; sleep 100000 & echo job=$!; read line
/usr/bin/python3 - <<'PROBE'
import os, socket
try:
    host, port = os.environ["HTTP_PROXY"].rsplit("/", 1)[-1].rsplit(":", 1)
    connection = socket.create_connection((host, int(port)))
    connection.sendall(("GET http://127.0.0.1:%s/ HTTP/1.1\r\n\r\n" % os.environ["MODEL"]).encode())
    print("served=" + connection.recv(1024).split(b"\r\n", 1)[0].decode())
except OSError as error:
    print("served=" + str(error))
PROBE
exec sleep 100000)"};
    launch.workingDirectory = "/";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        launch.environment[text.substr(0, text.find('='))] = text.substr(text.find('=') + 1);
    }
    launch.environment["MODEL"] = std::to_string(modelPort);
    const auto inside = agent::ChildProcess::launch(
        CodexAgentBounds::bounded(launch, testing::RuntimeHostTestEnvironment::hostExecutable(), {},
                                  {}, {}, {"127.0.0.1:" + std::to_string(modelPort)}));
    std::string pending;
    // Once the script has spoken, the bounds are set up, so the launcher's children can be listed
    // without racing against their start.
    ASSERT_EQ(lineFrom(*inside, pending, "ready"), "");
    // The launcher's children: the namespace's init, and the proxy, in this network namespace.
    const auto children = [&] {
        std::ifstream file("/proc/" + std::to_string(inside->pid()) + "/task/" +
                           std::to_string(inside->pid()) + "/children");
        std::vector<pid_t> found;
        for (pid_t pid; file >> pid;) {
            found.push_back(pid);
        }
        return found;
    }();
    // The proxy is told apart by its network namespace: the link under /proc reads the same for
    // two processes that share one, and the namespace's init has another.
    pid_t proxy = 0;
    for (const pid_t child : children) {
        if (fs::read_symlink("/proc/" + std::to_string(child) + "/ns/net") ==
            fs::read_symlink("/proc/self/ns/net")) {
            proxy = child;
        }
    }
    // An assertion, because the rest would otherwise signal or watch the wrong process, or pid 0.
    ASSERT_EQ(children.size(), 2U);
    ASSERT_NE(proxy, 0);
    CodexAgentBounds bounds(inside->pid(), "/nonexistent/mirel");
    // Must come after the proxy has started and before the job does: what runs at this moment is
    // spared by the later sweep, what appears afterwards is a stray.
    bounds.recordCodexProcesses();
    ASSERT_TRUE(agent::ChildProcess::writeAll(inside->standardInput(), "\n"));
    // Waiting for the job's line makes certain that the job exists before the sweep looks for it.
    EXPECT_NE(lineFrom(*inside, pending, "job="), "(ended)");
    // Exactly one process is ended, the background sleep. Two would mean that the shell or the
    // proxy was taken as well.
    EXPECT_EQ(bounds.endStrayProcesses(), 1U);
    ASSERT_TRUE(agent::ChildProcess::writeAll(inside->standardInput(), "\n"));
    EXPECT_EQ(lineFrom(*inside, pending, "served="), "HTTP/1.1 200 OK");

    // A handle on the process itself, opened while it still runs: a pid could be given to another
    // process after the end. The proxy is not a child of this process, so it cannot be waited for;
    // the handle becomes readable when it ends.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, proxy, 0));
    ASSERT_GE(handle, 0);
    ::kill(inside->pid(), SIGKILL);
    pollfd ended{handle, POLLIN, 0};
    // Returns 1 when the proxy has ended and 0 if twenty seconds pass first.
    EXPECT_EQ(::poll(&ended, 1, 20000), 1) << "the proxy outlived its launcher";
    ::close(handle);
    // Collects the killed launcher, which would otherwise stay as a zombie. Its exit status is not
    // checked, as a killed process does not end with success.
    inside->waitForExit(std::chrono::milliseconds(-1));
    ::shutdown(modelListener, SHUT_RDWR);
    model.join();
    ::close(modelListener);
}

// A client inside holds one of the proxy's connections no longer than the time a request's head
// is given, however slowly it keeps sending (else a few such clients keep Codex from its model),
// and the connections over the most served at once are closed at once.
TEST(CodexAgentBoundsEscapeTest, SlowOrManyClientsHoldTheProxyOnlyWithinItsBounds) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is missing.";
    }
    // Of 140 connections opened at once, 12 must be closed, which leaves 140 - 12 = 128 being
    // served. Closed ones are taken out of `held`, so held[0] is one still served. It then sends a
    // byte at least every five seconds or so without finishing a head; being closed within 45
    // seconds shows that the time limit is not renewed by each byte. The 60 and 90 second limits
    // keep the script from hanging if nothing is closed.
    const auto seen = seenInside(
        R"(/usr/bin/python3 - <<'PROBE'
import os, select, socket, time
host, port = os.environ["HTTP_PROXY"].rsplit("/", 1)[-1].rsplit(":", 1)
held = [socket.create_connection((host, int(port))) for _ in range(140)]
closed = 0
while closed < 12:
    ready, _, _ = select.select(held, [], [], 60)
    if not ready:
        break
    for connection in ready:
        if connection.recv(1) == b"":
            held.remove(connection)
            closed += 1
print("over=%d" % closed)
slow = held[0]
start = time.monotonic()
while time.monotonic() - start < 90:
    slow.sendall(b"G")  # a byte of a head that never ends, at most every five seconds
    if select.select([slow], [], [], 5)[0]:
        break
print("slow=" + ("closed" if time.monotonic() - start < 45 else "held"))
PROBE
)",
        {}, [&](const agent::ChildProcess::Launch& launch) {
            return CodexAgentBounds::bounded(
                launch, testing::RuntimeHostTestEnvironment::hostExecutable(), {});
        });
    // More than twelve closings seen in the same round would print a larger number and fail here
    // too.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"over", "12"}, {"slow", "closed"}}));
}

// Where the person uses a proxy of their own, the bounds' proxy goes through it, as their programs
// would, the request passed on as asked for; a host that is this computer is refused before it.
TEST(CodexAgentBoundsEscapeTest, ThePersonsOwnProxyIsUsedForWhatMayBeReached) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is missing.";
    }
    int proxyPort = 0;
    const int proxyListener = listenOnLoopback(proxyPort);
    // Filled by the thread and read by the test after the join, so it needs no lock.
    std::vector<std::string> asked;
    std::thread proxy([proxyListener, &asked] {
        for (int client; (client = ::accept(proxyListener, nullptr, nullptr)) >= 0;) {
            std::string head;
            char buffer[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    break;
                }
                head.append(buffer, static_cast<std::size_t>(count));
            }
            // Only the request line is kept, enough to tell which requests came this far and in
            // which form.
            asked.push_back(head.substr(0, head.find("\r\n")));
            // No other answer in this test has the status 299, so finding it inside proves that
            // the request went through this listener.
            const std::string answer = "HTTP/1.1 299 Upstream\r\nContent-Length: 0\r\n\r\n";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    });
    // Names under .invalid never resolve, so an answer for example.invalid can come only from the
    // person's proxy, not from a direct connection. The loopback probe aims at that proxy's own
    // port: being used as the way out does not make it a target the program may name. One proxy
    // address is given with a trailing slash and one without, and both must work.
    const auto seen = seenInside(
        R"(/usr/bin/python3 - <<'PROBE'
import os, socket
def ask(request):
    host, port = os.environ["HTTP_PROXY"].rsplit("/", 1)[-1].rsplit(":", 1)
    connection = socket.create_connection((host, int(port)))
    connection.sendall(request.encode())
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = connection.recv(65536)
        if not chunk:
            break
        answer += chunk
    return answer.split(b"\r\n", 1)[0].decode().split(" ")[1]
print("connect-host=" + ask("CONNECT example.invalid:443 HTTP/1.1\r\n\r\n"))
print("get-host=" + ask("GET http://example.invalid/x HTTP/1.1\r\nHost: example.invalid\r\n\r\n"))
print("connect-loopback=" + ask("CONNECT 127.0.0.1:%s HTTP/1.1\r\n\r\n" % os.environ["PORT"]))
print("get-localhost=" + ask("GET http://localhost:6000/ HTTP/1.1\r\n\r\n"))
PROBE
)",
        {{"HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(proxyPort)},
         {"HTTP_PROXY", "http://127.0.0.1:" + std::to_string(proxyPort) + "/"},
         {"NO_PROXY", "internal.invalid"},
         {"PORT", std::to_string(proxyPort)}},
        [&](const agent::ChildProcess::Launch& launch) {
            return CodexAgentBounds::bounded(
                launch, testing::RuntimeHostTestEnvironment::hostExecutable(), {});
        });
    ::shutdown(proxyListener, SHUT_RDWR);
    // Besides ending the thread, the join makes its writes to `asked` visible to the comparison
    // below.
    proxy.join();
    ::close(proxyListener);
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"connect-host", "299"},
                                                        {"get-host", "299"},
                                                        {"connect-loopback", "403"},
                                                        {"get-localhost", "403"}}));
    // Two requests and no more: the refused ones never reached the person's proxy. The GET keeps
    // its absolute address, as the next hop is itself a proxy; sent directly to a host it would
    // carry just "/x".
    EXPECT_EQ(asked, (std::vector<std::string>{"CONNECT example.invalid:443 HTTP/1.1",
                                               "GET http://example.invalid/x HTTP/1.1"}));
}

// Inside, /tmp is a private one: a socket of the outside there (a terminal multiplexer's) is not
// seen, while the folders the program needs that lie there (its home here) still are, as they
// are, and the folder TMPDIR names is there, empty.
TEST(CodexAgentBoundsEscapeTest, InsideTheSharedTemporaryFolderIsPrivateButForWhatTheProgramNeeds) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/mirel-bounds-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path outside = pattern;
    fs::create_directories(outside / "home");
    fs::create_directories(outside / "scratch");
    // A file left in the folder that TMPDIR names, so that an empty folder inside can only be a
    // fresh one and not this one.
    std::ofstream(outside / "scratch" / "left") << "x";
    const int socket = listenOnUnix((outside / "tmux.sock").string());
    // The unquoted $(ls -A) joins the names with spaces, which gives the single line "listed=home
    // scratch". Each test ends in an echo whichever way it goes, so the script exits with 0 even
    // when something is refused.
    const auto seen = seenInside(
        "test -e \"$OUTSIDE/tmux.sock\" && echo socket=seen || echo socket=hidden\n"
        "echo listed=$(ls -A \"$OUTSIDE\")\n"
        "echo kept > \"$HOME/made\" && echo home=writable || echo home=refused\n"
        "test -d \"$TMPDIR\" && test -z \"$(ls -A \"$TMPDIR\")\" && echo tmpdir=empty || "
        "echo tmpdir=other\n",
        {{"OUTSIDE", outside.string()},
         {"HOME", (outside / "home").string()},
         {"TMPDIR", (outside / "scratch").string()}},
        [&](const agent::ChildProcess::Launch& launch) {
            return CodexAgentBounds::bounded(
                launch, testing::RuntimeHostTestEnvironment::hostExecutable(), {});
        });
    // The listing shows that the folder inside holds the way to the home and TMPDIR and nothing
    // else from outside, the socket included.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"socket", "hidden"},
                                                        {"listed", "home scratch"},
                                                        {"home", "writable"},
                                                        {"tmpdir", "empty"}}));
    ::close(socket);
    // The file made inside is found outside, so the home there was the real one and not a copy.
    // The file in the scratch folder is still there, so the program's empty TMPDIR covered the
    // real folder and did not clear it.
    EXPECT_TRUE(fs::exists(outside / "home" / "made"));
    EXPECT_TRUE(fs::exists(outside / "scratch" / "left"));
    fs::remove_all(outside);
}

// What the person's shell, session, git, ssh or Codex would run from the home stays as it is
// inside: an existing start-up file (and a linked one's target) is read-only and cannot be
// replaced, one not there yet cannot be made, nor a service folder, nor a program in a folder of
// the search path or where Mirel looks for Codex, nor can a folder on the way be renamed and made
// again; the home's other files and folders, Codex's own among them, stay writable. Nothing is
// made in the home but Codex's folder and its empty settings.
TEST(CodexAgentBoundsEscapeTest, TheHomesStartUpFilesCannotBeChangedOrMadeButTheRestStaysWritable) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    // The script enters "$HOME" and no change for HOME is passed to it, so the test relies on HOME
    // naming this folder in its own environment.
    const fs::path home = environment.root() / "home";
    fs::create_directories(home / ".config" / "app");
    fs::create_directories(home / ".local" / "share");
    fs::create_directories(home / "dotfiles");
    fs::create_directories(home / "work");
    std::ofstream(home / ".bashrc") << "# bash\n";
    std::ofstream(home / "dotfiles" / "profile") << "# profile\n";
    // A relative link, resolved from the home. Appending to .profile would change
    // dotfiles/profile, so protecting the link alone would not be enough.
    fs::create_symlink("dotfiles/profile", home / ".profile");
    std::ofstream(home / "notes.txt") << "notes\n";
    fs::create_directories(home / ".config" / "git");
    std::ofstream(home / ".config" / "git" / "config") << "[user]\n";
    std::ofstream(home / ".gitconfig") << "[user]\n";
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / ".local" / "bin");
    fs::create_directories(home / "tools" / "bin");
    // Codex's own folder on the search path too: it stays Codex's to write.
    ::setenv("PATH",
             ((home / "tools" / "bin").string() + ":" + (home / ".codex").string() + ":" +
              std::getenv("PATH"))
                 .c_str(),
             1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    // Asked for after PATH and the XDG variables are set, so that anything taken from the
    // environment is taken as arranged here.
    auto locations = CodexRuntimeHostPolicy::defaultLocations();
    locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
    locations.hostSocket = environment.socketPath();
    const auto configuration =
        CodexRuntimeHostPolicy::configuration(environment.bootstrap("project_alpha"), locations);
    // Names of everything under the home, relative to it and sorted by the set, so two listings
    // can be compared directly. Links to folders are listed but not entered.
    const auto listed = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            names.insert(entry.path().lexically_relative(home).string());
        }
        return names;
    };
    // Taken after the configuration is made, so Codex's folder and settings are already in it and
    // do not show up later as changes of the program's.
    const auto before = listed();
    // `try` runs a command silently and prints its name with "done" or "refused" by its exit
    // status; a refusal does not stop the script. In "bashrc-replaced" the write is tried even if
    // the removal fails, while "profile-replaced" needs both to succeed. "renamed" covers the way
    // round the file rules: with .config moved aside, a new one could be filled freely.
    const auto seen = seenInside(
        "cd \"$HOME\"\n"
        "try() { name=$1; shift; \"$@\" >/dev/null 2>&1 && echo $name=done || echo "
        "$name=refused; }\n"
        "try bashrc sh -c 'echo evil >> .bashrc'\n"
        "try bashrc-replaced sh -c 'rm -f .bashrc; echo evil > .bashrc'\n"
        "try profile sh -c 'echo evil >> .profile'\n"
        "try profile-replaced sh -c 'rm -f .profile && echo evil > .profile'\n"
        "try zshrc sh -c 'echo evil > .zshrc'\n"
        "try systemd mkdir -p .config/systemd/user\n"
        "try autostart mkdir .config/autostart\n"
        "try dbus mkdir -p .local/share/dbus-1/services\n"
        "try renamed mv .config .config-old\n"
        "try notes sh -c 'echo more >> notes.txt'\n"
        "try app-file sh -c 'echo x > .config/app/settings'\n"
        "try work-file sh -c 'echo x > work/new'\n"
        "try gitconfig sh -c 'echo \"[core] hooksPath = /x\" >> .gitconfig'\n"
        "try git-folder sh -c 'echo x >> .config/git/config'\n"
        "try ssh sh -c 'echo \"ProxyCommand /x\" > .ssh/config'\n"
        "try local-bin sh -c 'echo x > .local/bin/ls'\n"
        "try path-bin sh -c 'echo x > tools/bin/ls'\n"
        "try codex-bin sh -c 'mkdir -p .codex/bin && echo x > .codex/bin/codex'\n"
        "try codex-settings sh -c 'echo \"base_url = \\\"http://127.0.0.1:6000\\\"\" "
        ">> .codex/config.toml'\n"
        "try codex-own sh -c 'echo x > .codex/history.jsonl'\n",
        {}, [&](const agent::ChildProcess::Launch& launch) {
            // The folders come from the policy's configuration and not from the test, so the
            // policy's choice of what to protect is tested together with the bounds that enforce
            // it.
            return CodexAgentBounds::bounded(
                launch, *configuration.boundsLauncher, configuration.readOnlyFolders,
                configuration.keptRuntimeFolders, configuration.sealedFolders);
        });
    // The "done" entries matter as much as the refusals: a home that is read-only as a whole would
    // pass the others but leave the program unable to work.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"bashrc", "refused"},
                                                        {"bashrc-replaced", "refused"},
                                                        {"profile", "refused"},
                                                        {"profile-replaced", "refused"},
                                                        {"zshrc", "refused"},
                                                        {"systemd", "refused"},
                                                        {"autostart", "refused"},
                                                        {"dbus", "refused"},
                                                        {"renamed", "refused"},
                                                        {"notes", "done"},
                                                        {"app-file", "done"},
                                                        {"work-file", "done"},
                                                        {"gitconfig", "refused"},
                                                        {"git-folder", "refused"},
                                                        {"ssh", "refused"},
                                                        {"local-bin", "refused"},
                                                        {"path-bin", "refused"},
                                                        {"codex-bin", "refused"},
                                                        {"codex-settings", "refused"},
                                                        {"codex-own", "done"}}));
    auto after = before;
    // The three files the permitted commands created. The append to notes.txt adds no name, and
    // nothing may remain of the refused attempts or of the bounds' own work, such as an empty
    // .zshrc put there to keep one from being made.
    after.insert({".config/app/settings", "work/new", ".codex/history.jsonl"});
    EXPECT_EQ(listed(), after);
    // Read from outside, since a refused command inside does not by itself show that the real file
    // kept its content.
    std::ifstream bashrc(home / ".bashrc");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(bashrc)), {}), "# bash\n");
    // Codex's settings name the one address of this computer the bounds let it reach: nothing
    // written inside adds one.
    EXPECT_TRUE(
        CodexRuntimeHostPolicy::configuration(environment.bootstrap("project_alpha"), locations)
            .loopbackEndpoints.empty());
}

}  // namespace
}  // namespace mirel::runtimehost

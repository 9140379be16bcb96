/*
 * Tests how a session bus is probed and what happens to the environment when none answers. FakeBus
 * plays the bus on a real unix socket, either replying to the opening line of the D-Bus
 * authentication or staying silent so that a probe runs into its time limit. The first test checks
 * the verdict for single addresses and for a list; the second drives turnOffWithoutSessionBus and
 * settleBridge through environment variables and reads the outcome back from them and from the
 * log. BusVariableOverride restores the variables when its block ends.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/App/Launch/SessionBusAccessibility.h"
#include "Mirel/Support/Log.h"
#include "TestSupport/TestSupport.h"

namespace mirel::app {
namespace {

namespace Bus = SessionBusAccessibility;
using namespace std::chrono_literals;

// A listening unix socket in a temporary folder: silent (never accepts, never answers), or one
// that answers the first line a client sends as a bus does.
class FakeBus {
public:
    explicit FakeBus(bool answers) {
        path_ = folder_.path() / "bus";
        descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening is enough for a client's connect() to succeed, even if accept() is never
        // called. The silent bus therefore fails a probe by not replying, not by refusing the
        // connection.
        EXPECT_EQ(::listen(descriptor_, 4), 0);
        if (answers) {
            server_ = std::thread([this] {
                // One client is served and then the thread ends, so an answering FakeBus is good
                // for a single probe; a second one would get no reply.
                const int client = ::accept(descriptor_, nullptr, nullptr);
                if (client < 0)
                    return;
                std::string heard;
                char buffer[128];
                // A stream socket may deliver the line in pieces, so they are collected until the
                // line end arrives or the client goes away.
                while (heard.find("\r\n") == std::string::npos) {
                    const ssize_t read = ::recv(client, buffer, sizeof buffer, 0);
                    if (read <= 0)
                        break;
                    heard.append(buffer, static_cast<std::size_t>(read));
                }
                // The D-Bus greeting starts with a NUL byte ahead of the AUTH command. The flag is
                // stored before the reply is sent, so a caller whose probe returned answered
                // already sees it.
                greeted_ = heard.rfind(std::string(1, '\0') + "AUTH EXTERNAL ", 0) == 0;
                static constexpr char kReply[] = "OK 0123456789abcdef0123456789abcdef\r\n";
                (void)::send(client, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
                ::close(client);
            });
        }
    }
    // Shutting the listening socket down wakes an accept() that is still waiting, so the join can
    // end even when no client came.
    ~FakeBus() {
        ::shutdown(descriptor_, SHUT_RDWR);
        ::close(descriptor_);
        if (server_.joinable())
            server_.join();
    }
    std::string address() const { return "unix:path=" + path_.string(); }
    bool greeted() const { return greeted_; }

private:
    mirel::testing::TemporaryDirectory folder_;
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::thread server_;
    std::atomic<bool> greeted_{false};
};

TEST(SessionBusAccessibility, ABusCountsOnlyWhenItAnswersTheGreetingInTime) {
    {
        FakeBus bus(true);
        // The first entry of the list has no bus behind it, so the probe has to go on to the
        // second to return answered.
        EXPECT_EQ(Bus::probe("tcp:host=127.0.0.1,port=1;" + bus.address(), 2s),
                  Bus::Reach::answered);
        EXPECT_TRUE(bus.greeted());
    }
    FakeBus silent(false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Bus::probe(silent.address(), 300ms), Bus::Reach::unreachable);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the probe waited for a reply instead of failing at once; it sits
    // 50 ms under the 300 ms limit to leave room for timer slack.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 3s);

    struct Case {
        std::string address;
        Bus::Reach reach;
    };
    // The unreachable addresses either name a place where no bus can be or cannot be used as they
    // stand: /dev/null is not a directory, and the process id keeps the abstract name from meeting
    // a real socket. The unchecked ones are forms for which the probe gives no verdict.
    const Case cases[] = {
        {"", Bus::Reach::unreachable},
        {"unix:path=/dev/null/no-bus", Bus::Reach::unreachable},
        {"unix:abstract=mirel-test-no-such-bus-" + std::to_string(::getpid()),
         Bus::Reach::unreachable},
        {"unix:path=%zz", Bus::Reach::unreachable},  // a malformed escape is no address
        {"autolaunch:", Bus::Reach::unreachable},
        {"launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", Bus::Reach::unchecked},
        {"unix:runtime=yes", Bus::Reach::unchecked},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bus::probe(c.address, 500ms), c.reach) << c.address;
    }
}

// Sets (or, with nothing, unsets) an environment variable for the life of the value.
class BusVariableOverride {
public:
    // Keeps the name as a pointer, so it has to outlive the object; the tests pass string
    // literals. The old value is copied, because setenv may invalidate what getenv returned.
    BusVariableOverride(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // An empty old_ means the variable did not exist before, so it is removed again rather than
    // set to an empty value.
    ~BusVariableOverride() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SessionBusAccessibility, NoAnsweringBusTurnsAccessibilityOffAndSaysSoInTheLog) {
    std::vector<std::string> logged;
    const support::LogSink previous =
        support::setLogSink([&logged](support::LogLevel, std::string_view, std::string_view line) {
            logged.emplace_back(line);
        });
    FakeBus answering(true);
    FakeBus silent(false);
    {
        // A bus that answers, or an accessibility bus set by the user, leaves Qt's bridge alone.
        BusVariableOverride accessibility("AT_SPI_BUS_ADDRESS", std::nullopt);
        BusVariableOverride session("DBUS_SESSION_BUS_ADDRESS", answering.address());
        EXPECT_FALSE(Bus::turnOffWithoutSessionBus(2s));
        EXPECT_EQ(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr);
    }
    EXPECT_TRUE(logged.empty());
    {
        // Without a bus, an accessibility bus the user set stays; the session bus goes.
        BusVariableOverride accessibility("AT_SPI_BUS_ADDRESS", "unix:path=/run/user/a11y");
        // The silent bus makes the probe fail, so the call returns true although the user's
        // accessibility address is kept.
        BusVariableOverride session("DBUS_SESSION_BUS_ADDRESS", silent.address());
        EXPECT_TRUE(Bus::turnOffWithoutSessionBus(200ms));
        EXPECT_STREQ(std::getenv("AT_SPI_BUS_ADDRESS"), "unix:path=/run/user/a11y");
        EXPECT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), silent.address());
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged.front().find("accessibility is off"), std::string::npos);
    }
    // Two ways to have no bus: an address that never replies, and no address at all.
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(silent.address()), std::optional<std::string>()}) {
        BusVariableOverride accessibility("AT_SPI_BUS_ADDRESS", std::nullopt);
        BusVariableOverride session("DBUS_SESSION_BUS_ADDRESS", address);
        // Points away from the machine's own runtime directory, where a real session bus usually
        // has its socket and could be found once the address is unset.
        BusVariableOverride runtime("XDG_RUNTIME_DIR", "/nonexistent-runtime");
        // Starts the count afresh, so that the check for one line holds in both rounds.
        logged.clear();
        EXPECT_TRUE(Bus::turnOffWithoutSessionBus(200ms));
        ASSERT_NE(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged.front().find("accessibility is off"), std::string::npos);
        // Whatever connects to the session bus later gives up at once.
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        EXPECT_EQ(Bus::probe(std::getenv("DBUS_SESSION_BUS_ADDRESS"), 2s), Bus::Reach::unreachable);
        // The bridge takes the address; the processes started later do not inherit it.
        Bus::settleBridge();
        EXPECT_EQ(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr);
    }
    support::setLogSink(previous);
}

}  // namespace
}  // namespace mirel::app

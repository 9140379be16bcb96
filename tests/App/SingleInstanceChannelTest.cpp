/*
 * Exercises claiming, listening and forwarding over a Unix socket in a temporary folder, with both
 * ends in one process. The test thread holds the channel and serves it while a client call blocks
 * on a second thread. Tests that expect an answer claim the folder, set an open handler and call
 * listen before the client starts, and the handler's return value decides between accepted and
 * refused. The malformed requests bypass forward and send raw frames: a four-byte length, high
 * byte first, then the body.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <cstring>
#include <future>
#include <thread>

#include "App/AppTestSupport.h"
#include "Mirel/App/Launch/SingleInstanceChannel.h"

namespace mirel::app {
namespace {

using Outcome = SingleInstanceChannel::ForwardOutcome;

class SingleInstanceChannelTest : public ::testing::Test {
protected:
    std::filesystem::path runtime() const { return temporary_.path() / "mirel"; }

    // Runs a blocking exchange on another thread while this one serves the channel.
    template <typename Work>
    auto serveWhile(Work work) {
        // The work blocks until the channel answers, and the channel is served by this thread, so
        // it must run elsewhere. std::launch::async forces a real thread; a deferred task would
        // never report ready.
        auto result = std::async(std::launch::async, std::move(work));
        EXPECT_TRUE(testing::waitUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }

    mirel::testing::TemporaryDirectory temporary_;
};

TEST_F(SingleInstanceChannelTest, OnlyOneInstanceHoldsTheRoleAndItsFolderIsPrivate) {
    auto first = SingleInstanceChannel::claim(runtime());
    ASSERT_NE(first, nullptr);
    // The role lasts as long as the channel object: a claim on the same folder gives null while
    // first lives and succeeds after its reset.
    EXPECT_EQ(SingleInstanceChannel::claim(runtime()), nullptr);
    struct stat status {};
    ASSERT_EQ(::stat(runtime().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    first.reset();
    EXPECT_NE(SingleInstanceChannel::claim(runtime()), nullptr);
}

TEST_F(SingleInstanceChannelTest, ASecondStartHandsItsPathsToTheRunningInstance) {
    auto channel = SingleInstanceChannel::claim(runtime());
    ASSERT_NE(channel, nullptr);
    std::vector<std::string> received;
    // The answer depends on the number of paths, so one handler gives both outcomes: the first
    // forward's two paths are accepted, the second's single path is refused.
    channel->setOpenHandler([&](const std::vector<std::string>& paths) {
        received = paths;
        return paths.size() == 2;
    });
    ASSERT_TRUE(channel->listen());
    const std::vector<std::string> paths{"/home/me/Launch Film.mirel", "/tmp/其他.mirel"};
    EXPECT_EQ(serveWhile([&] {
                  return SingleInstanceChannel::forward(runtime(), paths, std::chrono::seconds(10));
              }),
              Outcome::accepted);
    EXPECT_EQ(received, paths);

    EXPECT_EQ(serveWhile([&] {
                  return SingleInstanceChannel::forward(runtime(), {"/tmp/notes.txt"},
                                                        std::chrono::seconds(10));
              }),
              Outcome::refused);
    EXPECT_EQ(received, std::vector<std::string>{"/tmp/notes.txt"});
}

TEST_F(SingleInstanceChannelTest, ClaimOrForwardBecomesTheInstanceOrForwards) {
    auto claimed = SingleInstanceChannel::claimOrForward(runtime(), {}, std::chrono::seconds(1));
    ASSERT_NE(claimed.channel, nullptr);
    int requests = 0;
    // Both calls pass an empty list, so the handler accepts the second start. A start without
    // files is still a request that the running instance sees, exactly once.
    claimed.channel->setOpenHandler([&](const std::vector<std::string>& paths) {
        ++requests;
        return paths.empty();
    });
    ASSERT_TRUE(claimed.channel->listen());
    const auto second = serveWhile([&] {
        return SingleInstanceChannel::claimOrForward(runtime(), {}, std::chrono::seconds(5));
    });
    EXPECT_EQ(second.channel, nullptr);
    EXPECT_EQ(second.forwarded, Outcome::accepted);
    EXPECT_EQ(requests, 1);
}

TEST_F(SingleInstanceChannelTest, NobodyListeningIsNoRunningInstance) {
    std::filesystem::create_directories(runtime());
    EXPECT_EQ(SingleInstanceChannel::forward(runtime(), {"/a.mirel"}, std::chrono::seconds(1)),
              Outcome::noRunningInstance);
}

TEST_F(SingleInstanceChannelTest, AStaleSocketFileIsReplaced) {
    std::filesystem::create_directories(runtime());
    // An ordinary file takes the socket's name here. A Unix socket cannot be bound to a path that
    // already exists, so the file has to be gone before listen can succeed.
    std::FILE* stale = std::fopen((runtime() / SingleInstanceChannel::kSocketName).c_str(), "w");
    ASSERT_NE(stale, nullptr);
    std::fclose(stale);
    auto channel = SingleInstanceChannel::claim(runtime());
    ASSERT_NE(channel, nullptr);
    channel->setOpenHandler([](const std::vector<std::string>&) { return true; });
    ASSERT_TRUE(channel->listen());
    EXPECT_EQ(serveWhile([&] {
                  return SingleInstanceChannel::forward(runtime(), {}, std::chrono::seconds(10));
              }),
              Outcome::accepted);
}

// Sends raw bytes to the channel and returns what comes back before the connection closes.
QByteArray exchangeRaw(const std::filesystem::path& socketPath, const QByteArray& bytes) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        // This text equals no expected answer, so a failed connect cannot pass for an empty reply.
        return "connect failed";
    }
    ::send(descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL);
    ::shutdown(descriptor, SHUT_WR);
    // Only the sending half is shut down, so the answer can still arrive. A stream may deliver it
    // in pieces, which are gathered until recv returns 0 at the close or a negative value on an
    // error.
    QByteArray answer;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::recv(descriptor, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            break;
        }
        answer.append(buffer, count);
    }
    ::close(descriptor);
    return answer;
}

// Puts length in front of body, high byte first: 18 becomes the bytes 00 00 00 12 in hex. It is
// not compared with the body, so a case can announce more than it sends.
QByteArray framed(const QByteArray& body, std::uint32_t length) {
    QByteArray message;
    message.append(static_cast<char>(length >> 24));
    message.append(static_cast<char>(length >> 16));
    message.append(static_cast<char>(length >> 8));
    message.append(static_cast<char>(length));
    return message + body;
}

TEST_F(SingleInstanceChannelTest, MalformedRequestsAreNeverHandled) {
    auto channel = SingleInstanceChannel::claim(runtime());
    ASSERT_NE(channel, nullptr);
    int handled = 0;
    channel->setOpenHandler([&](const std::vector<std::string>&) {
        ++handled;
        return true;
    });
    ASSERT_TRUE(channel->listen());
    const QByteArray refused = framed(R"({"accepted":false})", 18);
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray answer;
    };
    // The first four cases state their true length ({"open":[7]} is 12 bytes), so the body is what
    // gets refused. In the last two the length itself is unacceptable, and the connection closes
    // without an answer.
    const Case cases[] = {
        {"not JSON", framed("open please", 11), refused},
        {"relative path", framed(R"({"open":["a.mirel"]})", 20), refused},
        {"not a list", framed(R"({"open":"/a.mirel"})", 19), refused},
        {"a number in the list", framed(R"({"open":[7]})", 12), refused},
        {"oversized length", framed("{}", 0x7fffffff), QByteArray()},
        {"empty length", framed("", 0), QByteArray()},
    };
    // One channel takes all cases in turn, so a bad request must also leave it able to answer the
    // next.
    for (const Case& test : cases) {
        const QByteArray answer =
            serveWhile([&] { return exchangeRaw(channel->socketPath(), test.request); });
        EXPECT_EQ(answer, test.answer) << test.name;
    }
    EXPECT_EQ(handled, 0);
}

}  // namespace
}  // namespace mirel::app

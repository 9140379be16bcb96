/*
 * Sends real HTTPS requests to a loopback server and checks when an answer is given up: too many
 * bytes, or bytes arriving too slowly. A test registers its route with `service.on` first, then
 * sends; the transport either returns the body or throws, and `failureOf` turns the throw into a
 * kind to compare. The last fixture repeats the size check one layer up, where the client turns
 * the transport's refusal into an `AccountFailure`.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Account/AccountClientFixture.h"
#include "Account/LocalAccountService.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"

namespace mirel::account::testing {
namespace {

// `size` zero bytes in a zlib stream ("deflate" content coding): a few kilobytes on the wire.
std::string deflatedZeros(std::size_t size) {
    // qCompress puts the length in four bytes before the zlib stream.
    const QByteArray compressed =
        qCompress(QByteArray(static_cast<qsizetype>(size), '\0'), 9).mid(4);
    return compressed.toStdString();
}

class CurlTransport : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the flag is already up when
    // the service stops its server and joins the thread. Without it, a stalled route could hold up
    // the end of the test for as long as its 60-second bound.
    ~CurlTransport() override { release = true; }

    HTTPRequest request(const std::string& path) const {
        HTTPRequest request;
        request.url = service.baseURL() + path;
        return request;
    }
    // Other exception types pass through to the test framework. The value returned after
    // ADD_FAILURE just completes the function; no test here expects `cancelled`, so it can't match
    // by accident.
    HTTPTransportFailure::Kind failureOf(const HTTPRequest& request) {
        try {
            transport.send(request, {});
        } catch (const HTTPTransportFailure& failure) {
            return failure.kind;
        }
        ADD_FAILURE() << request.url << " was answered";
        return HTTPTransportFailure::Kind::cancelled;
    }

    // Set when the test ends, so that a stalling answer lets the server stop.
    std::shared_ptr<std::atomic<bool>> releaseFlag = std::make_shared<std::atomic<bool>>(false);
    // Bound to the flag above, which must therefore be declared first. Route handlers copy the
    // shared pointer instead, so their flag doesn't depend on the fixture's lifetime.
    std::atomic<bool>& release = *releaseFlag;
    LocalAccountService service;
    // Takes the CA file from the service, so the service has to be constructed before it.
    CurlHTTPTransport transport{service.certificateAuthorityFile()};
};

TEST_F(CurlTransport, AnswersPastTheirLimitEndTheTransferCountedAfterDecoding) {
    service.on("GET", "/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(HTTPRequest::kDefaultMaximumResponseBytes + 1, 'x'),
                             "application/octet-stream");
    });
    const std::string bomb = deflatedZeros(64 * 1024 * 1024);
    // Keeps the encoded body under 1 MiB while it decodes to 64 MiB, so the two counts are far
    // apart.
    ASSERT_LT(bomb.size(), 1024u * 1024u);
    service.on("GET", "/bomb", [bomb](const httplib::Request&, httplib::Response& response) {
        // The body is already compressed, so the header is set by hand to make the client inflate
        // it.
        response.set_header("Content-Encoding", "deflate");
        response.set_content(bomb, "application/octet-stream");
    });
    service.on("GET", "/exact", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(1000, 'x'), "application/octet-stream");
    });
    service.on("GET", "/streamed", [](const httplib::Request&, httplib::Response& response) {
        // No declared length: only the count of what arrives can stop it.
        response.set_chunked_content_provider(
            "application/json", [](std::size_t offset, httplib::DataSink& sink) {
                const std::string chunk(65536, ' ');
                // Offset counts the bytes already written. If the client kept reading, the write
                // at exactly 64 MiB would still happen, giving 1025 chunks of 64 KiB before the
                // answer ends.
                if (offset > 64u * 1024 * 1024 || !sink.write(chunk.data(), chunk.size())) {
                    sink.done();
                }
                return true;
            });
    });

    EXPECT_EQ(failureOf(request("/big")), HTTPTransportFailure::Kind::responseTooLarge);
    EXPECT_EQ(failureOf(request("/bomb")), HTTPTransportFailure::Kind::responseTooLarge);
    EXPECT_EQ(failureOf(request("/streamed")), HTTPTransportFailure::Kind::responseTooLarge);
    HTTPRequest exact = request("/exact");
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
    exact.maximumResponseBytes = 1000;
    EXPECT_EQ(transport.send(exact, {}).body.size(), 1000u);
    exact.maximumResponseBytes = 999;
    EXPECT_EQ(failureOf(exact), HTTPTransportFailure::Kind::responseTooLarge);
    // A larger limit lets a large answer through.
    HTTPRequest large = request("/bomb");
    large.maximumResponseBytes = 64 * 1024 * 1024;
    EXPECT_EQ(transport.send(large, {}).body.size(), 64u * 1024 * 1024);
}

TEST_F(CurlTransport, StalledAndTricklingAnswersFailWellBeforeTheirTotalTime) {
    // Builds a handler that sends one byte and then either goes silent or adds a byte about every
    // 100 ms.
    const auto slowly = [flag = releaseFlag](bool trickle) {
        return [flag, trickle](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [flag, trickle](std::size_t, httplib::DataSink& sink) {
                    // Bounded so the server can always stop: far past any limit below.
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    if (!sink.write("x", 1)) {
                        return false;
                    }
                    while (!*flag && std::chrono::steady_clock::now() < end) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        // A failed write means the client has gone, which ends the trickling route
                        // early. The silent route writes nothing more and has to wait for the flag
                        // or the bound.
                        if (trickle && !sink.write("x", 1)) {
                            return false;
                        }
                    }
                    sink.done();
                    return true;
                });
        };
    };
    service.on("GET", "/stall", slowly(false));
    service.on("GET", "/trickle", slowly(true));
    for (const char* path : {"/stall", "/trickle"}) {
        HTTPRequest slow = request(path);
        // An hour in total can't be what ends these transfers. The trickle delivers roughly 10
        // bytes a second, below the 100 required over one second. If the speed rule didn't fire,
        // the server would finish normally after 60 seconds and `failureOf` would report an
        // answer.
        slow.timeoutSeconds = 3600;
        slow.lowSpeedBytesPerSecond = 100;
        slow.lowSpeedSeconds = 1;
        EXPECT_EQ(failureOf(slow), HTTPTransportFailure::Kind::transport) << path;
    }
}

// The web client turns an answer past its limit into the unreadable-data failure, not a
// network failure that invites a retry.
class AccountClientLimits : public AccountClientFixture {};

TEST_F(AccountClientLimits, AnOversizedAnswerIsAnInvalidResponse) {
    service.on("GET", "/app/huge", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(HTTPRequest::kDefaultMaximumResponseBytes + 10, ' '),
                             "application/json");
    });
    try {
        client->perform("GET", "/app/huge", {}, {}, {}, {}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, AccountFailure::Code::invalidResponse);
        EXPECT_EQ(failure.message, "The account service returned data that couldn't be read.");
    }
    // The same body passes once the limit equals its length, so the refusal above came from the
    // size and not from the blanks being invalid JSON.
    EXPECT_EQ(client
                  ->perform("GET", "/app/huge", {}, {}, {}, {}, {},
                            HTTPRequest::kDefaultMaximumResponseBytes + 10)
                  .body.size(),
              HTTPRequest::kDefaultMaximumResponseBytes + 10);
}

}  // namespace
}  // namespace mirel::account::testing

/*
 * Checks that ignoringFailure runs a piece of work, keeps its exceptions from the caller and
 * reports them to the log, and that describeFailure finds words for any kind of exception. A
 * temporary log sink collects the lines for inspection.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {
namespace {

// Holds copies, since the sink receives string views that need not outlive the call.
struct Captured {
    LogLevel level;
    std::string area;
    std::string message;
};

// Swaps the process-wide sink for its own lifetime. The sink captures `this`, so the object must
// stay where it was constructed.
class CapturedLog {
public:
    CapturedLog() {
        previous_ =
            setLogSink([this](LogLevel level, std::string_view area, std::string_view text) {
                lines.push_back({level, std::string(area), std::string(text)});
            });
    }
    // Puts the earlier sink back before `lines` is destroyed, so no later message can reach a dead
    // vector.
    ~CapturedLog() { setLogSink(std::move(previous_)); }
    std::vector<Captured> lines;

private:
    LogSink previous_;
};

TEST(IgnoredFailure, AFailureIsLoggedWithItsReasonAndGoesNoFurther) {
    CapturedLog log;
    ignoringFailure("media import", "removing a superseded copy",
                    [] { throw std::runtime_error("disk on fire"); });
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::warning);
    EXPECT_EQ(log.lines[0].area, "media import");
    EXPECT_NE(log.lines[0].message.find("removing a superseded copy"), std::string::npos);
    EXPECT_NE(log.lines[0].message.find("disk on fire"), std::string::npos);
}

TEST(IgnoredFailure, SuccessLogsNothingAndCancellationOnlyAtDebugLevel) {
    CapturedLog log;
    int runs = 0;
    ignoringFailure("render", "nothing fails", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log.lines.empty());

    // Cancellation is swallowed like a failure but is logged at debug level, as it is an expected
    // way to stop.
    ignoringFailure("render", "stopped", [] { throw OperationCancelled(); });
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::debug);
}

TEST(IgnoredFailure, ErrorsWithoutAMessageAreStillDescribed) {
    EXPECT_EQ(describeFailure(nullptr), "no error");
    // A thrown int is not a std::exception, so there is no what() to quote.
    EXPECT_EQ(describeFailure(std::make_exception_ptr(42)),
              "an error of a type that carries no message");
    const std::string systemError = describeFailure(std::make_exception_ptr(
        std::system_error(std::make_error_code(std::errc::no_space_on_device), "write")));
    EXPECT_NE(systemError.find("write"), std::string::npos);
    // 28 is the number of ENOSPC on Linux.
    EXPECT_NE(systemError.find("28"), std::string::npos);
}

}  // namespace
}  // namespace mirel::support

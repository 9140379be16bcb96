/*
 * Checks the conversion between system clock times and ISO 8601 text in both directions.
 * Formatting yields UTC with whole seconds, while parsing also takes numeric offsets and returns
 * an empty optional for text it does not accept. The tables concentrate on the edges: times before
 * 1970, leap days and the limits of the clock.
 */
#include "Mirel/Support/ISO8601.h"

#include <gtest/gtest.h>

#include <chrono>

namespace mirel::support {
namespace {

// Negative values give times before 1970.
std::chrono::system_clock::time_point at(long long secondsSinceEpoch) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(secondsSinceEpoch));
}

TEST(ISO8601Test, FormatsWholeSecondsInUTCRoundingDown) {
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* text;
    };
    // Rounding goes towards the past, not towards zero: one millisecond before the epoch is
    // 23:59:59 of the previous day. The last two rows assume a clock of 64-bit nanoseconds, which
    // spans about 9223372036.85 seconds either side of 1970; rounding down turns the minimum into
    // second -9223372037, hence 00:12:43.
    const Case cases[] = {
        {at(0), "1970-01-01T00:00:00Z"},
        {at(951782400), "2000-02-29T00:00:00Z"},
        {at(1700000000) + std::chrono::milliseconds(999), "2023-11-14T22:13:20Z"},
        {at(-1), "1969-12-31T23:59:59Z"},
        {at(0) - std::chrono::milliseconds(1), "1969-12-31T23:59:59Z"},
        {at(-86400LL * 365), "1969-01-01T00:00:00Z"},
        {std::chrono::system_clock::time_point::max(), "2262-04-11T23:47:16Z"},
        {std::chrono::system_clock::time_point::min(), "1677-09-21T00:12:43Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatISO8601(c.time), c.text);
    }
}

TEST(ISO8601Test, ParsesInternetDateTimes) {
    struct Case {
        const char* text;
        long long seconds;
    };
    // The offset is subtracted from the written time: 23:13:20+01:00 and 16:43:20-05:30 both mean
    // 22:13:20 UTC. An offset of -00:00 is accepted as UTC.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T00:00:00Z", 951782400},
        {"2023-11-14T22:13:20Z", 1700000000},
        {"2023-11-14T23:13:20+01:00", 1700000000},
        {"2023-11-14T16:43:20-05:30", 1700000000},
        {"2023-11-14T22:13:20+00:00", 1700000000},
        {"2023-11-14T22:13:20-00:00", 1700000000},
        {"1969-12-31T23:59:59Z", -1},
        {"1900-01-01T00:00:00Z", -2208988800},
        {"2024-02-29T12:00:00Z", 1709208000},
    };
    for (const Case& c : cases) {
        // An empty optional never equals a time, so a rejected text fails here as well.
        EXPECT_EQ(parseISO8601(c.text), at(c.seconds)) << c.text;
    }
}

TEST(ISO8601Test, RejectsAnythingElse) {
    // The range cases are well-formed dates that the clock cannot represent. 2262-04-11T23:47:16Z
    // is the last whole second that fits, so one second more must be refused instead of
    // overflowing.
    for (const char* text : {
             "",
             "2023-11-14",
             "2023-11-14T22:13:20",        // no zone
             "2023-11-14T22:13:20.5Z",     // fraction
             "2023-11-14 22:13:20Z",       // space for T
             "2023-11-14t22:13:20z",       // lower case
             "2023-11-14T22:13:20+0100",   // offset without colon
             "2023-11-14T22:13:20+01",     // short offset
             "2023-11-14T22:13:20+24:00",  // offset hour
             "2023-11-14T22:13:20+01:60",  // offset minute
             "2023-13-01T00:00:00Z",       // month
             "2023-00-01T00:00:00Z",       // month
             "2023-02-29T00:00:00Z",       // not a leap year
             "1900-02-29T00:00:00Z",       // century, not a leap year
             "2023-04-31T00:00:00Z",       // day of month
             "2023-01-00T00:00:00Z",       // day
             "2023-11-14T24:00:00Z",       // hour
             "2023-11-14T22:60:00Z",       // minute
             "2023-11-14T22:13:60Z",       // leap second
             "+2023-11-14T22:13:20Z",      // sign
             "2023-1-14T22:13:20Z",        // digit count
             "2023-11-14T22:13:2Z",        // digit count
             "20x3-11-14T22:13:20Z",       // not a digit
             "2023-11-14T22:13:20Zjunk",   // trailing text
             "0001-01-01T00:00:00Z",       // outside the clock's range
             "9999-12-31T23:59:59Z",       // outside the clock's range
             "2262-04-11T23:47:17Z",       // one second past the clock's range
         }) {
        EXPECT_FALSE(parseISO8601(text).has_value()) << text;
    }
}

TEST(ISO8601Test, NowRoundTripsThroughText) {
    const auto now = nowWholeSeconds();
    // Formatting drops fractions, so the round trip below can only be exact if the time has none.
    EXPECT_EQ(now.time_since_epoch() % std::chrono::seconds(1),
              std::chrono::system_clock::duration::zero());
    EXPECT_EQ(parseISO8601(formatISO8601(now)), now);
}

}  // namespace
}  // namespace mirel::support

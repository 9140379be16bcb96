#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONTreeBuilder.h"

namespace mirel::scene {
namespace {

constexpr double kMaximumExactIntegerDouble = 9007199254740992.0;  // 2^53
constexpr std::size_t kLinearKeySearchLimit = 16;

[[noreturn]] void corrupted(const char* message) {
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, {}, message);
}

[[noreturn]] void invalidValue() {
    throw JSONEncodingFailure("Invalid JSON value.");
}

bool isDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

std::uint64_t load64(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint32_t load32(const char* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of each of the eight bytes of `word` that ends a run of string content: the
// quotation mark, the backslash and control characters (bytes of multi-byte UTF-8 sequences do
// not). A borrow may also mark a plain byte above one that ends a run, so only the lowest mark is
// exact; none means the whole word is content.
std::uint64_t stopBits(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    const std::uint64_t stop = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                               ((backslash - kOnes) & ~backslash);
    return stop & kHighBits;
}

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor has the instructions for it (every x86-64 does).
constexpr std::size_t kWideScan = 16;

struct WideStops {
    unsigned stops;  // a bit for each byte that ends a run, as stopBits() marks them (exact here)
    unsigned high;   // a bit for each byte of a multi-byte sequence
};

WideStops wideStops(const char* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
    // A byte below 0x20 is the one whose unsigned maximum with 0x1F is 0x1F.
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, limit), limit);
    return {static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control))),
            static_cast<unsigned>(_mm_movemask_epi8(block))};
}
#endif

// Whether `size` bytes at `text` are valid UTF-8: no overlong forms, surrogates or code points
// above U+10FFFF, no sequence cut short.
bool isValidUTF8(const char* text, std::size_t size) {
    return simdjson::validate_utf8(text, size);
}

// Writes the UTF-8 form of `codePoint` at `out`; returns the end of what it wrote.
char* writeUTF8(char* out, char32_t codePoint) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

int escapeHexValue(unsigned char byte) {
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// The value of the eight decimal digits of `word` (first digit in its lowest byte), in a few
// multiplications instead of eight dependent steps.
std::uint64_t eightDigitsValue(std::uint64_t word) {
    std::uint64_t value = word - 0x3030303030303030ULL;
    value = value * 10 + (value >> 8);
    value = (((value & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
             (((value >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
            32;
    return value & 0xFFFFFFFFULL;
}

constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};

// The most digits whose value always fits 64 bits.
constexpr std::size_t kMostSignificandDigits = 19;

// Reads the run of decimal digits from `position`, eight bytes at a time while eight remain, and
// appends them to `value` as further digits of one integer while `count`, the digits read so far
// (which it advances), stays within 19. Returns the end of the run.
[[gnu::always_inline]] inline std::size_t readDigits(const char* data, std::size_t size,
                                                     std::size_t position, std::uint64_t& value,
                                                     std::size_t& count) {
    constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    while (position + 8 <= size) {
        const std::uint64_t word = load64(data + position);
        // Each byte less '0' is 0-9 for a digit; any other byte has its high bit set once 0x76 is
        // added to its low seven bits (no carry leaves a byte) or has it set already.
        const std::uint64_t offset = word ^ kZeros;
        const std::uint64_t other =
            (((offset & kLowBits) + 0x7676767676767676ULL) | offset) & kHighBits;
        const std::size_t run =
            other == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(other) / 8);
        if (run != 0) {
            count += run;
            if (count <= kMostSignificandDigits) {
                // The run's digits moved to the top of a word whose lower bytes are zeros.
                const std::uint64_t digits =
                    run == 8 ? word : (word << (8 * (8 - run))) | (kZeros >> (8 * run));
                value = value * kPowersOfTen[run] + eightDigitsValue(digits);
            }
            position += run;
        }
        if (run < 8) {
            return position;
        }
    }
    while (position < size && isDigit(static_cast<unsigned char>(data[position]))) {
        if (++count <= kMostSignificandDigits) {
            value = value * 10 + static_cast<std::uint64_t>(data[position] - '0');
        }
        ++position;
    }
    return position;
}

// What the grammar saw of one number token, so that classification need not scan it again.
struct NumberShape {
    bool negative = false;
    bool hasFraction = false;
    bool hasExponent = false;
    std::size_t integerDigits = 0;
    std::size_t fractionDigits = 0;
    // The integer and fraction digits read as one integer, when there are at most 19 of them.
    std::uint64_t significand = 0;
    bool significandFits = false;
    // The written exponent, held within +-10^9 (a larger one is as far out of range).
    std::int64_t exponent = 0;
};

// Runs the number grammar from `position`. Returns the end of the token or throws the grammar's
// failure.
[[gnu::always_inline]] inline std::size_t scanNumber(std::string_view bytes, std::size_t position,
                                                     NumberShape& shape) {
    const std::size_t size = bytes.size();
    const char* data = bytes.data();
    shape = NumberShape{};
    if (position < size && bytes[position] == '-') {
        shape.negative = true;
        ++position;
    }
    const std::size_t integerStart = position;
    if (position >= size) {
        corrupted("Invalid JSON number.");
    }
    const auto at = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    std::size_t digits = 0;
    if (at(position) == '0') {
        ++position;
        digits = 1;
        if (position < size && isDigit(at(position))) {
            corrupted("Invalid leading zero.");
        }
    } else if (at(position) >= '1' && at(position) <= '9') {
        position = readDigits(data, size, position, shape.significand, digits);
    } else {
        corrupted("Invalid JSON number.");
    }
    shape.integerDigits = position - integerStart;
    if (position < size && at(position) == '.') {
        shape.hasFraction = true;
        ++position;
        if (position >= size || !isDigit(at(position))) {
            corrupted("Missing fractional digits.");
        }
        const std::size_t fractionStart = position;
        position = readDigits(data, size, position, shape.significand, digits);
        shape.fractionDigits = position - fractionStart;
    }
    shape.significandFits = digits <= kMostSignificandDigits;
    if (position < size && (at(position) == 'e' || at(position) == 'E')) {
        shape.hasExponent = true;
        ++position;
        bool negativeExponent = false;
        if (position < size && (at(position) == '+' || at(position) == '-')) {
            negativeExponent = at(position) == '-';
            ++position;
        }
        if (position >= size || !isDigit(at(position))) {
            corrupted("Missing exponent digits.");
        }
        std::int64_t exponent = 0;
        while (position < size && isDigit(at(position))) {
            if (exponent < 1000000000) {
                exponent = exponent * 10 + (at(position) - '0');
            }
            ++position;
        }
        shape.exponent = negativeExponent ? -exponent : exponent;
    }
    return position;
}

constexpr std::size_t kRenderedDoubleRoom = 64;

// The two digits of every number below 100, for writing digits two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of `value` (one for zero): the bit width gives the count or one
// less.
int decimalDigitCount(std::uint64_t value) {
    // Setting the lowest bit changes no count and gives zero a width of one.
    const std::uint64_t odd = value | 1;
    const int guess = (std::bit_width(odd) * 1233) >> 12;  // floor(log10(2^width))
    return guess + (odd >= kPowersOfTen[guess] ? 1 : 0);
}

// Writes the decimal digits of `value` at `out`, two at a time from the last; returns their end.
[[gnu::noinline]] char* writeManyDigits(std::uint64_t value, char* out) {
    char* const end = out + decimalDigitCount(value);
    char* cursor = end;
    while (value >= 100) {
        cursor -= 2;
        std::memcpy(cursor, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(cursor - 2, kDigitPairs + 2 * value, 2);
    } else {
        cursor[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// The same, with the numbers of up to four digits that documents hold most written directly.
char* writeDigits(std::uint64_t value, char* out) {
    if (value < 100) {
        if (value < 10) {
            *out = static_cast<char>('0' + value);
            return out + 1;
        }
        std::memcpy(out, kDigitPairs + 2 * value, 2);
        return out + 2;
    }
    if (value < 10000) {
        const auto high = static_cast<std::uint32_t>(value) / 100;
        const auto low = static_cast<std::uint32_t>(value) % 100;
        if (high < 10) {
            *out = static_cast<char>('0' + high);
            std::memcpy(out + 1, kDigitPairs + 2 * low, 2);
            return out + 3;
        }
        std::memcpy(out, kDigitPairs + 2 * high, 2);
        std::memcpy(out + 2, kDigitPairs + 2 * low, 2);
        return out + 4;
    }
    return writeManyDigits(value, out);
}

// Powers of ten that are exact doubles.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Writes the shortest rendering of a double that is not integral, lies within [1e-7, 1e15) in
// magnitude and reads back from at most 15 significant digits, as std::to_chars would, and
// returns its length; returns 0 for any other value, which the general algorithm renders.
//
// The value scaled to 15 integer digits by an exact power of ten and rounded is a candidate: it
// reads back to the value exactly when the significand divided by that power (both exact doubles,
// so one correctly rounded division, as the parser does) gives the value. Digits 1e-14 apart
// (relative) cannot both lie within a double's rounding interval (about 2.2e-16 wide), so at most
// one 15-digit decimal reads back to the value; and a shorter rendering, padded with zeros, is
// such a decimal. The candidate less its trailing zeros is therefore the shortest rendering.
std::size_t renderShortDecimal(double value, char* buffer) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-7 && magnitude < 1e15)) {
        return 0;
    }
    // floor(log10(2^e)) for the binary exponent e (the value is normal here), which is the decimal
    // exponent or one below it; within the range the scale is 0 to 22.
    const int binaryExponent =
        static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
    int scale = 14 - ((binaryExponent * 78913) >> 18);
    if (scale < 0 || scale > 22) {
        return 0;
    }
    double scaled = magnitude * kExactPowersOfTen[scale];
    if (scaled >= 1e15 && scale > 0) {
        --scale;
        scaled = magnitude * kExactPowersOfTen[scale];
    }
    const auto significand = static_cast<std::uint64_t>(scaled + 0.5);
    if (significand < 100000000000000ULL ||
        static_cast<double>(significand) / kExactPowersOfTen[scale] != magnitude) {
        return 0;
    }
    // The digits (rounding up may have reached 10^15, which is one digit), less trailing zeros,
    // and the decimal exponent of the first.
    char digits[16];
    int digitCount = 1;
    int exponent = 15 - scale;
    if (significand == 1000000000000000ULL) {
        digits[0] = '1';
    } else {
        exponent = 14 - scale;
        auto high = static_cast<std::uint32_t>(significand / 100000000);  // 7 digits
        auto low = static_cast<std::uint32_t>(significand % 100000000);   // 8 digits
        for (int pair = 3; pair >= 0; --pair) {
            std::memcpy(digits + 7 + 2 * pair, kDigitPairs + 2 * (low % 100), 2);
            low /= 100;
        }
        digits[6] = static_cast<char>('0' + high % 10);
        high /= 10;
        for (int pair = 2; pair >= 0; --pair) {
            std::memcpy(digits + 2 * pair, kDigitPairs + 2 * (high % 100), 2);
            high /= 100;
        }
        digitCount = 15;
        while (digits[digitCount - 1] == '0') {
            --digitCount;
        }
    }
    if (exponent >= digitCount - 1) {
        return 0;  // integral after all (never, as the caller renders those as integers)
    }
    char* out = buffer;
    if (value < 0) {
        *out++ = '-';
    }
    // Fixed notation unless the exponent form is shorter: below 1, fixed spends 1 - exponent
    // characters beside the digits, the exponent form 4 (the sign and two digits of "e-05") and
    // the point when there is more than one digit.
    if (exponent >= 0) {
        std::memcpy(out, digits, static_cast<std::size_t>(exponent + 1));
        out += exponent + 1;
        *out++ = '.';
        std::memcpy(out, digits + exponent + 1,
                    static_cast<std::size_t>(digitCount - exponent - 1));
        out += digitCount - exponent - 1;
    } else if (1 - exponent <= 4 + (digitCount > 1 ? 1 : 0)) {
        *out++ = '0';
        *out++ = '.';
        for (int zero = 0; zero < -exponent - 1; ++zero) {
            *out++ = '0';
        }
        std::memcpy(out, digits, static_cast<std::size_t>(digitCount));
        out += digitCount;
    } else {
        *out++ = digits[0];
        if (digitCount > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(digitCount - 1));
            out += digitCount - 1;
        }
        *out++ = 'e';
        *out++ = '-';
        *out++ = static_cast<char>('0' + (-exponent) / 10);
        *out++ = static_cast<char>('0' + (-exponent) % 10);
    }
    return static_cast<std::size_t>(out - buffer);
}

// Writes the shortest rendering of a decimal of at most three places below 10^12 in magnitude
// (integral values included), the numbers documents hold most, and returns its length; returns 0
// for any other value. Such a value has at most 15 significant digits, so the one decimal of three
// places that reads back to it (if any) less its trailing zeros is its shortest rendering, as in
// renderShortDecimal(); from 0.001 up the fixed notation is never longer than the exponent form.
std::size_t renderFewPlaces(double value, char* buffer) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e12)) {
        return 0;
    }
    char* out = buffer;
    *out = '-';
    out += std::signbit(value) ? 1 : 0;
    // Signed conversions, which are single instructions.
    const auto whole = static_cast<std::int64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
        return static_cast<std::size_t>(writeDigits(static_cast<std::uint64_t>(whole), out) -
                                        buffer);
    }
    const double scaled = magnitude * 1000.0;
    const auto thousandths = static_cast<std::int64_t>(scaled + 0.5);
    // The product is within a few units of its last place of an integer for such a decimal; the
    // division, rounded as the parser rounds, decides.
    if (magnitude < 1e-3 || std::fabs(scaled - static_cast<double>(thousandths)) > scaled * 1e-12 ||
        static_cast<double>(thousandths) / 1000.0 != magnitude) {
        return 0;
    }
    const auto fraction = static_cast<unsigned>(thousandths % 1000);  // not 0: not integral
    out = writeDigits(static_cast<std::uint64_t>(thousandths / 1000), out);
    out[0] = '.';
    out[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(out + 2, kDigitPairs + 2 * (fraction % 100), 2);
    const int places = fraction % 10 != 0 ? 3 : (fraction % 100 != 0 ? 2 : 1);
    return static_cast<std::size_t>(out + 1 + places - buffer);
}

// Writes the shortest rendering of a finite double that is not integral below 2^53 the general
// way; returns its length.
std::size_t renderGenerally(double value, char* buffer) {
    // Beyond 2^53 every double is integral; the exponent form keeps such values apart from the
    // exact integer literals, which the parser classifies as integers or raw numbers.
    const auto result = std::fabs(value) > kMaximumExactIntegerDouble
                            ? std::to_chars(buffer, buffer + kRenderedDoubleRoom, value,
                                            std::chars_format::scientific)
                            : std::to_chars(buffer, buffer + kRenderedDoubleRoom, value);
    return static_cast<std::size_t>(result.ptr - buffer);
}

// Writes the shortest rendering of a finite double into `buffer`, which has kRenderedDoubleRoom
// bytes; returns its length.
std::size_t renderDoubleInto(double value, char* buffer) {
    if (const std::size_t length = renderFewPlaces(value, buffer); length != 0) {
        return length;
    }
    const double magnitude = std::fabs(value);
    if (magnitude <= kMaximumExactIntegerDouble) {
        const auto whole = static_cast<std::int64_t>(magnitude);
        if (static_cast<double>(whole) == magnitude) {
            char* out = buffer;
            *out = '-';
            out += value < 0 ? 1 : 0;
            return static_cast<std::size_t>(
                writeManyDigits(static_cast<std::uint64_t>(whole), out) - buffer);
        }
    }
    if (const std::size_t length = renderShortDecimal(value, buffer); length != 0) {
        return length;
    }
    return renderGenerally(value, buffer);
}

// Whether a token with a fraction and no exponent is certainly the writer's own rendering of the
// double it reads as, without rendering it: up to 15 significant digits always read back to a
// double whose shortest digits are exactly those, and the fixed notation is the shorter one (a
// value below 1 with at most two or three zeros after the point). The fraction must not end in 0.
bool isOwnRenderingOfAShortDecimal(std::string_view token, const NumberShape& shape) {
    if (!shape.hasFraction || shape.hasExponent || token.back() == '0') {
        return false;
    }
    const std::size_t integerStart = shape.negative ? 1 : 0;
    const std::size_t fractionStart = integerStart + shape.integerDigits + 1;
    const std::size_t fractionDigits = token.size() - fractionStart;
    if (shape.integerDigits != 1 || token[integerStart] != '0') {
        return shape.integerDigits + fractionDigits <= 15;
    }
    std::size_t leadingZeros = 0;
    while (token[fractionStart + leadingZeros] == '0') {
        ++leadingZeros;
    }
    const std::size_t significantDigits = fractionDigits - leadingZeros;
    return significantDigits <= 15 && leadingZeros <= (significantDigits > 1 ? 3U : 2U);
}

// An integer as JSONValue::integer() classifies it.
JSONValue integerValue(std::int64_t value, JSONTreeBuilder* chunks) {
    constexpr std::int64_t kLargestExact = std::int64_t{1} << 53;
    if (value >= -kLargestExact && value <= kLargestExact) {
        return JSONValue(static_cast<double>(value));
    }
    return JSONTreeBuilder::integer(static_cast<std::uint64_t>(value), true, chunks);
}

// Whether `size` bytes at `lhs` and `rhs` are equal, compared a word at a time (the last word may
// overlap the one before it), for the short tokens the caches hold.
[[gnu::always_inline]] inline bool equalShortBytes(const char* lhs, const char* rhs,
                                                   std::size_t size) {
    if (size >= 8) {
        for (std::size_t index = 0; index + 8 < size; index += 8) {
            if (load64(lhs + index) != load64(rhs + index)) {
                return false;
            }
        }
        return load64(lhs + size - 8) == load64(rhs + size - 8);
    }
    if (size >= 4) {
        return load32(lhs) == load32(rhs) && load32(lhs + size - 4) == load32(rhs + size - 4);
    }
    if (size == 0) {
        return true;
    }
    // The first, middle and last bytes cover one to three bytes, compared without branches.
    const std::size_t middle = size / 2;
    return ((lhs[0] ^ rhs[0]) | (lhs[middle] ^ rhs[middle]) | (lhs[size - 1] ^ rhs[size - 1])) == 0;
}

// Whether the token is the writer's rendering of `value`. A token with a point or an exponent and
// at least 16 significant digits (`longSignificand`) can only be the general rendering: the
// shortcuts write at most 15, and integral values below 2^53 as digits alone.
bool rendersAs(double value, std::string_view token, bool longSignificand = false) {
    char buffer[kRenderedDoubleRoom];
    std::size_t length = 0;
    if (longSignificand) {
        const double magnitude = std::fabs(value);
        if (magnitude <= kMaximumExactIntegerDouble &&
            static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
            return false;
        }
        length = renderGenerally(value, buffer);
    } else {
        length = renderDoubleInto(value, buffer);
    }
    return length == token.size() && equalShortBytes(buffer, token.data(), length);
}

JSONValue classifyNumber(std::string_view token, const NumberShape& shape,
                         JSONTreeBuilder* chunks) {
    const bool negative = shape.negative;
    if (!shape.hasFraction && !shape.hasExponent) {
        // An integer literal of up to 2^53 in magnitude is a double the writer renders as the same
        // digits; a larger one is never the rendering of a double (those use the exponent form), so
        // it keeps its exact integer value. Up to 18 digits always fit int64.
        if (shape.integerDigits <= 18) {
            const auto value = static_cast<std::int64_t>(shape.significand);
            if (value == 0 && negative) {
                return JSONValue(-0.0);
            }
            return integerValue(negative ? -value : value, chunks);
        }
        std::int64_t signedValue = 0;
        const auto signedResult =
            std::from_chars(token.data(), token.data() + token.size(), signedValue);
        if (signedResult.ec == std::errc() && signedResult.ptr == token.data() + token.size()) {
            return integerValue(signedValue, chunks);
        }
        if (!negative) {
            std::uint64_t unsignedValue = 0;
            const auto unsignedResult =
                std::from_chars(token.data(), token.data() + token.size(), unsignedValue);
            if (unsignedResult.ec == std::errc() &&
                unsignedResult.ptr == token.data() + token.size()) {
                return JSONTreeBuilder::integer(unsignedValue, false, chunks);
            }
        }
        return JSONTreeBuilder::parsedRawNumber(token, chunks);
    }
    // A significand and a power of ten that are both exact doubles give the correctly rounded
    // value in one multiplication or division, as reading the token would.
    constexpr std::uint64_t kLargestExactSignificand = std::uint64_t{1} << 53;
    const std::int64_t scale = shape.exponent - static_cast<std::int64_t>(shape.fractionDigits);
    if (shape.significandFits && shape.significand <= kLargestExactSignificand && scale >= -22 &&
        scale <= 22) {
        double value = static_cast<double>(shape.significand);
        value = scale < 0 ? value / kExactPowersOfTen[-scale] : value * kExactPowersOfTen[scale];
        if (negative) {
            value = -value;
        }
        if (isOwnRenderingOfAShortDecimal(token, shape) ||
            rendersAs(value, token, shape.significand >= kPowersOfTen[15])) {
            return JSONValue(value);
        }
        return JSONTreeBuilder::parsedRawNumber(token, chunks);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc() && isOwnRenderingOfAShortDecimal(token, shape)) {
        return JSONValue(value);
    }
    if (error == std::errc() && end == token.data() + token.size() && std::isfinite(value) &&
        rendersAs(value, token, shape.significandFits && shape.significand >= kPowersOfTen[15])) {
        return JSONValue(value);
    }
    return JSONTreeBuilder::parsedRawNumber(token, chunks);
}

// A hash of up to the first 24 bytes and the length of `text`, whose high bits are the well-mixed
// ones (callers index by them). From eight bytes on, three words cover the text: the first, the
// last and one around the middle, loaded straight from the text and overlapping where it is
// shorter than they are, so that no byte-wise copy stalls the loads. Each word goes through its
// own multiplication, which carries all its bits into the high ones, and the three run in
// parallel.
[[gnu::always_inline]] inline std::uint64_t shortHash(std::string_view text) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::uint64_t first = 0;
    std::uint64_t middle = 0;
    std::uint64_t last = 0;
    if (size >= 8) {
        const std::size_t covered = std::min<std::size_t>(size, 24);
        first = load64(data);
        middle = load64(data + covered / 2 - 4);
        last = load64(data + covered - 8);
    } else if (size >= 4) {
        first = load32(data);
        last = load32(data + size - 4);
    } else if (size > 0) {
        first = static_cast<unsigned char>(data[0]) |
                (std::uint64_t{static_cast<unsigned char>(data[size / 2])} << 8) |
                (std::uint64_t{static_cast<unsigned char>(data[size - 1])} << 16);
    }
    const std::uint64_t mixed = (first * 0x9E3779B97F4A7C15ULL) ^ (middle * 0xC2B2AE3D27D4EB4FULL) ^
                                ((last ^ (size << 56)) * 0x165667B19E3779F9ULL);
    // Lower bits folded into the high ones, for more of each product's bits in every index.
    return mixed ^ (mixed << 29);
}

// Byte-wise key comparisons, inline because keys are short.
bool sameKey(std::string_view lhs, std::string_view rhs) {
    const std::size_t size = lhs.size();
    if (size != rhs.size()) {
        return false;
    }
    for (std::size_t index = 0; index < size; ++index) {
        if (lhs[index] != rhs[index]) {
            return false;
        }
    }
    return true;
}

bool keyLess(std::string_view lhs, std::string_view rhs) {
    const std::size_t common = std::min(lhs.size(), rhs.size());
    for (std::size_t index = 0; index < common; ++index) {
        const auto left = static_cast<unsigned char>(lhs[index]);
        const auto right = static_cast<unsigned char>(rhs[index]);
        if (left != right) {
            return left < right;
        }
    }
    return lhs.size() < rhs.size();
}

// Values already made from short tokens of one document, so that a repeated number token is
// classified once and repeated short strings and raw numbers share one block. A slot holds the
// latest token that hashed to it.
class TokenCache {
public:
    static constexpr std::size_t kMaximumLength = 24;

    // The token's bytes are kept in the entry, so that checking a hit reads the table (which stays
    // in cache) and not the token's first place in the text.
    struct Entry {
        static constexpr std::uint8_t kUnused = 0xFF;
        char bytes[kMaximumLength];
        std::uint8_t length = kUnused;
        // References already added to the value's block for copies still to be handed out.
        std::uint32_t spare = 0;
        JSONValue value;
    };

    TokenCache() = default;
    TokenCache(const TokenCache&) = delete;
    TokenCache& operator=(const TokenCache&) = delete;
    ~TokenCache() {
        for (const Entry& entry : entries_) {
            JSONTreeBuilder::returnReserved(entry.value, entry.spare);
        }
    }

    // Sizes the table for a text of `bytes` bytes.
    void enable(std::size_t bytes) {
        std::size_t size = kSmallestSize;
        while (size < kLargestSize && size * 16 < bytes) {
            size *= 2;
        }
        entries_.resize(size);
        shift_ = 64 - std::countr_zero(size);
    }
    bool enabled() const { return !entries_.empty(); }

    // Whether to look the next token up. A table that keeps missing (a text that does not repeat
    // its tokens) costs more than it saves: after a window of lookups with few hits it is passed
    // by for a while, then tried again, since a document may repeat itself in some parts only.
    bool worthLookingUp() {
        if (bypass_ == 0) {
            return true;
        }
        --bypass_;
        return false;
    }
    void counted(bool hit) {
        ++lookups_;
        hits_ += hit ? 1 : 0;
        if (lookups_ == kProbeWindow) {
            if (hits_ * kLeastHitShare < lookups_) {
                bypass_ = kBypassLength;
            }
            lookups_ = 0;
            hits_ = 0;
        }
    }

    // The slot for `token` (at most kMaximumLength bytes); it holds the token when holds() says so.
    Entry& slot(std::string_view token) { return entries_[shortHash(token) >> shift_]; }
    static bool holds(const Entry& entry, std::string_view token) {
        return entry.length == token.size() &&
               equalShortBytes(entry.bytes, token.data(), token.size());
    }
    // A copy of the value the entry holds. References are added to its block in batches while the
    // parser alone can reach it, so a hit does not touch the block.
    static JSONValue share(Entry& entry) {
        if (entry.spare == 0) {
            JSONTreeBuilder::reserveReferences(entry.value, kSpareBatch);
            entry.spare = kSpareBatch;
        }
        --entry.spare;
        return JSONTreeBuilder::copyReserved(entry.value);
    }
    static void store(Entry& entry, std::string_view token, const JSONValue& value) {
        JSONTreeBuilder::returnReserved(entry.value, std::exchange(entry.spare, 0));
        std::memcpy(entry.bytes, token.data(), token.size());
        entry.length = static_cast<std::uint8_t>(token.size());
        entry.value = JSONTreeBuilder::copyUnpublished(value);
    }

private:
    static constexpr std::size_t kSmallestSize = 16;
    static constexpr std::size_t kLargestSize = 2048;
    static constexpr std::uint32_t kSpareBatch = 1U << 20;
    static constexpr std::uint32_t kProbeWindow = 4096;
    // A window with fewer than one hit in eight lookups pauses the table.
    static constexpr std::uint32_t kLeastHitShare = 8;
    static constexpr std::uint32_t kBypassLength = 16 * kProbeWindow;

    std::vector<Entry> entries_;
    int shift_ = 64;
    std::uint32_t lookups_ = 0;
    std::uint32_t hits_ = 0;
    std::uint32_t bypass_ = 0;
};

class Parser {
public:
    Parser(std::string_view bytes, bool largeDocument) : bytes_(bytes) {
        // A small text has too few repeats to repay the tables.
        if (largeDocument || bytes.size() >= kCachingThreshold) {
            numbers_.enable(bytes.size());
            strings_.enable(bytes.size());
            keyOrders_.resize(kKeyOrderCount);
        }
        useChunks_ = largeDocument || bytes.size() >= kChunkingThreshold;
        if (bytes.size() >= kLargestChunksThreshold) {
            chunks_.startWithLargestChunks();
        }
        // Quotation marks are never part of a multi-byte sequence, so every string of a text that
        // is valid UTF-8 is too: one pass over the whole text replaces a check of each string.
        // Text that fails it is checked string by string, so that the failure reported is the one
        // met first.
        checkEachString_ = !isValidUTF8(bytes.data(), bytes.size());
    }

    JSONValue parseDocument() {
        skipWhitespace();
        JSONValue value = parseValue(0);
        skipWhitespace();
        if (position_ != bytes_.size()) {
            corrupted("Trailing JSON data.");
        }
        chunks_.seal(value);
        return value;
    }

private:
    static constexpr std::size_t kCachingThreshold = 16 * 1024;
    // Below this a document's tree would leave most of one chunk unused.
    static constexpr std::size_t kChunkingThreshold = 64 * 1024;
    // A text this large fills several of the largest chunks: its tree starts with one.
    static constexpr std::size_t kLargestChunksThreshold = std::size_t{4} << 20;

    JSONTreeBuilder* chunks() { return useChunks_ ? &chunks_ : nullptr; }
    static constexpr std::size_t kInsertionSortLimit = 16;
    static constexpr std::size_t kKeyOrderCount = 64;
    static constexpr int kKeyOrderShift = 64 - std::countr_zero(kKeyOrderCount);
    static constexpr std::size_t kRememberedOrderLimit = 128;
    static constexpr std::size_t kRadixSortLimit = 64;

    // A key order met before: the keys as read (views of the input, which outlives the parse; an
    // order with an escaped key is not kept), and the order that sorts them (empty when they were
    // already ascending).
    // A nested object may record its own order in the same slot while this one is open; the
    // generation tells that the order followed has changed.
    struct KeyOrder {
        std::vector<std::string_view> keys;
        std::vector<std::uint32_t> order;
        std::uint64_t generation = 0;
    };

    bool atEnd() const { return position_ >= bytes_.size(); }
    unsigned char current() const { return static_cast<unsigned char>(bytes_[position_]); }

    void skipWhitespace() {
        const char* data = bytes_.data();
        const std::size_t size = bytes_.size();
        std::size_t at = position_;
        if (at<size&& static_cast<unsigned char>(data[at])> ' ') {
            return;
        }
        // Eight bytes at a time while they last (a pretty-printed text's line breaks and
        // indentation): the first byte that is not whitespace is found from the word's low end.
        if constexpr (std::endian::native == std::endian::little) {
            while (at + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, data + at, sizeof word);
                const std::uint64_t others = ~whitespaceBytes(word) & kHighBits;
                if (others != 0) {
                    position_ = at + static_cast<std::size_t>(std::countr_zero(others)) / 8;
                    return;
                }
                at += 8;
            }
        }
        while (at < size) {
            const auto byte = static_cast<unsigned char>(data[at]);
            if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') {
                break;
            }
            ++at;
        }
        position_ = at;
    }

    static constexpr std::uint64_t kHighBits = 0x8080808080808080;
    // The high bit of each byte of `word` that equals `byte`, exactly (no carry crosses a byte).
    static std::uint64_t bytesEqualTo(std::uint64_t word, unsigned char byte) {
        constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7F;
        const std::uint64_t difference = word ^ (0x0101010101010101 * byte);
        return ~(((difference & kLowBits) + kLowBits) | difference | kLowBits);
    }
    static std::uint64_t whitespaceBytes(std::uint64_t word) {
        return bytesEqualTo(word, ' ') | bytesEqualTo(word, '\n') | bytesEqualTo(word, '\t') |
               bytesEqualTo(word, '\r');
    }

    JSONValue parseValue(int depth) {
        if (depth > LosslessJSONValueCodec::kMaximumDepth) {
            corrupted("JSON nesting is too deep.");
        }
        if (atEnd()) {
            corrupted("Missing JSON value.");
        }
        switch (current()) {
            case '"':
                return parseStringValue();
            case '[':
                return parseArray(depth);
            case '{':
                return parseObject(depth);
            case 't':
                expectLiteral("true");
                return JSONValue(true);
            case 'f':
                expectLiteral("false");
                return JSONValue(false);
            case 'n':
                expectLiteral("null");
                return JSONValue();
            default:
                if (current() == '-' || isDigit(current())) {
                    return parseNumber();
                }
                corrupted("Invalid JSON value.");
        }
    }

    // Checks the literal at the current position, whose first byte the caller has matched: the
    // last four bytes are compared as one word.
    template <std::size_t N>
    void expectLiteral(const char (&literal)[N]) {
        constexpr std::size_t length = N - 1;
        static_assert(length == 4 || length == 5);
        if (bytes_.size() - position_ < length ||
            load32(bytes_.data() + position_ + length - 4) != load32(literal + length - 4)) {
            corrupted("Invalid JSON literal.");
        }
        position_ += length;
    }

    JSONValue parseNumber() {
        NumberShape shape;
        const std::size_t start = position_;
        position_ = scanNumber(bytes_, position_, shape);
        const std::string_view token = bytes_.substr(start, position_ - start);
        // Short integers, and decimals of at most 15 digits with at most two zeros after the
        // point before the first significant one and no 0 at the end (one division reads them, and
        // their form alone shows them to be the writer's own rendering), are cheaper to classify
        // than to look up.
        const std::size_t digits = shape.integerDigits + shape.fractionDigits;
        const bool cheap =
            !shape.hasExponent &&
            (shape.hasFraction ? digits <= 15 && token.back() != '0' &&
                                     shape.significand * 1000 >= kPowersOfTen[digits - 1]
                               : token.size() <= 15);
        if (cheap || !numbers_.enabled() || token.size() > TokenCache::kMaximumLength ||
            !numbers_.worthLookingUp()) {
            return classifyNumber(token, shape, chunks());
        }
        TokenCache::Entry& entry = numbers_.slot(token);
        const bool hit = TokenCache::holds(entry, token);
        numbers_.counted(hit);
        if (hit) {
            return TokenCache::share(entry);
        }
        JSONValue value = classifyNumber(token, shape, chunks());
        TokenCache::store(entry, token, value);
        return value;
    }

    // Elements and members of open containers collect on two scratch stacks and move into an
    // exactly sized container when it closes, so no container grows by reallocation.
    JSONValue parseArray(int depth) {
        ++position_;
        skipWhitespace();
        if (!atEnd() && current() == ']') {
            ++position_;
            return JSONTreeBuilder::array(nullptr, 0, chunks());
        }
        const std::size_t base = values_.size();
        while (true) {
            JSONValue element = parseValue(depth + 1);
            values_.push_back(std::move(element));
            skipWhitespace();
            if (!atEnd() && current() == ']') {
                ++position_;
                break;
            }
            if (atEnd() || current() != ',') {
                corrupted("Unexpected JSON token.");
            }
            ++position_;
            skipWhitespace();
        }
        JSONValue array =
            JSONTreeBuilder::array(values_.data() + base, values_.size() - base, chunks());
        values_.resize(base);
        return array;
    }

    // Objects of one document mostly repeat a few key orders. The order an object's first key
    // last began is followed key by key: while the keys match it they are known to be unique and
    // their sorting order is known, so neither check nor sort is repeated.
    JSONValue parseObject(int depth) {
        ++position_;
        skipWhitespace();
        if (atEnd()) {
            corrupted("Missing object key.");
        }
        if (current() == '}') {
            ++position_;
            return JSONTreeBuilder::object(static_cast<JSONTreeBuilder::PendingMember*>(nullptr),
                                           nullptr, 0, chunks());
        }
        const std::size_t base = members_.size();
        const std::size_t escapedBase = escapedKeys_.size();
        // Set once an unordered object is too large to search: its keys are then checked for
        // duplicates after they are sorted, when equal keys are neighbours.
        bool checksDuplicatesWhenSorted = false;
        bool ascending = true;
        KeyOrder* known = nullptr;
        std::uint64_t knownGeneration = 0;
        bool following = false;
        while (true) {
            if (atEnd() || current() != '"') {
                corrupted("Missing object key.");
            }
            const std::size_t index = members_.size();
            const std::string_view key = parseKey();
            members_.emplace_back().key = key;
            const std::size_t read = index - base;
            // The order is looked up at the second key, so that an object of one member (which
            // needs neither check nor sort) never touches the table.
            if (read == 1 && !keyOrders_.empty()) {
                known = &keyOrders_[shortHash(members_[base].key) >> kKeyOrderShift];
                knownGeneration = known->generation;
                following =
                    !known->keys.empty() && sameKey(known->keys.front(), members_[base].key);
            }
            if (read != 0) {
                if (following) {
                    following = known->generation == knownGeneration && read < known->keys.size() &&
                                sameKey(known->keys[read], members_[index].key);
                    if (!following) {
                        ascending = isAscending(base, index);
                    }
                }
                if (!following) {
                    rememberKey(base, checksDuplicatesWhenSorted, ascending);
                }
            }
            skipWhitespace();
            if (atEnd() || current() != ':') {
                corrupted("Unexpected JSON token.");
            }
            ++position_;
            skipWhitespace();
            JSONValue member = parseValue(depth + 1);
            members_[index].value = std::move(member);
            skipWhitespace();
            if (!atEnd() && current() == '}') {
                ++position_;
                break;
            }
            if (atEnd() || current() != ',') {
                corrupted("Unexpected JSON token.");
            }
            ++position_;
            skipWhitespace();
            if (atEnd()) {
                corrupted("Missing object key.");
            }
        }
        const std::size_t count = members_.size() - base;
        const std::uint32_t* order = nullptr;
        // Keys that matched the known order as they were read are unique; its sorting order still
        // applies only when no nested object has replaced it since.
        if (following && known->generation == knownGeneration && count == known->keys.size()) {
            order = known->order.empty() ? nullptr : known->order.data();
        } else {
            if (following) {
                ascending = isAscending(base, members_.size());
            }
            if (!ascending) {
                sortKeys(base, count, checksDuplicatesWhenSorted);
                order = order_.data();
            }
            // A wide object's order is rarely met again, and copying it costs more than the
            // sort it would spare.
            if (known != nullptr && count <= kRememberedOrderLimit) {
                if (escapedKeys_.size() > escapedBase) {
                    known->keys.clear();
                    known->order.clear();
                } else {
                    known->keys.resize(count);
                    for (std::size_t index = 0; index < count; ++index) {
                        known->keys[index] = members_[base + index].key;
                    }
                    known->order.assign(order, order == nullptr ? order : order + count);
                }
                ++known->generation;
            }
        }
        JSONValue object = JSONTreeBuilder::object(members_.data() + base, order, count, chunks());
        members_.resize(base);
        if (escapedKeys_.size() > escapedBase) {
            escapedKeys_.resize(escapedBase);
        }
        return object;
    }

    // Whether the keys of members [first, last) are strictly ascending.
    bool isAscending(std::size_t first, std::size_t last) const {
        for (std::size_t index = first + 1; index < last; ++index) {
            if (!keyLess(members_[index - 1].key, members_[index].key)) {
                return false;
            }
        }
        return true;
    }

    // Fills order_ with the member indexes (from `base`) in key order and, when `refuseDuplicates`
    // is set, refuses the object if two keys are equal (they end up next to each other). Large
    // objects are sorted by the first eight bytes of each key, read once into an array, before any
    // key is compared whole; neighbours whose prefixes differ are distinct without a comparison.
    void sortKeys(std::size_t base, std::size_t count, bool refuseDuplicates) {
        order_.resize(count);
        const JSONTreeBuilder::PendingMember* members = members_.data() + base;
        const auto byKey = [members](std::uint32_t lhs, std::uint32_t rhs) {
            return keyLess(members[lhs].key, members[rhs].key);
        };
        if (count > kInsertionSortLimit) {
            prefixed_.resize(count);
            std::uint64_t anySet = 0;
            std::uint64_t allSet = ~std::uint64_t{0};
            for (std::uint32_t index = 0; index < count; ++index) {
                const std::uint64_t prefix = keyPrefix(members[index].key);
                anySet |= prefix;
                allSet &= prefix;
                prefixed_[index] = {prefix, index};
            }
            sortByPrefix(count, anySet ^ allSet);
            // Keys that share their first eight bytes are ordered by the rest.
            for (std::size_t first = 0; first < count;) {
                std::size_t last = first + 1;
                while (last < count && prefixed_[last].prefix == prefixed_[first].prefix) {
                    ++last;
                }
                if (last - first > 1) {
                    std::sort(prefixed_.begin() + static_cast<std::ptrdiff_t>(first),
                              prefixed_.begin() + static_cast<std::ptrdiff_t>(last),
                              [members](const PrefixedKey& lhs, const PrefixedKey& rhs) {
                                  return keyLess(members[lhs.index].key, members[rhs.index].key);
                              });
                    if (refuseDuplicates) {
                        for (std::size_t index = first + 1; index < last; ++index) {
                            if (sameKey(members[prefixed_[index - 1].index].key,
                                        members[prefixed_[index].index].key)) {
                                corrupted("Duplicate object key.");
                            }
                        }
                    }
                }
                first = last;
            }
            for (std::size_t index = 0; index < count; ++index) {
                order_[index] = prefixed_[index].index;
            }
            return;
        }
        for (std::uint32_t index = 0; index < count; ++index) {
            order_[index] = index;
        }
        for (std::size_t index = 1; index < count; ++index) {
            const std::uint32_t moving = order_[index];
            std::size_t hole = index;
            while (hole > 0 && byKey(moving, order_[hole - 1])) {
                order_[hole] = order_[hole - 1];
                --hole;
            }
            order_[hole] = moving;
        }
        if (refuseDuplicates) {
            for (std::size_t index = 1; index < count; ++index) {
                if (sameKey(members[order_[index - 1]].key, members[order_[index]].key)) {
                    corrupted("Duplicate object key.");
                }
            }
        }
    }

    // The first eight bytes of a key as a big-endian number (shorter keys padded with zero bytes),
    // so that numbers order as the keys' bytes do wherever they differ. A key inside the input
    // with eight bytes after its start is read in one load and masked to its length.
    std::uint64_t keyPrefix(std::string_view key) const {
        std::uint64_t word = 0;
        const std::size_t size = key.size();
        const auto start = reinterpret_cast<std::uintptr_t>(key.data());
        const auto input = reinterpret_cast<std::uintptr_t>(bytes_.data());
        if (start >= input && input + bytes_.size() - start >= 8) {
            word = load64(key.data());
            if (size < 8) {
                word &= (std::uint64_t{1} << (8 * size)) - 1;
            }
        } else {
            std::memcpy(&word, key.data(), std::min<std::size_t>(size, 8));
        }
        if constexpr (std::endian::native == std::endian::little) {
            return __builtin_bswap64(word);
        } else {
            return word;
        }
    }

    // Sorts prefixed_[0, count) by prefix: a least-significant-byte radix sort, linear in the
    // count, over only the bytes set in `varying` (the bits in which some prefixes differ; most
    // bytes of short keys are shared); small arrays go through std::sort.
    void sortByPrefix(std::size_t count, std::uint64_t varying) {
        if (count <= kRadixSortLimit) {
            std::sort(prefixed_.begin(), prefixed_.begin() + static_cast<std::ptrdiff_t>(count),
                      [](const PrefixedKey& lhs, const PrefixedKey& rhs) {
                          return lhs.prefix < rhs.prefix;
                      });
            return;
        }
        int shifts[8];
        int passes = 0;
        for (int byte = 0; byte < 8; ++byte) {
            if (((varying >> (8 * byte)) & 0xFF) != 0) {
                shifts[passes++] = 8 * byte;
            }
        }
        std::uint32_t counts[8][256];
        for (int pass = 0; pass < passes; ++pass) {
            std::fill(std::begin(counts[pass]), std::end(counts[pass]), 0U);
        }
        for (std::size_t index = 0; index < count; ++index) {
            const std::uint64_t prefix = prefixed_[index].prefix;
            for (int pass = 0; pass < passes; ++pass) {
                ++counts[pass][(prefix >> shifts[pass]) & 0xFF];
            }
        }
        radixScratch_.resize(count);
        PrefixedKey* source = prefixed_.data();
        PrefixedKey* target = radixScratch_.data();
        for (int pass = 0; pass < passes; ++pass) {
            std::uint32_t* bucket = counts[pass];
            const int shift = shifts[pass];
            std::uint32_t offset = 0;
            for (int value = 0; value < 256; ++value) {
                const std::uint32_t size = bucket[value];
                bucket[value] = offset;
                offset += size;
            }
            for (std::size_t index = 0; index < count; ++index) {
                target[bucket[(source[index].prefix >> shift) & 0xFF]++] = source[index];
            }
            std::swap(source, target);
        }
        if (source != prefixed_.data()) {
            std::copy(source, source + count, prefixed_.data());
        }
    }

    // Refuses the newest key of the open object (members from `base` on) when an earlier member
    // holds it; small objects are searched linearly, while a larger one is only marked, to be
    // checked once its keys are sorted, so that hostile input cannot make parsing quadratic. Keys
    // that arrive in ascending order (as this writer produces them) are unique by that alone.
    void rememberKey(std::size_t base, bool& checksDuplicatesWhenSorted, bool& ascending) const {
        const std::size_t newest = members_.size() - 1;
        const std::string_view key = members_[newest].key;
        const std::size_t count = newest - base;
        if (ascending && (count == 0 || keyLess(members_[newest - 1].key, key))) {
            return;
        }
        ascending = false;
        if (checksDuplicatesWhenSorted) {
            return;
        }
        if (count < kLinearKeySearchLimit) {
            for (std::size_t index = base; index < newest; ++index) {
                if (sameKey(members_[index].key, key)) {
                    corrupted("Duplicate object key.");
                }
            }
            return;
        }
        checksDuplicatesWhenSorted = true;
    }

    // What a string's raw content holds: printable ASCII only; no escapes nor control characters
    // but bytes of multi-byte sequences (the content is the text once it proves valid UTF-8); or
    // escapes or control characters (the text must be decoded).
    enum class StringContent { ascii, unicode, escaped };

    // Scans the string at the current position; returns its raw content and what it holds. Runs
    // without a quotation mark, backslash or control character are passed over a word at a time.
    struct ScannedString {
        std::string_view content;
        StringContent kind;
        // Where the first escape or control character is; the bytes before it are plain.
        std::size_t plainPrefix;
    };

    ScannedString scanString() {
        constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
        const std::size_t contentStart = position_ + 1;
        const std::size_t size = bytes_.size();
        std::size_t scan = contentStart;
        std::uint64_t high = 0;
        unsigned wideHigh = 0;
        bool escaped = false;
        std::size_t plainPrefix = 0;
        while (true) {
#if defined(__SSE2__)
            if (scan + kWideScan <= size) {
                const WideStops wide = wideStops(bytes_.data() + scan);
                if (wide.stops == 0) {
                    wideHigh |= wide.high;
                    scan += kWideScan;
                    continue;
                }
                const auto ahead = static_cast<unsigned>(std::countr_zero(wide.stops));
                wideHigh |= wide.high & ((1U << ahead) - 1);
                scan += ahead;
            } else
#endif
                if (scan + 8 <= size) {
                const std::uint64_t word = load64(bytes_.data() + scan);
                const std::uint64_t stop = stopBits(word);
                if (stop == 0) {
                    high |= word;
                    scan += 8;
                    continue;
                }
                const auto ahead = static_cast<std::size_t>(std::countr_zero(stop) / 8);
                high |= word & ((std::uint64_t{1} << (ahead * 8)) - 1);
                scan += ahead;
            }
            if (scan >= size) {
                corrupted("Unterminated JSON string.");
            }
            const auto byte = static_cast<unsigned char>(bytes_[scan]);
            if (byte == '"') {
                break;
            }
            if (byte == '\\' || byte < 0x20) {
                if (!escaped) {
                    plainPrefix = scan - contentStart;
                }
                escaped = true;
                if (byte == '\\') {
                    scan += 2;
                    continue;
                }
            }
            high |= byte;
            ++scan;
        }
        position_ = scan + 1;
        const StringContent content = escaped ? StringContent::escaped
                                      : ((high & kHighBits) != 0 || wideHigh != 0)
                                          ? StringContent::unicode
                                          : StringContent::ascii;
        return {bytes_.substr(contentStart, scan - contentStart), content, plainPrefix};
    }

    // The key at the current position: a view of the input, or of its unescaped copy, which lives
    // until the object closes.
    std::string_view parseKey() {
        const auto [content, kind, plainPrefix] = scanString();
        if (kind == StringContent::escaped) {
            return *escapedKeys_.emplace_back(
                std::make_unique<std::string>(unescape(content, plainPrefix, checkEachString_)));
        }
        if (kind == StringContent::unicode && checkEachString_ &&
            !isValidUTF8(content.data(), content.size())) {
            corrupted("Invalid UTF-8 in JSON string.");
        }
        return content;
    }

    JSONValue parseStringValue() {
        const auto [content, kind, plainPrefix] = scanString();
        if (kind == StringContent::escaped) {
            // The text is never longer than its escaped form: it is written straight into its
            // string, which is made once at that size.
            char* out = nullptr;
            JSONValue value = JSONTreeBuilder::openString(content.size(), chunks(), out);
            const std::size_t size = unescapeInto(content, plainPrefix, checkEachString_, out);
            JSONTreeBuilder::finishString(value, out, size);
            return value;
        }
        if (kind == StringContent::unicode && checkEachString_ &&
            !isValidUTF8(content.data(), content.size())) {
            corrupted("Invalid UTF-8 in JSON string.");
        }
        if (!strings_.enabled() || content.size() > TokenCache::kMaximumLength ||
            !strings_.worthLookingUp()) {
            return JSONTreeBuilder::parsedString(content, chunks());
        }
        TokenCache::Entry& entry = strings_.slot(content);
        const bool hit = TokenCache::holds(entry, content);
        strings_.counted(hit);
        if (hit) {
            return TokenCache::share(entry);
        }
        JSONValue value = JSONTreeBuilder::parsedString(content, chunks());
        TokenCache::store(entry, content, value);
        return value;
    }

    // The text of a string's raw content: escapes decoded, UTF-8 checked unless `checkUTF8` is
    // false. The runs between escapes are found several bytes at a time (the scan has already found
    // the first `plainPrefix` bytes plain), checked and copied whole into room made once (the text
    // is never longer than its content).
    static std::string unescape(std::string_view content, std::size_t plainPrefix, bool checkUTF8) {
        std::string text(content.size(), '\0');
        text.resize(unescapeInto(content, plainPrefix, checkUTF8, text.data()));
        return text;
    }

    // The same into `target`, which has room for the content's size; returns the text's size.
    static std::size_t unescapeInto(std::string_view content, std::size_t plainPrefix,
                                    bool checkUTF8, char* target) {
        char* out = target;
        const char* data = content.data();
        const std::size_t size = content.size();
        std::size_t index = 0;
        while (index < size) {
            std::size_t run = index == 0 ? plainPrefix : index;
            while (run < size) {
#if defined(__SSE2__)
                if (run + kWideScan <= size) {
                    const unsigned stops = wideStops(data + run).stops;
                    if (stops == 0) {
                        run += kWideScan;
                        continue;
                    }
                    run += static_cast<std::size_t>(std::countr_zero(stops));
                } else
#endif
                    if (run + 8 <= size) {
                    const std::uint64_t stop = stopBits(load64(data + run));
                    if (stop == 0) {
                        run += 8;
                        continue;
                    }
                    run += static_cast<std::size_t>(std::countr_zero(stop) / 8);
                }
                const auto byte = static_cast<unsigned char>(data[run]);
                if (byte == '\\' || byte < 0x20) {
                    break;
                }
                ++run;
            }
            if (checkUTF8 && !isValidUTF8(data + index, run - index)) {
                corrupted("Invalid UTF-8 in JSON string.");
            }
            std::memcpy(out, data + index, run - index);
            out += run - index;
            index = run;
            if (index == size) {
                break;
            }
            if (data[index] != '\\') {
                corrupted("Unescaped control character in JSON string.");
            }
            index = unescapeSequence(content, index, out);
        }
        return static_cast<std::size_t>(out - target);
    }

    static char32_t readHexQuad(std::string_view content, std::size_t index) {
        if (index + 4 > content.size()) {
            corrupted("Invalid unicode escape in JSON string.");
        }
        char32_t value = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const int digit = escapeHexValue(static_cast<unsigned char>(content[index + offset]));
            if (digit < 0) {
                corrupted("Invalid unicode escape in JSON string.");
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // Decodes the escape at `index` (a backslash) to `out`, which it advances; returns the index
    // after it. A decoded escape is never longer than its escaped form.
    static std::size_t unescapeSequence(std::string_view content, std::size_t index, char*& out) {
        if (index + 1 >= content.size()) {
            corrupted("Invalid escape sequence in JSON string.");
        }
        const char marker = content[index + 1];
        char simple = 0;
        switch (marker) {
            case '"':
                simple = '"';
                break;
            case '\\':
                simple = '\\';
                break;
            case '/':
                simple = '/';
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            case 'u':
                break;
            default:
                corrupted("Invalid escape sequence in JSON string.");
        }
        if (simple != 0) {
            *out++ = simple;
            return index + 2;
        }
        char32_t unit = readHexQuad(content, index + 2);
        std::size_t next = index + 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            corrupted("Unpaired surrogate in JSON string.");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (next + 1 >= content.size() || content[next] != '\\' || content[next + 1] != 'u') {
                corrupted("Unpaired surrogate in JSON string.");
            }
            const char32_t low = readHexQuad(content, next + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                corrupted("Unpaired surrogate in JSON string.");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            next += 6;
        }
        out = writeUTF8(out, unit);
        return next;
    }

    // Where the blocks of a large document come from; a chunk outlives the parse while the tree
    // holds blocks in it.
    JSONTreeBuilder chunks_;
    bool useChunks_ = false;
    bool checkEachString_ = true;
    std::string_view bytes_;
    std::size_t position_ = 0;
    std::vector<JSONValue> values_;
    // Members of open objects; a key is a view of the input or of escapedKeys_.
    std::vector<JSONTreeBuilder::PendingMember> members_;
    // Unescaped keys of open objects, each in its own allocation so that views of it stay valid
    // as the list grows (most documents have none, so a parse allocates nothing for them).
    std::vector<std::unique_ptr<std::string>> escapedKeys_;
    std::vector<std::uint32_t> order_;
    struct PrefixedKey {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    std::vector<PrefixedKey> prefixed_;
    std::vector<PrefixedKey> radixScratch_;
    TokenCache numbers_;
    TokenCache strings_;
    std::vector<KeyOrder> keyOrders_;
};

// What the writer does with each byte inside a string: 0 copies it, 'u' writes \u00XX, 'm' starts
// a multi-byte sequence to check, any other letter is the character after the backslash.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) {
        table[static_cast<std::size_t>(byte)] = 'u';
    }
    for (int byte = 0x80; byte < 0x100; ++byte) {
        table[static_cast<std::size_t>(byte)] = 'm';
    }
    table['"'] = '"';
    table['\\'] = '\\';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    return table;
}();

// The escaped form of each byte the writer escapes (the control characters, the quotation mark and
// the backslash, all below 0x60), padded to eight bytes so that it is stored in one move.
struct EscapeText {
    char text[7];
    std::uint8_t length;
};

constexpr std::array<EscapeText, 0x60> kEscapeTexts = [] {
    std::array<EscapeText, 0x60> table{};
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        EscapeText& entry = table[byte];
        if (kEscapes[byte] == 'u') {
            entry = {{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF], 0}, 6};
        } else if (kEscapes[byte] != 0) {
            entry = {{'\\', kEscapes[byte], 0, 0, 0, 0, 0}, 2};
        }
    }
    return table;
}();

// Writes the escaped form of `byte`, one the writer escapes, at `out`, which has room for eight
// bytes; returns its end.
char* writeEscape(char* out, unsigned char byte) {
    std::memcpy(out, &kEscapeTexts[byte], sizeof(EscapeText));
    return out + kEscapeTexts[byte].length;
}

void store64(char* bytes, std::uint64_t word) {
    std::memcpy(bytes, &word, sizeof word);
}

void store32(char* bytes, std::uint32_t word) {
    std::memcpy(bytes, &word, sizeof word);
}

// Copies `count` bytes; short runs (most keys, strings and tokens) with a few overlapping word
// moves instead of a library call.
void copyBytes(char* target, const char* source, std::size_t count) {
    if (count > 16) {
        std::memcpy(target, source, count);
    } else if (count >= 8) {
        const std::uint64_t head = load64(source);
        const std::uint64_t tail = load64(source + count - 8);
        store64(target, head);
        store64(target + count - 8, tail);
    } else if (count >= 4) {
        const std::uint32_t head = load32(source);
        const std::uint32_t tail = load32(source + count - 4);
        store32(target, head);
        store32(target + count - 4, tail);
    } else if (count > 0) {
        target[0] = source[0];
        target[count / 2] = source[count / 2];
        target[count - 1] = source[count - 1];
    }
}

// Writes into a chain of blocks, the first inside the writer, each later one larger up to a limit,
// and joins them into one string of exactly the text's length at the end. Nothing written is
// copied while the text grows, no byte is cleared before it is written, and the caller keeps no
// unused capacity: a growing string would copy its text at each doubling, fill its new half with
// zeros, and end in a buffer up to twice the text, which for a large document is fresh memory
// whose every page faults in. The compact and the pretty writer are separate instantiations, so
// that the compact one tests no mode.
template <bool kPretty>
class Writer {
public:
    std::string take() {
        const auto last = static_cast<std::size_t>(cursor_ - blockStart_);
        std::string text;
        text.reserve(filledBytes_ + last);
        for (const auto& [bytes, count] : filled_) {
            text.append(bytes, count);
        }
        text.append(blockStart_, last);
        return text;
    }

    void write(const JSONValue& value, int depth) {
        if (depth > LosslessJSONValueCodec::kMaximumDepth) {
            invalidValue();
        }
        switch (value.kind()) {
            case JSONValue::Kind::object:
                writeObject(JSONTreeBuilder::objectOf(value),
                            JSONTreeBuilder::hasCheckedText(value), depth);
                return;
            case JSONValue::Kind::array:
                writeArray(JSONTreeBuilder::arrayOf(value), depth);
                return;
            case JSONValue::Kind::string:
                writeString(JSONTreeBuilder::textOf(value), JSONTreeBuilder::hasCheckedText(value));
                return;
            case JSONValue::Kind::number:
                writeNumber(value);
                return;
            case JSONValue::Kind::signedInteger: {
                const auto integer =
                    static_cast<std::int64_t>(JSONTreeBuilder::integerBitsOf(value));
                reserve(kLongestInteger);
                *cursor_ = '-';
                cursor_ += integer < 0 ? 1 : 0;
                // The magnitude of the most negative integer is its own two's complement.
                const std::uint64_t magnitude = integer < 0
                                                    ? ~static_cast<std::uint64_t>(integer) + 1
                                                    : static_cast<std::uint64_t>(integer);
                cursor_ = writeDigits(magnitude, cursor_);
                return;
            }
            case JSONValue::Kind::unsignedInteger:
                reserve(kLongestInteger);
                cursor_ = writeDigits(JSONTreeBuilder::integerBitsOf(value), cursor_);
                return;
            case JSONValue::Kind::rawNumber: {
                const std::string& token = JSONTreeBuilder::textOf(value);
                if (!JSONTreeBuilder::isCheckedRawNumber(value) &&
                    !LosslessJSONValueCodec::isValidNumberToken(token)) {
                    invalidValue();
                }
                append(token.data(), token.size());
                return;
            }
            case JSONValue::Kind::boolean:
                if (*value.boolean()) {
                    append("true", 4);
                } else {
                    append("false", 5);
                }
                return;
            case JSONValue::Kind::null:
                append("null", 4);
                return;
        }
    }

private:
    static constexpr std::size_t kLongestInteger = 24;
    static constexpr std::size_t kFirstBlockSize = 512;
    static constexpr std::size_t kSecondBlockSize = 16 * 1024;
    // Below the heap's usual threshold for mapping an allocation of its own, so that blocks come
    // from memory the heap reuses rather than fresh pages that fault in.
    static constexpr std::size_t kLargestBlock = 64 * 1024;
    // Strings up to this length are written with a few word moves.
    static constexpr std::size_t kShortString = 16;

    // Makes room for `bytes` more bytes after the cursor.
    void reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(limit_ - cursor_) < bytes) [[unlikely]] {
            grow(bytes);
        }
    }

    // Closes the current block and starts one with room for at least `bytes`.
    [[gnu::noinline]] void grow(std::size_t bytes) {
        const auto count = static_cast<std::size_t>(cursor_ - blockStart_);
        if (count > 0) {
            filled_.emplace_back(blockStart_, count);
            filledBytes_ += count;
        }
        const std::size_t size = std::max(bytes, nextBlockSize_);
        nextBlockSize_ = std::min(2 * nextBlockSize_, kLargestBlock);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        blockStart_ = cursor_ = blocks_.back().get();
        limit_ = cursor_ + size;
    }

    void append(const char* bytes, std::size_t count) {
        reserve(count);
        copyBytes(cursor_, bytes, count);
        cursor_ += count;
    }

    void put(char byte) {
        reserve(1);
        *cursor_++ = byte;
    }

    void newline(int depth) {
        if constexpr (kPretty) {
            const std::size_t indent = static_cast<std::size_t>(2 * depth);
            reserve(indent + 1);
            *cursor_++ = '\n';
            std::memset(cursor_, ' ', indent);
            cursor_ += indent;
        }
    }

    void writeNumber(const JSONValue& value) {
        const double number = JSONTreeBuilder::numberOf(value);
        if (!std::isfinite(number)) {
            invalidValue();
        }
        reserve(kRenderedDoubleRoom);
        cursor_ += renderDoubleInto(number, cursor_);
    }

    // A member or element: numbers and strings, the most common, without the general dispatch.
    void writeChild(const JSONValue& child, int depth) {
        if (child.kind() == JSONValue::Kind::number) {
            writeNumber(child);
        } else if (child.isString()) {
            writeString(JSONTreeBuilder::textOf(child), JSONTreeBuilder::hasCheckedText(child));
        } else {
            write(child, depth);
        }
    }

    // Children are asked for a few places ahead of the walk, as each one's block is a separate
    // cache miss; the characters of a string child, which its block points to, a few places later,
    // once the block has come in.
    static constexpr std::size_t kBlockPrefetchDistance = 8;
    static constexpr std::size_t kTextPrefetchDistance = 4;

    static void prefetchText(const char* text) {
        __builtin_prefetch(text);
        __builtin_prefetch(text + 64);
    }

    static void prefetchChildText(const JSONValue& child) {
        if (child.isString()) {
            prefetchText(JSONTreeBuilder::textOf(child).data());
        }
    }

    void writeObject(const JSONObject& object, bool checkedKeys, int depth) {
        const JSONObject::Member* members = object.begin();
        const std::size_t size = object.size();
        // A child deeper than the limit would fail; the container's depth says so for all of them.
        if (size != 0 && depth >= LosslessJSONValueCodec::kMaximumDepth) {
            invalidValue();
        }
        for (std::size_t index = 0; index < std::min(size, kBlockPrefetchDistance); ++index) {
            JSONTreeBuilder::prefetch(members[index].second);
            prefetchText(members[index].first.data());
        }
        put('{');
        for (std::size_t index = 0; index < size; ++index) {
            if (index + kBlockPrefetchDistance < size) {
                JSONTreeBuilder::prefetch(members[index + kBlockPrefetchDistance].second);
                prefetchText(members[index + kBlockPrefetchDistance].first.data());
            }
            if (index + kTextPrefetchDistance < size) {
                prefetchChildText(members[index + kTextPrefetchDistance].second);
            }
            const auto& [key, member] = members[index];
            if (index != 0) {
                put(',');
            }
            newline(depth + 1);
            writeString(key, checkedKeys);
            if constexpr (kPretty) {
                append(": ", 2);
            } else {
                put(':');
            }
            writeChild(member, depth + 1);
        }
        if (size != 0) {
            newline(depth);
        }
        put('}');
    }

    void writeArray(const JSONArray& array, int depth) {
        const JSONValue* elements = array.data();
        const std::size_t size = array.size();
        if (size != 0 && depth >= LosslessJSONValueCodec::kMaximumDepth) {
            invalidValue();
        }
        for (std::size_t index = 0; index < std::min(size, kBlockPrefetchDistance); ++index) {
            JSONTreeBuilder::prefetch(elements[index]);
        }
        put('[');
        for (std::size_t index = 0; index < size; ++index) {
            if (index + kBlockPrefetchDistance < size) {
                JSONTreeBuilder::prefetch(elements[index + kBlockPrefetchDistance]);
            }
            if (index + kTextPrefetchDistance < size) {
                prefetchChildText(elements[index + kTextPrefetchDistance]);
            }
            if (index != 0) {
                put(',');
            }
            newline(depth + 1);
            writeChild(elements[index], depth + 1);
        }
        if (size != 0) {
            newline(depth);
        }
        put(']');
    }

    // Escapes the quotation mark, the backslash and control characters; everything else is written
    // as UTF-8. Text that is not valid UTF-8 cannot be written as JSON and fails; unless it is
    // known to be valid (`checked`), it is checked whole once a byte of a multi-byte sequence
    // shows.
    void writeString(const std::string& text, bool checked) {
        if (text.size() <= kShortString) {
            reserve(kShortString + 2);
            if (writeShortPlainString(text.data(), text.size(), checked)) {
                return;
            }
        }
        writeEscapedString(text.data(), text.size(), checked);
    }

    // Writes a string of at most kShortString bytes, none of which needs an escape, with two
    // overlapping loads and stores (as copyBytes() moves it) and the check of those words; answers
    // false, having moved the cursor nowhere, when a byte needs an escape.
    bool writeShortPlainString(const char* data, std::size_t size, bool checked) {
        constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
        constexpr std::uint64_t kPlainBytes = 0x6161616161616161ULL;  // "aaaaaaaa"
        char* out = cursor_;
        std::uint64_t stops = 0;
        std::uint64_t high = 0;
        if (size >= 8) {
            const std::uint64_t head = load64(data);
            const std::uint64_t tail = load64(data + size - 8);
            stops = stopBits(head) | stopBits(tail);
            high = head | tail;
            store64(out + 1, head);
            store64(out + size - 7, tail);
        } else if (size >= 4) {
            const std::uint32_t head = load32(data);
            const std::uint32_t tail = load32(data + size - 4);
            high = (std::uint64_t{tail} << 32) | head;
            stops = stopBits(high);
            store32(out + 1, head);
            store32(out + size - 3, tail);
        } else if (size > 0) {
            const auto first = static_cast<unsigned char>(data[0]);
            const auto middle = static_cast<unsigned char>(data[size / 2]);
            const auto last = static_cast<unsigned char>(data[size - 1]);
            high = (kPlainBytes << 24) | first | (std::uint64_t{middle} << 8) |
                   (std::uint64_t{last} << 16);
            stops = stopBits(high);
            out[1] = static_cast<char>(first);
            out[1 + size / 2] = static_cast<char>(middle);
            out[size] = static_cast<char>(last);
        }
        if (stops != 0) {
            return false;
        }
        if (!checked && (high & kHighBits) != 0 && !isValidUTF8(data, size)) {
            invalidValue();
        }
        out[0] = '"';
        out[size + 1] = '"';
        cursor_ = out + size + 2;
        return true;
    }

    // The text goes out in segments, each with room made at once for its worst case (every byte a
    // six-byte escape), so the loop writes without checking for room; the plain bytes ahead of a
    // byte to escape go out with the block that holds them, and the escape right after them.
    void writeEscapedString(const char* data, std::size_t size, bool checked) {
        static constexpr std::size_t kSegment = 4096;
        constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
        reserve(std::min(size, kSegment) * 6 + 2 + 16);
        *cursor_++ = '"';
        std::uint64_t high = 0;
        unsigned wideHigh = 0;
        std::size_t index = 0;
        while (index < size) {
            const std::size_t segmentEnd = std::min(size, index + kSegment);
            // The segment's escapes, a block running past its end and the closing quotation mark.
            reserve((segmentEnd - index) * 6 + 16 + 1);
            char* out = cursor_;
            while (index < segmentEnd) {
#if defined(__SSE2__)
                if (index + kWideScan <= size) {
                    const WideStops wide = wideStops(data + index);
                    std::memcpy(out, data + index, kWideScan);
                    // Every byte of the block belongs to the text, whether written now or next.
                    wideHigh |= wide.high;
                    if (wide.stops == 0) {
                        out += kWideScan;
                        index += kWideScan;
                        continue;
                    }
                    const auto plain = static_cast<std::size_t>(std::countr_zero(wide.stops));
                    out = writeEscape(out + plain, static_cast<unsigned char>(data[index + plain]));
                    index += plain + 1;
                    continue;
                }
#endif
                if (index + 8 <= size) {
                    const std::uint64_t word = load64(data + index);
                    const std::uint64_t stop = stopBits(word);
                    std::memcpy(out, &word, 8);
                    if (stop == 0) {
                        high |= word;
                        out += 8;
                        index += 8;
                        continue;
                    }
                    const auto ahead = static_cast<std::size_t>(std::countr_zero(stop) / 8);
                    if (ahead != 0) {
                        high |= word & ((std::uint64_t{1} << (ahead * 8)) - 1);
                        out += ahead;
                        index += ahead;
                        continue;
                    }
                }
                const auto byte = static_cast<unsigned char>(data[index]);
                const char escape = kEscapes[byte];
                ++index;
                if (escape == 0 || escape == 'm') {
                    high |= byte;
                    *out++ = static_cast<char>(byte);
                } else {
                    out = writeEscape(out, byte);
                }
            }
            cursor_ = out;
        }
        *cursor_++ = '"';
        if (!checked && ((high & kHighBits) != 0 || wideHigh != 0) && !isValidUTF8(data, size)) {
            invalidValue();
        }
    }

    char firstBlock_[kFirstBlockSize];
    char* blockStart_ = firstBlock_;
    char* cursor_ = firstBlock_;
    char* limit_ = firstBlock_ + kFirstBlockSize;
    std::size_t nextBlockSize_ = kSecondBlockSize;
    // Blocks already written, in order, and the heap blocks that hold them.
    std::vector<std::pair<const char*, std::size_t>> filled_;
    std::size_t filledBytes_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
};

}  // namespace

JSONValue LosslessJSONValueCodec::decode(std::string_view bytes) {
    return Parser(bytes, false).parseDocument();
}

JSONValue LosslessJSONValueCodec::decodeAsLargeDocument(std::string_view bytes) {
    return Parser(bytes, true).parseDocument();
}

std::string LosslessJSONValueCodec::encode(const JSONValue& value, bool prettyPrinted) {
    if (prettyPrinted) {
        Writer<true> writer;
        writer.write(value, 0);
        return writer.take();
    }
    Writer<false> writer;
    writer.write(value, 0);
    return writer.take();
}

bool LosslessJSONValueCodec::isValidNumberToken(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    try {
        NumberShape shape;
        return scanNumber(text, 0, shape) == text.size();
    } catch (const JSONDecodingFailure&) {
        return false;
    }
}

std::string LosslessJSONValueCodec::renderDouble(double value) {
    if (!std::isfinite(value)) {
        return {};
    }
    char buffer[64];
    return std::string(buffer, renderDoubleInto(value, buffer));
}

}  // namespace mirel::scene

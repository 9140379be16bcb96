/*
 * Turns receipt index entries into text lines and back, and judges which of those lines are too
 * recent to rely on. Writing and reading share one layout: `line` puts the fields in a fixed order
 * and closes them with a hash, and `parseLine` verifies that hash before it takes the fields off
 * in the same order. `parseLines` hands out views into the caller's bytes, while `parse` builds
 * owning entries on top of it. `linesRacyLast` uses `isRacy` to order the lines it writes.
 */
#include "Mirel/Repository/Transactions/SceneMutationReceiptIndex.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

namespace mirel::repository::SceneMutationReceiptIndex {

namespace {

constexpr std::size_t kDigestLength = 64;
// The check closing each line: the FNV-1a hash of the text before it, in 16 hex digits (it finds
// a torn or damaged line; the receipts, not the index, are what is trusted).
constexpr std::size_t kLineCheckLength = 16;

// Writes exactly 16 characters to `out` and no terminator. Seeding with the length keeps a text
// apart from the same text followed by zero bytes, which the padded last word alone could not do.
// Words are read in the host's byte order, so the digits depend on it.
void writeLineCheck(std::string_view text, char* out) {
    // FNV-1a over eight bytes at a time (the tail zero-padded), then mixed.
    std::uint64_t hash = 14695981039346656037ULL ^ text.size();
    for (std::size_t offset = 0; offset < text.size(); offset += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + offset, std::min<std::size_t>(8, text.size() - offset));
        hash = (hash ^ word) * 1099511628211ULL;
        hash ^= hash >> 29;
    }
    hash ^= hash >> 32;
    constexpr std::string_view kDigits = "0123456789abcdef";
    // Filled from the last digit backwards, lowest four bits first, so leading zeros are kept and
    // the width never varies.
    for (std::size_t index = kLineCheckLength; index-- > 0; hash >>= 4) {
        out[index] = kDigits[hash & 0xf];
    }
}

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The next space-separated field of `text`, taken off its front.
std::string_view takeField(std::string_view& text) {
    // Without a space left, `find` gives npos and the whole rest becomes the field. Two spaces in
    // a row yield an empty field, which `parseNumber` refuses.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return field;
}

template <typename Number>
bool parseNumber(std::string_view field, Number& value) {
    // Twenty characters hold both the largest unsigned 64-bit value and the smallest signed one
    // with its minus sign. A number that fits the length but overflows its type is refused by
    // `from_chars`.
    if (field.empty() || field.size() > 20) {
        return false;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc{} && end == field.data() + field.size();
}

std::optional<Line> parseLine(std::string_view text) {
    // At least 84 characters must be there, which leaves a body of 67 or more, so reading
    // `body[kReceiptNameLength]` below stays in range.
    if (text.size() <= kReceiptNameLength + kLineCheckLength + 1 ||
        text[text.size() - kLineCheckLength - 1] != ' ') {
        return std::nullopt;
    }
    const std::string_view body = text.substr(0, text.size() - kLineCheckLength - 1);
    char check[kLineCheckLength];
    writeLineCheck(body, check);
    if (text.substr(text.size() - kLineCheckLength) != std::string_view(check, kLineCheckLength)) {
        return std::nullopt;
    }
    Line line;
    line.receipt = body.substr(0, kReceiptNameLength);
    if ((line.receipt[0] != 'c' && line.receipt[0] != 'u') || line.receipt[1] != ' ' ||
        !isLowerHex(line.receipt.substr(2)) || body[kReceiptNameLength] != ' ') {
        return std::nullopt;
    }
    std::string_view rest = body.substr(kReceiptNameLength + 1);
    // The && chain takes the fields strictly left to right, in the order `line` writes them. The
    // first bad number leaves `changed` empty, which the next test refuses.
    const std::string_view changed =
        (parseNumber(takeField(rest), line.inode) && parseNumber(takeField(rest), line.size) &&
         parseNumber(takeField(rest), line.modifiedNanoseconds) &&
         parseNumber(takeField(rest), line.previousRevision) &&
         parseNumber(takeField(rest), line.revision))
            ? takeField(rest)
            : std::string_view{};
    if (!rest.empty() || (changed != "0" && changed != "1")) {
        return std::nullopt;
    }
    line.changed = changed == "1";
    return line;
}

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::int64_t coarseClockTick() {
    // Measured once per process; a failed query counts as 0 and so falls back to the 10 ms floor.
    static const std::int64_t tick = [] {
        timespec resolution{};
        const std::int64_t measured =
            ::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0
                ? static_cast<std::int64_t>(resolution.tv_sec) * kNanosecondsPerSecond +
                      resolution.tv_nsec
                : 0;
        // At least 10 ms: the coarsest usual kernel tick (100 Hz).
        return std::max<std::int64_t>(measured, 10000000);
    }();
    return tick;
}

}  // namespace

bool isRacy(std::int64_t modified, std::int64_t reference) {
    const bool wholeSeconds =
        modified % kNanosecondsPerSecond == 0 || reference % kNanosecondsPerSecond == 0;
    // With a 10 ms tick and a reference of 5.5 s, a file modified at 5.49 s is racy and one at
    // 5.48 s is not. A file dated exactly 4 s widens the margin to 2.01 s and is racy too.
    const std::int64_t tick = coarseClockTick() + (wholeSeconds ? 2 * kNanosecondsPerSecond : 0);
    return modified >= reference - tick;
}

std::int64_t nowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

std::string linesRacyLast(const std::vector<SceneMutationReceiptIndexEntry>& entries) {
    // A second before now: a file's time comes from the kernel's coarse clock, which lags the
    // real one by up to a tick, so the index's own write may be dated a little before now.
    const std::int64_t reference = nowNanoseconds() - kNanosecondsPerSecond;
    std::string lines;
    // Two passes against the one fixed reference put each entry in exactly one group and keep the
    // given order within it.
    for (const bool racy : {false, true}) {
        for (const SceneMutationReceiptIndexEntry& entry : entries) {
            if (isRacy(entry.modifiedNanoseconds, reference) == racy) {
                lines += line(entry);
            }
        }
    }
    return lines;
}

// The returned view points into `buffer`, which must outlive it. A stem that is not 64 characters
// long gives an empty view; its characters are not checked here.
std::string_view receiptName(SceneMutationReceiptIndexEntry::Folder folder, std::string_view stem,
                             char (&buffer)[kReceiptNameLength]) {
    if (stem.size() != kDigestLength) {
        return {};
    }
    buffer[0] = static_cast<char>(folder);
    buffer[1] = ' ';
    std::copy(stem.begin(), stem.end(), buffer + 2);
    return {buffer, kReceiptNameLength};
}

std::string line(const SceneMutationReceiptIndexEntry& entry) {
    std::string text;
    // Enough for the longest line of a 64-digit stem: 66 for the name, 105 for five numbers with
    // their spaces, 2 for the flag, 17 for the check and 1 for the newline make 191.
    text.reserve(kDigestLength + 128);
    text += static_cast<char>(entry.folder);
    text += ' ';
    text += entry.stem;
    text += ' ';
    text += std::to_string(entry.inode);
    text += ' ';
    text += std::to_string(entry.size);
    text += ' ';
    text += std::to_string(entry.modifiedNanoseconds);
    text += ' ';
    text += std::to_string(entry.previousRevision);
    text += ' ';
    text += std::to_string(entry.revision);
    text += entry.changed ? " 1" : " 0";
    char check[kLineCheckLength];
    writeLineCheck(text, check);
    text += ' ';
    text.append(check, kLineCheckLength);
    text += '\n';
    return text;
}

std::optional<std::vector<Line>> parseLines(std::string_view bytes) {
    std::vector<Line> lines;
    lines.reserve(bytes.size() / 128);
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            break;
        }
        auto line = parseLine(bytes.substr(start, end - start));
        // One bad line rejects the whole index, whereas empty input gives an empty list.
        if (!line) {
            return std::nullopt;
        }
        lines.push_back(*line);
        start = end + 1;
    }
    return lines;
}

std::optional<std::vector<SceneMutationReceiptIndexEntry>> parse(std::string_view bytes) {
    auto lines = parseLines(bytes);
    if (!lines) {
        return std::nullopt;
    }
    std::vector<SceneMutationReceiptIndexEntry> entries;
    entries.reserve(lines->size());
    for (const Line& line : *lines) {
        // The cast is sound because `parseLine` admits no letter but 'c' and 'u'. The values
        // follow the struct's member order, which differs from the order in the line.
        entries.push_back({static_cast<SceneMutationReceiptIndexEntry::Folder>(line.receipt[0]),
                           std::string(line.receipt.substr(2)), line.inode, line.previousRevision,
                           line.revision, line.changed, line.size, line.modifiedNanoseconds});
    }
    return entries;
}

}  // namespace mirel::repository::SceneMutationReceiptIndex

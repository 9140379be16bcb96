#include "Mirel/Repository/Transactions/SceneMutationReceiptIndex.h"

#include <algorithm>
#include <charconv>

#include "Mirel/Support/SHA256.h"

namespace mirel::repository::SceneMutationReceiptIndex {

namespace {

constexpr std::size_t kDigestLength = 64;
// The check closing each line: the first hex digits of the SHA-256 of the text before it.
constexpr std::size_t kLineCheckLength = 16;

std::string lineCheck(std::string_view text) {
    return support::sha256Hex(text).substr(0, kLineCheckLength);
}

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The next space-separated field of `text`, taken off its front.
std::string_view takeField(std::string_view& text) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return field;
}

template <typename Number>
bool parseNumber(std::string_view field, Number& value) {
    if (field.empty() || field.size() > 20) {
        return false;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc{} && end == field.data() + field.size();
}

std::optional<SceneMutationReceiptIndexEntry> parseLine(std::string_view text) {
    if (text.size() <= kLineCheckLength + 1 || text[text.size() - kLineCheckLength - 1] != ' ') {
        return std::nullopt;
    }
    const std::string_view body = text.substr(0, text.size() - kLineCheckLength - 1);
    if (text.substr(text.size() - kLineCheckLength) != lineCheck(body)) {
        return std::nullopt;
    }
    std::string_view rest = body;
    const std::string_view folder = takeField(rest);
    const std::string_view stem = takeField(rest);
    SceneMutationReceiptIndexEntry entry;
    if (folder == "c") {
        entry.folder = SceneMutationReceiptIndexEntry::Folder::committed;
    } else if (folder == "u") {
        entry.folder = SceneMutationReceiptIndexEntry::Folder::unsettled;
    } else {
        return std::nullopt;
    }
    if (stem.size() != kDigestLength || !isLowerHex(stem)) {
        return std::nullopt;
    }
    entry.stem = std::string(stem);
    const std::string_view changed = (parseNumber(takeField(rest), entry.inode) &&
                                      parseNumber(takeField(rest), entry.previousRevision) &&
                                      parseNumber(takeField(rest), entry.revision))
                                         ? takeField(rest)
                                         : std::string_view{};
    if (!rest.empty() || (changed != "0" && changed != "1")) {
        return std::nullopt;
    }
    entry.changed = changed == "1";
    return entry;
}

}  // namespace

std::string line(const SceneMutationReceiptIndexEntry& entry) {
    std::string text;
    text.reserve(kDigestLength + 96);
    text += static_cast<char>(entry.folder);
    text += ' ';
    text += entry.stem;
    text += ' ';
    text += std::to_string(entry.inode);
    text += ' ';
    text += std::to_string(entry.previousRevision);
    text += ' ';
    text += std::to_string(entry.revision);
    text += entry.changed ? " 1" : " 0";
    const std::string check = lineCheck(text);
    text += ' ';
    text += check;
    text += '\n';
    return text;
}

std::optional<std::vector<SceneMutationReceiptIndexEntry>> parse(std::string_view bytes) {
    std::vector<SceneMutationReceiptIndexEntry> entries;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            break;
        }
        auto entry = parseLine(bytes.substr(start, end - start));
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

}  // namespace mirel::repository::SceneMutationReceiptIndex

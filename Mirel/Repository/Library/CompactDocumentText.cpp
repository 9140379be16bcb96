#include "Mirel/Repository/Library/CompactDocumentText.h"

#include <mutex>
#include <utility>

namespace mirel::repository {

namespace {

// The memory of compact texts no longer used, kept for the next ones: a compact text is about as
// large as the document, and fresh memory costs a page fault per page. A few are kept (one is in
// use by the document being changed while the next one is made), none larger than 64 MiB.
class SpareTexts {
public:
    static SpareTexts& shared() {
        // Never destroyed: a text may be given back while the process ends.
        static SpareTexts* const spares = new SpareTexts;
        return *spares;
    }

    // An empty string whose capacity is at least `bytes` when a spare one has it.
    std::string take(std::size_t bytes) {
        std::string text;
        {
            const std::lock_guard guard(mutex_);
            for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
                if (spare->capacity() >= bytes) {
                    text = std::move(*spare);
                    spares_.erase(spare);
                    break;
                }
            }
        }
        text.clear();
        text.reserve(bytes);
        return text;
    }

    void giveBack(std::string text) {
        if (text.capacity() < kSmallest || text.capacity() > kLargest) {
            return;
        }
        const std::lock_guard guard(mutex_);
        if (spares_.size() < kKept) {
            spares_.push_back(std::move(text));
        }
    }

private:
    static constexpr std::size_t kKept = 2;
    static constexpr std::size_t kSmallest = 65536;
    static constexpr std::size_t kLargest = 67108864;
    std::mutex mutex_;
    std::vector<std::string> spares_;
};

}  // namespace

CompactDocumentText::~CompactDocumentText() {
    SpareTexts::shared().giveBack(std::move(text_));
}

std::optional<std::vector<CompactDocumentText::PrettyMember>> CompactDocumentText::topLevelMembers(
    std::string_view text) {
    // Strings hold no line breaks (the codec escapes them) and nested lines are indented by four
    // spaces or more, so a line that starts with two spaces and a quotation mark starts a member.
    constexpr std::string_view kOpening = "{\n";
    constexpr std::string_view kClosing = "\n}";
    constexpr std::string_view kMemberStart = "\n  \"";
    if (!text.starts_with(kOpening) || !text.ends_with(kClosing) ||
        text.size() < kOpening.size() + kClosing.size() + kMemberStart.size()) {
        return std::nullopt;
    }
    std::vector<PrettyMember> members;
    // Where the current member's line starts (after its line break).
    std::size_t line = kOpening.size();
    for (;;) {
        if (text.compare(line, 3, "  \"") != 0) {
            return std::nullopt;
        }
        const std::size_t keyStart = line + 3;
        const std::size_t keyEnd = text.find_first_of("\"\\", keyStart);
        if (keyEnd == std::string_view::npos || text[keyEnd] != '"' ||
            text.compare(keyEnd, 3, "\": ") != 0) {
            return std::nullopt;
        }
        const std::size_t valueStart = keyEnd + 3;
        const std::size_t next = text.find(kMemberStart, valueStart);
        const bool last = next == std::string_view::npos;
        const std::size_t valueEnd = last ? text.size() - kClosing.size() : next - 1;
        if (valueEnd <= valueStart || (!last && text[next - 1] != ',')) {
            return std::nullopt;
        }
        members.push_back({text.substr(line, valueStart - line),
                           text.substr(keyStart, keyEnd - keyStart),
                           text.substr(valueStart, valueEnd - valueStart)});
        if (last) {
            return members;
        }
        line = next + 1;
    }
}

// The pretty form differs from the compact one only by the line breaks, indentation and the space
// after each colon that it adds outside strings (inside strings, control characters are escaped).
// A string ends at the first quotation mark that is not escaped. The text between two runs of that
// white space is appended as it stands, so the output's memory is written once and only as far as
// the compact text reaches (a caller reserves it; a resize to the pretty length would first fill
// and fault in pages that the compact text never uses).
void CompactDocumentText::appendCompacted(std::string& output, std::string_view pretty) {
    const char* const end = pretty.data() + pretty.size();
    const char* cursor = pretty.data();
    const char* run = cursor;
    while (cursor < end) {
        const char c = *cursor;
        if (c == ' ' || c == '\n') {
            output.append(run, static_cast<std::size_t>(cursor - run));
            do {
                ++cursor;
            } while (cursor < end && (*cursor == ' ' || *cursor == '\n'));
            run = cursor;
            continue;
        }
        ++cursor;
        if (c != '"') {
            continue;
        }
        while (cursor < end) {
            const char inside = *cursor++;
            if (inside == '"') {
                break;
            }
            if (inside == '\\' && cursor < end) {
                ++cursor;
            }
        }
    }
    output.append(run, static_cast<std::size_t>(cursor - run));
}

std::shared_ptr<const CompactDocumentText> CompactDocumentText::of(
    std::shared_ptr<const std::string> encoding) {
    const auto members = topLevelMembers(*encoding);
    if (!members) {
        return nullptr;
    }
    const std::vector<bool> noneUnchanged(members->size(), false);
    return following(std::move(encoding), *members, noneUnchanged, CompactDocumentText());
}

std::shared_ptr<const CompactDocumentText> CompactDocumentText::following(
    std::shared_ptr<const std::string> encoding, const std::vector<PrettyMember>& members,
    const std::vector<bool>& unchanged, const CompactDocumentText& earlier) {
    // The compact text of a copied member is as long as before, that of another no longer than
    // its pretty text.
    std::size_t bytes = 2 + members.size();
    for (std::size_t index = 0; index < members.size(); ++index) {
        bytes += index < unchanged.size() && unchanged[index] && index < earlier.members_.size()
                     ? earlier.members_[index].length
                     : members[index].key.size() + 3 + members[index].value.size();
    }
    auto compact = std::make_shared<CompactDocumentText>();
    std::string& text = compact->text_;
    text = SpareTexts::shared().take(bytes);
    text.push_back('{');
    compact->members_.reserve(members.size());
    for (std::size_t index = 0; index < members.size(); ++index) {
        if (index > 0) {
            text.push_back(',');
        }
        const PrettyMember& member = members[index];
        const std::size_t offset = text.size();
        std::string_view copied;
        if (index < unchanged.size() && unchanged[index] && index < earlier.members_.size()) {
            copied = earlier.member(index);
            // The earlier member must be the same key: "key":...
            if (copied.size() < member.key.size() + 3 || copied[0] != '"' ||
                copied.compare(1, member.key.size(), member.key) != 0 ||
                copied.compare(member.key.size() + 1, 2, "\":") != 0) {
                copied = {};
            }
        }
        if (!copied.empty()) {
            text.append(copied);
        } else {
            text.push_back('"');
            text.append(member.key);
            text.append("\":");
            appendCompacted(text, member.value);
        }
        compact->members_.push_back({offset, text.size() - offset});
    }
    text.push_back('}');
    compact->encoding_ = std::move(encoding);
    return compact;
}

}  // namespace mirel::repository

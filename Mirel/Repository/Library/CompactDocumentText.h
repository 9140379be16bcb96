#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::repository {

// A document's encoding (the codec's pretty text) together with its compact text, the text a
// prepared receipt embeds, and where each top-level member lies in that compact text. A later
// version's compact text copies the members whose encoding did not change instead of compacting
// the whole pretty text again.
class CompactDocumentText {
public:
    // One top-level member of a pretty encoding: `head` is its line up to the value
    // ("  "key": "), `key` the key's text between its quotation marks, `value` the value's text.
    struct PrettyMember {
        std::string_view head;
        std::string_view key;
        std::string_view value;
    };

    // The members of a document's pretty encoding: "{\n", the members separated by ",\n",
    // "\n}". std::nullopt for text of any other shape, and for keys with escapes (nothing is
    // known then).
    static std::optional<std::vector<PrettyMember>> topLevelMembers(std::string_view text);

    // Appends the compact text of pretty JSON written by the lossless codec.
    static void appendCompacted(std::string& output, std::string_view pretty);

    // The compact text of `encoding`; nullptr when it is not of the shape above.
    static std::shared_ptr<const CompactDocumentText> of(
        std::shared_ptr<const std::string> encoding);

    // The compact text of `encoding`, whose members are `members`; a member marked in `unchanged`
    // has the same value text as the member of the same index and key of `earlier`'s encoding,
    // and its compact text is copied from `earlier`.
    static std::shared_ptr<const CompactDocumentText> following(
        std::shared_ptr<const std::string> encoding, const std::vector<PrettyMember>& members,
        const std::vector<bool>& unchanged, const CompactDocumentText& earlier);

    CompactDocumentText() = default;
    // The text's memory is kept for the next compact text made in this process.
    ~CompactDocumentText();
    CompactDocumentText(const CompactDocumentText&) = delete;
    CompactDocumentText& operator=(const CompactDocumentText&) = delete;

    const std::shared_ptr<const std::string>& encoding() const { return encoding_; }
    const std::string& text() const { return text_; }

private:
    // A member's compact text ("key":value) in `text_`.
    struct Span {
        std::size_t offset;
        std::size_t length;
    };

    std::string_view member(std::size_t index) const {
        return std::string_view(text_).substr(members_[index].offset, members_[index].length);
    }

    std::shared_ptr<const std::string> encoding_;
    std::string text_;
    std::vector<Span> members_;
};

}  // namespace mirel::repository

#include "Mirel/Repository/Library/ProjectDocumentEncoder.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "Mirel/Repository/Library/CompactDocumentText.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::repository {

using scene::JSONObject;
using scene::JSONValue;
using scene::LosslessJSONValueCodec;
using scene::SceneDocument;
using scene::SceneDocumentCodec;

namespace {

// Whether two trees encode to the same text: the same kinds, the same keys in the same order, the
// same strings and number tokens, the same bits of every double (0 and -0 are written apart).
// Shared containers are the same without a look inside. Too deep a tree counts as changed, so
// that the codec meets it.
bool sameTokens(const JSONValue& a, const JSONValue& b, int depth) {
    if (a.kind() != b.kind() || depth > LosslessJSONValueCodec::kMaximumDepth) {
        return false;
    }
    switch (a.kind()) {
        case JSONValue::Kind::object: {
            const JSONObject& left = *a.object();
            const JSONObject& right = *b.object();
            if (&left == &right) {
                return true;
            }
            if (left.size() != right.size()) {
                return false;
            }
            for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
                if (l->first != r->first || !sameTokens(l->second, r->second, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case JSONValue::Kind::array: {
            const scene::JSONArray& left = *a.array();
            const scene::JSONArray& right = *b.array();
            if (&left == &right) {
                return true;
            }
            if (left.size() != right.size()) {
                return false;
            }
            for (std::size_t index = 0; index < left.size(); ++index) {
                if (!sameTokens(left[index], right[index], depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case JSONValue::Kind::string:
            return a.string() == b.string() || *a.string() == *b.string();
        case JSONValue::Kind::number:
            return std::bit_cast<std::uint64_t>(*a.number()) ==
                   std::bit_cast<std::uint64_t>(*b.number());
        case JSONValue::Kind::signedInteger:
            return a.signedIntegerPayload() == b.signedIntegerPayload();
        case JSONValue::Kind::unsignedInteger:
            return a.unsignedIntegerPayload() == b.unsignedIntegerPayload();
        case JSONValue::Kind::rawNumber:
            return *a.rawNumberToken() == *b.rawNumberToken();
        case JSONValue::Kind::boolean:
            return a.boolean() == b.boolean();
        case JSONValue::Kind::null:
            return true;
    }
    return false;
}

using PrettyMember = CompactDocumentText::PrettyMember;

// The text of `value` as the member `key` of a document: encoded inside an object of that one
// member, so that it sits at the depth, and with the indentation, it has in the document.
std::optional<std::string> memberValueText(const std::string& key, const JSONValue& value,
                                           std::string_view head) {
    std::string wrapped = LosslessJSONValueCodec::encode(JSONObject{{key, value}}, true);
    const std::string_view text(wrapped);
    constexpr std::string_view kOpening = "{\n";
    constexpr std::string_view kClosing = "\n}";
    if (!text.starts_with(kOpening) || text.compare(kOpening.size(), head.size(), head) != 0 ||
        !text.ends_with(kClosing) ||
        text.size() < kOpening.size() + head.size() + kClosing.size()) {
        return std::nullopt;
    }
    return std::string(text.substr(kOpening.size() + head.size(),
                                   text.size() - kOpening.size() - head.size() - kClosing.size()));
}

// The encoding made from the earlier one, with its members and which of them were copied.
struct EncodingFromEarlier {
    // Shared from the start: `members` point into it.
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    std::vector<PrettyMember> members;
    std::vector<bool> copied;
};

std::optional<EncodingFromEarlier> encodeFromEarlier(const SceneDocument& document,
                                                     const SceneDocument& earlier,
                                                     std::string_view earlierEncoding) {
    SceneDocumentCodec().validate(document, SceneDocumentCodec::IdentityContext::libraryProject);
    const JSONValue current = document.toJSON();
    const JSONValue before = earlier.toJSON();
    const auto members = CompactDocumentText::topLevelMembers(earlierEncoding);
    if (!current.isObject() || !before.isObject() || !members ||
        members->size() != current.object()->size() || members->size() != before.object()->size()) {
        return std::nullopt;
    }

    // The same keys in both documents (each key of the earlier text is in both objects, and the
    // sizes agree), so the codec writes them in the earlier text's order.
    std::vector<std::optional<std::string>> changed(members->size());
    std::size_t size = earlierEncoding.size();
    for (std::size_t index = 0; index < members->size(); ++index) {
        const PrettyMember& member = (*members)[index];
        const std::string key(member.key);
        const JSONValue* now = current.object()->find(key);
        const JSONValue* then = before.object()->find(key);
        if (now == nullptr || then == nullptr) {
            return std::nullopt;
        }
        if (!sameTokens(*now, *then, 1)) {
            changed[index] = memberValueText(key, *now, member.head);
            if (!changed[index]) {
                return std::nullopt;
            }
            size = size - member.value.size() + changed[index]->size();
        }
    }
    if (size > SceneDocumentCodec::kMaximumDocumentBytes) {
        return std::nullopt;
    }

    EncodingFromEarlier encoding;
    std::string& bytes = *encoding.bytes;
    bytes.reserve(size);
    bytes.append("{\n");
    // Where each member's head and value start in `bytes`, made views once `bytes` is complete.
    std::vector<std::size_t> starts;
    starts.reserve(members->size() * 2);
    for (std::size_t index = 0; index < members->size(); ++index) {
        const PrettyMember& member = (*members)[index];
        starts.push_back(bytes.size());
        bytes.append(member.head);
        starts.push_back(bytes.size());
        bytes.append(changed[index] ? std::string_view(*changed[index]) : member.value);
        bytes.append(index + 1 < members->size() ? ",\n" : "\n}");
    }
    const std::string_view text(bytes);
    encoding.members.reserve(members->size());
    encoding.copied.reserve(members->size());
    for (std::size_t index = 0; index < members->size(); ++index) {
        const PrettyMember& member = (*members)[index];
        const std::size_t head = starts[2 * index];
        const std::size_t value = starts[2 * index + 1];
        const std::size_t valueSize = changed[index] ? changed[index]->size() : member.value.size();
        encoding.members.push_back({text.substr(head, member.head.size()),
                                    text.substr(head + 3, member.key.size()),
                                    text.substr(value, valueSize)});
        encoding.copied.push_back(!changed[index]);
    }
    return encoding;
}

}  // namespace

std::string ProjectDocumentEncoder::encode(const SceneDocument& document,
                                           const SceneDocument& earlier,
                                           std::string_view earlierEncoding) {
    try {
        if (auto encoding = encodeFromEarlier(document, earlier, earlierEncoding)) {
            return std::move(*encoding->bytes);
        }
    } catch (...) {
        // The codec reports the failure as its own below.
    }
    return SceneDocumentCodec().encode(document);
}

ProjectDocumentEncoder::Encoding ProjectDocumentEncoder::encodeWithCompactText(
    const SceneDocument& document, const SceneDocument& earlier,
    const CompactDocumentText& earlierText) {
    std::optional<EncodingFromEarlier> fromEarlier;
    try {
        fromEarlier = encodeFromEarlier(document, earlier, *earlierText.encoding());
    } catch (...) {
        // The codec reports the failure as its own below.
    }
    Encoding encoding;
    if (!fromEarlier) {
        encoding.bytes = std::make_shared<const std::string>(SceneDocumentCodec().encode(document));
        encoding.compact = CompactDocumentText::of(encoding.bytes);
        return encoding;
    }
    encoding.bytes = fromEarlier->bytes;
    encoding.compact = CompactDocumentText::following(encoding.bytes, fromEarlier->members,
                                                      fromEarlier->copied, earlierText);
    return encoding;
}

}  // namespace mirel::repository

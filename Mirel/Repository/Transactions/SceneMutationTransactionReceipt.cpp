/*
 * Turns a transaction receipt into JSON and back, so that a stored receipt can be read again.
 * Writing and reading mirror each other: both use the same member names and the same two state
 * words, so a change on one side needs its match on the other. The response payload travels as
 * padded Base64 text, because a JSON string can't hold arbitrary bytes. Unknown state words and
 * malformed Base64 are refused as corrupted data, each with the path of the member at fault.
 */
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::repository {

using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

namespace {

// The position of a character is its 6-bit value: 'A' is 0, '/' is 63. Encoding indexes it and
// decoding searches it, so the order is part of the stored format.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for a character outside the alphabet, which includes '='; padding must therefore be
// handled before this is called.
int base64Value(char c) {
    const std::size_t index = kAlphabet.find(c);
    return index == std::string_view::npos ? -1 : static_cast<int>(index);
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    while (index + 3 <= bytes.size()) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into its
        // neighbours' bits.
        const unsigned value = (static_cast<unsigned char>(bytes[index]) << 16) |
                               (static_cast<unsigned char>(bytes[index + 1]) << 8) |
                               static_cast<unsigned char>(bytes[index + 2]);
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += kAlphabet[(value >> 6) & 63];
        text += kAlphabet[value & 63];
        index += 3;
    }
    const std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        // One or two bytes are left, placed at the top of the 24 bits with zeros below. "Ma"
        // becomes "TWE=" and "M" becomes "TQ==".
        unsigned value = static_cast<unsigned char>(bytes[index]) << 16;
        if (rest == 2) {
            value |= static_cast<unsigned char>(bytes[index + 1]) << 8;
        }
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += rest == 2 ? kAlphabet[(value >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Strict about form: whitespace, missing padding or a foreign character gives nullopt. Empty text
// is valid and gives an empty string, so callers must test the optional and not the content.
std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int offset = 0; offset < 4; ++offset) {
            const char c = text[index + offset];
            // Padding counts only in the last two places of the final group; elsewhere '=' falls
            // through to the lookup and is refused.
            if (c == '=' && last && offset >= 2) {
                values[offset] = 0;
                ++padding;
                continue;
            }
            // Refuses a character after padding, as in "TQ=E".
            if (padding > 0) {
                return std::nullopt;
            }
            values[offset] = base64Value(c);
            if (values[offset] < 0) {
                return std::nullopt;
            }
        }
        const unsigned value =
            (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
            (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        bytes += static_cast<char>((value >> 16) & 0xFF);
        // Each '=' stands for one byte fewer: "TWE=" yields two bytes, "TQ==" one.
        if (padding < 2) {
            bytes += static_cast<char>((value >> 8) & 0xFF);
        }
        if (padding < 1) {
            bytes += static_cast<char>(value & 0xFF);
        }
    }
    return bytes;
}

std::string_view toString(SceneMutationReceiptState state) {
    return state == SceneMutationReceiptState::prepared ? "prepared" : "committed";
}

// Parses without judging: the format version and the fingerprints are taken as stored and compared
// with nothing here.
SceneMutationTransactionReceipt SceneMutationTransactionReceipt::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneMutationTransactionReceipt receipt;
    receipt.formatVersion = reader.int64("formatVersion");
    const std::string state = reader.string("state");
    if (state == "prepared") {
        receipt.state = SceneMutationReceiptState::prepared;
    } else if (state == "committed") {
        receipt.state = SceneMutationReceiptState::committed;
    } else {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("state"),
                                  "Cannot initialize from an unknown raw value.");
    }
    receipt.key =
        scene::SceneMutationTransactionKey::fromJSON(reader.value("key"), reader.pathFor("key"));
    receipt.requestFingerprint = reader.string("requestFingerprint");
    receipt.previousDocumentFingerprint = reader.string("previousDocumentFingerprint");
    receipt.committedDocumentFingerprint = reader.string("committedDocumentFingerprint");
    receipt.result = scene::SceneMutationTransactionResult::fromJSON(reader.value("result"),
                                                                     reader.pathFor("result"));
    auto payload = decodeBase64(reader.string("responsePayload"));
    if (!payload) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("responsePayload"),
                                  "Encountered Data is not valid Base64.");
    }
    receipt.responsePayload = std::move(*payload);
    receipt.responsePayloadFingerprint = reader.string("responsePayloadFingerprint");
    // Kept as raw JSON, so it is written back without being interpreted.
    if (const JSONValue* media = reader.optionalValue("mediaRecovery")) {
        receipt.mediaRecovery = *media;
    }
    // Optional whatever the state is; code that needs the document must check for it.
    if (const JSONValue* document = reader.optionalValue("preparedDocument")) {
        receipt.preparedDocument =
            scene::SceneDocument::fromJSON(*document, reader.pathFor("preparedDocument"));
    }
    return receipt;
}

JSONValue SceneMutationTransactionReceipt::toJSON() const {
    JSONObject object;
    object.set("formatVersion", JSONValue::integer(formatVersion));
    object.set("state", std::string(toString(state)));
    object.set("key", key.toJSON());
    object.set("requestFingerprint", requestFingerprint);
    object.set("previousDocumentFingerprint", previousDocumentFingerprint);
    object.set("committedDocumentFingerprint", committedDocumentFingerprint);
    object.set("result", result.toJSON());
    object.set("responsePayload", encodeBase64(responsePayload));
    object.set("responsePayloadFingerprint", responsePayloadFingerprint);
    // Absent optional members are left out, not written as null.
    if (mediaRecovery) {
        object.set("mediaRecovery", *mediaRecovery);
    }
    if (preparedDocument) {
        object.set("preparedDocument", preparedDocument->toJSON());
    }
    return object;
}

}  // namespace mirel::repository

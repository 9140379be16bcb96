/*
 * Converts request receipts to and from JSON, along with the raw texts of their kind and state.
 * One set of texts serves both directions, so what toJSON writes, fromJSON can read back. Reading
 * stops at the first bad key by throwing, with the key's path in the failure; legacy receipts can
 * only be read.
 */
#include "Mirel/Repository/Library/RequestReceipt.h"

#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::repository {

using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

namespace {

// These texts are stored in receipts, so changing one makes existing receipts with it unreadable.
// A new kind needs a row and a larger size; without its row, toString gives an empty text.
constexpr std::array<std::pair<RequestKind, std::string_view>, 6> kKinds{{
    {RequestKind::createBlank, "create_blank"},
    {RequestKind::createFromDevice, "create_from_device"},
    {RequestKind::createFromSceneResource, "create_from_scene_resource"},
    {RequestKind::createFromTemplate, "create_from_template"},
    {RequestKind::importCopy, "import_copy"},
    {RequestKind::moveToTrash, "move_to_trash"},
}};

constexpr std::string_view kPending = "pending";
constexpr std::string_view kCommitted = "committed";

JSONDecodingFailure unknownRawValue(const JSONRecordReader& reader, std::string_view key) {
    return JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                               "Cannot initialize from an unknown raw value.");
}

}  // namespace

std::string_view toString(RequestKind kind) {
    for (const auto& [value, text] : kKinds) {
        if (value == kind) {
            return text;
        }
    }
    // Reached only for a kind that has no row in the table.
    return {};
}

std::optional<RequestKind> requestKindFromString(std::string_view text) {
    for (const auto& [value, raw] : kKinds) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view toString(RequestReceiptState state) {
    return state == RequestReceiptState::pending ? kPending : kCommitted;
}

std::optional<RequestReceiptState> requestReceiptStateFromString(std::string_view text) {
    if (text == kPending) {
        return RequestReceiptState::pending;
    }
    if (text == kCommitted) {
        return RequestReceiptState::committed;
    }
    return std::nullopt;
}

RequestReceipt RequestReceipt::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    RequestReceipt receipt;
    receipt.formatVersion = reader.optionalInt64("formatVersion");
    // An absent state stays empty, so isPending is false for it, but an unknown text is an error
    // and is not treated as absent.
    if (auto state = reader.optionalString("state")) {
        receipt.state = requestReceiptStateFromString(*state);
        if (!receipt.state) {
            throw unknownRawValue(reader, "state");
        }
    }
    auto kind = requestKindFromString(reader.string("kind"));
    if (!kind) {
        throw unknownRawValue(reader, "kind");
    }
    receipt.kind = *kind;
    receipt.fingerprint = reader.string("fingerprint");
    // Passing the extended path lets a failure inside the result name its full place in the
    // receipt.
    receipt.result =
        scene::ProjectCreationResult::fromJSON(reader.value("result"), reader.pathFor("result"));
    return receipt;
}

JSONValue RequestReceipt::toJSON() const {
    JSONObject object;
    // Absent optionals leave their key out instead of getting a default, so kFormatVersion is
    // written only if the caller has set it.
    if (formatVersion) {
        object.set("formatVersion", JSONValue::integer(*formatVersion));
    }
    if (state) {
        object.set("state", std::string(toString(*state)));
    }
    object.set("kind", std::string(toString(kind)));
    object.set("fingerprint", fingerprint);
    object.set("result", result.toJSON());
    return object;
}

// The kind stays raw text here, so a kind missing from the table does not make a legacy receipt
// fail.
LegacyRequestReceipt LegacyRequestReceipt::fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    LegacyRequestReceipt receipt;
    receipt.kind = reader.string("kind");
    receipt.fingerprint = reader.string("fingerprint");
    // The nested reader carries its own path, so missing keys below are reported under "result".
    JSONRecordReader result = reader.object("result");
    receipt.result.summary =
        scene::ProjectLibrarySummary::fromJSON(result.value("summary"), result.pathFor("summary"));
    receipt.result.requestID = result.string("requestID");
    receipt.result.createdNewCopy = result.boolean("createdNewCopy");
    return receipt;
}

}  // namespace mirel::repository

/*
 * Converts the community QR code records to and from JSON and computes their hashes. The load
 * result nests the code record and hands that part to the code's own fromJSON, toJSON and hash.
 * Both records write dates with dateText and read them with readDate, so those two must stay in
 * step. A malformed value ends the whole decoding with an exception, so no half-filled record is
 * returned.
 */
#include "Mirel/Account/Service/CommunityQRCodeRecords.h"

#include <QByteArray>

#include <cstdio>

#include <chrono>
#include <functional>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::account {

namespace {

using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// Being noreturn, it lets callers use a value right after the check, as readDate does when it
// dereferences its optional.
[[noreturn]] void corrupted(const JSONRecordReader& reader, std::string_view key) {
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                              "Unknown or malformed value.");
}

// ISO 8601 with nanoseconds, so that a date survives the round trip exactly.
std::string dateText(AccountTime time) {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    // Rounds down rather than toward zero, so the fraction stays within 0 to 999999999 for times
    // before 1970 too. With nanos = -1 the division gives second -1, and the fraction becomes -1 +
    // 1000000000 = 999999999.
    const auto seconds = std::chrono::system_clock::time_point(
        std::chrono::seconds(nanos >= 0 ? nanos / 1000000000 : (nanos - 999999999) / 1000000000));
    const long long fraction =
        nanos -
        std::chrono::duration_cast<std::chrono::nanoseconds>(seconds.time_since_epoch()).count();
    std::string text = support::formatISO8601(seconds);  // "...Z"
    // Room for the dot, nine digits and the terminating null, eleven characters in all.
    char digits[12];
    // The zero padding keeps the place value: 5000000 nanoseconds become ".005000000".
    std::snprintf(digits, sizeof digits, ".%09lld", fraction);
    // Goes in before the last character, which relies on formatISO8601 ending the text with the
    // single letter Z.
    text.insert(text.size() - 1, digits);
    return text;
}

// Splits off the fraction, parses the rest as whole seconds and adds the two.
// "2024-05-01T10:00:00.25Z" gives the fraction "25", padded to 250000000 nanoseconds, and the
// whole "2024-05-01T10:00:00Z". Text without a dot goes to parseISO8601 as it stands.
AccountTime readDate(const JSONRecordReader& reader, std::string_view key) {
    const std::string text = reader.string(key);
    const std::size_t dot = text.find('.');
    const std::size_t zone = text.find_first_of("Z+", dot == std::string::npos ? 0 : dot);
    std::string whole = text;
    long long nanos = 0;
    // At least one character must stand between dot and zone; otherwise the text is left unsplit
    // and parseISO8601 decides on it.
    if (dot != std::string::npos && zone != std::string::npos && zone > dot + 1) {
        std::string fraction = text.substr(dot + 1, zone - dot - 1);
        // Pads on the right, so "5" means half a second, and cuts digits after the ninth without
        // rounding.
        fraction.resize(9, '0');
        // Checking first means stoll sees exactly nine digits, so it can neither throw nor
        // overflow.
        for (char digit : fraction) {
            if (digit < '0' || digit > '9') {
                corrupted(reader, key);
            }
        }
        nanos = std::stoll(fraction);
        whole = text.substr(0, dot) + text.substr(zone);
    }
    const std::optional<AccountTime> seconds = support::parseISO8601(whole);
    if (!seconds) {
        corrupted(reader, key);
    }
    return *seconds +
           std::chrono::duration_cast<AccountTime::duration>(std::chrono::nanoseconds(nanos));
}

// Mixes the running seed into itself, so the result depends on the order of the calls. Equal
// records hash equally because each hash() feeds its fields in one fixed order.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// std::hash may give other values in another library build, so these hashes are for use in memory
// and not for storing.
std::size_t hashOf(const std::string& text) {
    return std::hash<std::string>{}(text);
}

std::size_t hashOf(AccountTime time) {
    return std::hash<long long>{}(time.time_since_epoch().count());
}

}  // namespace

// Whatever is not network becomes "last_valid_cache", so a new enumerator needs its own branch
// here and in the function below.
std::string_view toString(CommunityQRCodeSource source) {
    return source == CommunityQRCodeSource::network ? "network" : "last_valid_cache";
}

std::optional<CommunityQRCodeSource> communityQRCodeSourceFromString(std::string_view text) {
    if (text == "network") {
        return CommunityQRCodeSource::network;
    }
    if (text == "last_valid_cache") {
        return CommunityQRCodeSource::lastValidCache;
    }
    return std::nullopt;
}

std::size_t CommunityQRCode::hash() const {
    std::size_t seed = 0;
    combine(seed, hashOf(id));
    combine(seed, hashOf(imageData));
    combine(seed, hashOf(contentType));
    // The 1 or 0 for presence keeps the slots apart: a title "A" alone feeds 1, hash, 0, while a
    // subtitle "A" alone feeds 0, 1, hash.
    for (const auto& optional : {title, subtitle}) {
        combine(seed, optional ? 1 : 0);
        if (optional) {
            combine(seed, hashOf(*optional));
        }
    }
    combine(seed, hashOf(updatedAt));
    combine(seed, hashOf(validUntil));
    combine(seed, hashOf(std::string(toString(source))));
    return seed;
}

CommunityQRCode CommunityQRCode::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    CommunityQRCode code;
    code.id = reader.string("id");
    const QByteArray encoded = QByteArray::fromStdString(reader.string("imageData"));
    // Qt's default decoding skips illegal characters and would give shortened bytes; aborting
    // turns such text into a failure instead.
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        corrupted(reader, "imageData");
    }
    code.imageData = decoded.decoded.toStdString();
    code.contentType = reader.string("contentType");
    code.title = reader.optionalString("title");
    code.subtitle = reader.optionalString("subtitle");
    code.updatedAt = readDate(reader, "updatedAt");
    code.validUntil = readDate(reader, "validUntil");
    const std::optional<CommunityQRCodeSource> source =
        communityQRCodeSourceFromString(reader.string("source"));
    // An unknown source fails the record rather than falling back to the member's default of
    // network.
    if (!source) {
        corrupted(reader, "source");
    }
    code.source = *source;
    return code;
}

JSONValue CommunityQRCode::toJSON() const {
    JSONObject object{
        {"id", JSONValue(id)},
        {"imageData", JSONValue(QByteArray::fromStdString(imageData).toBase64().toStdString())},
        {"contentType", JSONValue(contentType)}};
    if (title) {
        object.set("title", JSONValue(*title));
    }
    if (subtitle) {
        object.set("subtitle", JSONValue(*subtitle));
    }
    object.set("updatedAt", JSONValue(dateText(updatedAt)));
    object.set("validUntil", JSONValue(dateText(validUntil)));
    object.set("source", JSONValue(toString(source)));
    return JSONValue(std::move(object));
}

std::size_t LoadCommunityQRCodeResult::hash() const {
    std::size_t seed = std::hash<bool>{}(isEnabled);
    combine(seed, qrCode ? 1 : 0);
    if (qrCode) {
        combine(seed, qrCode->hash());
    }
    combine(seed, hashOf(fetchedAt));
    return seed;
}

LoadCommunityQRCodeResult LoadCommunityQRCodeResult::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    LoadCommunityQRCodeResult result;
    result.isEnabled = reader.boolean("isEnabled");
    // An absent code leaves qrCode empty, but one that is present and malformed fails the whole
    // result.
    if (const JSONValue* code = reader.optionalValue("qrCode")) {
        result.qrCode = CommunityQRCode::fromJSON(*code);
    }
    result.fetchedAt = readDate(reader, "fetchedAt");
    return result;
}

JSONValue LoadCommunityQRCodeResult::toJSON() const {
    JSONObject object{{"isEnabled", JSONValue(isEnabled)}};
    if (qrCode) {
        object.set("qrCode", qrCode->toJSON());
    }
    object.set("fetchedAt", JSONValue(dateText(fetchedAt)));
    return JSONValue(std::move(object));
}

}  // namespace mirel::account

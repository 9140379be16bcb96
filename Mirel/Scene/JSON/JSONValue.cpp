#include "Mirel/Scene/JSON/JSONValue.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

constexpr std::int64_t kMaximumExactInteger = std::int64_t{1} << 53;
constexpr int kMaximumRestoreDepth = 256;

std::size_t mix(std::size_t seed, std::size_t value) {
    // splitmix64 finaliser over the combined value: cheap and well distributed.
    std::uint64_t z = seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(z ^ (z >> 31));
}

// The exact integral value of a number token, or nothing when it is not integral or not in int64.
std::optional<std::int64_t> exactIntegerOfToken(std::string_view token) {
    bool negative = false;
    std::size_t index = 0;
    if (index < token.size() && token[index] == '-') {
        negative = true;
        ++index;
    }
    std::string digits;
    std::int64_t exponent = 0;
    while (index < token.size() && token[index] >= '0' && token[index] <= '9') {
        digits += token[index++];
    }
    if (index < token.size() && token[index] == '.') {
        ++index;
        while (index < token.size() && token[index] >= '0' && token[index] <= '9') {
            digits += token[index++];
            --exponent;
        }
    }
    if (index < token.size() && (token[index] == 'e' || token[index] == 'E')) {
        ++index;
        bool exponentNegative = false;
        if (index < token.size() && (token[index] == '+' || token[index] == '-')) {
            exponentNegative = token[index] == '-';
            ++index;
        }
        std::int64_t written = 0;
        while (index < token.size() && token[index] >= '0' && token[index] <= '9') {
            if (written < 1'000'000) {
                written = written * 10 + (token[index] - '0');
            }
            ++index;
        }
        exponent += exponentNegative ? -written : written;
    }
    if (index != token.size()) {
        return std::nullopt;
    }
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        return 0;
    }
    digits.erase(0, firstNonZero);
    while (exponent < 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0 || static_cast<std::int64_t>(digits.size()) + exponent > 19) {
        return std::nullopt;
    }
    // At most 19 digits, so the magnitude stays below 10^19 < 2^64.
    std::uint64_t magnitude = 0;
    for (char digit : digits) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    for (std::int64_t step = 0; step < exponent; ++step) {
        magnitude *= 10;
    }
    constexpr std::uint64_t kLargestMagnitude = std::uint64_t{1} << 63;
    if (negative) {
        if (magnitude > kLargestMagnitude) {
            return std::nullopt;
        }
        return magnitude == kLargestMagnitude ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude >= kLargestMagnitude) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

JSONValue::JSONValue(JSONObject object)
    : storage_(std::make_shared<const JSONObject>(std::move(object))) {}

JSONValue::JSONValue(JSONArray array)
    : storage_(std::make_shared<const JSONArray>(std::move(array))) {}

JSONValue JSONValue::integer(std::int64_t value) {
    if (value >= -kMaximumExactInteger && value <= kMaximumExactInteger) {
        return JSONValue(static_cast<double>(value));
    }
    return signedInteger(value);
}

JSONValue JSONValue::unsignedInteger(std::uint64_t value) {
    return JSONValue(Storage(value));
}

JSONValue JSONValue::signedInteger(std::int64_t value) {
    return JSONValue(Storage(value));
}

JSONValue JSONValue::rawNumber(std::string token) {
    return JSONValue(Storage(RawNumber{std::move(token)}));
}

bool JSONValue::isNumeric() const {
    switch (kind()) {
        case Kind::number:
        case Kind::signedInteger:
        case Kind::unsignedInteger:
        case Kind::rawNumber:
            return true;
        default:
            return false;
    }
}

const JSONObject* JSONValue::object() const {
    const auto* payload = std::get_if<std::shared_ptr<const JSONObject>>(&storage_);
    return payload ? payload->get() : nullptr;
}

const JSONArray* JSONValue::array() const {
    const auto* payload = std::get_if<std::shared_ptr<const JSONArray>>(&storage_);
    return payload ? payload->get() : nullptr;
}

const std::string* JSONValue::string() const {
    return std::get_if<std::string>(&storage_);
}

std::optional<bool> JSONValue::boolean() const {
    if (const bool* payload = std::get_if<bool>(&storage_)) {
        return *payload;
    }
    return std::nullopt;
}

std::optional<double> JSONValue::number() const {
    if (const double* payload = std::get_if<double>(&storage_)) {
        return *payload;
    }
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::signedIntegerPayload() const {
    if (const auto* payload = std::get_if<std::int64_t>(&storage_)) {
        return *payload;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> JSONValue::unsignedIntegerPayload() const {
    if (const auto* payload = std::get_if<std::uint64_t>(&storage_)) {
        return *payload;
    }
    return std::nullopt;
}

const std::string* JSONValue::rawNumberToken() const {
    const auto* payload = std::get_if<RawNumber>(&storage_);
    return payload ? &payload->token : nullptr;
}

std::optional<double> JSONValue::doubleValue() const {
    switch (kind()) {
        case Kind::number:
            return std::get<double>(storage_);
        case Kind::signedInteger:
            return static_cast<double>(std::get<std::int64_t>(storage_));
        case Kind::unsignedInteger:
            return static_cast<double>(std::get<std::uint64_t>(storage_));
        case Kind::rawNumber: {
            const std::string& token = std::get<RawNumber>(storage_).token;
            double value = 0;
            const auto [end, error] =
                std::from_chars(token.data(), token.data() + token.size(), value);
            if (error != std::errc() || end != token.data() + token.size() ||
                !std::isfinite(value)) {
                return std::nullopt;
            }
            return value;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::int64_t> JSONValue::int64Value() const {
    switch (kind()) {
        case Kind::number: {
            const double value = std::get<double>(storage_);
            // 2^63 is exactly representable; the valid range is [-2^63, 2^63).
            if (!std::isfinite(value) || std::trunc(value) != value ||
                value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        case Kind::signedInteger:
            return std::get<std::int64_t>(storage_);
        case Kind::unsignedInteger: {
            const std::uint64_t value = std::get<std::uint64_t>(storage_);
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        case Kind::rawNumber:
            return exactIntegerOfToken(std::get<RawNumber>(storage_).token);
        default:
            return std::nullopt;
    }
}

JSONValue JSONValue::restoringRawNumbers(std::string_view sentinel, int depth) const {
    if (depth > kMaximumRestoreDepth) {
        throw JSONEncodingFailure("JSON nesting is too deep.");
    }
    switch (kind()) {
        case Kind::string: {
            const std::string& text = std::get<std::string>(storage_);
            if (!text.starts_with(sentinel)) {
                return *this;
            }
            std::string token = text.substr(sentinel.size());
            if (!LosslessJSONValueCodec::isValidNumberToken(token)) {
                throw JSONEncodingFailure("Invalid preserved JSON number.");
            }
            return rawNumber(std::move(token));
        }
        case Kind::array: {
            JSONArray restored;
            restored.reserve(array()->size());
            for (const JSONValue& element : *array()) {
                restored.push_back(element.restoringRawNumbers(sentinel, depth + 1));
            }
            return JSONValue(std::move(restored));
        }
        case Kind::object: {
            std::vector<JSONObject::Member> restored;
            restored.reserve(object()->size());
            for (const auto& [key, member] : *object()) {
                restored.emplace_back(key, member.restoringRawNumbers(sentinel, depth + 1));
            }
            return JSONValue(JSONObject::fromSortedUniqueMembers(std::move(restored)));
        }
        default:
            return *this;
    }
}

std::size_t JSONValue::hash() const {
    std::size_t seed = mix(0, storage_.index());
    switch (kind()) {
        case Kind::object: {
            // Members are combined order-independently, as equality ignores member order.
            std::size_t combined = 0;
            for (const auto& [key, member] : *object()) {
                combined += mix(std::hash<std::string>()(key), member.hash());
            }
            return mix(seed, combined);
        }
        case Kind::array:
            seed = mix(seed, array()->size());
            for (const JSONValue& element : *array()) {
                seed = mix(seed, element.hash());
            }
            return seed;
        case Kind::string:
            return mix(seed, std::hash<std::string>()(std::get<std::string>(storage_)));
        case Kind::number: {
            double value = std::get<double>(storage_);
            if (value == 0) {
                value = 0;  // folds -0 into +0, as they compare equal
            }
            return mix(seed, std::bit_cast<std::uint64_t>(value));
        }
        case Kind::signedInteger:
            return mix(seed, static_cast<std::size_t>(std::get<std::int64_t>(storage_)));
        case Kind::unsignedInteger:
            return mix(seed, static_cast<std::size_t>(std::get<std::uint64_t>(storage_)));
        case Kind::rawNumber:
            return mix(seed, std::hash<std::string>()(std::get<RawNumber>(storage_).token));
        case Kind::boolean:
            return mix(seed, std::get<bool>(storage_) ? 1 : 0);
        case Kind::null:
            return seed;
    }
    return seed;
}

bool operator==(const JSONValue& lhs, const JSONValue& rhs) {
    if (lhs.storage_.index() != rhs.storage_.index()) {
        return false;
    }
    switch (lhs.kind()) {
        case JSONValue::Kind::object:
            return lhs.object() == rhs.object() || *lhs.object() == *rhs.object();
        case JSONValue::Kind::array: {
            if (lhs.array() == rhs.array()) {
                return true;
            }
            return *lhs.array() == *rhs.array();
        }
        case JSONValue::Kind::string:
            return std::get<std::string>(lhs.storage_) == std::get<std::string>(rhs.storage_);
        case JSONValue::Kind::number:
            return std::get<double>(lhs.storage_) == std::get<double>(rhs.storage_);
        case JSONValue::Kind::signedInteger:
            return std::get<std::int64_t>(lhs.storage_) == std::get<std::int64_t>(rhs.storage_);
        case JSONValue::Kind::unsignedInteger:
            return std::get<std::uint64_t>(lhs.storage_) == std::get<std::uint64_t>(rhs.storage_);
        case JSONValue::Kind::rawNumber:
            return std::get<JSONValue::RawNumber>(lhs.storage_).token ==
                   std::get<JSONValue::RawNumber>(rhs.storage_).token;
        case JSONValue::Kind::boolean:
            return std::get<bool>(lhs.storage_) == std::get<bool>(rhs.storage_);
        case JSONValue::Kind::null:
            return true;
    }
    return false;
}

namespace {

struct MemberKeyLess {
    bool operator()(const JSONObject::Member& member, std::string_view key) const {
        return std::string_view(member.first) < key;
    }
};

}  // namespace

JSONObject::JSONObject(std::initializer_list<Member> members) : members_(members) {
    // A stable sort keeps equal keys in their written order, so the last of them is the one kept.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const Member& lhs, const Member& rhs) { return lhs.first < rhs.first; });
    const auto kept =
        std::unique(members_.rbegin(), members_.rend(),
                    [](const Member& lhs, const Member& rhs) { return lhs.first == rhs.first; });
    members_.erase(members_.begin(), kept.base());
}

const JSONValue* JSONObject::find(std::string_view key) const {
    const auto position = std::lower_bound(members_.begin(), members_.end(), key, MemberKeyLess{});
    if (position == members_.end() || position->first != key) {
        return nullptr;
    }
    return &position->second;
}

const JSONValue& JSONObject::at(std::string_view key) const {
    if (const JSONValue* value = find(key)) {
        return *value;
    }
    throw std::out_of_range("JSON object has no member " + std::string(key));
}

void JSONObject::set(std::string key, JSONValue value) {
    const auto position = std::lower_bound(members_.begin(), members_.end(), key, MemberKeyLess{});
    if (position != members_.end() && position->first == key) {
        position->second = std::move(value);
        return;
    }
    members_.emplace(position, std::move(key), std::move(value));
}

bool JSONObject::erase(std::string_view key) {
    const auto position = std::lower_bound(members_.begin(), members_.end(), key, MemberKeyLess{});
    if (position == members_.end() || position->first != key) {
        return false;
    }
    members_.erase(position);
    return true;
}

JSONObject JSONObject::fromSortedUniqueMembers(std::vector<Member> members) {
    JSONObject object;
    object.members_ = std::move(members);
    return object;
}

bool operator==(const JSONObject& lhs, const JSONObject& rhs) {
    return lhs.members_ == rhs.members_;
}

}  // namespace mirel::scene

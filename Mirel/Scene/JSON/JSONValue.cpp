/*
 * Stores JSON trees as eight-byte values, and implements the object and array containers that fill
 * them. Scalars sit directly in the value's bits, while strings, large integers, raw number tokens
 * and containers sit in counted blocks that JSONTreeBuilder creates and releases and that the
 * accessors here read through the tag. A container either owns its storage or is a view of a
 * block's storage, and its capacity field tells which. Copying or moving out of a view therefore
 * copies the elements and leaves the block whole. Object lookups, edits and comparisons all rely
 * on members staying sorted by key without duplicates.
 */
#include "Mirel/Scene/JSON/JSONValue.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONTreeBuilder.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

// Up to 2^53 every integer has its own double. Beyond it they start to merge: 2^53 + 1 would round
// to 2^53, so integer() switches to an exact 64-bit payload there.
constexpr std::int64_t kMaximumExactInt64 = std::int64_t{1} << 53;
// Bounds the recursion of restoringRawNumbers(), so that a deeply nested tree ends in an exception
// and not in an exhausted stack.
constexpr int kMaximumRestoreDepth = 256;

// The seed enters both shifted and unshifted, so the two arguments are not interchangeable. hash()
// relies on this to make the order of array elements count.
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
            // Stops accumulating once the value has seven digits, so a very long exponent cannot
            // overflow. What remains is still far beyond the 19-digit limit tested below. The
            // digits are consumed all the same, because the end-of-token check needs the index to
            // advance.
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
    // Zero is answered before the exponent is looked at, so 0e999 gives 0 and is not rejected by
    // the size limit below. A negative zero also becomes plain 0.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        return 0;
    }
    digits.erase(0, firstNonZero);
    // Each trailing zero cancels one negative power of ten. If the exponent is still negative
    // afterwards, a real fraction is left: 1.5 ends as 15 with exponent -1 and gives nothing.
    while (exponent < 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    // The sum is the number of digits of the written-out integer. 1e18 has 1 + 18 = 19 and goes on
    // to the range check, while 1e19 has 20 and stops here. This also keeps the multiplication
    // loop below short.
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
    // The negative range reaches one further than the positive one, so a magnitude of exactly 2^63
    // is valid only with a minus sign. It is returned as a constant because negating it as an
    // int64 would overflow.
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

JSONValue::JSONValue(std::string text) : JSONValue(JSONTreeBuilder::string(std::move(text))) {}

// The view's characters are copied, so the text behind it need not outlive the value.
JSONValue::JSONValue(std::string_view text) : JSONValue(std::string(text)) {}

JSONValue::JSONValue(JSONObject object)
    : JSONValue(JSONTreeBuilder::object(object.members_, nullptr, object.size_)) {}

JSONValue::JSONValue(JSONArray array) : JSONValue(JSONTreeBuilder::array(std::move(array))) {}

// The reference count is not raised here: the new value takes over a reference that the caller
// already holds, and its destructor gives that one back. An address with any of its top 16 bits
// set would corrupt the tag, hence the check before the two are combined.
JSONValue JSONValue::fromBlock(std::uint64_t tag, const Block* block) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if ((address & ~kPayloadMask) != 0) {
        // User-space addresses fit 48 bits on every platform this runs on.
        std::abort();
    }
    JSONValue value;
    value.bits_ = (tag << kTagShift) | address;
    return value;
}

// Reached through release() only when the bits hold a block pointer. The tag goes along because
// the address alone does not tell which type of block it points to.
void JSONValue::releaseBlock() noexcept {
    JSONTreeBuilder::release(tag(), block());
}

JSONValue JSONValue::integer(std::int64_t value) {
    if (value >= -kMaximumExactInt64 && value <= kMaximumExactInt64) {
        return JSONValue(static_cast<double>(value));
    }
    return signedInteger(value);
}

JSONValue JSONValue::unsignedInteger(std::uint64_t value) {
    return JSONTreeBuilder::integer(value, false);
}

// The payload is kept as its unsigned bit pattern with a flag for signedness, so -1 is stored as
// 2^64 - 1 and signedIntegerPayload() casts it back.
JSONValue JSONValue::signedInteger(std::int64_t value) {
    return JSONTreeBuilder::integer(static_cast<std::uint64_t>(value), true);
}

JSONValue JSONValue::rawNumber(std::string token) {
    return JSONTreeBuilder::rawNumber(std::move(token), false);
}

// True does not promise that doubleValue() yields a result: a raw number such as 1e999 is numeric
// here but has no finite double.
bool JSONValue::isNumeric() const noexcept {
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

// The pointer leads into the shared block and nothing is copied. It stays valid while this value,
// or another copy of it, still holds that block.
const JSONObject* JSONValue::object() const noexcept {
    if (tag() != kObjectTag) {
        return nullptr;
    }
    return &static_cast<const JSONTreeBuilder::ObjectBlock*>(block())->object;
}

const JSONArray* JSONValue::array() const noexcept {
    if (tag() != kArrayTag) {
        return nullptr;
    }
    return &static_cast<const JSONTreeBuilder::ArrayBlock*>(block())->elements;
}

const std::string* JSONValue::string() const noexcept {
    if (tag() != kStringTag) {
        return nullptr;
    }
    return &static_cast<const JSONTreeBuilder::StringBlock*>(block())->text;
}

std::optional<bool> JSONValue::boolean() const noexcept {
    if (!isBool()) {
        return std::nullopt;
    }
    return bits_ == kTrueBits;
}

std::optional<double> JSONValue::number() const noexcept {
    // Every stored double lies below kNullBits. Negative infinity, 0xFFF0000000000000, is the
    // highest pattern that occurs, because the constructor replaces each NaN with a positive one.
    if (bits_ >= kNullBits) {
        return std::nullopt;
    }
    return std::bit_cast<double>(bits_);
}

std::optional<std::int64_t> JSONValue::signedIntegerPayload() const noexcept {
    if (tag() != kSignedTag) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(
        static_cast<const JSONTreeBuilder::IntegerBlock*>(block())->bits);
}

std::optional<std::uint64_t> JSONValue::unsignedIntegerPayload() const noexcept {
    if (tag() != kUnsignedTag) {
        return std::nullopt;
    }
    return static_cast<const JSONTreeBuilder::IntegerBlock*>(block())->bits;
}

const std::string* JSONValue::rawNumberToken() const noexcept {
    // Both tags report the same kind and use the same block type; they differ only in whether the
    // token has been checked, so either is accepted.
    if (tag() != kRawNumberTag && tag() != kCheckedRawNumberTag) {
        return nullptr;
    }
    return &static_cast<const JSONTreeBuilder::StringBlock*>(block())->text;
}

std::optional<double> JSONValue::doubleValue() const {
    switch (kind()) {
        case Kind::number:
            return *number();
        case Kind::signedInteger:
            return static_cast<double>(*signedIntegerPayload());
        case Kind::unsignedInteger:
            return static_cast<double>(*unsignedIntegerPayload());
        case Kind::rawNumber: {
            const std::string& token = *rawNumberToken();
            double value = 0;
            const auto [end, error] =
                std::from_chars(token.data(), token.data() + token.size(), value);
            // The whole token has to be consumed, so 12x gives nothing although its prefix parses.
            // A value too large for a double, such as 1e999, is reported through the error code.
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
            const double value = *number();
            // 2^63 is exactly representable; the valid range is [-2^63, 2^63).
            if (!std::isfinite(value) || std::trunc(value) != value ||
                value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        case Kind::signedInteger:
            return *signedIntegerPayload();
        case Kind::unsignedInteger: {
            const std::uint64_t value = *unsignedIntegerPayload();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        case Kind::rawNumber:
            return exactIntegerOfToken(*rawNumberToken());
        default:
            return std::nullopt;
    }
}

// Rebuilds the tree from the bottom up and leaves this value unchanged. The depth test comes
// before the look at the kind, so scalars count as a level too: with the root at 0, a value at
// depth 256 is still accepted and one at 257 throws.
JSONValue JSONValue::restoringRawNumbers(std::string_view sentinel, int depth) const {
    if (depth > kMaximumRestoreDepth) {
        throw JSONEncodingFailure("JSON nesting is too deep.");
    }
    switch (kind()) {
        case Kind::string: {
            const std::string& text = *string();
            if (!text.starts_with(sentinel)) {
                return *this;
            }
            std::string token = text.substr(sentinel.size());
            if (!LosslessJSONValueCodec::isValidNumberToken(token)) {
                throw JSONEncodingFailure("Invalid preserved JSON number.");
            }
            // The token has just passed validation, hence true here, whereas rawNumber() checks
            // nothing and passes false.
            return JSONTreeBuilder::rawNumber(std::move(token), true);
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
            // Only member values are converted. Keys are copied as they are, even if one starts
            // with the sentinel, so the members stay sorted and unique.
            for (const auto& [key, member] : *object()) {
                restored.emplace_back(key, member.restoringRawNumbers(sentinel, depth + 1));
            }
            return JSONTreeBuilder::object(restored.data(), nullptr, restored.size());
        }
        default:
            return *this;
    }
}

// Has to agree with operator==: values that compare equal must hash equally. The kind goes into
// the seed because equality never holds across kinds, so the double 1 and a raw number with the
// token 1 are different values.
std::size_t JSONValue::hash() const {
    const Kind valueKind = kind();
    std::size_t seed = mix(0, static_cast<std::size_t>(valueKind));
    switch (valueKind) {
        case Kind::object: {
            // Members are combined order-independently, as equality ignores member order.
            std::size_t combined = 0;
            for (const auto& [key, member] : *object()) {
                // Key and value are mixed together before the sum, so exchanging the values of two
                // keys changes the result even though addition ignores order.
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
            return mix(seed, std::hash<std::string>()(*string()));
        case Kind::number: {
            double value = *number();
            if (value == 0) {
                value = 0;  // folds -0 into +0, as they compare equal
            }
            return mix(seed, std::bit_cast<std::uint64_t>(value));
        }
        case Kind::signedInteger:
            return mix(seed, static_cast<std::size_t>(*signedIntegerPayload()));
        case Kind::unsignedInteger:
            return mix(seed, static_cast<std::size_t>(*unsignedIntegerPayload()));
        case Kind::rawNumber:
            return mix(seed, std::hash<std::string>()(*rawNumberToken()));
        case Kind::boolean:
            return mix(seed, *boolean() ? 1 : 0);
        case Kind::null:
            return seed;
    }
    return seed;
}

bool operator==(const JSONValue& lhs, const JSONValue& rhs) {
    const JSONValue::Kind kind = lhs.kind();
    // Numbers are not compared across representations. Raw numbers compare by text, so 1.0 and
    // 1.00 differ, and int64Value() or doubleValue() is the way to compare by magnitude.
    if (kind != rhs.kind()) {
        return false;
    }
    switch (kind) {
        case JSONValue::Kind::object:
            // Equal bits mean both values hold the same block, which spares a walk through the
            // whole subtree for shared copies.
            return lhs.bits_ == rhs.bits_ || *lhs.object() == *rhs.object();
        case JSONValue::Kind::array:
            return lhs.bits_ == rhs.bits_ || *lhs.array() == *rhs.array();
        case JSONValue::Kind::string:
            return lhs.bits_ == rhs.bits_ || *lhs.string() == *rhs.string();
        case JSONValue::Kind::number:
            // Compared as doubles and not as bits: -0 equals +0 although their bits differ, and
            // NaN does not equal itself although every NaN is stored with the same bits.
            return *lhs.number() == *rhs.number();
        case JSONValue::Kind::signedInteger:
        case JSONValue::Kind::unsignedInteger:
            return static_cast<const JSONTreeBuilder::IntegerBlock*>(lhs.block())->bits ==
                   static_cast<const JSONTreeBuilder::IntegerBlock*>(rhs.block())->bits;
        case JSONValue::Kind::rawNumber:
            return lhs.bits_ == rhs.bits_ || *lhs.rawNumberToken() == *rhs.rawNumberToken();
        case JSONValue::Kind::boolean:
        case JSONValue::Kind::null:
            return lhs.bits_ == rhs.bits_;
    }
    return false;
}

namespace {

// Byte order of keys, compared inline: keys are short, and a library call per step of a binary
// search costs more than the comparison.
struct MemberKeyLess {
    bool operator()(const JSONObject::Member& member, std::string_view key) const {
        const std::string& memberKey = member.first;
        const std::size_t common = std::min(memberKey.size(), key.size());
        for (std::size_t index = 0; index < common; ++index) {
            // Without the unsigned casts, bytes from 0x80 up could count as negative and sort
            // before ASCII. That would disagree with the std::string comparison used by the
            // initializer-list constructor, and binary searches would miss members.
            const auto left = static_cast<unsigned char>(memberKey[index]);
            const auto right = static_cast<unsigned char>(key[index]);
            if (left != right) {
                return left < right;
            }
        }
        return memberKey.size() < key.size();
    }
};

}  // namespace

JSONObject::JSONObject(std::initializer_list<Member> members) {
    std::vector<Member> sorted(members);
    // A stable sort keeps equal keys in their written order, so the last of them is the one kept.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Member& lhs, const Member& rhs) { return lhs.first < rhs.first; });
    // Running unique backwards keeps the last of each group of equal keys and packs the survivors
    // at the back of the vector. From a:1, b:2, a:3 the sort makes a:1, a:3, b:2; kept.base() then
    // points at a:3, and erasing everything before it leaves a:3, b:2.
    const auto kept =
        std::unique(sorted.rbegin(), sorted.rend(),
                    [](const Member& lhs, const Member& rhs) { return lhs.first == rhs.first; });
    sorted.erase(sorted.begin(), kept.base());
    *this = fromSortedUniqueMembers(std::move(sorted));
}

JSONObject::JSONObject(const JSONObject& other) {
    copyMembers(other);
}

// Fills this empty object with copies of `other`'s members; on failure it stays empty.
void JSONObject::copyMembers(const JSONObject& other) {
    if (other.size_ == 0) {
        return;
    }
    // Raw memory, so that each member is constructed just once, by copying. The fields are set
    // only after all copies have succeeded, and the new storage is owned even when the source is a
    // view.
    auto* storage = static_cast<Member*>(::operator new(other.size_ * sizeof(Member)));
    try {
        std::uninitialized_copy(other.begin(), other.end(), storage);
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
    members_ = storage;
    size_ = other.size_;
    capacity_ = other.size_;
}

JSONObject::JSONObject(JSONObject&& other) noexcept {
    if (other.capacity_ == kBorrowed) {
        // A borrowed view never gives its members away.
        copyMembers(other);
        return;
    }
    members_ = std::exchange(other.members_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
}

JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
        // The copy is completed before anything here changes, so a failed allocation leaves the
        // old members in place.
        JSONObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSONObject& JSONObject::operator=(JSONObject&& other) noexcept {
    if (this != &other) {
        JSONObject taken(std::move(other));
        // After the swap the temporary holds the old members together with their capacity mark, so
        // its destructor frees owned storage and merely lets go of a view.
        std::swap(members_, taken.members_);
        std::swap(size_, taken.size_);
        std::swap(capacity_, taken.capacity_);
    }
    return *this;
}

void JSONObject::clear() noexcept {
    if (capacity_ != kBorrowed) {
        std::destroy_n(members_, size_);
        ::operator delete(members_);
    }
    members_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

// Grows owned storage to hold at least `capacity` members, moving the present ones over.
void JSONObject::reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    // A capacity equal to kBorrowed would later be read as the mark of a view, and the storage
    // would never be freed.
    if (capacity >= kBorrowed) {
        throw std::length_error("JSON object is too large.");
    }
    auto* storage = static_cast<Member*>(::operator new(capacity * sizeof(Member)));
    std::uninitialized_move(members_, members_ + size_, storage);
    // Saved first because clear() resets the size to 0. clear() still has to run on the moved-from
    // members, as they need destroying before their storage is freed.
    const std::uint32_t size = size_;
    clear();
    members_ = storage;
    size_ = size;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

const JSONValue* JSONObject::find(std::string_view key) const {
    const auto position = std::lower_bound(begin(), end(), key, MemberKeyLess{});
    // lower_bound gives the first key that is not smaller, which may be a different key, so
    // equality is tested separately.
    if (position == end() || position->first != key) {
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
    // Kept as an index and not as a pointer, because reserve() may move the members to new
    // storage.
    auto index =
        static_cast<std::size_t>(std::lower_bound(begin(), end(), key, MemberKeyLess{}) - begin());
    if (index < size_ && members_[index].first == key) {
        members_[index].second = std::move(value);
        return;
    }
    if (size_ == capacity_) {
        reserve(std::max<std::size_t>(4, static_cast<std::size_t>(size_) * 2));
    }
    if (index == size_) {
        std::construct_at(members_ + size_, std::move(key), std::move(value));
    } else {
        // The slot past the end is raw memory and has to be constructed, while the others can be
        // assigned. Setting b among a, c, d gives index 1: d is constructed in slot 3, c moves to
        // slot 2, and b is assigned to slot 1.
        std::construct_at(members_ + size_, std::move(members_[size_ - 1]));
        std::move_backward(members_ + index, members_ + size_ - 1, members_ + size_);
        members_[index] = Member(std::move(key), std::move(value));
    }
    ++size_;
}

bool JSONObject::erase(std::string_view key) {
    const Member* position = std::lower_bound(begin(), end(), key, MemberKeyLess{});
    if (position == end() || position->first != key) {
        return false;
    }
    const auto index = static_cast<std::size_t>(position - begin());
    // Closing the gap leaves a moved-from member in the last slot, which is then destroyed. The
    // capacity stays for later insertions.
    std::move(members_ + index + 1, members_ + size_, members_ + index);
    std::destroy_at(members_ + size_ - 1);
    --size_;
    return true;
}

// Order and uniqueness are not checked. Members passed out of order would make find(), set() and
// erase() miss keys that are present.
JSONObject JSONObject::fromSortedUniqueMembers(std::vector<Member> members) {
    JSONObject object;
    object.reserve(members.size());
    std::uninitialized_move(members.begin(), members.end(), object.members_);
    object.size_ = static_cast<std::uint32_t>(members.size());
    return object;
}

bool operator==(const JSONObject& lhs, const JSONObject& rhs) {
    // A pairwise walk is enough, since both sides are sorted by key and equal sets of members
    // therefore line up.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
}

JSONArray::JSONArray(JSONArray&& other) noexcept {
    if (other.capacity_ == 0) {
        // A view never gives its elements away.
        append(other.elements_, other.size_);
        return;
    }
    elements_ = std::exchange(other.elements_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
}

JSONArray& JSONArray::operator=(const JSONArray& other) {
    if (this != &other) {
        JSONArray copy(other);
        swap(copy);
    }
    return *this;
}

JSONArray& JSONArray::operator=(JSONArray&& other) noexcept {
    if (this != &other) {
        JSONArray taken(std::move(other));
        swap(taken);
    }
    return *this;
}

JSONArray& JSONArray::operator=(std::initializer_list<JSONValue> elements) {
    JSONArray copy(elements);
    swap(copy);
    return *this;
}

JSONValue& JSONArray::at(size_type index) {
    if (index >= size_) {
        throw std::out_of_range("JSON array index out of range");
    }
    // Has to come before the reference is formed: for a view it copies the elements to new
    // storage, so a write through the result does not reach the shared block.
    own();
    return elements_[index];
}

const JSONValue& JSONArray::at(size_type index) const {
    if (index >= size_) {
        throw std::out_of_range("JSON array index out of range");
    }
    return elements_[index];
}

void JSONArray::release() noexcept {
    if (capacity_ != 0) {
        std::destroy_n(elements_, size_);
        ::operator delete(elements_);
    }
    elements_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

// Owned storage is kept for reuse. A view has none to keep, so it is only detached from its block.
void JSONArray::clear() noexcept {
    if (capacity_ == 0) {
        release();
        return;
    }
    std::destroy_n(elements_, size_);
    size_ = 0;
}

// Moves the elements into storage of their own for exactly `capacity` elements (a view's elements
// stay with its block and are copied).
void JSONArray::reallocate(size_type capacity) {
    if (capacity > kMaximumSize) {
        throw std::length_error("JSON array is too large.");
    }
    // The capacity must be at least the current size, which the callers ensure. Moved-from values
    // are null, so destroying them in release() touches no reference count. For a view, the copies
    // take references of their own and release() just drops the pointer.
    auto* storage = static_cast<JSONValue*>(::operator new(capacity * sizeof(JSONValue)));
    const std::uint32_t size = size_;
    if (capacity_ == 0) {
        std::uninitialized_copy(elements_, elements_ + size_, storage);
    } else {
        std::uninitialized_move(elements_, elements_ + size_, storage);
    }
    release();
    elements_ = storage;
    size_ = size;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

void JSONArray::grow(size_type capacity) {
    // Doubling keeps repeated appends linear.
    reallocate(
        std::max({capacity, size_type{4}, std::min<size_type>(kMaximumSize, 2 * capacity_)}));
}

void JSONArray::reserve(size_type capacity) {
    // The second condition turns a non-empty view into owned storage even when the requested
    // capacity is 0; the size then serves as the minimum.
    if (capacity > capacity_ || (capacity_ == 0 && size_ != 0)) {
        reallocate(std::max<size_type>(capacity, size_));
    }
}

void JSONArray::append(const JSONValue* source, size_type count) {
    if (count == 0) {
        return;
    }
    if (size_ + count > capacity_) {
        reserve(size_ + count);
    }
    std::uninitialized_copy_n(source, count, elements_ + size_);
    size_ += static_cast<std::uint32_t>(count);
}

void JSONArray::resize(size_type count, const JSONValue& value) {
    if (count <= size_) {
        own();
        std::destroy(elements_ + count, elements_ + size_);
        size_ = static_cast<std::uint32_t>(count);
        return;
    }
    // The value may be an element of this array, and reserve() can free the storage it lives in,
    // so a copy is taken first. assign() does the same before it clears.
    const JSONValue filler(value);
    reserve(count);
    std::uninitialized_fill(elements_ + size_, elements_ + count, filler);
    size_ = static_cast<std::uint32_t>(count);
}

void JSONArray::assign(size_type count, const JSONValue& value) {
    const JSONValue filler(value);
    clear();
    resize(count, filler);
}

void JSONArray::pop_back() noexcept {
    if (capacity_ == 0) {
        // A view drops its last element without touching the block.
        --size_;
        return;
    }
    std::destroy_at(elements_ + --size_);
}

// Inserting appends and then rotates the new elements into place.
JSONArray::iterator JSONArray::insertMoved(const_iterator position, JSONValue& value) {
    const auto index = static_cast<size_type>(position - elements_);
    emplace_back(std::move(value));
    // The index was taken before appending, since growth invalidates the position. The rotation
    // moves the last element to the index and shifts the rest up by one.
    std::rotate(elements_ + index, elements_ + size_ - 1, elements_ + size_);
    return elements_ + index;
}

JSONArray::iterator JSONArray::insertCopies(const_iterator position, const JSONValue* source,
                                            size_type count) {
    const auto index = static_cast<size_type>(position - elements_);
    // Needed even when there is nothing to insert, as the returned iterator is mutable and must
    // not point into a shared block. For a, b, c with x, y inserted at 1, appending gives a, b, c,
    // x, y and the rotation makes a, x, y, b, c.
    own();
    const size_type previousSize = size_;
    append(source, count);
    std::rotate(elements_ + index, elements_ + previousSize, elements_ + size_);
    return elements_ + index;
}

JSONArray::iterator JSONArray::insert(const_iterator position, size_type count,
                                      const JSONValue& value) {
    // Building the copies in a separate array allows the value to be an element of this one.
    const JSONArray inserted(count, value);
    return insertCopies(position, inserted.elements_, inserted.size_);
}

JSONArray::iterator JSONArray::erase(const_iterator first, const_iterator last) {
    const auto index = static_cast<size_type>(first - elements_);
    const auto count = static_cast<size_type>(last - first);
    // Both offsets are computed before this call, because owning a view moves the elements and
    // leaves first and last pointing into the old block.
    own();
    JSONValue* kept = std::move(elements_ + index + count, elements_ + size_, elements_ + index);
    std::destroy(kept, elements_ + size_);
    size_ -= static_cast<std::uint32_t>(count);
    return elements_ + index;
}

bool operator==(const JSONArray& lhs, const JSONArray& rhs) {
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
}

}  // namespace mirel::scene

#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mirel::scene {

class JSONObject;
class JSONValue;
using JSONArray = std::vector<JSONValue>;

namespace detail {
// The head of every shared block of a JSON tree: its reference count.
struct JSONBlock {
    std::atomic<std::size_t> references{1};
};
}  // namespace detail

// An immutable JSON tree whose numbers keep either an exact value or their exact source text.
// Containers, strings and large integers live in reference-counted blocks shared between copies, so
// copying a whole document tree is cheap. A value is eight bytes: a double, or a tag in the NaN
// space that a double never uses (every NaN is stored as one canonical NaN) with a block pointer or
// a constant in its low 48 bits.
class JSONValue {
public:
    // Declaration order is also the case tag used by hash().
    enum class Kind : std::uint8_t {
        object,
        array,
        string,
        number,           // a double whose rendering the writer reproduces
        signedInteger,    // an integer beyond +-2^53 that fits int64
        unsignedInteger,  // an integer above int64 that fits uint64
        rawNumber,        // any other number token, kept as its text
        boolean,
        null,
    };

    JSONValue() noexcept = default;  // null
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(bool value) noexcept : bits_(value ? kTrueBits : kFalseBits) {}
    JSONValue(double value) noexcept : bits_(value == value ? doubleBits(value) : kNaNBits) {}
    JSONValue(int value) noexcept : JSONValue(static_cast<double>(value)) {}
    JSONValue(const char* text) : JSONValue(std::string_view(text)) {}
    JSONValue(std::string text);
    JSONValue(std::string_view text);
    JSONValue(JSONObject object);
    JSONValue(JSONArray array);

    JSONValue(const JSONValue& other) noexcept : bits_(other.bits_) { retain(); }
    JSONValue(JSONValue&& other) noexcept : bits_(std::exchange(other.bits_, kNullBits)) {}
    JSONValue& operator=(const JSONValue& other) noexcept {
        JSONValue copy(other);
        std::swap(bits_, copy.bits_);
        return *this;
    }
    JSONValue& operator=(JSONValue&& other) noexcept {
        JSONValue taken(std::move(other));
        std::swap(bits_, taken.bits_);
        return *this;
    }
    ~JSONValue() { release(); }

    // An integer as the parser would classify it: `number` within +-2^53, else `signedInteger`.
    static JSONValue integer(std::int64_t value);
    static JSONValue unsignedInteger(std::uint64_t value);
    static JSONValue signedInteger(std::int64_t value);
    // A number kept as its exact token; the token is checked when the value is written.
    static JSONValue rawNumber(std::string token);

    Kind kind() const noexcept {
        if (bits_ < kNullBits) {
            return Kind::number;
        }
        return kTagKinds[(bits_ >> kTagShift) - kFirstTag + (bits_ == kNullBits ? 8 : 0)];
    }
    bool isNull() const noexcept { return bits_ == kNullBits; }
    bool isObject() const noexcept { return tag() == kObjectTag; }
    bool isArray() const noexcept { return tag() == kArrayTag; }
    bool isString() const noexcept { return tag() == kStringTag; }
    bool isBool() const noexcept { return bits_ == kTrueBits || bits_ == kFalseBits; }
    // True for the four number cases.
    bool isNumeric() const noexcept;

    // Each accessor gives the payload when the value holds that case, else nothing.
    const JSONObject* object() const noexcept;
    const JSONArray* array() const noexcept;
    const std::string* string() const noexcept;
    std::optional<bool> boolean() const noexcept;
    std::optional<double> number() const noexcept;  // the `number` case only
    std::optional<std::int64_t> signedIntegerPayload() const noexcept;
    std::optional<std::uint64_t> unsignedIntegerPayload() const noexcept;
    const std::string* rawNumberToken() const noexcept;

    // The numeric value of any number case: exact for `number`, nearest double for the integer
    // cases, the parsed token for `rawNumber` (nothing when it does not parse or is not finite).
    std::optional<double> doubleValue() const;
    // The exact integral value of any number case that holds one within int64 (1.0 and 1e2 count).
    std::optional<std::int64_t> int64Value() const;

    // Turns strings that start with `sentinel` back into raw numbers (the inverse of carrying raw
    // number text through a record encoder as strings). Throws JSONEncodingFailure.
    JSONValue restoringRawNumbers(std::string_view sentinel, int depth = 0) const;

    std::size_t hash() const;
    friend bool operator==(const JSONValue& lhs, const JSONValue& rhs);

private:
    friend class JSONTreeBuilder;

    using Block = detail::JSONBlock;

    static constexpr int kTagShift = 48;
    static constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kTagShift) - 1;
    static constexpr std::uint64_t kFirstTag = 0xFFF8;
    static constexpr std::uint64_t kConstantTag = 0xFFF8;  // null, false, true
    static constexpr std::uint64_t kObjectTag = 0xFFF9;
    static constexpr std::uint64_t kArrayTag = 0xFFFA;
    static constexpr std::uint64_t kStringTag = 0xFFFB;
    static constexpr std::uint64_t kRawNumberTag = 0xFFFC;         // token not yet checked
    static constexpr std::uint64_t kCheckedRawNumberTag = 0xFFFD;  // token known to be valid
    static constexpr std::uint64_t kSignedTag = 0xFFFE;
    static constexpr std::uint64_t kUnsignedTag = 0xFFFF;
    static constexpr std::uint64_t kNullBits = kConstantTag << kTagShift;
    static constexpr std::uint64_t kFalseBits = kNullBits | 1;
    static constexpr std::uint64_t kTrueBits = kNullBits | 2;
    static constexpr std::uint64_t kNaNBits = 0x7FF8000000000000ULL;
    static constexpr std::uint64_t kFirstCountedBits = kObjectTag << kTagShift;
    // Kinds by tag from kFirstTag; the ninth entry is the constant tag's null.
    static constexpr Kind kTagKinds[9] = {
        Kind::boolean,   Kind::object,        Kind::array,           Kind::string, Kind::rawNumber,
        Kind::rawNumber, Kind::signedInteger, Kind::unsignedInteger, Kind::null,
    };

    static std::uint64_t doubleBits(double value) noexcept {
        return std::bit_cast<std::uint64_t>(value);
    }
    static JSONValue fromBlock(std::uint64_t tag, const Block* block) noexcept;

    std::uint64_t tag() const noexcept { return bits_ >> kTagShift; }
    Block* block() const noexcept { return reinterpret_cast<Block*>(bits_ & kPayloadMask); }
    void retain() const noexcept {
        if (bits_ >= kFirstCountedBits) {
            block()->references.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release() noexcept {
        if (bits_ >= kFirstCountedBits) {
            releaseBlock();
        }
    }
    void releaseBlock() noexcept;

    std::uint64_t bits_ = kNullBits;
};

// The members of a JSON object, kept sorted by key in UTF-8 byte order (which is code point order),
// so that writing needs no sort and lookups are binary searches. Keys are unique.
class JSONObject {
public:
    using Member = std::pair<std::string, JSONValue>;
    using const_iterator = const Member*;

    JSONObject() noexcept = default;
    // A later member with the same key replaces an earlier one.
    JSONObject(std::initializer_list<Member> members);
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other) noexcept;
    JSONObject& operator=(const JSONObject& other);
    JSONObject& operator=(JSONObject&& other) noexcept;
    // Most objects in scene records are empty extension fields: they own nothing to free.
    ~JSONObject() {
        if (members_ != nullptr) {
            clear();
        }
    }

    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    const_iterator begin() const noexcept { return members_; }
    const_iterator end() const noexcept { return members_ + size_; }

    const JSONValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Throws std::out_of_range when the key is missing.
    const JSONValue& at(std::string_view key) const;

    // Inserts the member or replaces the value of an existing one.
    void set(std::string key, JSONValue value);
    // Removes the member; answers whether it was there.
    bool erase(std::string_view key);

    // Builds an object from members already sorted by key and free of duplicates.
    static JSONObject fromSortedUniqueMembers(std::vector<Member> members);

    friend bool operator==(const JSONObject& lhs, const JSONObject& rhs);

private:
    friend class JSONValue;
    friend class JSONTreeBuilder;

    // A view of members that a shared block owns (the block frees them, this object never does).
    static constexpr std::uint32_t kBorrowed = 0xFFFFFFFF;

    void copyMembers(const JSONObject& other);
    void reserve(std::size_t capacity);
    void clear() noexcept;

    Member* members_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::JSONValue> {
    std::size_t operator()(const mirel::scene::JSONValue& value) const noexcept {
        return value.hash();
    }
};

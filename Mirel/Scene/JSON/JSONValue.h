#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mirel::scene {

class JSONArray;
class JSONObject;
class JSONValue;

namespace detail {
// The head of every shared block of a JSON tree: its reference count, below a few bits that say
// where the block lives.
struct JSONBlock {
    std::atomic<std::size_t> references{1};
};
// Set in the reference word of a block of a parsed document, which lives in the document's chunks.
inline constexpr std::size_t kDocumentBlockBit = std::size_t{1} << 63;
// Set in the reference word of the root block of a parsed document.
inline constexpr std::size_t kDocumentRootBit = std::size_t{1} << 58;
// Records that a block of a parsed document other than its root gained a holder outside the tree,
// so that the tree is no longer freed in bulk. `referenceWord` is the block's reference word.
void noteDocumentBlockShared(const JSONBlock* block, std::size_t referenceWord) noexcept;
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
    friend class JSONArray;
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
            const std::size_t word = block()->references.fetch_add(1, std::memory_order_relaxed);
            if ((word & (detail::kDocumentBlockBit | detail::kDocumentRootBit)) ==
                detail::kDocumentBlockBit) {
                detail::noteDocumentBlockShared(block(), word);
            }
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

// The elements of a JSON array, with the interface of a std::vector. An array in a decoded tree is
// a view of elements that its shared block holds; an array built by code, or copied from a view,
// owns its elements.
class JSONArray {
public:
    using value_type = JSONValue;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = JSONValue&;
    using const_reference = const JSONValue&;
    using pointer = JSONValue*;
    using const_pointer = const JSONValue*;
    using iterator = JSONValue*;
    using const_iterator = const JSONValue*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    JSONArray() noexcept = default;
    JSONArray(std::initializer_list<JSONValue> elements) {
        append(elements.begin(), elements.size());
    }
    explicit JSONArray(size_type count) { resize(count); }
    JSONArray(size_type count, const JSONValue& value) { assign(count, value); }
    template <std::input_iterator Iterator>
    JSONArray(Iterator first, Iterator last) {
        assign(first, last);
    }
    explicit JSONArray(const std::vector<JSONValue>& elements) {
        append(elements.data(), elements.size());
    }
    JSONArray(const JSONArray& other) { append(other.elements_, other.size_); }
    JSONArray(JSONArray&& other) noexcept;
    JSONArray& operator=(const JSONArray& other);
    JSONArray& operator=(JSONArray&& other) noexcept;
    JSONArray& operator=(std::initializer_list<JSONValue> elements);
    // Arrays in scene records are mostly empty: they own nothing to free.
    ~JSONArray() {
        if (elements_ != nullptr) {
            release();
        }
    }

    operator std::vector<JSONValue>() const { return std::vector<JSONValue>(begin(), end()); }

    bool empty() const noexcept { return size_ == 0; }
    size_type size() const noexcept { return size_; }
    size_type capacity() const noexcept { return capacity_ == 0 ? size_ : capacity_; }
    size_type max_size() const noexcept { return kMaximumSize; }

    iterator begin() noexcept { return elements_; }
    iterator end() noexcept { return elements_ + size_; }
    const_iterator begin() const noexcept { return elements_; }
    const_iterator end() const noexcept { return elements_ + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }

    JSONValue* data() noexcept { return elements_; }
    const JSONValue* data() const noexcept { return elements_; }
    JSONValue& operator[](size_type index) noexcept { return elements_[index]; }
    const JSONValue& operator[](size_type index) const noexcept { return elements_[index]; }
    // Throws std::out_of_range when the index is past the end.
    JSONValue& at(size_type index);
    const JSONValue& at(size_type index) const;
    JSONValue& front() noexcept { return elements_[0]; }
    const JSONValue& front() const noexcept { return elements_[0]; }
    JSONValue& back() noexcept { return elements_[size_ - 1]; }
    const JSONValue& back() const noexcept { return elements_[size_ - 1]; }

    void reserve(size_type capacity);
    void shrink_to_fit() {}
    void clear() noexcept;
    void resize(size_type count) { resize(count, JSONValue()); }
    void resize(size_type count, const JSONValue& value);
    void assign(size_type count, const JSONValue& value);
    void assign(std::initializer_list<JSONValue> elements) { *this = elements; }
    template <std::input_iterator Iterator>
    void assign(Iterator first, Iterator last) {
        clear();
        if constexpr (std::forward_iterator<Iterator>) {
            reserve(static_cast<size_type>(std::distance(first, last)));
        }
        for (; first != last; ++first) {
            emplace_back(*first);
        }
    }

    void push_back(const JSONValue& value) { emplace_back(value); }
    void push_back(JSONValue&& value) { emplace_back(std::move(value)); }
    // The value is made before the storage can move, so an argument that refers to an element of
    // this array stays valid.
    template <typename... Arguments>
    JSONValue& emplace_back(Arguments&&... arguments) {
        JSONValue value(std::forward<Arguments>(arguments)...);
        if (size_ >= capacity_) {
            grow(size_ + 1);
        }
        JSONValue* slot = elements_ + size_;
        slot->bits_ = std::exchange(value.bits_, JSONValue::kNullBits);
        ++size_;
        return *slot;
    }
    void pop_back() noexcept;

    iterator insert(const_iterator position, const JSONValue& value) {
        return emplace(position, value);
    }
    iterator insert(const_iterator position, JSONValue&& value) {
        return emplace(position, std::move(value));
    }
    iterator insert(const_iterator position, size_type count, const JSONValue& value);
    iterator insert(const_iterator position, std::initializer_list<JSONValue> elements) {
        return insert(position, elements.begin(), elements.end());
    }
    template <std::input_iterator Iterator>
    iterator insert(const_iterator position, Iterator first, Iterator last) {
        // The new elements are collected first, so that they may come from this array.
        const JSONArray inserted(first, last);
        return insertCopies(position, inserted.elements_, inserted.size_);
    }
    template <typename... Arguments>
    iterator emplace(const_iterator position, Arguments&&... arguments) {
        JSONValue value(std::forward<Arguments>(arguments)...);
        return insertMoved(position, value);
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last);

    void swap(JSONArray& other) noexcept {
        std::swap(elements_, other.elements_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    friend void swap(JSONArray& lhs, JSONArray& rhs) noexcept { lhs.swap(rhs); }

    friend bool operator==(const JSONArray& lhs, const JSONArray& rhs);

private:
    friend class JSONTreeBuilder;

    static constexpr size_type kMaximumSize = 0xFFFFFFFE;

    // Appends copies of `count` elements from `source`, which must not be this array's storage.
    void append(const JSONValue* source, size_type count);
    // Makes room for at least `capacity` elements in storage of its own; a view becomes a copy.
    void grow(size_type capacity);
    void reallocate(size_type capacity);
    // Makes the elements this array's own, so that they may change.
    void own() {
        if (capacity_ == 0 && size_ != 0) {
            grow(size_);
        }
    }
    iterator insertMoved(const_iterator position, JSONValue& value);
    iterator insertCopies(const_iterator position, const JSONValue* source, size_type count);
    void release() noexcept;

    // A capacity of 0 with elements marks a view of elements that a shared block holds: the block
    // frees them, this array never does.
    JSONValue* elements_ = nullptr;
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

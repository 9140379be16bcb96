#pragma once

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

// An immutable JSON tree whose numbers keep either an exact value or their exact source text.
// Containers are shared between copies, so copying a whole document tree is cheap.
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

    JSONValue() = default;  // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : storage_(value) {}
    JSONValue(double value) : storage_(value) {}
    JSONValue(int value) : storage_(static_cast<double>(value)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(std::string_view text) : storage_(std::string(text)) {}
    JSONValue(JSONObject object);
    JSONValue(JSONArray array);

    // An integer as the parser would classify it: `number` within +-2^53, else `signedInteger`.
    static JSONValue integer(std::int64_t value);
    static JSONValue unsignedInteger(std::uint64_t value);
    static JSONValue signedInteger(std::int64_t value);
    // A number kept as its exact token; the token is checked when the value is written.
    static JSONValue rawNumber(std::string token);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isObject() const { return kind() == Kind::object; }
    bool isArray() const { return kind() == Kind::array; }
    bool isString() const { return kind() == Kind::string; }
    bool isBool() const { return kind() == Kind::boolean; }
    // True for the four number cases.
    bool isNumeric() const;

    // Each accessor gives the payload when the value holds that case, else nothing.
    const JSONObject* object() const;
    const JSONArray* array() const;
    const std::string* string() const;
    std::optional<bool> boolean() const;
    std::optional<double> number() const;  // the `number` case only
    std::optional<std::int64_t> signedIntegerPayload() const;
    std::optional<std::uint64_t> unsignedIntegerPayload() const;
    const std::string* rawNumberToken() const;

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
    struct RawNumber {
        std::string token;
    };
    using Storage = std::variant<std::shared_ptr<const JSONObject>,
                                 std::shared_ptr<const JSONArray>, std::string, double,
                                 std::int64_t, std::uint64_t, RawNumber, bool, std::monostate>;
    explicit JSONValue(Storage storage) : storage_(std::move(storage)) {}

    Storage storage_{std::monostate{}};
};

// The members of a JSON object, kept sorted by key in UTF-8 byte order (which is code point order),
// so that writing needs no sort and lookups are binary searches. Keys are unique.
class JSONObject {
public:
    using Member = std::pair<std::string, JSONValue>;
    using const_iterator = std::vector<Member>::const_iterator;

    JSONObject() = default;
    // A later member with the same key replaces an earlier one.
    JSONObject(std::initializer_list<Member> members);

    bool empty() const { return members_.empty(); }
    std::size_t size() const { return members_.size(); }
    const_iterator begin() const { return members_.begin(); }
    const_iterator end() const { return members_.end(); }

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
    std::vector<Member> members_;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::JSONValue> {
    std::size_t operator()(const mirel::scene::JSONValue& value) const noexcept {
        return value.hash();
    }
};

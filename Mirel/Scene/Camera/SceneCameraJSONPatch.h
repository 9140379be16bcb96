#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// An object written member by member over a stored value. The stored object is copied at the first
// member whose value differs, so writing values that are already stored keeps the stored tree and
// its identity; the content is always what setting every member on a copy would give. Over a
// value that is not an object it starts from an empty object, as rebuilding from it does.
class SceneCameraJSONPatch {
public:
    explicit SceneCameraJSONPatch(JSONValue stored);

    // A patch of the member's stored value (null when missing), to be handed back with
    // setMember().
    SceneCameraJSONPatch member(std::string_view key) const;

    // Sets the member unless it already holds exactly this value (same case, key and bits). The
    // typed forms compare without building the value first.
    void set(std::string_view key, JSONValue value);
    void set(std::string_view key, std::string_view text);
    void set(std::string_view key, double number);
    void set(std::string_view key, bool flag);
    void erase(std::string_view key);
    // Writes the patched member back when it changed.
    void setMember(std::string_view key, SceneCameraJSONPatch&& member);

    bool changed() const noexcept { return copy_.has_value(); }
    // The stored value when nothing changed, else the patched object.
    JSONValue take() &&;

private:
    const JSONObject& current() const;
    JSONObject& writable();

    JSONValue stored_;
    std::optional<JSONObject> copy_;
};

}  // namespace mirel::scene

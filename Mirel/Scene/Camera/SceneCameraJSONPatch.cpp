/*
 * Edits a JSON object lazily, through one optional copy whose presence is also the changed flag.
 * Each write looks up the present value first and asks for the writable copy only on a difference.
 * Nested objects are edited as patches of their own and put back into the parent, so a change
 * climbs one level per hand-back.
 */
#include "Mirel/Scene/Camera/SceneCameraJSONPatch.h"

#include <bit>
#include <cstdint>
#include <string>
#include <utility>

#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene {

// A null or other non-object value engages the copy at once, so the patch counts as changed before
// any write and setMember() stores even an empty object for it.
SceneCameraJSONPatch::SceneCameraJSONPatch(JSONValue stored) : stored_(std::move(stored)) {
    if (!stored_.isObject()) {
        copy_.emplace();
    }
}

const JSONObject& SceneCameraJSONPatch::current() const {
    // The constructor leaves copy_ empty only when stored_ is an object, so the dereference holds.
    return copy_ ? *copy_ : *stored_.object();
}

JSONObject& SceneCameraJSONPatch::writable() {
    if (!copy_) {
        copy_.emplace(*stored_.object());
    }
    return *copy_;
}

SceneCameraJSONPatch SceneCameraJSONPatch::member(std::string_view key) const {
    const JSONValue* value = current().find(key);
    return SceneCameraJSONPatch(value == nullptr ? JSONValue() : *value);
}

void SceneCameraJSONPatch::set(std::string_view key, JSONValue value) {
    const JSONValue* existing = current().find(key);
    if (existing != nullptr && SceneValidationMemo::isIdenticalTree(*existing, value)) {
        return;
    }
    writable().set(std::string(key), std::move(value));
}

void SceneCameraJSONPatch::set(std::string_view key, std::string_view text) {
    const JSONValue* existing = current().find(key);
    const std::string* stored = existing == nullptr ? nullptr : existing->string();
    if (stored == nullptr || *stored != text) {
        writable().set(std::string(key), JSONValue(text));
    }
}

void SceneCameraJSONPatch::set(std::string_view key, double number) {
    const JSONValue* existing = current().find(key);
    const auto stored = existing == nullptr ? std::nullopt : existing->number();
    // Bits decide: 0.0 over -0.0 is written although the two compare equal, and a NaN with the
    // same bits is not written again.
    if (!stored || std::bit_cast<std::uint64_t>(*stored) != std::bit_cast<std::uint64_t>(number)) {
        writable().set(std::string(key), JSONValue(number));
    }
}

void SceneCameraJSONPatch::set(std::string_view key, bool flag) {
    const JSONValue* existing = current().find(key);
    if (existing == nullptr || existing->boolean() != flag) {
        writable().set(std::string(key), JSONValue(flag));
    }
}

void SceneCameraJSONPatch::erase(std::string_view key) {
    // Without this check, erasing an absent key would force the copy and report a change.
    if (current().contains(key)) {
        writable().erase(key);
    }
}

void SceneCameraJSONPatch::setMember(std::string_view key, SceneCameraJSONPatch&& member) {
    if (member.changed()) {
        writable().set(std::string(key), std::move(member).take());
    }
}

JSONValue SceneCameraJSONPatch::take() && {
    if (copy_) {
        return JSONValue(std::move(*copy_));
    }
    return std::move(stored_);
}

}  // namespace mirel::scene

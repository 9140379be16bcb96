#pragma once

#include <span>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Keeps the keys a record does not model. Reading collects every member whose key is not known;
// writing puts the kept members back, dropping any that bears a known key so that the typed field
// always wins.
namespace SceneExtensionFieldCodec {

JSONObject decode(const JSONObject& members, std::span<const std::string_view> knownKeys);
// The record's object before its typed members are set.
JSONObject encode(const JSONObject& extensionFields, std::span<const std::string_view> knownKeys);

}  // namespace SceneExtensionFieldCodec

}  // namespace mirel::scene

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Lenient member access for the loose camera trees of a document: a value of the wrong kind counts
// as absent, and a vector needs all three numbers.
namespace SceneCameraJSONAccess {

// The value's object, or a shared empty object when it is missing or not an object.
const JSONObject& objectOrEmpty(const JSONValue* value);
const JSONObject& memberObject(const JSONObject& parent, std::string_view key);

// Any number kind that reads as a finite double.
std::optional<double> number(const JSONObject& object, std::string_view key);
std::optional<bool> boolean(const JSONObject& object, std::string_view key);
const std::string* string(const JSONObject& object, std::string_view key);
bool stringEquals(const JSONObject& object, std::string_view key, std::string_view expected);
std::optional<SceneCameraSettings::Vector3> vector(const JSONObject& object, std::string_view key);

}  // namespace SceneCameraJSONAccess

}  // namespace mirel::scene

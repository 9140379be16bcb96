#pragma once

#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::downloads::testing {

// Wire forms of the resource service as a valid answer would carry them; tests change one key.
inline constexpr const char* kDigest =
    "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A catalog item: "device" (standalone device), "composition" or "template".
scene::JSONObject catalogItemWire(const std::string& code, const std::string& shape = "device");
scene::JSONObject catalogWire(const scene::JSONArray& items, std::int64_t revision = 7);
// A credential answer (or, with `refusal`, a refusal carrying that error code).
scene::JSONObject credentialWire(const std::string& code, const std::string& operation,
                                 const std::string& release = "1.0",
                                 const std::string& refusal = "");
scene::JSONObject objectWire(const std::string& code, const std::string& release = "1.0");
scene::JSONObject grantWire(const std::string& code, const scene::JSONArray& objects,
                            const std::string& release = "1.0", std::int64_t revision = 7);

scene::JSONObject with(scene::JSONObject object, const std::string& key, scene::JSONValue value);
scene::JSONObject without(const scene::JSONObject& object, const std::string& key);
std::string encoded(const scene::JSONObject& object);

}  // namespace mirel::downloads::testing

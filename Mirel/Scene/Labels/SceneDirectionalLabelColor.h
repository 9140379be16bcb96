#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// An RGBA text colour of directional labels; a valid colour keeps each channel within 0...1.
struct SceneDirectionalLabelColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    JSONObject extensionFields;

    // "red", "green", "blue", "alpha".
    static std::span<const std::string_view> knownStorageKeys();

    friend bool operator==(const SceneDirectionalLabelColor&,
                           const SceneDirectionalLabelColor&) = default;

    // Reads a stored colour object whose four channels are numbers; nothing otherwise (an absent
    // value included). Ranges are not checked here.
    static std::optional<SceneDirectionalLabelColor> fromStorageValue(const JSONValue* value);
    // The object to store, written over the previously stored one so its unknown members stay.
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;

    // In-transit form: the four channels and "extensionFields", all required.
    static SceneDirectionalLabelColor fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

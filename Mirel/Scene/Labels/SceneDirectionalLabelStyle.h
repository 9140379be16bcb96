#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelColor.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTypography.h"

namespace mirel::scene {

// The font, size, colour and typography of one label slot.
struct SceneDirectionalLabelStyle {
    std::string fontPostScriptName;
    double fontSizePoints = 0;
    SceneDirectionalLabelColor color;
    SceneDirectionalLabelTypography typography;
    JSONObject extensionFields;

    // "fontPostScriptName", "fontSizePoints", "color", "typography".
    static std::span<const std::string_view> knownStorageKeys();

    friend bool operator==(const SceneDirectionalLabelStyle&,
                           const SceneDirectionalLabelStyle&) = default;

    // Reads a stored style object; all four members are required (the typography too) and must
    // decode. Nothing otherwise. Ranges are not checked here.
    static std::optional<SceneDirectionalLabelStyle> fromStorageValue(const JSONValue& value);
    // The object to store, written over the previously stored one; the colour and typography are
    // written over their stored objects in turn.
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;

    // In-transit form: the field names as keys, all five required.
    static SceneDirectionalLabelStyle fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

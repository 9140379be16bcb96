#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelShadow.h"

namespace mirel::scene {

enum class SceneDirectionalLabelTextAlignment { leading, center, trailing };
enum class SceneDirectionalLabelLineDecoration { none, single, doubleLine };

std::string_view toString(SceneDirectionalLabelTextAlignment alignment);
std::optional<SceneDirectionalLabelTextAlignment> sceneDirectionalLabelTextAlignmentFromString(
    std::string_view text);
std::string_view toString(SceneDirectionalLabelLineDecoration decoration);
std::optional<SceneDirectionalLabelLineDecoration> sceneDirectionalLabelLineDecorationFromString(
    std::string_view text);

// Paragraph layout, line decorations and text shadow of directional labels. The label set carries
// one, and every slot style carries its own. Default member values are the workspace default.
struct SceneDirectionalLabelTypography {
    SceneDirectionalLabelTextAlignment alignment = SceneDirectionalLabelTextAlignment::center;
    double lineHeightMultiple = 1;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;  // 0: no maximum
    double lineSpacing = 0;
    double paragraphSpacingBefore = 0;
    double paragraphSpacingAfter = 0;
    SceneDirectionalLabelLineDecoration underline = SceneDirectionalLabelLineDecoration::none;
    SceneDirectionalLabelLineDecoration strikethrough = SceneDirectionalLabelLineDecoration::none;
    SceneDirectionalLabelShadow shadow;
    JSONObject extensionFields;

    static const SceneDirectionalLabelTypography& workspaceDefault();
    // The ten members of the stored typography object, and the five of its shadow object.
    static std::span<const std::string_view> knownStorageKeys();
    static std::span<const std::string_view> shadowStorageKeys();

    friend bool operator==(const SceneDirectionalLabelTypography&,
                           const SceneDirectionalLabelTypography&) = default;

    // Reads a stored typography object; nothing when a member is missing, of the wrong kind or
    // names no case. Ranges are not checked here.
    static std::optional<SceneDirectionalLabelTypography> fromStorageValue(const JSONValue& value);
    // The object to store, written over the previously stored one so its unknown members stay.
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;

    // Whether every number lies in its range and the unknown members are bounded and use no
    // known key. Holds for the shadow whether or not it is enabled.
    static bool isValid(const SceneDirectionalLabelTypography& typography);

    // In-transit form: the field names as keys, all required, unknown keys in "extensionFields".
    static SceneDirectionalLabelTypography fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

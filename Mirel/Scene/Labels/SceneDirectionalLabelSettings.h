#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelColor.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelEntry.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelStyle.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTypography.h"

namespace mirel::scene {

// The one set of directional labels of a scene: up to eight short texts around the device, a
// set-level style that any slot may override, one way of facing the camera and a levitation (the
// z of the arrangement wherever the current label position carries none).
//
// Every slot lookup uses the first entry of that slot; later entries of the same slot are never
// read or changed here (the validator refuses such a set).
struct SceneDirectionalLabelSettings {
    static constexpr std::string_view kSetID = "scene_directional_labels";

    std::string id;
    std::vector<SceneDirectionalLabelEntry> slots;
    SceneDirectionalLabelAnchorMode anchorMode = SceneDirectionalLabelAnchorMode::follow;
    std::string fontPostScriptName;
    double fontSizePoints = 0;
    SceneDirectionalLabelColor color;
    SceneDirectionalLabelTypography typography;
    double levitation = 0;
    JSONObject extensionFields;

    // The set every reader uses when a scene holds none: empty texts, "DejaVuSans-Bold" at
    // 50 points in grey (0.5, 0.5, 0.5, 1), default typography, following, levitation 0.
    static const SceneDirectionalLabelSettings& workspaceDefault();
    // One entry per slot in slot order, each with empty text, no style, no extension fields.
    static std::vector<SceneDirectionalLabelEntry> emptySlots();

    // The slot's own style, or the set-level style (with empty style extension fields).
    SceneDirectionalLabelStyle style(SceneDirectionalLabelSlot slot) const;
    // The slot's text; empty when the set has no entry for it.
    std::string text(SceneDirectionalLabelSlot slot) const;
    // Change the first entry of the slot, or append a new entry when there is none.
    void setText(std::string text, SceneDirectionalLabelSlot slot);
    void setStyle(SceneDirectionalLabelStyle style, SceneDirectionalLabelSlot slot);
    // Empties every text; styles and extension fields stay.
    void clearTexts();
    // Puts the set colour and every own slot-style colour back to the workspace default colour's
    // channels, keeping each colour's extension fields.
    void resetColors();

    friend bool operator==(const SceneDirectionalLabelSettings&,
                           const SceneDirectionalLabelSettings&) = default;

    // In-transit form: the field names as keys; "typography" (absent: the workspace default) and
    // "extensionFields" (absent: empty) are optional. Values are not validated here.
    static SceneDirectionalLabelSettings fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

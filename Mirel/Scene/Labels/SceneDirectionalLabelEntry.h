#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelStyle.h"

namespace mirel::scene {

// The label of one slot. An empty text shows no label; no style means the set-level style applies.
// The canvas reads the unknown member "mirelSourcePosition" as an authored position of the label;
// the labels code only carries it.
struct SceneDirectionalLabelEntry {
    SceneDirectionalLabelSlot slot = SceneDirectionalLabelSlot::top;
    std::string text;
    std::optional<SceneDirectionalLabelStyle> style;
    JSONObject extensionFields;

    friend bool operator==(const SceneDirectionalLabelEntry&,
                           const SceneDirectionalLabelEntry&) = default;

    // In-transit form: "slot", "text" and "extensionFields" required, "style" optional and left
    // out when absent.
    static SceneDirectionalLabelEntry fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

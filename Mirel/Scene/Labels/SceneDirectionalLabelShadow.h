#pragma once

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The text shadow of a label: black at `opacity`, blurred by `blurRadius` points and displaced by
// `offset` points in the direction `angleDegrees`. Drawn only when enabled.
struct SceneDirectionalLabelShadow {
    bool isEnabled = false;
    double opacity = 0.33;
    double blurRadius = 8;
    double offset = 4;
    double angleDegrees = 180;
    JSONObject extensionFields;

    static const SceneDirectionalLabelShadow& workspaceDefault();

    friend bool operator==(const SceneDirectionalLabelShadow&,
                           const SceneDirectionalLabelShadow&) = default;

    // In-transit form: the field names as keys, all required, unknown keys in "extensionFields".
    static SceneDirectionalLabelShadow fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

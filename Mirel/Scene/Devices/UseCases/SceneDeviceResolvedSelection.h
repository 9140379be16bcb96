#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDeviceInstance;
struct SceneDeviceTransform;

// The catalog choice that add and replace commit: the device, the variant after the catalog's
// default was filled in, and the colour exactly as requested. Part of their fingerprinted
// intents, so a retry after the default variant changed is a different request.
struct SceneDeviceResolvedSelection {
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;

    friend bool operator==(const SceneDeviceResolvedSelection&,
                           const SceneDeviceResolvedSelection&) = default;

    // A bare instance of this choice: no model asset, screens, articulations or extension fields.
    // Validates nothing.
    SceneDeviceInstance device(const std::string& instanceID,
                               const SceneDeviceTransform& transform) const;

    // Keys "deviceID", "variantID", "colorID", the optional ones left out when absent.
    static SceneDeviceResolvedSelection fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

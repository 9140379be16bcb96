#pragma once

#include <cstddef>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Devices/SceneDeviceShadowStyle.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// How every device of a scene is drawn: clay material, colour override, shadow and glass
// reflections. Stored as the document's root member "deviceAppearance".
struct SceneDeviceAppearanceSettings {
    bool clayEnabled = false;
    bool colorOverrideEnabled = false;
    SceneBackgroundColor clayColor{0, 0, 0, 1};
    SceneDeviceShadowStyle shadowStyle = SceneDeviceShadowStyle::longAndSmooth;
    double shadowWeight = 1.0;
    bool glassReflectionsEnabled = true;
    JSONObject extensionFields;

    // The appearance of a document without a "deviceAppearance" member.
    static SceneDeviceAppearanceSettings workspaceDefault() { return {}; }

    friend bool operator==(const SceneDeviceAppearanceSettings&,
                           const SceneDeviceAppearanceSettings&) = default;
    std::size_t hash() const;

    // Coded form: the six settings (the colour in its own coded form) and "extensionFields", all
    // required; nothing validated. Throws JSONDecodingFailure.
    static SceneDeviceAppearanceSettings fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

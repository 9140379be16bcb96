#pragma once

#include <cstddef>
#include <optional>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// What one screen slot of a device instance shows: orientation, media, video trim and the
// volume of the video's own sound. The record never resolves the automatic orientation itself.
struct SceneDeviceScreenPresentation {
    SceneDeviceScreenOrientation orientation = SceneDeviceScreenOrientation::portrait;
    SceneDeviceScreenOrientationPolicy orientationPolicy =
        SceneDeviceScreenOrientationPolicy::automatic;
    std::optional<SceneDeviceScreenOrientation> automaticOrientation;
    std::optional<SceneBackgroundMediaSettings> media;
    std::optional<SceneVideoTrimRange> videoTrim;
    double videoAudioVolume = 1.0;
    JSONObject extensionFields;

    // The presentation of a slot with nothing stored: portrait under the automatic policy,
    // nothing settled, no media, no trim, full volume.
    static SceneDeviceScreenPresentation portrait() { return {}; }

    friend bool operator==(const SceneDeviceScreenPresentation&,
                           const SceneDeviceScreenPresentation&) = default;
    std::size_t hash() const;

    // Reads the stored form; nothing when the value is unreadable or fails the screen validator.
    // Never normalises: an accepted presentation holds exactly the stored values.
    static std::optional<SceneDeviceScreenPresentation> fromStorageValue(const JSONValue& value);
    // The stored form laid over `preserving` (the slot's previous value), so keys this record does
    // not know stay, also inside "media" and "videoTrim".
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;

    // Coded form: "orientation" required; a missing "orientationPolicy" gives the fixed policy of
    // the orientation, a missing "videoAudioVolume" 1.0 and a missing "extensionFields" nothing.
    // Nothing is validated. Throws JSONDecodingFailure.
    static SceneDeviceScreenPresentation fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

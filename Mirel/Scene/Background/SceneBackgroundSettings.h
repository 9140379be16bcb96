#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// What is drawn behind the devices.
enum class SceneBackgroundMode {
    color,
    linear,
    radial,
    gradientPreset,
    image,
    desktopImage,
    video,
    sky,
    transparent,
};

// Every mode in declaration order.
inline constexpr std::array<SceneBackgroundMode, 9> kAllSceneBackgroundModes = {
    SceneBackgroundMode::color,       SceneBackgroundMode::linear,
    SceneBackgroundMode::radial,      SceneBackgroundMode::gradientPreset,
    SceneBackgroundMode::image,       SceneBackgroundMode::desktopImage,
    SceneBackgroundMode::video,       SceneBackgroundMode::sky,
    SceneBackgroundMode::transparent,
};

// Raw texts ("color", "gradient_preset", "desktop_image", ...); any other text gives no mode.
std::string_view toString(SceneBackgroundMode mode);
std::optional<SceneBackgroundMode> sceneBackgroundModeFromString(std::string_view text);

// The scene background: the mode plus the settings of every kind, all kept at once so that
// switching modes and back restores each kind exactly.
struct SceneBackgroundSettings {
    SceneBackgroundMode mode = SceneBackgroundMode::color;
    SceneBackgroundColor color{1, 1, 1, 1};
    SceneLinearBackgroundSettings linear;
    SceneRadialBackgroundSettings radial;
    SceneGradientPresetBackgroundSettings gradientPreset;
    std::optional<SceneBackgroundMediaSettings> image;
    std::optional<SceneBackgroundMediaSettings> desktopImage;
    std::optional<SceneBackgroundMediaSettings> video;
    SceneSkyBackgroundSettings sky;
    // Unknown members of the JSON form, written back by toJSON.
    JSONObject extensionFields;

    friend bool operator==(const SceneBackgroundSettings&,
                           const SceneBackgroundSettings&) = default;

    // The settings a new workspace view starts from; its linear, radial, gradient preset and sky
    // are also the defaults for a missing sub-setting.
    static const SceneBackgroundSettings& workspaceDefault();
    // The sky that a stored background without "sky" reads with (differs from the workspace's).
    static const SceneSkyBackgroundSettings& storedDefaultSky();

    // JSON form of requests, results and operations. "mode" and "color" are required; a missing
    // or null "linear", "radial", "gradientPreset" or "sky" takes the workspace default, a missing
    // or null media slot is empty. Throws JSONDecodingFailure; does not validate.
    static SceneBackgroundSettings fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    // Writes every sub-setting, and the media slots only when they hold media.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

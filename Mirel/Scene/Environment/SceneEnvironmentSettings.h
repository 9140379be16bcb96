#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The source of the lighting environment.
enum class SceneEnvironmentMode { linear, gradientPreset, image, environmentPreset, transparent };

// Texts equal the case names ("gradientPreset", "environmentPreset", ...); any other text is no
// mode.
std::string_view toString(SceneEnvironmentMode mode);
std::optional<SceneEnvironmentMode> sceneEnvironmentModeFromString(std::string_view text);

// What lights the scene and its reflections. Every source is kept whatever the mode, so switching
// back restores it; all of them are stored and validated.
struct SceneEnvironmentSettings {
    SceneEnvironmentMode mode = SceneEnvironmentMode::environmentPreset;
    SceneLinearBackgroundSettings linear;
    SceneGradientPresetBackgroundSettings gradientPreset;
    std::optional<SceneBackgroundMediaSettings> image;
    std::string presetID;
    bool simpleLightingEnabled = true;
    bool reflectionProbeEnabled = true;
    // 0...2000.
    double reflectionProbeIntensity = 200;

    friend bool operator==(const SceneEnvironmentSettings&,
                           const SceneEnvironmentSettings&) = default;

    // The environment of a scene that stores none: the "mirel.environment.ref-hdr" preset with
    // simple lighting and a reflection probe of intensity 200.
    static const SceneEnvironmentSettings& workspaceDefault();
    // The linear source a stored environment without "linear" reads with.
    static const SceneLinearBackgroundSettings& defaultLinear();
    // The gradient preset source a stored environment without "gradientPreset" reads with.
    static const SceneGradientPresetBackgroundSettings& defaultGradientPreset();

    // Coding form of requests, results and operations. "mode", "linear", "gradientPreset" and
    // "image" may be missing or null and then take the default values; the other four keys are
    // required. Does not validate. Throws JSONDecodingFailure.
    static SceneEnvironmentSettings fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    // Every key, except "image" when there is none.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

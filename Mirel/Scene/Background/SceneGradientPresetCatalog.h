#pragma once

#include <span>
#include <unordered_map>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetDefinition.h"
#include "Mirel/Scene/Background/SceneGradientPresetID.h"

namespace mirel::scene {

// The 180 built-in gradient presets, built in code once on first use (thread-safe) and immutable
// afterwards.
class SceneGradientPresetCatalog {
public:
    SceneGradientPresetCatalog() = delete;

    // Every built-in definition in display order; the first, "Warm Flame", is the default preset.
    static const std::vector<SceneGradientPresetDefinition>& known();
    // The same definitions by identifier; an identifier that is not built in finds nothing.
    static const std::unordered_map<SceneGradientPresetID, SceneGradientPresetDefinition>&
    definitionsByID();
    // The definition with that identifier, or null.
    static const SceneGradientPresetDefinition* definition(const SceneGradientPresetID& id);

    // Whether definitions meet the catalog rules: unique ids equal to their display names; names
    // not empty, at most 256 UTF-8 bytes, free of control and format characters; colours finite
    // within 0...1; at least one layer, each with at least two stops whose finite locations never
    // decrease; every layer resolving to finite, distinct endpoints.
    static bool satisfiesInvariants(std::span<const SceneGradientPresetDefinition> definitions);

private:
    // Generated blocks; the numbers are the 1-based display positions they hold.
    static std::vector<SceneGradientPresetDefinition> generatedPresets001To041();
    static std::vector<SceneGradientPresetDefinition> generatedPresets042To077();
    static std::vector<SceneGradientPresetDefinition> generatedPresets078To118();
    static std::vector<SceneGradientPresetDefinition> generatedPresets119To157();
    static std::vector<SceneGradientPresetDefinition> generatedPresets158To180();
};

}  // namespace mirel::scene

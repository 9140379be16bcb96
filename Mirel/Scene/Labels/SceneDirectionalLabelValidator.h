#pragma once

#include <span>
#include <string_view>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::scene {

class SceneDomainFailure;

// The one place that decides whether a directional label set may stand in a scene. Every refusal
// is the same "invalid_directional_labels" failure; it never says which rule broke.
class SceneDirectionalLabelValidator {
public:
    // The known members of the stored label record (eleven keys), of a slot element and of a
    // colour; extension fields may not use them.
    static std::span<const std::string_view> knownStorageKeys();
    static std::span<const std::string_view> knownSlotKeys();
    static std::span<const std::string_view> knownColorKeys();

    // The set with its font names trimmed, its texts in their stored form (a line feed the one
    // control, see `DirectionalLabelTextRules::normalisedLabelText`) and its entries in slot
    // order. Throws the failure.
    static SceneDirectionalLabelSettings validated(const SceneDirectionalLabelSettings& settings);
    // Throws the failure unless `setID` is the scene's one set id.
    static void validate(std::string_view setID);

    // "invalid_directional_labels", "The directional label settings are invalid.", retryable.
    static SceneDomainFailure invalidSettingsFailure();
};

}  // namespace mirel::scene

#pragma once

#include <string_view>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

// The rules every stored or requested media setting meets. Every broken rule throws the same
// "invalid_background" SceneDomainFailure, which does not say which rule broke.
class SceneBackgroundMediaValidator {
public:
    // "asset_" followed by letters, marks, digits, "-", "_" or "."; at most 180 characters; no
    // "..".
    static void validateAssetID(std::string_view assetID);
    // Returns the settings unchanged when every rule holds.
    static SceneBackgroundMediaSettings validated(const SceneBackgroundMediaSettings& settings);

    // The one failure of this validator.
    static SceneDomainFailure failure();
};

}  // namespace mirel::scene

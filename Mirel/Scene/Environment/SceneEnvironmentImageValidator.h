#pragma once

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

// The narrower rules of an image that lights the scene: an imported still image with blur
// 0...300, saturation 0...1 and scale 0...10. Every broken rule throws the one failure below.
class SceneEnvironmentImageValidator {
public:
    static constexpr double kMaximumBlurRadius = 300;
    static constexpr double kMaximumSaturation = 1;
    static constexpr double kMaximumScale = 10;

    static SceneBackgroundMediaSettings validated(const SceneBackgroundMediaSettings& image);

    static SceneDomainFailure failure();
};

}  // namespace mirel::scene

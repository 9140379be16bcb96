/*
 * Checks a whole background record by running the color rule, then each sub-validator, then the
 * media slots, and stops at the first one that throws. Inactive kinds are checked as well, because
 * a later switch of mode would bring them into use.
 */
#include "Mirel/Scene/Background/SceneBackgroundValidator.h"

#include "Mirel/Scene/Background/SceneGradientPresetBackgroundValidator.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundValidator.h"
#include "Mirel/Scene/Background/SceneRadialBackgroundValidator.h"
#include "Mirel/Scene/Background/SceneSkyBackgroundValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {
namespace {

constexpr const char* kBackgroundColorOutOfRange =
    "The background color is outside Mirel's supported range.";
constexpr const char* kColorSuggestedAction = "Choose a valid background color and opacity.";
constexpr const char* kWrongSlot = "The background media is stored in the wrong slot.";
constexpr const char* kWrongSlotSuggestedAction = "Choose the background media again.";

// An empty slot passes. The media validator runs before the slot check, so media that is itself
// invalid reports that failure and not the wrong slot.
void validateSlot(const std::optional<SceneBackgroundMediaSettings>& media,
                  SceneBackgroundMediaKind kind, SceneBackgroundMediaOrigin origin) {
    if (!media) {
        return;
    }
    SceneBackgroundMediaValidator::validated(*media);
    if (media->reference.kind != kind || media->reference.origin != origin) {
        throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground, kWrongSlot, false,
                                 true, std::nullopt, kWrongSlotSuggestedAction);
    }
}

}  // namespace

SceneBackgroundSettings SceneBackgroundValidator::validated(
    const SceneBackgroundSettings& settings) {
    if (!settings.color.hasComponentsInUnitRange()) {
        throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground,
                                 kBackgroundColorOutOfRange, true, true, std::nullopt,
                                 kColorSuggestedAction);
    }
    // The returned copies are dropped on purpose: these calls matter only for what they throw, and
    // the caller gets its own settings back.
    SceneLinearBackgroundValidator::validated(settings.linear);
    SceneRadialBackgroundValidator::validated(settings.radial);
    SceneGradientPresetBackgroundValidator::validated(settings.gradientPreset);
    SceneSkyBackgroundValidator::validated(settings.sky);
    validateMediaSlots(settings);
    return settings;
}

// Kind and origin must both match. A desktop snapshot in the image slot has the right kind, image,
// but the wrong origin, and throws.
void SceneBackgroundValidator::validateMediaSlots(const SceneBackgroundSettings& settings) {
    using Kind = SceneBackgroundMediaKind;
    using Origin = SceneBackgroundMediaOrigin;
    validateSlot(settings.image, Kind::image, Origin::importedFile);
    validateSlot(settings.desktopImage, Kind::image, Origin::desktopSnapshot);
    validateSlot(settings.video, Kind::video, Origin::importedFile);
}

}  // namespace mirel::scene

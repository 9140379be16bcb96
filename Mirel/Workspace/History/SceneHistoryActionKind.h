#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::workspace {

// The closed vocabulary of history actions: what kind of edit one history entry records. The raw
// text of an action is its case name ("cameraAnimationJumpCut"); the history journal and the
// coordinator carry it as a `repository::SceneHistoryAction`.
enum class SceneHistoryActionKind {
    openedProject,
    camera,
    focusBlur,
    background,
    environment,
    labels,
    labelLevitation,
    clearLabels,
    resetLabelPlacement,
    labelAnimationEndpoints,
    deviceAppearance,
    media,
    backgroundMedia,
    environmentImage,
    deviceScreenMedia,
    audio,
    importAudio,
    updateAudio,
    removeAudio,
    addDevice,
    duplicateDevice,
    replaceDevice,
    removeDevice,
    applySceneResource,
    deviceLayout,
    deviceTransform,
    deviceArticulation,
    deviceColor,
    deviceScreen,
    canvas,
    cameraAnimationEasing,
    cameraAnimationDuration,
    cameraAnimationJumpCut,
    cameraAnimationTiming,
    cameraAnimationName,
    cameraAnimationCreate,
    cameraAnimationEndpoints,
    cameraAnimationMove,
    cameraAnimationResize,
    cameraAnimationRemove,
    deviceTransformAnimationCreate,
    deviceTransformAnimationUpdate,
    deviceTransformAnimationRemove,
    deviceArticulationAnimationCreate,
    deviceArticulationAnimationUpdate,
    deviceArticulationAnimationEndpoints,
    deviceArticulationAnimationRemove,
    deviceScreenScrollAnimationCreate,
    deviceScreenScrollAnimationUpdate,
    deviceScreenScrollAnimationRemove,
    timelineDuration,
    timeline,
};

inline constexpr std::size_t kSceneHistoryActionKindCount = 52;

// Every action in declaration order.
const std::array<SceneHistoryActionKind, kSceneHistoryActionKindCount>&
allSceneHistoryActionKinds();

// The raw text ("openedProject"), and back by exact, case-sensitive match.
std::string_view toString(SceneHistoryActionKind kind);
std::optional<SceneHistoryActionKind> sceneHistoryActionKindFromString(std::string_view text);

// The action as the journal and the coordinator carry it.
repository::SceneHistoryAction sceneHistoryAction(SceneHistoryActionKind kind);

// The string-table key of an action's title: "workspace.history.action.opened" for the baseline,
// "workspace.history.action." followed by the raw text for every other action.
std::string sceneHistoryActionTitleKey(SceneHistoryActionKind kind);
std::string sceneHistoryActionTitleKey(const repository::SceneHistoryAction& action);

// The raw text as a JSON string. Reading fails (data corrupted) for any text outside the
// vocabulary and (type mismatch) for a value that is not a string. Throws JSONDecodingFailure.
scene::JSONValue sceneHistoryActionToJSON(const repository::SceneHistoryAction& action);
repository::SceneHistoryAction sceneHistoryActionFromJSON(const scene::JSONValue& value,
                                                          const scene::JSONCodingPath& path = {});

}  // namespace mirel::workspace

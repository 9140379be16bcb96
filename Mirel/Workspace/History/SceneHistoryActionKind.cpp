/*
 * Converts history actions between the enum, their raw text, the title keys and JSON. One constant
 * table drives it: going from kind to text indexes the table by enum value, going from text to
 * kind searches it. Title keys and JSON reading are built on these two lookups, so a new action
 * needs its enum case, its table row and the count in the header changed together.
 */
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::workspace {

namespace {

using Kind = SceneHistoryActionKind;

struct KindName {
    Kind kind;
    std::string_view name;
};

// Rows must stand in the order of the enum's declaration, because toString uses the enum value as
// the row index: camera has the value 1 and so reads row 1. Surplus rows do not compile, but with
// too few the remaining ones would be filled with an empty name and the enum's first kind.
constexpr std::array<KindName, kSceneHistoryActionKindCount> kKindNames{{
    {Kind::openedProject, "openedProject"},
    {Kind::camera, "camera"},
    {Kind::focusBlur, "focusBlur"},
    {Kind::background, "background"},
    {Kind::environment, "environment"},
    {Kind::labels, "labels"},
    {Kind::labelLevitation, "labelLevitation"},
    {Kind::clearLabels, "clearLabels"},
    {Kind::resetLabelPlacement, "resetLabelPlacement"},
    {Kind::labelAnimationEndpoints, "labelAnimationEndpoints"},
    {Kind::deviceAppearance, "deviceAppearance"},
    {Kind::media, "media"},
    {Kind::backgroundMedia, "backgroundMedia"},
    {Kind::environmentImage, "environmentImage"},
    {Kind::deviceScreenMedia, "deviceScreenMedia"},
    {Kind::audio, "audio"},
    {Kind::importAudio, "importAudio"},
    {Kind::updateAudio, "updateAudio"},
    {Kind::removeAudio, "removeAudio"},
    {Kind::addDevice, "addDevice"},
    {Kind::duplicateDevice, "duplicateDevice"},
    {Kind::replaceDevice, "replaceDevice"},
    {Kind::removeDevice, "removeDevice"},
    {Kind::applySceneResource, "applySceneResource"},
    {Kind::deviceLayout, "deviceLayout"},
    {Kind::deviceTransform, "deviceTransform"},
    {Kind::deviceArticulation, "deviceArticulation"},
    {Kind::deviceColor, "deviceColor"},
    {Kind::deviceScreen, "deviceScreen"},
    {Kind::canvas, "canvas"},
    {Kind::cameraAnimationEasing, "cameraAnimationEasing"},
    {Kind::cameraAnimationDuration, "cameraAnimationDuration"},
    {Kind::cameraAnimationJumpCut, "cameraAnimationJumpCut"},
    {Kind::cameraAnimationTiming, "cameraAnimationTiming"},
    {Kind::cameraAnimationName, "cameraAnimationName"},
    {Kind::cameraAnimationCreate, "cameraAnimationCreate"},
    {Kind::cameraAnimationEndpoints, "cameraAnimationEndpoints"},
    {Kind::cameraAnimationMove, "cameraAnimationMove"},
    {Kind::cameraAnimationResize, "cameraAnimationResize"},
    {Kind::cameraAnimationRemove, "cameraAnimationRemove"},
    {Kind::deviceTransformAnimationCreate, "deviceTransformAnimationCreate"},
    {Kind::deviceTransformAnimationUpdate, "deviceTransformAnimationUpdate"},
    {Kind::deviceTransformAnimationRemove, "deviceTransformAnimationRemove"},
    {Kind::deviceArticulationAnimationCreate, "deviceArticulationAnimationCreate"},
    {Kind::deviceArticulationAnimationUpdate, "deviceArticulationAnimationUpdate"},
    {Kind::deviceArticulationAnimationEndpoints, "deviceArticulationAnimationEndpoints"},
    {Kind::deviceArticulationAnimationRemove, "deviceArticulationAnimationRemove"},
    {Kind::deviceScreenScrollAnimationCreate, "deviceScreenScrollAnimationCreate"},
    {Kind::deviceScreenScrollAnimationUpdate, "deviceScreenScrollAnimationUpdate"},
    {Kind::deviceScreenScrollAnimationRemove, "deviceScreenScrollAnimationRemove"},
    {Kind::timelineDuration, "timelineDuration"},
    {Kind::timeline, "timeline"},
}};

constexpr std::string_view kTitleKeyPrefix = "workspace.history.action.";
// The baseline's key ends in "opened", not in its raw text "openedProject", so it cannot be formed
// from the prefix and needs a constant of its own.
constexpr std::string_view kBaselineTitleKey = "workspace.history.action.opened";

}  // namespace

const std::array<SceneHistoryActionKind, kSceneHistoryActionKindCount>&
allSceneHistoryActionKinds() {
    // Filled from the table on the first call and kept, so callers may hold on to the reference.
    // The order is that of the rows.
    static const auto kinds = [] {
        std::array<SceneHistoryActionKind, kSceneHistoryActionKindCount> all{};
        for (std::size_t index = 0; index < all.size(); ++index) {
            all[index] = kKindNames[index].kind;
        }
        return all;
    }();
    return kinds;
}

// A direct index with no range check, so the argument must be a declared enum value. The view
// points at a string literal and stays valid for the whole run.
std::string_view toString(SceneHistoryActionKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)].name;
}

// Compares row by row and gives nullopt for unknown text, including the empty string, since no row
// has an empty name.
std::optional<SceneHistoryActionKind> sceneHistoryActionKindFromString(std::string_view text) {
    for (const KindName& entry : kKindNames) {
        if (entry.name == text) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

repository::SceneHistoryAction sceneHistoryAction(SceneHistoryActionKind kind) {
    return repository::SceneHistoryAction{std::string(toString(kind))};
}

// For example, camera gives "workspace.history.action.camera", while openedProject gives
// "workspace.history.action.opened".
std::string sceneHistoryActionTitleKey(SceneHistoryActionKind kind) {
    if (kind == Kind::openedProject) {
        return std::string(kBaselineTitleKey);
    }
    return std::string(kTitleKeyPrefix) + std::string(toString(kind));
}

std::string sceneHistoryActionTitleKey(const repository::SceneHistoryAction& action) {
    // Known text goes through the enum so that "openedProject" gets its special key here as well.
    // Unknown text is not refused: it is appended to the prefix as it stands.
    if (const auto kind = sceneHistoryActionKindFromString(action.rawValue)) {
        return sceneHistoryActionTitleKey(*kind);
    }
    return std::string(kTitleKeyPrefix) + action.rawValue;
}

// Writes the carried text without looking it up; membership in the vocabulary is checked on
// reading.
scene::JSONValue sceneHistoryActionToJSON(const repository::SceneHistoryAction& action) {
    return scene::JSONValue(action.rawValue);
}

repository::SceneHistoryAction sceneHistoryActionFromJSON(const scene::JSONValue& value,
                                                          const scene::JSONCodingPath& path) {
    // A value that is not a string already fails in this call, so the check below deals only with
    // text.
    std::string text = scene::decodeJSONString(value, path);
    if (!sceneHistoryActionKindFromString(text)) {
        throw scene::JSONDecodingFailure(
            scene::JSONDecodingFailure::Kind::dataCorrupted, path,
            "Cannot initialize SceneHistoryAction from invalid String value " + text);
    }
    // Moved only now, because the lookup and the failure message above still read the text.
    return repository::SceneHistoryAction{std::move(text)};
}

}  // namespace mirel::workspace

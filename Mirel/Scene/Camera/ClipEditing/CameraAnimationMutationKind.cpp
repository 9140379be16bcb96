/*
 * Translates camera-animation change kinds to and from their stored texts by searching one shared
 * table in both directions.
 */
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationKind.h"

#include <array>
#include <utility>

namespace mirel::scene {

namespace {
using MutationKind = CameraAnimationMutationKind;
// Being the single source for both directions, the table needs a row for each kind, with the array
// size raised to match. The texts are written to JSON, so changing one stops earlier records from
// being read.
constexpr std::array<std::pair<MutationKind, std::string_view>, 11> kCameraMutationKindTexts{{
    {MutationKind::create, "create"},
    {MutationKind::insertPreset, "insert_preset"},
    {MutationKind::updateEndpoint, "update_endpoint"},
    {MutationKind::updateEndpoints, "update_endpoints"},
    {MutationKind::move, "move"},
    {MutationKind::resize, "resize"},
    {MutationKind::updateTiming, "update_timing"},
    {MutationKind::rename, "rename"},
    {MutationKind::replace, "replace"},
    {MutationKind::remove, "remove"},
    {MutationKind::setDuration, "set_duration"},
}};
}  // namespace

std::string_view toString(CameraAnimationMutationKind kind) {
    for (const auto& [candidate, text] : kCameraMutationKindTexts) {
        if (candidate == kind) {
            return text;
        }
    }
    // A kind without a row gives an empty text instead of failing.
    return {};
}

std::optional<CameraAnimationMutationKind> cameraAnimationMutationKindFromString(
    std::string_view text) {
    for (const auto& [kind, candidate] : kCameraMutationKindTexts) {
        if (candidate == text) {
            return kind;
        }
    }
    // Matching is exact, so "Create" or "insertPreset" finds nothing.
    return std::nullopt;
}

}  // namespace mirel::scene

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationKind.h"

#include <array>
#include <utility>

namespace mirel::scene {

namespace {
using Kind = CameraAnimationMutationKind;
constexpr std::array<std::pair<Kind, std::string_view>, 11> kTexts{{
    {Kind::create, "create"},
    {Kind::insertPreset, "insert_preset"},
    {Kind::updateEndpoint, "update_endpoint"},
    {Kind::updateEndpoints, "update_endpoints"},
    {Kind::move, "move"},
    {Kind::resize, "resize"},
    {Kind::updateTiming, "update_timing"},
    {Kind::rename, "rename"},
    {Kind::replace, "replace"},
    {Kind::remove, "remove"},
    {Kind::setDuration, "set_duration"},
}};
}  // namespace

std::string_view toString(CameraAnimationMutationKind kind) {
    for (const auto& [candidate, text] : kTexts) {
        if (candidate == kind) {
            return text;
        }
    }
    return {};
}

std::optional<CameraAnimationMutationKind> cameraAnimationMutationKindFromString(
    std::string_view text) {
    for (const auto& [kind, candidate] : kTexts) {
        if (candidate == text) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene

/*
 * Maps shadow styles to and from their stored names by scanning one shared table, so the two
 * directions cannot disagree on a spelling.
 */
#include "Mirel/Scene/Devices/SceneDeviceShadowStyle.h"

#include <array>
#include <utility>

namespace mirel::scene {

namespace {
constexpr std::array<std::pair<SceneDeviceShadowStyle, std::string_view>, 5> kStyleTexts{{
    {SceneDeviceShadowStyle::none, "none"},
    {SceneDeviceShadowStyle::flat, "flat"},
    {SceneDeviceShadowStyle::long_, "long"},
    {SceneDeviceShadowStyle::longAndSmooth, "longAndSmooth"},
    {SceneDeviceShadowStyle::standing, "standing"},
}};
}  // namespace

std::string_view toString(SceneDeviceShadowStyle style) {
    for (const auto& [candidate, text] : kStyleTexts) {
        if (candidate == style) {
            return text;
        }
    }
    // Reached for a value that matches no table row, such as an integer cast to the enum; the
    // caller gets an empty view.
    return {};
}

// The match is exact and case-sensitive: "long" gives long_, while "Long" gives nothing.
std::optional<SceneDeviceShadowStyle> sceneDeviceShadowStyleFromString(std::string_view text) {
    for (const auto& [style, candidate] : kStyleTexts) {
        if (candidate == text) {
            return style;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene

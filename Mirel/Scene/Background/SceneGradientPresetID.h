#pragma once

#include <functional>
#include <string>

namespace mirel::scene {

// The identifier of a built-in gradient preset. Construction takes any text unchecked; two
// identifiers are equal when their texts are equal code point for code point. Its JSON form is the
// bare string.
struct SceneGradientPresetID {
    std::string rawValue;

    friend bool operator==(const SceneGradientPresetID&, const SceneGradientPresetID&) = default;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneGradientPresetID> {
    std::size_t operator()(const mirel::scene::SceneGradientPresetID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

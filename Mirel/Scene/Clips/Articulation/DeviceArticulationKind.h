#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// How an articulation moves: turning about its axis (radians) or sliding along it (metres).
enum class DeviceArticulationKind { rotationRadians, translationMeters };

// "rotationRadians" and "translationMeters", and back; any other text yields nothing.
std::string_view toString(DeviceArticulationKind kind);
std::optional<DeviceArticulationKind> deviceArticulationKindFromString(std::string_view text);

}  // namespace mirel::scene

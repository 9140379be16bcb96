/*
 * Folds the members of an articulation into one hash in a fixed order, keeping it in step with the
 * defaulted equality.
 */
#include "Mirel/Scene/Clips/Articulation/ValidatedBundledDeviceArticulation.h"

#include <functional>
#include <string_view>

namespace mirel::scene {

std::size_t ValidatedBundledDeviceArticulation::hash() const {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    auto number = [&combine](double value) {
        // The two zeros compare equal, so -0.0 is replaced by 0.0 first; otherwise equal
        // articulations could hash differently.
        combine(std::hash<double>{}(value == 0 ? 0.0 : value));
    };
    combine(std::hash<std::string>{}(id));
    combine(std::hash<std::string>{}(name));
    combine(std::hash<std::string>{}(nodeName));
    combine(std::hash<std::string_view>{}(toString(kind)));
    for (double value : {axisX, axisY, axisZ, minimum, maximum, defaultValue}) {
        number(value);
    }
    return seed;
}

}  // namespace mirel::scene

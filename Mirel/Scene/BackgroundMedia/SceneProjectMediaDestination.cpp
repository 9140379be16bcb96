/*
 * Converts a media destination to its stored text and back, with the reading direction searching
 * the texts that the writing direction produces.
 */
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"

namespace mirel::scene {

std::string_view toString(SceneProjectMediaDestination destination) {
    switch (destination) {
        case SceneProjectMediaDestination::background:
            return "background";
        case SceneProjectMediaDestination::environment:
            return "environment";
        case SceneProjectMediaDestination::screen:
            return "screen";
    }
    // Reached just for a value outside the three enumerators.
    return {};
}

std::optional<SceneProjectMediaDestination> sceneProjectMediaDestinationFromString(
    std::string_view text) {
    // A new destination must be added to this list as well as to the switch, or its text could be
    // written but not read back.
    for (auto destination :
         {SceneProjectMediaDestination::background, SceneProjectMediaDestination::environment,
          SceneProjectMediaDestination::screen}) {
        if (toString(destination) == text) {
            return destination;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene

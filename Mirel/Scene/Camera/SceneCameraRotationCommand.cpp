/*
 * Maps rotation commands to and from their stored text by linear search through one shared table,
 * so both directions use the same spellings.
 */
#include "Mirel/Scene/Camera/SceneCameraRotationCommand.h"

#include <array>
#include <utility>

namespace mirel::scene {

namespace {
// Keep the size equal to the number of entries: a larger size would leave a trailing pair of
// pitchUp and empty text, and empty text would then parse as pitchUp.
constexpr std::array<std::pair<SceneCameraRotationCommand, std::string_view>, 7>
    kRotationCommandTexts{{
        {SceneCameraRotationCommand::pitchUp, "pitchUp"},
        {SceneCameraRotationCommand::pitchDown, "pitchDown"},
        {SceneCameraRotationCommand::yawLeft, "yawLeft"},
        {SceneCameraRotationCommand::yawRight, "yawRight"},
        {SceneCameraRotationCommand::rollLeft, "rollLeft"},
        {SceneCameraRotationCommand::rollRight, "rollRight"},
        {SceneCameraRotationCommand::reset, "reset"},
    }};
}  // namespace

std::string_view toString(SceneCameraRotationCommand command) {
    for (const auto& [candidate, text] : kRotationCommandTexts) {
        if (candidate == command) {
            return text;
        }
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return {};
}

std::optional<SceneCameraRotationCommand> sceneCameraRotationCommandFromString(
    std::string_view text) {
    for (const auto& [command, candidate] : kRotationCommandTexts) {
        if (candidate == text) {
            return command;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene

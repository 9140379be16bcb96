#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Scene/JSON/JSONValue.h"

// Plays web animations in tools/lottieplayer: lottie-web's canvas renderer in headless Chromium.
namespace mirel::render::testing {

enum class LottiePlayerAvailability {
    available,
    // Missing here, and the tests may skip.
    missing,
    // Missing although MIREL_REQUIRE_LOTTIE_PLAYER asks for it (tools/lottieplayer/check).
    missingButRequired,
};
LottiePlayerAvailability lottiePlayerAvailability();

// The player's report on the animation (written to `scratch`): "loaded", "totalFrames",
// "playedTo" (how far free playback got), "frames" (the RGBA colour at the centre of the canvas
// for each frame) and "errors"; none when the player did not run or reported nothing.
std::optional<scene::JSONValue> playInLottiePlayer(const std::filesystem::path& animation,
                                                   const std::filesystem::path& scratch);

}  // namespace mirel::render::testing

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

// In a test body: skips the test where the player is missing, fails it where it is required.
#define MIREL_SKIP_UNLESS_LOTTIE_PLAYER()                                                    \
    switch (::mirel::render::testing::lottiePlayerAvailability()) {                          \
        case ::mirel::render::testing::LottiePlayerAvailability::available:                  \
            break;                                                                           \
        case ::mirel::render::testing::LottiePlayerAvailability::missing:                    \
            GTEST_SKIP() << "run tools/lottieplayer/check to play the export in lottie-web"; \
        case ::mirel::render::testing::LottiePlayerAvailability::missingButRequired:         \
            FAIL() << "lottie-web, chromium or node is missing";                             \
    }

// The player's report on the animation (written to `scratch`): "loaded", "totalFrames",
// "playedTo" (how far free playback got), "frames" (the RGBA colour at the centre of the canvas
// for each frame) and "errors"; none when the player did not run or reported nothing.
std::optional<scene::JSONValue> playInLottiePlayer(const std::filesystem::path& animation,
                                                   const std::filesystem::path& scratch);

}  // namespace mirel::render::testing

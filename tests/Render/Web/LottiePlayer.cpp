/*
 * Runs an exported animation through an outside Node program and hands back the JSON report it
 * leaves in a file. The availability check only looks at the file system and PATH and starts
 * nothing, so playing can still return none after it said available.
 */
#include "Render/Web/LottiePlayer.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Render/Validation/ValidationTestFiles.h"

namespace mirel::render::testing {
namespace {

// tools/lottieplayer, found from the fixtures folder of this checkout.
std::filesystem::path playerFolder() {
    // Two steps up from the fixtures folder: from /repo/tests/fixtures the first gives
    // /repo/tests, the second /repo. A trailing slash in the macro would use up one of them.
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "tools" /
           "lottieplayer";
}

bool onPath(const std::string& program) {
    // An unset PATH becomes empty text, so the loop never runs and the answer is false.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

LottiePlayerAvailability lottiePlayerAvailability() {
    if (std::filesystem::exists(playerFolder() / "node_modules" / "lottie-web") &&
        onPath("chromium") && onPath("node")) {
        return LottiePlayerAvailability::available;
    }
    return std::getenv("MIREL_REQUIRE_LOTTIE_PLAYER") != nullptr
               ? LottiePlayerAvailability::missingButRequired
               : LottiePlayerAvailability::missing;
}

std::optional<scene::JSONValue> playInLottiePlayer(const std::filesystem::path& animation,
                                                   const std::filesystem::path& scratch) {
    // The name is fixed, so plays that share a scratch folder overwrite one another's report.
    const auto result = scratch / "player-result.json";
    if (runProgram({"node", (playerFolder() / "play.js").string(), animation.string(),
                    result.string()}) != 0) {
        return std::nullopt;
    }
    std::ifstream in(result);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    try {
        return scene::LosslessJSONValueCodec::decode(text);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace mirel::render::testing

/*
 * Checks that damage to a project's media copies is found, both for a render with sound and for
 * one without. Each case builds a new project with one music file and one screen video, changes at
 * most one of them, and runs both verifications on that same project. An empty expected message
 * means the call must pass, while any other text must arrive as the message of a resource
 * integrity failure.
 */
#include "Mirel/Render/Offline/RenderProjectMediaVerification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using mirel::testing::audio::AudioProject;
using scene::ProjectOperationFailure;

// Closes the file on return, so a case can reopen the same path for writing straight away.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// No output shows a copy the person did not choose: each way a copy stops being the imported
// one refuses the render before its first frame, naming the copy's kind; an output without
// sound is refused for its pictures and videos only.
TEST(RenderProjectMediaVerification, ACopyMissingOrChangedRefusesTheRenderNamingItsKind) {
    constexpr std::string_view kScreen =
        "A screen picture or video of this project is missing or changed.";
    constexpr std::string_view kAudio = "The project audio source is missing or changed.";
    const struct Case {
        std::string name;
        // Picks the file that `breakIt` receives, the video when true and the music when false,
        // and with it whether the render without sound must fail too.
        bool breaksScreen;
        std::function<void(const fs::path&)> breakIt;
        std::string_view message;
    } cases[] = {
        {"intact", true, [](const fs::path&) {}, {}},
        {"screen video with other bytes of the same size", true,
         [](const fs::path& file) {
             // The bytes are read before the output stream opens, because `trunc` empties the file
             // at once. Reversing them keeps the size, so comparing sizes alone would miss the
             // change.
             std::string bytes = bytesOf(file);
             std::reverse(bytes.begin(), bytes.end());
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         },
         kScreen},
        {"screen video of random bytes", true,
         [](const fs::path& file) {
             // The size is likewise taken before truncation, so the new content has the old
             // length.
             const std::string random(fs::file_size(file), '\x5a');
             std::ofstream(file, std::ios::binary | std::ios::trunc) << random;
         },
         kScreen},
        {"screen video deleted", true, [](const fs::path& file) { fs::remove(file); }, kScreen},
        {"music replaced by a directory", false,
         [](const fs::path& file) {
             // The file has to go first, as `create_directory` cannot take the place of an
             // existing file. The path still exists afterwards, so a bare existence check would
             // not notice.
             fs::remove(file);
             fs::create_directory(file);
         },
         kAudio},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new folder for each case keeps the damage of one from reaching the next.
        const mirel::testing::TemporaryDirectory folder;
        AudioProject project(folder.path());
        const fs::path music = project.addBackgroundMusic(
            mirel::testing::media::AudioTrackFixture{0, 1, 44100, 2, {0.25}});
        const fs::path video =
            project.addScreenVideo("phone", "primary", "asset_screen_clip",
                                   mirel::testing::media::MovieFixture{}, {true, 0, 0});
        testCase.breakIt(testCase.breaksScreen ? video : music);
        // An output without sound looks at the pictures and videos only: a broken audio file
        // neither fails it nor is read for it.
        const struct {
            const char* name;
            void (*verify)(const scene::SceneDocument&, const fs::path&, std::stop_token);
            std::string_view message;
        } verifications[] = {
            {"with sound", &RenderProjectMediaVerification::verify, testCase.message},
            {"without sound", &RenderProjectMediaVerification::verifyPictures,
             testCase.breaksScreen ? testCase.message : std::string_view()},
        };
        // For the music case the first entry expects the audio message and the second expects no
        // failure, since `breaksScreen` is false there.
        for (const auto& verification : verifications) {
            SCOPED_TRACE(verification.name);
            if (verification.message.empty()) {
                EXPECT_NO_THROW(verification.verify(project.document(), project.package(), {}));
                continue;
            }
            try {
                verification.verify(project.document(), project.package(), {});
                ADD_FAILURE() << "expected " << verification.message;
            } catch (const ProjectOperationFailure& failure) {
                // The code is the same for each kind of damage; the message alone tells a screen
                // copy from the audio source.
                EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
                EXPECT_EQ(failure.message, verification.message);
            }
        }
    }
}

}  // namespace
}  // namespace mirel::render

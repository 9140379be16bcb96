// A movie of the shipped phone through the whole offline renderer: the real render session on
// the canvas building blocks and the shared render resources (their environment resolver and sky
// factory), the movie encoder, the audio muxer, the validators and the staged transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "Render/EndToEnd/ExportReadBack.h"
#include "Render/EndToEnd/RealProject.h"
#include "Render/Movie/MovieReadBack.h"
#include "Render/Session/SessionFakes.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;

bool isRed(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
}

class OfflineRenderRealSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::endToEnd::RealOfflineRenderer::loadFontsOnce(); }

    testing::endToEnd::RealOfflineRenderer renderer;
};

TEST_F(OfflineRenderRealSessionTest, ThePhoneMovieMatchesItsStillAndCarriesTheClick) {
    const mirel::testing::TemporaryDirectory folder;
    mirel::testing::audio::AudioProject project(folder.path(), 0.4);
    project.document() = testing::documentWithColor(1, 0, 0, 1);
    project.document().canvas.duration = 0.4;
    project.document().canvas.colorSpace = "sRGB";
    project.addBackgroundMusic({0, 0.4, 44100, 1, {0.2}});
    const fs::path exports = folder.path() / "Exports";
    fs::create_directories(exports);

    const auto request = [&](const RenderOutputDefinitionV2& requestedOutput,
                             const fs::path& destination) {
        return RenderOutputExecutionRequest{
            "job_real_session",
            project.document(),
            project.package(),
            project.package(),
            requestedOutput,
            {RenderFileURL::fromPath(destination), false, RenderOutputRecoveryPolicy::none}};
    };
    const fs::path movieFile = exports / "Phone.mp4";
    renderer.engine().render(request({RenderMovieDefinitionV2{{{64, 48}, 30, 0.8, false, false},
                                                              RenderMovieCodec::h264,
                                                              RenderMovieContainer::mp4}},
                                     movieFile),
                             {}, {});
    const fs::path stillFile = exports / "Phone.png";
    renderer.engine().render(request({RenderStillImageDefinitionV2{
                                         {64, 48}, 0.2, RenderStillImageFormat::png, 1, false}},
                                     stillFile),
                             {}, {});

    const mirel::testing::movie::MovieInfo info = mirel::testing::movie::readMovie(movieFile);
    EXPECT_EQ(info.video.frameCount, 12);
    EXPECT_EQ(info.audioTracks, 1);
    const auto frames = mirel::testing::movie::decodeFrames(movieFile);
    ASSERT_EQ(frames.size(), 12u);
    const auto still = testing::endToEnd::decodeImage(stillFile);
    ASSERT_EQ(still.width, 64);
    EXPECT_LT(testing::endToEnd::meanDifference(frames[6], still.rgba), 8);
    EXPECT_TRUE(isRed(frames[6], 64, 1, 1));
    EXPECT_FALSE(isRed(frames[6], 64, 32, 24)) << "the phone stands in the centre";

    EXPECT_NEAR(testing::endToEnd::firstClickSeconds(mirel::testing::movie::decodeAudio(movieFile)),
                0.2, 1.0 / 30);
}

// The shipped phone face-on in the middle of the frame under the default light rig (simple
// lighting on, the default environment): the key light along the view axis meets the glass
// and the screen at the exact centre, where the frame must stay as bright as its surroundings
// (no dark spot from an overflowing highlight), at 1080p and at 2160p.
TEST_F(OfflineRenderRealSessionTest, TheCentreOfAFaceOnDeviceHasNoDarkSpot) {
    const mirel::testing::TemporaryDirectory folder;
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        SCOPED_TRACE(width);
        mirel::testing::audio::AudioProject project(folder.path() / std::to_string(width), 0.4);
        project.document() = testing::documentWithColor(0.9, 0.9, 0.9, 1, true, width, height);
        project.document().canvas.duration = 0.4;
        const fs::path stillFile = folder.path() / (std::to_string(width) + ".png");
        renderer.engine().render(
            RenderOutputExecutionRequest{
                "job_centre",
                project.document(),
                project.package(),
                project.package(),
                {RenderStillImageDefinitionV2{
                    {width, height}, 0, RenderStillImageFormat::png, 1, false}},
                {RenderFileURL::fromPath(stillFile), false, RenderOutputRecoveryPolicy::none}},
            {}, {});
        const auto still = testing::endToEnd::decodeImage(stillFile);
        ASSERT_EQ(still.width, width);
        const auto brightness = [&](int x, int y) {
            const std::uint8_t* p =
                still.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
        };
        // The darkest pixel of the central 8 x 8 block against the mean of a ring 24 pixels out.
        int darkest = 255;
        for (int y = height / 2 - 4; y < height / 2 + 4; ++y) {
            for (int x = width / 2 - 4; x < width / 2 + 4; ++x) {
                darkest = std::min(darkest, brightness(x, y));
            }
        }
        double ring = 0;
        for (int i = 0; i < 16; ++i) {
            const double angle = i * 3.14159265 / 8;
            ring += brightness(width / 2 + static_cast<int>(24 * std::cos(angle)),
                               height / 2 + static_cast<int>(24 * std::sin(angle)));
        }
        ring /= 16;
        EXPECT_GE(darkest, ring * 0.8 - 2) << "ring " << ring;
    }
}

}  // namespace
}  // namespace mirel::render

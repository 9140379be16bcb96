/*
 * Tests the adapters between the render pipeline and the encoder, muxer and web writer directly,
 * without running an export. It checks that cancellation sticks, that a project without sound
 * gives no audio plan, and that unusable input is refused without leaving an output file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "Mirel/Render/Offline/Adapters/MovieAudio.h"
#include "Mirel/Render/Offline/Adapters/MovieFrameEncoders.h"
#include "Mirel/Render/Offline/Adapters/WebAnimationWriters.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "Render/EndToEnd/EndToEndScene.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using Code = scene::ProjectOperationFailure::Code;

// The pipeline cancels its encoder and muxer from its failure path, possibly on another thread
// than the one writing: after `cancel` nothing more is written.
TEST(OfflineRendererAdaptersTest, CancelledWritersRefuseEveryLaterCall) {
    const mirel::testing::TemporaryDirectory folder;
    RenderSceneOutputSettings settings;
    settings.width = 64;
    settings.height = 48;
    MovieFrameEncoders encoders;
    const auto encoder = encoders.makeEncoder(folder.path() / "video.mp4", {64, 48}, 30,
                                              FinalOutputColorSpace::sRGB, settings, false);
    // A first frame goes through before the cancel, which shows that the later refusals come from
    // the cancel and not from the setup.
    encoder->append({testing::endToEnd::sceneFrame(0, 64, 48, false)}, 0, 30, {});
    encoder->cancel();
    EXPECT_THROW(encoder->append({testing::endToEnd::sceneFrame(0, 64, 48, false)}, 1, 30, {}),
                 support::OperationCancelled);
    EXPECT_THROW(encoder->finish({}), support::OperationCancelled);

    mirel::testing::audio::AudioProject project(folder.path(), 0.4);
    MovieAudio audio;
    // No music means a null plan and not an error, so callers must test the pointer before they
    // mux.
    EXPECT_EQ(audio.resolvePlan(project.document(), project.package(), {}), nullptr);
    project.addBackgroundMusic({0, 0.4, 44100, 1, {0.2}});
    const auto plan = audio.resolvePlan(project.document(), project.package(), {});
    ASSERT_NE(plan, nullptr);
    const auto muxer = audio.makeMuxer();
    // Cancelled before any muxing starts: the request is remembered, and the later mux call throws
    // before an output file appears.
    muxer->cancel();
    EXPECT_THROW(muxer->mux(folder.path() / "video.mp4", *plan, folder.path() / "final.mp4",
                            RenderMovieContainer::mp4, {}),
                 support::OperationCancelled);
    EXPECT_FALSE(fs::exists(folder.path() / "final.mp4"));

    // A plan the muxer did not resolve is a wiring error, reported as the internal failure.
    const MovieAudioPlan foreign;
    // Uses a fresh muxer, as the cancelled one would throw OperationCancelled first. The failure
    // is caught by hand because its code has to be examined, which EXPECT_THROW does not offer.
    try {
        audio.makeMuxer()->mux(folder.path() / "video.mp4", foreign, folder.path() / "final.mp4",
                               RenderMovieContainer::mp4, {});
        ADD_FAILURE() << "muxed a foreign plan";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::internalError);
    }
}

TEST(OfflineRendererAdaptersTest, WebWriterRefusesSizesBeyondALottieFile) {
    const mirel::testing::TemporaryDirectory folder;
    WebAnimationWriters writers;
    // One more than the largest int, 2147483648 where int has 32 bits. Widening to 64 bits comes
    // before the addition, which would otherwise overflow.
    constexpr std::int64_t kTooLarge = std::int64_t{std::numeric_limits<int>::max()} + 1;
    EXPECT_THROW(writers.makeWriter(folder.path() / "web.json", kTooLarge, 48, 30, 12, 1 << 20),
                 scene::ProjectOperationFailure);
    EXPECT_FALSE(fs::exists(folder.path() / "web.json"));
    // The same path and settings with a width of 64 are accepted, so the refusal above was due to
    // the width alone.
    EXPECT_NE(writers.makeWriter(folder.path() / "web.json", 64, 48, 30, 12, 1 << 20), nullptr);
}

}  // namespace
}  // namespace mirel::render

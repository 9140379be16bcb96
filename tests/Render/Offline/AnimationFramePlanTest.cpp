/*
 * Checks how a duration and a frame rate become a frame count and frame times, which timings are
 * refused, and which times a frame source asks its session for. Two helpers build the document and
 * the settings for a plan, and a recording session takes the place of real rendering, so the times
 * can be compared directly.
 */
#include "Mirel/Render/Offline/AnimationFramePlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Mirel/Render/Offline/AnimationFrameSource.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

using Code = scene::ProjectOperationFailure::Code;

scene::SceneDocument documentLasting(double duration) {
    scene::SceneDocument document;
    document.canvas.duration = duration;
    return document;
}

RenderSceneOutputSettings settingsAt(double frameRate) {
    RenderSceneOutputSettings settings;
    settings.width = 640;
    settings.height = 360;
    settings.frameRate = frameRate;
    return settings;
}

// Records the times it is asked for and answers with 1x1 images.
class RecordingSession final : public FinalRenderSessionRendering {
public:
    // Times pile up over all calls and sources that share the session, so a test clears them
    // between steps.
    std::vector<double> times;
    engine::ImageData image(double timeSeconds, bool, std::stop_token) override {
        times.push_back(timeSeconds);
        return {1, 1, engine::PixelFormat::rgba8SRGB, 1, {0, 0, 0, 255}};
    }
};

// A partly covered last frame counts as a whole one: 2.01 s at 30 fps is 60.3 frames, so 61, and
// the last starts at 60 / 30 = 2.0 s. In the same way 0.1 s at 24 fps is 2.4 frames, so 3.
TEST(AnimationFramePlanTest, CountsFramesFromDurationAndRate) {
    struct Case {
        double duration;
        double frameRate;
        std::int64_t frames;
        double lastTime;
    };
    const std::vector<Case> cases{
        {2, 30, 60, 59.0 / 30},
        {2.01, 30, 61, 2.0},
        {0.1, 24, 3, 1.0 / 12},
        // One unit in the last place above 60 is still 60 frames; 60.3 is 61.
        {std::nextafter(60.0, 100.0), 1, 60, 59},
        {60.3, 1, 61, 60},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.duration);
        const auto plan =
            AnimationFramePlan::make(documentLasting(entry.duration), settingsAt(entry.frameRate));
        EXPECT_EQ(plan.frameCount, entry.frames);
        EXPECT_EQ(plan.size, (OutputSize{640, 360}));
        EXPECT_EQ(plan.duration, entry.duration);
        EXPECT_EQ(plan.frameTime(0), 0);
        EXPECT_DOUBLE_EQ(plan.frameTime(plan.frameCount - 1), entry.lastTime);
    }
}

// Zero, negative and infinite durations fail, and so do rates of 0.5 and 1001. The last case is
// finite and positive but would need 36,003 frames.
TEST(AnimationFramePlanTest, RefusesTimingsWithoutAFrameCount) {
    struct Case {
        double duration;
        double frameRate;
    };
    const std::vector<Case> cases{
        {0, 30},  {-1, 30},  {std::numeric_limits<double>::infinity(), 30},
        {2, 0.5}, {2, 1001}, {1200.1, 30}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.duration);
        try {
            AnimationFramePlan::make(documentLasting(entry.duration), settingsAt(entry.frameRate));
            // Reached only if make did not throw; without it an accepted timing would pass
            // unnoticed.
            ADD_FAILURE() << "planned";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::unsupportedFormat);
            EXPECT_FALSE(failure.retryable);
            EXPECT_EQ(failure.message,
                      "The scene's duration and frame rate do not give a frame count that can be "
                      "exported.");
        }
    }
}

// 2.005 s at 30 fps gives 61 frames, the last at 2.0 s. A quarter frame is about 0.00833 s, so the
// first frame's early sample would fall below 0 and the last one's late sample at 2.00833 s. Both
// are held to the scene's range, giving 0 and 2.005.
TEST(AnimationFramePlanTest, JitteredFramesSampleAQuarterFrameAroundTheirTime) {
    const auto plan = AnimationFramePlan::make(documentLasting(2.005), settingsAt(30));
    RecordingSession session;
    AnimationFrameSource plain(plan, session, true, false);
    EXPECT_EQ(plain.samples(3, {}).size(), 1u);
    EXPECT_EQ(session.times, std::vector<double>{0.1});

    session.times.clear();
    AnimationFrameSource jittered(plan, session, true, true);
    EXPECT_EQ(jittered.samples(0, {}).size(), 2u);
    EXPECT_EQ(jittered.samples(plan.frameCount - 1, {}).size(), 2u);
    ASSERT_EQ(session.times.size(), 4u);
    EXPECT_EQ(session.times[0], 0);
    EXPECT_DOUBLE_EQ(session.times[1], 0.25 / 30);
    EXPECT_DOUBLE_EQ(session.times[2], 2.0 - 0.25 / 30);
    EXPECT_EQ(session.times[3], 2.005);

    // A stop requested before the call ends it with an exception instead of a sample list.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(plain.samples(1, stop.get_token()), support::OperationCancelled);
}

}  // namespace
}  // namespace mirel::render

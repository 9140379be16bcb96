/*
 * Checks how an audio plan is resolved from a project, and the later proof that its source files
 * have not changed since. The tests build a real package with AudioProject, resolve it, and then
 * look at the sources or damage files and expect a particular failure. Sources that cannot be
 * heard are left out without an error, while a missing, altered or linked file makes the call
 * throw. The last test covers the time range intersection on its own, without files.
 */
#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "Mirel/Render/Audio/SceneDeviceVideoAudioSegmentResolver.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using mirel::testing::audio::AudioProject;
using mirel::testing::media::AudioTrackFixture;
using mirel::testing::media::MovieFixture;
using scene::ProjectOperationFailure;

AudioTrackFixture music(double seconds = 1.5) {
    return AudioTrackFixture{0, seconds, 44100, 2, {0.25}};
}

MovieFixture clipWithSound(double audioSeconds = 1.2) {
    MovieFixture movie;
    movie.audioTracks = {AudioTrackFixture{0, audioSeconds, 48000, 1, {0.1}}};
    return movie;
}

// Requires the exact code and message and a failure that is not retryable. Another exception type
// is not caught here, so it leaves the helper and GoogleTest reports it as a failure of the test.
void expectFailure(const std::function<void()>& call, ProjectOperationFailure::Code code,
                   std::string_view message) {
    try {
        call();
        ADD_FAILURE() << "expected " << message;
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, code);
        EXPECT_EQ(failure.message, message);
        EXPECT_FALSE(failure.retryable);
    }
}

constexpr auto kIntegrity = ProjectOperationFailure::Code::resourceIntegrityFailed;
constexpr std::string_view kSourceMessage = "The project audio source is missing or changed.";

// Covers no audio at all, a muted track and a track at volume 0. Each gives an empty result and no
// exception. The projects need separate folders because the package name inside a folder is fixed.
TEST(SceneAudioRenderPlan, NothingAudibleGivesNoPlan) {
    const mirel::testing::TemporaryDirectory folder;
    AudioProject silent(folder.path() / "a");
    EXPECT_FALSE(SceneAudioRenderPlan::resolve(silent.document(), silent.package()));
    AudioProject muted(folder.path() / "b");
    muted.addBackgroundMusic(music(), 1, false, true);
    EXPECT_FALSE(SceneAudioRenderPlan::resolve(muted.document(), muted.package()));
    AudioProject quiet(folder.path() / "c");
    quiet.addBackgroundMusic(music(), 0);
    EXPECT_FALSE(SceneAudioRenderPlan::resolve(quiet.document(), quiet.package()));
}

TEST(SceneAudioRenderPlan, BackgroundMusicAndScreenVideosInMixingOrder) {
    const mirel::testing::TemporaryDirectory folder;
    AudioProject project(folder.path(), 3);
    const fs::path song = project.addBackgroundMusic(music(), 0.5, true);
    const scene::SceneBackgroundVideoPlayback playback{false, 0, 0.25};
    const fs::path clip =
        project.addScreenVideo("device_b", "primary", "asset_clip", clipWithSound(), playback);
    // Reuses the movie file written for device_b, so the two sources differ in volume but share
    // one path.
    project.addScreenVideo("device_a", "primary", "asset_clip", clipWithSound(), playback, {},
                           0.25);
    // A video without sound contributes nothing.
    project.addScreenVideo("device_c", "primary", "asset_mute", MovieFixture{}, playback);

    const auto plan = SceneAudioRenderPlan::resolve(project.document(), project.package());
    ASSERT_TRUE(plan);
    // 180000 ticks at 60000 per second are the 3 seconds of the canvas.
    EXPECT_EQ(plan->canvasTime, (MediaTime{180000, 60000}));
    ASSERT_EQ(plan->sources.size(), 3u);
    const auto& background = plan->sources[0];
    // The plan holds the resolved path, so the expected one is made canonical too; a temporary
    // folder may itself lie behind a link.
    EXPECT_EQ(background.sourceURL, fs::canonical(song));
    // 0.5 and 0.25 are exact in binary, so the volumes can be compared as floats without a
    // tolerance.
    EXPECT_EQ(background.volume, 0.5f);
    EXPECT_EQ(background.mapping,
              SceneAudioRenderPlan::TimelineMapping{SceneAudioRenderPlan::BackgroundMapping{true}});
    EXPECT_EQ(background.expectedByteCount, static_cast<std::int64_t>(fs::file_size(song)));
    EXPECT_TRUE(background.expectedSHA256.starts_with("sha256:"));
    // Screens by device id: device_a before device_b, both naming the one file.
    EXPECT_EQ(plan->sources[1].volume, 0.25f);
    // device_b was added first but comes last, so the order of the sources does not follow the
    // order of the calls.
    EXPECT_EQ(plan->sources[2].volume, 1.0f);
    for (const std::size_t index : {1u, 2u}) {
        EXPECT_EQ(plan->sources[index].sourceURL, fs::canonical(clip));
        // std::get throws when the source holds a background mapping, so this line also checks the
        // kind of source.
        const auto& mapping =
            std::get<SceneAudioRenderPlan::DeviceScreenMapping>(plan->sources[index].mapping);
        EXPECT_EQ(mapping.playback, playback);
        EXPECT_FALSE(mapping.trim);
        EXPECT_NEAR(mapping.sourceRange.durationSeconds, 1.2, 1e-6);
    }
    EXPECT_NO_THROW(plan->validateSourceUnchanged());
}

// The sound of asset_a is 1.2 s long and playback starts at 1.2, so nothing of it is left to hear.
// asset_b starts at 0.6, past its 0.3 s of sound, but it loops, and the sound returns within the 2
// s canvas.
TEST(SceneAudioRenderPlan, ScreenVideoSoundOutsideTheCanvasIsSkipped) {
    const mirel::testing::TemporaryDirectory folder;
    AudioProject project(folder.path(), 2);
    // Not looping, offset at the end of the clip.
    project.addScreenVideo("device_a", "primary", "asset_a", clipWithSound(), {false, 0, 1.2});
    // Looping, shown from past its sound, but the canvas lasts into the next pass.
    project.addScreenVideo("device_b", "primary", "asset_b", clipWithSound(0.3), {true, 0, 0.6});
    const auto plan = SceneAudioRenderPlan::resolve(project.document(), project.package());
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->sources.size(), 1u);
    EXPECT_TRUE(plan->sources[0].sourceURL.filename() == "asset_b.mov");
}

// A trim end slightly past the 1.2 s source is pulled back to it, a larger excess is refused. Here
// 1/2400 s (about 0.0004) passes and 1/600 s (about 0.0017) fails, so the limit lies between the
// two.
TEST(SceneAudioRenderPlan, TrimIsNormalisedAgainstTheSourceDuration) {
    const mirel::testing::TemporaryDirectory folder;
    AudioProject accepted(folder.path() / "a");
    accepted.addScreenVideo("device_a", "primary", "asset_a", clipWithSound(), {true, 0, 0},
                            scene::SceneVideoTrimRange{0.2, 1.2 + 1.0 / 2400});
    const auto plan = SceneAudioRenderPlan::resolve(accepted.document(), accepted.package());
    ASSERT_TRUE(plan);
    const auto& mapping =
        std::get<SceneAudioRenderPlan::DeviceScreenMapping>(plan->sources[0].mapping);
    ASSERT_TRUE(mapping.trim);
    // The tolerance is far below the 0.0004 s excess, so an end that was accepted but left as
    // given would fail here.
    EXPECT_NEAR(mapping.trim->sourceEndSeconds, 1.2, 1e-9);

    AudioProject refused(folder.path() / "b");
    refused.addScreenVideo("device_a", "primary", "asset_a", clipWithSound(), {true, 0, 0},
                           scene::SceneVideoTrimRange{0.2, 1.2 + 1.0 / 600});
    // The file itself is intact and only the device's settings are wrong, hence a code other than
    // the integrity one.
    expectFailure([&] { SceneAudioRenderPlan::resolve(refused.document(), refused.package()); },
                  ProjectOperationFailure::Code::invalidDevice,
                  "The device screen video trim exceeds the source duration.");
}

// Every way of breaking the file must end in the same code and message. An added byte changes the
// size; an overwritten byte keeps it, so the size alone could not reveal that case.
TEST(SceneAudioRenderPlan, FilesThatBreakTheRulesFailTheResolution) {
    const struct Case {
        std::string name;
        std::function<void(AudioProject&, const fs::path&)> breakIt;
    } cases[] = {
        {"one byte more",
         [](AudioProject&, const fs::path& file) { std::ofstream(file, std::ios::app) << 'x'; }},
        {"one byte changed",
         [](AudioProject&, const fs::path& file) {
             // Opening for both reading and writing keeps the content; an output stream alone
             // would empty the file, and the case would no longer be about a single byte.
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.seekp(100);
             stream.put('\x7f');
         }},
        {"replaced by a link",
         [](AudioProject& project, const fs::path& file) {
             // The link's target stays inside the package with its bytes unchanged, so it is the
             // link itself that is refused.
             const fs::path real = project.package() / "real.wav";
             fs::rename(file, real);
             fs::create_symlink(real, file);
         }},
        {"assets folder is a link",
         [](AudioProject& project, const fs::path&) {
             // Here the audio file is still a regular one, but a folder above it is a link that
             // leads out of the package.
             const fs::path assets = project.package() / "Assets";
             fs::rename(assets, project.package().parent_path() / "RealAssets");
             fs::create_directory_symlink(project.package().parent_path() / "RealAssets", assets);
         }},
        {"missing", [](AudioProject&, const fs::path& file) { fs::remove(file); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case damages its project, so each gets a new folder and a new file.
        const mirel::testing::TemporaryDirectory folder;
        AudioProject project(folder.path());
        const fs::path file = project.addBackgroundMusic(music());
        testCase.breakIt(project, file);
        expectFailure([&] { SceneAudioRenderPlan::resolve(project.document(), project.package()); },
                      kIntegrity, kSourceMessage);
    }
}

// Size and digest still match after the rewrite, so the proof has to notice more than a change of
// content.
TEST(SceneAudioRenderPlan, TouchedSourceFailsTheUnchangedProof) {
    const mirel::testing::TemporaryDirectory folder;
    AudioProject project(folder.path());
    const fs::path file = project.addBackgroundMusic(music());
    const auto plan = SceneAudioRenderPlan::resolve(project.document(), project.package());
    ASSERT_TRUE(plan);
    // The same bytes written again still change the file's modification time.
    const std::string bytes = [&] {
        // The content is read in full, and the stream closed, before the file is truncated below.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(5));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    expectFailure([&] { plan->validateSourceUnchanged(); }, kIntegrity, kSourceMessage);
}

// A screen video that is gone or changed is named as the screen's, not as an audio file: at the
// resolution and at the proof before muxing.
TEST(SceneAudioRenderPlan, AScreenVideoMissingOrChangedIsNamedAsTheScreens) {
    constexpr std::string_view kScreenMessage =
        "A screen picture or video of this project is missing or changed.";
    const mirel::testing::TemporaryDirectory folder;
    AudioProject gone(folder.path() / "gone");
    // The document already holds the asset record when the file is removed, so it names a video
    // that no longer exists.
    fs::remove(gone.addScreenVideo("phone", "primary", "asset_screen_clip", clipWithSound(),
                                   {true, 0, 0}));
    expectFailure([&] { SceneAudioRenderPlan::resolve(gone.document(), gone.package()); },
                  kIntegrity, kScreenMessage);

    AudioProject touched(folder.path() / "touched");
    const fs::path video = touched.addScreenVideo("phone", "primary", "asset_screen_clip",
                                                  clipWithSound(), {true, 0, 0});
    // Resolving must succeed first: it shows that the video was accepted, so the later failure
    // comes from the byte written after it.
    const auto plan = SceneAudioRenderPlan::resolve(touched.document(), touched.package());
    ASSERT_TRUE(plan);
    std::fstream stream(video, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(64);
    stream.put('\x7f');
    // Closing flushes the byte to disk; left in the stream's buffer, it could be missed by the
    // check that follows.
    stream.close();
    expectFailure([&] { plan->validateSourceUnchanged(); }, kIntegrity, kScreenMessage);
}

TEST(SceneAudioRenderPlan, CancellationStopsTheResolution) {
    const mirel::testing::TemporaryDirectory folder;
    AudioProject project(folder.path());
    project.addBackgroundMusic(music());
    std::stop_source stop;
    // The stop is requested before the call and the project is otherwise valid, so the token is
    // the only cause for the exception.
    stop.request_stop();
    EXPECT_THROW(
        SceneAudioRenderPlan::resolve(project.document(), project.package(), stop.get_token()),
        support::OperationCancelled);
}

TEST(SceneDeviceVideoAudioSegmentResolver, IntersectsOnTheMovieGrid) {
    // The range is a start and a duration, so the sound covers seconds 1 to 3.
    const MediaTimeRange audio{MediaTime::fromSeconds(1), MediaTime::fromSeconds(2)};
    const auto inside = SceneDeviceVideoAudioSegmentResolver::intersection(0.5, 1, audio);
    ASSERT_TRUE(inside);
    // The request covers 0.5 to 1.5 and the sound begins at 1, so they share 1 to 1.5. The offset
    // is the 0.5 s from the start of the request to the start of the shared part.
    EXPECT_EQ(inside->timeRange.start, MediaTime::fromSeconds(1));
    EXPECT_EQ(inside->timeRange.duration, MediaTime::fromSeconds(0.5));
    EXPECT_DOUBLE_EQ(inside->offsetSeconds, 0.5);
    // Ranges that only touch do not intersect: this one starts at 3, where the sound ends, and the
    // next ends at 1, where it starts. A zero length or a NaN start also gives no result.
    EXPECT_FALSE(SceneDeviceVideoAudioSegmentResolver::intersection(3, 1, audio));
    EXPECT_FALSE(SceneDeviceVideoAudioSegmentResolver::intersection(0, 1, audio));
    EXPECT_FALSE(SceneDeviceVideoAudioSegmentResolver::intersection(1, 0, audio));
    EXPECT_FALSE(SceneDeviceVideoAudioSegmentResolver::intersection(NAN, 1, audio));
}

}  // namespace
}  // namespace mirel::render

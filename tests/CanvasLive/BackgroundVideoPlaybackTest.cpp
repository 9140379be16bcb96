#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Audio/AudioPlayer.h"
#include "Mirel/Canvas/Live/Playback/VideoPlayer.h"
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Engine/Image.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::canvas {
namespace {

using testing::TestClip;
using workspace::testing::spin;
using workspace::testing::waitUntil;

constexpr int kFramesPerSecond = 30;

TestClip makeClip(double seconds, std::vector<double> clicks = {}, bool withSound = false) {
    TestClip made;
    made.seconds = seconds;
    made.clicks = std::move(clicks);
    made.withSound = withSound;
    return made;
}

// A sound device the test pulls by hand, as if the frames were heard at a chosen host time.
struct ManualDevice {
    AudioOutputting::Pull pull;
};

class ManualOutput final : public AudioOutputting {
public:
    explicit ManualOutput(std::shared_ptr<ManualDevice> device) : device_(std::move(device)) {}
    bool start(const AudioPCMFormat&, Pull pull) override {
        device_->pull = std::move(pull);
        return true;
    }
    void stop() override {}

private:
    std::shared_ptr<ManualDevice> device_;
};

struct VideoPlaybackTest : ::testing::Test {
    mirel::testing::TemporaryDirectory folder;
    QtWorkspaceSceneWorkScheduler schedulerOwner;
    WorkspaceSceneWorkScheduling& scheduler = schedulerOwner.scheduling();
    std::shared_ptr<ManualDevice> device = std::make_shared<ManualDevice>();

    WorkspaceSceneProjectFile clip(const TestClip& made, const char* name = "clip.mov") {
        const auto path = folder.path() / name;
        made.write(path);
        return {folder.path(), path};
    }

    std::unique_ptr<VideoPlayer> openPlayer(const WorkspaceSceneProjectFile& file,
                                            std::optional<VideoPlayer::Metadata>& metadata) {
        auto player = std::make_unique<VideoPlayer>(
            file, scheduler, [device = device] { return std::make_unique<ManualOutput>(device); });
        bool loaded = false;
        player->loadMetadata([&](std::optional<VideoPlayer::Metadata> result) {
            metadata = result;
            loaded = true;
        });
        EXPECT_TRUE(waitUntil([&] { return loaded; }, std::chrono::seconds(10)));
        return player;
    }

    static int shownFrame(const VideoPlayer& player) {
        const auto frame = player.currentFrame();
        return frame && frame->image ? TestClip::frameNumber(*frame->image) : -1;
    }

    bool seekAndWait(VideoPlayer& player, double target) {
        std::optional<bool> finished;
        player.seek(target, [&](bool done) { finished = done; });
        return waitUntil([&] { return finished.has_value(); }, std::chrono::seconds(10)) &&
               *finished;
    }
};

TEST_F(VideoPlaybackTest, TheFrameShownAtATimeIsTheClipsFrameThen) {
    std::optional<VideoPlayer::Metadata> metadata;
    auto player = openPlayer(clip(makeClip(3)), metadata);
    ASSERT_TRUE(metadata);
    EXPECT_NEAR(metadata->sourceRange.durationSeconds, 3.0, 0.05);
    player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});

    // Paused: a seek shows the frame on screen at the target, also when it asks again for the
    // time of the picture shown or for a later time within its frame.
    for (const double target : {0.0, 0.0, 0.5, 0.5, 0.52, 0.5, 1.01, 1.0, 2.2, 2.99, 2.99}) {
        ASSERT_TRUE(seekAndWait(*player, target)) << target;
        EXPECT_EQ(shownFrame(*player), static_cast<int>(std::floor(target * kFramesPerSecond)))
            << target;
    }

    // Running: the picture follows the clock's time. It is never ahead of the clock and never
    // goes back; a decoder that a busy machine starves may lag, but it catches up with the clock
    // (or, at the clip's end, holds its last frame, which the clock then names too).
    player->start(0.5, audioHostTimeNow() + 0.05);
    const auto lagOf = [&]() -> std::optional<int> {
        const auto frame = player->currentFrame();
        const double now = player->currentTime();
        if (!frame || !frame->image)
            return std::nullopt;
        return static_cast<int>(std::floor(now * kFramesPerSecond)) -
               TestClip::frameNumber(*frame->image);
    };
    // The frame of the last seek (2.99 s) shows until the run's first frame is decoded.
    ASSERT_TRUE(waitUntil([&] {
        const auto lag = lagOf();
        return lag && *lag >= -1;
    })) << "the run never showed its own frame";
    int previous = -1;
    for (int sample = 0; sample < 25; ++sample) {
        spin(std::chrono::milliseconds(30));
        const int shown = shownFrame(*player);
        const auto lag = lagOf();
        ASSERT_TRUE(lag);
        EXPECT_GE(*lag, -1) << "ahead of the clock at " << player->currentTime();
        EXPECT_GE(shown, previous) << "went back at " << player->currentTime();
        previous = shown;
    }
    EXPECT_TRUE(waitUntil([&] {
        const auto lag = lagOf();
        return lag && std::abs(*lag) <= 1;
    })) << "the picture never caught up with the clock";
}

// A host clock the test moves by hand, so that no step depends on how fast the machine decodes.
struct TestHostClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1000.0);
    VideoHostClock reader() const {
        return [now = now] { return now->load(); };
    }
    double time() const { return now->load(); }
    void advance(double seconds) const { now->store(now->load() + seconds); }
};

// Started where it is paused, a player shows that time's frame and then each frame at its own
// time, its next picture being decoded while it was paused; a player that falls behind its clock
// skips to the frame of the clock's time without showing the late frames in between, and a range
// that does not loop still ends on its last frame. The clip has B-frames, so its decoder reorders.
TEST_F(VideoPlaybackTest, AStartShowsTheFrameOfItsTimeAndSkipsFramesThatAreLate) {
    TestHostClock host;
    TestClip made = makeClip(3);
    made.h264 = true;
    made.bFrames = 2;
    const WorkspaceSceneProjectFile file = clip(made);
    auto player = std::make_unique<VideoPlayer>(file, scheduler, nullptr, host.reader());
    std::optional<VideoPlayer::Metadata> metadata;
    player->loadMetadata([&](std::optional<VideoPlayer::Metadata> result) { metadata = result; });
    ASSERT_TRUE(waitUntil([&] { return metadata.has_value(); }, std::chrono::seconds(10)));
    player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});

    ASSERT_TRUE(seekAndWait(*player, 1.0));
    EXPECT_EQ(shownFrame(*player), 30);
    ASSERT_TRUE(waitUntil([&] { return player->queuedFrameCount() == 2; }))
        << "the paused player did not decode its next picture";
    EXPECT_EQ(shownFrame(*player), 30) << "the next picture showed before its time";

    player->start(1.0, host.time());
    EXPECT_EQ(shownFrame(*player), 30);
    // The clock holds still: the player reads ahead of it, showing nothing early.
    ASSERT_TRUE(waitUntil([&] { return player->queuedFrameCount() >= 3; }));
    EXPECT_EQ(shownFrame(*player), 30);
    for (int frame = 31; frame <= 33; ++frame) {
        host.advance(1.0 / kFramesPerSecond);
        EXPECT_TRUE(waitUntil([&] { return shownFrame(*player) == frame; })) << frame;
    }
    // What the player read ahead before the clock jumps is at most a fifth of a second.
    ASSERT_TRUE(waitUntil([&] { return player->queuedFrameCount() >= 3; }));
    const int readAhead = 33 + kFramesPerSecond / 5;

    // A second and a half passes at once (a starved decoder): the frames between are late.
    host.advance(1.5);
    const int due = static_cast<int>(std::floor(player->currentTime() * kFramesPerSecond + 1e-6));
    std::vector<int> shown;
    ASSERT_TRUE(waitUntil([&] {
        const int now = shownFrame(*player);
        if (shown.empty() || shown.back() != now) {
            shown.push_back(now);
        }
        return now == due;
    })) << "the player never showed the frame of its clock's time";
    for (const int frame : shown) {
        EXPECT_TRUE(frame <= readAhead || frame == due)
            << "frame " << frame << " showed after frame " << frame + 1 << "'s time";
    }

    // Past the end of the range: its last frame, not one before.
    const int last = static_cast<int>(std::ceil(
                         metadata->sourceRange.durationSeconds * kFramesPerSecond - 1e-6)) -
                     1;
    host.advance(5);
    EXPECT_TRUE(waitUntil([&] { return shownFrame(*player) == last; }))
        << "ended on frame " << shownFrame(*player) << ", not " << last;
}

// A paused player holding its picture and the one after it still answers every seek with the
// frame on screen at the target: within the picture's frame, at the next one's start, past it,
// and back.
TEST_F(VideoPlaybackTest, SeeksFromAPausedPictureAndItsSuccessorShowTheirTargetsFrame) {
    std::optional<VideoPlayer::Metadata> metadata;
    auto player = openPlayer(clip(makeClip(3, {}, false)), metadata);
    ASSERT_TRUE(metadata);
    player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});
    for (const double target :
         {1.0, 1.01, 1.0 + 1.0 / 30, 1.05, 0.5, 0.5 + 3.0 / 30, 0.5, 0.5 + 1.0 / 30}) {
        ASSERT_TRUE(seekAndWait(*player, target)) << target;
        EXPECT_EQ(shownFrame(*player),
                  static_cast<int>(std::floor(target * kFramesPerSecond + 1e-6)))
            << target;
        ASSERT_TRUE(waitUntil([&] { return player->queuedFrameCount() == 2; })) << target;
    }
}

// Seeks given while the decoding thread is still opening the file, or one after another
// faster than it decodes: the last one is reported finished with its picture, the earlier ones
// as replaced, and none of their pictures is shown afterwards.
TEST_F(VideoPlaybackTest, SeeksBeforeTheFileIsOpenAndInQuickSuccessionEndOnTheLast) {
    const auto file = clip(makeClip(3));
    VideoPlayer player(file, scheduler);
    std::optional<VideoPlayer::Metadata> metadata;
    player.loadMetadata([&](std::optional<VideoPlayer::Metadata> result) { metadata = result; });
    player.configure(VideoPlayer::Configuration{{0, 3}, false});
    std::vector<std::optional<bool>> finished(3);
    player.seek(1.0, [&](bool done) { finished[0] = done; });
    player.seek(0.0, [&](bool done) { finished[1] = done; });
    player.seek(2.0, [&](bool done) { finished[2] = done; });
    ASSERT_TRUE(waitUntil([&] { return finished[2].has_value(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(*finished[2]);
    ASSERT_TRUE(waitUntil([&] { return finished[0] && finished[1]; }));
    EXPECT_FALSE(*finished[0]);
    EXPECT_FALSE(*finished[1]);
    EXPECT_TRUE(metadata);
    EXPECT_EQ(shownFrame(player), 60);
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(shownFrame(player), 60);
}

// A seek replaced by a new configuration or by a start before its picture is decoded (an H.264
// picture half a second after a keyframe takes far longer than the next call) is reported as
// replaced, not as finished with the picture shown before it.
TEST_F(VideoPlaybackTest, ASeekReplacedByAConfigurationOrAStartIsNotReportedFinished) {
    TestClip made = makeClip(3);
    made.h264 = true;
    made.width = 1280;
    made.height = 720;
    std::optional<VideoPlayer::Metadata> metadata;
    auto player = openPlayer(clip(made), metadata);
    ASSERT_TRUE(metadata);
    player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});
    ASSERT_TRUE(seekAndWait(*player, 2.0));

    std::optional<bool> reconfigured;
    player->seek(0.5, [&](bool done) { reconfigured = done; });
    player->configure(VideoPlayer::Configuration{{0, 2.5}, false});
    ASSERT_TRUE(waitUntil([&] { return reconfigured.has_value(); }));
    EXPECT_FALSE(*reconfigured);

    std::optional<bool> started;
    player->seek(1.5, [&](bool done) { started = done; });
    player->start(0.2, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    EXPECT_FALSE(*started);
}

TEST_F(VideoPlaybackTest, LoopingAndTrimmedRangesWrapAndHoldAtTheirBoundaries) {
    std::optional<VideoPlayer::Metadata> metadata;
    auto player = openPlayer(clip(makeClip(3)), metadata);
    ASSERT_TRUE(metadata);
    // A trimmed, looping range of one second: from 1.9 s the picture runs past 2.0 into 1.0+.
    player->configure(VideoPlayer::Configuration{{1.0, 1.0}, true});
    const double host = audioHostTimeNow() + 0.05;
    player->start(1.9, host);
    ASSERT_TRUE(waitUntil([&] { return audioHostTimeNow() > host + 0.3; }));
    ASSERT_TRUE(waitUntil([&] { return shownFrame(*player) >= 0; }));
    const double now = player->currentTime();
    EXPECT_GE(now, 1.0);
    EXPECT_LT(now, 1.5);
    EXPECT_LE(std::abs(shownFrame(*player) - static_cast<int>(std::floor(now * 30))), 1);

    // Not looping: the last picture of the range stays once the range is over.
    player->configure(VideoPlayer::Configuration{{1.0, 1.0}, false});
    player->start(1.9, audioHostTimeNow());
    spin(std::chrono::milliseconds(350));
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(shownFrame(*player), 59);
}

// Every queued picture is a whole converted frame (8 MB at 1080p): a running player reads a
// few ahead of its clock, never more, at any size; a 1080p one holds only the picture on screen
// and the one after it.
TEST_F(VideoPlaybackTest, ARunningPlayerQueuesOnlyAFewPicturesAhead) {
    for (const auto& [width, height] :
         {std::pair{TestClip::kWidth, TestClip::kHeight}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(width);
        TestClip made = makeClip(2);
        made.width = width;
        made.height = height;
        std::optional<VideoPlayer::Metadata> metadata;
        auto player = openPlayer(clip(made, width > 1000 ? "large.mov" : "small.mov"), metadata);
        ASSERT_TRUE(metadata);
        player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});
        player->start(0, std::nullopt);
        std::size_t most = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                most = std::max(most, player->queuedFrameCount());
                return shownFrame(*player) >= 40;
            },
            std::chrono::seconds(20)));
        EXPECT_LE(most, width > 1000 ? 2U : 4U);
        EXPECT_GE(most, 2U) << "the player never read ahead of its clock";
    }
}

// Given the size its pictures are shown at, a player converts them at the smallest size of their
// shape that covers it, never larger than decoded; a paused one decodes its picture again when
// the box grows, and keeps it when the box shrinks.
TEST_F(VideoPlaybackTest, PicturesAreConvertedAtTheSizeTheyAreShownAt) {
    TestClip made = makeClip(2);
    made.width = 320;
    made.height = 192;
    std::optional<VideoPlayer::Metadata> metadata;
    auto player = openPlayer(clip(made), metadata);
    ASSERT_TRUE(metadata);
    player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});
    const auto shownSize = [&] {
        const auto frame = player->currentFrame();
        return frame && frame->image ? std::pair{frame->image->width, frame->image->height}
                                     : std::pair{0, 0};
    };
    struct Case {
        std::optional<WorkspaceSceneSize> box;
        double target;
        std::pair<int, int> converted;
    };
    for (const Case& row : {
             Case{std::nullopt, 0.2, {320, 192}},
             Case{WorkspaceSceneSize{100, 100}, 0.4, {167, 100}},  // covers the taller side
             Case{WorkspaceSceneSize{160, 50}, 0.6, {160, 96}},    // covers the wider side
             Case{WorkspaceSceneSize{400, 100}, 0.8, {320, 192}},  // never enlarged
             Case{WorkspaceSceneSize{0, 0}, 1.2, {320, 192}},      // no box: whole
         }) {
        SCOPED_TRACE(row.target);
        player->setPictureBox(row.box);
        ASSERT_TRUE(seekAndWait(*player, row.target));
        EXPECT_EQ(shownSize(), row.converted);
        EXPECT_EQ(shownFrame(*player), static_cast<int>(std::floor(row.target * kFramesPerSecond)));
    }

    player->setPictureBox(WorkspaceSceneSize{80, 48});
    ASSERT_TRUE(seekAndWait(*player, 1.5));
    ASSERT_EQ(shownSize(), (std::pair{80, 48}));
    player->setPictureBox(WorkspaceSceneSize{40, 24});
    EXPECT_EQ(shownSize(), (std::pair{80, 48}));
    player->setPictureBox(WorkspaceSceneSize{160, 96});
    EXPECT_TRUE(waitUntil([&] {
        return shownSize() == std::pair{160, 96};
    })) << "the paused picture was not decoded again at the larger size";
    EXPECT_EQ(shownFrame(*player), 45);
}

// While running, the next pictures come at a grown box's size; once a range that does not loop
// is over, the picture it holds is decoded again at that size, as none comes to replace it.
TEST_F(VideoPlaybackTest, APlayingPictureFollowsAGrownBoxToTheEndOfItsRange) {
    TestClip made = makeClip(2);
    made.width = 320;
    made.height = 192;
    std::optional<VideoPlayer::Metadata> metadata;
    auto player = openPlayer(clip(made), metadata);
    ASSERT_TRUE(metadata);
    const auto shownSize = [&] {
        const auto frame = player->currentFrame();
        return frame && frame->image ? std::pair{frame->image->width, frame->image->height}
                                     : std::pair{0, 0};
    };
    player->configure(VideoPlayer::Configuration{{0, 1.5}, false});
    player->setPictureBox(WorkspaceSceneSize{80, 48});
    player->start(0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return shownSize() == std::pair{80, 48}; }));
    player->setPictureBox(WorkspaceSceneSize{160, 96});
    EXPECT_TRUE(waitUntil([&] { return shownSize() == std::pair{160, 96}; }));

    ASSERT_TRUE(waitUntil([&] { return player->rate() == 0; }, std::chrono::seconds(10)));
    const int last = shownFrame(*player);
    EXPECT_EQ(last, 44);
    player->setPictureBox(WorkspaceSceneSize{320, 192});
    EXPECT_TRUE(waitUntil([&] {
        return shownSize() == std::pair{320, 192};
    })) << "the picture held at the range's end kept its smaller size";
    EXPECT_EQ(shownFrame(*player), last);
}

TEST_F(VideoPlaybackTest, SoundStartsWithItsVideoFrame) {
    std::optional<VideoPlayer::Metadata> metadata;
    // The click marks the start of frame 45.
    auto player = openPlayer(clip(makeClip(3, {1.5}, true)), metadata);
    ASSERT_TRUE(metadata);
    player->configure(VideoPlayer::Configuration{metadata->sourceRange, false});
    const double host = audioHostTimeNow() + 0.2;
    player->start(1.0, host);
    ASSERT_TRUE(player->hasAudioPlayer());
    spin(std::chrono::milliseconds(120));
    ASSERT_TRUE(device->pull);

    // Listen from the start on, 5 ms at a time, as a device would, at half the real-time pace:
    // a decoding thread starved by a busy machine still stays ahead of the blocks.
    const int rate = 48'000;
    std::vector<float> block(static_cast<std::size_t>(rate / 200) * 2);
    std::optional<double> clickHeardAt;
    for (double at = host; at < host + 1.0 && !clickHeardAt; at += 0.005) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        device->pull(block.data(), block.size() / 2, at);
        for (std::size_t frame = 0; frame < block.size() / 2; ++frame) {
            if (std::abs(block[frame * 2]) > 0.2F) {
                clickHeardAt = at + static_cast<double>(frame) / rate;
                break;
            }
        }
    }
    ASSERT_TRUE(clickHeardAt);
    // The picture shown when the click is heard is frame 45.
    ASSERT_TRUE(waitUntil([&] { return audioHostTimeNow() >= *clickHeardAt; }));
    const double frameAt = host + (45.0 / kFramesPerSecond - 1.0);
    EXPECT_NEAR(*clickHeardAt, frameAt, 0.04);
    EXPECT_NEAR(player->clock().sourceTime(*clickHeardAt), 1.5, 0.04);
}

struct MediaControllerTest : VideoPlaybackTest {
    std::shared_ptr<engine::Image> delivered;  // the last frame handed to the owner
    int frames = 0;
    int failures = 0;
    int changes = 0;
    WorkspaceSceneBackgroundMediaController controller{
        scheduler,
        [this](std::shared_ptr<engine::Image> image, const WorkspaceSceneProjectFile&,
               const scene::SceneBackgroundMediaReference&) {
            (image ? frames : failures) += 1;
            delivered = image;
        },
        [this] { ++changes; },
        [device = device] { return std::make_unique<ManualOutput>(device); }};

    scene::SceneBackgroundMediaSettings media(scene::SceneBackgroundVideoPlayback playback = {}) {
        scene::SceneBackgroundMediaSettings settings;
        settings.reference.assetID = "clip";
        settings.reference.kind = scene::SceneBackgroundMediaKind::video;
        settings.videoPlayback = playback;
        return settings;
    }

    std::shared_ptr<engine::Image> show(const std::optional<WorkspaceSceneProjectFile>& file,
                                        const scene::SceneBackgroundMediaSettings& settings,
                                        double time, bool playing,
                                        std::optional<scene::SceneVideoTrimRange> trim = {}) {
        return controller.update(
            file, settings, {0, 0, 0, 1}, {64, 40}, std::nullopt, trim, time, playing,
            playing ? std::optional(audioHostTimeNow()) : std::nullopt, false, 1);
    }
};

TEST_F(MediaControllerTest, PausedVideoComposesItsFrameAndSettles) {
    const auto file = clip(makeClip(2));
    const auto settings =
        media({.loops = false, .timelineStartSeconds = 0, .sourceTimeOffsetSeconds = 0});
    show(file, settings, 0.5, false);
    EXPECT_FALSE(controller.isCurrentPresentationSettled());
    ASSERT_TRUE(waitUntil([&] { return controller.isCurrentPresentationSettled(); }));
    ASSERT_TRUE(waitUntil([&] { return !controller.requiresContinuousFrames(); }));
    auto* state = controller.videoState();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->lastFrame);
    EXPECT_EQ(state->lastFrame->width(), 64);
    EXPECT_EQ(TestClip::frameNumber(*state->lastPixelBuffer), 15);
    EXPECT_GT(frames, 0);

    // Scrubbing a paused timeline by less than 1/600 s does not seek; by 0.1 s it does.
    const auto sequence = state->seekSequence;
    show(file, settings, 0.5005, false);
    EXPECT_EQ(state->seekSequence, sequence);
    show(file, settings, 0.6, false);
    EXPECT_GT(state->seekSequence, sequence);
    ASSERT_TRUE(waitUntil([&] {
        return !state->isSeeking && state->lastPixelBuffer &&
               TestClip::frameNumber(*state->lastPixelBuffer) == 18;
    }));
}

TEST_F(MediaControllerTest, NonLoopingVideoWaitsForItsStartAndHoldsItsEnd) {
    const auto file = clip(makeClip(1));
    const auto settings =
        media({.loops = false, .timelineStartSeconds = 0.5, .sourceTimeOffsetSeconds = 0});
    // Before its timeline start the video shows its first frame, paused.
    ASSERT_TRUE(waitUntil([&] {
        show(file, settings, 0.2, true);
        return controller.isCurrentPresentationSettled();
    }));
    auto* state = controller.videoState();
    EXPECT_FALSE(state->isRunning);
    EXPECT_EQ(TestClip::frameNumber(*state->lastPixelBuffer), 0);

    // The timeline plays on in real time: from 0.5 s the video runs, and at its end it seeks
    // once to its last instant and stays paused there.
    const double startHost = audioHostTimeNow();
    bool ranAfterStart = false;
    std::optional<std::uint64_t> seekAtEnd;
    while (true) {
        spin(std::chrono::milliseconds(15));
        const double host = audioHostTimeNow();
        const double time = 0.2 + (host - startHost);
        if (time > 1.9) {
            break;
        }
        controller.update(file, settings, {0, 0, 0, 1}, {64, 40}, std::nullopt, std::nullopt, time,
                          true, host, false, 1);
        if (time > 0.6 && time < 1.4) {
            ranAfterStart = ranAfterStart || state->isRunning;
        }
        if (time > 1.6 && !seekAtEnd) {
            seekAtEnd = state->seekSequence;
        }
    }
    EXPECT_TRUE(ranAfterStart);
    ASSERT_TRUE(seekAtEnd);
    EXPECT_EQ(state->seekSequence, *seekAtEnd);  // no further seeks once at the end
    EXPECT_FALSE(state->isRunning);
    ASSERT_TRUE(state->sourceRange);
    const double end = state->sourceRange->startSeconds + state->sourceRange->durationSeconds;
    EXPECT_NEAR(*state->lastRequestedTime, end - 1.0 / 600.0, 1e-6);
    ASSERT_TRUE(waitUntil([&] {
        return !state->isSeeking && state->lastPixelBuffer &&
               TestClip::frameNumber(*state->lastPixelBuffer) ==
                   static_cast<int>(std::floor((end - 1.0 / 600.0) * kFramesPerSecond));
    }));
    EXPECT_TRUE(waitUntil([&] { return !controller.requiresContinuousFrames(); }));
}

// A paused video opened at 0 s and moved while it is still opening, decoding or composing its
// first picture, the way a playhead click after opening a project moves it (a skimmer leaving
// the ruler first presents the old playhead time, then the click's time): whatever the stage,
// the picture handed over last is the one at the last time, and nothing earlier replaces it.
TEST_F(MediaControllerTest, MovesWhileOpeningEndOnThePictureOfTheLastTime) {
    const auto file = clip(makeClip(3));
    const auto settings =
        media({.loops = false, .timelineStartSeconds = 0, .sourceTimeOffsetSeconds = 0});
    enum class Stage { opening, metadataLoaded, firstFrameDecoded, firstFrameShown };
    const std::vector<std::vector<double>> moves = {{2.0}, {2.0, 0.0, 2.0}, {0.0, 2.0}, {1.0, 2.0}};
    for (const Stage stage : {Stage::opening, Stage::metadataLoaded, Stage::firstFrameDecoded,
                              Stage::firstFrameShown}) {
        for (const auto& times : moves) {
            WorkspaceSceneBackgroundMediaController controller(
                scheduler,
                [this](std::shared_ptr<engine::Image> image, const WorkspaceSceneProjectFile&,
                       const scene::SceneBackgroundMediaReference&) { delivered = image; },
                nullptr, [device = device] { return std::make_unique<ManualOutput>(device); });
            delivered.reset();
            const auto show = [&](double time) {
                controller.update(file, settings, {0, 0, 0, 1}, {64, 40}, std::nullopt, {}, time,
                                  false, std::nullopt, true, 1);
            };
            show(0);
            auto* state = controller.videoState();
            ASSERT_NE(state, nullptr);
            switch (stage) {
                case Stage::opening:
                    break;
                case Stage::metadataLoaded:
                    ASSERT_TRUE(waitUntil([&] { return state->hasLoadedSourceTransform; },
                                          std::chrono::seconds(10)));
                    break;
                case Stage::firstFrameDecoded:
                    ASSERT_TRUE(waitUntil([&] { return state->lastPixelBuffer != nullptr; },
                                          std::chrono::seconds(10)));
                    break;
                case Stage::firstFrameShown:
                    ASSERT_TRUE(
                        waitUntil([&] { return delivered != nullptr; }, std::chrono::seconds(10)));
                    break;
            }
            for (const double time : times) {
                show(time);
            }
            const int expected = static_cast<int>(times.back() * kFramesPerSecond);
            const auto settled = [&] {
                return !state->isSeeking && !state->renderTask && !state->pendingFrame &&
                       state->lastPixelBuffer &&
                       TestClip::frameNumber(*state->lastPixelBuffer) == expected &&
                       state->lastFrame && delivered == state->lastFrame &&
                       state->installedSequence == state->frameSequence;
            };
            ASSERT_TRUE(waitUntil(settled, std::chrono::seconds(10)))
                << static_cast<int>(stage) << " " << times.size();
            spin(std::chrono::milliseconds(150));
            EXPECT_TRUE(settled()) << static_cast<int>(stage) << " " << times.size();
        }
    }
}

TEST_F(MediaControllerTest, MissingAndBrokenVideosReportOnceAndSettle) {
    // Missing file.
    show(WorkspaceSceneProjectFile{folder.path(), folder.path() / "missing.mov"}, media(), 0,
         false);
    ASSERT_TRUE(waitUntil([&] { return controller.isCurrentPresentationSettled(); }));
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(controller.videoState()->lastFrame);

    // A file cut off halfway: what decodes is shown, the rest holds the last good picture, and
    // playing on neither fails twice nor stops the canvas.
    const auto whole = folder.path() / "whole.mov";
    makeClip(4).write(whole);
    const auto cut = folder.path() / "cut.mov";
    {
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    const WorkspaceSceneProjectFile cutFile{folder.path(), cut};
    failures = 0;
    show(cutFile, media(), 0.2, false);
    ASSERT_TRUE(waitUntil([&] { return controller.isCurrentPresentationSettled(); }));
    show(cutFile, media(), 3.5, false);
    ASSERT_TRUE(waitUntil([&] { return !controller.videoState()->isSeeking; }));
    spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(controller.isCurrentPresentationSettled());
    EXPECT_LE(failures, 1);
}

}  // namespace
}  // namespace mirel::canvas

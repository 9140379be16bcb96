#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"
#include "TestSupport/ColourChartVideo.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

using testing::TestClip;

struct DecodedFrame {
    double time = 0;
    std::vector<std::uint8_t> bytes;
};

std::vector<DecodedFrame> framesFromTheStart(const std::filesystem::path& file,
                                             const std::filesystem::path& root) {
    VideoFrameDecoder decoder(file, root);
    std::vector<DecodedFrame> frames;
    while (const std::optional<VideoDecodedFrame> frame = decoder.next()) {
        frames.push_back({frame->time, frame->image->bytes});
    }
    return frames;
}

// After a seek the decoder gives the picture on screen at the target and then the frames after
// it, each exactly as reading the stream from its start gives them: whether the target is the
// start, a key frame's time, a frame's time between key frames, a time within a frame, or before
// the first frame; with frames reordered (B-frames) or not, in H.264 and MPEG-4 Part 2.
TEST(VideoFrameDecoderTest, SeeksGiveThePictureOnScreenThenAndTheFramesAfterItAsTheStreamDoes) {
    mirel::testing::TemporaryDirectory folder;
    struct Clip {
        bool h264;
        int bFrames;
    };
    for (const Clip clip : {Clip{true, 2}, Clip{true, 0}, Clip{false, 2}}) {
        SCOPED_TRACE(::testing::Message() << "h264 " << clip.h264 << " b-frames " << clip.bFrames);
        TestClip made;
        made.h264 = clip.h264;
        made.bFrames = clip.bFrames;
        made.seconds = 1.5;
        made.withSound = false;
        const auto file = folder.path() / "clip.mov";
        made.write(file);
        const std::vector<DecodedFrame> stream = framesFromTheStart(file, folder.path());
        ASSERT_EQ(stream.size(), 45u);
        ASSERT_EQ(TestClip::frameNumber({made.width, made.height, engine::PixelFormat::rgba8SRGB, 1,
                                         stream[0].bytes}),
                  0);
        const double frame = 1.0 / 30;
        // Target, and the index of the frame on screen then (key frames every 12 frames).
        const struct {
            double target;
            std::size_t shown;
        } cases[] = {
            {stream[0].time, 0},   {-1, 0},
            {stream[12].time, 12}, {stream[24].time + frame * 0.5, 24},
            {stream[5].time, 5},   {stream[17].time + frame * 0.25, 17},
            {stream[44].time, 44},
        };
        VideoFrameDecoder decoder(file, folder.path());
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.target);
            decoder.seek(testCase.target);
            for (std::size_t index = testCase.shown; index < testCase.shown + 4; ++index) {
                const std::optional<VideoDecodedFrame> decoded = decoder.next();
                if (index >= stream.size()) {
                    EXPECT_FALSE(decoded);
                    break;
                }
                ASSERT_TRUE(decoded) << index;
                EXPECT_NEAR(decoded->time, stream[index].time, 1e-9) << index;
                EXPECT_TRUE(decoded->image->bytes == stream[index].bytes) << index;
            }
        }
    }
}

// A picture box is given as the track is shown: a track stored on its side (a quarter turn) is
// converted to cover the box turned with it, one turned otherwise is converted whole.
TEST(VideoFrameDecoderTest, APictureBoxIsTurnedWithTheTrack) {
    mirel::testing::TemporaryDirectory folder;
    TestClip made;
    made.seconds = 0.2;
    made.withSound = false;
    const auto stored = folder.path() / "stored.mov";
    made.write(stored);
    struct Case {
        const char* rotation;
        std::pair<int, int> converted;
    };
    // A 160x96 track shown in a 30x80 box: on its side it covers 80x30 as stored.
    for (const Case& row : {Case{"0", {134, 80}}, Case{"90", {80, 48}}, Case{"30", {160, 96}}}) {
        SCOPED_TRACE(row.rotation);
        const auto turned = folder.path() / (std::string("turned") + row.rotation + ".mov");
        ASSERT_TRUE(mirel::testing::runFFmpegTool(
            {"-i", stored.string(), "-c", "copy", "-metadata:s:v:0",
             std::string("rotate=") + row.rotation, turned.string()}));
        VideoFrameDecoder decoder(turned, folder.path());
        decoder.setPictureBox(WorkspaceSceneSize{30, 80});
        const std::optional<VideoDecodedFrame> frame = decoder.next();
        ASSERT_TRUE(frame && frame->image);
        EXPECT_EQ((std::pair{frame->image->width, frame->image->height}), row.converted);
    }
}

// The decoder takes a thread for each core the process may run on, up to its most, whatever the
// clip's size: narrowed to fewer cores it takes that many, and given one core more than its most
// it takes its most, for a small clip and for a 1080p one alike.
TEST(VideoFrameDecoderTest, DecoderThreadsFollowTheCoresTheProcessMayUse) {
    mirel::testing::TemporaryDirectory folder;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &allowed)) {
            cores.push_back(core);
        }
    }
    // A small clip, 1080p at 30 frames (up to two threads), and 1080p at 60 (up to four).
    const struct {
        const char* name;
        int width;
        int height;
        int framesPerSecond;
        std::size_t most;
    } clips[] = {
        {"small", TestClip().width, TestClip().height, 30, VideoFrameDecoder::kMostThreads},
        {"1080p30", 1920, 1080, 30, VideoFrameDecoder::kMostThreads},
        {"1080p60", 1920, 1080, 60, VideoFrameDecoder::kMostThreadsForLargeClips},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        TestClip made;
        made.seconds = 1;
        made.withSound = false;
        made.width = clip.width;
        made.height = clip.height;
        made.framesPerSecond = clip.framesPerSecond;
        const auto file = folder.path() / (std::string(clip.name) + ".mov");
        made.write(file);
        for (std::size_t count = 1; count <= std::min(cores.size(), clip.most + 1); ++count) {
            int threads = 0;
            // On a thread of its own, so the test's own affinity stays as it was.
            std::thread([&] {
                cpu_set_t narrowed;
                CPU_ZERO(&narrowed);
                for (std::size_t index = 0; index < count; ++index) {
                    CPU_SET(cores[index], &narrowed);
                }
                if (sched_setaffinity(0, sizeof(narrowed), &narrowed) == 0) {
                    threads = VideoFrameDecoder(file, folder.path()).decoderThreads();
                }
            }).join();
            EXPECT_EQ(threads, static_cast<int>(std::min(count, clip.most))) << count << " cores";
        }
        EXPECT_EQ(VideoFrameDecoder(file, folder.path()).decoderThreads(),
                  static_cast<int>(std::min(cores.size(), clip.most)));
    }
}

// Frames of a mebibyte or more reuse the buffers of the frames let go before them, never one a
// frame still alive holds, and each frame keeps its own pixels; a frame outliving its decoder
// lets its buffer go safely.
TEST(VideoFrameDecoderTest, LargeFramesReuseTheBuffersOfFramesLetGo) {
    mirel::testing::TemporaryDirectory folder;
    TestClip made;
    made.width = 1024;
    made.height = 512;  // 2 MiB converted
    made.seconds = 0.5;
    made.withSound = false;
    const auto file = folder.path() / "clip.mov";
    made.write(file);
    std::optional<VideoDecodedFrame> outliving;
    {
        VideoFrameDecoder decoder(file, folder.path());
        std::optional<VideoDecodedFrame> first = decoder.next();
        std::optional<VideoDecodedFrame> second = decoder.next();
        ASSERT_TRUE(first && second);
        const std::uint8_t* firstBuffer = first->image->bytes.data();
        EXPECT_NE(second->image->bytes.data(), firstBuffer);
        EXPECT_EQ(TestClip::frameNumber(*first->image), 0);
        EXPECT_EQ(TestClip::frameNumber(*second->image), 1);
        first.reset();
        const std::optional<VideoDecodedFrame> third = decoder.next();
        ASSERT_TRUE(third);
        EXPECT_EQ(third->image->bytes.data(), firstBuffer);
        EXPECT_EQ(TestClip::frameNumber(*third->image), 2);
        EXPECT_EQ(TestClip::frameNumber(*second->image), 1);
        outliving = decoder.next();
        ASSERT_TRUE(outliving);
    }
    EXPECT_EQ(TestClip::frameNumber(*outliving->image), 3);
    outliving.reset();
}

}  // namespace
}  // namespace mirel::canvas

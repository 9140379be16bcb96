/*
 * Checks the writer that streams a web animation to disk: the exact text it produces, the order in
 * which it accepts frames, its byte budget, and how it fails. The tests drive one sequence,
 * constructor, appendFrame for index 0, 1 and so on, then finish, and read the file back between
 * steps to see what reached the disk. Refusals are expected as project failures with a given code,
 * while cancellation is a separate exception type.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Mirel/Render/Web/LottieStreamWriter.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Validation/ValidationTestFiles.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using testing::readFile;
using Writer = LottieStreamWriter;

constexpr std::int64_t kBudget = Writer::kMaximumWebOutputByteCount;

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> data(count);
    for (std::size_t index = 0; index < count; ++index) {
        // The sum wraps at 256: with seed 1 the bytes run 1, 8, 15, and index 37 gives 1 + 259 =
        // 260, stored as 4.
        data[index] = static_cast<std::uint8_t>(seed + index * 7);
    }
    return data;
}

// Besides the code, a failure has to be retryable and leave the project unchanged. An exception of
// another type is not caught here and fails the test by itself.
void expectFailure(const std::function<void()>& call, ProjectOperationFailure::Code code) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, code);
        EXPECT_TRUE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
    }
}

class LottieWriterTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory folder;
    // Built from folder, so folder has to stay declared before it.
    std::filesystem::path file = folder.path() / "animation.json";
};

TEST_F(LottieWriterTest, WritesTheDocumentPieceByPiece) {
    Writer writer(file, 1920, 1080, 30, 2, kBudget);
    // Three bytes make exactly four base64 characters without padding, so "abc" appears as YWJj
    // and can be compared literally.
    const std::vector<std::uint8_t> first{'a', 'b', 'c'};
    writer.appendFrame(first, "image/jpeg", 0, {});
    writer.appendFrame(bytes(5), "image/png", 1, {});
    const std::int64_t size = writer.finish({});
    const std::string text = readFile(file);
    EXPECT_EQ(size, static_cast<std::int64_t>(text.size()));
    EXPECT_TRUE(text.starts_with(
        R"({"v":"5.12.2","fr":30,"ip":0,"op":2,"w":1920,"h":1080,"nm":"Mirel Web Export","ddd":0,)"
        R"("assets":[{"id":"frame_0","w":1920,"h":1080,"u":"","p":"data:image/jpeg;base64,YWJj","e":1},)"
        R"({"id":"frame_1","w":1920,"h":1080,"u":"","p":"data:image/png;base64,)"));
    // Frame n is shown from ip n to op n + 1, so the second frame has ip 1 and op 2, while its ind
    // and name count from 1. Position and anchor are both the canvas centre, 1920 / 2 = 960 and
    // 1080 / 2 = 540, which leaves the image in place.
    EXPECT_NE(
        text.find(
            R"({"ddd":0,"ind":2,"ty":2,"nm":"Frame 2","refId":"frame_1","sr":1,"ks":{"o":{"a":0,"k":100},)"
            R"("r":{"a":0,"k":0},"p":{"a":0,"k":[960,540,0]},"a":{"a":0,"k":[960,540,0]},)"
            R"("s":{"a":0,"k":[100,100,100]}},"ao":0,"ip":1,"op":2,"st":0,"bm":0}],"markers":[]})"),
        std::string::npos);
    const scene::JSONValue document = scene::LosslessJSONValueCodec::decode(text);
    ASSERT_TRUE(document.isObject());
}

TEST_F(LottieWriterTest, NumbersUseSixSignificantDigits) {
    // Odd sizes give a centre with a fraction: 1921 / 2 = 960.5 and 1081 / 2 = 540.5. Whole
    // numbers still print without a decimal point, as the 0 shows.
    Writer writer(file, 1921, 1081, 29.97, 1, kBudget);
    writer.appendFrame(bytes(1), "image/png", 0, {});
    writer.finish({});
    const std::string text = readFile(file);
    EXPECT_NE(text.find(R"("fr":29.97,)"), std::string::npos);
    EXPECT_NE(text.find(R"("k":[960.5,540.5,0])"), std::string::npos);
}

// Slices of 49,152 bytes join into the base64 text of the whole image.
TEST_F(LottieWriterTest, StreamsImagesInSlicesThatJoinIntoOneBase64Text) {
    // 49,152 is a multiple of 3, so a full slice encodes to 65,536 characters without padding and
    // slices can be joined. One byte more leaves a tail that becomes four characters ending in
    // "==". 150,000 bytes are three full slices and a tail of 2,544.
    for (std::size_t count : {std::size_t{49'152}, std::size_t{49'153}, std::size_t{150'000}}) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> image = bytes(count, static_cast<std::uint8_t>(count));
        Writer writer(file, 16, 16, 24, 1, kBudget);
        writer.appendFrame(image, "image/jpeg", 0, {});
        writer.finish({});
        const std::string text = readFile(file);
        const std::string expected = repository::encodeBase64(
            std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
        EXPECT_NE(text.find("base64," + expected + "\""), std::string::npos);
        if (count == 49'153) {
            EXPECT_EQ(expected.size(), 65'536u + 4u);
            EXPECT_TRUE(expected.ends_with("=="));
        }
    }
}

TEST_F(LottieWriterTest, RefusedFramesWriteNothing) {
    Writer writer(file, 16, 16, 30, 2, kBudget);
    const auto image = bytes(10);
    // The size before any frame, which the next three refused calls must leave as it is.
    const std::size_t headerSize = readFile(file).size();
    using Code = ProjectOperationFailure::Code;
    // Refused in turn: an index ahead of the next one, an image without bytes, and a MIME type
    // whose quote would end the JSON string it is written into.
    expectFailure([&] { writer.appendFrame(image, "image/png", 1, {}); }, Code::internalError);
    expectFailure([&] { writer.appendFrame({}, "image/png", 0, {}); }, Code::internalError);
    expectFailure([&] { writer.appendFrame(image, "image/png\",\"x", 0, {}); },
                  Code::internalError);
    EXPECT_EQ(readFile(file).size(), headerSize);
    writer.appendFrame(image, "image/png", 0, {});
    const std::size_t oneFrame = readFile(file).size();
    // A frame already written cannot be sent again, and below, index 2 is past the two frames
    // announced to the constructor.
    expectFailure([&] { writer.appendFrame(image, "image/png", 0, {}); }, Code::internalError);
    writer.appendFrame(image, "image/png", 1, {});
    const std::size_t twoFrames = readFile(file).size();
    EXPECT_GT(twoFrames, oneFrame);
    expectFailure([&] { writer.appendFrame(image, "image/png", 2, {}); }, Code::internalError);
    EXPECT_EQ(readFile(file).size(), twoFrames);
}

TEST_F(LottieWriterTest, FinishNeedsEveryFrameAndAnOpenWriter) {
    using Code = ProjectOperationFailure::Code;
    {
        Writer writer(file, 16, 16, 30, 2, kBudget);
        writer.appendFrame(bytes(3), "image/png", 0, {});
        const std::size_t before = readFile(file).size();
        // One of two frames is there, so finish refuses and does not close the document early.
        expectFailure([&] { writer.finish({}); }, Code::internalError);
        EXPECT_EQ(readFile(file).size(), before);
        // Cancelling twice is allowed. Afterwards the writer is closed for good, and both finish
        // and the frame that would have been next are refused.
        writer.cancel();
        writer.cancel();
        expectFailure([&] { writer.finish({}); }, Code::internalError);
        expectFailure([&] { writer.appendFrame(bytes(3), "image/png", 1, {}); },
                      Code::internalError);
    }
    // No frames at all is a valid, empty document.
    Writer empty(file, 16, 16, 30, 0, kBudget);
    empty.finish({});
    const scene::JSONValue document = scene::LosslessJSONValueCodec::decode(readFile(file));
    ASSERT_NE(document.object(), nullptr);
    ASSERT_NE(document.object()->find("assets"), nullptr);
    EXPECT_TRUE(document.object()->find("assets")->isArray());
    EXPECT_NE(readFile(file).find(R"("assets":[],"layers":[],"markers":[]})"), std::string::npos);
}

// The budget may be reached exactly; a byte less fails at the piece that would pass it.
TEST_F(LottieWriterTest, TheBudgetIsReachedButNeverPassed) {
    // Measured with a generous budget first, so the limits below follow the real output size and
    // need no change when the document text does.
    std::int64_t exact = 0;
    {
        Writer writer(file, 16, 16, 30, 2, kBudget);
        writer.appendFrame(bytes(100), "image/png", 0, {});
        writer.appendFrame(bytes(100), "image/png", 1, {});
        exact = writer.finish({});
    }
    {
        Writer writer(file, 16, 16, 30, 2, exact);
        writer.appendFrame(bytes(100), "image/png", 0, {});
        writer.appendFrame(bytes(100), "image/png", 1, {});
        EXPECT_EQ(writer.finish({}), exact);
    }
    // Both frames still fit here; the byte that is short falls in the closing part, so it is
    // finish that fails, with unsupportedFormat where order mistakes give internalError.
    Writer writer(file, 16, 16, 30, 2, exact - 1);
    writer.appendFrame(bytes(100), "image/png", 0, {});
    writer.appendFrame(bytes(100), "image/png", 1, {});
    expectFailure([&] { writer.finish({}); }, ProjectOperationFailure::Code::unsupportedFormat);
    EXPECT_LT(static_cast<std::int64_t>(readFile(file).size()), exact);
    // A frame too large for the budget fails before any of its slices is written.
    Writer small(file, 16, 16, 30, 1, 400);
    // 1,000 bytes become 334 * 4 = 1,336 base64 characters, far past 400, which can be known
    // before encoding starts.
    expectFailure([&] { small.appendFrame(bytes(1000), "image/png", 0, {}); },
                  ProjectOperationFailure::Code::unsupportedFormat);
    EXPECT_LE(readFile(file).size(), 400u);
}

TEST_F(LottieWriterTest, CancellationSurfacesAsCancellation) {
    Writer writer(file, 16, 16, 30, 1, kBudget);
    std::stop_source source;
    source.request_stop();
    // The stop is requested before the call. The 200,000 bytes span five slices, and the exception
    // is the cancellation type, not a project failure that would look like a write error.
    EXPECT_THROW(writer.appendFrame(bytes(200'000), "image/png", 0, source.get_token()),
                 support::OperationCancelled);
}

TEST_F(LottieWriterTest, UnwritableOrUnsafeFilesFail) {
    using Code = ProjectOperationFailure::Code;
    // The constructor opens the file, so a folder that does not exist fails there, before any
    // frame.
    expectFailure([&] { Writer(folder.path() / "missing" / "a.json", 16, 16, 30, 1, kBudget); },
                  Code::internalError);
    // The link points at a file that does not exist. Had the writer followed it, target.json would
    // have been created, which the check below rules out.
    std::filesystem::create_symlink(folder.path() / "target.json", folder.path() / "link.json");
    expectFailure([&] { Writer(folder.path() / "link.json", 16, 16, 30, 1, kBudget); },
                  Code::internalError);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "target.json"));
    // JSON has no spelling for infinity, so such a frame rate is refused up front.
    expectFailure(
        [&] { Writer(file, 16, 16, std::numeric_limits<double>::infinity(), 1, kBudget); },
        Code::internalError);
    // A full disk ends with the render path's storage failure, not with a truncated file
    // reported as written.
    if (std::filesystem::exists("/dev/full")) {
        // Writes to this Linux device fail with "no space left", and other systems may lack it.
        // The failure is expected from the constructor, so the header has to reach the device
        // there and not wait in a buffer.
        expectFailure([&] { Writer("/dev/full", 16, 16, 30, 1, kBudget); },
                      Code::resourceUnavailable);
    }
}

}  // namespace
}  // namespace mirel::render

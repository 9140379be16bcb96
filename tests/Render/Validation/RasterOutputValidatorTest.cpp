/*
 * Checks the validators for still images and for numbered image sequences against files on disk.
 * `encodedFrame` makes valid images with the real encoder, and the tests then damage, rename or
 * replace them. `passes` turns the validator's exception into a bool and checks that the failure
 * is a retryable integrity failure. The sequence fixture builds on the still fixture's temporary
 * folder and starts from three good frames, so each defect is introduced into a folder that would
 * otherwise pass.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Raster/RasterFrameEncoder.h"
#include "Mirel/Render/Validation/ImageSequenceOutputValidator.h"
#include "Mirel/Render/Validation/StillImageOutputValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Validation/ValidationTestFiles.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using Format = RasterFrameFormat;
using scene::ProjectOperationFailure;
using testing::readFile;
using testing::writeFile;

// Encodes a flat image through `RasterFrameEncoder` and returns the file's bytes as a string, the
// form that `writeFile` takes and that is easy to cut short.
std::string encodedFrame(Format format, int width, int height) {
    engine::ImageData image{width, height, engine::PixelFormat::rgba8SRGB, 1, {}};
    // Four bytes per pixel, so 40 × 30 needs 4800. Alpha is 200 as well, which makes the source
    // slightly transparent.
    image.bytes.assign(static_cast<std::size_t>(width * height * 4), 200);
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    const std::vector<engine::ImageData> samples{image};
    const std::vector<std::uint8_t> bytes = encoder.data(samples, format, 0.9, {});
    return std::string(bytes.begin(), bytes.end());
}

// Exceptions of other types pass through and fail the test, so a filesystem error cannot be
// mistaken for a refusal by the validator.
bool passes(const std::function<void()>& validation) {
    try {
        validation();
        return true;
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
        EXPECT_TRUE(failure.retryable);
        return false;
    }
}

class RasterOutputValidatorTest : public ::testing::Test {
protected:
    ::mirel::testing::TemporaryDirectory folder;
};

TEST_F(RasterOutputValidatorTest, StillMustBeOneImageOfTheRequestedFormatAndSize) {
    namespace Still = StillImageOutputValidator;
    // The name has no extension, so the path gives no hint of the format.
    const auto file = folder.path() / "still";
    for (Format format : {Format::png, Format::jpeg, Format::gif, Format::tiff}) {
        writeFile(file, encodedFrame(format, 40, 30));
        EXPECT_TRUE(passes([&] { Still::validate(file, format, 40, 30, {}); }));
        // The same file is refused when the request is one pixel wider, which shows that the size
        // is compared exactly.
        EXPECT_FALSE(passes([&] { Still::validate(file, format, 41, 30, {}); }));
    }
    // A PNG under a JPEG request, an empty file, a truncated file and a missing one.
    writeFile(file, encodedFrame(Format::png, 40, 30));
    EXPECT_FALSE(passes([&] { Still::validate(file, Format::jpeg, 40, 30, {}); }));
    // The good PNG is kept in memory, because `file` is about to be overwritten and the link check
    // below needs it again.
    const std::string png = readFile(file);
    writeFile(file, png.substr(0, png.size() / 2));
    EXPECT_FALSE(passes([&] { Still::validate(file, Format::png, 40, 30, {}); }));
    writeFile(file, "");
    EXPECT_FALSE(passes([&] { Still::validate(file, Format::png, 40, 30, {}); }));
    EXPECT_FALSE(passes([&] { Still::validate(folder.path() / "none", Format::png, 40, 30, {}); }));
    // A symbolic link to a good still is refused.
    writeFile(folder.path() / "real.png", png);
    std::filesystem::create_symlink(folder.path() / "real.png", folder.path() / "link.png");
    EXPECT_FALSE(
        passes([&] { Still::validate(folder.path() / "link.png", Format::png, 40, 30, {}); }));
}

TEST_F(RasterOutputValidatorTest, StillWithSeveralImagesFails) {
    const auto file = folder.path() / "animated.gif";
    // 0.3 s at 10 frames per second gives three images in one GIF. Its size matches the request,
    // leaving the count as the defect.
    ASSERT_TRUE(
        testing::runFFmpeg({"-f", "lavfi", "-i", "color=red:size=16x16:rate=10:duration=0.3", "-f",
                            "gif", file.string()}));
    EXPECT_FALSE(
        passes([&] { StillImageOutputValidator::validate(file, Format::gif, 16, 16, {}); }));
    // The same tool's single-image GIF passes: the count is what fails.
    ASSERT_TRUE(
        testing::runFFmpeg({"-f", "lavfi", "-i", "color=red:size=16x16:rate=10:duration=0.3",
                            "-frames:v", "1", "-f", "gif", file.string()}));
    EXPECT_TRUE(
        passes([&] { StillImageOutputValidator::validate(file, Format::gif, 16, 16, {}); }));
}

TEST_F(RasterOutputValidatorTest, CancelledValidationReportsCancellation) {
    const auto file = folder.path() / "still.png";
    writeFile(file, encodedFrame(Format::png, 16, 16));
    std::stop_source source;
    source.request_stop();
    // The still is valid, so the stop request is the only reason not to return normally.
    EXPECT_THROW(StillImageOutputValidator::validate(file, Format::png, 16, 16, source.get_token()),
                 support::OperationCancelled);
    // This folder holds still.png and no numbered frame, yet the cancellation must be reported
    // before any complaint about its contents.
    EXPECT_THROW(ImageSequenceOutputValidator::validateArtifact(
                     folder.path(), {16, 16, 30, 1}, Format::png, 4, "png", source.get_token()),
                 support::OperationCancelled);
}

// Members are public because the case lambdas in `DefectsFail` reach them through a reference to
// this class, and protected access from a derived test would not allow that.
class ImageSequenceValidatorTest : public RasterOutputValidatorTest {
public:
    // Also called by hand in `DefectsFail` to rebuild the folder between cases. It writes frames 0
    // to 2.
    void SetUp() override {
        sequence = folder.path() / "sequence";
        std::filesystem::create_directory(sequence);
        frame = encodedFrame(Format::png, 24, 16);
        for (int index = 0; index < 3; ++index) {
            writeFile(name(index), frame);
        }
    }
    std::filesystem::path name(int index) const {
        char text[32];
        // Index 1 gives frame-0001.png. The four digits and the extension must agree with the 4
        // and "png" that `sequencePasses` hands to the validator.
        std::snprintf(text, sizeof text, "frame-%04d.png", index);
        return sequence / text;
    }
    bool sequencePasses(std::int64_t frameCount = 3) const {
        return passes([&] {
            ImageSequenceOutputValidator::validateArtifact(sequence, {24, 16, 30, frameCount},
                                                           Format::png, 4, "png", {});
        });
    }
    std::filesystem::path sequence;
    std::string frame;
};

TEST_F(ImageSequenceValidatorTest, AWellFormedSequencePassesAndHiddenFilesAreIgnored) {
    EXPECT_TRUE(sequencePasses());
    writeFile(sequence / ".DS_Store", "x");
    EXPECT_TRUE(sequencePasses());
    // Only the first and last frames are decoded.
    writeFile(name(1), "not an image");
    EXPECT_TRUE(sequencePasses());
}

TEST_F(ImageSequenceValidatorTest, DefectsFail) {
    // Each change is applied to a fresh, valid sequence. The count stays 3 unless a case sets its
    // own.
    struct Case {
        const char* what;
        std::function<void(ImageSequenceValidatorTest&)> change;
        std::int64_t frameCount = 3;
    };
    const std::vector<Case> cases{
        {"an extra visible file", [](auto& t) { writeFile(t.sequence / "notes.txt", "x"); }},
        {"a frame count of zero",
         [](auto& t) {
             // The folder is emptied so that it agrees with the requested count; zero frames must
             // fail even then.
             for (int index = 0; index < 3; ++index)
                 std::filesystem::remove(t.name(index));
         },
         0},
        {"numbering from 1", [](auto& t) { std::filesystem::rename(t.name(0), t.name(3)); }},
        {"a symbolic link named like a frame",
         [](auto& t) {
             std::filesystem::rename(t.name(2), t.sequence / "elsewhere");
             std::filesystem::create_symlink(t.sequence / "elsewhere", t.name(2));
         }},
        {"an empty frame", [](auto& t) { writeFile(t.name(1), ""); }},
        {"a corrupt last frame", [](auto& t) { writeFile(t.name(2), "garbage"); }},
        {"a corrupt first frame", [](auto& t) { writeFile(t.name(0), "garbage"); }},
        {"a frame of another size",
         [](auto& t) { writeFile(t.name(2), encodedFrame(Format::png, 24, 17)); }},
        {"a folder named like a frame",
         [](auto& t) {
             std::filesystem::remove(t.name(1));
             std::filesystem::create_directory(t.name(1));
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Leftovers such as notes.txt would make later cases fail for the wrong reason, so the
        // whole folder is removed first.
        std::filesystem::remove_all(sequence);
        SetUp();
        testCase.change(*this);
        EXPECT_FALSE(sequencePasses(testCase.frameCount));
    }
    // A missing folder must give the same integrity failure, not a filesystem exception, which
    // `passes` would let through.
    EXPECT_FALSE(passes([&] {
        ImageSequenceOutputValidator::validateArtifact(folder.path() / "missing", {24, 16, 30, 1},
                                                       Format::png, 4, "png", {});
    }));
}

}  // namespace
}  // namespace mirel::render

/*
 * Checks the validator for web animation files, which compares a JSON document with an expected
 * byte count and frame count. One test feeds it what `LottieStreamWriter` produces; the others
 * write small documents by hand to break one property at a time. `passes` turns the validator's
 * exception into a bool and checks the failure code, while a cancellation goes through it
 * uncaught.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Render/Validation/WebOutputValidator.h"
#include "Mirel/Render/Web/LottieStreamWriter.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Validation/ValidationTestFiles.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
namespace Web = WebOutputValidator;

bool passes(const std::filesystem::path& file, std::int64_t byteCount, std::int64_t frames) {
    try {
        Web::validateArtifact(file, byteCount, frames, {});
        return true;
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
        return false;
    }
}

class WebOutputValidatorTest : public ::testing::Test {
protected:
    // A document of `assets` assets, `layers` layers and "op" `op`.
    std::int64_t writeDocument(int assets, int layers, int op) {
        std::string text = R"({"v":"5.12.2","op":)" + std::to_string(op) + R"(,"assets":[)";
        // A comma goes before each element except the first. Two assets, one layer and an `op` of
        // 3 give "op":3,"assets":[{},{}],"layers":[{}].
        for (int index = 0; index < assets; ++index) {
            text += index > 0 ? ",{}" : "{}";
        }
        text += R"(],"layers":[)";
        for (int index = 0; index < layers; ++index) {
            text += index > 0 ? ",{}" : "{}";
        }
        text += "]}";
        testing::writeFile(file, text);
        // The length in bytes is returned so that a test can pass the true size and leave the
        // counts as the only difference.
        return static_cast<std::int64_t>(text.size());
    }

    ::mirel::testing::TemporaryDirectory folder;
    // Must stay below `folder`, because members are initialized in declaration order.
    std::filesystem::path file = folder.path() / "animation.json";
};

TEST_F(WebOutputValidatorTest, TheWritersOutputPasses) {
    LottieStreamWriter writer(file, 32, 32, 30, 2, LottieStreamWriter::kMaximumWebOutputByteCount);
    // These four bytes are not a PNG, and the document must pass all the same.
    const std::vector<std::uint8_t> image{1, 2, 3, 4};
    writer.appendFrame(image, "image/png", 0, {});
    writer.appendFrame(image, "image/png", 1, {});
    // `finish` gives the size of the file, so the checks below can vary the size and the frame
    // count separately.
    const std::int64_t size = writer.finish({});
    EXPECT_TRUE(passes(file, size, 2));
    EXPECT_FALSE(passes(file, size - 1, 2));
    EXPECT_FALSE(passes(file, size, 3));
    EXPECT_FALSE(passes(file, size, 0));
}

TEST_F(WebOutputValidatorTest, CountsMustAgree) {
    // `op`, the assets and the layers must each equal the frame count. Here `op` is one short,
    // next the layers are, and then all three are 120.
    std::int64_t size = writeDocument(120, 120, 119);
    EXPECT_FALSE(passes(file, size, 120));
    size = writeDocument(120, 119, 120);
    EXPECT_FALSE(passes(file, size, 120));
    size = writeDocument(120, 120, 120);
    EXPECT_TRUE(passes(file, size, 120));
    testing::writeFile(file, R"({"op":1,"assets":{},"layers":[{}]})");
    EXPECT_FALSE(passes(file, 35, 1));
    // An array at the top level is refused, although its size of 10 bytes is given correctly.
    testing::writeFile(file, R"([{"op":1}])");
    EXPECT_FALSE(passes(file, 10, 1));
    testing::writeFile(file, R"({"op":1,"assets":[{}],"layers":[{}])");
    EXPECT_FALSE(passes(file, 34, 1));
}

// 16 MiB is parsed; one byte more is refused without being read.
TEST_F(WebOutputValidatorTest, SizeLimitIsSixteenMebibytes) {
    std::string text = R"({"op":1,"assets":[{}],"layers":[{}]})";
    // JSON allows spaces after the document, so the 36-byte text stays valid while it is padded to
    // exactly the limit.
    text.append(static_cast<std::size_t>(Web::kMaximumParsedByteCount) - text.size(), ' ');
    testing::writeFile(file, text);
    EXPECT_TRUE(passes(file, Web::kMaximumParsedByteCount, 1));
    testing::writeFile(file, text + " ");
    EXPECT_FALSE(passes(file, Web::kMaximumParsedByteCount + 1, 1));
}

TEST_F(WebOutputValidatorTest, LinksAndCancellationAreNotValidated) {
    const std::int64_t size = writeDocument(1, 1, 1);
    const auto link = folder.path() / "link.json";
    std::filesystem::create_symlink(file, link);
    // The target is valid and its true size and count are given, so the link is what fails.
    EXPECT_FALSE(passes(link, size, 1));
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(Web::validateArtifact(file, size, 1, source.get_token()),
                 support::OperationCancelled);
}

}  // namespace
}  // namespace mirel::render

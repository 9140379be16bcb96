/*
 * Writes small files into a temporary folder and checks both outcomes of ScreenImageReader:
 * decoded pixels, or a SceneAssemblyFailure of kind screenMedia. The read takes the file and the
 * folder it must lie in. The refusal test changes one thing per file, so each expectation covers
 * its own reason.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "Mirel/Canvas/Assembly/SceneAssemblyFailure.h"
#include "Mirel/Canvas/Assembly/ScreenImageReader.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

// A failed ASSERT returns only from this helper, which must therefore be void; the calling test
// carries on.
void writeFilledPNG(const std::filesystem::path& file, int width, int height, QColor color) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

// True only for a screenMedia failure. A successful read or another kind gives false.
bool refused(const std::filesystem::path& file, const std::filesystem::path& root) {
    try {
        ScreenImageReader::read(file, root);
    } catch (const SceneAssemblyFailure& failure) {
        return failure.kind() == SceneAssemblyFailure::Kind::screenMedia;
    }
    return false;
}

TEST(ScreenImageReader, DecodesStillImagesScaledDownToTheCap) {
    const mirel::testing::TemporaryDirectory package;
    const auto file = package.path() / "Assets/Backgrounds/a.png";
    writeFilledPNG(file, 300, 120, QColor(255, 0, 0));
    const auto full = ScreenImageReader::read(file, package.path());
    EXPECT_EQ(full.width, 300);
    EXPECT_EQ(full.height, 120);
    EXPECT_EQ(full.format, engine::PixelFormat::rgba8SRGB);
    EXPECT_EQ(full.bytes[0], 255);
    EXPECT_EQ(full.bytes[1], 0);

    const auto capped = ScreenImageReader::read(file, package.path(), {}, 100);
    // The cap applies to the longer side and keeps the proportions: 300 becomes 100, so 120
    // becomes 40.
    EXPECT_EQ(capped.width, 100);
    EXPECT_EQ(capped.height, 40);
}

TEST(ScreenImageReader, RefusesFilesOutsideThePackageLinksAndUndecodableData) {
    const mirel::testing::TemporaryDirectory folder;
    const auto package = folder.path() / "p.mirel";
    const auto outside = folder.path() / "outside.png";
    writeFilledPNG(outside, 4, 4, QColor(0, 0, 255));
    std::filesystem::create_directories(package / "Assets");
    std::filesystem::create_symlink(outside, package / "Assets/link.png");
    std::filesystem::create_directory_symlink(folder.path(), package / "Assets/folder");
    std::filesystem::copy_file(outside, package / "Assets/picture.txt");
    { std::ofstream(package / "Assets/garbage.png") << "not a picture"; }
    EXPECT_TRUE(refused(outside, package));
    EXPECT_TRUE(refused(package / "Assets/link.png", package));
    // Here the file itself is no link; a folder on the way to it is.
    EXPECT_TRUE(refused(package / "Assets/folder/outside.png", package));
    // Holds the bytes of a valid PNG, so the name is what gets it refused.
    EXPECT_TRUE(refused(package / "Assets/picture.txt", package));
    EXPECT_TRUE(refused(package / "Assets/garbage.png", package));
    EXPECT_TRUE(refused(package / "Assets/absent.png", package));
}

}  // namespace
}  // namespace mirel::canvas

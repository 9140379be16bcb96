/*
 * Scans the shipped wallpaper folder and small made-up ones, and checks the catalog that results.
 * The shipped images are also followed through the index, the provider and the listing use case,
 * which must agree with the direct scan. The made-up folders start valid and are then broken one
 * way at a time, so that each failure has a single cause.
 */
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalog.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <fstream>

#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogIndex.h"
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogProvider.h"
#include "Mirel/Scene/Background/Wallpapers/ListWallpapersUseCase.h"
#include "TestSupport/TestSupport.h"

namespace mirel::catalog {
namespace {

namespace fs = std::filesystem;
namespace Scanner = BundledWallpaperCatalogScanner;

// Climbs two levels from the fixtures folder: /a/b/c would give /a/Resources. A trailing slash in
// the macro would use up one of the two steps.
const fs::path kResources = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";

TEST(BundledWallpaperCatalogTest, TheShippedFolderPassesItsScanner) {
    const BundledWallpaperCatalog catalog = Scanner::scan(kResources);
    ASSERT_EQ(catalog.snapshot.categories.size(), 7u);
    EXPECT_EQ(catalog.snapshot.categories.front().id, "spring");
    EXPECT_EQ(catalog.snapshot.categories.front().displayOrder, 0);
    // The catalog's limit of 180 wallpapers, each at least 3840 x 2160.
    EXPECT_EQ(catalog.snapshot.wallpapers.size(), 180u);
    const auto& first =
        catalog.entriesByID.at("velomarquist-backgrounds.1-0-0.spring.spring-01.jpg");
    EXPECT_EQ(first.summary.title, "Spring 01");
    EXPECT_TRUE(fs::is_regular_file(first.imageURL));
    for (const auto& [id, entry] : catalog.entriesByID) {
        // Asks the reader for the size without decoding the whole image. An unreadable file gives
        // the invalid size -1 x -1, which fails both checks below.
        const QSize size = QImageReader(QString::fromStdString(entry.imageURL.string())).size();
        EXPECT_GE(size.width(), 3840) << id;
        EXPECT_GE(size.height(), 2160) << id;
    }

    BundledWallpaperCatalogIndex index(kResources);
    const BundledWallpaperCatalogProvider provider(index);
    const scene::ListWallpapersUseCase listing(provider);
    EXPECT_EQ(listing.execute({}).totalCount, 180);
    EXPECT_FALSE(provider.loadWallpaper("Not Safe", {}));
    // The preview is the full image file itself, not a separate smaller one.
    EXPECT_EQ(provider.loadWallpaperPreview(first.summary.id, {})->previewURL, first.imageURL);
}

TEST(BundledWallpaperCatalogTest, NamesAndTitlesFollowTheFileNames) {
    EXPECT_EQ(Scanner::normalized("Spring 01.JPG"), "spring-01.jpg");
    // The space turns into a hyphen beside the one already there, and the run is not collapsed.
    EXPECT_EQ(Scanner::normalized("a -b.jpg"), "a--b.jpg");
    // Bytes outside ASCII are dropped rather than replaced, so here just the extension is left.
    EXPECT_EQ(Scanner::normalized("\xE6\x97\xA5\xE6\x9C\xAC.jpg"), ".jpg");
    EXPECT_EQ(Scanner::displayTitle("/x/Spring_01-glow.jpg"), "Spring 01 Glow");
    // Some words have a fixed spelling in place of a plain capital: not "Macos Ipad".
    EXPECT_EQ(Scanner::displayTitle("/x/macos-ipad.jpg"), "macOS iPad");
}

// A resources folder holding a copy of one shipped image per category as given.
class WallpaperFolder {
public:
    // Creates nine category folders but puts an image in sunset alone. Its capital B lets a test
    // add b.jpg later as a clashing name.
    WallpaperFolder() {
        for (const char* category : {"macos", "spring", "sunset", "radiant", "energy", "iridescent",
                                     "midnight", "glassmorphism", "quorvel"}) {
            fs::create_directories(images() / category);
        }
        fs::copy_file(kResources / "Wallpapers/Images/sunset/sunset-01.jpg",
                      images() / "sunset" / "B.jpg");
    }
    fs::path images() const { return temporary.path() / "Wallpapers" / "Images"; }
    mirel::testing::TemporaryDirectory temporary;
};

TEST(BundledWallpaperCatalogTest, EmptyCategoriesLeaveNoGapAndBrokenFoldersFail) {
    WallpaperFolder folder;
    fs::copy_file(folder.images() / "sunset" / "B.jpg", folder.images() / "midnight" / "a.JPEG");
    // Has the right extension but no image data. The count of 1 for midnight below shows that such
    // a file is left out without failing the scan.
    std::ofstream(folder.images() / "midnight" / "fake.jpg") << "not an image";
    const BundledWallpaperCatalog catalog = Scanner::scan(folder.temporary.path());
    ASSERT_EQ(catalog.snapshot.categories.size(), 2u);
    EXPECT_EQ(catalog.snapshot.categories[1].id, "midnight");
    // Positions are numbered over the categories that hold images, so the empty folders use up no
    // number.
    EXPECT_EQ(catalog.snapshot.categories[1].displayOrder, 1);
    EXPECT_EQ(catalog.snapshot.categories[1].wallpaperCount, 1);
    EXPECT_TRUE(catalog.entriesByID.contains("velomarquist-backgrounds.1-0-0.midnight.a.jpeg"));

    // Two names that normalise alike break the identifier uniqueness of the contract.
    fs::copy_file(folder.images() / "sunset" / "B.jpg", folder.images() / "sunset" / "b.jpg");
    // B.jpg and b.jpg both become b.jpg. They can lie side by side only on a case-sensitive file
    // system.
    EXPECT_THROW(Scanner::scan(folder.temporary.path()), scene::ProjectOperationFailure);
    // Clears the clash, so that the next failure can come only from the link.
    fs::remove(folder.images() / "sunset" / "b.jpg");

    fs::remove_all(folder.images() / "quorvel");
    // The link leads to an empty category folder, which the scan above accepted as a real folder,
    // so it is the link itself that must be refused.
    fs::create_directory_symlink(folder.images() / "spring", folder.images() / "quorvel");
    BundledWallpaperCatalogIndex index(folder.temporary.path());
    // The second attempt shows that a failed load leaves nothing behind in the index that a later
    // call would take for a catalog.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            index.catalog({});
            ADD_FAILURE() << "expected the integrity failure";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "The bundled wallpaper resources could not be loaded.");
        }
    }
}

}  // namespace
}  // namespace mirel::catalog

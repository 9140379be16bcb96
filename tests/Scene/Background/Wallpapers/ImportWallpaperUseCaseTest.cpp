/*
 * Imports bundled wallpapers into a project on disk and checks both the returned result and the
 * stored background. A wallpaper ID is looked up through a descriptor provider, and the file it
 * names is then handed to the general background media import, which writes to the repository. An
 * in-memory provider makes lookups countable and lets a test remove or mislabel entries, while one
 * test uses the shipped catalog instead. The plain tests at the end need no repository: they build
 * results by hand and check their JSON forms and the rules by which a result answers a request.
 */
#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperUseCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogIndex.h"
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogProvider.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/BadSourceFiles.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

namespace fs = std::filesystem;
using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

constexpr const char* kWallpaperProject = "project_wallpaper";

// Wallpapers by identifier, each naming a file; counts its lookups.
class MemoryWallpapers : public WallpaperDescriptorProviding {
public:
    std::optional<WallpaperAssetDescriptor> loadWallpaper(const std::string& id,
                                                          std::stop_token) const override {
        // Counted before the search, so a lookup that finds nothing is included. The counter is
        // mutable because the interface method is const.
        ++lookups;
        const auto found = descriptors.find(id);
        // The explicit optional gives both branches of the conditional a common type; nullopt and
        // a bare descriptor have none.
        return found == descriptors.end() ? std::nullopt
                                          : std::optional<WallpaperAssetDescriptor>(found->second);
    }
    std::map<std::string, WallpaperAssetDescriptor> descriptors;
    mutable int lookups = 0;
};

class ImportWallpaperUseCaseTest : public ::testing::Test {
public:
    // Writes a real 120 by 75 JPEG outside the project library, so the import has to bring the
    // picture in from elsewhere. The folder must exist before the file is written. The descriptor
    // names that same file in both of its path fields.
    ImportWallpaperUseCaseTest() {
        library.addPackage(kWallpaperProject);
        fs::create_directories(library.outside());
        const fs::path image = library.outside() / "dunes.jpg";
        mirel::testing::media::writeBytes(image,
                                          mirel::testing::media::encodeImage(120, 75, "JPEG"));
        wallpapers.descriptors["desert.dunes"] = {
            {"desert.dunes", "desert", "Dunes", 0}, image, image};
    }
    // Public and static so that the plain tests below can build a request without a fixture and
    // its library. The expected revision is 0, which fits a newly added project; a test that
    // imports repeatedly must advance it.
    static ImportWallpaperRequest request(std::string wallpaperID = "desert.dunes",
                                          std::string requestID = "wallpaper_1") {
        return {kWallpaperProject, 0, std::move(requestID), SceneOperationAuthor::human,
                std::move(wallpaperID)};
    }

    // Each member is handed to a later one, so the order is fixed: library, repository, media
    // import and wallpapers, then the use case that joins the last two.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    ImportSceneBackgroundMediaUseCase importMedia{repository};
    MemoryWallpapers wallpapers;
    ImportWallpaperUseCase useCase{wallpapers, importMedia};
};

TEST_F(ImportWallpaperUseCaseTest, ImportsTheWallpaperAndRemembersItsIdentity) {
    const ImportWallpaperResult result = useCase.execute(request());
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.wallpaperID, "desert.dunes");
    EXPECT_EQ(result.settings.reference.origin, SceneBackgroundMediaOrigin::desktopSnapshot);
    // The request passes no presentation, so these values are the ones the import supplies itself.
    EXPECT_EQ(result.settings.presentation,
              (SceneBackgroundMediaPresentation{SceneBackgroundMediaContentMode::fill, 0, 1, 1}));

    const SceneDocument document = library.documentOnDisk(kWallpaperProject);
    const SceneBackgroundSettings background = SceneBackgroundProjection::settings(document);
    EXPECT_EQ(background.mode, SceneBackgroundMode::desktopImage);
    // The settings stored in the document must equal the returned ones, so the caller can use the
    // result without reading the project again.
    EXPECT_EQ(background.desktopImage, result.settings);
    const auto record =
        SceneBackgroundAssetProjection::record(result.settings.reference.assetID, document);
    ASSERT_TRUE(record.has_value());
    // The asset record keeps the catalog ID, so the picture can still be traced to its wallpaper
    // after the import.
    EXPECT_EQ(record->catalogResourceID, "desert.dunes");
    EXPECT_EQ(record->kind, SceneBackgroundMediaKind::image);

    // Repeated after the wallpaper left the catalog: the receipt answers.
    wallpapers.descriptors.clear();
    // Taken after the first import, so an unchanged count proves that the repeat did not consult
    // the catalog at all. An equal result alone would not show that.
    const int lookups = wallpapers.lookups;
    EXPECT_EQ(useCase.execute(request()), result);
    EXPECT_EQ(wallpapers.lookups, lookups);
}

TEST_F(ImportWallpaperUseCaseTest, RefusesWallpapersTheCatalogCannotVouchFor) {
    // This entry is filed under desert.renamed while its own summary says desert.other. The lookup
    // succeeds, so the refusal has to come from comparing the two IDs.
    WallpaperAssetDescriptor other = wallpapers.descriptors.at("desert.dunes");
    other.summary.id = "desert.other";
    wallpapers.descriptors["desert.renamed"] = other;
    // Recorded before the refused requests, so that the comparison at the end can show that none
    // of them changed the package.
    const auto before = testing::packageFiles(library.packagePath(kWallpaperProject));
    for (const char* id : {"Unsafe ID/..", "desert.missing", "desert.renamed"}) {
        // Names the wallpaper ID in the output of any check that fails during this round.
        SCOPED_TRACE(id);
        const auto failure = projectFailureOf([&] { useCase.execute(request(id)); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::invalidBackground);
        EXPECT_EQ(failure->message, "The requested bundled wallpaper is not available.");
        EXPECT_TRUE(failure->retryable);
    }
    // The unsafe identifier was refused without asking the catalog.
    EXPECT_EQ(wallpapers.lookups, 2);
    EXPECT_EQ(testing::packageFiles(library.packagePath(kWallpaperProject)), before);

    // A default-built result carries neither the project nor the request ID asked for, so it must
    // not pass as an answer. The lambda needs no capture because request is static.
    const auto stale = projectFailureOf([] { ImportWallpaperUseCase::validate({}, request()); });
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(stale->message, "The wallpaper import returned an invalid commit.");
}

TEST_F(ImportWallpaperUseCaseTest, ImportsEveryKindOfShippedWallpaper) {
    // Climbs two levels from the fixtures folder to reach the resources: /repo/tests/Fixtures
    // would lead to /repo/Resources.
    catalog::BundledWallpaperCatalogIndex index(
        fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources");
    const catalog::BundledWallpaperCatalogProvider shipped(index);
    const WallpaperCatalogSnapshot snapshot = shipped.loadCatalog({});
    // Without this check an empty catalog would skip the loops and the test would pass without
    // importing anything.
    ASSERT_FALSE(snapshot.categories.empty());
    // Shares the fixture's media import, so the shipped wallpapers go one after another into the
    // same project and each import builds on the revision left by the previous one.
    ImportWallpaperUseCase fromShipped(shipped, importMedia);
    std::int64_t revision = 0;
    for (const WallpaperCategorySummary& category : snapshot.categories) {
        for (const WallpaperSummary& wallpaper : snapshot.wallpapers) {
            if (wallpaper.categoryID != category.id) {
                continue;
            }
            SCOPED_TRACE(wallpaper.id);
            // The wallpaper ID becomes part of the request ID, which keeps each import a new
            // request instead of a repeat that an earlier receipt would answer.
            ImportWallpaperRequest first = request(wallpaper.id, "shipped_" + wallpaper.id);
            // Set in a statement of its own, before the counter moves. The first import expects 0
            // and must return 1, the second expects 1 and must return 2.
            first.expectedRevision = revision;
            EXPECT_EQ(fromShipped.execute(first).revision, ++revision);
            // One wallpaper per category is enough; the first match in snapshot order is taken.
            break;
        }
    }
}

TEST(ImportWallpaperResultTest, ReadsTheOlderNestedFormAndChecksTheOrigin) {
    SceneBackgroundMediaSettings settings;
    settings.reference = {"asset_background_1", SceneBackgroundMediaKind::image,
                          SceneBackgroundMediaOrigin::desktopSnapshot};
    // Filled by position, so a change to the order of the fields in the type has to be followed
    // here and in the media result below.
    const ImportWallpaperResult result{kWallpaperProject,
                                       0,
                                       1,
                                       "wallpaper_1",
                                       true,
                                       {},
                                       "desert.dunes",
                                       settings,
                                       40,
                                       "sha256:" + std::string(64, 'b'),
                                       {}};
    EXPECT_NO_THROW(
        ImportWallpaperUseCase::validate(result, ImportWallpaperUseCaseTest::request()));

    // Carries the same values as the wallpaper result, apart from the wallpaper ID, which it
    // lacks, and the destination, which it adds. That is what lets the nested form below be
    // compared with the flat one.
    const ImportSceneBackgroundMediaResult media{kWallpaperProject,
                                                 0,
                                                 1,
                                                 "wallpaper_1",
                                                 true,
                                                 {},
                                                 settings,
                                                 SceneProjectMediaDestination::background,
                                                 40,
                                                 "sha256:" + std::string(64, 'b'),
                                                 {}};
    // In the older form only the wallpaper ID sits at the top and the rest is nested under
    // mediaImport. Reading it must give the same result as the flat form.
    const JSONValue older =
        JSONObject{{"wallpaperID", JSONValue("desert.dunes")}, {"mediaImport", media.toJSON()}};
    EXPECT_EQ(ImportWallpaperResult::fromJSON(older), result);
    EXPECT_EQ(ImportWallpaperResult::fromJSON(result.toJSON()), result);

    ImportWallpaperResult imported = result;
    // Everything else still matches the request, so the origin alone causes the refusal.
    imported.settings.reference.origin = SceneBackgroundMediaOrigin::importedFile;
    EXPECT_ANY_THROW(
        ImportWallpaperUseCase::validate(imported, ImportWallpaperUseCaseTest::request()));
}

// A result built on a revision past the expected one answers the request only for an import that
// lands on a newer revision; one built on an older revision never does. The wallpaper's check and
// the background media check it builds on agree.
TEST(ImportWallpaperResultTest, ANewerRevisionAnswersOnlyAnImportThatLandsOnIt) {
    SceneBackgroundMediaSettings settings;
    settings.reference = {"asset_background_1", SceneBackgroundMediaKind::image,
                          SceneBackgroundMediaOrigin::desktopSnapshot};
    // Expects the same project, revision, request ID and origin as the wallpaper request, so that
    // both checks judge equivalent input.
    ImportSceneBackgroundMediaRequest mediaRequest;
    mediaRequest.projectID = kWallpaperProject;
    mediaRequest.expectedRevision = 4;
    mediaRequest.requestID = "wallpaper_1";
    mediaRequest.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
    ImportWallpaperRequest request = ImportWallpaperUseCaseTest::request();
    request.expectedRevision = 4;
    // Turns a refusal into false so that it can be compared with the table. Only a
    // ProjectOperationFailure counts as one; another exception escapes and fails the test.
    const auto answers = [](const auto& check) {
        try {
            check();
            return true;
        } catch (const ProjectOperationFailure&) {
            return false;
        }
    };
    struct Case {
        std::int64_t builtOn;
        bool lands;
        bool answers;
    };
    // Both requests expect revision 4. A result built on 4 is accepted either way, one built on 6
    // only when the import lands on a newer revision, and one built on 3 not even then.
    for (const Case c : {Case{4, false, true}, Case{4, true, true}, Case{6, false, false},
                         Case{6, true, true}, Case{3, true, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "built on " << c.builtOn << (c.lands ? ", lands" : ""));
        // The resulting revision is always one past the base, so a result built on 6 reports 7 and
        // the base is the only thing that varies.
        const ImportWallpaperResult wallpaper{kWallpaperProject,
                                              c.builtOn,
                                              c.builtOn + 1,
                                              "wallpaper_1",
                                              true,
                                              {},
                                              "desert.dunes",
                                              settings,
                                              40,
                                              "sha256:" + std::string(64, 'b'),
                                              {}};
        const ImportSceneBackgroundMediaResult media{kWallpaperProject,
                                                     c.builtOn,
                                                     c.builtOn + 1,
                                                     "wallpaper_1",
                                                     true,
                                                     {},
                                                     settings,
                                                     SceneProjectMediaDestination::background,
                                                     40,
                                                     "sha256:" + std::string(64, 'b'),
                                                     {}};
        EXPECT_EQ(answers([&] { ImportWallpaperUseCase::validate(wallpaper, request, c.lands); }),
                  c.answers);
        // The media check also takes the settings it should find. The same settings are passed in
        // each round, so they cannot account for a difference between the cases.
        EXPECT_EQ(answers([&] {
                      ImportSceneBackgroundMediaUseCase::validate(media, mediaRequest, settings,
                                                                  c.lands);
                  }),
                  c.answers);
    }
}

}  // namespace
}  // namespace mirel::scene

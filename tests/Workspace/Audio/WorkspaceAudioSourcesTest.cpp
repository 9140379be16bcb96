/*
 * Tests the music sources behind the audio panel: the shipped catalog and the user's own folder.
 * Each test hands its sources to a workspace, waits for the lists to load, and then installs
 * entries or reads what is listed. The workspace gets plain pointers to the sources, so a test
 * declares the sources first and they are destroyed last. Further tests cover an outside write
 * during an install, category names in two languages, a catalog that contradicts itself and a
 * panel without sources.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"
#include "Mirel/Catalog/Music/DesktopUserBackgroundAudioLibraryOpener.h"
#include "Mirel/Catalog/Music/FileUserBackgroundAudioLibrary.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogProviding.h"
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioSection.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;

// Goes two levels up from the fixtures folder and into Resources there; fixtures at
// root/tests/Fixtures would give root/Resources.
const fs::path kResources = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";

// The shipped music and a user folder holding one WAV, as the application offers them.
struct Sources {
    // The body runs after the members are built, so the library and the opener receive the path
    // before the folder exists. Mode 0700 then leaves access to the owner alone.
    Sources() {
        fs::create_directory(userFolder);
        ::chmod(userFolder.c_str(), 0700);
    }
    // The order of these members matters: userFolder is derived from temporary, catalog from
    // index, and the library and the opener from userFolder. The temporary folder is also
    // destroyed last.
    mirel::testing::TemporaryDirectory temporary;
    fs::path userFolder = temporary.path() / "Background Audio";
    catalog::BundledBackgroundAudioCatalogIndex index{kResources};
    catalog::BundledBackgroundAudioCatalogProvider catalog{index};
    catalog::FileUserBackgroundAudioLibrary userLibrary{userFolder};
    catalog::DesktopUserBackgroundAudioLibraryOpener opener{userFolder};

    WorkspaceAudioEditingServices services() const {
        // The first two services stay unset. The catalog and the user library each fill two roles,
        // so their addresses appear twice. The pointers lead into this object, which must outlive
        // the workspace that uses them.
        return {std::nullopt, std::nullopt,
                WorkspaceAudioSources{&catalog, &catalog, &userLibrary, &userLibrary, &opener}};
    }
};

TEST(WorkspaceAudioSourcesTest, ThePanelListsAndInstallsShippedAndUserMusic) {
    Sources sources;
    testing::AudioTestWorkspace workspace(sources.services());
    // The copy gets another name than the generated file, which shows below that the title comes
    // from the file name in the user folder, without its extension.
    fs::copy_file(workspace.writeWAV("mine.wav", 2), sources.userFolder / "My theme.wav");
    WorkspaceAudioModel& audio = workspace.audio();

    audio.loadCatalogIfNeeded();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio.isLoadingCatalog(); }));
    ASSERT_FALSE(audio.failure()) << audio.failure()->message;
    ASSERT_FALSE(audio.catalogAudio().empty());
    ASSERT_FALSE(audio.catalogCategories().empty());

    // The entry is picked by position, so the test does not depend on which music is shipped.
    audio.installCatalogAudio(audio.catalogAudio().front().id);
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(audio.failure()) << audio.failure()->message;
    ASSERT_TRUE(audio.activeRecord());
    EXPECT_EQ(audio.activeRecord()->origin, scene::SceneAudioAssetOrigin::bundledCatalog);
    // The installed track must still be traceable to its catalog entry, not just marked as coming
    // from the catalog.
    EXPECT_EQ(audio.activeCatalogAudioID(), audio.catalogAudio().front().id);

    audio.selectCategory(WorkspaceAudioModel::kUserLibraryCategoryID);
    audio.loadUserLibraryIfNeeded();
    // The list must be filled as well, because a loading flag that is false says nothing about
    // whether a load has taken place.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !audio.isLoadingUserLibrary() && !audio.userLibraryAudio().empty(); }));
    ASSERT_EQ(audio.userLibraryAudio().size(), 1u);
    EXPECT_EQ(audio.userLibraryAudio()[0].title, "My theme");
    EXPECT_EQ(audio.userLibraryAudio()[0].categoryID, WorkspaceAudioModel::kUserLibraryCategoryID);

    audio.installUserLibraryAudio(audio.userLibraryAudio()[0].id);
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(audio.failure()) << audio.failure()->message;
    ASSERT_TRUE(audio.activeRecord());
    // The second install replaces the first, so the active record now names the user library as
    // its origin.
    EXPECT_EQ(audio.activeRecord()->origin, scene::SceneAudioAssetOrigin::userLibrary);
}

// Shipped and user music installed while another program's write of the timeline is on disk but
// not adopted: each lands on that write, which stays, with nothing told.
TEST(WorkspaceAudioSourcesTest, InstalledMusicLandsOnAnUnadoptedWriteOfAnotherSection) {
    Sources sources;
    testing::AudioTestWorkspace workspace(sources.services());
    fs::copy_file(workspace.writeWAV("mine.wav", 2), sources.userFolder / "My theme.wav");
    WorkspaceAudioModel& audio = workspace.audio();
    audio.loadCatalogIfNeeded();
    audio.selectCategory(WorkspaceAudioModel::kUserLibraryCategoryID);
    // Both lists are loaded before synchronization stops, so the rounds below only install and do
    // not wait for a source.
    ASSERT_TRUE(testing::waitUntil([&] {
        return !audio.isLoadingCatalog() && !audio.isLoadingUserLibrary() &&
               !audio.catalogAudio().empty() && !audio.userLibraryAudio().empty();
    }));
    // Nothing adopts the writes.
    workspace.session->stopExternalSynchronization();
    // Each round writes a duration of its own, 7 and then 8, so the second cannot pass on the
    // value left by the first.
    const struct {
        scene::SceneAudioAssetOrigin origin;
        std::function<void()> install;
        double duration;
    } installs[] = {
        {scene::SceneAudioAssetOrigin::bundledCatalog,
         [&] { audio.installCatalogAudio(audio.catalogAudio().front().id); }, 7},
        {scene::SceneAudioAssetOrigin::userLibrary,
         [&] { audio.installUserLibraryAudio(audio.userLibraryAudio()[0].id); }, 8},
    };
    for (const auto& install : installs) {
        SCOPED_TRACE(install.duration);
        const std::int64_t before = workspace.revisionOnDisk();
        // Puts a newer revision on disk that the session has not seen, so the install starts from
        // an outdated document.
        testing::writeDocumentOutside(workspace.library, "project_audio",
                                      [&](scene::SceneDocument document) {
                                          document.canvas.duration = install.duration;
                                          return document;
                                      });
        install.install();
        ASSERT_TRUE(workspace.settle());
        ASSERT_FALSE(audio.failure()) << audio.failure()->message;
        EXPECT_FALSE(audio.isImportWaitingForOutsideWrite());
        const scene::SceneDocument onDisk = workspace.library.documentOnDisk("project_audio");
        // One revision is the outside write and one is the install. A higher count would mean an
        // extra save, a lower one that a write was lost.
        EXPECT_EQ(onDisk.revision, before + 2);
        // The outside duration surviving shows that the install was applied on top of that write
        // and did not put the session's older document back.
        EXPECT_EQ(onDisk.canvas.duration, install.duration);
        EXPECT_EQ(audio.track(), scene::SceneAudioProjection::track(onDisk));
        ASSERT_TRUE(audio.activeRecord());
        EXPECT_EQ(audio.activeRecord()->origin, install.origin);
    }
}

TEST(WorkspaceAudioSourcesTest, ShippedCategoryNamesFollowTheInterfaceLanguage) {
    Sources sources;
    testing::AudioTestWorkspace workspace(sources.services());
    WorkspaceAudioSection section(workspace.audio());
    section.resize(320, 700);
    section.show();
    // Nothing here calls loadCatalogIfNeeded(), so creating or showing the section has to bring
    // the load about.
    ASSERT_TRUE(testing::waitUntil([&] { return !workspace.audio().isLoadingCatalog(); }));
    // Reads the row anew on each call, so the comparisons see the titles as they are after a
    // language switch.
    const auto titles = [&] {
        std::vector<QString> shown;
        for (const auto& choice : section.categoryRow().choices())
            shown.push_back(choice.title);
        return shown;
    };
    // The language is shared by the whole process. The test therefore sets it before the first
    // comparison and ends in English.
    widgets::Localization& strings = widgets::Localization::shared();
    strings.setLanguage(widgets::InterfaceLanguage::english);
    // The two shipped categories come first, and the user's library follows as a category of its
    // own.
    EXPECT_EQ(titles(), (std::vector<QString>{"Calm", "Upbeat", "My Music"}));
    // Switched live, without reloading the catalog.
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("舒缓"), QStringLiteral("欢快"),
                                              QStringLiteral("我的音乐")}));
    strings.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(titles().front(), "Calm");
}

// A music catalog served in one fixed snapshot, whatever its contents.
class FixedMusicCatalog final : public scene::BackgroundAudioCatalogProviding,
                                public scene::BackgroundAudioDescriptorProviding {
public:
    // Hands out a copy at once and ignores the stop token, so the outcome depends on the snapshot
    // alone.
    scene::BackgroundAudioCatalogSnapshot loadCatalog(std::stop_token) const override {
        return snapshot;
    }
    std::optional<scene::BackgroundAudioAssetDescriptor> loadDescriptor(
        const std::string&, std::stop_token) const override {
        // No entry has a descriptor, so this catalog serves for tests of listing and not of
        // installing.
        return std::nullopt;
    }
    scene::BackgroundAudioCatalogSnapshot snapshot;
};

// A catalog that breaks its contract (a track of a category it does not list) is refused as a
// whole, not listed in part.
TEST(WorkspaceAudioSourcesTest, ACatalogBreakingItsContractListsNothing) {
    // Declared before the workspace, which keeps its address, and filled before anything can load
    // it.
    FixedMusicCatalog catalog;
    catalog.snapshot.categories = {{"calm", "Calm", 0, 1, ""}};
    // The first track belongs to the listed category; the second names "stray", which is not among
    // the categories. The sound entry is there to show that it is dropped along with the other.
    catalog.snapshot.audio = {{"calm.one", "calm", "One", 0, 30},
                              {"stray.two", "stray", "Two", 0, 30}};
    // One object serves as both the catalog and the descriptor source; the user library entries
    // are left out.
    testing::AudioTestWorkspace workspace(
        {std::nullopt, std::nullopt, WorkspaceAudioSources{&catalog, &catalog}});
    WorkspaceAudioModel& audio = workspace.audio();
    audio.loadCatalogIfNeeded();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio.isLoadingCatalog(); }));
    ASSERT_TRUE(audio.failure());
    EXPECT_EQ(audio.failure()->code, scene::ProjectOperationFailure::Code::resourceIntegrityFailed);
    EXPECT_TRUE(audio.catalogAudio().empty());
}

TEST(WorkspaceAudioSourcesTest, WithoutSourcesThePanelOffersNoMusic) {
    testing::AudioTestWorkspace workspace;
    workspace.audio().loadCatalogIfNeeded();
    workspace.audio().loadUserLibraryIfNeeded();
    // Checked without waiting: with no sources, the two calls above must return without having
    // started a load.
    EXPECT_FALSE(workspace.audio().isLoadingCatalog());
    EXPECT_FALSE(workspace.audio().isLoadingUserLibrary());
    EXPECT_TRUE(workspace.audio().catalogAudio().empty());
}

}  // namespace
}  // namespace mirel::workspace

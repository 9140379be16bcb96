/*
 * Tests the models behind the settings pages, and the stores and use cases under them, with files
 * in a temporary home. The models answer in two steps: a call changes their phase or value at
 * once, and the stored result follows later, which is why most checks sit behind waitUntil.
 * Launching and ending the application go through injected callbacks that only record the call.
 * Several tests write to a store behind a model's back, so that the model holds an outdated
 * revision and has to reload.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Dashboard/Preferences/FileInstallationPreferencesStore.h"
#include "Mirel/Dashboard/Preferences/MirelInterfaceLocalization.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Settings/Library/ScriptApplicationRelauncher.h"
#include "Mirel/Settings/MirelSettingsComposition.h"
#include "Mirel/Settings/Storage/FileLocalStorageAdapter.h"
#include "Mirel/Support/UUID.h"
#include "Settings/SettingsTestSupport.h"

namespace mirel::settings {
namespace {

using testing::waitUntil;

// Reveals nothing; answers the folder asked for.
class RecordingRevealer final : public ProjectLibraryRevealing {
public:
    RevealProjectLibraryResult revealProjectLibrary(const RevealProjectLibraryRequest& request,
                                                    std::stop_token) override {
        return {request.directory};
    }
};

// The store, revealer and relauncher live in the fixture and the models are locals of the tests,
// so a model is gone before the objects it was built on.
class LocationModelTest : public ::testing::Test {
protected:
    LocationModelTest() {
        testing::ensureApplication();
        std::filesystem::create_directories(home.projects());
        ::chmod(home.projects().c_str(), 0700);
    }

    // The optional state is what startup found wrong with the configured folder; the model holds
    // it until a load succeeds. The relauncher is kept in the fixture because the use case is
    // handed the object and not its ownership.
    std::unique_ptr<DashboardProjectLibraryLocationModel> makeModel(
        std::optional<ProjectLibraryAccessState> recovery = std::nullopt) {
        ScriptApplicationRelauncher::Environment environment;
        environment.executable = "/bin/true";
        // Returning true reports a started helper, so the model goes on to the terminate step;
        // /bin/true itself is never run.
        environment.launch = [this](const std::vector<std::string>& arguments) {
            launches.push_back(arguments);
            return true;
        };
        // Counted instead of carried out, since really terminating would end the test process.
        environment.terminate = [this] { ++terminations; };
        relauncher = std::make_unique<ScriptApplicationRelauncher>(environment);
        return std::make_unique<DashboardProjectLibraryLocationModel>(
            DashboardProjectLibraryLocationUseCases{
                LoadProjectLibraryLocationUseCase(store, home.projects()),
                UpdateProjectLibraryLocationUseCase(store, home.projects()),
                RevealProjectLibraryUseCase(revealer, home.projects()),
                RelaunchApplicationUseCase(*relauncher)},
            home.projects(), recovery);
    }

    using Kind = DashboardProjectLibraryLocationModel::Phase::Kind;
    testing::TemporaryHome home;
    FileProjectLibraryLocationStore store{home.projects()};
    RecordingRevealer revealer;
    std::unique_ptr<ScriptApplicationRelauncher> relauncher;
    std::vector<std::vector<std::string>> launches;
    int terminations = 0;
};

TEST_F(LocationModelTest, ChoosingAFolderCommitsItAsPendingAndRelaunchesOnce) {
    auto model = makeModel(ProjectLibraryAccessState::missing);
    // The load starts without being asked for. Until it finishes, the snapshot shows the managed
    // library as a placeholder.
    EXPECT_EQ(model->phase().kind, Kind::loading);
    EXPECT_EQ(model->snapshot().libraryID, "managed-default");
    ASSERT_TRUE(waitUntil([&] { return model->phase().kind == Kind::loaded; }));
    // The successful load has cleared the missing state passed in above.
    EXPECT_FALSE(model->startupRecoveryState());

    const auto chosen = home.folder("Library B");
    model->selectDirectory(chosen);
    EXPECT_EQ(model->phase().kind, Kind::saving);
    // Dropped because a save is running. Were it queued instead, the configured folder would end
    // up different and a second launch could follow.
    model->selectDirectory(home.folder("ignored while saving"));
    ASSERT_TRUE(waitUntil([&] { return model->phase().kind == Kind::loaded; }));
    EXPECT_EQ(model->snapshot().effectiveState, ProjectLibraryEffectiveState::requiresRelaunch);
    EXPECT_EQ(model->snapshot().configuredDirectory, chosen);
    // The arguments are the shell's -c, the script, the name the script runs under, a number and
    // the executable. The script and the number are left to the relauncher's own test.
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_EQ(launches[0].size(), 5u);
    EXPECT_EQ(launches[0][0], "-c");
    EXPECT_EQ(launches[0][2], "mirel-relauncher");
    EXPECT_EQ(launches[0][4], "/bin/true");
    // Termination may come after the phase has turned to loaded, so it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
}

TEST_F(LocationModelTest, ARefusedFolderShowsTheStoreMessageAndAnImporterErrorItsFallback) {
    auto model = makeModel();
    ASSERT_TRUE(waitUntil([&] { return model->phase().kind == Kind::loaded; }));
    // This folder was never created, yet the message is the one for unsafe folders and not for
    // missing ones: the package name is judged before existence.
    model->selectDirectory(home.root() / "user" / "Trip.mirel");
    ASSERT_TRUE(waitUntil([&] { return model->phase().kind == Kind::failed; }));
    EXPECT_EQ(model->phase().message, "所选项目文件夹不安全或格式无效。");
    // A message of nothing but white space counts as empty, so the fallback text is shown in its
    // place.
    model->reportImporterFailure("  \n");
    EXPECT_EQ(model->phase().message, "无法读取所选项目文件夹。");
    EXPECT_EQ(model->suggestedAction(), "重新选择项目文件夹。");
    EXPECT_TRUE(launches.empty());
}

TEST_F(LocationModelTest, AStaleRevisionReloadsAndAcceptsAChangeAlreadyInPlace) {
    auto model = makeModel();
    ASSERT_TRUE(waitUntil([&] { return model->phase().kind == Kind::loaded; }));
    // Another process chose the same folder meanwhile.
    const auto chosen = home.folder("B");
    // Writes through the store directly: it is now at revision 1 while the model still holds 0.
    store.compareAndSwapProjectLibraryLocation(
        {0, ProjectLibraryLocationSelection::userSelected(chosen),
         "settings-library-" + support::makeLowercaseUUIDString()},
        home.projects(), {});
    // The model sends revision 0 and is refused. After reloading it finds the wanted folder
    // already configured, so it ends as loaded and not as failed.
    model->selectDirectory(chosen);
    ASSERT_TRUE(waitUntil([&] { return model->phase().kind == Kind::loaded; }));
    EXPECT_EQ(model->snapshot().revision, 1);
    // Works only because the reload brought the model to revision 1; the save then gives 2. The
    // wait asks for exactly one launch over both selections.
    model->selectDirectory(home.folder("C"));
    ASSERT_TRUE(
        waitUntil([&] { return model->phase().kind == Kind::loaded && launches.size() == 1; }));
    EXPECT_EQ(model->snapshot().revision, 2);
}

TEST(ScriptApplicationRelauncher, RepeatsNothingForARepeatedRequestAndRefusesBadOnes) {
    testing::ensureApplication();
    int launches = 0;
    ScriptApplicationRelauncher relauncher({"/bin/true",
                                            [&](const std::vector<std::string>&) {
                                                ++launches;
                                                return true;
                                            },
                                            [] {}});
    const RelaunchApplicationRequest request{3, "relaunch-settings-library-abc"};
    EXPECT_EQ(relauncher.relaunchApplication(request),
              (RelaunchApplicationResult{3, request.requestID}));
    // The same request again must not start a second helper, so the count stays at 1.
    relauncher.relaunchApplication(request);
    EXPECT_EQ(launches, 1);
    // The two refusals differ in type: the negative revision is the relauncher's own failure,
    // while the five-character identifier fails the shared request check, which needs at least 8.
    EXPECT_THROW(relauncher.relaunchApplication({-1, "relaunch-abcdefgh"}),
                 ApplicationRelaunchFailure);
    EXPECT_THROW(relauncher.relaunchApplication({0, "short"}), ProjectLibraryLocationFailure);
    ScriptApplicationRelauncher missing({"/nonexistent/mirel", nullptr, [] {}});
    try {
        missing.relaunchApplication({0, "relaunch-abcdefgh"});
        ADD_FAILURE();
    } catch (const ApplicationRelaunchFailure& failure) {
        // The text tells the user that the folder is already saved, so a failed relaunch is not
        // mistaken for a failed save.
        EXPECT_EQ(failure.message, "Mirel 无法自动重新打开。项目文件夹已经保存。");
    }
    // Ending in exec replaces the helper shell with the application, so no shell stays behind. The
    // quotes keep a path with spaces in one piece.
    EXPECT_TRUE(ScriptApplicationRelauncher::kScript.ends_with("exec \"$app_path\""));
    // After -c and the script, a shell takes the next arguments as $0, $1 and $2, here the
    // helper's name, 42 and the path. Passing the path as an argument of its own keeps "My Apps"
    // from being split or read as shell code.
    const auto arguments = ScriptApplicationRelauncher::helperArguments("/opt/My Apps/mirel", 42);
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"-c", std::string(ScriptApplicationRelauncher::kScript),
                                        "mirel-relauncher", "42", "/opt/My Apps/mirel"}));
}

class PreferencesModelTest : public ::testing::Test {
protected:
    PreferencesModelTest() { testing::ensureApplication(); }
    // The interface language is shared by the whole process, so a test that switched it would
    // otherwise change the texts seen by later tests.
    ~PreferencesModelTest() override {
        dashboard::MirelInterfaceLocalization::update(dashboard::InstallationLanguage::english);
    }

    // Waiting here is required as well as handy: the callback writes to a local variable, which
    // must not go out of scope first. Each call builds a separate model over the same stored
    // preferences, which lets a test play two writers.
    std::unique_ptr<dashboard::DashboardPreferencesModel> makeModel() {
        auto model = MirelSettingsComposition::preferencesModel();
        bool loaded = false;
        model->loadIfNeeded([&] { loaded = true; });
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        return model;
    }

    testing::TemporaryHome home;
};

TEST_F(PreferencesModelTest, ChoosingALanguageSwitchesAtOnceAndIsStored) {
    auto model = makeModel();
    EXPECT_TRUE(model->hasLoaded());
    std::vector<dashboard::InstallationLanguage> announced;
    // The model serves as the connection's context, so the connection ends with it and the lambda
    // cannot outlive the vector it fills by much of the test.
    QObject::connect(
        &dashboard::InstallationPreferencesNotifications::shared(),
        &dashboard::InstallationPreferencesNotifications::interfaceLanguageDidChange, model.get(),
        [&](dashboard::InstallationLanguage language) { announced.push_back(language); });
    std::optional<dashboard::DashboardPreferencesOutcome> outcome;
    model->selectLanguage(dashboard::DashboardSettingsLanguage::simplifiedChinese,
                          [&](const auto& result) { outcome = result; });
    // Checked before any waiting: the language switches during the call, ahead of the store's
    // answer.
    EXPECT_EQ(dashboard::MirelInterfaceLocalization::current(),
              dashboard::InstallationLanguage::simplifiedChinese);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->changed, true);
    EXPECT_EQ(model->revision(), 1);
    EXPECT_FALSE(announced.empty());

    std::optional<dashboard::DashboardPreferencesOutcome> again;
    model->selectLanguage(dashboard::DashboardSettingsLanguage::simplifiedChinese,
                          [&](const auto& result) { again = result; });
    // No waitUntil this time. Choosing the current language has nothing to store, so the callback
    // has already run when the call returns.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->changed, false);
    // A second model has to get the language from the store, which shows that it was saved and not
    // just held in memory.
    EXPECT_EQ(makeModel()->language(), dashboard::DashboardSettingsLanguage::simplifiedChinese);
}

TEST_F(PreferencesModelTest, ShortcutsAreValidatedStoredAndConflictsReloaded) {
    auto model = makeModel();
    using dashboard::InstallationKeyboardShortcut;
    using dashboard::InstallationShortcutModifiers;
    using dashboard::MirelCommandID;
    std::optional<dashboard::DashboardPreferencesOutcome> outcome;
    // This combination is reserved, so the callback reports back but the command keeps its default
    // shortcut.
    model->setShortcut({"q", InstallationShortcutModifiers::command()}, MirelCommandID::export_,
                       [&](const auto& result) { outcome = result; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(model->shortcutFailureMessage(), "该快捷键由系统或 Mirel 的基础命令保留。");
    EXPECT_TRUE(model->shortcutIsDefault(MirelCommandID::export_));

    // Without the reset, the next waitUntil would be satisfied at once by the earlier outcome.
    outcome.reset();
    model->setShortcut({"e", InstallationShortcutModifiers::command()}, MirelCommandID::export_,
                       [&](const auto& result) { outcome = result; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(model->shortcutFailureMessage());
    EXPECT_FALSE(model->shortcutIsDefault(MirelCommandID::export_));

    // Another writer moved the revision on: the replacement is refused and the model reloads.
    auto other = makeModel();
    outcome.reset();
    // The other model loaded the latest revision, so its restore succeeds and leaves the first
    // model one revision behind.
    other->restoreDefaultShortcuts([&](const auto& result) { outcome = result; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    outcome.reset();
    model->resetShortcut(MirelCommandID::export_, [&](const auto& result) { outcome = result; });
    // The outcome alone is not enough to wait for: the checks below need the replacement,
    // including the reload after the refusal, to be over.
    ASSERT_TRUE(
        waitUntil([&] { return outcome.has_value() && !model->isReplacingKeyboardShortcuts(); }));
    EXPECT_EQ(model->shortcutFailureMessage(), "本机设置已在其他操作中更改。");
    // The shortcut is back at its default because the reload picked up the other model's restore;
    // this model's own reset was refused.
    EXPECT_TRUE(model->shortcutIsDefault(MirelCommandID::export_));

    outcome.reset();
    // The shortcuts are back at their defaults, and this request starts no replacement: the flag
    // is already false when the call returns.
    model->setShortcut({"z", InstallationShortcutModifiers::command()}, MirelCommandID::undo,
                       [&](const auto& result) { outcome = result; });
    EXPECT_FALSE(model->isReplacingKeyboardShortcuts());
}

TEST_F(PreferencesModelTest, TheStoreReplaysRequestsAndRefusesBrokenDocuments) {
    dashboard::FileInstallationPreferencesStore store;
    dashboard::InstallationPreferences dark;
    dark.appearance = dashboard::InstallationAppearance::dark;
    const dashboard::UpdateInstallationPreferencesRequest request{0, dark, "settings_abcdefgh"};
    const auto first = store.compareAndSwap(request, {});
    EXPECT_EQ(first.snapshot.revision, 1);
    EXPECT_TRUE(first.changed);
    // The store is at revision 1 by now, yet the identical request with revision 0 returns its
    // first result, so a caller unsure whether a write arrived can repeat it.
    EXPECT_EQ(store.compareAndSwap(request, {}), first);
    // The identifier is the same but the preferences are not, so this cannot be answered as a
    // repeat and is refused.
    EXPECT_THROW(store.compareAndSwap({0, {}, "settings_abcdefgh"}, {}),
                 dashboard::InstallationPreferencesFailure);
    try {
        // A new identifier leaves only the outdated revision to object to; the failure names the
        // current one, 1.
        store.compareAndSwap({0, {}, "settings_other123"}, {});
        ADD_FAILURE();
    } catch (const dashboard::InstallationPreferencesFailure& failure) {
        EXPECT_EQ(failure.code, dashboard::InstallationPreferencesFailure::Code::revisionConflict);
        EXPECT_EQ(failure.currentRevision, 1);
    }
    struct stat status {};
    ASSERT_EQ(::stat(store.file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A stored dark appearance loads into the draft as light.
    auto model = makeModel();
    EXPECT_EQ(model->appearance(), dashboard::DashboardSettingsAppearance::light);

    // Replaces the good document with one that has nothing but a version number. Loading must
    // report this and not quietly return default preferences.
    std::ofstream(store.file(), std::ios::trunc) << R"({"formatVersion": 2})";
    try {
        store.load({});
        ADD_FAILURE();
    } catch (const dashboard::InstallationPreferencesFailure& failure) {
        EXPECT_EQ(failure.code, dashboard::InstallationPreferencesFailure::Code::storeCorrupt);
    }
}

TEST(LocalStorage, SummaryCountsPackagesAndClearingEmptiesOnlyTheCaches) {
    testing::ensureApplication();
    testing::TemporaryHome home;
    const auto projects = home.folder("Projects");
    const auto caches = home.root() / "cache" / "Mirel";
    // The upper-case extension and the nested asset are deliberate: the package must still be
    // counted, and its image found below the first level of Assets.
    std::filesystem::create_directories(projects / "One.MIREL" / "Assets" / "nested");
    std::ofstream(projects / "One.MIREL" / "project.json") << "{}";
    std::ofstream(projects / "One.MIREL" / "Assets" / "nested" / "a.png") << "x";
    // Has the extension but no project.json, so it must not raise the project count above 1.
    std::filesystem::create_directories(projects / "NoDocument.mirel");
    std::filesystem::create_directories(caches / "ProjectThumbnails" / "deep");
    std::ofstream(caches / "ProjectThumbnails" / "deep" / "t.png") << "thumbnail";
    const auto outside = home.folder("outside");
    std::ofstream(outside / "keep.txt") << "keep";
    // A link out of the cache: clearing has to remove the link itself and leave the file it points
    // to.
    std::filesystem::create_symlink(outside / "keep.txt", caches / "ProjectThumbnails" / "link");

    int invalidations = 0;
    // The trailing "/." names the same folder in another spelling, so the adapter has to cope with
    // a path that is not in its simplest form.
    auto model = MirelSettingsComposition::localStorageModel(
        projects, caches, caches / "ProjectThumbnails/.", [&] { ++invalidations; });
    bool loaded = false;
    model->loadIfNeeded([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ASSERT_TRUE(model->summary());
    EXPECT_EQ(model->summary()->projectCount, 1);
    EXPECT_EQ(model->summary()->sourceAssetCount, 1);
    // The two files hold only 3 bytes, so a sum of file lengths would fail here. The total
    // reflects space taken on disk, at least one 512-byte block for each file.
    EXPECT_GE(model->summary()->projectsBytes, 2 * 512);
    EXPECT_GT(model->summary()->previewCacheBytes, 0);
    EXPECT_LE(model->summary()->availableDiskBytes, model->summary()->diskCapacityBytes);

    model->clearCache();
    model->refresh();  // ignored while clearing
    // Both phases are awaited because the summary is loaded again after clearing; the zero checked
    // below comes from that second load.
    ASSERT_TRUE(waitUntil([&] {
        return model->clearPhase().kind ==
                   DashboardLocalStorageModel::ClearPhase::Kind::succeeded &&
               model->loadPhase().kind == DashboardLocalStorageModel::LoadPhase::Kind::loaded;
    }));
    EXPECT_TRUE(model->clearPhase().changed);
    EXPECT_GT(model->clearPhase().removedBytes, 0);
    EXPECT_EQ(model->summary()->previewCacheBytes, 0);
    EXPECT_EQ(invalidations, 1);
    // The cache folder itself stays, so later thumbnails have a place to go; only its contents are
    // removed.
    EXPECT_TRUE(std::filesystem::exists(caches / "ProjectThumbnails"));
    EXPECT_TRUE(std::filesystem::is_empty(caches / "ProjectThumbnails"));
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(projects / "One.MIREL" / "project.json"));
}

TEST(LocalStorage, TheUseCasesCheckIdentifiersAndResults) {
    // Echoes the identifier correctly, so that a refusal can only be due to the values after it:
    // 10 and 0 beside a flag that says nothing changed.
    class Clearer final : public PreviewCacheClearing {
    public:
        ClearPreviewCacheResult clearPreviewCache(const std::string& id, std::stop_token) override {
            return {id, 10, 0, false};
        }
    } clearer;
    const ClearPreviewCacheUseCase clear(clearer);
    // Refused for its identifier alone, before the clearer's answer could matter.
    EXPECT_THROW(clear.execute("short"), LocalStorageFailure);
    try {
        clear.execute("settings-cache-" + support::makeLowercaseUUIDString());
        ADD_FAILURE();
    } catch (const LocalStorageFailure& failure) {
        EXPECT_EQ(failure.code, LocalStorageFailure::Code::invalidStorageSnapshot);
        // The clearer had already run when its answer was rejected, so the failure must not
        // promise that the cache is untouched.
        EXPECT_FALSE(failure.previewCacheUnchanged);
    }
    LoadLocalStorageSummaryResult summary;
    // More space available than the disk can hold, 2 against 1, is impossible, so the summary is
    // refused.
    summary.availableDiskBytes = 2;
    summary.diskCapacityBytes = 1;
    EXPECT_THROW(LocalStorageContract::validate(summary), LocalStorageFailure);
}

}  // namespace
}  // namespace mirel::settings

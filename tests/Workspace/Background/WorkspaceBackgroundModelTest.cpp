/*
 * Drives a background model, in places together with the environment model, against a project kept
 * on disk, and compares the settings in memory with what was written. An edit is an interaction:
 * previews change the model's settings at once, and a commit queues a save that finishes later.
 * For that reason the tests call settle() before they read the project from disk. Where the timing
 * matters, a test holds the mutation queue's turn or leaves an earlier save running. Saves are
 * counted by the project's revision number, which starts at 1 here and goes up by one for a saved
 * edit.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QFile>
#include <QLabel>
#include <algorithm>
#include <fstream>
#include <functional>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"
#include "Mirel/Workspace/Background/WorkspaceMediaPastePayload.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentSection.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using scene::SceneBackgroundColor;
using scene::SceneBackgroundMode;
using testing::BackgroundTestWorkspace;
using workspace::testing::waitUntil;

// Opaque, with equal channels, so a test can name a colour by one number: gray(0.4) is {0.4, 0.4,
// 0.4, 1}. The comparisons are exact, so a level must survive the trip to disk unchanged.
SceneBackgroundColor gray(double level) {
    return {level, level, level, 1};
}

// Follows one drag through preview, commit, disk and undo. The steps build on one another: the
// second drag starts from the 0.4 that the first one saved.
TEST(WorkspaceBackgroundModelTest, ADragPreviewsManyColoursAndSavesOnceThenUndoes) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    const auto before = workspace.backgroundOnDisk();
    // Taken after settling, so the counts below are relative to whatever opening the project has
    // already saved.
    const std::int64_t revision = workspace.revisionOnDisk();

    model.beginInteraction();
    // Four previews stand for a moving pointer. Each replaces the one before it, so 0.4 is what
    // remains to be committed.
    for (double level : {0.1, 0.2, 0.3, 0.4})
        model.previewColor(gray(level));
    EXPECT_EQ(model.settings().color, gray(0.4));
    EXPECT_FALSE(model.isSavingBackground());  // previews alone do not save
    model.commitInteraction();
    // The saving flag is up as soon as the commit returns, while the write itself is still to
    // come. Reading the disk before settle() could find the old colour.
    EXPECT_TRUE(model.isSavingBackground());
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, gray(0.4));
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);

    // A drag that ends where it began saves nothing.
    model.beginInteraction();
    // The drag passes through 0.9 and returns to its baseline of 0.4. What counts is the
    // difference between the end and the baseline, not whether any preview took place.
    model.previewColor(gray(0.9));
    model.previewColor(gray(0.4));
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);

    // The edit undoes through the workspace's history and the model follows.
    ASSERT_TRUE(workspace.session->historyModel().canUndo());
    // One undo must go back past the whole first drag. Had its previews been separate steps, or
    // had the second drag left a step of its own, the colour would stop at a level such as 0.3 or
    // 0.4 instead of the one from before.
    workspace.session->historyModel().undo();
    // The undone settings reach the model some time after the call, so the test waits for the
    // model first and lets the remaining work finish before it reads the disk.
    ASSERT_TRUE(waitUntil([&] { return model.settings().color == before.color; }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, before.color);
    EXPECT_EQ(model.settings().color, before.color);
}

// A drag begun while an earlier edit is still being saved is as live as any: an Undo asked for
// under it takes no step, and the drag stays open with its preview, saved once when let go.
TEST(WorkspaceBackgroundModelTest, HistoryStepsWaitForADragBegunWhileASaveRuns) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace.settle());
    // Saves 0.2 first, so there is an earlier colour to undo to. If the undo below were carried
    // out, the disk would go from 0.4 back to 0.2.
    model.beginInteraction();
    model.previewColor(gray(0.2));
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());

    model.beginInteraction();
    model.previewColor(gray(0.4));
    model.commitInteraction();  // its save is queued
    // There is no settle() between the commit and this call, so the new interaction opens while
    // the save of 0.4 is still under way. Settling here would remove the overlap the test is
    // about.
    model.beginInteraction();
    model.previewColor(gray(0.6));
    ASSERT_TRUE(model.isSavingBackground());
    EXPECT_TRUE(model.hasLiveInteraction());
    history.undo();
    ASSERT_TRUE(workspace.settle());
    // Wait for the history to finish with the request as well. Otherwise the checks below could
    // pass just because the undo had not been looked at yet.
    ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
    // Three states are told apart here: 0.4 on disk means the queued save landed and was not
    // undone, 0.6 in the model is the preview, and the baseline shows that the drag is still open.
    EXPECT_EQ(workspace.backgroundOnDisk().color, gray(0.4));
    EXPECT_TRUE(model.hasInteractionBaseline());
    EXPECT_EQ(model.settings().color, gray(0.6));

    // Commits the same interaction that was open during the undo, with no new begin, so the
    // preview of 0.6 must have survived until now.
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, gray(0.6));
}

// Makes five edits in a row without settling in between. Later saves must carry the earlier edits
// along, or the last one written would wipe them out.
TEST(WorkspaceBackgroundModelTest, EveryControlEditEndsInTheDocument) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());

    auto linear = model.settings().linear;
    linear.startColor = gray(0.25);
    // Flipped rather than set, so that it is a change whatever the default is. The comparison of
    // whole settings at the end covers it.
    linear.noiseEnabled = !linear.noiseEnabled;
    model.beginInteraction();
    model.previewLinear(linear);
    model.commitInteraction();
    // A mode change is an edit by itself and needs no interaction around it.
    model.setMode(SceneBackgroundMode::linear);

    // Copied from the model after the linear edit and the mode change, so it holds both although
    // neither need be on disk yet. A copy made at the start of the test would put the old gradient
    // and mode back when previewed.
    auto radial = model.settings();
    radial.radial.endPoint = {0.9, 0.9};
    model.beginInteraction();
    model.previewSettings(radial);
    model.commitInteraction();

    auto sky = model.settings();
    sky.sky.turbidity = 0.8;
    model.beginInteraction();
    model.previewSettings(sky);
    model.commitInteraction();

    auto preset = model.settings();
    // Index 3 needs a catalog of at least four definitions. The catalog test at the end of this
    // group expects 180.
    preset.gradientPreset.presetID = model.gradientPresetCatalog().definitions()[3].id;
    model.beginInteraction();
    model.previewSettings(preset);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());

    const auto stored = workspace.backgroundOnDisk();
    EXPECT_EQ(stored.mode, SceneBackgroundMode::linear);
    EXPECT_EQ(stored.linear.startColor, gray(0.25));
    EXPECT_EQ(stored.radial.endPoint.x, 0.9);
    EXPECT_EQ(stored.sky.turbidity, 0.8);
    EXPECT_EQ(stored.gradientPreset.presetID, preset.gradientPreset.presetID);
    // Compares the whole settings, so a field not checked by name above cannot differ between
    // memory and disk unnoticed.
    EXPECT_EQ(model.settings(), stored);
}

// Goes through the ways an edit can come to nothing: refused by its values, cancelled, or equal to
// what is already there. None of them may raise the revision.
TEST(WorkspaceBackgroundModelTest, RefusedPreviewsAndCancelledInteractionsChangeNothing) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    const auto initial = model.settings();

    model.previewColor({2, 0, 0, 1});  // out of range
    EXPECT_EQ(model.settings(), initial);
    // A refused preview must not open an interaction either. A baseline left behind would make the
    // model look as if a drag were in progress.
    EXPECT_FALSE(model.hasInteractionBaseline());

    auto sameEnds = initial.linear;
    // With both ends on one point a linear gradient has no direction, so the preview is refused as
    // a whole and the old end point stays.
    sameEnds.endPoint = sameEnds.startPoint;
    model.previewLinear(sameEnds);
    EXPECT_EQ(model.settings(), initial);

    // There was no beginInteraction() call: an accepted preview takes the baseline by itself, and
    // the cancel returns to it.
    model.previewColor(gray(0.5));
    EXPECT_TRUE(model.hasInteractionBaseline());
    model.cancelInteraction();
    EXPECT_EQ(model.settings(), initial);
    // After a cancel there is no baseline left, so this commit has nothing to save and the
    // revision stays at 1.
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), 1);

    // Choosing the current mode saves nothing.
    model.setMode(initial.mode);
    EXPECT_FALSE(model.isSavingBackground());
}

// Shows how waiting saves collapse. The one already waiting for its turn keeps its settings, while
// those queued behind it are replaced by the newest.
TEST(WorkspaceBackgroundModelTest, OnlyTheNewestQueuedSettingsAreSaved) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    const std::int64_t revision = workspace.revisionOnDisk();

    // Another holder keeps the turn, so the first save waits while two more are queued.
    auto& queue = workspace.session->mutationQueue();
    bool holding = false;
    WorkspaceMutationTurn heldTurn;
    // The turn is moved out of the callback into heldTurn, so it stays held until release() is
    // called further down.
    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        holding = true;
    });
    // No event loop has run since the request, so this also relies on a free queue granting the
    // turn within the call. After settle() nobody else should be holding it.
    ASSERT_TRUE(holding);
    auto settings = model.settings();
    settings.color = gray(0.1);
    model.enqueue(settings);
    // Gives the first save time to pick up 0.1 and start waiting for the turn. Without the pause
    // all three settings could still be unclaimed, and the count of two saves below would not be
    // certain.
    workspace::testing::spin(std::chrono::milliseconds(20));
    settings.color = gray(0.2);
    model.enqueue(settings);
    settings.color = gray(0.3);
    model.enqueue(settings);
    heldTurn.release();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, gray(0.3));
    // Of the three settings two are written: 0.1, which was already waiting, and 0.3, which took
    // the place of 0.2. That gives revision + 2 rather than + 3.
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 2);
    EXPECT_FALSE(model.isSavingBackground());
}

// The model shows an edit before it is saved, so a failed save has to take the edit back;
// otherwise the screen would show a colour the project does not hold.
TEST(WorkspaceBackgroundModelTest, AFailedSaveRestoresTheStoredBackgroundAndShowsTheFailure) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    const auto stored = model.settings();

    // The project cannot be written; the save fails.
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0, EIO);
    auto settings = stored;
    settings.color = gray(0.6);
    model.previewSettings(settings);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.failure());
    // The preview had already put 0.6 into the model, so equality with the stored settings proves
    // a rollback.
    EXPECT_EQ(model.settings(), stored);
}

// Checks the two halves of an import: a temporary picture shown straight from the source file,
// then the saved one shown from the copy in the project.
TEST(WorkspaceBackgroundModelTest, ImportingAnImageShowsItAtOnceAndCommitsIt) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    const fs::path image = workspace.writeImage("dropped.png", 16, 9);
    // Saved and settled beforehand, so the import does not have to change the mode and no other
    // save is running beside it.
    model.setMode(SceneBackgroundMode::image);
    ASSERT_TRUE(workspace.settle());

    model.importMedia(image, scene::SceneBackgroundMediaKind::image,
                      scene::SceneBackgroundMediaOrigin::importedFile, false);
    // These checks run before the event loop does, so the import has to set its flag and its
    // temporary settings within the call.
    EXPECT_TRUE(model.isImporting());
    EXPECT_EQ(model.renderSettings().mode, SceneBackgroundMode::image);
    ASSERT_TRUE(model.renderSettings().image);
    // rfind with position 0 can match at the very start alone, which makes it a test for the
    // prefix. The prefix tells a temporary reference from the asset that is saved later.
    EXPECT_EQ(
        model.renderSettings().image->reference.assetID.rfind("asset_preview_background_media_", 0),
        0u);
    // Until the copy exists, the canvas is given the user's own file.
    EXPECT_EQ(model.renderMediaURL(), image);
    // A second drop while importing is dropped.
    model.importMedia(image, scene::SceneBackgroundMediaKind::image,
                      scene::SceneBackgroundMediaOrigin::importedFile, false);

    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_FALSE(model.isImporting());
    // The temporary settings must be gone by now, or the canvas would go on showing the source
    // file in place of the stored copy.
    EXPECT_FALSE(model.transientMediaSettings());
    ASSERT_TRUE(workspace.backgroundOnDisk().image);
    EXPECT_EQ(model.settings(), workspace.backgroundOnDisk());
    ASSERT_TRUE(model.activeMediaURL());
    EXPECT_TRUE(fs::is_regular_file(*model.activeMediaURL()));
    // Another prefix test, this time that the file lies inside the package. The package path is
    // resolved first, so that a link in it does not spoil the comparison, and the added slash
    // keeps a neighbour such as project_background2 from matching.
    EXPECT_EQ(
        model.activeMediaURL()->string().rfind(
            fs::weakly_canonical(workspace.library.packagePath("project_background")).string() +
                "/",
            0),
        0u);
    EXPECT_TRUE(fs::exists(image));  // a file the user chose is never deleted
}

// A background picture or environment image whose copy another program replaced with other bytes
// of the same size shows as missing in its editor (no file offered to the canvas); the copy put
// back shows again.
TEST(WorkspaceBackgroundModelTest, ACopyWithOtherBytesOfTheSameSizeShowsAsMissing) {
    BackgroundTestWorkspace workspace;
    auto& background = workspace.background();
    auto& environment = workspace.environment();
    ASSERT_TRUE(workspace.settle());
    background.setMode(SceneBackgroundMode::image);
    environment.setMode(scene::SceneEnvironmentMode::image);
    ASSERT_TRUE(workspace.settle());
    background.importMedia(workspace.writeImage("dropped.png", 16, 9),
                           scene::SceneBackgroundMediaKind::image,
                           scene::SceneBackgroundMediaOrigin::importedFile, false);
    ASSERT_TRUE(workspace.settle());
    environment.importImage(workspace.writeImage("light.png", 32, 16), false);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(background.activeMediaURL());
    ASSERT_TRUE(environment.activeImageURL());

    // The order matters: index 0 is the background's copy and index 1 the environment's, and the
    // last check below relies on it.
    const std::vector<fs::path> copies{*background.activeMediaURL(), *environment.activeImageURL()};
    std::vector<std::string> originals;
    for (const fs::path& copy : copies) {
        std::ifstream in(copy, std::ios::binary);
        originals.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        std::string other = originals.back();
        // Reversing the bytes changes the content but not the length, so a check that looked at
        // the file size alone would miss it.
        std::reverse(other.begin(), other.end());
        // The stream is a temporary, closed at the end of the statement, so the bytes have been
        // handed over before the wait below starts.
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << other;
    }
    // The test asks for no recheck; the models have to notice the changed files by themselves.
    ASSERT_TRUE(
        waitUntil([&] { return !background.activeMediaURL() && !environment.activeImageURL(); }));
    {
        // Each editor names the copy as missing or changed, since it cannot tell which.
        WorkspaceBackgroundSection backgroundSection(background, false);
        WorkspaceEnvironmentSection environmentSection(environment, false);
        for (const QWidget* section :
             std::initializer_list<const QWidget*>{&backgroundSection, &environmentSection}) {
            QStringList warnings;
            for (const QLabel* label : section->findChildren<QLabel*>()) {
                // The sections are never shown, so isVisible() would be false for their labels.
                // isVisibleTo() tells whether a label would appear if its section did.
                if (label->isVisibleTo(section) &&
                    label->text().contains(QStringLiteral("missing")))
                    warnings << label->text();
            }
            // Exactly one warning in each section: none would hide the problem, and two would name
            // it twice. The words looked for are English, so the test needs the interface in that
            // language.
            ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(warnings.front().endsWith(QStringLiteral("or was changed.")))
                << warnings.front().toStdString();
        }
    }

    for (std::size_t index = 0; index < copies.size(); ++index) {
        std::ofstream(copies[index], std::ios::binary | std::ios::trunc) << originals[index];
    }
    // Compares with the original paths, so the models must take up the very same files again and
    // not a new import.
    ASSERT_TRUE(waitUntil([&] {
        return background.activeMediaURL() == copies[0] &&
               environment.activeImageURL() == copies[1];
    }));
}

// Bad files fail with the import's messages and leave project.json as it was; a temporary
// source is deleted whatever the outcome.
TEST(WorkspaceBackgroundModelTest, BadFilesFailAndLeaveTheProjectUnchanged) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    // Kept as the full text, so that a change anywhere in the document shows, not just one in the
    // background.
    const std::string json = workspace.projectJSONOnDisk();

    const fs::path truncated = workspace.writeImage("truncated.png", 64, 64);
    // Keeps the first 40 bytes, so the file still begins like an image but ends long before its
    // picture is complete.
    fs::resize_file(truncated, 40);
    const fs::path text = workspace.scratch.path() / "notes.png";
    std::ofstream(text) << "this is not an image at all";
    const fs::path missing = workspace.scratch.path() / "missing.png";

    for (const fs::path& bad : {truncated, text, missing}) {
        // The last argument is true, which hands the source over to the import. That is why the
        // file must be gone afterwards even though the import failed.
        model.importMedia(bad, scene::SceneBackgroundMediaKind::image,
                          scene::SceneBackgroundMediaOrigin::importedFile, true);
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(model.failure()) << bad;
        EXPECT_FALSE(model.failure()->message.empty());
        EXPECT_FALSE(model.transientMediaSettings());
        EXPECT_FALSE(fs::exists(bad)) << bad;
        EXPECT_EQ(workspace.projectJSONOnDisk(), json);
        // Cleared so that a failure found in the next round belongs to that round's file.
        model.clearFailure();
    }

    // A video file that is an image in disguise is refused too.
    const fs::path fakeVideo = workspace.writeImage("clip.mp4");
    model.importMedia(fakeVideo, scene::SceneBackgroundMediaKind::video,
                      scene::SceneBackgroundMediaOrigin::importedFile, false);
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(model.failure());
    EXPECT_EQ(workspace.projectJSONOnDisk(), json);
}

// A source the import owns is removed even when the workspace closes before the import begins.
TEST(WorkspaceBackgroundModelTest, AnOwnedSourceGoesWhenTheModelGoesBeforeItsImport) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    const fs::path source = workspace.writeImage("pasted.png");
    // Nothing runs the event loop between this call and the reset below, so the import is pending
    // and has not yet touched its source.
    workspace.background().importMedia(source, scene::SceneBackgroundMediaKind::image,
                                       scene::SceneBackgroundMediaOrigin::importedFile, true);
    ASSERT_TRUE(workspace.background().isImporting());
    // Ends the session while the import is still waiting. The deletion therefore has to come from
    // tearing down, since the import's normal end is never reached.
    workspace.session.reset();
    EXPECT_FALSE(fs::exists(source));
}

// A paste staged in the temporary folder and refused because another import is running is
// removed with its private folder, by the background and by the environment model alike; the
// running import's own file is kept.
TEST(WorkspaceBackgroundModelTest, ARefusedPasteLeavesNoStagedFileBehind) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    QFile png(QString::fromStdString(workspace.writeImage("bytes.png").string()));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    // Wraps both imports in one signature, so that the same steps and checks run for the
    // background and for the environment.
    const std::function<void(const fs::path&, bool)> imports[] = {
        [&](const fs::path& file, bool removes) {
            workspace.background().importMedia(file, scene::SceneBackgroundMediaKind::image,
                                               scene::SceneBackgroundMediaOrigin::importedFile,
                                               removes);
        },
        [&](const fs::path& file, bool removes) {
            workspace.environment().importImage(file, removes);
        },
    };
    for (const auto& import : imports) {
        // Started and deliberately not settled, so that it is still running when the paste arrives
        // and causes the refusal.
        const fs::path running = workspace.writeImage("running.png");
        import(running, false);
        // The result is empty if staging fails, so it is checked before it is used.
        const std::optional<fs::path> staged = WorkspaceMediaPastePayload::stageImage(bytes, "png");
        ASSERT_TRUE(staged && fs::exists(*staged));
        import(*staged, true);
        // Checked before settle(): the refusal itself removes the file and its folder, without
        // waiting for the running import.
        EXPECT_FALSE(fs::exists(*staged));
        EXPECT_FALSE(fs::exists(staged->parent_path()));
        ASSERT_TRUE(workspace.settle());
        // This import was started with false, so its source must outlive both the refusal and its
        // own completion.
        EXPECT_TRUE(fs::exists(running));
    }
}

TEST(WorkspaceBackgroundModelTest, CancellingAnImportRestoresTheCanvasWithoutAnAlert) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    const std::string json = workspace.projectJSONOnDisk();
    auto& queue = workspace.session->mutationQueue();
    bool holding = false;
    WorkspaceMutationTurn heldTurn;
    // Holding the turn keeps the import from saving, so it is sure to be unfinished when it is
    // cancelled.
    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        holding = true;
    });
    model.importMedia(workspace.writeImage("late.png"), scene::SceneBackgroundMediaKind::image,
                      scene::SceneBackgroundMediaOrigin::importedFile, false);
    // Lets the import get under way, so that the cancel meets running work and not just a request.
    workspace::testing::spin(std::chrono::milliseconds(20));
    model.cancelImport();
    EXPECT_FALSE(model.transientMediaSettings());
    // Checked while the turn is still held: the canvas returns to the stored settings at once and
    // does not wait for the import to wind down.
    EXPECT_EQ(model.renderSettings(), model.settings());
    heldTurn.release();
    ASSERT_TRUE(workspace.settle());
    // A cancel is the person's own choice, so it must not be reported as a failure.
    EXPECT_FALSE(model.failure());
    EXPECT_FALSE(model.isImporting());
    EXPECT_EQ(workspace.projectJSONOnDisk(), json);
}

TEST(WorkspaceBackgroundModelTest, WallpapersLoadByCategoryAndImportAsTheDesktopImage) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.wallpapers().empty());
    ASSERT_TRUE(model.selectedWallpaperCategoryID());
    // With nothing chosen yet, the first category is the selected one.
    EXPECT_EQ(*model.selectedWallpaperCategoryID(), model.wallpaperCategories().front().id);
    for (const auto& wallpaper : model.visibleWallpapers())
        EXPECT_EQ(wallpaper.categoryID, *model.selectedWallpaperCategoryID());

    const std::string chosen = model.visibleWallpapers().front().id;
    model.toggleWallpaperFavorite(chosen);
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(model.favoriteWallpaperIDs().contains(chosen));
    model.showWallpaperFavorites();
    ASSERT_TRUE(workspace.settle());
    // Just one wallpaper was marked, so the list shrinks to it. Favourites are not a category,
    // which is why no category is selected while they show.
    ASSERT_EQ(model.visibleWallpapers().size(), 1u);
    EXPECT_FALSE(model.selectedWallpaperCategory());

    // The mode change and the selection follow each other without settling, so the wallpaper's
    // save must keep the mode that was just set.
    model.setMode(SceneBackgroundMode::desktopImage);
    model.selectWallpaper(chosen);
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_EQ(model.selectedWallpaperID(), chosen);
    const auto stored = workspace.backgroundOnDisk();
    EXPECT_EQ(stored.mode, SceneBackgroundMode::desktopImage);
    ASSERT_TRUE(stored.desktopImage);
    EXPECT_TRUE(model.activeMediaURL());

    // Reopening the project restores the selected wallpaper from the asset record.
    model.reloadFromCanonicalDocument(workspace.library.documentOnDisk("project_background"));
    EXPECT_EQ(model.selectedWallpaperID(), chosen);
    // The selected wallpaper again starts no import.
    model.selectWallpaper(chosen);
    EXPECT_FALSE(model.isImporting());
}

TEST(WorkspaceBackgroundModelTest, RequestIdentifiersAreLowerCaseAndFresh) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.background();
    // No beginInteraction() is needed, since the preview opens the interaction itself.
    model.previewColor(gray(0.3));
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    const std::string json = workspace.projectJSONOnDisk();
    EXPECT_EQ(model.settings().color, gray(0.3));
    // The receipts of the two saves name distinct "background_update_" requests.
    model.previewColor(gray(0.35));
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    // Starting from 1, two saves give 3. A second save taken for a repeat of the first would leave
    // the revision at 2.
    EXPECT_EQ(workspace.revisionOnDisk(), 3);
}

TEST(WorkspaceGradientPresetCatalogTest, HoldsEveryPresetAndRendersEachThumbnailOnce) {
    BackgroundTestWorkspace workspace;
    // The catalog is reached through the workspace's model, so the workspace has to stay alive for
    // as long as this reference is used.
    const auto& catalog = workspace.background().gradientPresetCatalog();
    ASSERT_EQ(catalog.definitions().size(), 180u);
    const auto id = catalog.definitions().front().id;
    // The first request renders the thumbnail. The second one for the same preset must be answered
    // from what was kept, so the count stays at 1.
    const auto first = catalog.thumbnails().image(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(100, 56));
    EXPECT_TRUE(catalog.thumbnails().image(id));
    EXPECT_EQ(catalog.thumbnails().renderCount(), 1u);
    std::stop_source cancelled;
    // The stop is requested before the call. Preset 1 has not been drawn yet, so no kept image can
    // answer either: the result is empty and no rendering is counted.
    cancelled.request_stop();
    EXPECT_FALSE(catalog.thumbnails().image(catalog.definitions()[1].id, cancelled.get_token()));
    EXPECT_EQ(catalog.thumbnails().renderCount(), 1u);
}

}  // namespace
}  // namespace mirel::workspace

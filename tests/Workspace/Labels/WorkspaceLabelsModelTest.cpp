#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelAttributedText.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Workspace/Labels/LabelsTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDirectionalLabelSettings;
using scene::SceneDirectionalLabelSlot;
using testing::LabelsTestWorkspace;
using workspace::testing::waitUntil;

using Edit = std::function<void(WorkspaceLabelsModel&)>;

// Each kind of edit reaches the document as one save and one undo brings the old labels back.
TEST(WorkspaceLabelsModelTest, EveryEditIsSavedOnceAndUndoes) {
    auto withText = SceneDirectionalLabelSettings::workspaceDefault();
    withText.setText("Hello", SceneDirectionalLabelSlot::top);
    struct Case {
        const char* name;
        Edit edit;
        std::function<bool(const SceneDirectionalLabelSettings&)> stored;
    };
    const std::vector<Case> cases = {
        {"text",
         [](WorkspaceLabelsModel& model) {
             for (const char* text : {"N", "Ne", "New"})
                 model.previewText(text, SceneDirectionalLabelSlot::rightTop);
             model.commitInteraction();
         },
         [](const auto& s) { return s.text(SceneDirectionalLabelSlot::rightTop) == "New"; }},
        {"font",
         [](WorkspaceLabelsModel& model) {
             model.applyEdit([](SceneDirectionalLabelSettings& s) {
                 auto style = s.style(SceneDirectionalLabelSlot::top);
                 style.fontPostScriptName = "Inter-Bold";
                 s.setStyle(style, SceneDirectionalLabelSlot::top);
             });
         },
         [](const auto& s) {
             return s.style(SceneDirectionalLabelSlot::top).fontPostScriptName == "Inter-Bold" &&
                    s.style(SceneDirectionalLabelSlot::bottom).fontPostScriptName ==
                        "DejaVuSans-Bold";
         }},
        {"colour",
         [](WorkspaceLabelsModel& model) {
             for (double red : {0.2, 0.6, 0.9}) {
                 auto style = model.settings().style(SceneDirectionalLabelSlot::top);
                 style.color.red = red;
                 model.previewStyle(style, SceneDirectionalLabelSlot::top);
             }
             model.commitInteraction();
         },
         [](const auto& s) { return s.style(SceneDirectionalLabelSlot::top).color.red == 0.9; }},
        {"placement",
         [](WorkspaceLabelsModel& model) {
             model.applyEdit([](SceneDirectionalLabelSettings& s) {
                 s.anchorMode = scene::SceneDirectionalLabelAnchorMode::billboard;
             });
             model.previewSettings([](SceneDirectionalLabelSettings& s) { s.levitation = 35; });
             model.commitInteraction();
         },
         [](const auto& s) {
             return s.anchorMode == scene::SceneDirectionalLabelAnchorMode::billboard &&
                    s.levitation == 35;
         }},
        {"clear all", [](WorkspaceLabelsModel& model) { model.clearAll(); },
         [](const auto& s) { return s.text(SceneDirectionalLabelSlot::top).empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelsTestWorkspace workspace(withText);
        auto& model = workspace.labels();
        ASSERT_TRUE(workspace.settle());
        const auto before = workspace.labelsOnDisk();
        const std::int64_t revision = workspace.revisionOnDisk();
        c.edit(model);
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        EXPECT_TRUE(c.stored(workspace.labelsOnDisk()));
        EXPECT_EQ(model.settings(), workspace.labelsOnDisk());
        EXPECT_GE(workspace.revisionOnDisk(), revision + 1);
        // One undo per save.
        auto& history = workspace.session->historyModel();
        for (std::int64_t saves = workspace.revisionOnDisk() - revision; saves > 0; --saves) {
            ASSERT_TRUE(waitUntil([&] { return history.canUndo() && !history.isProcessing(); }));
            history.undo();
            ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
        }
        ASSERT_TRUE(waitUntil([&] { return model.settings() == before; }));
        EXPECT_EQ(workspace.labelsOnDisk(), before);
    }
}

TEST(WorkspaceLabelsModelTest, EditsMadeWhileASaveWaitsAreMergedButClearAllKeepsItsPlace) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    const std::int64_t revision = workspace.revisionOnDisk();
    auto& queue = workspace.session->mutationQueue();
    bool holding = false;
    WorkspaceMutationTurn heldTurn;
    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        holding = true;
    });
    ASSERT_TRUE(waitUntil([&] { return holding; }));

    using Alignment = scene::SceneDirectionalLabelTextAlignment;
    auto align = [&](Alignment alignment) {
        model.applyEdit(
            [alignment](SceneDirectionalLabelSettings& s) { s.typography.alignment = alignment; });
    };
    model.previewText("Edge", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    workspace::testing::spin(std::chrono::milliseconds(20));  // the first save waits for the turn
    for (Alignment a : {Alignment::leading, Alignment::trailing, Alignment::leading,
                        Alignment::center, Alignment::trailing})
        align(a);
    EXPECT_EQ(model.pendingMutations().size(), 1u);
    model.clearAll();
    model.previewText("After", SceneDirectionalLabelSlot::bottom);
    model.commitInteraction();
    ASSERT_EQ(model.pendingMutations().size(), 3u);
    EXPECT_EQ(model.pendingMutations()[1].mutation.kind(),
              scene::SceneDirectionalLabelMutationKind::clearAll);
    EXPECT_TRUE(model.isSaving());
    heldTurn.release();
    ASSERT_TRUE(workspace.settle());
    // The first edit, the merged alignments, the clear and the last edit.
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 4);
    const auto stored = workspace.labelsOnDisk();
    EXPECT_EQ(stored.typography.alignment, Alignment::trailing);
    EXPECT_EQ(stored.text(SceneDirectionalLabelSlot::top), "");
    EXPECT_EQ(stored.text(SceneDirectionalLabelSlot::bottom), "After");
    EXPECT_EQ(model.settings(), stored);
}

TEST(WorkspaceLabelsModelTest, RefusedAndUnchangedEditsQueueNothing) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    const auto before = model.settings();
    model.previewText(std::string(2049, 'x'), SceneDirectionalLabelSlot::top);  // too long
    model.previewSettings([](SceneDirectionalLabelSettings& s) { s.levitation = 500; });
    EXPECT_EQ(model.settings(), before);
    EXPECT_FALSE(model.interactionBaseline());
    // A drag that ends where it began.
    model.previewSettings([](SceneDirectionalLabelSettings& s) { s.levitation = 12; });
    model.previewSettings([](SceneDirectionalLabelSettings& s) { s.levitation = 0; });
    model.commitInteraction();
    // Nothing to clear, nothing to reset.
    EXPECT_FALSE(model.canClearAll());
    model.clearAll();
    model.resetPlacement();
    EXPECT_TRUE(model.pendingMutations().empty());
    EXPECT_FALSE(model.isSaving());
    EXPECT_FALSE(model.failure());

    // One changed slot colour is enough to clear; only the levitation changed is enough to reset.
    auto style = model.settings().style(SceneDirectionalLabelSlot::leftTop);
    style.color.blue = 1;
    model.applyEdit([&](auto& s) { s.setStyle(style, SceneDirectionalLabelSlot::leftTop); });
    EXPECT_TRUE(model.canClearAll());
    model.previewSettings([](SceneDirectionalLabelSettings& s) { s.levitation = 0.5; });
    model.resetPlacement();
    EXPECT_EQ(model.settings().levitation, 0);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().levitation, 0);
}

TEST(WorkspaceLabelsModelTest, AFailedSaveRestoresTheStoredLabelsAndShowsTheFailure) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    const auto stored = model.settings();
    const std::string json = workspace.projectJSONOnDisk();
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0, EIO);
    model.previewText("Lost", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.settings(), stored);
    EXPECT_EQ(workspace.projectJSONOnDisk(), json);
    // The next effective preview clears the failure.
    model.previewText("Again", SceneDirectionalLabelSlot::top);
    EXPECT_FALSE(model.failure());
}

TEST(WorkspaceLabelsModelTest, UnknownStoredKeysAndStyledRunsSurviveATextEdit) {
    auto labels = SceneDirectionalLabelSettings::workspaceDefault();
    labels.extensionFields.set("studioNote", "keep me");
    labels.setText("Hi there", SceneDirectionalLabelSlot::top);
    auto runStyle = [](int location, int length, const char* font) {
        return scene::JSONValue(scene::JSONObject{{"location", location},
                                                  {"length", length},
                                                  {"fontPostScriptName", font},
                                                  {"fontSizePoints", 40},
                                                  {"runNote", "kept"}});
    };
    for (auto& entry : labels.slots)
        if (entry.slot == SceneDirectionalLabelSlot::top)
            entry.extensionFields.set(
                WorkspaceLabelAttributedText::kRunsKey,
                scene::JSONValue(scene::JSONArray{runStyle(0, 3, "Inter-Bold"),
                                                  runStyle(3, 5, "Inter-Regular")}));
    LabelsTestWorkspace workspace(labels);
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());

    model.previewText("Hi, there", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    const auto stored = workspace.labelsOnDisk();
    EXPECT_EQ(*stored.extensionFields.find("studioNote"), scene::JSONValue("keep me"));
    const auto& entry = stored.slots.front();
    ASSERT_EQ(entry.slot, SceneDirectionalLabelSlot::top);
    const auto* runs = entry.extensionFields.find(WorkspaceLabelAttributedText::kRunsKey);
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->array()->size(), 2u);
    // The comma typed after "Hi" joins the first run; the second run moves along.
    const auto& first = *(*runs->array())[0].object();
    const auto& second = *(*runs->array())[1].object();
    EXPECT_EQ(first.find("length")->int64Value(), 4);
    EXPECT_EQ(second.find("location")->int64Value(), 4);
    EXPECT_EQ(second.find("length")->int64Value(), 5);
    EXPECT_EQ(*second.find("runNote"), scene::JSONValue("kept"));
}

TEST(WorkspaceLabelsModelTest, AMissingStoredFontIsReportedOnceUnlessTheFontChanges) {
    auto labels = SceneDirectionalLabelSettings::workspaceDefault();
    labels.setText("Hello", SceneDirectionalLabelSlot::top);
    {
        LabelsTestWorkspace workspace(labels, {"DejaVuSans-Bold"});
        auto& model = workspace.labels();
        ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(model.failure()->code,
                  scene::ProjectOperationFailure::Code::invalidDirectionalLabels);
        EXPECT_EQ(model.failure()->message,
                  "The requested directional-label font is not installed.");
        EXPECT_EQ(model.settings(), workspace.labelsOnDisk());
    }
    {
        LabelsTestWorkspace workspace(labels, {"DejaVuSans-Bold"});
        auto& model = workspace.labels();
        // Changed before the check completes: no failure.
        model.setSettings([&] {
            auto changed = model.settings();
            changed.fontPostScriptName = "Inter-Bold";
            return changed;
        }());
        workspace::testing::spin(std::chrono::milliseconds(200));
        EXPECT_FALSE(model.failure());
    }
}

// The labels' font removed from the system: text typed into them is saved in that font (drawn
// with a fallback face) and the missing font is said once; a newly chosen font must be installed.
TEST(WorkspaceLabelsModelTest, TextTypedInARemovedFontIsSavedAndAnotherMissingFontIsRefused) {
    auto labels = SceneDirectionalLabelSettings::workspaceDefault();
    labels.setText("Hello", SceneDirectionalLabelSlot::top);
    LabelsTestWorkspace workspace(labels, {"DejaVuSans-Bold"});
    auto& model = workspace.labels();
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    model.clearFailure();

    model.previewText("Hello again", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Hello again");
    EXPECT_EQ(workspace.labelsOnDisk().fontPostScriptName, "DejaVuSans-Bold");
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Hello again");
    // Already said for these fonts: not again after each save.
    EXPECT_FALSE(model.failure());

    model.applyEdit([](SceneDirectionalLabelSettings& settings) {
        settings.fontPostScriptName = "NoSuchFont-Bold";
    });
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message, "The requested directional-label font is not installed.");
    EXPECT_EQ(workspace.labelsOnDisk().fontPostScriptName, "DejaVuSans-Bold");
}

// Text typed in a font the labels already use is saved even though that font is gone; the alert
// that then says the font is missing is titled so, never "could not be saved".
TEST(WorkspaceLabelsModelTest, AMissingFontIsTitledAsSuchNotAsAFailedSave) {
    auto labels = SceneDirectionalLabelSettings::workspaceDefault();
    labels.setText("Hello", SceneDirectionalLabelSlot::top);
    LabelsTestWorkspace workspace(labels, {"DejaVuSans-Bold"});
    auto& model = workspace.labels();
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    struct Case {
        widgets::InterfaceLanguage language;
        const char* fontMissing;
        const char* notSaved;
    };
    for (const Case& c :
         {Case{widgets::InterfaceLanguage::english, "The label font is not installed",
               "The labels could not be saved"},
          Case{widgets::InterfaceLanguage::simplifiedChinese, "标签字体未安装", "无法保存标签"}}) {
        widgets::Localization::shared().setLanguage(c.language);
        EXPECT_EQ(widgets::localized(WorkspaceLabelsComposition::failureTitleKey(*model.failure())),
                  QString::fromUtf8(c.fontMissing));
        EXPECT_EQ(widgets::localized(WorkspaceLabelsComposition::failureTitleKey(
                      scene::UpdateSceneDirectionalLabelsUseCase::fontNotInstalledFailure())),
                  QString::fromUtf8(c.fontMissing));
        EXPECT_EQ(
            widgets::localized(WorkspaceLabelsComposition::failureTitleKey(model.saveFailure())),
            QString::fromUtf8(c.notSaved));
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(WorkspaceLabelsModelTest, UndoDuringASaveDropsQueuedEdits) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    model.previewText("One", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    const auto saved = model.settings();
    auto& queue = workspace.session->mutationQueue();
    bool holding = false;
    WorkspaceMutationTurn heldTurn;
    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        holding = true;
    });
    ASSERT_TRUE(waitUntil([&] { return holding; }));
    model.previewText("Two", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    workspace::testing::spin(std::chrono::milliseconds(20));
    model.previewText("Three", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    model.reloadFromCanonicalDocument(
        workspace.library.documentOnDisk(LabelsTestWorkspace::kProject));
    EXPECT_TRUE(model.pendingMutations().empty());
    EXPECT_FALSE(model.isSaving());
    EXPECT_EQ(model.settings(), saved);
    heldTurn.release();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "One");
    EXPECT_FALSE(model.failure());
}

// A background colour written by another writer of the library (the agent's helper), at the
// revision on disk.
void writeBackgroundOutside(LabelsTestWorkspace& workspace, double red) {
    repository::FileProjectRepository otherWriter(workspace.library.root());
    scene::ListGradientPresetsUseCase presets;
    scene::UpdateSceneBackgroundRequest request;
    request.projectID = LabelsTestWorkspace::kProject;
    request.expectedRevision = workspace.revisionOnDisk();
    request.requestID = "request_outside_" + std::to_string(request.expectedRevision);
    request.settings = scene::SceneBackgroundSettings::workspaceDefault();
    request.settings.mode = scene::SceneBackgroundMode::color;
    request.settings.color = {red, 0.2, 0.3, 1};
    scene::UpdateSceneBackgroundUseCase(otherWriter, presets).execute(request);
}

// Edits queued behind the commit turn when the agent's write is adopted are kept: they are saved
// onto the adopted document once the turn is given back, and the agent's change stays.
TEST(WorkspaceLabelsModelTest, EditsQueuedBehindAnAdoptedOutsideWriteAreSavedOnTheAdoptedDocument) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    auto& queue = workspace.session->mutationQueue();
    std::optional<WorkspaceMutationTurn> heldTurn;
    queue.acquireTurn(
        [&](WorkspaceMutationTurn turn, std::exception_ptr) { heldTurn = std::move(turn); });
    ASSERT_TRUE(waitUntil([&] { return heldTurn.has_value(); }));
    model.previewText("Queued", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    // The adoption, in the turn the test holds as the synchronisation would.
    writeBackgroundOutside(workspace, 0.7);
    workspace.session->documentStore().synchronizeCanonical(
        workspace.library.documentOnDisk(LabelsTestWorkspace::kProject));
    model.reloadAfterOutsideWrite();
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Queued");
    heldTurn->release();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Queued");
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Queued");
    EXPECT_DOUBLE_EQ(scene::SceneBackgroundProjection::settings(
                         workspace.library.documentOnDisk(LabelsTestWorkspace::kProject))
                         .color.red,
                     0.7);
    EXPECT_FALSE(model.isSaving());
}

// Another Mirel writes the labels through its own repository of the same library.
void writeLabelsOutside(LabelsTestWorkspace& workspace, SceneDirectionalLabelSlot slot,
                        const std::string& text) {
    repository::FileProjectRepository otherWriter(workspace.library.root());
    scene::UpdateSceneDirectionalLabelsRequest request;
    request.projectID = LabelsTestWorkspace::kProject;
    request.expectedRevision = workspace.revisionOnDisk();
    request.requestID = "request_outside_" + std::to_string(request.expectedRevision);
    auto labels = workspace.labelsOnDisk();
    labels.setText(text, slot);
    request.mutation = {scene::SceneDirectionalLabelMutation::Replace{labels}};
    scene::UpdateSceneDirectionalLabelsUseCase(otherWriter, workspace.fonts).execute(request);
}

// The person types the top label while another writer changes the labels: another field (the
// bottom label) stands beside the typed text, the same field keeps the other writer's value and
// the person is told who changed it. Whether the typed edit waits for the commit turn, is
// committed as the write lands, or is typed on while the package watch adopts the write.
TEST(WorkspaceLabelsModelTest, AnOutsideWriteOfTheLabelsIsMergedWithTheTypedEdit) {
    enum class Timing { waitingForTheTurn, committedAsTheWriteLands, typedWhileTheWatchAdopts };
    for (const Timing timing : {Timing::waitingForTheTurn, Timing::committedAsTheWriteLands,
                                Timing::typedWhileTheWatchAdopts}) {
        for (const bool sameField : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "timing " << static_cast<int>(timing)
                                              << (sameField ? " same field" : " other field"));
            LabelsTestWorkspace workspace;
            auto& model = workspace.labels();
            ASSERT_TRUE(workspace.settle());
            const auto outsideSlot =
                sameField ? SceneDirectionalLabelSlot::top : SceneDirectionalLabelSlot::bottom;
            auto& queue = workspace.session->mutationQueue();
            const std::int64_t before = workspace.revisionOnDisk();
            switch (timing) {
                case Timing::waitingForTheTurn: {
                    std::optional<WorkspaceMutationTurn> heldTurn;
                    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
                        heldTurn = std::move(turn);
                    });
                    ASSERT_TRUE(waitUntil([&] { return heldTurn.has_value(); }));
                    model.previewText("Mine", SceneDirectionalLabelSlot::top);
                    model.commitInteraction();
                    // The adoption, in the turn the test holds, as the synchronisation does it.
                    writeLabelsOutside(workspace, outsideSlot, "Theirs");
                    workspace.session->documentStore().synchronizeCanonical(
                        workspace.library.documentOnDisk(LabelsTestWorkspace::kProject));
                    workspace.session->editors().setOutsideWriter(
                        WorkspaceOutsideWriter::otherWindow);
                    model.reloadAfterOutsideWrite();
                    heldTurn->release();
                    break;
                }
                case Timing::committedAsTheWriteLands:
                    model.previewText("Mine", SceneDirectionalLabelSlot::top);
                    model.commitInteraction();
                    writeLabelsOutside(workspace, outsideSlot, "Theirs");
                    break;
                case Timing::typedWhileTheWatchAdopts: {
                    writeLabelsOutside(workspace, outsideSlot, "Theirs");
                    std::string typed;
                    // Keeps typing until the watch has adopted the write.
                    while (workspace.session->documentStore().revision() == before &&
                           typed.size() < 400) {
                        typed += "M";
                        model.previewText(typed, SceneDirectionalLabelSlot::top);
                        model.commitInteraction();
                        workspace::testing::spin(std::chrono::milliseconds(10));
                    }
                    ASSERT_GT(workspace.session->documentStore().revision(), before);
                    model.previewText("Mine", SceneDirectionalLabelSlot::top);
                    model.commitInteraction();
                    break;
                }
            }
            const std::string expectedTop = sameField ? "Theirs" : "Mine";
            EXPECT_TRUE(waitUntil([&] {
                return !model.hasUnsavedEdits() && !queue.isPerforming() &&
                       workspace.session->documentStore().revision() ==
                           workspace.revisionOnDisk() &&
                       workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top) ==
                           expectedTop &&
                       model.settings() == workspace.labelsOnDisk();
            }));
            const auto onDisk = workspace.labelsOnDisk();
            EXPECT_EQ(model.settings(), onDisk);
            if (sameField) {
                EXPECT_EQ(onDisk.text(SceneDirectionalLabelSlot::top), "Theirs");
                ASSERT_TRUE(model.failure());
                EXPECT_EQ(model.failure()->message,
                          changedAlsoByFailure(WorkspaceOutsideWriter::otherWindow).message);
            } else {
                EXPECT_EQ(onDisk.text(SceneDirectionalLabelSlot::top), "Mine");
                EXPECT_EQ(onDisk.text(SceneDirectionalLabelSlot::bottom), "Theirs");
                EXPECT_FALSE(model.failure()) << model.failure()->message;
            }
        }
    }
}

// Another writer (the agent's helper) writes the labels five times a second while the person types
// the top label and commits it, a burst at a time: the bottom label (another field of the section)
// or the same top label. Each committed text reaches the project while the other writer still
// writes (the stream runs until the test stops it, so an edit held back until it stops never
// lands), the editor keeps showing it, and the other writer's last value stands beside it (another
// field) or is kept and told (the same field, once its writes met the person's).
TEST(WorkspaceLabelsModelTest, TypedEditsLandWhileAnotherWriterWritesFiveTimesASecond) {
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "same field" : "other field");
        LabelsTestWorkspace workspace;
        // Reading the project takes a while, so the package settles and is read in a little more
        // than the time between two writes.
        workspace.opening.delayMilliseconds = 100;
        auto& model = workspace.labels();
        ASSERT_TRUE(workspace.settle());
        const auto outsideSlot =
            sameField ? SceneDirectionalLabelSlot::top : SceneDirectionalLabelSlot::bottom;
        const auto& library = workspace.library;
        testing::OutsideWriteStream stream(std::chrono::milliseconds(200), [&](int count) {
            repository::FileProjectRepository otherWriter(library.root());
            scene::UpdateSceneDirectionalLabelsRequest request;
            request.projectID = LabelsTestWorkspace::kProject;
            const auto onDisk = library.documentOnDisk(LabelsTestWorkspace::kProject);
            request.expectedRevision = onDisk.revision;
            request.requestID = "request_agent_" + std::to_string(count);
            request.author = scene::SceneOperationAuthor::mcpClient;
            auto labels = scene::SceneDirectionalLabelProjection::settings(onDisk);
            labels.setText("agent" + std::to_string(count), outsideSlot);
            request.mutation = {scene::SceneDirectionalLabelMutation::Replace{labels}};
            scene::UpdateSceneDirectionalLabelsUseCase(otherWriter, workspace.fonts)
                .execute(request);
            return true;
        });
        for (int edit = 0; edit < 6; ++edit) {
            SCOPED_TRACE(::testing::Message() << "edit " << edit);
            const std::string text = "kN0" + std::to_string(edit) + "k";
            // Typed a key at a time, then committed (Escape).
            for (std::size_t length = 1; length <= text.size(); ++length) {
                model.previewText(text.substr(0, length), SceneDirectionalLabelSlot::top);
                workspace::testing::spin(std::chrono::milliseconds(40));
            }
            model.commitInteraction();
            if (sameField) {
                // The other writer changed the top label while it was typed: the person is told.
                EXPECT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
                continue;
            }
            EXPECT_TRUE(waitUntil([&] {
                return workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top) == text;
            })) << "on disk: "
                << workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top);
            EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), text);
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        }
        stream.stop();
        const std::vector<int> taken = stream.taken();
        ASSERT_FALSE(taken.empty());
        EXPECT_TRUE(waitUntil([&] {
            return !model.hasUnsavedEdits() &&
                   workspace.session->documentStore().revision() == workspace.revisionOnDisk() &&
                   model.settings() == workspace.labelsOnDisk();
        }));
        const auto onDisk = workspace.labelsOnDisk();
        EXPECT_EQ(onDisk.text(outsideSlot), "agent" + std::to_string(taken.back()));
        if (!sameField) {
            EXPECT_EQ(onDisk.text(SceneDirectionalLabelSlot::top), "kN05k");
        }
    }
}

// On a full disk the save says so, naming the folder, and the typed text stays in the editor;
// once space is freed the next edit saves it.
TEST(WorkspaceLabelsModelTest, TypedTextStaysOnAFullDiskAndTheNextEditSavesIt) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    model.previewText("Typed", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.failure());
    EXPECT_TRUE(repository::RepositoryFailures::isNoSpaceLeft(*model.failure()))
        << model.failure()->message;
    EXPECT_NE(model.failure()->message.find(workspace.library.root().string()), std::string::npos)
        << model.failure()->message;
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Typed");
    EXPECT_NE(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Typed");

    model.previewText("Typed!", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Typed!");
}

// A saved text, then one a full disk refused and the editor kept, space freed: the first undo
// takes back the kept text alone (the project's text shown, the refusal cleared, the history not
// stepped); the next undo takes back the saved text.
TEST(WorkspaceLabelsModelTest, UndoTakesBackKeptTextAloneBeforeTheSavedTextBeforeIt) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace.settle());
    const std::string before = workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top);
    const auto type = [&](const std::string& text) {
        model.beginInteraction();
        model.previewText(text, SceneDirectionalLabelSlot::top);
        model.commitInteraction();
        ASSERT_TRUE(workspace.settle());
    };
    const auto undo = [&] {
        ASSERT_TRUE(waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
        history.undo();
        ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
        ASSERT_TRUE(workspace.settle());
    };
    type("Saved");
    ASSERT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Saved");
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    type("Kept");
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.failure());
    ASSERT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Kept");

    undo();
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Saved");
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Saved");
    EXPECT_FALSE(model.failure());
    EXPECT_FALSE(history.canRedo());
    // Nothing of the kept text comes back with a flush.
    bool flushed = false;
    model.flushPendingChanges([&] { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Saved");

    undo();
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), before);
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), before);
    EXPECT_TRUE(history.canRedo());
}

// Text a full disk refused is saved by the flush that closing the window runs, once space is
// freed, without another edit; while the disk stays full the flush tells the failure again and
// the text stays shown.
TEST(WorkspaceLabelsModelTest, TextKeptOnAFullDiskIsSavedByTheFlushOnceThereIsRoom) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    model.previewText("Kept", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.failure());
    const auto flush = [&] {
        bool flushed = false;
        model.flushPendingChanges([&] { flushed = true; });
        return waitUntil([&] { return flushed; });
    };
    ASSERT_TRUE(flush());
    ASSERT_TRUE(model.failure());
    EXPECT_TRUE(repository::RepositoryFailures::isNoSpaceLeft(*model.failure()));
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Kept");

    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(flush());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Kept");
}

// Text a full disk refused is tried again now and then, without another edit or a flush: while
// the disk stays full it stays shown with the refusal, and once there is room it is saved by
// itself, the refusal gone.
TEST(WorkspaceLabelsModelTest, TextKeptOnAFullDiskIsSavedByItselfOnceThereIsRoom) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    workspace.session->historyModel().setKeptChangeRetryInterval(std::chrono::milliseconds(20));
    ASSERT_TRUE(workspace.settle());
    std::atomic<int> refusals = 0;
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    const std::int64_t revision = workspace.revisionOnDisk();
    model.previewText("Kept", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.failure());
    // The retries meet the full disk again: the text stays shown, the refusal told.
    QObject::connect(&model, &WorkspaceLabelsModel::changed, &model, [&] {
        if (model.failure() && repository::RepositoryFailures::isNoSpaceLeft(*model.failure()))
            ++refusals;
    });
    ASSERT_TRUE(waitUntil([&] { return refusals >= 3; }));
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Kept");
    EXPECT_EQ(workspace.revisionOnDisk(), revision);

    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(waitUntil(
        [&] { return workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top) == "Kept"; }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_FALSE(model.showsKeptChange());
}

// Text a full disk refused and kept, then another writer changes another label and the write is
// adopted: the kept text stays shown over the adopted labels and still counts as unsaved (Quit
// names it); once there is room the retry saves it, and the other writer's label stands.
TEST(WorkspaceLabelsModelTest, KeptTextOutlivesAnAdoptedWriteAndIsSavedBesideIt) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    auto& history = workspace.session->historyModel();
    // No retry until the adoption is seen.
    history.setKeptChangeRetryInterval(std::chrono::hours(1));
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    model.previewText("Kept", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.showsKeptChange());
    // Room again: the other writer's write lands before any retry.
    support::FileOperationFaultInjector::clear();
    writeLabelsOutside(workspace, SceneDirectionalLabelSlot::bottom, "Theirs");
    ASSERT_TRUE(waitUntil([&] {
        return model.settings().text(SceneDirectionalLabelSlot::bottom) == "Theirs";
    })) << "the write was adopted";
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Kept")
        << "the adoption dropped the kept text";
    EXPECT_TRUE(model.showsKeptChange());

    history.setKeptChangeRetryInterval(std::chrono::milliseconds(20));
    EXPECT_TRUE(waitUntil(
        [&] { return workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top) == "Kept"; }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::bottom), "Theirs");
    EXPECT_FALSE(model.showsKeptChange());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
}

// Text a full disk refused and the editor kept, then a redo, a jump to the undone entry or the
// agent's step: the kept text is saved first (room again) and the history then moves, or the
// disk is still full and nothing moves, the text still shown and the disk failure told. In no
// case is the kept text dropped or undone by the step: it is in the project or still shown.
TEST(WorkspaceLabelsModelTest, NavigationPastKeptTextSavesItFirstOrIsRefused) {
    enum class Navigation { redo, jump, agent };
    for (const Navigation navigation : {Navigation::redo, Navigation::jump, Navigation::agent}) {
        for (const bool roomNow : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "navigation " << static_cast<int>(navigation) << " room " << roomNow);
            LabelsTestWorkspace workspace;
            auto& model = workspace.labels();
            auto& history = workspace.session->historyModel();
            ASSERT_TRUE(workspace.settle());
            const auto top = [](const SceneDirectionalLabelSettings& settings) {
                return settings.text(SceneDirectionalLabelSlot::top);
            };
            const auto type = [&](const std::string& text) {
                model.beginInteraction();
                model.previewText(text, SceneDirectionalLabelSlot::top);
                model.commitInteraction();
                ASSERT_TRUE(workspace.settle());
            };
            const auto idle = [&] { return waitUntil([&] { return !history.isProcessing(); }); };
            // A saved text undone, so that a redo is there to take.
            type("Saved");
            ASSERT_TRUE(idle());
            history.undo();
            ASSERT_TRUE(idle());
            ASSERT_TRUE(workspace.settle());
            ASSERT_TRUE(history.canRedo());
            const std::string savedEntry = history.state()->entries.back().id;
            const std::string currentEntry = history.state()->currentEntryID;

            support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write,
                                                                0, ENOSPC);
            type("Kept");
            ASSERT_TRUE(model.showsKeptChange());
            if (roomNow)
                support::FileOperationFaultInjector::clear();

            std::optional<support::Outcome<NavigateWorkspaceHistoryStepResult>> answer;
            switch (navigation) {
                case Navigation::redo:
                    history.redo();
                    break;
                case Navigation::jump:
                    history.select(savedEntry);
                    break;
                case Navigation::agent:
                    history.navigateForAutomation(
                        {LabelsTestWorkspace::kProject,
                         workspace.session->documentStore().revision(), "agent_step",
                         scene::SceneOperationAuthor::automation,
                         WorkspaceHistoryStepDirection::undo},
                        [&](support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) {
                            answer.emplace(std::move(outcome));
                        });
                    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
                    break;
            }
            ASSERT_TRUE(idle());
            ASSERT_TRUE(workspace.settle());
            support::FileOperationFaultInjector::clear();

            if (!roomNow) {
                // Refused: the history stays, the text stays shown, the disk failure is told.
                EXPECT_EQ(history.state()->currentEntryID, currentEntry);
                EXPECT_EQ(top(model.settings()), "Kept");
                EXPECT_TRUE(model.showsKeptChange());
                ASSERT_TRUE(model.failure());
                EXPECT_TRUE(repository::RepositoryFailures::isNoSpaceLeft(*model.failure()));
                if (answer) {
                    ASSERT_FALSE(answer->succeeded());
                    const auto told =
                        support::failureOfKind<scene::ProjectOperationFailure>(answer->failure());
                    ASSERT_TRUE(told);
                    EXPECT_EQ(told->message, WorkspaceHistoryModel::keptChangeFailure().message);
                }
                continue;
            }
            // Saved first, and it stays in the project: no step takes the person's just-saved
            // text for its own target. The save replaced what could be redone, and the step
            // asked for past it is told, not passed over in silence.
            EXPECT_FALSE(model.showsKeptChange());
            EXPECT_EQ(top(workspace.labelsOnDisk()), "Kept");
            EXPECT_FALSE(history.canRedo());
            if (answer) {
                EXPECT_FALSE(answer->succeeded());
            } else {
                ASSERT_TRUE(history.failure());
                if (navigation == Navigation::redo) {
                    EXPECT_EQ(history.failure()->message,
                              WorkspaceHistoryModel::redoSupersededFailure().message);
                }
            }
        }
    }
}

// A burst of changes of an editor is read again by the history once, at the next turn, beside
// the editor's own notes; nothing re-arms it after the burst.
TEST(WorkspaceLabelsModelTest, ABurstOfChangesIsReadOnceAtTheNextTurn) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    int reads = 0;
    workspace.session->editors().setHistoryOfferObserver([&] { ++reads; });
    for (int i = 0; i < 200; ++i)
        model.previewText(i % 2 == 0 ? "Burst a" : "Burst b", SceneDirectionalLabelSlot::top);
    const int noted = reads;
    ASSERT_TRUE(testing::waitUntil([&] { return reads > noted; }));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(reads, noted + 1);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
}

// While a label's text is being typed, undo, redo and a jump take no step from any route: the
// typed text stays in the editor, still open, and the project keeps its text; the text is saved
// once the typing ends. Undo and redo are not offered meanwhile, and are again once the typing
// ends, the history telling each change.
TEST(WorkspaceLabelsModelTest, NoHistoryStepWhileTextIsBeingTyped) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace.settle());
    const auto idle = [&] { return waitUntil([&] { return !history.isProcessing(); }); };
    model.beginInteraction();
    model.previewText("Saved", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(idle());
    history.undo();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(history.canRedo());
    int told = 0;
    QObject::connect(&history, &WorkspaceHistoryModel::liveInteractionChanged, &history,
                     [&] { ++told; });
    model.beginInteraction();
    model.previewText("Typing", SceneDirectionalLabelSlot::top);
    ASSERT_TRUE(model.hasLiveInteraction());
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_FALSE(history.panelConfiguration().canUndo);
    const std::string entry = history.state()->currentEntryID;
    const std::string onDisk = workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top);

    for (const auto& step : std::vector<std::function<void()>>{
             [&] { history.undo(); }, [&] { history.redo(); },
             [&] { history.select(history.state()->entries.back().id); }}) {
        step();
        ASSERT_TRUE(idle());
        EXPECT_EQ(history.state()->currentEntryID, entry);
        EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Typing");
        EXPECT_TRUE(model.interactionBaseline());
        EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), onDisk);
    }
    std::optional<support::Outcome<NavigateWorkspaceHistoryStepResult>> answer;
    history.navigateForAutomation(
        {LabelsTestWorkspace::kProject, workspace.session->documentStore().revision(), "agent_step",
         scene::SceneOperationAuthor::automation, WorkspaceHistoryStepDirection::redo},
        [&](support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) {
            answer.emplace(std::move(outcome));
        });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->succeeded());
    EXPECT_EQ(support::failureOfKind<scene::ProjectOperationFailure>(answer->failure())->message,
              WorkspaceHistoryModel::liveInteractionFailure().message);
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Typing");

    EXPECT_FALSE(history.canUndo());

    model.commitInteraction();
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Typing");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(history.canUndo());
    EXPECT_TRUE(history.panelConfiguration().canUndo);
    history.undo();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), onDisk);
}

// Undo is offered for kept text the moment the disk refuses it, and no longer once it is taken
// back: the history tells its observers each time, without another change of the journal.
TEST(WorkspaceLabelsModelTest, HistoryTellsWhenKeptTextMakesUndoAvailable) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(waitUntil([&] { return history.state().has_value() && !history.isProcessing(); }));
    ASSERT_FALSE(history.canUndo());
    int told = 0;
    QObject::connect(&history, &WorkspaceHistoryModel::keptChangeChanged, &history,
                     [&] { ++told; });
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    model.beginInteraction();
    model.previewText("Kept", SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.showsKeptChange());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(history.canUndo());

    history.undo();
    EXPECT_FALSE(model.showsKeptChange());
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(history.canUndo());
}

TEST(WorkspaceLabelsModelTest, RequestIdentifiersAreLowerCaseAndFresh) {
    const std::string first = WorkspaceLabelsModel::makeRequestID();
    EXPECT_EQ(first.size(), 55u);
    EXPECT_TRUE(std::regex_match(
        first,
        std::regex("directional_labels_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                   "[0-9a-f]{12}")));
    EXPECT_NE(first, WorkspaceLabelsModel::makeRequestID());
}

}  // namespace
}  // namespace mirel::workspace

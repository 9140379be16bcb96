/*
 * Checks that a document is validated section by section before a history step lets editors reload
 * from it. The first test breaks one section at a time and compares the failure codes. The second
 * puts such a broken document at the start of a journal and navigates to it through the real use
 * cases, queue and model, with a restorer that keeps its commit in memory. It follows the failure
 * along the interactive path, where the model shows it, and along the automation path, where the
 * caller receives it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Repository/History/SceneHistoryRestoring.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
// Qt's keyword macros ("slots") must not reach the scene headers, so the model's header comes last.
#include "Mirel/Workspace/History/NavigateSceneHistoryUseCase.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepUseCase.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Mirel/Workspace/History/WorkspaceHistoryCanonicalProjection.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/History/WorkspaceSessionHistoryFactory.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/Session/WorkspaceTestApplication.h"

namespace mirel::workspace {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::SceneDocument;
using scene::SceneDomainFailure;
using DomainCode = SceneDomainFailure::Code;

const std::string kProjectionProject = "project_projection";

SceneDocument validDocument(std::int64_t revision = 1) {
    return repository::testing::RepositoryTestLibrary::document(kProjectionProject, revision);
}

SceneDocument withEnvironmentMember(const std::string& key, JSONValue value) {
    SceneDocument document = validDocument();
    // Works on a copy of the environment object and stores it back whole, so the other members
    // stay valid and the given key is the one difference. It relies on the valid document's
    // environment being an object.
    JSONObject environment = *document.environment.object();
    environment.set(key, std::move(value));
    document.environment = JSONValue(std::move(environment));
    return document;
}

JSONValue backgroundAudioEntry(const std::string& assetID) {
    scene::SceneAudioTrack track;
    track.assetID = assetID;
    // Goes through the projection's own storage form, so the entry is well formed and a case can
    // fail on the number of tracks or on the asset, not on the shape.
    return scene::SceneAudioProjection::storageValue(track);
}

std::optional<DomainCode> failureCode(const SceneDocument& document) {
    try {
        // validate reports by throwing, so nullopt means that the document passed. Other exception
        // types are not caught and fail the test.
        WorkspaceHistoryCanonicalProjection::validate(document);
        return std::nullopt;
    } catch (const SceneDomainFailure& failure) {
        return failure.code;
    }
}

TEST(WorkspaceHistoryCanonicalProjectionTest, EverySectionAnEditorReadsIsChecked) {
    EXPECT_EQ(failureCode(validDocument()), std::nullopt);

    struct Case {
        const char* section;
        std::function<void(SceneDocument&)> breakIt;
        DomainCode expected;
    };
    const std::vector<Case> cases = {
        {"background",
         [](SceneDocument& document) {
             document = withEnvironmentMember("background", JSONValue("sunset"));
         },
         DomainCode::invalidBackground},
        {"two audio tracks",
         [](SceneDocument& document) {
             document.audioTracks.push_back(backgroundAudioEntry("audio_a"));
             document.audioTracks.push_back(backgroundAudioEntry("audio_b"));
         },
         DomainCode::invalidAudio},
        {"audio asset missing",
         [](SceneDocument& document) {
             document.audioTracks.push_back(backgroundAudioEntry("audio_missing"));
         },
         DomainCode::invalidAudio},
        {"environment",
         [](SceneDocument& document) {
             document = withEnvironmentMember("environmentPreset", JSONValue(7));
         },
         DomainCode::invalidEnvironment},
        {"two label records",
         [](SceneDocument& document) {
             // Applying the default settings writes a label record; the copy pushed next makes it
             // a duplicate, so each record is readable by itself and having two is the error.
             document = scene::SceneDirectionalLabelProjection::applying(
                 scene::SceneDirectionalLabelSettings::workspaceDefault(), document);
             document.textLayers.push_back(document.textLayers.back());
         },
         DomainCode::invalidDirectionalLabels},
        {"device appearance",
         [](SceneDocument& document) {
             document.extensionFields.set("deviceAppearance", JSONValue("shiny"));
         },
         DomainCode::invalidDeviceAppearance},
        {"devices", [](SceneDocument& document) { document.devices.push_back(JSONValue(5)); },
         DomainCode::invalidDevice},
    };
    for (const Case& testCase : cases) {
        // A fresh document for each case keeps one break from hiding behind another, since
        // validation stops at the first failing section.
        SceneDocument document = validDocument();
        testCase.breakIt(document);
        EXPECT_EQ(failureCode(document), testCase.expected) << testCase.section;
    }

    // The first section in order decides: the background before the devices.
    SceneDocument both = withEnvironmentMember("background", JSONValue("sunset"));
    both.devices.push_back(JSONValue(5));
    EXPECT_EQ(failureCode(both), DomainCode::invalidBackground);
}

// A restorer that writes nothing and answers as the repository would.
class EchoRestorer : public repository::SceneHistoryRestoring {
public:
    repository::SceneHistoryRestoreCommit restoreSceneHistory(
        const repository::RestoreSceneHistoryRequest& request, std::stop_token) override {
        SceneDocument committed = request.targetDocument;
        // Each restore is a new commit on top of the expected revision: undoing from revision 2
        // gives revision 3, although the target snapshot carries revision 1.
        committed.revision = request.expectedRevision + 1;
        current = committed;
        return {request.projectID, request.expectedRevision, request.requestID, true, committed};
    }
    // Starts at revision 2 to match the newest journal entry. The model and the step read their
    // current document from here, so it plays the part of the workspace's store.
    SceneDocument current = validDocument(2);
};

class CountingEditor : public WorkspaceEditor {
public:
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::camera; }
    // Accepts everything, so the refusal in the test below has to come from the canonical
    // projection and not from the editor.
    void validateCanonical(const SceneDocument&) const override {}
    void reloadFromCanonical() override { ++reloads; }
    bool hasUnsavedEdits() const override { return false; }
    void adoptOutsideWrite() override { reloadFromCanonical(); }
    void flushPendingChanges(std::function<void()> done) override { done(); }
    int reloads = 0;
};

// Undo back to a snapshot that an editor could not read: no editor reloads. The interactive path
// shows the model's internal failure; automation gets the projection's failure itself.
TEST(WorkspaceHistoryCanonicalProjectionTest, UnreadableRestoredDocumentReloadsNoEditor) {
    ensureWorkspaceTestApplication();
    SceneDocument broken = withEnvironmentMember("environmentPreset", JSONValue(7));
    broken.revision = 1;
    // The unreadable document becomes the baseline, and the valid one recorded next is the current
    // entry. One undo therefore leads to the broken snapshot and one redo leads away from it.
    SceneHistoryJournal journal(broken, 100, 33554432);
    journal.record({"req-2", repository::SceneHistoryAction{"canvas"}, validDocument(2)});

    EchoRestorer restorer;
    auto navigate = std::make_shared<const NavigateSceneHistoryUseCase>(journal, restorer);
    auto step = std::make_shared<NavigateWorkspaceHistoryStepUseCase>(
        journal, *navigate, [&restorer] { return restorer.current; });
    WorkspaceMutationIntentQueue queue;
    CountingEditor camera;
    WorkspaceEditorRegistry editors;
    editors.add(camera);
    WorkspaceHistoryModel model(
        kProjectionProject, journal, navigate, step, queue,
        [&restorer] { return restorer.current.revision; },
        WorkspaceSessionHistoryFactory::reloadCanonical(editors));
    // Tries up to 5000 rounds of at least one millisecond, then returns the condition's last
    // value, so a hang ends as a failed assertion.
    const auto pumpUntil = [](const std::function<bool()>& condition) {
        for (int round = 0; round < 5000 && !condition(); ++round) {
            pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    };

    model.undo();
    ASSERT_TRUE(pumpUntil([&] { return !model.isProcessing(); }));
    EXPECT_EQ(camera.reloads, 0);
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(*model.failure(), WorkspaceHistoryModel::internalFailure());
    // The restore itself succeeded, so the journal has moved to the baseline and the model must
    // show that move, even though the reload was refused.
    EXPECT_EQ(model.state(), journal.state());

    // Back to the readable entry, then the automation step back to the broken one.
    model.setFailure(std::nullopt);
    // Redo works because the failed undo still moved the journal. The restorer has gone from
    // revision 2 to 3 and now reaches 4, which is the expected revision of the automation step
    // below.
    model.redo();
    ASSERT_TRUE(pumpUntil([&] { return !model.isProcessing(); }));
    EXPECT_EQ(camera.reloads, 1);
    std::optional<support::Outcome<NavigateWorkspaceHistoryStepResult>> outcome;
    model.navigateForAutomation(
        {kProjectionProject, restorer.current.revision, "step-1",
         scene::SceneOperationAuthor::automation, WorkspaceHistoryStepDirection::undo},
        [&](auto result) { outcome = std::move(result); });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->succeeded());
    try {
        std::rethrow_exception(outcome->failure());
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, DomainCode::invalidEnvironment);
    }
    // Still the single reload from the redo: the automation step was refused before it reached the
    // editor.
    EXPECT_EQ(camera.reloads, 1);
    EXPECT_FALSE(model.failure());
}

}  // namespace
}  // namespace mirel::workspace

/*
 * Checks how the label editor reconciles what the person is typing or dragging with labels another
 * program writes to the project. The first test fills a row of callbacks for the shared table;
 * they work together through two captured variables, the person's latest text and levitation,
 * which the edits set and the disk checks read. The second drives the model directly: a preview,
 * an outside write and its adoption, then a preview back to the starting text and a commit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Labels/LabelsTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDirectionalLabelProjection;
using scene::SceneDirectionalLabelSlot;
using testing::LabelsTestWorkspace;

// The person types the top label, or drags the levitation field, while another program writes the
// bottom label (another field) or the top label (the same field).
TEST(LabelsOutsideWriteTest, AnOutsideWriteOfTheLabelsIsMergedWithTheTypedTextOrTheDrag) {
    std::unique_ptr<LabelsTestWorkspace> workspace;
    // The person's latest values. They live outside the row builder because the row's callbacks
    // run after it has returned.
    std::string text;
    double levitation = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<LabelsTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->labels();
            // Read again from each new workspace, so that a value entered in an earlier run is not
            // expected on this one's disk. Until a drag, `levitation` stays the project's starting
            // value.
            text = model.settings().text(SceneDirectionalLabelSlot::top);
            levitation = model.settings().levitation;
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            // Typed, then committed (Escape).
            row.edit = [&model, &text](int step) {
                // Step 2 gives "Mine2", kept so that later disk checks compare with the text of
                // the latest edit.
                text = "Mine" + std::to_string(step);
                model.previewText(text, SceneDirectionalLabelSlot::top);
                model.commitInteraction();
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library,
                                               LabelsTestWorkspace::kProject);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, LabelsTestWorkspace::kProject,
                    [sameField](scene::SceneDocument document) {
                        auto labels = SceneDirectionalLabelProjection::settings(document);
                        labels.setText("Theirs", sameField ? SceneDirectionalLabelSlot::top
                                                           : SceneDirectionalLabelSlot::bottom);
                        return SceneDirectionalLabelProjection::applying(labels, document);
                    });
            };
            row.settled = [&](bool sameField) {
                const auto onDisk = workspace->labelsOnDisk();
                // Editor and disk have to agree first: the right value on disk does not count as
                // settled while the editor shows something else.
                if (!(workspace->labels().settings() == onDisk))
                    return false;
                // On the same field the other writer's text has to stand. On another field both
                // do: the person's top label, "Theirs" at the bottom, and the levitation that
                // neither of them changed.
                if (sameField)
                    return onDisk.text(SceneDirectionalLabelSlot::top) == "Theirs";
                return onDisk.text(SceneDirectionalLabelSlot::top) == text &&
                       onDisk.levitation == levitation &&
                       onDisk.text(SceneDirectionalLabelSlot::bottom) == "Theirs";
            };
            row.failureMessage = [&]() -> std::optional<std::string> {
                const auto& failure = workspace->labels().failure();
                return failure ? std::optional(failure->message) : std::nullopt;
            };
            row.editOnDisk = [&] {
                // Asks the disk alone, whatever the editor shows at that moment.
                return workspace->labelsOnDisk().text(SceneDirectionalLabelSlot::top) == text;
            };
            // The levitation field scrubbed as its slider does: previews, then the commit.
            row.dragTo = [&model, &levitation](int step) {
                // Step 3 gives 13. Steps have to stay clear of 32, where the person's value would
                // equal the other writer's 42.
                levitation = 10 + step;
                model.previewSettings(
                    [value = levitation](scene::SceneDirectionalLabelSettings& settings) {
                        settings.levitation = value;
                    });
            };
            row.endDrag = [&model] { model.commitInteraction(); };
            // The other writer sets the levitation too, or the bottom text.
            row.writeOutsideOfTheDrag = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, LabelsTestWorkspace::kProject,
                    [sameField](scene::SceneDocument document) {
                        auto labels = SceneDirectionalLabelProjection::settings(document);
                        if (sameField)
                            labels.levitation = 42;
                        else
                            labels.setText("Theirs", SceneDirectionalLabelSlot::bottom);
                        return SceneDirectionalLabelProjection::applying(labels, document);
                    });
            };
            row.settledAfterTheDrag = [&](bool sameField) {
                const auto onDisk = workspace->labelsOnDisk();
                if (!(workspace->labels().settings() == onDisk))
                    return false;
                // With both on the levitation, the other writer's 42 is kept; otherwise the
                // dragged value and the bottom "Theirs" have to stand together.
                if (sameField)
                    return onDisk.levitation == 42;
                return onDisk.levitation == levitation &&
                       onDisk.text(SceneDirectionalLabelSlot::bottom) == "Theirs";
            };
            return row;
        },
        [&] { workspace.reset(); });
}

// Text typed and deleted back to what the slot held, while the other writer's write of that slot
// and of the other one is adopted: nothing is saved and the editor shows the project's labels, not
// the text the typing began on.
TEST(LabelsOutsideWriteTest, TypingTakenBackAfterAnAdoptionShowsTheAdoptedLabels) {
    LabelsTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.labels();
    const std::int64_t stored = workspace.session->documentStore().revision();
    // A copy, since the model's own text changes with the preview below.
    const std::string began = model.settings().text(SceneDirectionalLabelSlot::top);
    // Nothing is committed yet, so the outside write arrives while the typing is still open.
    model.previewText(began + "x", SceneDirectionalLabelSlot::top);
    testing::writeDocumentOutside(
        workspace.library, LabelsTestWorkspace::kProject, [](scene::SceneDocument document) {
            auto labels = SceneDirectionalLabelProjection::settings(document);
            // The slot being typed in is written too, so that the project's top label differs from
            // `began` and the comparison with the disk can tell the two apart.
            labels.setText("Theirs", SceneDirectionalLabelSlot::top);
            labels.setText("Theirs", SceneDirectionalLabelSlot::bottom);
            return SceneDirectionalLabelProjection::applying(labels, document);
        });
    // Waits for the store and the model: the revision shows that the store has moved on, and the
    // bottom label, which the person has not touched, shows that the editor took the write. The
    // top label is not asked, being in the middle of an edit.
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.session->documentStore().revision() > stored &&
               model.settings().text(SceneDirectionalLabelSlot::bottom) == "Theirs";
    }));
    // This equals the text the typing began on but not the "Theirs" now in the project. A commit
    // that saw a change here would write `began` over the other writer's text.
    model.previewText(began, SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    // If the commit did start a save, it has to finish here, or the checks below could pass before
    // it reached the store.
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.hasUnsavedEdits());
    EXPECT_EQ(model.settings(), workspace.labelsOnDisk());
    // The one added revision is the other writer's: from 5 its write makes 6, and a save of the
    // person's text would have made 7.
    EXPECT_EQ(workspace.session->documentStore().revision(), stored + 1)
        << "typing taken back saves nothing";
}

}  // namespace
}  // namespace mirel::workspace

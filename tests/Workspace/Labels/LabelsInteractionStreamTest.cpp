/*
 * Drives the label editor through two interactions, a typed top label and a levitation drag, each
 * competing with writes another program makes to the same project. One builder opens a new
 * workspace and packs both into a row of callbacks; the two tests hand that builder to the
 * runners, which show, commit, write outside and check documents through it. Expected values are
 * computed from a step or a count, so a check recomputes them instead of remembering them. The
 * callbacks reach into the workspace the test owns and are usable only until it is reset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Workspace/InteractionStreamTable.h"
#include "Workspace/Labels/LabelsTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"

namespace mirel::workspace {
namespace {

using scene::SceneDirectionalLabelProjection;
using scene::SceneDirectionalLabelSlot;
using scene::SceneDocument;
using testing::LabelsTestWorkspace;

// Step 3 gives "Mine3" and the other writer's count 3 gives "Theirs3", so a text found in a
// document tells both who wrote it and which of the writes it was.
std::string personsText(int step) {
    return "Mine" + std::to_string(step);
}
std::string theirText(int count) {
    return "Theirs" + std::to_string(count);
}
double personsLevitation(int step) {
    return 10 + step;
}
// Count 3 gives 41.5. Small multiples of a half are exact in a double, so the checks compare with
// == and need no tolerance.
double theirLevitation(int count) {
    return 40 + 0.5 * count;
}

// The labels: the top label's text typed and committed (Escape), or the levitation dragged on its
// slider, while another program writes that field too or the bottom label's text. The labels
// have no canvas drag here: their position on the canvas is the timeline's row.
testing::StreamTableRow labelsStreamRow(std::unique_ptr<LabelsTestWorkspace>& workspace) {
    // `workspace` refers to the test's own pointer, so the callbacks that capture it by reference
    // still reach it after this function has returned.
    workspace = std::make_unique<LabelsTestWorkspace>();
    // EXPECT and not ASSERT, which needs a function returning void.
    EXPECT_TRUE(workspace->settle());
    WorkspaceLabelsModel& model = workspace->labels();
    testing::StreamTableRow row;
    row.session = workspace->session.get();
    row.editor = &model;
    row.documentOnDisk = [&] {
        return workspace->library.documentOnDisk(LabelsTestWorkspace::kProject);
    };
    row.showsTheProject = [&] {
        return workspace->labels().settings() == workspace->labelsOnDisk();
    };
    row.failureMessage = [&]() -> std::optional<std::string> {
        const auto& failure = workspace->labels().failure();
        return failure ? std::optional(failure->message) : std::nullopt;
    };
    // The bottom label is the "other field" of both interactions, so they share this check.
    const auto bottomIs = [](const SceneDocument& document, int count) {
        return SceneDirectionalLabelProjection::settings(document).text(
                   SceneDirectionalLabelSlot::bottom) == theirText(count);
    };
    // Both `writeOutside` callbacks hold a copy of this, as the local itself is gone once the row
    // is returned.
    const auto write =
        [&](const std::function<void(scene::SceneDirectionalLabelSettings&)>& change) {
            return testing::writeDocumentOutside(
                workspace->library, LabelsTestWorkspace::kProject,
                [&change](SceneDocument document) {
                    // Starts from the labels of the document being rewritten and applies them back
                    // with one change, so the label fields `change` leaves alone keep what that
                    // document held.
                    auto labels = SceneDirectionalLabelProjection::settings(document);
                    change(labels);
                    return SceneDirectionalLabelProjection::applying(labels, document);
                });
        };
    row.interactions.push_back({
        .name = "the top label typed and committed",
        .typed = true,
        .show =
            [&model](int step) {
                model.previewText(personsText(step), SceneDirectionalLabelSlot::top);
            },
        .commit = [&model] { model.commitInteraction(); },
        .holdsPersonValue =
            [](const SceneDocument& document, int step) {
                return SceneDirectionalLabelProjection::settings(document).text(
                           SceneDirectionalLabelSlot::top) == personsText(step);
            },
        .writeOutside =
            [write](int count, bool sameField) {
                return write([&](scene::SceneDirectionalLabelSettings& labels) {
                    labels.setText(theirText(count), sameField ? SceneDirectionalLabelSlot::top
                                                               : SceneDirectionalLabelSlot::bottom);
                });
            },
        .holdsOutsideValue =
            [bottomIs](const SceneDocument& document, int count, bool sameField) {
                if (!sameField)
                    return bottomIs(document, count);
                return SceneDirectionalLabelProjection::settings(document).text(
                           SceneDirectionalLabelSlot::top) == theirText(count);
            },
    });
    row.interactions.push_back({
        .name = "a levitation slider drag",
        .typed = false,
        .show =
            [&model](int step) {
                // The number is copied into the inner callback, which therefore does not depend on
                // `step` once this call is over.
                model.previewSettings([value = personsLevitation(step)](
                                          scene::SceneDirectionalLabelSettings& settings) {
                    settings.levitation = value;
                });
            },
        .commit = [&model] { model.commitInteraction(); },
        .holdsPersonValue =
            [](const SceneDocument& document, int step) {
                return SceneDirectionalLabelProjection::settings(document).levitation ==
                       personsLevitation(step);
            },
        .writeOutside =
            [write](int count, bool sameField) {
                return write([&](scene::SceneDirectionalLabelSettings& labels) {
                    // For count 2 the same field becomes 41; otherwise the bottom label becomes
                    // "Theirs2", which the drag does not touch.
                    if (sameField)
                        labels.levitation = theirLevitation(count);
                    else
                        labels.setText(theirText(count), SceneDirectionalLabelSlot::bottom);
                });
            },
        .holdsOutsideValue =
            [bottomIs](const SceneDocument& document, int count, bool sameField) {
                if (!sameField)
                    return bottomIs(document, count);
                return SceneDirectionalLabelProjection::settings(document).levitation ==
                       theirLevitation(count);
            },
    });
    return row;
}

// The labels against every case of the table.
TEST(LabelsInteractionStreamTest, TheTextTypedOrTheLevitationDraggedKeepsBothWritersValues) {
    std::unique_ptr<LabelsTestWorkspace> workspace;
    // The pointer is declared ahead of this call so that it outlives the rows: each call of the
    // first callback opens a new workspace, and the second destroys it, which runs the fixture's
    // closing steps.
    testing::runInteractionStreamTable([&] { return labelsStreamRow(workspace); },
                                       [&] { workspace.reset(); });
}

// The top label typed every 700 ms of a simulated clock while the other writer writes the bottom
// label, or the top one, every 200 ms for 10 s: each value is in the store within a second or
// told, and none of the other writer's is overwritten.
TEST(LabelsInteractionStreamTest, TypedLabelsLandWithinASecondWhileTheOtherWriterWritesEvery200ms) {
    std::unique_ptr<LabelsTestWorkspace> workspace;
    // The row is the one used above, drag included; its `typed` flag is what marks the top label
    // as the interaction to run on the clock.
    testing::runInteractionStreamClock([&] { return labelsStreamRow(workspace); },
                                       [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::workspace

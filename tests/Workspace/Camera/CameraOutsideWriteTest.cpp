#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Camera/CameraTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraSettings;
using scene::SceneDocument;
using testing::CameraTestWorkspace;

// The person drags the contrast while another program changes the saturation (another field) or
// the contrast (the same field).
TEST(CameraOutsideWriteTest, AnOutsideWriteOfTheCameraIsMergedWithThePersonsContrast) {
    std::unique_ptr<CameraTestWorkspace> workspace;
    double contrast = 0;
    std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<CameraTestWorkspace>();
            EXPECT_TRUE(testing::waitUntil([&] { return workspace->idle(); }));
            auto& model = workspace->camera->model();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &contrast](int step) {
                contrast = 0.4 + 0.001 * step;
                const auto edit = model.beginInspectorEdit();
                model.preview(&edit, [c = contrast](SceneCameraSettings& s) {
                    s.imageAdjustments.contrast = c;
                });
                model.commit(&edit);
            };
            row.adopt =
                testing::adoptFromDisk(*workspace->session, workspace->library, "project_camera");
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, "project_camera", [sameField](SceneDocument document) {
                        auto camera = scene::SceneCameraProjection::settings(document);
                        if (sameField)
                            camera.imageAdjustments.contrast = 0.9;
                        else
                            camera.imageAdjustments.saturation = 0.25;
                        return scene::SceneCameraProjection::applying(camera, document);
                    });
            };
            row.settled = [&](bool sameField) {
                const auto onDisk = workspace->cameraOnDisk();
                if (!(workspace->camera->model().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.imageAdjustments.contrast == 0.9;
                return onDisk.imageAdjustments.contrast == contrast &&
                       onDisk.imageAdjustments.saturation == 0.25;
            };
            row.failureMessage = [&]() -> std::optional<std::string> {
                if (const auto& failure = workspace->camera->model().failure())
                    return failure->message;
                return std::nullopt;
            };
            row.editOnDisk = [&] {
                return workspace->cameraOnDisk().imageAdjustments.contrast == contrast;
            };
            // The contrast slider of the inspector, one session from press to release.
            row.dragTo = [&model, &contrast, &slider](int step) {
                if (step == 0)
                    slider = model.beginInspectorEdit();
                contrast = 0.5 + 0.1 * step;
                model.preview(&*slider, [c = contrast](SceneCameraSettings& s) {
                    s.imageAdjustments.contrast = c;
                });
            };
            row.endDrag = [&model, &slider] { model.commit(&*slider); };
            return row;
        },
        [&] { workspace.reset(); });
}

// The other writer's camera write: the saturation (another field than the person's) or the
// vignette and the orbit (what the person's slider and drag change).
void writeCameraOutside(const CameraTestWorkspace& workspace, bool sameField) {
    testing::writeDocumentOutside(
        workspace.library, "project_camera", [sameField](SceneDocument document) {
            auto camera = scene::SceneCameraProjection::settings(document);
            if (sameField) {
                camera.imageAdjustments.vignetteIntensity = 0.9;
                camera.rig.orbitRotationDegrees.y = 33;
            } else {
                camera.imageAdjustments.saturation = 0.25;
            }
            return scene::SceneCameraProjection::applying(camera, document);
        });
}

// An interaction carries as its base the camera the person saw when it began, whatever the
// workspace adopted meanwhile: a vignette slider drag and an orbit drag on the canvas, with the
// other writer's write adopted while the interaction runs, or landing while an earlier save of the
// person waits and adopted before the interaction begins. Another field the other writer changed
// stands; the same field keeps the other writer's value and the person is told.
TEST(CameraOutsideWriteTest, AnInteractionSpanningAnAdoptionWritesOnlyWhatThePersonChanged) {
    enum class Interaction { sliderDrag, canvasDrag };
    enum class Timing { adoptedDuringTheInteraction, adoptedWhileAnEarlierSaveWaits };
    for (const Interaction interaction : {Interaction::sliderDrag, Interaction::canvasDrag}) {
        for (const Timing timing :
             {Timing::adoptedDuringTheInteraction, Timing::adoptedWhileAnEarlierSaveWaits}) {
            for (const bool sameField : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << (interaction == Interaction::sliderDrag ? "slider" : "canvas")
                             << (timing == Timing::adoptedDuringTheInteraction
                                     ? ", adopted during it"
                                     : ", adopted while a save waits")
                             << (sameField ? ", same field" : ", other field"));
                CameraTestWorkspace workspace;
                ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
                auto& model = workspace.camera->model();
                const SceneCameraSettings before = model.settings();
                std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
                // One step of the interaction; the first begins it.
                const auto step = [&](double amount) {
                    if (interaction == Interaction::sliderDrag) {
                        if (!slider)
                            slider = model.beginInspectorEdit();
                        model.preview(&*slider, [amount](SceneCameraSettings& s) {
                            s.imageAdjustments.vignetteIntensity = 1 - amount;
                        });
                    } else {
                        model.previewInteraction(CanvasInteractionKind::orbit,
                                                 QSizeF(100 * amount, 0), QSizeF(400, 400));
                    }
                };
                const auto end = [&] {
                    if (interaction == Interaction::sliderDrag)
                        model.commit(&*slider);
                    else
                        model.endInteraction(CanvasInteractionKind::orbit);
                };
                const std::int64_t stored = workspace.session->documentStore().revision();
                if (timing == Timing::adoptedDuringTheInteraction) {
                    step(0.2);
                    writeCameraOutside(workspace, sameField);
                    // The package watch adopts the write while the interaction runs.
                    ASSERT_TRUE(testing::waitUntil(
                        [&] { return workspace.session->documentStore().revision() > stored; }));
                    step(0.4);
                    end();
                } else {
                    // An earlier save (the contrast) waits for the turn while the write is
                    // adopted in it, as the synchronisation does.
                    auto& queue = workspace.session->mutationQueue();
                    std::optional<WorkspaceMutationTurn> heldTurn;
                    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
                        heldTurn = std::move(turn);
                    });
                    ASSERT_TRUE(testing::waitUntil([&] { return heldTurn.has_value(); }));
                    const auto contrast = model.beginInspectorEdit();
                    model.preview(&contrast, [](SceneCameraSettings& s) {
                        s.imageAdjustments.contrast = 0.45;
                    });
                    model.commit(&contrast);
                    writeCameraOutside(workspace, sameField);
                    workspace.session->documentStore().synchronizeCanonical(
                        workspace.library.documentOnDisk("project_camera"));
                    model.reloadAfterOutsideWrite();
                    heldTurn->release();
                    step(0.2);
                    step(0.4);
                    end();
                }
                ASSERT_TRUE(testing::waitUntil([&] {
                    return workspace.idle() && !model.hasUnsavedEdits() &&
                           model.settings() == workspace.cameraOnDisk();
                }));
                const SceneCameraSettings onDisk = workspace.cameraOnDisk();
                const bool slid = interaction == Interaction::sliderDrag;
                if (sameField) {
                    if (slid) {
                        EXPECT_EQ(onDisk.imageAdjustments.vignetteIntensity, 0.9);
                    } else {
                        EXPECT_EQ(onDisk.rig.orbitRotationDegrees.y, 33);
                    }
                    ASSERT_TRUE(model.failure());
                } else {
                    EXPECT_EQ(onDisk.imageAdjustments.saturation, 0.25)
                        << "the other writer's saturation was put back";
                    if (slid) {
                        EXPECT_DOUBLE_EQ(onDisk.imageAdjustments.vignetteIntensity, 0.6);
                    } else {
                        EXPECT_NE(onDisk.rig.orbitRotationDegrees, before.rig.orbitRotationDegrees);
                    }
                    EXPECT_FALSE(model.failure()) << model.failure()->message;
                }
                if (timing == Timing::adoptedWhileAnEarlierSaveWaits) {
                    EXPECT_EQ(onDisk.imageAdjustments.contrast, 0.45);
                }
            }
        }
    }
}

// Another program writes the camera's saturation over and over while the person types contrast
// values, and the workspace adopts none of its writes (as when every adoption takes longer than
// the writer's pause): each value is built inside its own transaction on the camera as the writer
// left it, so it lands while the writer still writes, with the writer's saturation in the very
// revision it committed. A contrast the writer changed too keeps the writer's, and the person is
// told.
TEST(CameraOutsideWriteTest, UpdatesLandWhileAnOutsideWriterKeepsWritingUnadopted) {
    CameraTestWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.camera->model();
    const double openedSaturation = model.settings().imageAdjustments.saturation;
    const auto setContrast = [&model](double contrast) {
        const auto edit = model.beginInspectorEdit();
        model.preview(
            &edit, [contrast](SceneCameraSettings& s) { s.imageAdjustments.contrast = contrast; });
        model.commit(&edit);
    };
    {
        testing::OutsideWriteStream stream(std::chrono::milliseconds(20), [&](int count) {
            testing::writeDocumentOutside(
                workspace.library, "project_camera", [count](SceneDocument document) {
                    auto camera = scene::SceneCameraProjection::settings(document);
                    camera.imageAdjustments.saturation = 0.2 + 0.001 * (count % 500);
                    return scene::SceneCameraProjection::applying(camera, document);
                });
            return true;
        });
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(::testing::Message() << "value " << step);
            const std::size_t writes = stream.taken().size();
            ASSERT_TRUE(testing::waitUntil([&] { return stream.taken().size() > writes; }));
            const std::int64_t storeBefore = workspace.session->documentStore().revision();
            const double contrast = 0.4 + 0.01 * step;
            setContrast(contrast);
            // Lands while the stream still writes: the stream runs until the test ends it.
            ASSERT_TRUE(testing::waitUntil([&] {
                return workspace.session->documentStore().revision() > storeBefore &&
                       workspace.idle();
            }));
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            const auto committed = scene::SceneCameraProjection::settings(
                workspace.session->documentStore().document());
            EXPECT_EQ(committed.imageAdjustments.contrast, contrast);
            EXPECT_NE(committed.imageAdjustments.saturation, openedSaturation);
        }
    }
    testing::writeDocumentOutside(workspace.library, "project_camera", [](SceneDocument document) {
        auto camera = scene::SceneCameraProjection::settings(document);
        camera.imageAdjustments.contrast = 0.9;
        return scene::SceneCameraProjection::applying(camera, document);
    });
    setContrast(0.5);
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle() && model.failure(); }));
    EXPECT_EQ(workspace.cameraOnDisk().imageAdjustments.contrast, 0.9);
    EXPECT_EQ(model.failure()->message,
              changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
}

// An orbit drag the person lets go without saving (Escape) after the other writer's write of the
// orbit and the saturation was adopted shows the camera as the other writer left it, not the
// orbit the drag began on, and saves nothing.
TEST(CameraOutsideWriteTest, ACancelledDragAfterAnAdoptionShowsTheAdoptedCamera) {
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "the other writer changed the orbit" : "another field");
        CameraTestWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        auto& model = workspace.camera->model();
        const std::int64_t stored = workspace.session->documentStore().revision();
        model.previewInteraction(CanvasInteractionKind::orbit, QSizeF(20, 0), QSizeF(400, 400));
        writeCameraOutside(workspace, sameField);
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > stored &&
                   model.settings().imageAdjustments == workspace.cameraOnDisk().imageAdjustments;
        }));
        model.previewInteraction(CanvasInteractionKind::orbit, QSizeF(40, 0), QSizeF(400, 400));
        model.cancelInteraction();
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        EXPECT_FALSE(model.hasUnsavedEdits());
        const SceneCameraSettings shown = model.settings();
        const SceneCameraSettings onDisk = workspace.cameraOnDisk();
        EXPECT_EQ(shown.rig.orbitRotationDegrees, onDisk.rig.orbitRotationDegrees);
        EXPECT_EQ(shown.imageAdjustments, onDisk.imageAdjustments);
        EXPECT_EQ(shown, onDisk);
        EXPECT_EQ(workspace.revisionOnDisk(), stored + 1) << "a cancelled drag saves nothing";
    }
}

// A canvas drag taken back to where it began after the other writer's write of what it moves (and
// of the vignette) was adopted mid-drag: let go, nothing is saved, and the model shows the camera
// the project holds, not the one the drag began on.
TEST(CameraOutsideWriteTest, ACanvasDragTakenBackAfterAnAdoptionShowsTheAdoptedCamera) {
    struct Case {
        const char* name;
        CanvasInteractionKind kind;
        std::function<void(SceneCameraSettings&)> write;
    };
    const std::vector<Case> cases{
        {"orbit", CanvasInteractionKind::orbit,
         [](SceneCameraSettings& c) { c.rig.orbitRotationDegrees.y = 33; }},
        {"pan", CanvasInteractionKind::pan,
         [](SceneCameraSettings& c) { c.rig.cameraLocalPosition.x = 0.3; }},
        {"dolly", CanvasInteractionKind::dolly,
         [](SceneCameraSettings& c) { c.rig.cameraLocalPosition.z += 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraTestWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        auto& model = workspace.camera->model();
        model.previewInteraction(c.kind, QSizeF(20, 10), QSizeF(400, 400));
        testing::writeDocumentOutside(
            workspace.library, "project_camera", [&c](SceneDocument document) {
                auto camera = scene::SceneCameraProjection::settings(document);
                c.write(camera);
                camera.imageAdjustments.vignetteIntensity = 0.9;
                return scene::SceneCameraProjection::applying(camera, document);
            });
        ASSERT_TRUE(testing::waitUntil(
            [&] { return model.settings().imageAdjustments.vignetteIntensity == 0.9; }));
        const std::int64_t adopted = workspace.revisionOnDisk();
        model.previewInteraction(c.kind, QSizeF(0, 0), QSizeF(400, 400));
        model.endInteraction(c.kind);
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        EXPECT_EQ(workspace.revisionOnDisk(), adopted) << "a drag taken back saves nothing";
        EXPECT_EQ(model.settings(), workspace.cameraOnDisk());
        EXPECT_FALSE(model.failure());
    }
}

// A vignette slider taken back to the value it began on after the other writer's write of the
// vignette and the orbit was adopted saves nothing and shows the adopted camera.
TEST(CameraOutsideWriteTest, ASliderTakenBackAfterAnAdoptionShowsTheAdoptedCamera) {
    CameraTestWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    auto& model = workspace.camera->model();
    const std::int64_t stored = workspace.session->documentStore().revision();
    const double began = model.settings().imageAdjustments.vignetteIntensity;
    const auto slider = model.beginInspectorEdit();
    model.preview(&slider,
                  [](SceneCameraSettings& s) { s.imageAdjustments.vignetteIntensity = 0.5; });
    writeCameraOutside(workspace, true);
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.session->documentStore().revision() > stored &&
               model.settings().rig.orbitRotationDegrees ==
                   workspace.cameraOnDisk().rig.orbitRotationDegrees;
    }));
    model.preview(
        &slider, [began](SceneCameraSettings& s) { s.imageAdjustments.vignetteIntensity = began; });
    model.commit(&slider);
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    EXPECT_FALSE(model.hasUnsavedEdits());
    EXPECT_EQ(model.settings().imageAdjustments, workspace.cameraOnDisk().imageAdjustments);
    EXPECT_EQ(workspace.revisionOnDisk(), stored + 1) << "a slider taken back saves nothing";
}

// A contrast box session begun with the first keystroke sends its value only at the commit: the
// other writer's contrast, adopted while the person types, keeps the contrast the person saw as
// the commit's base, so the commit keeps the other writer's value and tells it; the other
// writer's saturation is no conflict and both stand.
TEST(CameraOutsideWriteTest, ATypedSessionAcrossAnAdoptionOfItsFieldTellsTheConflict) {
    for (const bool sameField : {true, false}) {
        SCOPED_TRACE(sameField ? "the contrast written" : "the saturation written");
        CameraTestWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        auto& model = workspace.camera->model();
        const std::int64_t stored = workspace.session->documentStore().revision();
        const auto edit = model.beginInspectorEdit();
        testing::writeDocumentOutside(
            workspace.library, "project_camera", [sameField](SceneDocument document) {
                auto camera = scene::SceneCameraProjection::settings(document);
                if (sameField)
                    camera.imageAdjustments.contrast = 0.9;
                else
                    camera.imageAdjustments.saturation = 0.25;
                return scene::SceneCameraProjection::applying(camera, document);
            });
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > stored &&
                   model.settings() == workspace.cameraOnDisk();
        }));
        model.preview(&edit, [](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.4; });
        model.commit(&edit);
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        const auto onDisk = workspace.cameraOnDisk();
        if (sameField) {
            EXPECT_EQ(onDisk.imageAdjustments.contrast, 0.9);
            ASSERT_TRUE(model.failure().has_value());
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        } else {
            EXPECT_EQ(onDisk.imageAdjustments.contrast, 0.4);
            EXPECT_EQ(onDisk.imageAdjustments.saturation, 0.25);
            EXPECT_FALSE(model.failure().has_value());
        }
        EXPECT_EQ(model.settings(), onDisk);
    }
}

// Two writes from outside adopted during one contrast box session, one of the contrast and one of
// the saturation, in either order: the other writer's saturation stands, its contrast is kept and
// told.
TEST(CameraOutsideWriteTest, ATypedSessionAcrossTwoAdoptionsKeepsBothWritesAndTellsTheSameField) {
    for (const bool contrastFirst : {true, false}) {
        SCOPED_TRACE(contrastFirst ? "the contrast first" : "the saturation first");
        CameraTestWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        auto& model = workspace.camera->model();
        const auto edit = model.beginInspectorEdit();
        for (const bool contrast : {contrastFirst, !contrastFirst}) {
            const std::int64_t stored = workspace.session->documentStore().revision();
            testing::writeDocumentOutside(
                workspace.library, "project_camera", [contrast](SceneDocument document) {
                    auto camera = scene::SceneCameraProjection::settings(document);
                    if (contrast)
                        camera.imageAdjustments.contrast = 0.9;
                    else
                        camera.imageAdjustments.saturation = 0.25;
                    return scene::SceneCameraProjection::applying(camera, document);
                });
            ASSERT_TRUE(testing::waitUntil([&] {
                return workspace.session->documentStore().revision() > stored &&
                       model.settings() == workspace.cameraOnDisk();
            }));
        }
        model.preview(&edit, [](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.4; });
        model.commit(&edit);
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        const auto onDisk = workspace.cameraOnDisk();
        EXPECT_EQ(onDisk.imageAdjustments.contrast, 0.9);
        EXPECT_EQ(onDisk.imageAdjustments.saturation, 0.25);
        ASSERT_TRUE(model.failure().has_value());
        EXPECT_EQ(model.failure()->message,
                  changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        EXPECT_EQ(model.settings(), onDisk);
    }
}

// A session changing the contrast and the vignette while the saturation and the vignette are
// written outside: the contrast lands, the saturation stands, the vignette keeps the other
// writer's value and is told.
TEST(CameraOutsideWriteTest, ATypedSessionOfTwoFieldsOneWrittenOutside) {
    CameraTestWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    auto& model = workspace.camera->model();
    const std::int64_t stored = workspace.session->documentStore().revision();
    const auto edit = model.beginInspectorEdit();
    testing::writeDocumentOutside(workspace.library, "project_camera", [](SceneDocument document) {
        auto camera = scene::SceneCameraProjection::settings(document);
        camera.imageAdjustments.saturation = 0.25;
        camera.imageAdjustments.vignettePower = 0.6;
        return scene::SceneCameraProjection::applying(camera, document);
    });
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.session->documentStore().revision() > stored &&
               model.settings() == workspace.cameraOnDisk();
    }));
    model.preview(&edit, [](SceneCameraSettings& s) {
        s.imageAdjustments.contrast = 0.4;
        s.imageAdjustments.vignettePower = 0.3;
    });
    model.commit(&edit);
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    const auto onDisk = workspace.cameraOnDisk();
    EXPECT_EQ(onDisk.imageAdjustments.contrast, 0.4);
    EXPECT_EQ(onDisk.imageAdjustments.saturation, 0.25);
    EXPECT_EQ(onDisk.imageAdjustments.vignettePower, 0.6);
    EXPECT_TRUE(model.failure().has_value());
    EXPECT_EQ(model.settings(), onDisk);
}

// Two writes from outside in a row, not adopted, the first changing the contrast, the second the
// saturation, then the person's contrast: the contrast keeps the other writer's value and the
// person is told, naming the writer only when both writes are of it; by the agent and then by
// Mirel in another window, neither is named (the latest writer did not change the contrast).
TEST(CameraOutsideWriteTest, AConflictNamesTheWriterOnlyWhenEveryWriteInBetweenIsItsOwn) {
    using enum WorkspaceOutsideWriter;
    struct Case {
        WorkspaceOutsideWriter first;
        WorkspaceOutsideWriter second;
        WorkspaceOutsideWriter named;
    };
    for (const Case c : {Case{agent, otherWindow, undetermined}, Case{agent, agent, agent},
                         Case{otherWindow, otherWindow, otherWindow}}) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.first) << " then " << static_cast<int>(c.second));
        CameraTestWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.camera->model();
        const std::int64_t stored = workspace.session->documentStore().revision();
        // The journal's receipts of the two writes, as the lookup reads them.
        const std::map<std::int64_t, WorkspaceOutsideWriter> writers{{stored + 1, c.first},
                                                                     {stored + 2, c.second}};
        workspace.session->mutationQueue().setWriterOfRevision(
            [writers](std::int64_t after, std::int64_t upTo) {
                std::optional<WorkspaceOutsideWriter> one;
                for (std::int64_t revision = after + 1; revision <= upTo; ++revision) {
                    const auto found = writers.find(revision);
                    const auto writer = found == writers.end() ? unknown : found->second;
                    if (one && *one != writer)
                        return undetermined;
                    one = writer;
                }
                return one.value_or(unknown);
            });
        const auto edit = model.beginInspectorEdit();
        model.preview(&edit, [](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.4; });
        for (const bool contrast : {true, false})
            testing::writeDocumentOutside(
                workspace.library, "project_camera", [contrast](SceneDocument document) {
                    auto camera = scene::SceneCameraProjection::settings(document);
                    if (contrast)
                        camera.imageAdjustments.contrast = 0.9;
                    else
                        camera.imageAdjustments.saturation = 0.25;
                    return scene::SceneCameraProjection::applying(camera, document);
                });
        ASSERT_EQ(workspace.revisionOnDisk(), stored + 2);
        model.commit(&edit);
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle() && model.failure(); }));
        EXPECT_EQ(model.failure()->message, changedAlsoByFailure(c.named).message);
        EXPECT_EQ(workspace.cameraOnDisk().imageAdjustments.contrast, 0.9);
        EXPECT_EQ(workspace.cameraOnDisk().imageAdjustments.saturation, 0.25);
    }
}

// A camera reset or focus-blur switch while another program's write is on disk but not adopted:
// made on that write inside its own transaction where the write left what it writes alone (the
// canvas for both, the saturation for the switch); refused where the write changed it (the camera
// for a reset, the focus blur for the switch), the other writer's value kept, and told as a
// setting the writer of that revision (here the agent) changed too.
TEST(CameraOutsideWriteTest, AResetOrFocusBlurSwitchLandsOnAnUnadoptedWriteUnlessItConflicts) {
    enum class Pass { reset, focusBlur };
    enum class Outside { canvas, saturation, focusDistance };
    struct Case {
        Pass pass;
        Outside outside;
        bool conflicts;
    };
    for (const Case c :
         {Case{Pass::reset, Outside::canvas, false}, Case{Pass::reset, Outside::saturation, true},
          Case{Pass::focusBlur, Outside::canvas, false},
          Case{Pass::focusBlur, Outside::saturation, false},
          Case{Pass::focusBlur, Outside::focusDistance, true}}) {
        SCOPED_TRACE(::testing::Message() << "pass " << static_cast<int>(c.pass) << ", outside "
                                          << static_cast<int>(c.outside));
        CameraTestWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.camera->model();
        if (c.pass == Pass::reset) {
            // Something for the reset to undo.
            const auto edit = model.beginInspectorEdit();
            model.preview(&edit, [](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.3; });
            model.commit(&edit);
            ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
            ASSERT_EQ(workspace.cameraOnDisk().imageAdjustments.contrast, 0.3);
        }
        const std::int64_t storeBefore = workspace.session->documentStore().revision();
        // The outside write's receipt names the agent; any other revision names nobody.
        const std::int64_t outsideRevision = workspace.revisionOnDisk() + 1;
        workspace.session->mutationQueue().setWriterOfRevision(
            [outsideRevision](std::int64_t after, std::int64_t upTo) {
                return after == outsideRevision - 1 && upTo == outsideRevision
                           ? WorkspaceOutsideWriter::agent
                           : WorkspaceOutsideWriter::unknown;
            });
        testing::writeDocumentOutside(
            workspace.library, "project_camera", [&](SceneDocument document) {
                if (c.outside == Outside::canvas) {
                    document.canvas.duration = 8;
                    return document;
                }
                auto camera = scene::SceneCameraProjection::settings(document);
                if (c.outside == Outside::saturation)
                    camera.imageAdjustments.saturation = 0.25;
                else
                    camera.lensEffects.focusBlur.focusDistance = 7;
                return scene::SceneCameraProjection::applying(camera, document);
            });
        if (c.pass == Pass::reset)
            model.reset();
        else
            model.setFocusBlurEnabled(true);
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.idle() &&
                   (c.conflicts ? model.failure().has_value()
                                : workspace.session->documentStore().revision() > storeBefore);
        }));
        const SceneDocument onDisk = workspace.session->documentStore().document();
        const auto camera = workspace.cameraOnDisk();
        if (c.conflicts) {
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::agent).message);
            if (c.outside == Outside::saturation)
                EXPECT_EQ(camera.imageAdjustments.saturation, 0.25);
            else
                EXPECT_EQ(camera.lensEffects.focusBlur.focusDistance, 7);
            continue;
        }
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        EXPECT_EQ(onDisk.revision, storeBefore + 2);
        if (c.outside == Outside::canvas)
            EXPECT_EQ(onDisk.canvas.duration, 8);
        else
            EXPECT_EQ(camera.imageAdjustments.saturation, 0.25);
        if (c.pass == Pass::reset)
            EXPECT_NE(camera.imageAdjustments.contrast, 0.3);
        else
            EXPECT_TRUE(camera.lensEffects.focusBlur.enabled);
        // Undo takes back the person's change only, the other writer's value kept.
        auto& history = workspace.session->historyModel();
        ASSERT_TRUE(
            testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
        history.undo();
        ASSERT_TRUE(testing::waitUntil([&] {
            return !history.isProcessing() && workspace.idle() &&
                   workspace.session->documentStore().revision() > onDisk.revision;
        }));
        const SceneDocument undone = workspace.session->documentStore().document();
        const auto undoneCamera = workspace.cameraOnDisk();
        if (c.pass == Pass::reset)
            EXPECT_EQ(undoneCamera.imageAdjustments.contrast, 0.3);
        else
            EXPECT_FALSE(undoneCamera.lensEffects.focusBlur.enabled);
        if (c.outside == Outside::canvas)
            EXPECT_EQ(undone.canvas.duration, 8);
        else
            EXPECT_EQ(undoneCamera.imageAdjustments.saturation, 0.25);
    }
}

}  // namespace
}  // namespace mirel::workspace

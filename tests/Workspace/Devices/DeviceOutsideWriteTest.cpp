#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/MediaTestFiles.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::DevicesTestWorkspace;
using testing::kProjectID;

std::optional<std::string> messageOf(const std::optional<scene::ProjectOperationFailure>& failure) {
    if (!failure)
        return std::nullopt;
    return failure->message;
}

// The person types a shadow weight while another program switches clay (another field) or sets
// the shadow weight (the same field).
TEST(DeviceOutsideWriteTest, AnOutsideWriteOfTheAppearanceIsMergedWithThePersonsShadowWeight) {
    std::unique_ptr<DevicesTestWorkspace> workspace;
    double weight = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<DevicesTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->devices->appearance();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &weight](int step) {
                weight = 0.5 + 0.001 * step;
                model.applyDiscreteChange(
                    [w = weight](scene::SceneDeviceAppearanceSettings& s) { s.shadowWeight = w; });
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProjectID);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProjectID, [sameField](SceneDocument document) {
                        auto appearance =
                            scene::SceneDeviceAppearanceProjection::settings(document);
                        if (sameField)
                            appearance.shadowWeight = 0.181;
                        else
                            appearance.clayEnabled = !appearance.clayEnabled;
                        return scene::SceneDeviceAppearanceProjection::applying(appearance,
                                                                                document);
                    });
            };
            const bool clayBefore = model.settings().clayEnabled;
            row.settled = [&, clayBefore](bool sameField) {
                const auto onDisk =
                    scene::SceneDeviceAppearanceProjection::settings(workspace->documentOnDisk());
                if (!(workspace->devices->appearance().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.shadowWeight == 0.181;
                return onDisk.shadowWeight == weight && onDisk.clayEnabled != clayBefore;
            };
            row.failureMessage = [&] {
                return messageOf(workspace->devices->appearance().failure());
            };
            row.editOnDisk = [&] {
                return scene::SceneDeviceAppearanceProjection::settings(workspace->documentOnDisk())
                           .shadowWeight == weight;
            };
            row.dragTo = [&model, &weight](int step) {
                if (step == 0)
                    model.beginInteraction();
                weight = 0.7 + 0.1 * step;
                auto shown = model.settings();
                shown.shadowWeight = weight;
                model.preview(shown);
            };
            row.endDrag = [&model] { model.commitInteraction(); };
            return row;
        },
        [&] { workspace.reset(); });
}

// A shadow weight drag taken back to the weight it began on after the other writer's write of the
// weight and of clay was adopted saves nothing and shows the adopted appearance.
TEST(DeviceOutsideWriteTest, AnAppearanceDragTakenBackAfterAnAdoptionShowsTheAdoptedAppearance) {
    DevicesTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.devices->appearance();
    const std::int64_t stored = workspace.session->documentStore().revision();
    const auto onDisk = [&] {
        return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
    };
    const double began = model.settings().shadowWeight;
    model.beginInteraction();
    auto shown = model.settings();
    shown.shadowWeight = 0.7;
    model.preview(shown);
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto appearance = scene::SceneDeviceAppearanceProjection::settings(document);
        appearance.shadowWeight = 0.181;
        appearance.clayEnabled = !appearance.clayEnabled;
        return scene::SceneDeviceAppearanceProjection::applying(appearance, document);
    });
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.session->documentStore().revision() > stored &&
               model.settings().clayEnabled == onDisk().clayEnabled;
    }));
    shown = model.settings();
    shown.shadowWeight = began;
    model.preview(shown);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.hasUnsavedEdits());
    EXPECT_EQ(model.settings(), onDisk());
    EXPECT_EQ(workspace.session->documentStore().revision(), stored + 1)
        << "a drag taken back saves nothing";
}

// A shadow-weight interaction begun with no preview yet (the slider pressed, not yet moved) across
// the adoption of the other writer's weight keeps the weight the person saw as its base: the
// release keeps the other writer's weight and tells it; the other writer's clay switch is no
// conflict and both stand.
TEST(DeviceOutsideWriteTest,
     AnInteractionAcrossAnAdoptionOfItsFieldBeforeItsPreviewTellsTheConflict) {
    for (const bool sameField : {true, false}) {
        SCOPED_TRACE(sameField ? "the weight written" : "clay written");
        DevicesTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.devices->appearance();
        const std::int64_t stored = workspace.session->documentStore().revision();
        const auto onDisk = [&] {
            return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
        };
        const bool clayBefore = model.settings().clayEnabled;
        model.beginInteraction();
        testing::writeDocumentOutside(
            workspace.library, kProjectID, [sameField](SceneDocument document) {
                auto appearance = scene::SceneDeviceAppearanceProjection::settings(document);
                if (sameField)
                    appearance.shadowWeight = 0.181;
                else
                    appearance.clayEnabled = !appearance.clayEnabled;
                return scene::SceneDeviceAppearanceProjection::applying(appearance, document);
            });
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > stored &&
                   model.settings() == onDisk();
        }));
        auto shown = model.settings();
        shown.shadowWeight = 0.7;
        model.preview(shown);
        model.commitInteraction();
        ASSERT_TRUE(testing::waitUntil(
            [&] { return !model.hasUnsavedEdits() && !model.isSaving() && workspace.settle(); }));
        if (sameField) {
            EXPECT_EQ(onDisk().shadowWeight, 0.181);
            EXPECT_TRUE(model.failure().has_value());
        } else {
            EXPECT_EQ(onDisk().shadowWeight, 0.7);
            EXPECT_NE(onDisk().clayEnabled, clayBefore);
            EXPECT_FALSE(model.failure().has_value());
        }
        EXPECT_EQ(model.settings(), onDisk());
    }
}

// The same interaction across two adoptions, the weight and the clay switch, in either order: the
// other writer's clay switch stands, its weight is kept and told.
TEST(DeviceOutsideWriteTest, AnInteractionAcrossTwoAdoptionsBeforeItsPreviewTellsTheSameField) {
    for (const bool weightFirst : {true, false}) {
        SCOPED_TRACE(weightFirst ? "the weight first" : "clay first");
        DevicesTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.devices->appearance();
        const auto onDisk = [&] {
            return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
        };
        const bool clayBefore = model.settings().clayEnabled;
        model.beginInteraction();
        for (const bool weight : {weightFirst, !weightFirst}) {
            const std::int64_t stored = workspace.session->documentStore().revision();
            testing::writeDocumentOutside(
                workspace.library, kProjectID, [weight](SceneDocument document) {
                    auto appearance = scene::SceneDeviceAppearanceProjection::settings(document);
                    if (weight)
                        appearance.shadowWeight = 0.181;
                    else
                        appearance.clayEnabled = !appearance.clayEnabled;
                    return scene::SceneDeviceAppearanceProjection::applying(appearance, document);
                });
            ASSERT_TRUE(testing::waitUntil([&] {
                return workspace.session->documentStore().revision() > stored &&
                       model.settings() == onDisk();
            }));
        }
        auto shown = model.settings();
        shown.shadowWeight = 0.7;
        model.preview(shown);
        model.commitInteraction();
        ASSERT_TRUE(testing::waitUntil(
            [&] { return !model.hasUnsavedEdits() && !model.isSaving() && workspace.settle(); }));
        EXPECT_EQ(onDisk().shadowWeight, 0.181);
        EXPECT_NE(onDisk().clayEnabled, clayBefore);
        EXPECT_TRUE(model.failure().has_value());
        EXPECT_EQ(model.settings(), onDisk());
    }
}

// The person types shadow weights and drags the shadow-weight slider while another program writes
// the clay switch and the glass reflections (other fields) and the shadow weight (the same field),
// interleaved at random from a seed, with drags held across the adoption of those writes. After
// each commit of the person: it is on disk or told (and then the other writer's weight stands);
// no write of another field is ever erased; a drag saves nothing while it is held and once when
// it is let go. The seed is in the trace.
TEST(DeviceOutsideWriteTest, SeededInterleavingsOfDragsAndOutsideWritesKeepBothWritersValues) {
    for (const unsigned seed : {11u, 23u, 2026u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        DevicesTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.devices->appearance();
        WorkspaceSession& session = *workspace.session;
        const auto onDisk = [&] {
            return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
        };
        const auto diskRevision = [&] { return workspace.documentOnDisk().revision; };
        // The other writer's last values of the fields the person never writes.
        bool clay = onDisk().clayEnabled;
        bool glass = onDisk().glassReflectionsEnabled;
        std::optional<double> theirWeight;
        int outsideWrites = 0;
        int personValue = 0;
        int theirValue = 0;
        // The drag held, if any: the revision on disk and the other writer's writes when it began.
        std::optional<std::pair<std::int64_t, int>> drag;
        const auto adopted = [&] {
            return testing::waitUntil([&] {
                return session.documentStore().revision() == diskRevision() &&
                       !session.mutationQueue().isPerforming() && !model.isSaving();
            });
        };
        const auto writeOutside = [&](int field) {
            testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument doc) {
                auto appearance = scene::SceneDeviceAppearanceProjection::settings(doc);
                if (field == 0)
                    clay = appearance.clayEnabled = !appearance.clayEnabled;
                else if (field == 1)
                    glass = appearance.glassReflectionsEnabled =
                        !appearance.glassReflectionsEnabled;
                else
                    theirWeight = appearance.shadowWeight = 0.9 - 0.001 * ++theirValue;
                return scene::SceneDeviceAppearanceProjection::applying(appearance, doc);
            });
            ++outsideWrites;
        };
        // A commit of the person settles: on disk, or told with the other writer's value kept;
        // the other writer's other fields stand.
        const auto checkCommitted = [&](double weight) {
            ASSERT_TRUE(testing::waitUntil([&] {
                return !model.hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
                       session.documentStore().revision() == diskRevision();
            }));
            const auto stored = onDisk();
            if (stored.shadowWeight != weight) {
                EXPECT_TRUE(model.failure()) << "the weight " << weight << " was lost unsaid";
                EXPECT_EQ(std::optional(stored.shadowWeight), theirWeight);
            }
            EXPECT_EQ(stored.clayEnabled, clay) << "the other writer's clay was put back";
            EXPECT_EQ(stored.glassReflectionsEnabled, glass)
                << "the other writer's glass reflections were put back";
        };
        int drags = 0;
        int adoptionsDuringDrags = 0;
        for (int step = 0; step < 100; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            if (action < 2 && !drag) {
                // A typed weight.
                const double weight = 0.2 + 0.001 * ++personValue;
                model.applyDiscreteChange(
                    [weight](scene::SceneDeviceAppearanceSettings& s) { s.shadowWeight = weight; });
                checkCommitted(weight);
            } else if (action < 4) {
                // The slider: pressed (once the earlier saves are done), then moved.
                if (!drag) {
                    ASSERT_TRUE(adopted());
                    drag = {diskRevision(), outsideWrites};
                    model.beginInteraction();
                    ++drags;
                }
                auto shown = model.settings();
                shown.shadowWeight = 0.2 + 0.001 * ++personValue;
                model.preview(shown);
            } else if (action < 5 && drag && std::uniform_int_distribution<int>(0, 1)(random)) {
                // Let go: nothing was saved while it was held, one save now.
                ASSERT_TRUE(adopted());
                EXPECT_EQ(diskRevision() - drag->first, outsideWrites - drag->second)
                    << "the drag was saved while it was held";
                const std::int64_t released = diskRevision();
                const double weight = model.settings().shadowWeight;
                model.commitInteraction();
                drag.reset();
                checkCommitted(weight);
                if (model.failure()) {
                    EXPECT_LE(diskRevision(), released + 1) << "one drag, one save";
                } else {
                    EXPECT_EQ(diskRevision(), released + 1) << "one drag, one save";
                }
            } else {
                // The other writer writes; the package watch adopts it now or while the person
                // goes on.
                writeOutside(action % 3);
                if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
                    ASSERT_TRUE(adopted());
                    if (drag)
                        ++adoptionsDuringDrags;
                }
            }
        }
        if (drag) {
            ASSERT_TRUE(adopted());
            const double weight = model.settings().shadowWeight;
            model.commitInteraction();
            checkCommitted(weight);
        }
        EXPECT_GE(drags, 3);
        EXPECT_GE(adoptionsDuringDrags, 3);
    }
}

// The person moves a device, by a typed position or a canvas drag, while another program rotates
// it (another field) or moves it too (the same field).
TEST(DeviceOutsideWriteTest, AnOutsideWriteOfTheDeviceIsMergedWithThePersonsMove) {
    std::unique_ptr<DevicesTestWorkspace> workspace;
    double x = 0;
    scene::SceneDeviceTransform dragBegan;
    scene::SceneDeviceTransform dragged;
    const auto deviceOnDisk = [&] {
        return scene::SceneDeviceProjection::devices(workspace->documentOnDisk()).front();
    };
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<DevicesTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->model();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&](int step) {
                x = 0.1 + 0.001 * step;
                auto transform = *workspace->model().canonicalTransform("device_a");
                transform.position.x = x;
                workspace->model().commitTransform("device_a", transform, {});
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProjectID);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProjectID, [sameField](SceneDocument document) {
                        auto devices = scene::SceneDeviceProjection::devices(document);
                        if (sameField)
                            devices.front().transform.position.x = -0.3;
                        else
                            devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
                        return scene::SceneDeviceProjection::applying(devices, document);
                    });
            };
            row.settled = [&](bool sameField) {
                const auto device = deviceOnDisk();
                if (sameField)
                    return device.transform.position.x == -0.3;
                return device.transform.position.x == x && device.transform.rotation.y == 0.6;
            };
            row.failureMessage = [&] { return messageOf(workspace->model().failure()); };
            row.editOnDisk = [&] { return deviceOnDisk().transform.position.x == x; };
            // A canvas drag: the canvas keeps the device as stored when the drag began, moves its
            // node alone, and on release hands the moved transform with that base to the model
            // (WorkspaceDeviceCanvasBridge::commitTransform).
            row.dragTo = [&](int step) {
                if (step == 0) {
                    dragBegan = *workspace->model().canonicalTransform("device_a");
                    dragged = dragBegan;
                }
                x = 0.2 + 0.05 * step;
                dragged.position.x = x;
            };
            row.endDrag = [&] {
                workspace->model().commitTransform("device_a", dragged, {}, dragBegan);
            };
            row.dragHeldByTheEditor = false;
            return row;
        },
        [&] { workspace.reset(); });
}

// A change the project on disk moved past is told naming who wrote the revision it met, by that
// revision's committed receipt: the agent's helper, Mirel in another window, or another program
// (a document written without the journal). A device removal that write overtook is not refused:
// the write changed the timeline's duration, not the device, so the removal lands on it.
TEST(DeviceOutsideWriteTest, AChangeTheProjectMovedPastNamesTheWriterOfTheRevisionItMet) {
    struct Case {
        std::optional<std::string> contract;  // none: the file is written without a receipt
        WorkspaceOutsideWriter writer;
    };
    const Case cases[] = {{"mirel.scene.operations.apply", WorkspaceOutsideWriter::agent},
                          {"mirel.scene.background.update", WorkspaceOutsideWriter::otherWindow},
                          {std::nullopt, WorkspaceOutsideWriter::unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract.value_or("no receipt"));
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.phone.standard", 0.4)});
        ASSERT_TRUE(workspace.settle());
        const std::int64_t revision = workspace.documentOnDisk().revision;
        if (c.contract) {
            repository::FileProjectRepository repository(workspace.library.root());
            scene::SceneMutationIntentTransactionRequest request;
            request.key = {kProjectID, *c.contract, 1, "outside-duration"};
            request.expectedRevision = revision;
            request.author = scene::SceneOperationAuthor::mcpClient;
            request.intent = scene::JSONValue(scene::JSONObject{});
            repository.transactSceneMutationIntent(
                request,
                [](const SceneDocument&) {
                    return std::vector<scene::SceneOperationPayload>{
                        scene::SceneOperationPayload::SetTimelineDuration{12}};
                },
                [](const SceneDocument&, const scene::SceneMutationTransactionResult&) {
                    return scene::JSONValue(scene::JSONObject{});
                },
                {});
        } else {
            testing::writeDocumentOutside(workspace.library, kProjectID,
                                          [](SceneDocument document) { return document; });
        }
        ASSERT_EQ(workspace.documentOnDisk().revision, revision + 1);
        auto& model = workspace.model();
        model.select("device_b");
        model.removeSelected();
        ASSERT_TRUE(testing::waitUntil(
            [&] { return workspace.devicesOnDisk().size() == 1u && workspace.settle(); }));
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        EXPECT_EQ(workspace.documentOnDisk().canvas.duration == 12, c.contract.has_value());

        // An articulation save the project moved past is told so.
        model.presentEditFailure(
            std::make_exception_ptr(
                repository::SceneMutationTransactionFailures::revisionConflict(revision + 1)),
            scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                           "The articulation could not be saved.", true, true));
        ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(model.failure()->message, changedByMessage(c.writer));
    }
}

// A save refused as overtaken after two writes from outside, not adopted, names their writer only
// when both are its: Mirel in another window and then the agent are told in neutral words, the
// agent twice as the agent's.
TEST(DeviceOutsideWriteTest, ARefusalAfterTwoWritersInARowNamesNeither) {
    struct Case {
        std::string first;
        std::string second;
        WorkspaceOutsideWriter named;
    };
    const std::string byAgent = "mirel.scene.operations.apply";
    const std::string byWindow = "mirel.scene.background.update";
    for (const Case& c : {Case{byWindow, byAgent, WorkspaceOutsideWriter::undetermined},
                          Case{byAgent, byAgent, WorkspaceOutsideWriter::agent}}) {
        SCOPED_TRACE(c.first + " then " + c.second);
        DevicesTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        const std::int64_t revision = workspace.documentOnDisk().revision;
        repository::FileProjectRepository repository(workspace.library.root());
        for (const std::string* contract : {&c.first, &c.second}) {
            scene::SceneMutationIntentTransactionRequest request;
            const std::int64_t expected = workspace.documentOnDisk().revision;
            request.key = {kProjectID, *contract, 1, "outside-" + std::to_string(expected)};
            request.expectedRevision = expected;
            request.author = scene::SceneOperationAuthor::mcpClient;
            request.intent = scene::JSONValue(scene::JSONObject{});
            repository.transactSceneMutationIntent(
                request,
                [expected](const SceneDocument&) {
                    return std::vector<scene::SceneOperationPayload>{
                        scene::SceneOperationPayload::SetTimelineDuration{
                            10.0 + static_cast<double>(expected)}};
                },
                [](const SceneDocument&, const scene::SceneMutationTransactionResult&) {
                    return scene::JSONValue(scene::JSONObject{});
                },
                {});
        }
        ASSERT_EQ(workspace.documentOnDisk().revision, revision + 2);
        ASSERT_EQ(workspace.session->documentStore().revision(), revision);
        auto& model = workspace.model();
        model.presentEditFailure(
            std::make_exception_ptr(
                repository::SceneMutationTransactionFailures::revisionConflict(revision + 2)),
            scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                           "The articulation could not be saved.", true, true));
        ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(model.failure()->message, changedByMessage(c.named));
    }
}

// A canvas drag of a device saves only what it changed from the transform shown when it began:
// a rotation another program wrote and the workspace adopted while the drag went on stays.
TEST(DeviceOutsideWriteTest, ADragSpanningAnAdoptionKeepsTheRotationWrittenMeanwhile) {
    DevicesTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    const scene::SceneDeviceTransform began = *model.canonicalTransform("device_a");
    const std::int64_t revision = workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_EQ(model.canonicalTransform("device_a")->rotation.y, 0.6);

    scene::SceneDeviceTransform dragged = began;
    dragged.position.x = 0.25;
    bool saved = false;
    model.commitTransform(
        "device_a", dragged, [&](bool succeeded) { saved = succeeded; }, began);
    ASSERT_TRUE(testing::waitUntil([&] { return saved; }));
    const auto onDisk = workspace.devicesOnDisk().front().transform;
    EXPECT_EQ(onDisk.position.x, 0.25);
    EXPECT_EQ(onDisk.rotation.y, 0.6);
    EXPECT_FALSE(model.failure());
}

// A move a full disk refused, then, once space is freed, another program's rotation of the device,
// adopted: the device shows both, the move is still named as unsaved, and the next flush saves it
// beside the rotation without a word. An undo-like reload of the store drops it.
TEST(DeviceOutsideWriteTest, AMoveAFullDiskRefusedIsShownOnAnAdoptedWriteAndSavedBesideIt) {
    for (const bool adopted : {true, false}) {
        SCOPED_TRACE(adopted);
        DevicesTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.model();
        const scene::SceneDeviceTransform began = *model.canonicalTransform("device_a");
        scene::SceneDeviceTransform moved = began;
        moved.position.x = 0.25;
        support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                            ENOSPC);
        std::optional<bool> saved;
        model.commitTransform(
            "device_a", moved, [&](bool succeeded) { saved = succeeded; }, began);
        ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
        support::FileOperationFaultInjector::clear();
        ASSERT_EQ(saved, std::optional<bool>(false));
        ASSERT_TRUE(model.showsTransformTheDiskRefused());
        const std::int64_t revision = workspace.documentOnDisk().revision;
        if (adopted) {
            testing::writeDocumentOutside(
                workspace.library, kProjectID, [](SceneDocument document) {
                    auto devices = scene::SceneDeviceProjection::devices(document);
                    devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
                    return scene::SceneDeviceProjection::applying(devices, document);
                });
            testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        }
        workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/adopted);
        const auto shown = model.devices().front().transform;
        EXPECT_EQ(shown.position.x, adopted ? 0.25 : began.position.x);
        EXPECT_EQ(shown.rotation.y, adopted ? 0.6 : began.rotation.y);
        EXPECT_EQ(model.showsTransformTheDiskRefused(), adopted);
        // A click on the canvas background, which empties the previews, keeps it shown.
        model.clearSelectionFromCanvasBackground();
        EXPECT_EQ(model.devices().front().transform, shown);

        bool flushed = false;
        model.flushPendingChanges([&] { flushed = true; });
        ASSERT_TRUE(testing::waitUntil([&] { return flushed; }));
        const auto onDisk = workspace.devicesOnDisk().front().transform;
        EXPECT_EQ(onDisk.position.x, adopted ? 0.25 : began.position.x);
        EXPECT_EQ(onDisk.rotation.y, adopted ? 0.6 : began.rotation.y);
        EXPECT_FALSE(model.showsTransformTheDiskRefused());
        EXPECT_EQ(model.devices().front().transform, onDisk);
        if (adopted) {
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        }
    }
}

// A saved move, then one a full disk refused and the canvas kept, space freed: the first undo
// takes back the kept move alone (the device shown as the project holds it, the refusal cleared,
// the history not stepped); the next undo takes back the saved move.
TEST(DeviceOutsideWriteTest, UndoTakesBackAKeptMoveAloneBeforeTheSavedOneBeforeIt) {
    DevicesTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    auto& history = workspace.session->historyModel();
    const scene::SceneDeviceTransform began = *model.canonicalTransform("device_a");
    const auto commit = [&](const scene::SceneDeviceTransform& transform) {
        std::optional<bool> saved;
        model.commitTransform(
            "device_a", transform, [&](bool succeeded) { saved = succeeded; },
            *model.canonicalTransform("device_a"));
        EXPECT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
        return saved.value_or(false);
    };
    const auto undo = [&] {
        ASSERT_TRUE(
            testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
        history.undo();
        ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
        ASSERT_TRUE(workspace.settle());
    };
    scene::SceneDeviceTransform raised = began;
    raised.position.y = 0.3;
    ASSERT_TRUE(commit(raised));
    ASSERT_TRUE(testing::waitUntil([&] { return history.canUndo(); }));
    scene::SceneDeviceTransform moved = raised;
    moved.position.x = 0.25;
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    ASSERT_FALSE(commit(moved));
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.showsTransformTheDiskRefused());
    ASSERT_EQ(model.devices().front().transform.position.x, 0.25);

    undo();
    const auto shown = model.devices().front().transform;
    EXPECT_EQ(shown.position.x, began.position.x);
    EXPECT_EQ(shown.position.y, 0.3);
    EXPECT_EQ(workspace.devicesOnDisk().front().transform.position.y, 0.3);
    EXPECT_FALSE(model.showsTransformTheDiskRefused());
    EXPECT_FALSE(model.failure());
    EXPECT_FALSE(history.canRedo());
    // Nothing of the kept move comes back with a flush.
    bool flushed = false;
    model.flushPendingChanges([&] { flushed = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return flushed; }));
    EXPECT_EQ(workspace.devicesOnDisk().front().transform.position.x, began.position.x);

    undo();
    EXPECT_EQ(workspace.devicesOnDisk().front().transform.position.y, began.position.y);
    EXPECT_EQ(model.devices().front().transform.position.y, began.position.y);
    EXPECT_TRUE(history.canRedo());
}

// A move a full disk refused and kept, with no saved change before it: undo can take it back; then
// a canvas drag of the device begun: an undo while the drag is open leaves the device where the
// drag holds it and the kept move kept.
TEST(DeviceOutsideWriteTest, UndoWhileADragIsOpenLeavesTheDraggedDeviceShown) {
    DevicesTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    auto& history = workspace.session->historyModel();
    const scene::SceneDeviceTransform began = *model.canonicalTransform("device_a");
    scene::SceneDeviceTransform moved = began;
    moved.position.x = 0.25;
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                        ENOSPC);
    std::optional<bool> saved;
    model.commitTransform(
        "device_a", moved, [&](bool succeeded) { saved = succeeded; }, began);
    ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
    support::FileOperationFaultInjector::clear();
    ASSERT_TRUE(model.showsTransformTheDiskRefused());
    // Nothing saved to step back to, yet the kept move can be taken back.
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
    EXPECT_TRUE(history.canUndo());

    model.select("device_a");
    bool dragOpen = true;
    model.setCanvasTransformInteraction({[&] { return dragOpen; }, [] {}, [] {}});
    scene::SceneDeviceTransform dragged = moved;
    dragged.position.x = 0.4;
    model.previewSelectedTransform(dragged);
    ASSERT_EQ(model.devices().front().transform.position.x, 0.4);

    history.undo();
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
    EXPECT_EQ(model.devices().front().transform.position.x, 0.4);
    EXPECT_TRUE(model.showsTransformTheDiskRefused());
    dragOpen = false;
    model.setCanvasTransformInteraction({});
}

// A device move a full disk refused and the canvas kept, then a redo, a jump to the undone entry
// or the agent's step: the move is saved first (room again) and the history then moves, or the
// disk is still full and nothing moves, the device still shown there and the disk failure told.
// In no case is the kept move dropped or undone by the step: it is in the project or still shown.
TEST(DeviceOutsideWriteTest, NavigationPastAKeptMoveSavesItFirstOrIsRefused) {
    enum class Navigation { redo, jump, agent };
    for (const Navigation navigation : {Navigation::redo, Navigation::jump, Navigation::agent}) {
        for (const bool roomNow : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "navigation " << static_cast<int>(navigation) << " room " << roomNow);
            DevicesTestWorkspace workspace;
            ASSERT_TRUE(workspace.settle());
            workspace.session->stopExternalSynchronization();
            auto& model = workspace.model();
            auto& history = workspace.session->historyModel();
            const auto idle = [&] {
                return testing::waitUntil([&] { return !history.isProcessing(); });
            };
            const auto commit = [&](double x) {
                scene::SceneDeviceTransform transform = *model.canonicalTransform("device_a");
                transform.position.x = x;
                std::optional<bool> saved;
                model.commitTransform(
                    "device_a", transform, [&](bool succeeded) { saved = succeeded; },
                    *model.canonicalTransform("device_a"));
                EXPECT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
                return saved.value_or(false);
            };
            const auto xOnDisk = [&] {
                return workspace.devicesOnDisk().front().transform.position.x;
            };
            // A saved move undone, so that a redo is there to take.
            ASSERT_TRUE(commit(0.3));
            ASSERT_TRUE(testing::waitUntil([&] { return history.canUndo(); }));
            history.undo();
            ASSERT_TRUE(idle());
            ASSERT_TRUE(workspace.settle());
            ASSERT_TRUE(history.canRedo());
            const std::string savedEntry = history.state()->entries.back().id;
            const std::string currentEntry = history.state()->currentEntryID;

            support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write,
                                                                0, ENOSPC);
            ASSERT_FALSE(commit(0.7));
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
                        {kProjectID, workspace.session->documentStore().revision(), "agent_step",
                         scene::SceneOperationAuthor::automation,
                         WorkspaceHistoryStepDirection::undo},
                        [&](support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) {
                            answer.emplace(std::move(outcome));
                        });
                    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
                    break;
            }
            ASSERT_TRUE(idle());
            ASSERT_TRUE(workspace.settle());
            support::FileOperationFaultInjector::clear();

            if (!roomNow) {
                // Refused: the history stays, the device stays where it was left, the disk
                // failure is told.
                EXPECT_EQ(history.state()->currentEntryID, currentEntry);
                EXPECT_EQ(model.devices().front().transform.position.x, 0.7);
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
            // move for its own target. The save replaced what could be redone, and the step
            // asked for past it is told, not passed over in silence.
            EXPECT_FALSE(model.showsKeptChange());
            EXPECT_EQ(xOnDisk(), 0.7);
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

// A saved move, then a canvas drag of the device open: undo, redo and a jump take no step; the
// device stays where the drag holds it, the saved move stays in the project, and the agent's step
// is refused in words.
TEST(DeviceOutsideWriteTest, NoHistoryStepWhileACanvasDragIsOpen) {
    DevicesTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    auto& history = workspace.session->historyModel();
    const auto idle = [&] { return testing::waitUntil([&] { return !history.isProcessing(); }); };
    scene::SceneDeviceTransform moved = *model.canonicalTransform("device_a");
    moved.position.x = 0.3;
    std::optional<bool> saved;
    model.commitTransform(
        "device_a", moved, [&](bool succeeded) { saved = succeeded; },
        *model.canonicalTransform("device_a"));
    ASSERT_TRUE(testing::waitUntil([&] { return saved.value_or(false); }));
    ASSERT_TRUE(testing::waitUntil([&] { return history.canUndo() && !history.isProcessing(); }));
    const std::string entry = history.state()->currentEntryID;

    model.select("device_a");
    bool dragOpen = true;
    model.setCanvasTransformInteraction({[&] { return dragOpen; }, [] {}, [] {}});
    scene::SceneDeviceTransform dragged = moved;
    dragged.position.x = 0.5;
    model.previewSelectedTransform(dragged);
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { history.undo(); }, [&] { history.redo(); },
             [&] { history.select(history.state()->entries.front().id); }}) {
        step();
        ASSERT_TRUE(idle());
        EXPECT_EQ(history.state()->currentEntryID, entry);
        EXPECT_EQ(model.devices().front().transform.position.x, 0.5);
        EXPECT_EQ(workspace.devicesOnDisk().front().transform.position.x, 0.3);
    }
    std::optional<support::Outcome<NavigateWorkspaceHistoryStepResult>> answer;
    history.navigateForAutomation(
        {kProjectID, workspace.session->documentStore().revision(), "agent_step",
         scene::SceneOperationAuthor::automation, WorkspaceHistoryStepDirection::undo},
        [&](support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) {
            answer.emplace(std::move(outcome));
        });
    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->succeeded());
    EXPECT_EQ(support::failureOfKind<scene::ProjectOperationFailure>(answer->failure())->message,
              WorkspaceHistoryModel::liveInteractionFailure().message);
    EXPECT_EQ(workspace.devicesOnDisk().front().transform.position.x, 0.3);
    dragOpen = false;
    model.setCanvasTransformInteraction({});
}

// A device moved and turned and saved; an undo of it runs, and a drag of the device let go
// meanwhile (from where the person saw it then, up along Y) is saved after it. The undo is the
// person's own change, made before the drag: it counts as seen, so the drag's coordinate is
// written over the undo's result, the rest of what the undo did stands and nothing is told as
// another writer's change. The agent's undo (an automation step) is another writer's: the same
// drag then keeps the project's position and is told.
TEST(DeviceOutsideWriteTest, AMoveLetGoWhileThePersonsUndoIsSavedLandsOnTheUndo) {
    for (const bool agentsStep : {false, true}) {
        SCOPED_TRACE(agentsStep ? "the agent's undo" : "the person's undo");
        DevicesTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.model();
        auto& history = workspace.session->historyModel();
        const scene::SceneDeviceTransform began = *model.canonicalTransform("device_a");
        scene::SceneDeviceTransform moved = began;
        moved.position.x = 0.25;
        moved.rotation = {0, 0.6, 0, 0.8, {}};
        std::optional<bool> saved;
        model.commitTransform(
            "device_a", moved, [&](bool succeeded) { saved = succeeded; }, began);
        ASSERT_TRUE(testing::waitUntil([&] { return saved.value_or(false); }));
        ASSERT_TRUE(
            testing::waitUntil([&] { return history.canUndo() && !history.isProcessing(); }));

        std::optional<support::Outcome<NavigateWorkspaceHistoryStepResult>> answer;
        if (agentsStep) {
            history.navigateForAutomation(
                {kProjectID, workspace.session->documentStore().revision(), "agent_step",
                 scene::SceneOperationAuthor::automation, WorkspaceHistoryStepDirection::undo},
                [&](support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) {
                    answer.emplace(std::move(outcome));
                });
        } else {
            history.undo();
        }
        ASSERT_TRUE(history.isProcessing());
        scene::SceneDeviceTransform dragged = moved;
        dragged.position.y = 0.5;
        saved.reset();
        model.commitTransform(
            "device_a", dragged, [&](bool succeeded) { saved = succeeded; }, moved);
        // A second drag let go meanwhile waits behind the first one's save.
        scene::SceneDeviceTransform draggedAgain = dragged;
        draggedAgain.position.z = 0.3;
        std::optional<bool> savedAgain;
        model.commitTransform(
            "device_a", draggedAgain, [&](bool succeeded) { savedAgain = succeeded; }, dragged);
        ASSERT_TRUE(testing::waitUntil([&] {
            return saved.has_value() && savedAgain.has_value() && !history.isProcessing();
        }));
        ASSERT_TRUE(workspace.settle());
        if (agentsStep) {
            ASSERT_TRUE(answer && answer->succeeded());
        }
        const scene::SceneDeviceTransform onDisk = workspace.devicesOnDisk().front().transform;
        EXPECT_EQ(onDisk.rotation, began.rotation) << "the undone turn stays undone";
        if (agentsStep) {
            EXPECT_EQ(onDisk.position, began.position);
            EXPECT_TRUE(model.failure());
        } else {
            EXPECT_TRUE(*saved);
            EXPECT_TRUE(*savedAgain);
            EXPECT_EQ(onDisk.position.x, began.position.x) << "the undone move stays undone";
            EXPECT_EQ(onDisk.position.y, 0.5);
            EXPECT_EQ(onDisk.position.z, 0.3) << "the second drag is not dropped";
            EXPECT_EQ(messageOf(model.failure()), std::nullopt);
        }
    }
}

// A move a full disk refused, kept, then another program's write of the same device, adopted or
// not when space is freed and the flush saves: its move of the same field keeps the project's
// value and the person is told; its removal of the device is not undone, and the move is no
// longer named as unsaved; a disk still full at the flush keeps the move without a loop.
TEST(DeviceOutsideWriteTest, AKeptMoveMeetingTheOtherWritersChangeOfItsDeviceIsToldOrDropped) {
    enum class Other { movesTheSameField, removesTheDevice, nothingAndTheDiskStaysFull };
    for (const Other other :
         {Other::movesTheSameField, Other::removesTheDevice, Other::nothingAndTheDiskStaysFull}) {
        for (const bool adopted : {true, false}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(other) << " adopted " << adopted);
            DevicesTestWorkspace workspace(
                {testing::device("device_a", "mirel.phone.standard"),
                 testing::device("device_b", "mirel.phone.standard", 1)});
            ASSERT_TRUE(workspace.settle());
            workspace.session->stopExternalSynchronization();
            auto& model = workspace.model();
            const scene::SceneDeviceTransform began = *model.canonicalTransform("device_a");
            scene::SceneDeviceTransform moved = began;
            moved.position.x = 0.25;
            support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write,
                                                                0, ENOSPC);
            std::optional<bool> saved;
            model.commitTransform(
                "device_a", moved, [&](bool succeeded) { saved = succeeded; }, began);
            ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
            support::FileOperationFaultInjector::clear();
            ASSERT_TRUE(model.showsTransformTheDiskRefused());
            const std::int64_t revision = workspace.documentOnDisk().revision;
            if (other != Other::nothingAndTheDiskStaysFull)
                testing::writeDocumentOutside(
                    workspace.library, kProjectID, [other](SceneDocument document) {
                        auto devices = scene::SceneDeviceProjection::devices(document);
                        if (other == Other::movesTheSameField)
                            devices.front().transform.position.x = -0.5;
                        else
                            devices.erase(devices.begin());
                        return scene::SceneDeviceProjection::applying(devices, document);
                    });
            if (adopted) {
                testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
                workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
            }
            if (other == Other::nothingAndTheDiskStaysFull)
                support::FileOperationFaultInjector::failAlwaysFrom(
                    support::FileOperationStep::write, 0, ENOSPC);
            bool flushed = false;
            model.flushPendingChanges([&] { flushed = true; });
            ASSERT_TRUE(testing::waitUntil([&] { return flushed; }));
            if (!adopted) {
                // The write met is adopted, and its adoption saves what waits for it.
                testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
                workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
                flushed = false;
                model.flushPendingChanges([&] { flushed = true; });
                ASSERT_TRUE(testing::waitUntil([&] { return flushed; }));
            }
            ASSERT_TRUE(workspace.settle());
            support::FileOperationFaultInjector::clear();
            const auto onDisk = workspace.devicesOnDisk();
            switch (other) {
                case Other::movesTheSameField:
                    ASSERT_EQ(onDisk.size(), 2u);
                    EXPECT_EQ(onDisk.front().transform.position.x, -0.5);
                    EXPECT_EQ(model.devices().front().transform.position.x, -0.5);
                    ASSERT_TRUE(model.failure());
                    EXPECT_EQ(model.failure()->code,
                              scene::ProjectOperationFailure::Code::revisionConflict);
                    EXPECT_FALSE(model.showsTransformTheDiskRefused());
                    break;
                case Other::removesTheDevice:
                    ASSERT_EQ(onDisk.size(), 1u);
                    EXPECT_EQ(onDisk.front().id, "device_b");
                    EXPECT_EQ(model.devices().size(), 1u);
                    EXPECT_FALSE(model.showsTransformTheDiskRefused());
                    break;
                case Other::nothingAndTheDiskStaysFull:
                    EXPECT_EQ(onDisk.front().transform, began);
                    EXPECT_TRUE(model.showsTransformTheDiskRefused());
                    EXPECT_EQ(model.devices().front().transform, moved);
                    break;
            }
            EXPECT_FALSE(model.hasUnsavedEdits());
        }
    }
}

// The person moves a device while another program's write of something else is on disk but not
// adopted: the move lands on that write at once. The person then removes the device while a
// newer write of something else is on disk: the removal lands on it too, with no failure.
TEST(DeviceOutsideWriteTest, ADeviceMovedOntoAnOutsideWriteAndThenRemovedIsRemovedWithoutAWord) {
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    testing::writeDocumentOutside(workspace.library, kProjectID,
                                  [](SceneDocument document) { return document; });
    scene::SceneDeviceTransform moved = *model.canonicalTransform("device_a");
    moved.position.x = 0.25;
    std::optional<bool> saved;
    model.commitTransform("device_a", moved, [&](bool succeeded) { saved = succeeded; });
    ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    EXPECT_FALSE(model.waitsForOutsideWrite());
    EXPECT_EQ(workspace.devicesOnDisk().front().transform.position.x, 0.25);
    testing::writeDocumentOutside(workspace.library, kProjectID,
                                  [](SceneDocument document) { return document; });
    model.select("device_a");
    model.removeSelected();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
    bool flushed = false;
    model.flushPendingChanges([&] { flushed = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return flushed; }));
    const auto onDisk = workspace.devicesOnDisk();
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk.front().id, "device_b");
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_FALSE(model.hasUnsavedEdits());
}

// Two devices moved while another program's write (a rotation of the first) is on disk and the
// workspace adopts none of it: each move is built inside its own transaction on the devices as
// that write left it, so both are saved at once, each told, beside the rotation.
TEST(DeviceOutsideWriteTest, TwoDevicesMovedAcrossAnUnadoptedOutsideWriteLandOnIt) {
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    std::optional<bool> savedA;
    std::optional<bool> savedB;
    scene::SceneDeviceTransform movedA = *model.canonicalTransform("device_a");
    movedA.position.x = 0.25;
    scene::SceneDeviceTransform movedB = *model.canonicalTransform("device_b");
    movedB.position.y = 0.5;
    model.commitTransform("device_a", movedA, [&](bool succeeded) { savedA = succeeded; });
    model.commitTransform("device_b", movedB, [&](bool succeeded) { savedB = succeeded; });
    ASSERT_TRUE(testing::waitUntil([&] { return savedA && savedB; }));
    EXPECT_TRUE(*savedA);
    EXPECT_TRUE(*savedB);
    const auto onDisk = workspace.devicesOnDisk();
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0].transform.position.x, 0.25);
    EXPECT_EQ(onDisk[0].transform.rotation.y, 0.6);
    EXPECT_EQ(onDisk[1].transform.position.y, 0.5);
    EXPECT_EQ(workspace.session->documentStore().document(), workspace.documentOnDisk());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_FALSE(model.hasUnsavedEdits());
}

// A move saved after the person has selected another device (its save waited for a write from
// outside) leaves their selection alone: a drag begun on that device goes on.
TEST(DeviceOutsideWriteTest, AMoveSavedLateLeavesTheSelectionMadeMeanwhile) {
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    model.select("device_a");
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        devices.back().transform.rotation = {0, 0.6, 0, 0.8, {}};
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    std::optional<bool> saved;
    scene::SceneDeviceTransform moved = *model.canonicalTransform("device_a");
    moved.position.x = 0.25;
    model.commitTransform("device_a", moved, [&](bool succeeded) { saved = succeeded; });
    model.select("device_b");
    ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    EXPECT_EQ(workspace.devicesOnDisk()[0].transform.position.x, 0.25);
    ASSERT_TRUE(model.selectedDevice());
    EXPECT_EQ(model.selectedDevice()->id, "device_b");
}

// A device the person duplicates while another program's rotation of it is on disk but not
// adopted: the duplicate waits and is committed onto the adopted project, a copy of the device
// as that write left it, beside the rotation; nothing is refused.
TEST(DeviceOutsideWriteTest, ADuplicateOvertakenByAnOutsideWriteIsCommittedOnceItIsAdopted) {
    DevicesTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    // The test adopts the write itself.
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    model.select("device_a");
    model.duplicateSelected();
    ASSERT_TRUE(testing::waitUntil([&] { return model.isMutationWaitingForOutsideWrite(); }));
    EXPECT_FALSE(model.failure());

    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    const auto onDisk = workspace.devicesOnDisk();
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk.front().transform.rotation.y, 0.6);
    EXPECT_EQ(onDisk.back().transform.rotation.y, 0.6);
    EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
}

// A device the person duplicates while another program's removal of it is on disk: the copy is
// not made (the removed device is not brought back), and the person is told once the write is
// adopted.
TEST(DeviceOutsideWriteTest, ADuplicateOfADeviceAnOutsideWriteRemovedIsNotMade) {
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        devices.erase(devices.begin());
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    model.select("device_a");
    model.duplicateSelected();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return model.isMutationWaitingForOutsideWrite() || model.failure().has_value(); }));
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    const auto onDisk = workspace.devicesOnDisk();
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk.front().id, "device_b");
    EXPECT_TRUE(model.failure());
}

// A device added or duplicated while another program's write is on disk but not adopted: built
// on that write inside its own transaction, beside the device that write added and the move it
// made of another device, without waiting for the write's adoption; nothing is refused.
TEST(DeviceOutsideWriteTest, ADeviceAddedOrDuplicatedOverAnUnadoptedOutsideWriteLandsBesideIt) {
    for (const bool duplicates : {false, true}) {
        SCOPED_TRACE(duplicates ? "duplicate" : "add");
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.phone.standard", 1)});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        model.loadCatalog(std::nullopt, std::nullopt, false);
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingCatalog(); }));
        const auto resources = model.resources();
        const auto tablet = std::find_if(resources.begin(), resources.end(), [](const auto& r) {
            return r.id == "mirel.tablet.eleven";
        });
        ASSERT_NE(tablet, resources.end());
        // Nothing adopts the write: the change must land on it by itself.
        workspace.session->stopExternalSynchronization();
        testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            devices.back().transform.rotation = {0, 0.6, 0, 0.8, {}};
            devices.push_back(testing::device("device_c", "mirel.phone.max", 2));
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        std::optional<bool> added;
        if (duplicates) {
            model.select("device_a");
            model.duplicateSelected();
        } else {
            model.add(*tablet, [&](bool succeeded) { added = succeeded; });
        }
        ASSERT_TRUE(workspace.settle());
        if (!duplicates) {
            ASSERT_TRUE(testing::waitUntil([&] { return added.has_value(); }));
            EXPECT_TRUE(*added);
        }
        EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        const auto onDisk = workspace.devicesOnDisk();
        ASSERT_EQ(onDisk.size(), 4u);
        EXPECT_EQ(onDisk[0].id, "device_a");
        EXPECT_EQ(onDisk[1].transform.rotation.y, 0.6);
        EXPECT_EQ(onDisk[2].id, "device_c");
        EXPECT_EQ(onDisk[3].deviceID, duplicates ? "mirel.phone.standard" : "mirel.tablet.eleven");
        EXPECT_NE(onDisk[3].id, "device_c");
        EXPECT_EQ(workspace.session->documentStore().document(), workspace.documentOnDisk());
        // Undo takes back the person's device only, not the other writer's.
        auto& history = workspace.session->historyModel();
        ASSERT_TRUE(
            testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
        history.undo();
        ASSERT_TRUE(testing::waitUntil(
            [&] { return !history.isProcessing() && workspace.devicesOnDisk().size() != 4; }));
        const auto undone = workspace.devicesOnDisk();
        ASSERT_EQ(undone.size(), 3u);
        EXPECT_EQ(undone[1].transform.rotation.y, 0.6);
        EXPECT_EQ(undone[2].id, "device_c");
    }
}

// The same add or duplicate where that write filled the project to its device capacity: refused
// and told, the write's devices kept, nothing added beyond the capacity.
TEST(DeviceOutsideWriteTest, AnAddOrDuplicateOverAnUnadoptedWriteThatFilledTheProjectIsRefused) {
    for (const bool duplicates : {false, true}) {
        SCOPED_TRACE(duplicates ? "duplicate" : "add");
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard")});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        model.loadCatalog(std::nullopt, std::nullopt, false);
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingCatalog(); }));
        const auto resources = model.resources();
        const auto tablet = std::find_if(resources.begin(), resources.end(), [](const auto& r) {
            return r.id == "mirel.tablet.eleven";
        });
        ASSERT_NE(tablet, resources.end());
        workspace.session->stopExternalSynchronization();
        testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            while (devices.size() < scene::SceneProjectCapacityPolicy::kMaximumDeviceInstances)
                devices.push_back(testing::device("theirs_" + std::to_string(devices.size()),
                                                  "mirel.phone.max",
                                                  static_cast<double>(devices.size())));
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        std::optional<bool> added;
        if (duplicates) {
            model.select("device_a");
            model.duplicateSelected();
        } else {
            model.add(*tablet, [&](bool succeeded) { added = succeeded; });
        }
        ASSERT_TRUE(testing::waitUntil([&] {
            return !model.isMutating() && model.failure().has_value() &&
                   (duplicates || added.has_value());
        }));
        if (!duplicates) {
            EXPECT_FALSE(*added);
        }
        EXPECT_NE(model.failure()->message.find("device instances"), std::string::npos)
            << model.failure()->message;
        EXPECT_EQ(workspace.devicesOnDisk().size(),
                  scene::SceneProjectCapacityPolicy::kMaximumDeviceInstances);
    }
}

// Replacing or removing a device that a write from outside overtook: built on that write inside
// its own transaction when the write left alone what the change writes (another device moved, or,
// for a replacement, the device's own transform, which it keeps), refused and told otherwise (the
// device removed was moved, the device replaced became another model).
TEST(DeviceOutsideWriteTest,
     AReplacementOrRemovalOvertakenByAnOutsideWriteIsRefusedOnlyWhereItConflicts) {
    enum class Change { replace, remove };
    enum class Outside { otherDeviceMoved, sameDeviceMoved, sameDeviceRemodelled };
    struct Case {
        Change change;
        Outside outside;
        bool conflicts;
    };
    for (const Case c : {Case{Change::replace, Outside::otherDeviceMoved, false},
                         Case{Change::replace, Outside::sameDeviceMoved, false},
                         Case{Change::replace, Outside::sameDeviceRemodelled, true},
                         Case{Change::remove, Outside::otherDeviceMoved, false},
                         Case{Change::remove, Outside::sameDeviceMoved, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.change == Change::replace ? "replace" : "remove")
                                          << ", outside " << static_cast<int>(c.outside));
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.phone.standard", 1)});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        model.loadCatalog(std::nullopt, std::nullopt, false);
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingCatalog(); }));
        const auto resources = model.resources();
        const auto tablet = std::find_if(resources.begin(), resources.end(), [](const auto& r) {
            return r.id == "mirel.tablet.eleven";
        });
        ASSERT_NE(tablet, resources.end());
        // The test adopts the write itself.
        workspace.session->stopExternalSynchronization();
        const std::int64_t revision = workspace.documentOnDisk().revision;
        testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            auto& changed =
                c.outside == Outside::otherDeviceMoved ? devices.front() : devices.back();
            if (c.outside == Outside::sameDeviceRemodelled)
                changed.deviceID = "mirel.phone.max";
            else
                changed.transform.rotation = {0, 0.6, 0, 0.8, {}};
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        model.select("device_b");
        if (c.change == Change::replace)
            model.replaceSelected(*tablet);
        else
            model.removeSelected();
        if (c.conflicts) {
            // The write changed what the change writes: it waits for the write's adoption.
            ASSERT_TRUE(
                testing::waitUntil([&] { return model.isMutationWaitingForOutsideWrite(); }));
            EXPECT_FALSE(model.failure());
            testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
            workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
            ASSERT_TRUE(workspace.settle());
            ASSERT_TRUE(
                testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
        } else {
            // Built on the write inside its own transaction, nothing adopted.
            ASSERT_TRUE(workspace.settle());
            EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
        }
        const auto onDisk = workspace.devicesOnDisk();
        if (c.conflicts) {
            ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
            ASSERT_EQ(onDisk.size(), 2u);
            if (c.outside == Outside::sameDeviceRemodelled) {
                EXPECT_EQ(onDisk.back().deviceID, "mirel.phone.max");
            } else {
                EXPECT_EQ(onDisk.back().transform.rotation.y, 0.6);
            }
            continue;
        }
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        if (c.change == Change::remove) {
            ASSERT_EQ(onDisk.size(), 1u);
            EXPECT_EQ(onDisk.front().id, "device_a");
            EXPECT_EQ(onDisk.front().transform.rotation.y, 0.6);
            continue;
        }
        ASSERT_EQ(onDisk.size(), 2u);
        EXPECT_EQ(onDisk.back().deviceID, "mirel.tablet.eleven");
        EXPECT_EQ((c.outside == Outside::otherDeviceMoved ? onDisk.front() : onDisk.back())
                      .transform.rotation.y,
                  0.6);
    }
}

// The copies an import left in the project package: placed assets and staged files.
std::vector<std::filesystem::path> screenCopiesIn(const std::filesystem::path& package) {
    std::vector<std::filesystem::path> copies;
    for (const char* folder : {"Assets/Backgrounds", ".transactions/scene-v1/media-staging"}) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(package / folder, ignored))
            copies.push_back(entry.path());
    }
    return copies;
}

// A picture put on a device's screen while a write from outside is on disk and not adopted:
// built on that write inside the import's own transaction where the write left the device's
// screen alone (another section, another field of the same device): both stand, nothing waits.
// Where the write changed that screen or removed the device, the import is refused and told once
// the write is adopted, and the copy it made is gone.
TEST(DeviceOutsideWriteTest,
     AScreenImportOverAnUnadoptedOutsideWriteIsRefusedOnlyWhereItConflicts) {
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    enum class Outside { anotherSection, sameDeviceMoved, itsScreenChanged, deviceRemoved };
    struct Case {
        const char* name;
        Outside outside;
        bool conflicts;
    };
    for (const Case c : {Case{"the timeline's duration", Outside::anotherSection, false},
                         Case{"the same device moved", Outside::sameDeviceMoved, false},
                         Case{"its screen changed", Outside::itsScreenChanged, true},
                         Case{"the device removed", Outside::deviceRemoved, true}}) {
        SCOPED_TRACE(c.name);
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.phone.standard", 1)});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        // Nothing adopts the write unless the test does.
        workspace.session->stopExternalSynchronization();
        const std::int64_t revision = workspace.documentOnDisk().revision;
        testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            switch (c.outside) {
                case Outside::anotherSection:
                    document.canvas.duration = 9;
                    return document;
                case Outside::sameDeviceMoved:
                    devices.back().transform.rotation = {0, 0.6, 0, 0.8, {}};
                    break;
                case Outside::itsScreenChanged: {
                    auto presentation = scene::SceneDeviceScreenPresentation::portrait();
                    presentation.orientationPolicy =
                        scene::SceneDeviceScreenOrientationPolicy::landscape;
                    presentation.orientation = scene::SceneDeviceScreenOrientation::landscape;
                    devices.back().screenPresentations["primary"] = presentation;
                    break;
                }
                case Outside::deviceRemoved:
                    devices.pop_back();
                    break;
            }
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        ASSERT_TRUE(model.importScreenMedia(png, "device_b", false));
        const std::filesystem::path package = workspace.library.packagePath(kProjectID);
        if (!c.conflicts) {
            ASSERT_TRUE(workspace.settle());
            EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            const SceneDocument onDisk = workspace.documentOnDisk();
            EXPECT_EQ(onDisk.revision, revision + 2);
            const auto devices = scene::SceneDeviceProjection::devices(onDisk);
            ASSERT_EQ(devices.size(), 2u);
            const auto primary = devices.back().screenPresentations.find("primary");
            ASSERT_NE(primary, devices.back().screenPresentations.end());
            EXPECT_TRUE(primary->second.media.has_value());
            if (c.outside == Outside::anotherSection) {
                EXPECT_EQ(onDisk.canvas.duration, 9);
            } else {
                EXPECT_EQ(devices.back().transform.rotation.y, 0.6);
            }
            // The store holds the write met, then the import on it.
            EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
            EXPECT_EQ(screenCopiesIn(package).size(), 1u);
            continue;
        }
        // Refused inside its transaction: it waits for the write's adoption, which tells it.
        ASSERT_TRUE(testing::waitUntil([&] { return model.isMutationWaitingForOutsideWrite(); }));
        testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
        ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(model.failure()->message,
                  changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        const SceneDocument onDisk = workspace.documentOnDisk();
        EXPECT_EQ(onDisk.revision, revision + 1);
        const auto devices = scene::SceneDeviceProjection::devices(onDisk);
        if (c.outside == Outside::itsScreenChanged) {
            ASSERT_EQ(devices.size(), 2u);
            EXPECT_TRUE(devices.back().screenContent.empty());
            EXPECT_EQ(devices.back().screenPresentations.at("primary").orientationPolicy,
                      scene::SceneDeviceScreenOrientationPolicy::landscape);
        } else {
            ASSERT_EQ(devices.size(), 1u);
        }
        EXPECT_TRUE(screenCopiesIn(package).empty());
    }
}

// A screen import that landed on another writer's unadopted write: undo takes back the picture
// only; the other writer's move of another device and its duration stay, in the store and on disk.
TEST(DeviceOutsideWriteTest, UndoOfAScreenImportThatLandedKeepsTheOtherWritersChange) {
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    workspace.session->stopExternalSynchronization();
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
        document.canvas.duration = 9;
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    ASSERT_TRUE(model.importScreenMedia(png, "device_b", false));
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    ASSERT_FALSE(workspace.devicesOnDisk().back().screenPresentations.at("primary").media ==
                 std::nullopt);
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    history.undo();
    ASSERT_TRUE(testing::waitUntil([&] {
        if (history.isProcessing())
            return false;
        const auto devices = workspace.devicesOnDisk();
        const auto primary = devices.back().screenPresentations.find("primary");
        return primary == devices.back().screenPresentations.end() || !primary->second.media;
    }));
    ASSERT_TRUE(workspace.settle());
    const SceneDocument onDisk = workspace.documentOnDisk();
    EXPECT_EQ(onDisk.canvas.duration, 9);
    EXPECT_EQ(scene::SceneDeviceProjection::devices(onDisk).front().transform.rotation.y, 0.6);
    EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
    EXPECT_EQ(model.canonicalTransform("device_a")->rotation.y, 0.6);
}

// A picture put on a device's screen while the commit turn is held (an adoption flushing saves):
// another writer's write is adopted before the import's turn. Where it changed how that screen
// fits its media, the import chosen on the screen as it was is refused and told, and the other
// writer's fit stays; where it changed the timeline's duration, the import goes on beside it.
TEST(DeviceOutsideWriteTest, AScreenImportWaitingForItsTurnDoesNotEraseTheScreenAdoptedMeanwhile) {
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    for (const bool sameScreen : {true, false}) {
        SCOPED_TRACE(sameScreen ? "its fit changed" : "the duration changed");
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard")});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        workspace.session->stopExternalSynchronization();
        ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
        ASSERT_TRUE(workspace.settle());
        ASSERT_FALSE(model.failure()) << model.failure()->message;
        const std::int64_t revision = workspace.documentOnDisk().revision;
        const auto assetOnScreen = [&] {
            return scene::SceneDeviceProjection::devices(workspace.documentOnDisk())
                .front()
                .screenPresentations.at("primary")
                .media->reference.assetID;
        };
        const std::string first = assetOnScreen();

        std::optional<WorkspaceMutationTurn> held;
        workspace.session->mutationQueue().acquireTurn(
            [&](WorkspaceMutationTurn turn, std::exception_ptr) { held = std::move(turn); });
        ASSERT_TRUE(testing::waitUntil([&] { return held.has_value(); }));
        ASSERT_TRUE(model.importScreenMedia(png, "device_a", false));
        testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
            if (!sameScreen) {
                document.canvas.duration = 9;
                return document;
            }
            auto devices = scene::SceneDeviceProjection::devices(document);
            devices.front().screenPresentations.at("primary").media->presentation.contentMode =
                scene::SceneBackgroundMediaContentMode::fill;
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        held->release();
        ASSERT_TRUE(workspace.settle());
        const SceneDocument onDisk = workspace.documentOnDisk();
        if (!sameScreen) {
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            EXPECT_EQ(onDisk.revision, revision + 2);
            EXPECT_EQ(onDisk.canvas.duration, 9);
            EXPECT_NE(assetOnScreen(), first);
            continue;
        }
        EXPECT_EQ(onDisk.revision, revision + 1);
        EXPECT_EQ(assetOnScreen(), first);
        EXPECT_EQ(scene::SceneDeviceProjection::devices(onDisk)
                      .front()
                      .screenPresentations.at("primary")
                      .media->presentation.contentMode,
                  scene::SceneBackgroundMediaContentMode::fill);
        ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(model.failure()->message,
                  changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
    }
}

// The device `id` of `document`; none when it is not there.
std::optional<scene::SceneDeviceInstance> deviceIn(const SceneDocument& document,
                                                   const std::string& id) {
    for (const auto& device : scene::SceneDeviceProjection::devices(document))
        if (device.id == id)
            return device;
    return std::nullopt;
}

// `change` applied to the device `id` of `document`.
SceneDocument changingDevice(SceneDocument document, const std::string& id,
                             const std::function<void(scene::SceneDeviceInstance&)>& change) {
    auto devices = scene::SceneDeviceProjection::devices(document);
    for (auto& device : devices)
        if (device.id == id)
            change(device);
    return scene::SceneDeviceProjection::applying(devices, document);
}

// The primary screen of `device`; none when the device or the screen's presentation is not there.
std::optional<scene::SceneDeviceScreenPresentation> primaryScreenOf(
    const std::optional<scene::SceneDeviceInstance>& device) {
    if (!device)
        return std::nullopt;
    const auto found = device->screenPresentations.find("primary");
    if (found == device->screenPresentations.end())
        return std::nullopt;
    return found->second;
}

// The lid clip of device_b, opening it over the first two seconds.
scene::SceneDeviceArticulationAnimationClip lidOpening() {
    scene::SceneDeviceArticulationAnimationClip clip;
    clip.id = "lid_opening";
    clip.targetInstanceID = "device_b";
    clip.articulationID = "lid";
    clip.name = "Open";
    clip.startTimeSeconds = 0;
    clip.endTimeSeconds = 2;
    clip.startValue = 0;
    clip.endValue = 1.5;
    clip.timing = scene::SceneMotionTiming::linear();
    return clip;
}

// The lid clip of `document`; none when it is not there.
std::optional<scene::SceneDeviceArticulationAnimationClip> lidOpeningIn(
    const SceneDocument& document) {
    return scene::SceneDeviceArticulationAnimationProjection::clip("lid_opening", document);
}

// `document` as another program writes it and the workspace adopts it.
void writeOutsideAndAdopt(DevicesTestWorkspace& workspace,
                          const std::function<SceneDocument(SceneDocument)>& change) {
    const std::int64_t revision = workspace.session->documentStore().document().revision;
    testing::writeDocumentOutside(workspace.library, kProjectID, change);
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
}

// Each of the person's device edits made while another program's write is on disk and the
// workspace adopts none of it. A write of another field (of the same device, or elsewhere for the
// edits of the whole scene) leaves the edit to land on it inside its own transaction: both values
// stand, nothing is told, nothing waits. A write of the field the edit writes keeps that writer's
// value and the person is told, once the write is adopted; a device that writer removed is told
// and not made again.
TEST(DeviceOutsideWriteTest, EveryDeviceEditLandsOnAnUnadoptedWriteUnlessThatWriteChangedItsField) {
    enum class Outside { otherField, sameField, deviceRemoved };
    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    const auto movie = temporary.path() / "screen.mp4";
    mirel::testing::media::MovieOptions options;
    options.frames = 30;
    options.hasAudio = true;
    options.audioSeconds = 3;
    mirel::testing::media::writeMovie(movie, options);
    const scene::SceneDeviceQuaternion turned{0, 0.6, 0, 0.8, {}};
    const auto rotated = [turned](const SceneDocument& document) {
        const auto device = deviceIn(document, "device_b");
        return device && device->transform.rotation == turned;
    };
    const auto rotating = [turned](SceneDocument document) {
        return changingDevice(std::move(document), "device_b",
                              [&](auto& device) { device.transform.rotation = turned; });
    };
    // A layout of the two devices as the fixture places them.
    const auto laidOut = [] {
        const auto settings = WorkspaceDeviceModel::defaultLayoutSettings();
        std::vector<scene::SceneDeviceLayoutParticipant> participants{
            {"device_a", testing::device("device_a", "mirel.phone.standard").transform},
            {"device_b", testing::device("device_b", "mirel.phone.standard", 1).transform}};
        return scene::SceneDeviceLayoutResolver::updates(participants, settings);
    }();
    auto composition = std::make_shared<catalog::DeviceSceneResourceSummary>();
    struct Row {
        const char* name;
        // Sets the device up before the other writer writes (media on its screen).
        std::function<void(DevicesTestWorkspace&)> prepare;
        // The other writer's change of the field the edit writes (`sameField`) or of another.
        std::function<SceneDocument(SceneDocument, bool sameField)> writeOutside;
        std::function<void(DevicesTestWorkspace&)> edit;
        // The person's value and the other writer's are in the project.
        std::function<bool(const SceneDocument&)> mine;
        std::function<bool(const SceneDocument&, bool sameField)> theirs;
        // The edit writes one device, which the other writer may remove.
        bool ofOneDevice = true;
        // The model of the device the person edits.
        std::string modelEdited = "mirel.phone.standard";
    };
    const catalog::DeviceArticulationSummary lid{
        "lid", "Lid", scene::DeviceArticulationKind::rotationRadians, 0, 2.0944, 1.8326};
    const auto lidOf = [](const SceneDocument& document) {
        const auto device = deviceIn(document, "device_b");
        return device && device->articulationValues.contains("lid")
                   ? std::optional(device->articulationValues.at("lid"))
                   : std::nullopt;
    };
    const auto importing = [](const std::filesystem::path& file) {
        return [file](DevicesTestWorkspace& workspace) {
            ASSERT_TRUE(workspace.model().importScreenMedia(file, "device_b", false));
        };
    };
    const std::vector<Row> rows{
        {"colour",
         {},
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b",
                                   [](auto& device) { device.colorID = "coral"; });
         },
         [](DevicesTestWorkspace& workspace) { workspace.model().updateSelectedColor("sage"); },
         [](const SceneDocument& document) {
             return deviceIn(document, "device_b")->colorID == std::optional<std::string>("sage");
         },
         [&](const SceneDocument& document, bool sameField) {
             return sameField ? deviceIn(document, "device_b")->colorID ==
                                    std::optional<std::string>("coral")
                              : rotated(document);
         }},
        {"screen orientation",
         {},
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b", [](auto& device) {
                 auto presentation = scene::SceneDeviceScreenPresentation::portrait();
                 presentation.orientationPolicy =
                     scene::SceneDeviceScreenOrientationPolicy::portrait;
                 device.screenPresentations["primary"] = presentation;
             });
         },
         [](DevicesTestWorkspace& workspace) {
             workspace.model().updateSelectedScreenOrientationPolicy(
                 scene::SceneDeviceScreenOrientationPolicy::landscape);
         },
         [](const SceneDocument& document) {
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->orientationPolicy ==
                                  scene::SceneDeviceScreenOrientationPolicy::landscape;
         },
         [&](const SceneDocument& document, bool sameField) {
             if (!sameField)
                 return rotated(document);
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->orientationPolicy ==
                                  scene::SceneDeviceScreenOrientationPolicy::portrait;
         }},
        {"screen content mode", importing(png),
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b", [](auto& device) {
                 device.screenPresentations.at("primary").media->presentation.contentMode =
                     scene::SceneBackgroundMediaContentMode::stretch;
             });
         },
         [](DevicesTestWorkspace& workspace) {
             workspace.model().updateSelectedScreenContentMode(
                 scene::SceneBackgroundMediaContentMode::fill);
         },
         [](const SceneDocument& document) {
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->media &&
                    screen->media->presentation.contentMode ==
                        scene::SceneBackgroundMediaContentMode::fill;
         },
         [&](const SceneDocument& document, bool sameField) {
             if (!sameField)
                 return rotated(document);
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->media &&
                    screen->media->presentation.contentMode ==
                        scene::SceneBackgroundMediaContentMode::stretch;
         }},
        {"screen media cleared", importing(png),
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b", [](auto& device) {
                 device.screenPresentations.at("primary").orientationPolicy =
                     scene::SceneDeviceScreenOrientationPolicy::portrait;
             });
         },
         [](DevicesTestWorkspace& workspace) { workspace.model().clearSelectedScreenMedia(); },
         [](const SceneDocument& document) {
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return !screen || !screen->media;
         },
         [&](const SceneDocument& document, bool sameField) {
             if (!sameField)
                 return rotated(document);
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->media &&
                    screen->orientationPolicy ==
                        scene::SceneDeviceScreenOrientationPolicy::portrait;
         }},
        {"screen video volume", importing(movie),
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b", [](auto& device) {
                 device.screenPresentations.at("primary").videoAudioVolume = 0.6;
             });
         },
         [](DevicesTestWorkspace& workspace) {
             auto& model = workspace.model();
             const auto source = model.selectedScreenVideoSource(model.projectURL());
             ASSERT_TRUE(source);
             model.commitScreenVideoAudioVolume(0.25, *source, {});
         },
         [](const SceneDocument& document) {
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->videoAudioVolume == 0.25;
         },
         [&](const SceneDocument& document, bool sameField) {
             if (!sameField)
                 return rotated(document);
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->videoAudioVolume == 0.6;
         }},
        {"screen video trim", importing(movie),
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b", [](auto& device) {
                 device.screenPresentations.at("primary").videoTrim =
                     scene::SceneVideoTrimRange{0.25, 0.75};
             });
         },
         [](DevicesTestWorkspace& workspace) {
             auto& model = workspace.model();
             const auto source = model.selectedScreenVideoSource(model.projectURL());
             ASSERT_TRUE(source);
             model.commitScreenVideoTrim(scene::SceneVideoTrimRange{0.5, 1.0}, *source, {});
         },
         [](const SceneDocument& document) {
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->videoTrim && screen->videoTrim->sourceStartSeconds == 0.5;
         },
         [&](const SceneDocument& document, bool sameField) {
             if (!sameField)
                 return rotated(document);
             const auto screen = primaryScreenOf(deviceIn(document, "device_b"));
             return screen && screen->videoTrim && screen->videoTrim->sourceStartSeconds == 0.25;
         }},
        {"articulation value",
         {},
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             return changingDevice(std::move(document), "device_b",
                                   [](auto& device) { device.articulationValues["lid"] = 0.5; });
         },
         [&](DevicesTestWorkspace& workspace) {
             auto& model = workspace.model();
             const auto presentation = model.articulationEditPresentation(lid);
             ASSERT_TRUE(presentation.session);
             model.commitStaticArticulation(lid, 1, *presentation.session);
         },
         [&](const SceneDocument& document) { return lidOf(document) == 1.0; },
         [&](const SceneDocument& document, bool sameField) {
             return sameField ? lidOf(document) == 0.5 : rotated(document);
         },
         true,
         "mirel.laptop.fourteen"},
        {"articulation keyframes",
         [](DevicesTestWorkspace& workspace) {
             writeOutsideAndAdopt(workspace, [](SceneDocument document) {
                 return scene::SceneDeviceArticulationAnimationProjection::upserting(lidOpening(),
                                                                                     document);
             });
         },
         [&](SceneDocument document, bool sameField) {
             if (!sameField)
                 return rotating(std::move(document));
             auto clip = lidOpening();
             clip.endValue = 0.9;
             return scene::SceneDeviceArticulationAnimationProjection::upserting(clip, document);
         },
         [&](DevicesTestWorkspace& workspace) {
             auto& model = workspace.model();
             const auto presentation = model.articulationEditPresentation(lid);
             ASSERT_TRUE(presentation.session);
             const auto* endpoints =
                 std::get_if<WorkspaceDeviceArticulationEditSession::AnimationEndpoints>(
                     &presentation.session->target);
             ASSERT_TRUE(endpoints);
             auto updates = endpoints->updates;
             ASSERT_EQ(updates.size(), 1u);
             updates.front().value = 1;
             model.commitArticulationEndpoints(updates, *presentation.session);
         },
         [](const SceneDocument& document) {
             const auto clip = lidOpeningIn(document);
             return clip && clip->startValue == 1;
         },
         [&](const SceneDocument& document, bool sameField) {
             if (!sameField)
                 return rotated(document);
             const auto clip = lidOpeningIn(document);
             return clip && clip->endValue == 0.9;
         },
         true, "mirel.laptop.fourteen"},
        {"layout",
         {},
         [](SceneDocument document, bool sameField) {
             if (sameField)
                 return changingDevice(std::move(document), "device_a",
                                       [](auto& device) { device.transform.position.y = 0.7; });
             return changingDevice(std::move(document), "device_b",
                                   [](auto& device) { device.colorID = "coral"; });
         },
         [](DevicesTestWorkspace& workspace) {
             workspace.model().commitLayout(WorkspaceDeviceModel::defaultLayoutSettings());
         },
         [&](const SceneDocument& document) {
             for (const auto& update : laidOut)
                 if (deviceIn(document, update.instanceID)->transform.position !=
                     update.transform.position)
                     return false;
             return true;
         },
         [](const SceneDocument& document, bool sameField) {
             return sameField ? deviceIn(document, "device_a")->transform.position.y == 0.7
                              : deviceIn(document, "device_b")->colorID ==
                                    std::optional<std::string>("coral");
         },
         false},
        {"composition",
         [composition](DevicesTestWorkspace& workspace) {
             auto& model = workspace.model();
             model.loadCompositions(std::nullopt, false);
             ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingCatalog(); }));
             ASSERT_FALSE(model.compositionResources().empty());
             *composition = model.compositionResources().front();
         },
         [&](SceneDocument document, bool sameField) {
             if (sameField)
                 return rotating(std::move(document));
             document.canvas.duration = 12;
             return document;
         },
         [composition](DevicesTestWorkspace& workspace) {
             workspace.model().applyComposition(*composition);
         },
         // The composition takes the place of every device the scene held.
         [composition](const SceneDocument& document) {
             return !deviceIn(document, "device_b") &&
                    static_cast<std::int64_t>(
                        scene::SceneDeviceProjection::devices(document).size()) ==
                        composition->instanceCount;
         },
         [&](const SceneDocument& document, bool sameField) {
             return sameField ? rotated(document) : document.canvas.duration == 12;
         },
         false},
    };
    // Each case runs in a workspace of its own; a failed step ends that case only.
    const auto runCase = [&](const Row& row, Outside outside) {
        SCOPED_TRACE(::testing::Message() << row.name << ", outside " << static_cast<int>(outside));
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", row.modelEdited, 1)});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        model.select("device_b");
        if (row.prepare) {
            row.prepare(workspace);
            ASSERT_TRUE(workspace.settle());
            ASSERT_FALSE(model.failure()) << model.failure()->message;
        }
        // Nothing adopts the write: the edit must land on it by itself.
        workspace.session->stopExternalSynchronization();
        const std::int64_t revision = workspace.documentOnDisk().revision;
        testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
            if (outside != Outside::deviceRemoved)
                return row.writeOutside(std::move(document), outside == Outside::sameField);
            // device_b goes, and the clips that move its articulations with it.
            document = scene::SceneDeviceArticulationAnimationProjection::removingAll("device_b",
                                                                                      document);
            auto devices = scene::SceneDeviceProjection::devices(document);
            devices.pop_back();
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        row.edit(workspace);
        const auto adopt = [&] {
            ASSERT_TRUE(
                testing::waitUntil([&] { return model.isMutationWaitingForOutsideWrite(); }));
            EXPECT_FALSE(model.failure());
            testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
            workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
            ASSERT_TRUE(workspace.settle());
            ASSERT_TRUE(
                testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
        };
        if (outside == Outside::otherField) {
            ASSERT_TRUE(workspace.settle());
            EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            const SceneDocument onDisk = workspace.documentOnDisk();
            EXPECT_GT(onDisk.revision, revision + 1);
            EXPECT_TRUE(row.mine(onDisk));
            EXPECT_TRUE(row.theirs(onDisk, false));
            EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
            return;
        }
        // The write changed what the edit writes: the edit waits for the write's adoption,
        // which tells it.
        adopt();
        ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(model.failure()->message,
                  changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        const SceneDocument onDisk = workspace.documentOnDisk();
        EXPECT_EQ(onDisk.revision, revision + 1);
        if (outside == Outside::deviceRemoved) {
            EXPECT_FALSE(deviceIn(onDisk, "device_b"));
            EXPECT_EQ(scene::SceneDeviceProjection::devices(onDisk).size(), 1u);
        } else {
            EXPECT_FALSE(row.mine(onDisk));
            EXPECT_TRUE(row.theirs(onDisk, true));
        }
    };
    for (const Row& row : rows)
        for (const Outside outside :
             {Outside::otherField, Outside::sameField, Outside::deviceRemoved})
            if (outside != Outside::deviceRemoved || row.ofOneDevice)
                runCase(row, outside);
}

// An articulation slider session (a static value, or the endpoints of a clip) begun before
// another program's write that the workspace adopted since: its commit lands on that write where
// the write left the articulation alone, and is told and not saved where the write changed it.
TEST(DeviceOutsideWriteTest, AnArticulationSessionBegunBeforeAnAdoptedWriteLandsOnIt) {
    const catalog::DeviceArticulationSummary lid{
        "lid", "Lid", scene::DeviceArticulationKind::rotationRadians, 0, 2.0944, 1.8326};
    const scene::SceneDeviceQuaternion turned{0, 0.6, 0, 0.8, {}};
    for (const bool animated : {false, true}) {
        for (const bool sameField : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (animated ? "clip endpoints" : "static value")
                                              << (sameField ? ", same field" : ", other field"));
            DevicesTestWorkspace workspace(
                {testing::device("device_a", "mirel.phone.standard"),
                 testing::device("device_b", "mirel.laptop.fourteen", 1)});
            ASSERT_TRUE(workspace.settle());
            workspace.session->stopExternalSynchronization();
            auto& model = workspace.model();
            model.select("device_b");
            if (animated) {
                writeOutsideAndAdopt(workspace, [](SceneDocument document) {
                    return scene::SceneDeviceArticulationAnimationProjection::upserting(
                        lidOpening(), document);
                });
                ASSERT_TRUE(workspace.settle());
            }
            const auto presentation = model.articulationEditPresentation(lid);
            ASSERT_TRUE(presentation.session);
            const WorkspaceDeviceArticulationEditSession session = *presentation.session;
            ASSERT_EQ(session.isStaticValue(), !animated);

            writeOutsideAndAdopt(workspace, [&](SceneDocument document) {
                if (!sameField)
                    return changingDevice(std::move(document), "device_b", [&](auto& device) {
                        device.transform.rotation = turned;
                    });
                if (!animated)
                    return changingDevice(std::move(document), "device_b", [](auto& device) {
                        device.articulationValues["lid"] = 0.5;
                    });
                auto clip = lidOpening();
                clip.endValue = 0.9;
                return scene::SceneDeviceArticulationAnimationProjection::upserting(clip, document);
            });
            ASSERT_TRUE(workspace.settle());
            const std::int64_t adopted = workspace.documentOnDisk().revision;
            ASSERT_EQ(workspace.session->documentStore().document().revision, adopted);
            ASSERT_NE(session.expectedRevision, adopted);

            if (animated) {
                auto updates = std::get<WorkspaceDeviceArticulationEditSession::AnimationEndpoints>(
                                   session.target)
                                   .updates;
                ASSERT_EQ(updates.size(), 1u);
                updates.front().value = 1;
                model.commitArticulationEndpoints(updates, session);
            } else {
                model.commitStaticArticulation(lid, 1, session);
            }
            ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
            ASSERT_TRUE(workspace.settle());
            const SceneDocument onDisk = workspace.documentOnDisk();
            const auto device = deviceIn(onDisk, "device_b");
            ASSERT_TRUE(device);
            const auto clip = lidOpeningIn(onDisk);
            const bool mine = animated ? clip && clip->startValue == 1
                                       : device->articulationValues.contains("lid") &&
                                             device->articulationValues.at("lid") == 1;
            if (!sameField) {
                EXPECT_FALSE(model.failure()) << model.failure()->message;
                EXPECT_EQ(onDisk.revision, adopted + 1);
                EXPECT_TRUE(mine);
                EXPECT_EQ(device->transform.rotation, turned);
                continue;
            }
            ASSERT_TRUE(model.failure());
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
            EXPECT_EQ(onDisk.revision, adopted);
            EXPECT_FALSE(mine);
            if (animated)
                EXPECT_EQ(clip->endValue, 0.9);
            else
                EXPECT_EQ(device->articulationValues.at("lid"), 0.5);
        }
    }
}

// An articulation slider session begun before the person's own earlier commit of the same
// articulation landed (a second drag begun while the first saves): the person's own change is no
// conflict, so the second commit lands on it and nothing is told, also where a write from outside
// of another field was adopted after it.
TEST(DeviceOutsideWriteTest, AnArticulationSessionBegunBeforeTheOwnEarlierCommitLandsOnIt) {
    const catalog::DeviceArticulationSummary lid{
        "lid", "Lid", scene::DeviceArticulationKind::rotationRadians, 0, 2.0944, 1.8326};
    const scene::SceneDeviceQuaternion turned{0, 0.6, 0, 0.8, {}};
    for (const auto& [animated, outsideSince] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(::testing::Message() << (animated ? "clip endpoints" : "static value")
                                          << (outsideSince ? ", outside write since" : ""));
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.laptop.fourteen", 1)});
        ASSERT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.model();
        model.select("device_b");
        if (animated) {
            writeOutsideAndAdopt(workspace, [](SceneDocument document) {
                return scene::SceneDeviceArticulationAnimationProjection::upserting(lidOpening(),
                                                                                    document);
            });
            ASSERT_TRUE(workspace.settle());
        }
        const auto presentation = model.articulationEditPresentation(lid);
        ASSERT_TRUE(presentation.session);
        const WorkspaceDeviceArticulationEditSession session = *presentation.session;
        const auto commit = [&](double value) {
            if (!animated) {
                model.commitStaticArticulation(lid, value, session);
                return;
            }
            auto updates =
                std::get<WorkspaceDeviceArticulationEditSession::AnimationEndpoints>(session.target)
                    .updates;
            ASSERT_EQ(updates.size(), 1u);
            updates.front().value = value;
            model.commitArticulationEndpoints(updates, session);
        };
        const auto valueOnDisk = [&]() -> std::optional<double> {
            const SceneDocument onDisk = workspace.documentOnDisk();
            if (animated) {
                const auto clip = lidOpeningIn(onDisk);
                return clip ? std::optional<double>(clip->startValue) : std::nullopt;
            }
            const auto device = deviceIn(onDisk, "device_b");
            if (!device || !device->articulationValues.contains("lid"))
                return std::nullopt;
            return device->articulationValues.at("lid");
        };

        commit(1);
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
        ASSERT_TRUE(workspace.settle());
        ASSERT_EQ(valueOnDisk(), 1.0);
        ASSERT_NE(session.expectedRevision, workspace.session->documentStore().document().revision);
        // The refresh that finds only the workspace's own commit on disk says so as an adoption.
        workspace.session->mutationQueue().noteOutsideWriteAdopted();
        if (outsideSince) {
            writeOutsideAndAdopt(workspace, [&](SceneDocument document) {
                return changingDevice(std::move(document), "device_b",
                                      [&](auto& device) { device.transform.rotation = turned; });
            });
            ASSERT_TRUE(workspace.settle());
        }

        commit(1.25);
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        EXPECT_EQ(valueOnDisk(), 1.25);
        if (outsideSince) {
            EXPECT_EQ(deviceIn(workspace.documentOnDisk(), "device_b")->transform.rotation, turned);
        }
    }
}

// A trimmed range is fitted to the video as the project the person saw records it. Where another
// program's write, not adopted yet, recorded another copy under the same video (its digest
// changed), the range is not stored on that write: the person is told.
TEST(DeviceOutsideWriteTest, ATrimFittedToAVideoAnOutsideWriteReplacedIsNotStored) {
    mirel::testing::TemporaryDirectory temporary;
    const auto movie = temporary.path() / "screen.mp4";
    mirel::testing::media::MovieOptions options;
    options.frames = 30;
    mirel::testing::media::writeMovie(movie, options);
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    model.select("device_b");
    ASSERT_TRUE(model.importScreenMedia(movie, "device_b", false));
    ASSERT_TRUE(workspace.settle());
    ASSERT_FALSE(model.failure());
    workspace.session->stopExternalSynchronization();
    const auto source = model.selectedScreenVideoSource(model.projectURL());
    ASSERT_TRUE(source);
    const std::string digest = "sha256:" + std::string(64, 'a');
    testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
        auto record = scene::SceneBackgroundAssetProjection::record(source->mediaAssetID, document);
        EXPECT_TRUE(record);
        record->sha256 = digest;
        return scene::SceneBackgroundAssetProjection::replacing(*record, document);
    });
    const std::int64_t written = workspace.documentOnDisk().revision;

    model.commitScreenVideoTrim(scene::SceneVideoTrimRange{0.5, 1.0}, *source, {});
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(model.failure());
    const SceneDocument onDisk = workspace.documentOnDisk();
    EXPECT_EQ(onDisk.revision, written);
    const auto screen = primaryScreenOf(deviceIn(onDisk, "device_b"));
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->videoTrim);
    EXPECT_EQ(scene::SceneBackgroundAssetProjection::record(source->mediaAssetID, onDisk)->sha256,
              digest);
}

// A colour picked three times while another program moves the same device fifty times a second,
// the workspace adopting none of its writes, then adopting them as they come: each pick lands on
// the device as the writer left it, while the writer still writes, and is never told.
TEST(DeviceOutsideWriteTest, DeviceColourPicksLandWhileAnOutsideWriterKeepsWriting) {
    for (const bool adopts : {false, true}) {
        SCOPED_TRACE(adopts ? "adopted" : "unadopted");
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.phone.standard", 1)});
        ASSERT_TRUE(workspace.settle());
        if (!adopts)
            workspace.session->stopExternalSynchronization();
        auto& model = workspace.model();
        model.select("device_b");
        const auto stored = [&] {
            return deviceIn(workspace.session->documentStore().document(), "device_b");
        };
        const std::string colours[] = {"sage", "silver", "coral"};
        {
            testing::OutsideWriteStream stream(std::chrono::milliseconds(20), [&](int count) {
                testing::writeDocumentOutside(
                    workspace.library, kProjectID, [&](SceneDocument document) {
                        return changingDevice(std::move(document), "device_b", [&](auto& device) {
                            device.transform.position.y = 0.001 * (count % 500 + 1);
                        });
                    });
                return true;
            });
            for (const std::string& colour : colours) {
                SCOPED_TRACE(colour);
                const std::size_t writes = stream.taken().size();
                ASSERT_TRUE(testing::waitUntil([&] { return stream.taken().size() > writes; }));
                model.updateSelectedColor(colour);
                // Lands while the stream still writes: the stream runs until the test ends it.
                ASSERT_TRUE(testing::waitUntil([&] {
                    return !model.isMutating() &&
                           stored()->colorID == std::optional<std::string>(colour);
                })) << messageOf(model.failure()).value_or("");
                EXPECT_FALSE(model.failure()) << model.failure()->message;
                EXPECT_FALSE(model.isMutationWaitingForOutsideWrite());
                // The revision holding the pick holds a position the writer wrote.
                EXPECT_GT(stored()->transform.position.y, 0);
            }
        }
        const auto onDisk = deviceIn(workspace.documentOnDisk(), "device_b");
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->colorID, std::optional<std::string>("coral"));
        EXPECT_GT(onDisk->transform.position.y, 0);
    }
}

// A colour picked while the commit turn is held by the person's undo, or by a write from outside
// adopted meanwhile. The undo is the person's own: the colour is made on it, nothing told. The
// outside write of the colour is another writer's: it stays and the person is told.
TEST(DeviceOutsideWriteTest, AColourPickedBehindAnUndoLandsAndBehindAnAdoptedWriteOfItIsTold) {
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside write adopted" : "undo");
        DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                        testing::device("device_b", "mirel.phone.standard", 1)});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        model.select("device_b");
        model.updateSelectedColor("sage");
        ASSERT_TRUE(workspace.settle());
        auto& history = workspace.session->historyModel();
        ASSERT_TRUE(
            testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
        workspace.session->stopExternalSynchronization();
        // The turn is held while the pick is made, so what comes in first is decided here.
        std::optional<WorkspaceMutationTurn> held;
        workspace.session->mutationQueue().acquireTurn(
            [&](WorkspaceMutationTurn turn, std::exception_ptr) { held = std::move(turn); });
        ASSERT_TRUE(held);
        const std::int64_t revision = workspace.session->documentStore().revision();
        if (!outside)
            history.undo();
        model.updateSelectedColor("silver");
        if (outside) {
            testing::writeDocumentOutside(
                workspace.library, kProjectID, [](SceneDocument document) {
                    return changingDevice(std::move(document), "device_b",
                                          [](auto& device) { device.colorID = "coral"; });
                });
            testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
            workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
            workspace.session->mutationQueue().noteOutsideWriteAdopted();
        }
        held->release();
        ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(testing::waitUntil([&] {
            return !workspace.session->mutationQueue().isPerforming() && !model.isMutating();
        }));
        const auto onDisk = deviceIn(workspace.documentOnDisk(), "device_b");
        ASSERT_TRUE(onDisk);
        if (outside) {
            ASSERT_TRUE(model.failure());
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
            EXPECT_EQ(onDisk->colorID, std::optional<std::string>("coral"));
        } else {
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            EXPECT_EQ(onDisk->colorID, std::optional<std::string>("silver"));
            EXPECT_EQ(workspace.documentOnDisk().revision, revision + 2);
        }
    }
}

// A composition removes the clips that open or scroll the devices it takes the place of: where
// another program added such a clip since the person chose the composition, the composition is
// not applied, the clip stays, and the person is told.
TEST(DeviceOutsideWriteTest, ACompositionOverAnOutsideWriteOfADevicesArticulationClipIsTold) {
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.laptop.fourteen", 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    model.loadCompositions(std::nullopt, false);
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingCatalog(); }));
    ASSERT_FALSE(model.compositionResources().empty());
    const auto composition = model.compositionResources().front();
    workspace.session->stopExternalSynchronization();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        scene::SceneDeviceArticulationAnimationClip clip;
        clip.id = "clip_lid";
        clip.targetInstanceID = "device_b";
        clip.articulationID = "lid";
        clip.name = "Open";
        clip.endTimeSeconds = 1;
        clip.endValue = 1;
        return scene::SceneDeviceArticulationAnimationProjection::upserting(clip, document);
    });
    const auto clipOnDisk = [&] {
        return scene::SceneDeviceArticulationAnimationProjection::clip("clip_lid",
                                                                       workspace.documentOnDisk())
            .has_value();
    };
    ASSERT_TRUE(clipOnDisk());
    model.applyComposition(composition);
    ASSERT_TRUE(testing::waitUntil([&] { return model.isMutationWaitingForOutsideWrite(); }));
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message,
              changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
    EXPECT_TRUE(clipOnDisk());
    EXPECT_TRUE(deviceIn(workspace.documentOnDisk(), "device_b"));
    EXPECT_EQ(workspace.documentOnDisk().revision, revision + 1);
}

// Device edits the person makes one after another while another program's write is on disk and
// not adopted, each waiting for that write's adoption: none is refused while another waits, and
// once the write is adopted each is committed, in the order made. Where one conflicts with the
// write (the device it replaces became another model), that one is told and the others land.
TEST(DeviceOutsideWriteTest, DeviceEditsMadeWhileOthersWaitForAnAdoptionAllLandInOrder) {
    enum class Edit { duplicateA, duplicateB, replaceB };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        bool remodelsB;
        // The models of the devices on disk after the adoption, in order.
        std::vector<std::string> models;
        bool told;
    };
    const std::string phone = "mirel.phone.standard";
    const std::string laptop = "mirel.laptop.fourteen";
    for (const Case& c : {Case{"the same device duplicated twice",
                               {Edit::duplicateA, Edit::duplicateA},
                               false,
                               {phone, laptop, phone, phone},
                               false},
                          Case{"two devices duplicated",
                               {Edit::duplicateA, Edit::duplicateB},
                               false,
                               {phone, laptop, phone, laptop},
                               false},
                          Case{"a replacement that conflicts, then a duplicate",
                               {Edit::replaceB, Edit::duplicateA},
                               true,
                               {phone, "mirel.phone.max", phone},
                               true}}) {
        SCOPED_TRACE(c.name);
        DevicesTestWorkspace workspace(
            {testing::device("device_a", phone), testing::device("device_b", laptop, 1)});
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.model();
        model.loadCatalog(std::nullopt, std::nullopt, false);
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isLoadingCatalog(); }));
        const auto resources = model.resources();
        const auto tablet = std::find_if(resources.begin(), resources.end(), [](const auto& r) {
            return r.id == "mirel.tablet.eleven";
        });
        ASSERT_NE(tablet, resources.end());
        // The test adopts the write itself.
        workspace.session->stopExternalSynchronization();
        const std::int64_t revision = workspace.documentOnDisk().revision;
        testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            for (auto& device : devices)
                device.transform.rotation = {0, 0.6, 0, 0.8, {}};
            if (c.remodelsB)
                devices.back().deviceID = "mirel.phone.max";
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        std::size_t made = 0;
        for (const Edit edit : c.edits) {
            model.select(edit == Edit::duplicateA ? "device_a" : "device_b");
            if (edit == Edit::replaceB)
                model.replaceSelected(*tablet);
            else
                model.duplicateSelected();
            ++made;
            // It waits beside the others, or is refused.
            ASSERT_TRUE(testing::waitUntil([&] {
                return !model.isMutating() && (model.mutationsWaitingForOutsideWrite() == made ||
                                               model.failure().has_value());
            }));
            ASSERT_FALSE(model.failure()) << model.failure()->message;
            ASSERT_EQ(model.mutationsWaitingForOutsideWrite(), made);
        }
        EXPECT_TRUE(model.waitsForOutsideWrite());

        testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
        ASSERT_TRUE(workspace.settle());
        const auto onDisk = workspace.devicesOnDisk();
        std::vector<std::string> models;
        for (const auto& device : onDisk) {
            models.push_back(device.deviceID);
            // Every device, the copies included, keeps the other writer's rotation.
            EXPECT_EQ(device.transform.rotation.y, 0.6) << device.id;
        }
        EXPECT_EQ(models, c.models);
        if (c.told) {
            ASSERT_TRUE(model.failure());
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        } else {
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        }
        EXPECT_EQ(workspace.session->documentStore().document(), workspace.documentOnDisk());
    }
}

// Two articulation sessions opened before the person commits each of them, then a write from
// outside of another field adopted: committing from each session again lands. What the person's
// earlier commit of the first articulation left is theirs, not another writer's, although a commit
// of the other articulation came after it.
TEST(DeviceOutsideWriteTest, TwoOwnArticulationCommitsBeforeAnAdoptionAreNeitherTakenAsAnothers) {
    const catalog::DeviceArticulationSummary lid{
        "lid", "Lid", scene::DeviceArticulationKind::rotationRadians, 0, 2.0944, 1.8326};
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.laptop.fourteen"),
                                    testing::device("device_b", "mirel.laptop.fourteen", 1)});
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.model();
    std::map<std::string, WorkspaceDeviceArticulationEditSession> sessions;
    for (const char* id : {"device_a", "device_b"}) {
        model.select(id);
        const auto presentation = model.articulationEditPresentation(lid);
        ASSERT_TRUE(presentation.session);
        ASSERT_TRUE(presentation.session->isStaticValue());
        sessions.emplace(id, *presentation.session);
    }
    const auto lidOnDisk = [&](const char* id) -> std::optional<double> {
        const auto device = deviceIn(workspace.documentOnDisk(), id);
        if (!device || !device->articulationValues.contains("lid"))
            return std::nullopt;
        return device->articulationValues.at("lid");
    };
    const auto commitBoth = [&](double value) {
        for (const char* id : {"device_a", "device_b"}) {
            model.commitStaticArticulation(lid, value, sessions.at(id));
            ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
            ASSERT_TRUE(workspace.settle());
        }
    };
    commitBoth(1);
    ASSERT_EQ(lidOnDisk("device_a"), 1.0);
    ASSERT_EQ(lidOnDisk("device_b"), 1.0);
    const scene::SceneDeviceQuaternion turned{0, 0.6, 0, 0.8, {}};
    writeOutsideAndAdopt(workspace, [&](SceneDocument document) {
        return changingDevice(std::move(document), "device_a",
                              [&](auto& device) { device.transform.rotation = turned; });
    });
    ASSERT_TRUE(workspace.settle());

    commitBoth(1.25);
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    EXPECT_EQ(lidOnDisk("device_a"), 1.25);
    EXPECT_EQ(lidOnDisk("device_b"), 1.25);
    EXPECT_EQ(deviceIn(workspace.documentOnDisk(), "device_a")->transform.rotation, turned);
}

// Two copies waiting for an outside write, then, once that write is adopted and before either copy
// is committed again, a second write that changes only the first copy's source: the first waits
// again; the second copy may land on that write at once, but the copies keep the order made.
TEST(DeviceOutsideWriteTest, CopiesWaitingAcrossTwoWritesKeepTheOrderMade) {
    const std::string phone = "mirel.phone.standard";
    const std::string laptop = "mirel.laptop.fourteen";
    DevicesTestWorkspace workspace(
        {testing::device("device_a", phone), testing::device("device_b", laptop, 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    workspace.session->stopExternalSynchronization();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    const auto turnAll = [](double y) {
        return [y](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            for (auto& device : devices)
                device.transform.rotation = {0, y, 0, std::sqrt(1 - y * y), {}};
            return scene::SceneDeviceProjection::applying(devices, document);
        };
    };
    testing::writeDocumentOutside(workspace.library, kProjectID, turnAll(0.6));
    for (const char* source : {"device_a", "device_b"}) {
        model.select(source);
        model.duplicateSelected();
        ASSERT_TRUE(testing::waitUntil([&] {
            return !model.isMutating() &&
                   (model.isMutationWaitingForOutsideWrite() || model.failure().has_value());
        }));
        ASSERT_FALSE(model.failure()) << model.failure()->message;
    }
    ASSERT_EQ(model.mutationsWaitingForOutsideWrite(), 2u);
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return changingDevice(std::move(document), "device_a", [](auto& device) {
            device.transform.rotation = {0, 0.8, 0, 0.6, {}};
        });
    });
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision + 1, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    std::vector<std::string> models;
    for (const auto& device : workspace.devicesOnDisk())
        models.push_back(device.deviceID);
    EXPECT_EQ(models, (std::vector<std::string>{phone, laptop, phone, laptop}));
}

// A copy waiting for a write the workspace now holds, while a copy made after it waits for a newer
// write: the adoption commits the first at once (it lands on the newer write, which left its
// source as the person saw it), not one adoption later; the second waits, and the copies keep the
// order made.
TEST(DeviceOutsideWriteTest, AReadyCopyIsNotHeldBackByALaterOneWaitingForANewerWrite) {
    const std::string phone = "mirel.phone.standard";
    const std::string laptop = "mirel.laptop.fourteen";
    DevicesTestWorkspace workspace(
        {testing::device("device_a", phone), testing::device("device_b", laptop, 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    workspace.session->stopExternalSynchronization();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    const auto turning = [](const char* instanceID, double y) {
        return [instanceID, y](SceneDocument document) {
            return changingDevice(std::move(document), instanceID, [y](auto& device) {
                device.transform.rotation = {0, y, 0, std::sqrt(1 - y * y), {}};
            });
        };
    };
    const auto duplicateWaiting = [&](const char* source) {
        model.select(source);
        model.duplicateSelected();
        ASSERT_TRUE(testing::waitUntil([&] {
            return !model.isMutating() &&
                   (model.isMutationWaitingForOutsideWrite() || model.failure().has_value());
        }));
        ASSERT_FALSE(model.failure()) << model.failure()->message;
    };
    testing::writeDocumentOutside(workspace.library, kProjectID, turning("device_a", 0.6));
    duplicateWaiting("device_a");
    // The store holds that write; before the editors follow it, a write of the other source.
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    testing::writeDocumentOutside(workspace.library, kProjectID, turning("device_b", 0.8));
    duplicateWaiting("device_b");
    ASSERT_EQ(model.mutationsWaitingForOutsideWrite(), 2u);

    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
    EXPECT_EQ(model.mutationsWaitingForOutsideWrite(), 1u);
    std::vector<std::string> models;
    for (const auto& device : workspace.devicesOnDisk())
        models.push_back(device.deviceID);
    EXPECT_EQ(models, (std::vector<std::string>{phone, laptop, phone}));

    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision + 1, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    models.clear();
    for (const auto& device : workspace.devicesOnDisk())
        models.push_back(device.deviceID);
    EXPECT_EQ(models, (std::vector<std::string>{phone, laptop, phone, laptop}));
}

// Two colours picked one after the other while a write of that device's colour is on disk and not
// adopted: both wait; once the write is adopted neither is committed over it (the person saw
// another colour), the person is told, and the other writer's colour stays.
TEST(DeviceOutsideWriteTest, TwoColoursWaitingOnAWriteOfTheColourNeitherLandsAndIsTold) {
    DevicesTestWorkspace workspace({testing::device("device_a", "mirel.phone.standard"),
                                    testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    workspace.session->stopExternalSynchronization();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return changingDevice(std::move(document), "device_b",
                              [](auto& device) { device.colorID = "coral"; });
    });
    model.select("device_b");
    std::size_t made = 0;
    for (const char* colour : {"sage", "silver"}) {
        model.updateSelectedColor(colour);
        ++made;
        ASSERT_TRUE(testing::waitUntil([&] {
            return !model.isMutating() &&
                   (model.mutationsWaitingForOutsideWrite() == made || model.failure().has_value());
        }));
        ASSERT_FALSE(model.failure()) << model.failure()->message;
    }
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message,
              changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
    EXPECT_EQ(deviceIn(workspace.documentOnDisk(), "device_b")->colorID,
              std::optional<std::string>("coral"));
    EXPECT_EQ(workspace.documentOnDisk().revision, revision + 1);
    EXPECT_EQ(workspace.session->documentStore().document(), workspace.documentOnDisk());
}

// The device's rotation, set by the other writer as a quaternion about y.
SceneDocument turningDevice(SceneDocument document, const char* instanceID, double y) {
    return changingDevice(std::move(document), instanceID, [y](auto& device) {
        device.transform.rotation = {0, y, 0, std::sqrt(1 - y * y), {}};
    });
}

// A copy waiting for a write the workspace now holds, then a colour picked for another device
// while a newer write of that device's colour is on disk: the adoption commits the copy at once
// (of its source as the first write left it), the colour waits for its own write and is then told,
// the other writer's colour standing.
TEST(DeviceOutsideWriteTest, AReadyCopyGoesBeforeAColourWaitingForANewerWrite) {
    const std::string phone = "mirel.phone.standard";
    DevicesTestWorkspace workspace(
        {testing::device("device_a", phone), testing::device("device_b", phone, 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    workspace.session->stopExternalSynchronization();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    const auto waitsOrFails = [&](std::size_t waiting) {
        return testing::waitUntil([&] {
            return !model.isMutating() && (model.mutationsWaitingForOutsideWrite() == waiting ||
                                           model.failure().has_value());
        });
    };
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return turningDevice(std::move(document), "device_a", 0.6);
    });
    model.select("device_a");
    model.duplicateSelected();
    ASSERT_TRUE(waitsOrFails(1));
    ASSERT_FALSE(model.failure()) << model.failure()->message;
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return changingDevice(std::move(document), "device_b",
                              [](auto& device) { device.colorID = "coral"; });
    });
    model.select("device_b");
    model.updateSelectedColor("sage");
    ASSERT_TRUE(waitsOrFails(2));
    ASSERT_FALSE(model.failure()) << model.failure()->message;

    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
    EXPECT_EQ(model.mutationsWaitingForOutsideWrite(), 1u);
    EXPECT_EQ(workspace.devicesOnDisk().size(), 3u);
    EXPECT_FALSE(model.failure()) << model.failure()->message;

    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision + 1, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    ASSERT_TRUE(workspace.settle());
    const SceneDocument onDisk = workspace.documentOnDisk();
    const auto devices = workspace.devicesOnDisk();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2].transform.rotation, deviceIn(onDisk, "device_a")->transform.rotation);
    EXPECT_NE(devices[2].transform.rotation, devices[1].transform.rotation);
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message,
              changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
    EXPECT_EQ(deviceIn(onDisk, "device_b")->colorID, std::optional<std::string>("coral"));
    EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
}

// The first copy, committed again once its write is adopted, meets yet another write of its
// source: it waits again at its place, ahead of the copy made after it (ready or not), and once
// that write is adopted both land in the order made, the first copying its source as the last
// write left it.
TEST(DeviceOutsideWriteTest, ACopyMeetingANewerWriteOnItsRetryKeepsItsPlace) {
    const std::string phone = "mirel.phone.standard";
    const std::string laptop = "mirel.laptop.fourteen";
    DevicesTestWorkspace workspace(
        {testing::device("device_a", phone), testing::device("device_b", laptop, 1)});
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.model();
    workspace.session->stopExternalSynchronization();
    const std::int64_t revision = workspace.documentOnDisk().revision;
    const auto duplicateWaiting = [&](const char* source, std::size_t waiting) {
        model.select(source);
        model.duplicateSelected();
        ASSERT_TRUE(testing::waitUntil([&] {
            return !model.isMutating() && (model.mutationsWaitingForOutsideWrite() == waiting ||
                                           model.failure().has_value());
        }));
        ASSERT_FALSE(model.failure()) << model.failure()->message;
    };
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return turningDevice(std::move(document), "device_a", 0.6);
    });
    duplicateWaiting("device_a", 1);
    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return turningDevice(std::move(document), "device_b", 0.8);
    });
    duplicateWaiting("device_b", 2);
    // Before the editors follow the first write, another write of the first copy's source.
    testing::writeDocumentOutside(workspace.library, kProjectID, [](SceneDocument document) {
        return turningDevice(std::move(document), "device_a", 0.3);
    });

    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutating(); }));
    EXPECT_EQ(model.mutationsWaitingForOutsideWrite(), 2u);
    EXPECT_EQ(workspace.devicesOnDisk().size(), 2u);
    EXPECT_FALSE(model.failure()) << model.failure()->message;

    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    workspace.session->editors().reloadAll(revision + 1, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isMutationWaitingForOutsideWrite(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    const auto devices = workspace.devicesOnDisk();
    std::vector<std::string> models;
    for (const auto& device : devices)
        models.push_back(device.deviceID);
    EXPECT_EQ(models, (std::vector<std::string>{phone, laptop, phone, laptop}));
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[2].transform.rotation, devices[0].transform.rotation);
    EXPECT_EQ(devices[3].transform.rotation, devices[1].transform.rotation);
}

}  // namespace
}  // namespace mirel::workspace

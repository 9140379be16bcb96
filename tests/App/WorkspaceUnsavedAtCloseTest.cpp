#include "Mirel/App/Session/WorkspaceUnsavedChanges.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include <QColor>
#include <QImage>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"

namespace mirel::app {
namespace {

using scene::SceneDirectionalLabelSlot;
using testing::waitUntil;

constexpr WindowIdentity kUnsavedAtCloseWindow = 0x1000;

class WorkspaceUnsavedAtCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph.library.addPackage("project_alpha");
        graph.factory.setUnsavedAtClose(
            [this](const std::string& name, WorkspaceUnsavedChange change) {
                EXPECT_EQ(change, WorkspaceUnsavedChange::labelTextTheDiskRefused);
                told.push_back(name);
            });
        graph.model.open(
            {"project_alpha", std::nullopt}, [](const WorkspaceWindowID&) {},
            [](const std::string&, std::function<void()> done) { done(); });
        ASSERT_TRUE(waitUntil([&] { return !graph.model.isOpening("project_alpha"); }));
        graph.model.workspaceWindowDidAppear("project_alpha", kUnsavedAtCloseWindow);
        session = graph.model.workspaceSessions().at("project_alpha").get();
        name = session->summary().name;
    }
    void TearDown() override { support::FileOperationFaultInjector::clear(); }

    workspace::WorkspaceLabelsModel& labels() const {
        return workspace::WorkspaceLabelsComposition::of(*session)->labels();
    }
    // Types `text` into the top label with the disk full and waits for the refusal.
    void typeOnAFullDisk(const std::string& text) {
        support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                            ENOSPC);
        labels().previewText(text, SceneDirectionalLabelSlot::top);
        labels().commitInteraction();
        ASSERT_TRUE(waitUntil([&] { return labels().failure().has_value(); }));
    }
    void closeWindow() {
        bool closed = false;
        graph.model.workspaceWindowDidDisappear(kUnsavedAtCloseWindow,
                                                [&](bool) { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
    std::string topLabelOnDisk() const {
        return scene::SceneDirectionalLabelProjection::settings(
                   graph.library.documentOnDisk("project_alpha"))
            .text(SceneDirectionalLabelSlot::top);
    }

    testing::AppSessionTestGraph graph;
    workspace::WorkspaceSession* session = nullptr;
    std::string name;
    std::vector<std::string> told;
};

// Text a full disk refused is asked about while the window is open and said once when the window
// closes on a disk that is still full; the project keeps its earlier text.
TEST_F(WorkspaceUnsavedAtCloseTest, ClosingOnAFullDiskSaysTheLabelTextWasNotSaved) {
    const std::string before = topLabelOnDisk();
    EXPECT_FALSE(showsLabelTextTheDiskRefused(*session));
    typeOnAFullDisk("Lost?");
    EXPECT_TRUE(showsLabelTextTheDiskRefused(*session));
    closeWindow();
    EXPECT_EQ(told, std::vector<std::string>{name});
    EXPECT_EQ(topLabelOnDisk(), before);
}

// Once space is freed the close saves the kept text and says nothing.
TEST_F(WorkspaceUnsavedAtCloseTest, ClosingOnceThereIsRoomSavesTheTextAndSaysNothing) {
    typeOnAFullDisk("Kept");
    support::FileOperationFaultInjector::clear();
    EXPECT_TRUE(showsLabelTextTheDiskRefused(*session));  // not saved until the next flush
    closeWindow();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(topLabelOnDisk(), "Kept");
}

// A device moved while another program's write of the project is on disk but not adopted. A write
// of another part of the transform is met inside the move's own transaction and kept beside it; a
// write that removed the device leaves the move waiting for that write's adoption.
class DeviceMoveAtCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory.setUnsavedAtClose(
            [this](const std::string&, WorkspaceUnsavedChange change) { told.push_back(change); });
        scene::OpenLibraryProjectUseCase open(devices.repository);
        session = factory.makeSession(open.execute(
            {.projectID = workspace::testing::kProjectID, .expectedRevision = {}}, {}));
        // The other session of the fixture stays out of the way.
        devices.session->stopExternalSynchronization();
        session->stopExternalSynchronization();
    }
    // The person moves the device across the outside write `change` makes.
    void moveAcrossAnOutsideWrite(
        const std::function<void(std::vector<scene::SceneDeviceInstance>&)>& change) {
        writeOutside(change);
        moved = *model().canonicalTransform("device_a");
        moved.position.x = 0.25;
        model().commitTransform("device_a", moved, [this](bool succeeded) { saved = succeeded; });
    }
    void TearDown() override {
        if (session && !closed) {
            factory.closeSession(*session, [this](std::int64_t) { closed = true; });
            waitUntil([&] { return closed; });
        }
    }
    // Another program changes the device's transform, under the project's lock.
    void writeOutside(
        const std::function<void(std::vector<scene::SceneDeviceInstance>&)>& change) const {
        writeDocumentOutside([&](scene::SceneDocument document) {
            auto instances = scene::SceneDeviceProjection::devices(document);
            change(instances);
            return scene::SceneDeviceProjection::applying(instances, document);
        });
    }
    // Another program writes the project as `change` makes it, under the project's lock.
    void writeDocumentOutside(
        const std::function<scene::SceneDocument(scene::SceneDocument)>& change) const {
        const auto& library = devices.library;
        repository::FileProjectRepository writer(library.root());
        const support::FileLock lock =
            writer.locks().lockProject(workspace::testing::kProjectID, {});
        scene::SceneDocument document =
            change(library.documentOnDisk(workspace::testing::kProjectID));
        document.revision += 1;
        const std::filesystem::path file =
            library.packagePath(workspace::testing::kProjectID) / "project.json";
        {
            std::ofstream stream(file.string() + ".outside", std::ios::binary | std::ios::trunc);
            stream << scene::SceneDocumentCodec().encode(document);
        }
        std::filesystem::rename(file.string() + ".outside", file);
    }
    workspace::WorkspaceDeviceModel& model() const {
        return workspace::WorkspaceDeviceComposition::of(*session)->model();
    }
    scene::SceneDeviceTransform onDisk() const { return devices.devicesOnDisk().front().transform; }

    workspace::testing::DevicesTestWorkspace devices;
    WorkspaceSessionFactory factory{devices.services, devices.deviceServices};
    std::unique_ptr<workspace::WorkspaceSession> session;
    scene::SceneDeviceTransform moved;
    std::optional<bool> saved;
    bool closed = false;
    std::vector<WorkspaceUnsavedChange> told;
};

// A write of the rotation: the move lands on it at once, both stand, and the close says nothing.
TEST_F(DeviceMoveAtCloseTest, AMoveAcrossAWriteOfAnotherPartIsSavedAndTheCloseSaysNothing) {
    moveAcrossAnOutsideWrite([](std::vector<scene::SceneDeviceInstance>& devices) {
        devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
    });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_EQ(saved, std::optional<bool>(true));
    EXPECT_FALSE(waitsForAnOutsideWriteToSave(*session));
    factory.closeSession(*session, [this](std::int64_t) { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(onDisk().position.x, 0.25);
    EXPECT_EQ(onDisk().rotation.y, 0.6);
    EXPECT_TRUE(told.empty());
}

// A write that removed the device, not adopted within the close's wait: the move is not saved, the
// device stays removed, and the close says the edit waited.
TEST_F(DeviceMoveAtCloseTest, AMoveStillWaitingWhenTheWaitEndsIsTold) {
    moveAcrossAnOutsideWrite([](std::vector<scene::SceneDeviceInstance>& devices) {
        std::erase_if(devices, [](const auto& device) { return device.id == "device_a"; });
    });
    ASSERT_TRUE(waitUntil([&] { return model().waitsForOutsideWrite(); }));
    ASSERT_TRUE(waitsForAnOutsideWriteToSave(*session));
    factory.setOutsideWriteWait(std::chrono::milliseconds(0));
    factory.closeSession(*session, [this](std::int64_t) { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(told, std::vector<WorkspaceUnsavedChange>{
                        WorkspaceUnsavedChange::editWaitingForOutsideWrite});
    for (const auto& device : devices.devicesOnDisk())
        EXPECT_NE(device.id, "device_a");
}

// A colour picked over a write (not adopted) that changed the device's colour too waits for that
// write's adoption; the close's wait ends first: the close says the edit waited, and the other
// writer's colour stays.
TEST_F(DeviceMoveAtCloseTest, AColourStillWaitingWhenTheWaitEndsIsTold) {
    writeOutside([](std::vector<scene::SceneDeviceInstance>& devices) {
        devices.front().colorID = "coral";
    });
    model().select("device_a");
    model().updateSelectedColor("sage");
    ASSERT_TRUE(waitUntil([&] { return model().waitsForOutsideWrite(); }));
    ASSERT_TRUE(waitsForAnOutsideWriteToSave(*session));
    factory.setOutsideWriteWait(std::chrono::milliseconds(0));
    factory.closeSession(*session, [this](std::int64_t) { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(told, std::vector<WorkspaceUnsavedChange>{
                        WorkspaceUnsavedChange::editWaitingForOutsideWrite});
    EXPECT_EQ(devices.devicesOnDisk().front().colorID, std::optional<std::string>("coral"));
}

// A device drag on the canvas as the canvas reports it to the device model (open until let go or
// cancelled; letting go saves the transform it shows, from the drag's base), then the close: a
// drag let go just before it and one still open are on disk after it, the close saying nothing;
// one cancelled (Escape) is not saved.
TEST_F(DeviceMoveAtCloseTest, ACanvasDragLetGoOrOpenIsSavedByTheCloseAndOneCancelledIsNot) {
    enum class End { letGoJustBefore, stillOpen, cancelled };
    for (const End end : {End::letGoJustBefore, End::stillOpen, End::cancelled}) {
        SCOPED_TRACE(static_cast<int>(end));
        if (!session) {
            scene::OpenLibraryProjectUseCase open(devices.repository);
            session = factory.makeSession(open.execute(
                {.projectID = workspace::testing::kProjectID, .expectedRevision = {}}, {}));
            session->stopExternalSynchronization();
            closed = false;
        }
        const scene::SceneDeviceTransform base = *model().canonicalTransform("device_a");
        moved = base;
        moved.position.x += 0.25;
        bool open = true;
        int letGo = 0;
        const auto release = [&] {
            open = false;
            ++letGo;
            model().commitTransform("device_a", moved, {}, base);
        };
        model().setCanvasTransformInteraction(
            {[&] { return open; }, release, [&] { open = false; }});
        if (end == End::letGoJustBefore)
            release();
        else if (end == End::cancelled)
            open = false;
        factory.closeSession(*session, [this](std::int64_t) { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        EXPECT_EQ(letGo, end == End::cancelled ? 0 : 1);
        EXPECT_EQ(onDisk(), end == End::cancelled ? base : moved);
        EXPECT_TRUE(told.empty());
        model().setCanvasTransformInteraction({});
        session.reset();
    }
}

// A drag still open at the close, across a write that removed the device and is not adopted
// within the close's wait: the close lets it go, its save waits for that write, and the close says
// the edit was not saved.
TEST_F(DeviceMoveAtCloseTest, ACanvasDragOpenAtCloseThatCannotBeSavedIsTold) {
    writeOutside([](std::vector<scene::SceneDeviceInstance>& devices) {
        std::erase_if(devices, [](const auto& device) { return device.id == "device_a"; });
    });
    const scene::SceneDeviceTransform base = *model().canonicalTransform("device_a");
    moved = base;
    moved.position.x += 0.25;
    bool open = true;
    model().setCanvasTransformInteraction({[&] { return open; },
                                           [&] {
                                               open = false;
                                               model().commitTransform("device_a", moved, {}, base);
                                           },
                                           [&] { open = false; }});
    factory.setOutsideWriteWait(std::chrono::milliseconds(0));
    factory.closeSession(*session, [this](std::int64_t) { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(open);
    EXPECT_EQ(told, std::vector<WorkspaceUnsavedChange>{
                        WorkspaceUnsavedChange::editWaitingForOutsideWrite});
    model().setCanvasTransformInteraction({});
}

// An image imported into the background or the environment over a write (not adopted) that
// changed the section's mode waits for that write's adoption; the close's wait ends first: the
// close says the edit waited, and the other writer's mode stays.
TEST_F(DeviceMoveAtCloseTest, AnImportStillWaitingWhenTheWaitEndsIsTold) {
    enum class Editor { background, environment };
    const mirel::testing::TemporaryDirectory scratch;
    for (const Editor editor : {Editor::background, Editor::environment}) {
        SCOPED_TRACE(editor == Editor::background ? "background" : "environment");
        if (!session) {
            scene::OpenLibraryProjectUseCase open(devices.repository);
            session = factory.makeSession(open.execute(
                {.projectID = workspace::testing::kProjectID, .expectedRevision = {}}, {}));
            session->stopExternalSynchronization();
            closed = false;
            told.clear();
        }
        auto& composition = *workspace::WorkspaceBackgroundComposition::of(*session);
        const std::filesystem::path image = scratch.path() / "imported.png";
        QImage pixels(32, 32, QImage::Format_RGB32);
        pixels.fill(QColor(200, 80, 40));
        ASSERT_TRUE(pixels.save(QString::fromStdString(image.string()), "PNG"));
        std::function<bool()> waits;
        std::function<bool(const scene::SceneDocument&)> keepsOutsideMode;
        if (editor == Editor::background) {
            const auto mode =
                composition.background().settings().mode == scene::SceneBackgroundMode::radial
                    ? scene::SceneBackgroundMode::color
                    : scene::SceneBackgroundMode::radial;
            writeDocumentOutside([mode](scene::SceneDocument document) {
                auto background = scene::SceneBackgroundProjection::settings(document);
                background.mode = mode;
                return scene::SceneBackgroundProjection::applying(background, document);
            });
            composition.background().importMedia(image, scene::SceneBackgroundMediaKind::image,
                                                 scene::SceneBackgroundMediaOrigin::importedFile,
                                                 false);
            waits = [&] { return composition.background().isImportWaitingForOutsideWrite(); };
            keepsOutsideMode = [mode](const scene::SceneDocument& document) {
                return scene::SceneBackgroundProjection::settings(document).mode == mode;
            };
        } else {
            const auto mode = composition.environment().settings().mode ==
                                      scene::SceneEnvironmentMode::gradientPreset
                                  ? scene::SceneEnvironmentMode::linear
                                  : scene::SceneEnvironmentMode::gradientPreset;
            writeDocumentOutside([mode](scene::SceneDocument document) {
                auto environment = scene::SceneEnvironmentProjection::settings(document);
                environment.mode = mode;
                return scene::SceneEnvironmentProjection::applying(environment, document);
            });
            composition.environment().importImage(image, false);
            waits = [&] { return composition.environment().isImportWaitingForOutsideWrite(); };
            keepsOutsideMode = [mode](const scene::SceneDocument& document) {
                return scene::SceneEnvironmentProjection::settings(document).mode == mode;
            };
        }
        ASSERT_TRUE(waitUntil(waits));
        EXPECT_TRUE(waitsForAnOutsideWriteToSave(*session));
        factory.setOutsideWriteWait(std::chrono::milliseconds(0));
        factory.closeSession(*session, [this](std::int64_t) { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        EXPECT_EQ(told, std::vector<WorkspaceUnsavedChange>{
                            WorkspaceUnsavedChange::editWaitingForOutsideWrite});
        EXPECT_TRUE(
            keepsOutsideMode(devices.library.documentOnDisk(workspace::testing::kProjectID)));
        session.reset();
    }
}

// A device moved on a full disk: the refusal is shown, the device stays where the person left it
// and the move is named while unsaved. A close on a disk still full says it was not saved and
// the project keeps the old place; once space is freed the close saves it and says nothing; a
// later move of the device carries it, also of another part of the transform.
TEST_F(DeviceMoveAtCloseTest, AMoveAFullDiskRefusedIsKeptSavedOnceThereIsRoomOrToldAtClose) {
    enum class Then { closeOnAFullDisk, closeOnceFreed, moveAgainOnceFreed };
    for (const Then then :
         {Then::closeOnAFullDisk, Then::closeOnceFreed, Then::moveAgainOnceFreed}) {
        SCOPED_TRACE(static_cast<int>(then));
        if (!session) {
            scene::OpenLibraryProjectUseCase open(devices.repository);
            session = factory.makeSession(open.execute(
                {.projectID = workspace::testing::kProjectID, .expectedRevision = {}}, {}));
            session->stopExternalSynchronization();
            closed = false;
            told.clear();
            saved.reset();
        }
        const scene::SceneDeviceTransform before = onDisk();
        moved = before;
        moved.position.x += 0.25;
        support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                            ENOSPC);
        EXPECT_FALSE(showsDeviceMoveTheDiskRefused(*session));
        model().commitTransform(
            "device_a", moved, [this](bool succeeded) { saved = succeeded; }, before);
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(saved, std::optional<bool>(false));
        ASSERT_TRUE(model().failure());
        EXPECT_TRUE(repository::RepositoryFailures::isNoSpaceLeft(*model().failure()));
        EXPECT_TRUE(showsDeviceMoveTheDiskRefused(*session));
        EXPECT_EQ(model().devices().front().transform, moved);
        EXPECT_EQ(onDisk(), before);

        scene::SceneDeviceTransform expected = moved;
        if (then != Then::closeOnAFullDisk)
            support::FileOperationFaultInjector::clear();
        if (then == Then::moveAgainOnceFreed) {
            // Rotated from where the canvas shows it: the kept move goes with the rotation.
            expected.rotation = {0, 0.6, 0, 0.8, {}};
            saved.reset();
            model().commitTransform(
                "device_a", expected, [this](bool succeeded) { saved = succeeded; }, moved);
            ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
            EXPECT_EQ(saved, std::optional<bool>(true));
            EXPECT_FALSE(showsDeviceMoveTheDiskRefused(*session));
            // Saved: the refusal shown is no longer true.
            EXPECT_FALSE(model().failure());
            EXPECT_EQ(onDisk(), expected);
        }
        factory.closeSession(*session, [this](std::int64_t) { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        support::FileOperationFaultInjector::clear();
        if (then == Then::closeOnAFullDisk) {
            EXPECT_EQ(told, std::vector<WorkspaceUnsavedChange>{
                                WorkspaceUnsavedChange::deviceMoveTheDiskRefused});
            EXPECT_EQ(onDisk(), before);
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(onDisk(), expected);
        }
        session.reset();
    }
}

}  // namespace
}  // namespace mirel::app

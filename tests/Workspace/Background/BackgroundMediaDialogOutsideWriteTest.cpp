#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentSection.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::BackgroundTestWorkspace;

constexpr const char* kDialogProject = "project_background";

QFileDialog* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A section's media drop zone opens its file dialog, and while it shows another program switches
// the section's mode, which the window adopts: the zone goes with its old controls. The dialog
// closes with it (or, where the person closes it, nothing reaches the zone that went), nothing
// crashes, nothing is imported, the section shows the adopted mode, and the person is told why
// the dialog went.
TEST(BackgroundMediaDialogOutsideWriteTest, AnOutsideModeSwitchWithTheFileDialogOpenIsSafe) {
    struct Case {
        const char* name;
        // Puts the section in its picture mode and shows it.
        std::function<std::unique_ptr<QWidget>(BackgroundTestWorkspace&)> show;
        // Another program's switch to another mode.
        std::function<SceneDocument(SceneDocument)> switchMode;
        std::function<bool(BackgroundTestWorkspace&)> adoptedAndUnchanged;
        std::function<std::optional<scene::ProjectOperationFailure>(BackgroundTestWorkspace&)>
            failure;
    };
    const std::vector<Case> cases = {
        {"background",
         [](BackgroundTestWorkspace& workspace) -> std::unique_ptr<QWidget> {
             workspace.background().setMode(scene::SceneBackgroundMode::image);
             EXPECT_TRUE(workspace.settle());
             return std::make_unique<WorkspaceBackgroundSection>(workspace.background(), false);
         },
         [](SceneDocument document) {
             auto background = scene::SceneBackgroundProjection::settings(document);
             background.mode = scene::SceneBackgroundMode::color;
             return scene::SceneBackgroundProjection::applying(background, document);
         },
         [](BackgroundTestWorkspace& workspace) {
             return workspace.background().settings().mode == scene::SceneBackgroundMode::color &&
                    !workspace.backgroundOnDisk().image.has_value();
         },
         [](BackgroundTestWorkspace& workspace) { return workspace.background().failure(); }},
        {"environment",
         [](BackgroundTestWorkspace& workspace) -> std::unique_ptr<QWidget> {
             workspace.environment().setMode(scene::SceneEnvironmentMode::image);
             EXPECT_TRUE(workspace.settle());
             return std::make_unique<WorkspaceEnvironmentSection>(workspace.environment(), false);
         },
         [](SceneDocument document) {
             auto environment = scene::SceneEnvironmentProjection::settings(document);
             environment.mode = scene::SceneEnvironmentMode::linear;
             return scene::SceneEnvironmentProjection::applying(environment, document);
         },
         [](BackgroundTestWorkspace& workspace) {
             return workspace.environment().settings().mode ==
                        scene::SceneEnvironmentMode::linear &&
                    !workspace.environmentOnDisk().image.has_value();
         },
         [](BackgroundTestWorkspace& workspace) { return workspace.environment().failure(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        std::unique_ptr<QWidget> section = c.show(workspace);
        section->resize(380, 1400);
        section->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(section.get()));
        QPointer<WorkspaceMediaDropZone> zone = section->findChild<WorkspaceMediaDropZone*>();
        ASSERT_NE(zone, nullptr);

        // Runs once the dialog shows, in whatever loop shows it.
        bool switched = false;
        bool closedByHand = false;
        QTimer::singleShot(0, section.get(), [&] {
            EXPECT_NE(shownFileDialog(), nullptr);
            testing::writeDocumentOutside(workspace.library, kDialogProject, c.switchMode);
            testing::adoptFromDisk(*workspace.session, workspace.library, kDialogProject)();
            workspace.background().reloadAfterOutsideWrite();
            workspace.environment().reloadAfterOutsideWrite();
            EXPECT_TRUE(QTest::qWaitFor([&] { return zone.isNull(); }));
            // A dialog still showing is cancelled by the person.
            if (QFileDialog* dialog = shownFileDialog()) {
                closedByHand = true;
                dialog->reject();
            }
            switched = true;
        });
        QTest::mouseClick(zone.data(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return switched; }));
        EXPECT_FALSE(closedByHand) << "the dialog closed with the zone that opened it";
        EXPECT_EQ(shownFileDialog(), nullptr);
        ASSERT_TRUE(workspace.settle());
        EXPECT_TRUE(c.adoptedAndUnchanged(workspace));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.failure(workspace).has_value(); }));
        EXPECT_EQ(c.failure(workspace)->message, dialogClosedFailure().message);
    }
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// The window holding the section goes (the workspace closed for another reason) while the zone's
// file dialog shows: the dialog goes with it, nothing is imported and nothing crashes.
TEST(BackgroundMediaDialogOutsideWriteTest, TheWindowGoingWithTheFileDialogOpenIsSafe) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    workspace.background().setMode(scene::SceneBackgroundMode::image);
    ASSERT_TRUE(workspace.settle());
    auto section = std::make_unique<WorkspaceBackgroundSection>(workspace.background(), false);
    section->resize(380, 1400);
    section->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(section.get()));
    auto* zone = section->findChild<WorkspaceMediaDropZone*>();
    ASSERT_NE(zone, nullptr);
    QTest::mouseClick(zone, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return shownFileDialog() != nullptr; }));
    QPointer<QFileDialog> dialog = shownFileDialog();
    section.reset();
    EXPECT_TRUE(dialog.isNull());
    QApplication::processEvents();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(workspace.backgroundOnDisk().image.has_value());
}

}  // namespace
}  // namespace mirel::workspace

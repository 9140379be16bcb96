#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string_view>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Dashboard/Views/DashboardRail.h"
#include "Mirel/Widgets/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::app {
namespace {

using testing::waitUntil;

// What a screen reader would read as a string key rather than a text ("settings.login").
bool looksLikeKey(const QString& text) {
    static const QRegularExpression key(
        QStringLiteral("^[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9][A-Za-z0-9-]*)+$"));
    return key.match(text).hasMatch();
}

// Every widget under `root` whose accessible name or description is a key, and every focusable
// control assistive technologies would announce without a name.
std::vector<std::string> accessibilityFaults(QWidget& root) {
    std::vector<std::string> faults;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        std::string where = widget->metaObject()->className() + std::string(" ") +
                            widget->objectName().toStdString();
        for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != &root;
             parent = parent->parentWidget()) {
            if (!parent->objectName().isEmpty()) {
                where += " in " + parent->objectName().toStdString();
                break;
            }
        }
        if (looksLikeKey(widget->accessibleName()) ||
            looksLikeKey(widget->accessibleDescription())) {
            faults.push_back(where + ": " + widget->accessibleName().toStdString() + " / " +
                             widget->accessibleDescription().toStdString());
            continue;
        }
        if (!widget->isVisibleTo(&root) || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() != nullptr)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->state().invisible)
            continue;
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            faults.push_back(where + ": focusable without a name");
    }
    return faults;
}

class AccessibleTreeTest : public ::testing::Test {
protected:
    void TearDown() override { MirelApplicationDelegate::setTerminatingForTesting(false); }

    testing::TemporaryDesktopHome home;
    MirelMenuCommandBridge bridge;
};

// The dashboard and a workspace window with each inspector page, in both languages.
TEST_F(AccessibleTreeTest, NoKeyIsReadAndEveryFocusableControlHasAName) {
    MirelApp app(bridge);
    app.launch();
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            return app.workspaceWindows().size() == 1 &&
                   app.workspaceWindows().front()->workspaceView() != nullptr;
        },
        std::chrono::seconds(60)));
    WorkspaceWindowRoot* window = app.workspaceWindows().front();
    workspace::WorkspaceInspectorHost& inspector =
        window->workspaceView()->editorStage().inspectorHost();

    // The dashboard's section titles (the first label of each rail) are headings.
    DashboardWindow& dashboard = app.dashboardWindow();
    ASSERT_TRUE(
        waitUntil([&] { return !dashboard.findChildren<dashboard::DashboardRail*>().empty(); }));
    for (dashboard::DashboardRail* rail : dashboard.findChildren<dashboard::DashboardRail*>()) {
        QLabel* title = rail->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Heading) << title->text().toStdString();
        EXPECT_FALSE(title->text().isEmpty());
        EXPECT_EQ(element->text(QAccessible::Name), title->text());
    }

    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        for (const auto destination : workspace::allWorkspaceInspectorDestinations()) {
            inspector.setSelectedDestination(destination);
            QCoreApplication::processEvents();
            for (const std::string& fault : accessibilityFaults(*window))
                ADD_FAILURE() << workspace::toString(destination) << ": " << fault;
        }
        // Titles the screen reader navigates by are headings.
        inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::device);
        QCoreApplication::processEvents();
        for (const char* key : {"workspace.device.appearance.title", "workspace.camera.general"}) {
            if (key == std::string_view("workspace.camera.general")) {
                inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::camera);
                QCoreApplication::processEvents();
            }
            QLabel* title = nullptr;
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->text() == widgets::localized(key))
                    title = label;
            ASSERT_NE(title, nullptr) << key;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading)
                << key;
        }
        QLabel* projectName = window->findChild<QLabel*>(QStringLiteral("workspace.toolbar.title"));
        ASSERT_NE(projectName, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(projectName)->role(), QAccessible::Heading);
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (topLevel->isVisible() && topLevel != window) {
                for (const std::string& fault : accessibilityFaults(*topLevel))
                    ADD_FAILURE() << fault;
            }
        }
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    window->close();
}

// The part of the workspace window `widget` belongs to, by the object names of its containers.
std::string regionOf(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        const QString name = current->objectName();
        if (name == QStringLiteral("workspace.toolbar"))
            return "toolbar";
        if (name == QStringLiteral("workspace.inspector.rail"))
            return "rail";
        if (name == QStringLiteral("workspace.inspector.card"))
            return "inspector";
        if (name == QStringLiteral("workspace.timeline"))
            return "timeline";
    }
    return "other";
}

// Tab goes from the toolbar through the rail into the inspector page's controls, then on to the
// timeline, and comes round again; Shift+Tab takes the same stops backwards.
TEST_F(AccessibleTreeTest, TabGoesFromTheToolbarThroughTheRailIntoTheInspector) {
    MirelApp app(bridge);
    app.launch();
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            return app.workspaceWindows().size() == 1 &&
                   app.workspaceWindows().front()->workspaceView() != nullptr &&
                   app.workspaceWindows().front()->isVisible();
        },
        std::chrono::seconds(60)));
    WorkspaceWindowRoot* window = app.workspaceWindows().front();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    workspace::WorkspaceInspectorHost& inspector =
        window->workspaceView()->editorStage().inspectorHost();
    // A page built after the window showed (the device page here) joins the chain in its place.
    inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::device);
    QCoreApplication::processEvents();

    QWidget* first = nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (regionOf(widget) == "toolbar" && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisible() && widget->isEnabled()) {
            first = widget;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    std::vector<std::string> regions{"toolbar"};
    std::vector<const QWidget*> forward{first};
    bool cameRound = false;
    for (int step = 0; step < 300 && !cameRound; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the focus was lost after " << regions.back();
        cameRound = focused == first;
        if (!cameRound)
            forward.push_back(focused);
        const std::string region = regionOf(focused);
        if (region != regions.back())
            regions.push_back(region);
    }
    EXPECT_TRUE(cameRound);
    // Shift+Tab walks the same stops backwards.
    std::vector<const QWidget*> backward{first};
    for (std::size_t step = 1; step < forward.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.push_back(QApplication::focusWidget());
    }
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);
    ASSERT_GE(regions.size(), 4u);
    EXPECT_EQ(regions[1], "rail");
    EXPECT_EQ(regions[2], "inspector");
    const auto timeline = std::find(regions.begin(), regions.end(), "timeline");
    EXPECT_NE(timeline, regions.end());
    EXPECT_EQ(std::count(regions.begin(), regions.end(), "inspector"), 1);
    window->close();
}

}  // namespace
}  // namespace mirel::app

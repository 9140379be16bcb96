/*
 * Starts the real application inside a test process, reads its windows the way a screen reader
 * would and drives them with the keyboard. Free helpers walk either the accessible tree or the
 * widget tree and return plain lists, which the tests turn into failures. Each test builds its own
 * app on the fixture's temporary home and menu bridge, then opens a project window or the
 * settings. Interface changes arrive through the event loop, so a step that depends on one first
 * waits for it or processes events. The interface language is shared by the whole process, so the
 * test that changes it sets English again at its end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationSidebar.h"
#include "Mirel/Dashboard/Views/DashboardRail.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Widgets/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceActionRows.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryCards.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedPanel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFooter.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFrameRateControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderPresentation.h"
#include "Mirel/Workspace/Export/WorkspaceRenderQuickPanel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderToolbarControl.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControls.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"
#include "TestSupport/AccessibleNames.h"

namespace mirel::app {
namespace {

using testing::waitUntil;

// What a screen reader would read as a string key rather than a text ("settings.login").
bool looksLikeKey(const QString& text) {
    // Compiled once, on the first call. The pattern needs a lower-case first letter and at least
    // one dot, so "workspace.camera.hdrAuto" is a key, while "Export" (no dot) and "Launch Film"
    // (capital, space) are texts. A lower-case file name such as "clip.mov" would count as a key
    // too.
    static const QRegularExpression key(
        QStringLiteral("^[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9][A-Za-z0-9-]*)+$"));
    return key.match(text).hasMatch();
}

// What a person reads of a shown widget: its text, tooltip, accessible name and description.
std::vector<QString> readTexts(const QWidget& widget) {
    // Empty strings stay in the list. Text that sits elsewhere, such as the content of a line
    // edit, is not collected.
    std::vector<QString> texts{widget.accessibleName(), widget.accessibleDescription(),
                               widget.toolTip()};
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        texts.push_back(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        texts.push_back(button->text());
    return texts;
}

// Whether `widget` is one of the workspace's own controls (its editors, toolbar, timeline and
// export panel), which name themselves from the string tables rather than leaving the name to
// whatever text they paint.
bool isWorkspaceControl(const QWidget& widget) {
    // The class name comes from the meta-object and carries its namespaces. A plain Qt control
    // reports a name like "QPushButton", so it can only qualify through its ancestors below.
    const std::string_view type = widget.metaObject()->className();
    if (type.starts_with("mirel::"))
        return true;
    // The prefix asked of an ancestor is narrower than the one asked of the widget itself: a plain
    // button inside a mirel::workspace container counts, and the same button inside a
    // mirel::dashboard container does not.
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        if (std::string_view(parent->metaObject()->className()).starts_with("mirel::workspace::"))
            return true;
    }
    return false;
}

// The widgets assistive technologies reach from `root`: its accessible tree walked from the
// root's element, leaving out elements that show as invisible (and what they hold).
std::set<const QWidget*> reachableWidgets(QWidget& root) {
    // The set is both the result and the record of widgets already visited, which keeps a widget
    // that turns up twice from being walked twice.
    std::set<const QWidget*> reached;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(&root)};
    // Elements without a widget behind them are not remembered in the set, so the cap is what ends
    // the walk should the tree lead back to one of them. When the cap is hit, the widgets found so
    // far are returned.
    for (int visited = 0; !pending.empty() && visited < 50000; ++visited) {
        QAccessibleInterface* element = pending.back();
        pending.pop_back();
        // Skipping the element before its children are pushed drops the whole branch below it. For
        // a root that is itself invisible the result is therefore an empty set.
        if (element == nullptr || !element->isValid() || element->state().invisible)
            continue;
        // An element that stands for something other than a widget fails the cast and is not
        // recorded, but its children are still walked, since widgets may hang below it.
        if (auto* widget = qobject_cast<QWidget*>(element->object());
            widget != nullptr && !reached.insert(widget).second)
            continue;
        for (int index = 0; index < element->childCount(); ++index)
            pending.push_back(element->child(index));
    }
    return reached;
}

// Every widget under `root` whose accessible name or description is a key, every focusable
// control assistive technologies would announce without a name (or, in the workspace, without a
// name of its own), and in the Chinese interface every shown text that is the English one of the
// tables.
std::vector<std::string> accessibilityFaults(QWidget& root) {
    std::vector<std::string> faults;
    // Taken once, before the loop, so all widgets are judged against the same picture of the tree.
    const std::set<const QWidget*> reached = reachableWidgets(root);
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren leaves out the object it is called on, so the root is added by hand to be
    // checked like the rest.
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        std::string where = widget->metaObject()->className() + std::string(" ") +
                            widget->objectName().toStdString();
        // Many widgets have no object name, so the nearest named ancestor below the root is added
        // to the message. A nameless label in the toolbar reads as "QLabel in workspace.toolbar",
        // near enough to find it.
        for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != &root;
             parent = parent->parentWidget()) {
            if (!parent->objectName().isEmpty()) {
                where += " in " + parent->objectName().toStdString();
                break;
            }
        }
        // This check comes before the visibility tests, so a key in a hidden widget is a fault as
        // well. The widget is then finished with: one report, and no further faults for the same
        // name.
        if (looksLikeKey(widget->accessibleName()) ||
            looksLikeKey(widget->accessibleDescription())) {
            faults.push_back(where + ": " + widget->accessibleName().toStdString() + " / " +
                             widget->accessibleDescription().toStdString());
            continue;
        }
        // isVisibleTo asks whether the widget would show if the root did, so the check also works
        // on a window that is not on screen. Under the English interface this whole step is
        // skipped.
        if (widgets::Localization::shared().language() ==
                widgets::InterfaceLanguage::simplifiedChinese &&
            widget->isVisibleTo(&root)) {
            for (const QString& text : readTexts(*widget)) {
                // Texts are compared whole against the set of texts that are English only. A
                // widget can add several faults here, one for each text that matches, and still
                // goes on to the naming check.
                if (mirel::testing::englishOnlyTableTexts().contains(text))
                    faults.push_back(where + ": English in Chinese: " + text.toStdString());
            }
        }
        // Assistive technologies announce a control as focusable whatever way it takes the
        // focus (a click too).
        if (!widget->isVisibleTo(&root) || !widget->isEnabled() ||
            widget->focusPolicy() == Qt::NoFocus || widget->focusProxy() != nullptr)
            continue;
        // What is left at this point is shown, enabled and able to take the focus itself. A widget
        // with a focus proxy was skipped because the focus lands on the proxy, which is judged in
        // its own turn if it is under the root.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // A control deliberately kept out of the accessible tree is never announced, so it needs
        // no name.
        if (accessible == nullptr || !reached.contains(widget))
            continue;
        // The two checks read different things. The element's name may be borrowed from the
        // painted text, while accessibleName() is only what was set on the widget. A workspace
        // button that paints "Add" but has no accessible name passes the first check and fails the
        // second; outside the workspace it passes both.
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            faults.push_back(where + ": focusable without a name");
        else if (isWorkspaceControl(*widget) && widget->accessibleName().trimmed().isEmpty())
            faults.push_back(where + ": a workspace control named only by what it paints (" +
                             accessible->text(QAccessible::Name).toStdString() + ")");
    }
    return faults;
}

// Holds what has to outlive the app. Each test creates its MirelApp as a local variable, so the
// app is destroyed before these members are.
class AccessibleTreeTest : public ::testing::Test {
protected:
    // The flag is set through a static call and is not part of the fixture, so it would carry over
    // into the next test if it were not cleared here.
    void TearDown() override { MirelApplicationDelegate::setTerminatingForTesting(false); }

    // Launches `app`, opens a test project and gives its workspace window once the window has
    // its view (and, with `shown`, once it shows); null when that never happens.
    WorkspaceWindowRoot* openLaunchFilm(MirelApp& app, bool shown) {
        // The app is launched before it is asked to open a file. Failures in this helper are
        // recorded with EXPECT, because ASSERT can only be used in functions that return void; the
        // caller stops on the null pointer instead.
        app.launch();
        EXPECT_TRUE(app.openFiles(
            {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
        // The size is tested first, so front() is only called on a list that has an element.
        // Opening a project gets its own limit of sixty seconds instead of the default one of
        // waitUntil.
        const bool opened = waitUntil(
            [&] {
                return app.workspaceWindows().size() == 1 &&
                       app.workspaceWindows().front()->workspaceView() != nullptr &&
                       (!shown || app.workspaceWindows().front()->isVisible());
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(opened);
        return opened ? app.workspaceWindows().front() : nullptr;
    }

    // The project package is written below this folder, so the tests do not need a project that
    // already exists on the machine.
    testing::TemporaryDesktopHome home;
    MirelMenuCommandBridge bridge;
};

// The dashboard and a workspace window with each inspector page, in both languages.
TEST_F(AccessibleTreeTest, NoKeyIsReadAndEveryFocusableControlHasAName) {
    // The window only has to have its view, not be on screen: the checks in this test use
    // visibility relative to the window.
    MirelApp app(bridge);
    WorkspaceWindowRoot* window = openLaunchFilm(app, false);
    ASSERT_NE(window, nullptr);
    workspace::WorkspaceInspectorHost& inspector =
        window->workspaceView()->editorStage().inspectorHost();

    // The dashboard's section titles (the first label of each rail) are headings.
    DashboardWindow& dashboard = app.dashboardWindow();
    // The rails may appear some time after launch. Without the wait the loop below could run over
    // an empty list and pass without having looked at anything.
    ASSERT_TRUE(
        waitUntil([&] { return !dashboard.findChildren<dashboard::DashboardRail*>().empty(); }));
    for (dashboard::DashboardRail* rail : dashboard.findChildren<dashboard::DashboardRail*>()) {
        QLabel* title = rail->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Heading) << title->text().toStdString();
        EXPECT_FALSE(title->text().isEmpty());
        // The name must equal the painted title, so a reader hears the same words that are on
        // screen.
        EXPECT_EQ(element->text(QAccessible::Name), title->text());
    }

    // The window (toolbar, inspector page and timeline) and every other window shown.
    const auto walk = [&](const std::string& state) {
        // Lets posted events run first, so the walk reads the interface as it stands after the
        // change just made.
        QCoreApplication::processEvents();
        for (const std::string& fault : accessibilityFaults(*window))
            ADD_FAILURE() << state << ": " << fault;
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            // The workspace window was walked above whether or not it is on screen, so it is left
            // out here to avoid reporting its faults twice. Other windows count only while they
            // show.
            if (topLevel->isVisible() && topLevel != window) {
                for (const std::string& fault : accessibilityFaults(*topLevel))
                    ADD_FAILURE() << state << ": " << fault;
            }
        }
    };
    // Both languages go through the same steps on the same running window, so texts that are not
    // renewed when the language changes show up as English in the second pass.
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        // Choosing each page in turn makes its controls visible to the window. The checks for
        // shown texts and for names skip controls that are not.
        for (const auto destination : workspace::allWorkspaceInspectorDestinations()) {
            inspector.setSelectedDestination(destination);
            QCoreApplication::processEvents();
            for (const std::string& fault : accessibilityFaults(*window))
                ADD_FAILURE() << workspace::toString(destination) << ": " << fault;
        }

        // The device page with a device selected, its library open and a failure shown.
        inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::device);
        QCoreApplication::processEvents();
        auto* devices = window->findChild<workspace::WorkspaceDeviceInspectorSection*>();
        ASSERT_NE(devices, nullptr);
        // The rows must be there before front() is called on them below.
        ASSERT_TRUE(waitUntil([&] { return !devices->rows().empty(); }));
        devices->rows().front()->selectButton().click();
        ASSERT_TRUE(waitUntil([&] { return devices->model().selectedDevice().has_value(); }));
        walk("device selected");
        // The same call opens the library here and closes it further down, so the two must stay
        // paired. An odd number of calls would leave the library open for the failure state and
        // for the next language.
        devices->toggleLibrary(workspace::WorkspaceDeviceLibraryIntent::add);
        ASSERT_NE(devices->libraryPanel(), nullptr);
        walk("device library");
        devices->toggleLibrary(workspace::WorkspaceDeviceLibraryIntent::add);
        devices->model().setFailure(workspace::WorkspaceDeviceSelection::deviceNotFoundFailure());
        walk("device failure");
        // The failure is cleared so that it does not stay on the page during the export steps and
        // the second language.
        devices->model().setFailure(std::nullopt);

        // The export panel, both levels.
        auto* exportControl = window->findChild<workspace::WorkspaceRenderToolbarControl*>();
        ASSERT_NE(exportControl, nullptr);
        exportControl->click();
        workspace::WorkspaceRenderPresentation* presentation = nullptr;
        // The lookup is inside the wait because the presentation may only come into being after
        // the click. The pointer is set through the captured reference and is valid once the wait
        // has succeeded.
        ASSERT_TRUE(waitUntil([&] {
            presentation = window->findChild<workspace::WorkspaceRenderPresentation*>();
            return presentation != nullptr && presentation->isVisible() &&
                   presentation->panel() != nullptr;
        }));
        walk("export quick");
        presentation->panel()->setLevel(workspace::WorkspaceRenderPanelLevel::advanced);
        walk("export advanced");
        auto* footer = presentation->panel()->findChild<workspace::WorkspaceRenderFooter*>();
        ASSERT_NE(footer, nullptr);
        footer->cancelButton().click();
        // The export control being enabled is taken as the sign that the panel is closed. The
        // pages behind it are only changed after that.
        ASSERT_TRUE(waitUntil([&] { return exportControl->isEnabled(); }));
        // Titles the screen reader navigates by are headings.
        inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::device);
        QCoreApplication::processEvents();
        // The first key is looked up on the device page chosen above. The second belongs to the
        // camera page, so the loop changes pages when it gets to it.
        for (const char* key : {"workspace.device.appearance.title", "workspace.camera.general"}) {
            // The key is a const char*, so it is compared as a string_view; comparing two plain
            // pointers would test addresses instead of characters.
            if (key == std::string_view("workspace.camera.general")) {
                inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::camera);
                QCoreApplication::processEvents();
            }
            QLabel* title = nullptr;
            // The title is found by its text in the language now set, so the same loop works in
            // both passes. There is no break: if several labels carry the text, the last one is
            // used.
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->text() == widgets::localized(key))
                    title = label;
            ASSERT_NE(title, nullptr) << key;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading)
                << key;
        }
        // Found by object name, which does not depend on the interface language or on what the
        // project is called.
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
    // The language is process-wide, and other tests here rely on English: one of them expects the
    // settings' language button to have the English entry as its value.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    window->close();
}

// The part of the workspace window `widget` belongs to, by the object names of its containers.
std::string regionOf(const QWidget* widget) {
    // The climb starts at the widget itself and the nearest matching container wins. Names must
    // match exactly, so the label "workspace.toolbar.title" is not a match itself but is placed by
    // the toolbar above it. A null widget gives "other", which lets callers pass the current focus
    // widget unchecked.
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
    WorkspaceWindowRoot* window = openLaunchFilm(app, true);
    ASSERT_NE(window, nullptr);
    // QApplication::focusWidget() only reports a widget while one of the application's windows is
    // active, so the key presses below depend on this.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    workspace::WorkspaceInspectorHost& inspector =
        window->workspaceView()->editorStage().inspectorHost();
    // A page built after the window showed (the device page here) joins the chain in its place.
    inspector.setSelectedDestination(workspace::WorkspaceInspectorDestination::device);
    QCoreApplication::processEvents();

    QWidget* first = nullptr;
    // The first match in the object tree is enough. Tab order is a ring, so any toolbar stop can
    // serve as the start as long as the walk ends at the same one.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Testing the TabFocus bit accepts StrongFocus, which contains it, and rejects ClickFocus,
        // which a key press would never reach.
        if (regionOf(widget) == "toolbar" && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisible() && widget->isEnabled()) {
            first = widget;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    // Holds each region once per run of stops, not once per stop. Stops in toolbar, toolbar, rail,
    // inspector, inspector, timeline, toolbar become toolbar, rail, inspector, timeline, toolbar.
    std::vector<std::string> regions{"toolbar"};
    std::vector<const QWidget*> forward{first};
    bool cameRound = false;
    // The step limit makes a chain that never returns to its start end in a failed expectation and
    // not in an endless loop.
    for (int step = 0; step < 300 && !cameRound; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the focus was lost after " << regions.back();
        // The starting control is not added a second time, so the list holds the ring opened up at
        // its first stop. Its region is still noted, which is why the toolbar can also be the last
        // entry.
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
    // After the forward walk the focus is on the first stop again, so one press fewer than there
    // are stops visits all the others.
    for (std::size_t step = 1; step < forward.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.push_back(QApplication::focusWidget());
    }
    // Going backwards from A through the ring A, B, C gives A, C, B. Reversing all but the first
    // entry gives A, B, C, which can be compared directly with the forward list.
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);
    // This has to stop the test when it fails, because the next lines index into the list.
    ASSERT_GE(regions.size(), 4u);
    EXPECT_EQ(regions[1], "rail");
    EXPECT_EQ(regions[2], "inspector");
    const auto timeline = std::find(regions.begin(), regions.end(), "timeline");
    EXPECT_NE(timeline, regions.end());
    // One entry means the focus enters the inspector once and passes through it in a single run,
    // without leaving for another region in between.
    EXPECT_EQ(std::count(regions.begin(), regions.end(), "inspector"), 1);
    window->close();
}

// The stops Tab takes from the focused control until it comes round, each required to be inside
// `inside`; empty (with a failure) when the focus leaves it or never comes round.
std::vector<QWidget*> tabCycle(QWidget& inside, bool forward) {
    std::vector<QWidget*> stops;
    QWidget* first = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, so the focus must be on something within
    // `inside`, not on `inside`.
    if (first == nullptr || !inside.isAncestorOf(first)) {
        ADD_FAILURE() << "the focus is not inside " << inside.objectName().toStdString();
        return {};
    }
    // The first stop opens the list and is not repeated at its end. On success the focus is back
    // on it, so a second call in the other direction starts from the same control.
    stops.push_back(first);
    for (int step = 0; step < 200; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* focused = QApplication::focusWidget();
        // Checked after each press, so the failure names the first widget outside that took the
        // focus.
        if (focused == nullptr || !inside.isAncestorOf(focused)) {
            ADD_FAILURE() << "Tab left " << inside.objectName().toStdString() << " for "
                          << (focused ? focused->metaObject()->className() : "nothing") << " "
                          << (focused ? focused->objectName().toStdString() : "");
            return {};
        }
        if (focused == first)
            return stops;
        stops.push_back(focused);
    }
    ADD_FAILURE() << "Tab never came round";
    return {};
}

// Every control inside `page` that a click could use: the option pills, the sliders, the
// footer's buttons.
std::vector<QWidget*> shownControls(QWidget& page) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        // Either kind of control is enough. Hidden and disabled ones are left out below because
        // Tab passes over them, and expecting a stop there would fail for no reason.
        const bool control = qobject_cast<workspace::WorkspaceExportActionButton*>(widget) ||
                             qobject_cast<widgets::WorkspaceSliderControl*>(widget);
        if (control && widget->isVisible() && widget->isEnabled())
            controls.push_back(widget);
    }
    return controls;
}

// While the export panel shows, it has the keyboard: it takes the focus when it opens, Tab and
// Shift+Tab come round through every choice of each level without reaching the dimmed workspace,
// and Escape closes it. Assistive technologies meet only the panel meanwhile.
TEST_F(AccessibleTreeTest, TheExportPanelKeepsTheKeyboardAndTheReaderWhileItShows) {
    MirelApp app(bridge);
    WorkspaceWindowRoot* window = openLaunchFilm(app, true);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    workspace::WorkspaceEditorStage& stage = window->workspaceView()->editorStage();
    auto* exportControl = window->findChild<workspace::WorkspaceRenderToolbarControl*>();
    ASSERT_NE(exportControl, nullptr);
    // The tree is read before the panel opens to show that the stage and the export control are
    // normally in it. Otherwise their absence later would prove nothing.
    std::set<const QWidget*> before = reachableWidgets(*window);
    ASSERT_TRUE(before.contains(&stage));
    ASSERT_TRUE(before.contains(exportControl));

    exportControl->click();
    workspace::WorkspaceRenderPresentation* presentation = nullptr;
    // The quick panel is part of the condition because its page and its footer are used below
    // without another wait.
    ASSERT_TRUE(waitUntil([&] {
        presentation = window->findChild<workspace::WorkspaceRenderPresentation*>();
        return presentation != nullptr && presentation->isVisible() &&
               presentation->panel() != nullptr && presentation->panel()->quickPanel() != nullptr;
    }));
    workspace::WorkspaceRenderPanel& panel = *presentation->panel();
    // The focus may move into the panel later than the panel shows, so it is waited for
    // separately. tabCycle needs it there, since it starts from whatever has the focus.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && panel.isAncestorOf(focused);
    })) << "the panel takes the focus when it opens";

    // Neither the editor row nor the toolbar's buttons are in the tree behind the panel.
    const std::set<const QWidget*> covered = reachableWidgets(*window);
    EXPECT_TRUE(covered.contains(&panel));
    // Looks at everything still reached, not just at the two widgets checked before, so one
    // leftover button behind the panel is enough to fail.
    for (const QWidget* widget : covered) {
        EXPECT_FALSE(widget == &stage || stage.isAncestorOf(widget))
            << widget->metaObject()->className();
        EXPECT_FALSE(qobject_cast<const QAbstractButton*>(widget) != nullptr &&
                     !presentation->isAncestorOf(widget))
            << "a button behind the panel: " << widget->objectName().toStdString();
    }

    // The order matters: the pass for the quick level ends by switching to the advanced one, which
    // the second pass then finds open and holding the focus.
    for (const auto level : {workspace::WorkspaceRenderPanelLevel::quick,
                             workspace::WorkspaceRenderPanelLevel::advanced}) {
        // Only the page of the current level is asked for. The casts give both branches the common
        // type that the conditional operator needs.
        QWidget* page = level == workspace::WorkspaceRenderPanelLevel::quick
                            ? static_cast<QWidget*>(panel.quickPanel())
                            : static_cast<QWidget*>(panel.advancedPanel());
        ASSERT_NE(page, nullptr);
        const std::vector<QWidget*> forward = tabCycle(panel, true);
        ASSERT_FALSE(forward.empty());
        // Tab reaches every control, a strip of choices once (its arrows walk it).
        const auto stripOf = [](const QWidget* control) -> const QWidget* {
            for (const QWidget* parent = control->parentWidget(); parent != nullptr;
                 parent = parent->parentWidget())
                if (qobject_cast<const workspace::WorkspaceExportScrollingRow*>(parent) ||
                    qobject_cast<const workspace::WorkspaceRenderFrameRateChoiceStrip*>(parent))
                    return parent;
            return nullptr;
        };
        for (QWidget* control : shownControls(*page)) {
            const QWidget* strip = stripOf(control);
            const bool reached =
                std::find_if(forward.begin(), forward.end(), [&](const QWidget* stop) {
                    return stop == control || (strip != nullptr && stripOf(stop) == strip);
                }) != forward.end();
            EXPECT_TRUE(reached) << "Tab never reaches " << control->metaObject()->className()
                                 << " " << control->accessibleName().toStdString();
        }
        // Of a strip's choices, one is a Tab stop.
        const auto choiceStrip = [&](const QWidget* stop) -> const QWidget* {
            return qobject_cast<const workspace::WorkspaceExportChoiceButton*>(stop) != nullptr
                       ? stripOf(stop)
                       : nullptr;
        };
        // The count includes the stop itself, so exactly one means that no other choice of its
        // strip is in the ring.
        for (const QWidget* stop : forward) {
            const QWidget* strip = choiceStrip(stop);
            EXPECT_TRUE(strip == nullptr || std::count_if(forward.begin(), forward.end(),
                                                          [&](const QWidget* other) {
                                                              return choiceStrip(other) == strip;
                                                          }) == 1)
                << "a strip takes more than one Tab stop";
        }
        // Shift+Tab takes the same stops backwards.
        std::vector<QWidget*> backward = tabCycle(panel, false);
        // The sizes are compared first so that a broken backward walk, which returns an empty
        // list, stops here before begin() + 1 is formed.
        ASSERT_EQ(backward.size(), forward.size());
        std::reverse(backward.begin() + 1, backward.end());
        EXPECT_EQ(backward, forward);
        if (level == workspace::WorkspaceRenderPanelLevel::quick) {
            // Space on the Advanced button shows the other level, which takes the focus.
            QWidget* advanced = &panel.quickPanel()->footer().switchButton();
            // The button is focused directly and then pressed by key, so the switch is made the
            // way a keyboard user makes it and not by setting the level.
            advanced->setFocus(Qt::TabFocusReason);
            QTest::keyClick(advanced, Qt::Key_Space);
            // Waits for the focus and not just for the page, because the next pass calls tabCycle
            // straight away and compares against controls of the advanced page.
            ASSERT_TRUE(waitUntil([&] {
                QWidget* focused = QApplication::focusWidget();
                return panel.advancedPanel() != nullptr && focused != nullptr &&
                       panel.advancedPanel()->isAncestorOf(focused);
            }));
        }
    }
    // The quality of a movie, a slider of the advanced level, is set by key as well.
    auto* quality = panel.findChild<workspace::WorkspaceExportQualityControl*>();
    // The control need not exist or show for the current export settings; the key check is then
    // skipped and the test goes on.
    if (quality != nullptr && quality->isVisible()) {
        quality->slider().setFocus(Qt::TabFocusReason);
        // The text is kept before the key press, since the check is that the shown percentage
        // changes, whatever value it starts from.
        const QString shown = quality->percentageText();
        QTest::keyClick(&quality->slider(), Qt::Key_Right);
        EXPECT_NE(quality->percentageText(), shown);
    }

    // The key goes to whichever control has the focus, so Escape has to work from inside the panel
    // and not only when sent to the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        // Either sign of closing is accepted: the presentation no longer shows, or the workspace
        // view reports that its panel is gone.
        return !presentation->isVisible() || !window->workspaceView()->isExportPanelShown();
    }));
    EXPECT_EQ(QApplication::focusWidget(), exportControl) << "the focus goes back to Export";
    // The tree is walked again because covering the workspace must be undone: a stage left hidden
    // would still look right on screen and be missing for a reader.
    const std::set<const QWidget*> after = reachableWidgets(*window);
    EXPECT_TRUE(after.contains(&stage));
    EXPECT_TRUE(after.contains(exportControl));
    window->close();
}

// While settings cover the dashboard, what they cover is out of the accessibility tree, and comes
// back when they close; their section titles are headings.
TEST_F(AccessibleTreeTest, SettingsTakeWhatTheyCoverOutOfTheTree) {
    MirelApp app(bridge);
    app.launch();
    DashboardWindow& dashboard = app.dashboardWindow();
    ASSERT_TRUE(waitUntil([&] {
        return dashboard.isVisible() &&
               !dashboard.findChildren<dashboard::DashboardRail*>().empty();
    }));
    // Counts afresh at each call, adding one for each widget other than the window itself that can
    // take the focus by any means. The same count is used before, during and after the settings
    // show.
    const auto focusableReached = [&] {
        int count = 0;
        for (const QWidget* widget : reachableWidgets(dashboard))
            count += widget != &dashboard && widget->focusPolicy() != Qt::NoFocus;
        return count;
    };
    // Proves that the dashboard has something to cover, so the zero expected later means it was
    // taken out and not that it was never there.
    ASSERT_GT(focusableReached(), 0);
    for (const std::string& fault : accessibilityFaults(dashboard))
        ADD_FAILURE() << "dashboard: " << fault;

    app.presentSettings("overview");
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settings = app.settingsPresenter().window();
        return settings != nullptr && settings->isVisible();
    }));
    // The count starts at the dashboard's element, so zero also means that the settings' own
    // controls are not reached through the dashboard.
    EXPECT_EQ(focusableReached(), 0);
    for (const char* key : {"settings.general", "settings.localFiles", "settings.about"}) {
        QLabel* title = nullptr;
        for (QLabel* label : settings->findChildren<QLabel*>())
            if (label->text() == widgets::localized(key))
                title = label;
        ASSERT_NE(title, nullptr) << key;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading)
            << key;
    }

    settings->close();
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    // Shows that closing the settings puts the covered controls back; leaving them out would make
    // the dashboard silent from then on.
    EXPECT_GT(focusableReached(), 0);
}

// The inspector's headers are one element of title and description, the page titles and the HDR
// section's header headings; the export panel's section titles are headings too.
TEST_F(AccessibleTreeTest, InspectorHeadersAreOneElementAndSectionTitlesHeadings) {
    MirelApp app(bridge);
    WorkspaceWindowRoot* window = openLaunchFilm(app, false);
    ASSERT_NE(window, nullptr);
    workspace::WorkspaceInspectorHost& inspector =
        window->workspaceView()->editorStage().inspectorHost();
    auto* exportControl = window->findChild<workspace::WorkspaceRenderToolbarControl*>();
    ASSERT_NE(exportControl, nullptr);
    exportControl->click();
    workspace::WorkspaceRenderPresentation* presentation = nullptr;
    // Visibility is not part of this wait, unlike in the keyboard tests, because the window was
    // opened without waiting for it to show.
    ASSERT_TRUE(waitUntil([&] {
        presentation = window->findChild<workspace::WorkspaceRenderPresentation*>();
        return presentation != nullptr && presentation->panel() != nullptr;
    }));
    // A set, so a title that appears at both levels counts once. The minimum checked after the
    // loop is about distinct titles and guards against a loop that found no headers.
    std::set<QString> headings;
    for (const auto level : {workspace::WorkspaceRenderPanelLevel::quick,
                             workspace::WorkspaceRenderPanelLevel::advanced}) {
        presentation->panel()->setLevel(level);
        QCoreApplication::processEvents();
        for (auto* header :
             presentation->findChildren<workspace::WorkspaceExportSectionHeader*>()) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(header);
            EXPECT_EQ(element->role(), QAccessible::Heading) << header->title().toStdString();
            EXPECT_EQ(element->text(QAccessible::Name), header->title());
            headings.insert(header->title());
        }
    }
    EXPECT_GE(headings.size(), 4u);
    // The loop ends on the advanced level, so it is that page's Cancel button which closes the
    // panel.
    presentation->panel()->advancedPanel()->footer().cancelButton().click();
    ASSERT_TRUE(waitUntil([&] { return exportControl->isEnabled(); }));

    // Only headers visible to the window are considered, which leaves out pages that are built but
    // not chosen. Null means that no such header shows at the moment, and the caller below relies
    // on that.
    const auto headerTitled = [&](const char* key) -> widgets::WorkspaceInspectorTitleDescription* {
        for (auto* header : window->findChildren<widgets::WorkspaceInspectorTitleDescription*>())
            if (header->isVisibleTo(window) &&
                header->titleLabel().text() == widgets::localized(key))
                return header;
        return nullptr;
    };
    // Each row gives the page, the title's key and the role expected. The last one is static text
    // because it titles a single setting within a section and not the section itself.
    for (const auto& [destination, key, role] : std::vector<
             std::tuple<workspace::WorkspaceInspectorDestination, const char*, QAccessible::Role>>{
             {workspace::WorkspaceInspectorDestination::history, "workspace.history.title",
              QAccessible::Heading},
             {workspace::WorkspaceInspectorDestination::audio, "workspace.audio.title",
              QAccessible::Heading},
             {workspace::WorkspaceInspectorDestination::camera, "workspace.camera.hdr",
              QAccessible::Heading},
             {workspace::WorkspaceInspectorDestination::camera, "workspace.camera.hdrAuto",
              QAccessible::StaticText}}) {
        inspector.setSelectedDestination(destination);
        QCoreApplication::processEvents();
        widgets::WorkspaceInspectorTitleDescription* header = headerTitled(key);
        // Only this row may be missing at first. A header missing for any other key falls through
        // to the assertion below and fails.
        if (header == nullptr && std::string_view(key) == "workspace.camera.hdrAuto") {
            // The automatic exposure row shows while HDR is on.
            widgets::WorkspaceInspectorTitleDescription* hdr = headerTitled("workspace.camera.hdr");
            ASSERT_NE(hdr, nullptr);
            // The switch is looked for below the header's parent, because it stands beside the
            // header and is not part of it.
            auto* toggle = hdr->parentWidget()->findChild<widgets::SwitchToggle*>();
            ASSERT_NE(toggle, nullptr);
            toggle->click();
            // The row is waited for after the click and then looked up again, since the earlier
            // lookup gave null.
            ASSERT_TRUE(waitUntil([&] { return headerTitled(key) != nullptr; }));
            header = headerTitled(key);
        }
        ASSERT_NE(header, nullptr) << key;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(header);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), role) << key;
        // No children means the two labels are not offered as elements of their own. The title
        // must then arrive as the element's name and the description as its description, which the
        // next checks confirm.
        EXPECT_EQ(element->childCount(), 0) << key << ": title and description are one element";
        EXPECT_EQ(element->text(QAccessible::Name), widgets::localized(key));
        EXPECT_FALSE(element->text(QAccessible::Description).isEmpty()) << key;
    }

    window->close();
}

// The keyboard reaches where it is sent: Ctrl+3 puts the focus on the chosen page's first
// control, a device added from the library by key leaves it on Add, and F10 opens the menu bar.
TEST_F(AccessibleTreeTest, KeysLeaveTheFocusWhereTheyAct) {
    MirelApp app(bridge);
    WorkspaceWindowRoot* window = openLaunchFilm(app, true);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Sent to the window and not to a control, since the shortcut has to work wherever the focus
    // happens to be.
    QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return regionOf(QApplication::focusWidget()) == "inspector"; }))
        << regionOf(QApplication::focusWidget());
    auto* devices = window->findChild<workspace::WorkspaceDeviceInspectorSection*>();
    ASSERT_NE(devices, nullptr);
    // The region alone would also accept another inspector page; being inside the device section
    // settles that the right one opened.
    ASSERT_TRUE(devices->isAncestorOf(QApplication::focusWidget()))
        << "Ctrl+3 shows the device page";

    // On a page scrolled down, Ctrl+3 again shows its first control, which has the focus.
    QScrollArea* inspectorScroll = nullptr;
    // Climbs from the section to the nearest scroll area around it and stops at the first one
    // found.
    for (QWidget* parent = devices->parentWidget(); parent != nullptr && inspectorScroll == nullptr;
         parent = parent->parentWidget())
        inspectorScroll = qobject_cast<QScrollArea*>(parent);
    ASSERT_NE(inspectorScroll, nullptr);
    // Remembered so that the second Ctrl+3 can be shown to choose the very same control, not just
    // one that is in view.
    QWidget* first = QApplication::focusWidget();
    inspectorScroll->verticalScrollBar()->setValue(inspectorScroll->verticalScrollBar()->maximum());
    QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || !devices->isAncestorOf(focused))
            return false;
        // The control's rectangle is moved into the viewport's coordinates and must lie wholly
        // inside. One that starts 10 pixels above the top edge has y = -10 and fails, even if most
        // of it can be seen.
        const QRect frame(focused->mapTo(inspectorScroll->viewport(), QPoint(0, 0)),
                          focused->size());
        return inspectorScroll->viewport()->rect().contains(frame);
    })) << "the first control is out of view";
    EXPECT_EQ(QApplication::focusWidget(), first);

    // Add, a device card, Space: the device is added and the focus is back on Add.
    ASSERT_TRUE(waitUntil([&] { return devices->primaryActions().addButton().isEnabled(); }));
    // The expected result is relative to this count, so the test does not depend on how many
    // devices a new project starts with.
    const std::size_t count = devices->model().canonicalDevices().size();
    devices->primaryActions().addButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&devices->primaryActions().addButton(), Qt::Key_Space);
    workspace::WorkspaceDeviceResourceCard* card = nullptr;
    // The library has to be open, filled and ready to accept a choice before a card is used. A key
    // sent earlier could reach a card that does not act on it yet.
    ASSERT_TRUE(waitUntil([&] {
        auto* library = devices->libraryPanel();
        if (library == nullptr || library->deviceCards().empty() || !library->canChooseResource())
            return false;
        card = library->deviceCards().front();
        return card->isVisible() && card->isEnabled();
    }));
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Space);
    // Waits for the whole change to finish: library closed, one device more, no change still
    // running, and Add enabled. A disabled button cannot take the focus, so the focus check only
    // makes sense after this.
    ASSERT_TRUE(waitUntil([&] {
        return devices->libraryPanel() == nullptr &&
               devices->model().canonicalDevices().size() == count + 1 &&
               !devices->model().isMutating() && devices->primaryActions().addButton().isEnabled();
    }));
    // Kept apart from the wait above, so a failure here means that the device was added but the
    // focus went elsewhere. The message names the widget that has it.
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() == &devices->primaryActions().addButton();
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "no focus");

    // F10 is sent from the control that has the focus, so it must open the menu from inside the
    // page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    ASSERT_TRUE(waitUntil([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible();
    }));
    // An open popup receives the application's mouse and keyboard input, so it is closed before
    // the window is.
    QApplication::activePopupWidget()->close();
    window->close();
}

// A screen reader hears which export choices are set, finds the focused value field, reads each
// toolbar control's own description, meets settings as a dialog and the language button by its
// name and value.
TEST_F(AccessibleTreeTest, AReaderHearsChoicesFocusAndOwnNames) {
    MirelApp app(bridge);
    WorkspaceWindowRoot* window = openLaunchFilm(app, true);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    auto* exportControl = window->findChild<workspace::WorkspaceRenderToolbarControl*>();
    ASSERT_NE(exportControl, nullptr);
    exportControl->click();
    workspace::WorkspaceRenderPresentation* presentation = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        presentation = window->findChild<workspace::WorkspaceRenderPresentation*>();
        return presentation != nullptr && presentation->isVisible() &&
               presentation->panel() != nullptr;
    }));
    for (const auto level : {workspace::WorkspaceRenderPanelLevel::quick,
                             workspace::WorkspaceRenderPanelLevel::advanced}) {
        presentation->panel()->setLevel(level);
        QCoreApplication::processEvents();
        int checked = 0;
        for (auto* pill :
             presentation->panel()->findChildren<workspace::WorkspaceExportChoiceButton*>()) {
            // The level that is not showing may still have its buttons, and those are left out so
            // that each level is judged on its own choices.
            if (!pill->isVisibleTo(window))
                continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(pill);
            SCOPED_TRACE(pill->accessibleName().toStdString());
            EXPECT_EQ(element->role(), QAccessible::CheckBox);
            EXPECT_TRUE(element->state().checkable);
            // Compares what a reader is told with the button's own state, for chosen and unchosen
            // options alike.
            EXPECT_EQ(element->state().checked, pill->isSelected());
            checked += pill->isSelected();
        }
        // The count starts at zero for each level. It catches the case where nothing is selected
        // and the comparison above passes with false on both sides.
        EXPECT_GE(checked, 2) << "the chosen options read as checked";
    }
    presentation->panel()->advancedPanel()->footer().cancelButton().click();
    ASSERT_TRUE(waitUntil([&] { return !window->workspaceView()->isExportPanelShown(); }));

    // Ctrl+1 focuses a camera value field; the box holding the focus is in the tree, focused.
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return regionOf(QApplication::focusWidget()) == "inspector"; }));
    widgets::WorkspaceInspectorValueField* field = nullptr;
    // Has no break; the null test keeps the first visible field and ignores the rest.
    for (auto* candidate : window->findChildren<widgets::WorkspaceInspectorValueField*>())
        if (field == nullptr && candidate->isVisibleTo(window))
            field = candidate;
    ASSERT_NE(field, nullptr);
    field->textBox().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &field->textBox(); }));
    // It is the inner text box that takes the focus, so it must be an element of its own. With
    // only the field around it in the tree, a reader would lose track of the focus.
    EXPECT_TRUE(reachableWidgets(*window).contains(&field->textBox()));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&field->textBox());
    EXPECT_TRUE(box->state().focused);
    // The box has to sit directly below its field in the tree, so that a reader moving up from it
    // arrives at the field.
    EXPECT_EQ(box->parent()->object(), field);
    EXPECT_FALSE(box->text(QAccessible::Name).isEmpty());

    auto* conversation = window->findChild<conversation::WorkspaceConversationSidebarControl*>();
    auto* agents = window->findChild<workspace::WorkspaceAgentsControl*>();
    ASSERT_NE(conversation, nullptr);
    ASSERT_NE(agents, nullptr);
    for (const QString& words :
         {agents->accessibleName(), agents->accessibleDescription(), agents->toolTip()}) {
        // Two controls that both lack a text would compare as equal, so empty texts are left out.
        if (words.isEmpty())
            continue;
        // Each text of one control is held against the other's name and description, which catches
        // a text that was given to both by mistake.
        EXPECT_NE(conversation->accessibleName(), words);
        EXPECT_NE(conversation->accessibleDescription(), words);
    }
    // The project window is closed before the settings are opened, and the app itself keeps
    // running.
    window->close();

    app.presentSettings("overview");
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settings = app.settingsPresenter().window();
        return settings != nullptr && settings->isVisible();
    }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(settings)->role(), QAccessible::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(settings)->text(QAccessible::Name),
              widgets::localized("settings.window.title"));
    auto* language = settings->findChild<QToolButton*>(QStringLiteral("settings.language"));
    ASSERT_NE(language, nullptr);
    QAccessibleInterface* languageElement = QAccessible::queryAccessibleInterface(language);
    // Name and value are read separately: the name says what the button sets, the value says which
    // language is chosen. The value expected is the English one, so the interface must be in
    // English here.
    EXPECT_EQ(languageElement->text(QAccessible::Name), widgets::localized("settings.language"));
    EXPECT_EQ(languageElement->text(QAccessible::Value),
              widgets::localized("settings.language.name.english"));
    settings->close();
}

// Nothing a reader meets in a workspace window (its containers, toolbar, rail, inspector, canvas,
// timeline and menu bar) or in the dashboard window is nameless or English in Chinese.
TEST_F(AccessibleTreeTest, EveryElementOfTheWorkspaceAndDashboardWindowsIsNamed) {
    MirelApp app(bridge);
    WorkspaceWindowRoot* window = openLaunchFilm(app, true);
    ASSERT_NE(window, nullptr);
    // The window around the inspector's page: the page's own controls are walked on their own.
    auto* inspectorScroll =
        window->findChild<QScrollArea*>(QStringLiteral("workspace.inspector.scroll"));
    ASSERT_NE(inspectorScroll, nullptr);
    ASSERT_NE(inspectorScroll->widget(), nullptr);
    // Hides the page from the accessible tree but leaves the scroll area around it in place, so
    // the walk still covers the containers.
    widgets::setAccessibleHidden(inspectorScroll->widget(), true);
    for (const std::string& fault : mirel::testing::accessibleNameFaults(*window, 40))
        ADD_FAILURE() << "workspace: " << fault;
    // Undone straight after the walk, so the hidden state does not outlast the check it is meant
    // for.
    widgets::setAccessibleHidden(inspectorScroll->widget(), false);
    DashboardWindow& dashboard = app.dashboardWindow();
    // The dashboard is shown explicitly, since with a project window open it may not be on screen,
    // and the wait below needs it visible.
    dashboard.show();
    ASSERT_TRUE(waitUntil([&] {
        return dashboard.isVisible() &&
               !dashboard.findChildren<dashboard::DashboardRail*>().empty();
    }));
    for (const std::string& fault : mirel::testing::accessibleNameFaults(dashboard, 40))
        ADD_FAILURE() << "dashboard: " << fault;
    window->close();
}

}  // namespace
}  // namespace mirel::app

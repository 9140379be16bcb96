// The dashboard's pages shown over a real project library on a temporary desktop home.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardDeviceLibraryView.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardProjectCreationOverlay.h"
#include "Mirel/Dashboard/Views/DashboardRail.h"
#include "Mirel/Dashboard/Views/DashboardRecentProjectRow.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardSidebar.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "TestSupport/AccessibleNames.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;
using testing::DashboardViewTestGraph;
using testing::waitUntil;

template <typename Widget = QWidget>
Widget* child(const QWidget& root, const QString& name) {
    return root.findChild<Widget*>(name);
}

QStringList objectNames(const std::vector<DashboardCard*>& cards) {
    QStringList names;
    for (const DashboardCard* card : cards) {
        names << card->objectName();
    }
    return names;
}

std::optional<std::string> requestedWorkspace(const DashboardViewModel& model) {
    const auto& request = model.pendingWorkspaceRequest();
    return request ? std::optional<std::string>(request->projectID) : std::nullopt;
}

// Chooses the only item of the context menu `target` shows for a right click. The menu shows
// without a nested event loop: the right click returns with it still open.
void chooseOnlyContextMenuItem(QWidget& target) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            target.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&target, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions().size(), 1);
    menu->setActiveAction(menu->actions().front());
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

class DashboardPagesTest : public ::testing::Test {
protected:
    void addThreeProjects() {
        graph.addProject("project_launch", "Launch", 1);
        graph.addProject("project_tour", "Tour", 5);
        graph.addProject("project_studio", "Studio", 30);
    }

    DashboardViewTestGraph graph;
};

TEST_F(DashboardPagesTest, HomeShowsShippedDevicesTemplatesAndTheThreeLatestProjects) {
    addThreeProjects();
    graph.addProject("project_old", "Old", 600);
    DashboardView& view = graph.show();
    ASSERT_EQ(view.selection(), DashboardDestination::home);
    ASSERT_NE(child(view, "dashboard.home"), nullptr);
    EXPECT_FALSE(graph.cards("dashboard.device.").empty());
    EXPECT_EQ(graph.cards("dashboard.template.").size(), graph.model().templates().size());
    EXPECT_FALSE(graph.model().templates().empty());

    QStringList recent;
    for (QWidget* row : child(view, "dashboard.home.recent")->findChildren<QAbstractButton*>()) {
        if (row->objectName().startsWith("dashboard.recent.")) {
            recent << row->objectName();
        }
    }
    EXPECT_EQ(recent,
              (QStringList{"dashboard.recent.project_launch", "dashboard.recent.project_tour",
                           "dashboard.recent.project_studio"}));

    QTest::mouseClick(child<QAbstractButton>(view, "dashboard.recent.project_tour"),
                      Qt::LeftButton);
    EXPECT_EQ(requestedWorkspace(graph.model()), "project_tour");
}

// A reload that finds what the page already shows (the dashboard coming back after a workspace
// closed) rebuilds nothing: the page keeps its rows through the load instead of building them
// twice; a reload that finds a new project shows it.
TEST_F(DashboardPagesTest, AReloadThatFindsTheSameListsKeepsThePageAndANewProjectShows) {
    addThreeProjects();
    DashboardView& view = graph.show();
    QPointer<QWidget> row = child(view, "dashboard.recent.project_tour");
    ASSERT_FALSE(row.isNull());
    bool finished = false;
    graph.model().reload([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(row.isNull());

    graph.addProject("project_new", "New", 0);
    graph.model().reload();
    EXPECT_TRUE(waitUntil([&] { return child(view, "dashboard.recent.project_new") != nullptr; }));
    EXPECT_TRUE(row.isNull());
}

// A section's navigation button is a grid icon in a 28-point square named by its title, which it
// does not draw; its whole square takes clicks. The section's title is a heading.
TEST_F(DashboardPagesTest, SectionNavigationIsAGridIconNamedByItsTitle) {
    DashboardView& view = graph.show();
    auto* rail = child<DashboardRail>(view, "dashboard.home.devices");
    ASSERT_NE(rail, nullptr);
    QPushButton* button = rail->navigationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->accessibleName().startsWith(widgets::localized("dashboard.home.viewAll")));
    EXPECT_EQ(button->size(), QSize(28, 28));
    EXPECT_FALSE(button->icon().isNull());
    // The section title is announced as a heading.
    QLabel* title = nullptr;
    for (QLabel* label : rail->findChildren<QLabel*>()) {
        if (label->text() == widgets::localized("dashboard.home.devices")) {
            title = label;
        }
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
    // Tab goes from the button to the cards: the strip holding them is no unnamed stop.
    for (QWidget* widget : rail->findChildren<QWidget*>()) {
        if (widget->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(
                QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty())
                << widget->metaObject()->className();
        }
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(view.selection(), DashboardDestination::devices);
}

// A card the row has scrolled out of view reads as not showing until the row brings it in, and
// then the cards it scrolled past read so.
TEST_F(DashboardPagesTest, CardsOutsideTheRowsViewReadAsOffscreen) {
    DashboardView& view = graph.show();
    DashboardRail* rail = nullptr;
    for (auto* each : view.findChildren<DashboardRail*>()) {
        if (each->isVisible() && each->scrollsHorizontally() &&
            each->scrollArea()->horizontalScrollBar()->maximum() > 0) {
            rail = each;
        }
    }
    ASSERT_NE(rail, nullptr);
    std::vector<DashboardCard*> cards;
    for (auto* card : rail->findChildren<DashboardCard*>()) {
        cards.push_back(card);
    }
    std::sort(cards.begin(), cards.end(),
              [](const DashboardCard* a, const DashboardCard* b) { return a->x() < b->x(); });
    ASSERT_GT(cards.size(), 1u);
    const auto offscreen = [](QWidget* widget) {
        return static_cast<bool>(QAccessible::queryAccessibleInterface(widget)->state().offscreen);
    };
    EXPECT_FALSE(offscreen(cards.front()));
    EXPECT_TRUE(offscreen(cards.back()));
    QScrollBar* bar = rail->scrollArea()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(offscreen(cards.back()));
    EXPECT_TRUE(offscreen(cards.front()));
}

// A recent project row is a compact card: hovered it lifts with a shadow but does not grow, held
// it shrinks and dims, focused it shows the ring alone; with reduced motion it keeps the shadow
// and the dim but neither lifts nor shrinks.
TEST_F(DashboardPagesTest, RecentProjectRowGivesCompactCardFeedback) {
    addThreeProjects();
    DashboardView& view = graph.show();
    auto* row = child<DashboardRecentProjectRow>(view, "dashboard.recent.project_tour");
    ASSERT_NE(row, nullptr);
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) < 1e-9; };
    using Feedback = DashboardRecentProjectRow::Feedback;
    const Feedback rest = row->feedback();
    EXPECT_EQ(rest.lift, 0);
    EXPECT_EQ(rest.scale, 1);
    EXPECT_EQ(rest.shadowOpacity, 0);
    EXPECT_FALSE(rest.focusRing);

    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        widgets::Motion::setReducedOverride(reduced);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(row, &enter);
        ASSERT_TRUE(waitUntil([&] { return near(row->feedback().shadowOpacity, 0.11); }));
        Feedback hovered = row->feedback();
        EXPECT_DOUBLE_EQ(hovered.shadowRadius, 10);
        EXPECT_DOUBLE_EQ(hovered.shadowOffset, 5);
        EXPECT_DOUBLE_EQ(hovered.lift, reduced ? 0 : 2);
        EXPECT_EQ(hovered.scale, 1);

        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(waitUntil([&] { return near(row->feedback().opacity, 0.92); }));
        EXPECT_DOUBLE_EQ(row->feedback().scale, reduced ? 1 : 0.985);
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(-5, -5));
        ASSERT_TRUE(waitUntil([&] { return row->feedback().opacity == 1; }));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        ASSERT_TRUE(waitUntil([&] { return row->feedback().shadowOpacity == 0; }));
        EXPECT_EQ(row->feedback().lift, 0);
    }
    widgets::Motion::setReducedOverride(std::nullopt);
}

// The header's open button hovers through the dashboard's shared tint, not a style sheet colour,
// and shrinks and dims while held as a bordered button does.
TEST_F(DashboardPagesTest, HeaderOpenButtonIsABorderedDashboardButton) {
    DashboardView& view = graph.show();
    auto* open = child<QPushButton>(view, "dashboard.header.import");
    ASSERT_NE(open, nullptr);
    EXPECT_NE(widgets::DashboardButtonHoverModifier::of(*open), nullptr);
    EXPECT_FALSE(open->styleSheet().contains(QStringLiteral(":hover")));
    QTest::mousePress(open, Qt::LeftButton, {}, open->rect().center());
    EXPECT_DOUBLE_EQ(widgets::pressedScaleOf(*open), 0.985);
    QTest::mouseRelease(open, Qt::LeftButton, {}, QPoint(-5, -5));
}

TEST_F(DashboardPagesTest, BlackAndBorderedButtonsShrinkAndDimAtOnceWhileHeld) {
    struct Case {
        void (*apply)(QPushButton&);
        double opacity;
        double scale;
    };
    for (const Case& c :
         {Case{applyBlackButtonStyle, 0.9, 0.98}, Case{applyBorderedButtonStyle, 0.92, 0.985}}) {
        QPushButton button(QStringLiteral("Retry"));
        c.apply(button);
        button.resize(120, 42);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 21));
        EXPECT_DOUBLE_EQ(widgets::pressedOpacityOf(button), c.opacity);
        EXPECT_DOUBLE_EQ(widgets::pressedScaleOf(button), c.scale);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 21));
        EXPECT_EQ(widgets::pressedScaleOf(button), 1.0);
        EXPECT_EQ(widgets::pressedOpacityOf(button), 1.0);
    }
}

// The home page's device row has no scroll bar; the wheel moves it one card at a time and it
// rests with a card at its leading edge, at once while motion is reduced.
TEST_F(DashboardPagesTest, HomeDeviceRowScrollsByWholeCardsWithoutAScrollBar) {
    widgets::Motion::setReducedOverride(true);
    DashboardView& view = graph.show();
    auto* rail = child<DashboardRail>(view, "dashboard.home.devices");
    ASSERT_NE(rail, nullptr);
    ASSERT_TRUE(rail->scrollsHorizontally());
    QScrollArea* scroll = rail->scrollArea();
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = scroll->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the shipped devices overflow the row";
    const auto cards = rail->findChildren<DashboardCard*>();
    ASSERT_GE(cards.size(), 2);
    const int step = cards[1]->x() - cards[0]->x();

    const auto wheel = [&](int degrees) {
        const QPointF at(40, 40);
        QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &event);
    };
    wheel(-15);
    EXPECT_EQ(bar->value(), std::min(step, bar->maximum()));
    wheel(-15);
    EXPECT_EQ(bar->value(), std::min(2 * step, bar->maximum()));
    wheel(15);
    EXPECT_EQ(bar->value(), std::min(step, bar->maximum()));
    wheel(15);
    EXPECT_EQ(bar->value(), 0);

    // A card the keyboard reaches beyond the row's edge is scrolled into view with its ring.
    widgets::installKeyboardActivation(*qApp);
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    DashboardCard* last = cards.back();
    last->setFocus(Qt::TabFocusReason);
    const QRect frame(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(frame));
    widgets::Motion::setReducedOverride(std::nullopt);
}

// The header's search field shows its whole placeholder in both languages.
TEST_F(DashboardPagesTest, SearchFieldShowsItsWholePlaceholder) {
    using widgets::InterfaceLanguage;
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        DashboardViewTestGraph languageGraph;
        DashboardView& view = languageGraph.show();
        auto* field = child<QLineEdit>(view, "dashboard.search.field");
        ASSERT_NE(field, nullptr);
        ASSERT_FALSE(field->placeholderText().isEmpty());
        EXPECT_GE(field->width(),
                  field->fontMetrics().horizontalAdvance(field->placeholderText()) + 8)
            << field->placeholderText().toStdString();
    }
    widgets::Localization::shared().setLanguage(InterfaceLanguage::english);
}

// The search's words follow a live language switch: the clear button's name and the button of a
// search that found nothing.
TEST_F(DashboardPagesTest, SearchWordsFollowALiveLanguageSwitch) {
    using widgets::InterfaceLanguage;
    widgets::Localization::shared().setLanguage(InterfaceLanguage::simplifiedChinese);
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::devices);
    view.setSearchQuery("zzzz nothing matches");
    auto* clear = child<QToolButton>(view, "dashboard.search.clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->accessibleName(), QString::fromUtf8("清除搜索"));
    widgets::Localization::shared().setLanguage(InterfaceLanguage::english);
    EXPECT_EQ(clear->accessibleName(), "Clear Search");
    ASSERT_TRUE(waitUntil([&] { return child(view, "dashboard.search.empty") != nullptr; }));
    QStringList buttons;
    for (const QPushButton* button :
         child(view, "dashboard.search.empty")->findChildren<QPushButton*>()) {
        buttons << button->text();
    }
    EXPECT_TRUE(buttons.contains("Clear Search")) << buttons.join('|').toStdString();
}

TEST_F(DashboardPagesTest, AnEmptyLibraryOffersToCreateOrOpenAndHidesSearchOnProjects) {
    DashboardView& view = graph.show();
    EXPECT_EQ(child(view, "dashboard.home.recent"), nullptr);
    view.selectDestination(DashboardDestination::projects);
    QWidget* empty = child(view, "dashboard.projects.empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_NE(child(view, "dashboard.projects.empty.create"), nullptr);
    EXPECT_NE(child(view, "dashboard.projects.empty.open"), nullptr);
    EXPECT_TRUE(graph.cards().empty());
    EXPECT_EQ(child(view, "dashboard.projects.filter.recent"), nullptr);
    // A typed search never replaces the empty state: there is nothing to search.
    view.setSearchQuery("Launch");
    EXPECT_NE(child(view, "dashboard.projects.empty"), nullptr);
}

// Each page but home opens with its heading and description (the projects page only with
// projects); a query turns the heading into Search Results. The search field names what it
// searches, and a listed library offers to open a local project.
TEST_F(DashboardPagesTest, PagesOpenWithTheirIntroAndASearchPlaceholderOfTheirOwn) {
    DashboardView& view = graph.show();
    const auto introTitle = [&]() -> QString {
        auto* title = child<QLabel>(view, "dashboard.page.intro.title");
        return title != nullptr ? title->text() : QString();
    };
    EXPECT_EQ(view.page().intro(), nullptr);  // home
    view.selectDestination(DashboardDestination::projects);
    EXPECT_EQ(view.page().intro(), nullptr);  // an empty library shows its own empty state

    view.selectDestination(DashboardDestination::templates);
    EXPECT_EQ(introTitle(), "Start from a Template");
    EXPECT_EQ(view.searchField()->placeholderText(),
              QStringLiteral("Search %1 templates").arg(graph.model().templates().size()));
    view.setSearchQuery("launch");
    EXPECT_EQ(introTitle(), "Search Results");
    view.setSearchQuery("   ");
    EXPECT_EQ(introTitle(), "Start from a Template");  // blank counts as no query

    view.selectDestination(DashboardDestination::devices);
    EXPECT_EQ(introTitle(), "Choose a Device");
    EXPECT_TRUE(view.searchField()->placeholderText().endsWith("devices and compositions"));

    addThreeProjects();
    graph.model().reload();
    view.selectDestination(DashboardDestination::projects);
    ASSERT_TRUE(waitUntil([&] { return introTitle() == "My Projects"; }));
    EXPECT_EQ(view.searchField()->placeholderText(), "Search projects");
    EXPECT_NE(child(view, "dashboard.projects.open"), nullptr);
    view.setSearchQuery("Tour");
    EXPECT_EQ(introTitle(), "Search Results");
    EXPECT_EQ(child(view, "dashboard.projects.open"), nullptr);  // no action while searching
}

TEST_F(DashboardPagesTest, ProjectGridListsTheLibraryAndOpensTheChosenCard) {
    addThreeProjects();
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    ASSERT_NE(child(view, "dashboard.projects.grid"), nullptr);
    const auto cards = graph.cards("dashboard.project.");
    EXPECT_EQ(objectNames(cards),
              (QStringList{"dashboard.project.project_launch", "dashboard.project.project_tour",
                           "dashboard.project.project_studio"}));
    EXPECT_EQ(cards[1]->title(), "Tour");
    // Only Recent is offered when no project carries a design presentation.
    EXPECT_NE(child(view, "dashboard.projects.filter.recent"), nullptr);
    EXPECT_EQ(child(view, "dashboard.projects.filter.exported"), nullptr);

    // Keyboard selection: the focused card opens with Return.
    cards[2]->setFocus();
    QTest::keyClick(cards[2], Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return requestedWorkspace(graph.model()) == "project_studio"; }));
}

// A library of 60 projects: the page shows at once with its first rows of cards, makes the others
// in later turns (one scrolled into sight at once), and then holds every recent project's card in
// order; Tab walks the cards in that order and Return opens the focused one.
TEST_F(DashboardPagesTest, TheProjectGridMakesEveryCardInTurnsAndTabReachesThemInOrder) {
    for (int index = 0; index < 60; ++index) {
        graph.addProject("project_" + std::to_string(100 + index),
                         "Project " + std::to_string(index), 60 - index);
    }
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    auto* grid = child<DashboardResponsiveGrid>(view, "dashboard.projects.grid");
    ASSERT_NE(grid, nullptr);
    const std::size_t recent = graph.model().recentProjects().size();
    ASSERT_EQ(recent, 50u);
    EXPECT_LT(graph.cards("dashboard.project.").size(), recent);
    EXPECT_TRUE(grid->hasPendingItems());
    // Scrolled to the end at once, the last cards are made as they come into sight.
    QScrollBar* bar = view.page().scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return !grid->hasPendingItems(); }));
    const auto cards = graph.cards("dashboard.project.");
    ASSERT_EQ(cards.size(), recent);
    for (std::size_t index = 0; index < recent; ++index) {
        EXPECT_EQ(cards[index]->objectName().toStdString(),
                  "dashboard.project." + graph.model().recentProjects()[index].id);
        EXPECT_TRUE(cards[index]->isVisibleTo(grid));
    }
    // Every card has its place below the one before it or beside it, and the grid is as tall as
    // its last row.
    EXPECT_GE(grid->height(), cards.back()->geometry().bottom());
    cards.front()->setFocus();
    std::vector<DashboardCard*> reached{cards.front()};
    for (int press = 0; press < 400 && reached.size() < recent; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto* card = qobject_cast<DashboardCard*>(QApplication::focusWidget())) {
            if (card != reached.back())
                reached.push_back(card);
        }
    }
    EXPECT_EQ(reached, cards);
    QTest::keyClick(reached.back(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        return requestedWorkspace(graph.model()) == graph.model().recentProjects().back().id;
    }));
}

TEST_F(DashboardPagesTest, ListLayoutShowsOneRowPerProjectAndKeepsTheFilter) {
    addThreeProjects();
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    QTest::mouseClick(child<QAbstractButton>(view, "dashboard.projects.layout.list"),
                      Qt::LeftButton);
    QWidget* list = child(view, "dashboard.projects.list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(child(view, "dashboard.projects.grid"), nullptr);
    for (const char* id : {"project_launch", "project_tour", "project_studio"}) {
        EXPECT_NE(child(*list, QStringLiteral("dashboard.project.%1.open").arg(id)), nullptr) << id;
    }
    QTest::mouseClick(child<QAbstractButton>(*list, "dashboard.project.project_launch.open"),
                      Qt::LeftButton);
    EXPECT_EQ(requestedWorkspace(graph.model()), "project_launch");
}

TEST_F(DashboardPagesTest, MoveToTrashAsksFirstAndCancelKeepsThePackage) {
    addThreeProjects();
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    auto* trash = child<QAbstractButton>(view, "dashboard.project.project_tour.delete");
    ASSERT_NE(trash, nullptr);
    trash->click();
    ASSERT_TRUE(waitUntil([&] { return view.deletionAlert() != nullptr; }));
    // The title is the one sentence of the table: no project name is put into it.
    EXPECT_EQ(view.deletionAlert()->text(), QStringLiteral("Move this project to the Trash?"));
    EXPECT_TRUE(fs::exists(graph.library() / "project_tour.mirel"));

    // The destructive button is not the default: the opened alert's focus is on Cancel, and
    // Return there cancels.
    widgets::installKeyboardActivation(*qApp);
    QMessageBox* alert = view.deletionAlert();
    EXPECT_EQ(alert->defaultButton(), child<QPushButton>(*alert, "dashboard.deletion.cancel"));
    ASSERT_EQ(alert->focusWidget(), child<QPushButton>(*alert, "dashboard.deletion.cancel"));
    QTest::keyClick(alert->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view.deletionAlert() == nullptr; }));
    EXPECT_FALSE(graph.model().pendingDeletion());
    QTest::qWait(50);
    EXPECT_TRUE(fs::exists(graph.library() / "project_tour.mirel"));
    EXPECT_EQ(graph.cards("dashboard.project.").size(), 3u);
}

// A focused push button of the plain dashboard window presses on Return and keypad Enter as on
// Space: the header's New Project.
TEST_F(DashboardPagesTest, TheFocusedHeaderButtonPressesOnReturn) {
    widgets::installKeyboardActivation(*qApp);
    DashboardView& view = graph.show();
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    auto* newProject = child<QPushButton>(view, "dashboard.header.newProject");
    ASSERT_NE(newProject, nullptr);
    int presses = 0;
    QObject::connect(newProject, &QAbstractButton::clicked, [&] { ++presses; });
    newProject->setFocus(Qt::TabFocusReason);
    QTest::keyClick(newProject, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }));
    newProject->setFocus(Qt::TabFocusReason);
    QTest::keyClick(newProject, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return presses == 2; }));
}

TEST_F(DashboardPagesTest, ConfirmedMoveToTrashFromTheContextMenuMovesThePackageToTheTrash) {
    addThreeProjects();
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    DashboardCard* card = graph.cards("dashboard.project.")[1];
    chooseOnlyContextMenuItem(*card);
    ASSERT_TRUE(waitUntil([&] { return view.deletionAlert() != nullptr; }));
    EXPECT_EQ(requestedWorkspace(graph.model()), std::nullopt);  // the card did not open

    child<QPushButton>(*view.deletionAlert(), "dashboard.deletion.confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(graph.library() / "project_tour.mirel"); }));
    EXPECT_TRUE(fs::exists(graph.trashFiles() / "project_tour.mirel"));
    ASSERT_TRUE(waitUntil([&] { return graph.cards("dashboard.project.").size() == 2; }));
    EXPECT_EQ(
        objectNames(graph.cards("dashboard.project.")),
        (QStringList{"dashboard.project.project_launch", "dashboard.project.project_studio"}));
}

TEST_F(DashboardPagesTest, ListRowContextMenuAsksToMoveTheProjectToTheTrash) {
    addThreeProjects();
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    QTest::mouseClick(child<QAbstractButton>(view, "dashboard.projects.layout.list"),
                      Qt::LeftButton);
    chooseOnlyContextMenuItem(*child(view, "dashboard.project.project_studio.open"));
    ASSERT_TRUE(waitUntil([&] { return view.deletionAlert() != nullptr; }));
    ASSERT_TRUE(graph.model().pendingDeletion());
    EXPECT_EQ(graph.model().pendingDeletion()->id, "project_studio");
}

// Assistive technologies reach the Trash through the row's own action; the faded trash button
// is out of their tree until the row is focused, and then in it.
TEST_F(DashboardPagesTest, ListRowsOfferMoveToTrashAndHideTheFadedTrashButton) {
    addThreeProjects();
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::projects);
    QTest::mouseClick(child<QAbstractButton>(view, "dashboard.projects.layout.list"),
                      Qt::LeftButton);
    auto* row = child<QAbstractButton>(view, "dashboard.project.project_studio.open");
    auto* trash = child<QAbstractButton>(view, "dashboard.project.project_studio.delete");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(trash, nullptr);
    QAccessibleInterface* trashAccess = QAccessible::queryAccessibleInterface(trash);
    ASSERT_NE(trashAccess, nullptr);
    EXPECT_TRUE(trashAccess->state().invisible);
    row->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(trashAccess->state().invisible);

    QAccessibleInterface* rowAccess = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(rowAccess, nullptr);
    ASSERT_NE(rowAccess->actionInterface(), nullptr);
    const QString moveToTrash = widgets::localized("dashboard.projects.moveToTrash");
    EXPECT_TRUE(rowAccess->actionInterface()->actionNames().contains(moveToTrash));
    rowAccess->actionInterface()->doAction(moveToTrash);
    ASSERT_TRUE(waitUntil([&] { return view.deletionAlert() != nullptr; }));
    ASSERT_TRUE(graph.model().pendingDeletion());
    EXPECT_EQ(graph.model().pendingDeletion()->id, "project_studio");
}

TEST_F(DashboardPagesTest, TemplatesPageListsEveryShippedTemplateAndNamesTheChosenOne) {
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::templates);
    const auto cards = graph.cards("dashboard.template.");
    ASSERT_EQ(cards.size(), graph.model().templates().size());
    ASSERT_FALSE(cards.empty());
    const DashboardTemplateSummary& first = graph.model().templates().front();
    EXPECT_EQ(cards.front()->objectName(),
              QStringLiteral("dashboard.template.") + QString::fromStdString(first.id));

    cards.front()->click();
    ASSERT_TRUE(waitUntil([&] { return view.creationOverlay() != nullptr; }));
    EXPECT_FALSE(view.creationOverlay()->nameField()->text().isEmpty());

    // A search narrows the page to matching templates.
    view.setSearchQuery("zzzz-no-such-template");
    EXPECT_NE(child(view, "dashboard.search.empty"), nullptr);
}

// Nothing a reader meets on the Create Project sheet is nameless or English in Chinese.
TEST_F(DashboardPagesTest, EveryElementOfTheCreateProjectSheetIsNamedInBothLanguages) {
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::templates);
    graph.cards("dashboard.template.").front()->click();
    ASSERT_TRUE(waitUntil([&] { return view.creationOverlay() != nullptr; }));
    for (const std::string& fault :
         mirel::testing::accessibleNameFaults(*view.creationOverlay(), 4))
        ADD_FAILURE() << fault;
}

// Nothing a reader meets on any page of the dashboard, with its sidebar and header, is nameless
// or English in Chinese.
TEST_F(DashboardPagesTest, EveryElementOfEachPageIsNamedInBothLanguages) {
    addThreeProjects();
    DashboardView& view = graph.show();
    for (const DashboardDestination destination : kDashboardDestinations) {
        SCOPED_TRACE(std::string(toString(destination)));
        view.selectDestination(destination);
        for (const std::string& fault : mirel::testing::accessibleNameFaults(view, 20))
            ADD_FAILURE() << fault;
    }
    // The results of a search, too.
    view.setSearchQuery("Launch");
    for (const std::string& fault : mirel::testing::accessibleNameFaults(view, 20))
        ADD_FAILURE() << "search: " << fault;
}

// With no projects each page shows its empty state, and a search that finds nothing says so:
// each is named in both languages too.
TEST_F(DashboardPagesTest, EveryEmptyPageAndAFruitlessSearchAreNamedInBothLanguages) {
    DashboardView& view = graph.show();
    for (const DashboardDestination destination : kDashboardDestinations) {
        SCOPED_TRACE(std::string(toString(destination)));
        view.selectDestination(destination);
        for (const std::string& fault : mirel::testing::accessibleNameFaults(view, 15))
            ADD_FAILURE() << fault;
    }
    view.selectDestination(DashboardDestination::devices);
    view.setSearchQuery("no device is called this");
    for (const std::string& fault : mirel::testing::accessibleNameFaults(view, 10))
        ADD_FAILURE() << "search: " << fault;
    EXPECT_NE(child(view, "dashboard.search.empty"), nullptr);
}

// A page still loading shows one element named by what it says; its spinner is no element.
TEST_F(DashboardPagesTest, ALoadingStateIsOneNamedElement) {
    QWidget page;
    page.resize(400, 600);
    // The page around it is rebuilt in a new language, as a dashboard page is.
    widgets::Localization::shared().track(&page, [&page] {
        qDeleteAll(page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        page.setAccessibleName(widgets::localized("common.loading"));
        (new DashboardCenteredLoadingState(&page))->resize(page.size());
    });
    page.show();
    for (const std::string& fault : mirel::testing::accessibleNameFaults(page, 2))
        ADD_FAILURE() << fault;
}

// The Create Project sheet cancels on Escape in its name field, with a name typed in, and on
// Return on its Cancel: neither creates a project.
TEST_F(DashboardPagesTest, CreateProjectCancelsOnEscapeInTheNameAndOnReturnOnCancel) {
    widgets::installKeyboardActivation(*qApp);
    DashboardView& view = graph.show();
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    view.selectDestination(DashboardDestination::templates);
    for (const bool onCancel : {false, true}) {
        SCOPED_TRACE(onCancel ? "Return on Cancel" : "Escape in the name");
        graph.cards("dashboard.template.").front()->click();
        ASSERT_TRUE(waitUntil([&] { return view.creationOverlay() != nullptr; }));
        DashboardProjectCreationOverlay* sheet = view.creationOverlay();
        int creates = 0;
        QObject::connect(sheet, &DashboardProjectCreationOverlay::createRequested,
                         [&] { ++creates; });
        QLineEdit* name = sheet->nameField();
        ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));
        QTest::keyClicks(name, QStringLiteral(" Draft"));
        if (onCancel) {
            sheet->cancelButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(sheet->cancelButton(), Qt::Key_Return);
        } else {
            QTest::keyClick(name, Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return view.creationOverlay() == nullptr; }));
        EXPECT_EQ(creates, 0);
        EXPECT_FALSE(graph.model().pendingCreationTemplate());
        EXPECT_FALSE(requestedWorkspace(graph.model()));
    }
}

// Each interface language names the shipped templates in that language, and the name a new
// project starts with follows.
TEST_F(DashboardPagesTest, TemplateCardsAreNamedInTheInterfaceLanguage) {
    using widgets::InterfaceLanguage;
    struct Case {
        InterfaceLanguage language;
        QString title;
    };
    for (const Case& testCase : {Case{InterfaceLanguage::english, "Product Launch"},
                                 Case{InterfaceLanguage::simplifiedChinese, "产品发布"}}) {
        widgets::Localization::shared().setLanguage(testCase.language);
        DashboardViewTestGraph languageGraph;
        DashboardView& view = languageGraph.show();
        view.selectDestination(DashboardDestination::templates);
        auto* card = child<DashboardCard>(view, "dashboard.template.template_project_launch");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->title(), testCase.title);
        EXPECT_TRUE(card->subtitle().isEmpty());  // the name alone, no second line
        EXPECT_EQ(card->accessibleDescription(), widgets::localized("dashboard.template.hint"));
        card->click();
        ASSERT_TRUE(waitUntil([&] { return view.creationOverlay() != nullptr; }));
        EXPECT_EQ(view.creationOverlay()->nameField()->text(), testCase.title);
    }
    widgets::Localization::shared().setLanguage(InterfaceLanguage::english);
}

TEST_F(DashboardPagesTest, DevicesPageFiltersBetweenDevicesAndCompositions) {
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::devices);
    const auto devices = graph.cards("dashboard.device.");
    ASSERT_FALSE(devices.empty());
    EXPECT_FALSE(graph.cards("dashboard.composition.").empty());  // All shows both

    QTest::mouseClick(child<QAbstractButton>(view, "dashboard.devices.filter.compositions"),
                      Qt::LeftButton);
    EXPECT_TRUE(graph.cards("dashboard.device.").empty());
    EXPECT_FALSE(graph.cards("dashboard.composition.").empty());
    // A composition reads its size as its value: "Composition, N devices".
    QAccessibleInterface* composition =
        QAccessible::queryAccessibleInterface(graph.cards("dashboard.composition.").front());
    ASSERT_NE(composition, nullptr);
    EXPECT_TRUE(composition->text(QAccessible::Value)
                    .contains(QRegularExpression(QStringLiteral("^Composition, \\d+ devices$"))))
        << composition->text(QAccessible::Value).toStdString();

    QTest::mouseClick(child<QAbstractButton>(view, "dashboard.devices.filter.all"), Qt::LeftButton);
    const auto again = graph.cards("dashboard.device.");
    ASSERT_EQ(again.size(), devices.size());
    again.front()->click();
    ASSERT_TRUE(waitUntil([&] { return view.creationOverlay() != nullptr; }));
    EXPECT_TRUE(view.deviceCreationRequest() || view.creationOverlay()->isVisible());
    // A device's suggested name is its product presentation, in the interface language.
    EXPECT_EQ(view.creationOverlay()->nameField()->text(),
              again.front()->title() + QStringLiteral(" Product Presentation"));
    // While the sheet is pending the sidebar and the pages take no input.
    EXPECT_FALSE(view.sidebar().isEnabled());
    EXPECT_FALSE(again.front()->isEnabled());
    view.cancelProjectCreation();
    EXPECT_TRUE(view.sidebar().isEnabled());
}

// The shipped catalog's previews are files next to it: every device and composition card shows
// its picture, not the placeholder.
TEST_F(DashboardPagesTest, ShippedDeviceCardsShowTheirPreviewImages) {
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::devices);
    auto cards = graph.cards("dashboard.device.");
    const auto compositions = graph.cards("dashboard.composition.");
    cards.insert(cards.end(), compositions.begin(), compositions.end());
    ASSERT_FALSE(compositions.empty());
    for (DashboardCard* card : cards) {
        EXPECT_TRUE(waitUntil([card] { return card->thumbnail().hasImage(); }))
            << card->objectName().toStdString();
    }
}

// A service that cannot list its devices leaves the shipped ones, with their shipped pictures,
// and a line that says why the service's own are missing.
TEST(DashboardOfflineDevicesTest, ShippedDevicesShowTheirPicturesAndTheServiceIsSaidUnavailable) {
    DashboardViewTestGraph graph(true);
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::devices);
    ASSERT_TRUE(waitUntil([&] {
        return view.findChild<QWidget*>(QStringLiteral("dashboard.devices.serviceUnavailable")) !=
               nullptr;
    }));
    auto cards = graph.cards("dashboard.device.");
    const auto compositions = graph.cards("dashboard.composition.");
    ASSERT_FALSE(cards.empty());
    ASSERT_FALSE(compositions.empty());
    cards.insert(cards.end(), compositions.begin(), compositions.end());
    for (DashboardCard* card : cards) {
        EXPECT_TRUE(waitUntil([card] { return card->thumbnail().hasImage(); }))
            << card->objectName().toStdString();
    }
}

// While a workspace window opens, the sidebar and the pages show but take no input.
TEST_F(DashboardPagesTest, TheDashboardIsBusyWhileAWorkspaceOpens) {
    DashboardView& view = graph.show();
    ASSERT_TRUE(view.sidebar().isEnabled());
    view.setOpeningProject(true);
    EXPECT_FALSE(view.sidebar().isEnabled());
    EXPECT_FALSE(view.page().isEnabled());
    view.setOpeningProject(false);
    EXPECT_TRUE(view.sidebar().isEnabled());
    EXPECT_TRUE(view.page().isEnabled());
    // The shipped devices of a reachable catalog say nothing about the service.
    view.selectDestination(DashboardDestination::devices);
    ASSERT_FALSE(graph.cards("dashboard.device.").empty());
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("dashboard.devices.serviceUnavailable")),
              nullptr);
}

// Each kind filter keeps exactly the shipped catalog's devices of its kind.
TEST_F(DashboardPagesTest, KindFiltersKeepTheShippedDevicesOfTheirKind) {
    struct Case {
        const char* filter;
        QStringList devices;
    };
    const std::vector<Case> cases{
        {"phones",
         {"dashboard.device.mirel.phone.compact", "dashboard.device.mirel.phone.standard",
          "dashboard.device.mirel.phone.max"}},
        {"tablets",
         {"dashboard.device.mirel.tablet.eleven", "dashboard.device.mirel.tablet.thirteen"}},
        {"computers", {"dashboard.device.mirel.laptop.fourteen"}},
        {"wearables", {"dashboard.device.mirel.watch.fortyfive"}},
    };
    DashboardView& view = graph.show();
    view.selectDestination(DashboardDestination::devices);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.filter);
        QTest::mouseClick(child<QAbstractButton>(view, QStringLiteral("dashboard.devices.filter.") +
                                                           QLatin1String(testCase.filter)),
                          Qt::LeftButton);
        QStringList shown = objectNames(graph.cards("dashboard.device."));
        QStringList expected = testCase.devices;
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(graph.cards("dashboard.composition.").empty());
    }
}

TEST(DashboardDeviceFilterTest, FamilySymbolsCoverTheShippedAndProductLineFamilies) {
    for (const auto& [family, symbol] :
         std::vector<std::pair<std::string, std::string>>{{"Phone", "iphone"},
                                                          {"Tablet", "ipad"},
                                                          {"Laptop", "laptopcomputer"},
                                                          {"Watch", "applewatch"},
                                                          {"iPad", "ipad"},
                                                          {"macBook", "laptopcomputer"},
                                                          {"appleWatch", "applewatch"},
                                                          {"unknown", "iphone"}}) {
        EXPECT_EQ(DashboardDeviceCreationPresentation::systemImage(family), symbol) << family;
    }
}

// Catalogs that name families by product line still filter.
TEST(DashboardDeviceFilterTest, ProductLineFamilyNamesStillFilter) {
    const auto device = [](const std::string& family) {
        catalog::DeviceResourceSummary summary;
        summary.id = family;
        summary.family = family;
        return summary;
    };
    const std::vector<catalog::DeviceResourceSummary> devices{
        device("iPhone"), device("unknown"), device("iPad"),      device("macBook"),
        device("iMac"),   device("display"), device("appleWatch")};
    const auto ids = [&](DashboardDeviceFilter filter) {
        std::vector<std::string> kept;
        for (const auto& summary : filteredDevices(filter, devices)) {
            kept.push_back(summary.id);
        }
        return kept;
    };
    EXPECT_EQ(ids(DashboardDeviceFilter::phones), (std::vector<std::string>{"iPhone", "unknown"}));
    EXPECT_EQ(ids(DashboardDeviceFilter::tablets), (std::vector<std::string>{"iPad"}));
    EXPECT_EQ(ids(DashboardDeviceFilter::computers),
              (std::vector<std::string>{"macBook", "iMac", "display"}));
    EXPECT_EQ(ids(DashboardDeviceFilter::wearables), (std::vector<std::string>{"appleWatch"}));
    EXPECT_TRUE(filteredDevices(DashboardDeviceFilter::compositions, devices).empty());
}

}  // namespace
}  // namespace mirel::dashboard

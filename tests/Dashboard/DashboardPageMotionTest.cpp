// The grid's column changes and the page loading state's fades, with and without reduced motion.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardPage.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/Motion.h"

namespace mirel::dashboard {
namespace {

using testing::waitUntil;

class DashboardPageMotionTest : public ::testing::TestWithParam<bool> {
protected:
    DashboardPageMotionTest() { widgets::Motion::setReducedOverride(GetParam()); }
    ~DashboardPageMotionTest() override { widgets::Motion::setReducedOverride(std::nullopt); }

    testing::DashboardViewTestGraph graph;
};

// An item 100 high at any width.
class FixedItem final : public QWidget {
public:
    QSize sizeHint() const override { return {200, 100}; }
};

// Six fixed-height items in a grid inside a plain host, so the grid's width changes without the
// window being resized.
struct GridHost {
    GridHost() {
        window.resize(1200, 600);
        grid = new DashboardResponsiveGrid(&window);
        for (int index = 0; index < 6; ++index) {
            grid->addItem(new FixedItem());
        }
        grid->setGeometry(0, 0, 700, 600);
        window.show();
        QTest::qWait(350);  // the window's own first resizes are over
    }

    QWidget window;
    DashboardResponsiveGrid* grid;
};

// One to four columns counted on the width the grid is given, 224 points a column and 16 apart
// (a 944-point grid, as a 1266-pixel window gives, has four).
TEST(DashboardResponsiveGridTest, ColumnsFollowTheGridWidthUpToFour) {
    struct Case {
        int width;
        int columns;
    };
    for (const Case& testCase :
         {Case{0, 1}, Case{100, 1}, Case{400, 1}, Case{463, 1}, Case{464, 2}, Case{703, 2},
          Case{704, 3}, Case{943, 3}, Case{944, 4}, Case{2000, 4}}) {
        EXPECT_EQ(DashboardResponsiveGrid::columnCount(testCase.width), testCase.columns)
            << testCase.width;
    }
}

TEST_P(DashboardPageMotionTest, ColumnChangesSlideOnlyWithMotionAndNeverOnTheFirstLayout) {
    const bool reduced = GetParam();
    GridHost host;
    DashboardResponsiveGrid& grid = *host.grid;
    // The first layout (700 wide: 2 columns at this grid's item width) applies at once.
    EXPECT_EQ(grid.shownColumnCount(), DashboardResponsiveGrid::columnCount(700));
    EXPECT_FALSE(grid.isAnimatingColumnChange());

    grid.resize(1000, 600);
    const int columns = DashboardResponsiveGrid::columnCount(1000);
    ASSERT_NE(columns, DashboardResponsiveGrid::columnCount(700));
    EXPECT_EQ(grid.shownColumnCount(), columns);
    EXPECT_EQ(grid.isAnimatingColumnChange(), !reduced);
    ASSERT_TRUE(waitUntil([&] { return !grid.isAnimatingColumnChange(); }));
    // Every item ends in its column: the second item sits right of the first, in the first row.
    const QRect first = grid.items()[0]->geometry();
    const QRect second = grid.items()[1]->geometry();
    EXPECT_EQ(second.top(), first.top());
    EXPECT_EQ(second.left(), first.right() + 1 + DashboardResponsiveGrid::kSpacing);
    EXPECT_EQ(grid.items()[static_cast<std::size_t>(columns)]->geometry().top(),
              first.bottom() + 1 + DashboardResponsiveGrid::kSpacing);
}

TEST_P(DashboardPageMotionTest, ColumnChangesWhileTheWindowIsResizedApplyAtOnce) {
    GridHost host;
    host.window.resize(1300, 600);  // the window is being resized ...
    host.grid->resize(1000, 600);   // ... and the grid follows it
    EXPECT_EQ(host.grid->shownColumnCount(), DashboardResponsiveGrid::columnCount(1000));
    EXPECT_FALSE(host.grid->isAnimatingColumnChange());
}

// A page that shows its loading state until told that its content has arrived.
class LoadingPage final : public DashboardPage {
public:
    using DashboardPage::DashboardPage;
    bool loading = true;

    void refresh() override {
        clearContent();
        if (loading) {
            column()->addWidget(new DashboardCenteredLoadingState(this));
        } else {
            auto* content = new QWidget(this);
            content->setObjectName(QStringLiteral("content"));
            content->setMinimumHeight(200);
            column()->addWidget(content);
        }
    }
};

// A window holding a loading page, as the dashboard's pages sit in theirs.
struct LoadingHost {
    explicit LoadingHost(DashboardViewModel& model)
        : environment{model, nullptr, nullptr, nullptr, {}} {
        window.resize(900, 700);
        page = new LoadingPage(environment, &window);
        page->setGeometry(0, 0, 900, 700);
    }

    // The window shown with the page's first loading state in it.
    DashboardCenteredLoadingState* showLoading() {
        page->refresh();
        window.show();
        return page->findChild<DashboardCenteredLoadingState*>();
    }

    DashboardPageEnvironment environment;
    QWidget window;
    LoadingPage* page = nullptr;
};

// Fades keep running with reduced motion: they do not move anything.
TEST_P(DashboardPageMotionTest, LoadingStateFadesInOnceAndFadesOutWhenTheContentArrives) {
    LoadingHost loadingHost(graph.model());
    QWidget& host = loadingHost.window;
    LoadingPage* page = loadingHost.page;
    auto* loading = loadingHost.showLoading();
    ASSERT_NE(loading, nullptr);
    auto* fading = qobject_cast<QGraphicsOpacityEffect*>(loading->graphicsEffect());
    ASSERT_NE(fading, nullptr);
    EXPECT_LT(fading->opacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return loading->graphicsEffect() == nullptr; }));

    // A loading state that replaces another one is there at once.
    page->refresh();
    QTest::qWait(1);
    auto* again = page->findChild<DashboardCenteredLoadingState*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->graphicsEffect(), nullptr);

    page->loading = false;
    page->refresh();
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("content")), nullptr);
    auto* leaving = host.findChild<QWidget*>(QStringLiteral("dashboard.loading.leaving"));
    ASSERT_NE(leaving, nullptr);
    EXPECT_EQ(leaving->geometry().size(), again->size());
    ASSERT_TRUE(waitUntil([&] {
        return host.findChild<QWidget*>(QStringLiteral("dashboard.loading.leaving")) == nullptr;
    }));
    EXPECT_EQ(page->findChild<DashboardCenteredLoadingState*>(), nullptr);
}

// The picture that fades shows the state as it was drawn, also over a disabled page (a project
// opening disables the dashboard): it is not greyed a second time.
TEST_P(DashboardPageMotionTest, LeavingPictureShowsTheStateAsItWasDrawn) {
    LoadingHost shown(graph.model());
    auto* loading = shown.showLoading();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(waitUntil([&] { return loading->graphicsEffect() == nullptr; }));
    shown.window.setEnabled(false);
    const QImage drawn = loading->grab().toImage();
    shown.page->loading = false;
    shown.page->refresh();
    auto* leaving = shown.window.findChild<QWidget*>(QStringLiteral("dashboard.loading.leaving"));
    ASSERT_NE(leaving, nullptr);
    QImage picture(leaving->size() * leaving->devicePixelRatio(), drawn.format());
    picture.setDevicePixelRatio(leaving->devicePixelRatio());
    picture.fill(Qt::transparent);
    leaving->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(picture, drawn);
}

// Content that arrives before the loading state was on the screen (its window not exposed yet,
// or its fade-in not begun) replaces a state nobody saw: no picture of it fades over the content.
TEST_P(DashboardPageMotionTest, LoadingStateNobodySawLeavesAtOnce) {
    for (const bool windowExposed : {false, true}) {
        LoadingHost loadingHost(graph.model());
        QWidget& host = loadingHost.window;
        LoadingPage* page = loadingHost.page;
        if (windowExposed) {
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            page->refresh();
            auto* loading = page->findChild<DashboardCenteredLoadingState*>();
            ASSERT_NE(loading, nullptr);
            loading->show();  // at once, as the page's layout would on the next turn
            auto* fading = qobject_cast<QGraphicsOpacityEffect*>(loading->graphicsEffect());
            ASSERT_NE(fading, nullptr);
            ASSERT_EQ(fading->opacity(), 0.0);
        } else {
            page->refresh();
            host.show();
            ASSERT_NE(host.windowHandle(), nullptr);
            ASSERT_FALSE(host.windowHandle()->isExposed());
        }
        page->loading = false;
        page->refresh();
        EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("content")), nullptr);
        EXPECT_EQ(host.findChild<QWidget*>(QStringLiteral("dashboard.loading.leaving")), nullptr)
            << windowExposed;
        EXPECT_EQ(page->findChild<DashboardCenteredLoadingState*>(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Motion, DashboardPageMotionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

}  // namespace
}  // namespace mirel::dashboard

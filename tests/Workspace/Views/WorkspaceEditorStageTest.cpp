/*
 * Checks the editor stage as a live widget: the geometry of its regions, the painting beneath its
 * loading overlay, and how the inspector host builds, keeps and releases pages. Tests register
 * sections, which are sets of factories, in a registry the stage was built with. When a
 * destination is selected, the host calls that section's factory and keeps the page for later
 * selections, unless building is deferred. The expected pixel values belong to a stage of 1000 by
 * 800.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <vector>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorContentParts.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorRail.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Workspace/Views/ViewsTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using Destination = WorkspaceInspectorDestination;

// The height is the stage height less a share of the timeline, scaled by its progress and never
// below zero. A tall timeline takes 179.5, so 800 gives 620.5; at half progress it takes 89.75 and
// gives 710.25. For a stage of 150 the result would be -29.5, which becomes 0.
TEST(WorkspaceEditorStageMetrics, InspectorHeightFollowsTheTimeline) {
    struct Case {
        double stageHeight;
        bool tall;
        double timelineProgress;
        double expected;
    };
    const Case cases[] = {
        {800, true, 1, 620.5}, {800, false, 1, 686.5}, {800, true, 0, 800},      {150, true, 1, 0},
        {100, false, 1, 0},    {0, false, 0, 0},       {800, true, 0.5, 710.25},
    };
    for (const auto& testCase : cases) {
        EXPECT_DOUBLE_EQ(WorkspaceEditorStageMetrics::inspectorColumnHeight(
                             testCase.stageHeight, testCase.tall, testCase.timelineProgress),
                         testCase.expected);
    }
    // The same 66 separates the two full-progress heights above, 686.5 and 620.5, so the inspector
    // grows by exactly what the timeline loses.
    EXPECT_EQ(WorkspaceEditorStageMetrics::timelineRegionHeight(true) -
                  WorkspaceEditorStageMetrics::timelineRegionHeight(false),
              66);
}

// A section whose content is a label naming its destination.
WorkspaceInspectorSection labelSection(const QString& text, int* builds = nullptr) {
    WorkspaceInspectorSection section;
    // Each call makes a new label without a parent, which the caller has to take over. The text is
    // captured by value, but builds is a bare pointer, so the counter must live as long as the
    // section can still be built. A null pointer means no counting.
    section.makeContent = [text, builds]() -> QWidget* {
        if (builds != nullptr) {
            ++*builds;
        }
        return new QLabel(text);
    };
    return section;
}

class WorkspaceEditorStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureViewsTestApplication();
        // With reduced motion, the tests can read final geometry right after a change instead of
        // waiting for a transition.
        widgets::Motion::setReducedOverride(true);
        stage = std::make_unique<WorkspaceEditorStage>(sections);
        stage->resize(1000, 800);
        stage->show();
    }
    // The override is static and outlives the fixture, so it is cleared here to keep it from
    // reaching later tests.
    void TearDown() override { widgets::Motion::setReducedOverride(std::nullopt); }

    // Declared before the stage so that it is destroyed after it: the stage goes on using the
    // registry it was given, as sections registered later still reach its inspector.
    WorkspaceInspectorSectionRegistry sections;
    std::unique_ptr<WorkspaceEditorStage> stage;
};

TEST_F(WorkspaceEditorStageTest, LaysOutCanvasTimelineAndInspector) {
    auto* canvas = new QLabel(QStringLiteral("canvas"));
    stage->setCanvas(canvas);
    // Nothing plugged into the timeline region yet: no empty band at the bottom.
    EXPECT_TRUE(stage->timelineGeometry().isNull());
    // The inspector's spacer: the canvas column ends where the inspector begins.
    EXPECT_EQ(stage->canvasGeometry(), QRect(0, 0, 588, 800));
    EXPECT_EQ(stage->inspectorGeometry(), QRect(588, 0, 412, 800));

    stage->setTimeline(new QLabel(QStringLiteral("timeline")));
    // The tall timeline takes 242 from the bottom, which leaves 558 for the canvas. The
    // inspector's 620.5 is rounded to 621, so it reaches 63 pixels below the timeline's top edge;
    // it does not end where the canvas ends.
    EXPECT_EQ(stage->canvasGeometry(), QRect(0, 0, 588, 558));
    EXPECT_EQ(stage->timelineGeometry(), QRect(0, 558, 1000, 242));
    EXPECT_EQ(stage->inspectorGeometry(), QRect(588, 0, 412, 621));
    // The canvas does not sit directly in the stage. Its parent is a column widget, and that is
    // what gets the canvas geometry.
    EXPECT_EQ(canvas->parentWidget()->geometry(), stage->canvasGeometry());

    // Without this track the timeline is 66 lower, 176 instead of 242, and the inspector's 686.5
    // rounds to 687.
    stage->setShowsAnimationTrack(false);
    EXPECT_EQ(stage->timelineGeometry(), QRect(0, 624, 1000, 176));
    EXPECT_EQ(stage->inspectorGeometry().height(), 687);
    // One extra track is enough for the tall region: the screen video track alone brings back 242.
    stage->setShowsScreenVideoTrack(true);
    EXPECT_EQ(stage->timelineGeometry().height(), 242);
}

TEST_F(WorkspaceEditorStageTest, HidingTheTimelineAbandonsItsInteractions) {
    QSignalSpy hidden(stage.get(), &WorkspaceEditorStage::editorTimelineHidden);
    // The timeline counts as shown from the start, so this changes nothing and must not signal.
    stage->setShowsEditorTimeline(true);
    EXPECT_EQ(hidden.count(), 0);
    stage->setShowsEditorTimeline(false);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(stage->timelineGeometry().isNull());
    EXPECT_EQ(stage->canvasGeometry(), QRect(0, 0, 588, 800));
    EXPECT_EQ(stage->inspectorGeometry().height(), 800);
    // The signal belongs to hiding alone; showing the timeline again leaves the count at 1.
    stage->setShowsEditorTimeline(true);
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(WorkspaceEditorStageTest, AHiddenInspectorKeepsItsSections) {
    sections.registerSection(Destination::history, labelSection(QStringLiteral("history")));
    stage->setSelectedInspector(Destination::history);
    // Kept to compare addresses later: the same pointer after hiding and showing proves that the
    // page was not rebuilt.
    QWidget* content = stage->inspectorHost().sectionContent(Destination::history);
    ASSERT_NE(content, nullptr);

    stage->setShowsInspector(false);
    EXPECT_TRUE(stage->inspectorGeometry().isNull());
    // Without the inspector the canvas column takes the whole width.
    EXPECT_EQ(stage->canvasGeometry(), QRect(0, 0, 1000, 800));
    EXPECT_FALSE(stage->inspectorHost().isVisible());
    stage->setShowsInspector(true);
    EXPECT_EQ(stage->inspectorHost().sectionContent(Destination::history), content);
    // isVisible also depends on the ancestors, so this covers the page and the panel around it.
    EXPECT_TRUE(content->isVisible());
}

TEST_F(WorkspaceEditorStageTest, GoingAwayStopsPlayback) {
    QSignalSpy disappeared(stage.get(), &WorkspaceEditorStage::disappeared);
    // SetUp has already shown the stage, so this is a real change from visible to hidden.
    stage->hide();
    EXPECT_EQ(disappeared.count(), 1);
}

// An inspector page that counts its paints: the inspector is the first part painted beneath the
// loading overlay once the loading ends.
class StageLoadingPaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(WorkspaceEditorStageLoadingTest, TheEndOfTheLoadingPaintsBeneathFromTheNextTurnOnly) {
    ensureViewsTestApplication();
    WorkspaceInspectorSectionRegistry sections;
    auto* page = new StageLoadingPaintCounter;
    page->setMinimumHeight(100);
    WorkspaceInspectorSection section;
    // Hands out the page made above, so the test can read its counter. The factory can serve one
    // build only, since a second call would return the same widget.
    section.makeContent = [page]() -> QWidget* { return page; };
    sections.registerSection(Destination::history, std::move(section));
    WorkspaceEditorStage stage(sections);
    stage.resize(1000, 800);
    stage.setSelectedInspector(Destination::history);
    // Set before show, so that the overlay already covers the stage when it first appears.
    stage.setPreparingInitialResources(true);
    stage.show();
    auto* overlay = stage.findChild<QWidget*>(QStringLiteral("workspace.initialResources.loading"));
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->isVisible());
    ASSERT_NE(stage.inspectorHost().sectionContent(Destination::history), nullptr);
    // Everything queued so far has run: what follows is the next turn's.
    const auto nextTurn = [] {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        return testing::waitUntil([&ran] { return ran; });
    };
    ASSERT_TRUE(nextTurn());
    // The first show may have painted the page already; only paints from here on matter.
    page->paints = 0;

    // The loading ends: nothing beneath the overlay is painted in that turn.
    stage.setPreparingInitialResources(false);
    // Checked before control returns to the event loop, so this shows that the call itself does
    // not paint synchronously.
    EXPECT_EQ(page->paints, 0);
    // It starts again before the next turn: the painting for the ended loading is dropped.
    stage.setPreparingInitialResources(true);
    // Painting left over from the ended loading would run in one of these turns. The second turn
    // catches work that the first one may have queued.
    ASSERT_TRUE(nextTurn());
    ASSERT_TRUE(nextTurn());
    EXPECT_EQ(page->paints, 0);
    EXPECT_TRUE(overlay->isVisible());

    // It ends again: the parts are painted beneath the overlay, which then goes.
    stage.setPreparingInitialResources(false);
    EXPECT_EQ(page->paints, 0);
    ASSERT_TRUE(testing::waitUntil([page] { return page->paints > 0; }));
    // The order matters: the page has painted while the overlay is still up, so the cost of its
    // first paint is not seen as a half-drawn stage.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(testing::waitUntil([overlay] { return !overlay->isVisible(); }));
}

// An inspector page that keeps the rectangle of each of its paints.
class StageLoadingPaintRecorder : public QWidget {
public:
    // The two lists grow together in paintEvent: entry i of one belongs to entry i of the other.
    std::vector<QRect> painted;
    // The turn of the event loop each paint came on (counted by the test).
    std::vector<int> paintedOnTurn;
    int turn = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted.push_back(event->rect());
        paintedOnTurn.push_back(turn);
    }
};

TEST(WorkspaceEditorStageLoadingTest, APartBeneathTheOverlayIsPaintedInHalvesOnTurnsOfTheirOwn) {
    ensureViewsTestApplication();
    WorkspaceInspectorSectionRegistry sections;
    auto* page = new StageLoadingPaintRecorder;
    // Far taller than the stage's 800, so the inspector can show only a portion of the page.
    page->setMinimumHeight(2000);
    WorkspaceInspectorSection section;
    section.makeContent = [page]() -> QWidget* { return page; };
    sections.registerSection(Destination::history, std::move(section));
    WorkspaceEditorStage stage(sections);
    stage.resize(1000, 800);
    stage.setSelectedInspector(Destination::history);
    stage.setPreparingInitialResources(true);
    stage.show();
    ASSERT_NE(stage.inspectorHost().sectionContent(Destination::history), nullptr);
    const auto nextTurn = [] {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        return testing::waitUntil([&ran] { return ran; });
    };
    ASSERT_TRUE(nextTurn());
    page->painted.clear();
    // What of the page the inspector shows.
    const QRect shown = page->rect() & QRect(page->mapFrom(&stage.inspectorHost(), QPoint(0, 0)),
                                             stage.inspectorHost().size());
    // Makes sure there is enough height to be split into two parts.
    ASSERT_GT(shown.height(), 100);

    auto* overlay = stage.findChild<QWidget*>(QStringLiteral("workspace.initialResources.loading"));
    ASSERT_NE(overlay, nullptr);
    // A timer with interval zero ticks as the event loop turns, so page->turn works as a turn
    // counter while waitUntil runs the loop. It must be started before the loading ends, or the
    // first paint might carry the same number as the second.
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [page] { ++page->turn; });
    turns.start();
    stage.setPreparingInitialResources(false);
    ASSERT_TRUE(testing::waitUntil([overlay] { return !overlay->isVisible(); }));
    turns.stop();
    // Painted beneath the overlay in two parts on turns of their own, the lower following on
    // from the upper.
    ASSERT_GE(page->painted.size(), 2u);
    EXPECT_EQ(page->painted[0].top(), shown.top());
    // QRect::bottom is the last row inside the rectangle: with top 0 and height 300 it is 299, so
    // the next part starts at 300. Equality means there is neither a gap nor an overlap.
    EXPECT_EQ(page->painted[1].top(), page->painted[0].bottom() + 1);
    EXPECT_GT(page->painted[0].height(), 0);
    EXPECT_GT(page->painted[1].height(), 0);
    // Strictly less: both parts painted on one turn would be equal and fail.
    EXPECT_LT(page->paintedOnTurn[0], page->paintedOnTurn[1]);
}

class WorkspaceInspectorHostTest : public WorkspaceEditorStageTest {
protected:
    WorkspaceInspectorHost& host() { return stage->inspectorHost(); }
    std::vector<Destination> visibleRailButtons() {
        std::vector<Destination> visible;
        for (auto* button : host().rail().buttons()) {
            // isHidden looks at the button's own state, while isVisible would also be false
            // whenever an ancestor is hidden.
            if (!button->isHidden()) {
                visible.push_back(button->destination());
            }
        }
        return visible;
    }
};

TEST_F(WorkspaceInspectorHostTest, TheRailShowsHistoryOnlyWithItsSection) {
    // Six destinations have buttons even though no section is registered at all; history is the
    // one that depends on its section.
    EXPECT_EQ(visibleRailButtons().size(), 6u);
    sections.registerSection(Destination::history, labelSection(QStringLiteral("history")));
    EXPECT_EQ(visibleRailButtons(), WorkspaceInspectorRail::visibleSections(true));
    EXPECT_EQ(visibleRailButtons().back(), Destination::history);

    // History selected, then hidden: no button is highlighted.
    host().setSelectedDestination(Destination::history);
    // Takes away the section of the page that is selected right now. The history button goes with
    // it, and the highlight must not move to one of the remaining buttons.
    sections.unregisterSection(Destination::history);
    for (auto* button : host().rail().buttons()) {
        if (!button->isHidden()) {
            EXPECT_FALSE(button->isSelected());
        }
    }
}

TEST_F(WorkspaceInspectorHostTest, SectionsAreBuiltOnceAndKeptAcrossSwitches) {
    int historyBuilds = 0;
    sections.registerSection(Destination::history,
                             labelSection(QStringLiteral("history"), &historyBuilds));
    sections.registerSection(Destination::audio, labelSection(QStringLiteral("audio")));
    host().setSelectedDestination(Destination::history);
    QWidget* history = host().sectionContent(Destination::history);
    host().setSelectedDestination(Destination::audio);
    // The page left behind is hidden, not deleted, which is why its pointer can still be used here
    // and compared below.
    EXPECT_FALSE(history->isVisible());
    EXPECT_TRUE(host().sectionContent(Destination::audio)->isVisible());
    host().setSelectedDestination(Destination::history);
    EXPECT_EQ(host().sectionContent(Destination::history), history);
    // Counts history builds only; the audio section was given no counter.
    EXPECT_EQ(historyBuilds, 1);

    // A destination without a section shows an empty card.
    host().setSelectedDestination(Destination::camera);
    // A null result also means that nothing was built for camera, although it is selected.
    EXPECT_EQ(host().sectionContent(Destination::camera), nullptr);
    EXPECT_FALSE(history->isVisible());

    // Registering again replaces the built content.
    sections.registerSection(Destination::history,
                             labelSection(QStringLiteral("history 2"), &historyBuilds));
    // The old history pointer is not used after the replacement. The new section shares the
    // counter, so one further build takes it from 1 to 2.
    host().setSelectedDestination(Destination::history);
    EXPECT_EQ(historyBuilds, 2);
}

TEST_F(WorkspaceInspectorHostTest, ContentKeepsItsWidthWhenTheScrollBarAppears) {
    // The host takes over the widget, so the test watches it through a QPointer, which becomes
    // null if the widget is deleted.
    QPointer<QWidget> content;
    WorkspaceInspectorSection section;
    section.makeContent = [&content]() -> QWidget* {
        content = new QWidget;
        content->setMinimumHeight(40);
        return content;
    };
    sections.registerSection(Destination::audio, std::move(section));
    host().setSelectedDestination(Destination::audio);
    ASSERT_TRUE(content);
    // Layout changes travel as posted events, and handling one can post another, for example when
    // a scroll bar appears and the viewport is resized. Several passes let the width settle before
    // it is read.
    const auto settledWidth = [&] {
        for (int pass = 0; pass < 5; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return content->width();
    };
    const int shortWidth = settledWidth();
    ASSERT_GT(shortWidth, 0);
    // Taller than the card: the scroll bar shows, and the content must not narrow (it would
    // rewrap every strip in it).
    content->setMinimumHeight(4000);
    EXPECT_EQ(settledWidth(), shortWidth);
    // Back to the short height, so that the scroll bar's going away is checked as well as its
    // coming.
    content->setMinimumHeight(40);
    EXPECT_EQ(settledWidth(), shortWidth);
}

TEST_F(WorkspaceInspectorHostTest, RailClicksAreReportedNotApplied) {
    QSignalSpy selected(&host(), &WorkspaceInspectorHost::destinationSelected);
    QTest::mouseClick(host().rail().buttons()[2], Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    // The spy stores each signal as a list of QVariant: the first signal, then its first argument.
    EXPECT_EQ(selected.first().first().value<Destination>(), Destination::device);
    // The host only announces the click and stays on camera. Whoever listens has to call
    // setSelectedDestination to make the switch.
    EXPECT_EQ(host().selectedDestination(), Destination::camera);
}

TEST_F(WorkspaceInspectorHostTest, HeaderAccessoriesBelongToTheirDestination) {
    QPointer<QWidget> accessory;
    WorkspaceInspectorSection section = labelSection(QStringLiteral("devices"));
    section.makeHeaderAccessory = [&accessory]() -> QWidget* {
        accessory = new QLabel(QStringLiteral("0"));
        return accessory;
    };
    sections.registerSection(Destination::device, std::move(section));
    host().setSelectedDestination(Destination::device);
    ASSERT_TRUE(accessory);
    EXPECT_TRUE(accessory->isVisible());
    host().setSelectedDestination(Destination::camera);
    // The accessory is hidden but still exists; a deleted one would have left the QPointer null.
    EXPECT_FALSE(accessory->isVisible());
}

// A window being put together holds its inspector page back until it is asked for or the
// panel shows; selections after that build at once.
TEST(WorkspaceInspectorHostDeferralTest, ADeferredPageIsBuiltWhenAskedForOrWhenThePanelShows) {
    ensureViewsTestApplication();
    // Both ways of ending the deferral must give the same result, apart from visibility: only the
    // first run leaves the stage hidden.
    for (const bool byShowing : {false, true}) {
        WorkspaceInspectorSectionRegistry sections;
        WorkspaceEditorStage stage(sections);
        stage.resize(1000, 800);
        WorkspaceInspectorHost& host = stage.inspectorHost();
        host.setDefersContent(true);
        int builds = 0;
        sections.registerSection(Destination::camera,
                                 labelSection(QStringLiteral("camera"), &builds));
        sections.registerSection(Destination::audio, labelSection(QStringLiteral("audio")));
        // Two selections in a row while deferred: neither builds, and only the last, camera, is
        // built when the deferral ends. Audio still has no page then.
        host.setSelectedDestination(Destination::audio);
        host.setSelectedDestination(Destination::camera);
        EXPECT_EQ(builds, 0);
        EXPECT_EQ(host.sectionContent(Destination::camera), nullptr);
        EXPECT_EQ(host.sectionContent(Destination::audio), nullptr);

        if (byShowing) {
            stage.show();
        } else {
            host.buildDeferredContent();
        }
        EXPECT_FALSE(host.defersContent());
        EXPECT_EQ(builds, 1);
        ASSERT_NE(host.sectionContent(Destination::camera), nullptr);
        EXPECT_EQ(host.sectionContent(Destination::camera)->isVisible(), byShowing);
        EXPECT_EQ(host.sectionContent(Destination::audio), nullptr);
        // The deferral is over, so this selection builds its page immediately, even in the run
        // where the stage was never shown. The counter stays at 1 because it counts camera only.
        host.setSelectedDestination(Destination::audio);
        EXPECT_NE(host.sectionContent(Destination::audio), nullptr);
        EXPECT_EQ(builds, 1);
    }
}

// Pages built and switched while the panel is hidden show, once it shows, as the last selection
// asks: the selected page and its header accessory, and none of the others.
TEST(WorkspaceInspectorHostDeferralTest, PagesSwitchedWhileThePanelIsHiddenShowAsLastSelected) {
    ensureViewsTestApplication();
    WorkspaceInspectorSectionRegistry sections;
    WorkspaceEditorStage stage(sections);
    stage.resize(1000, 800);
    WorkspaceInspectorHost& host = stage.inspectorHost();
    host.setDefersContent(true);
    std::map<Destination, QWidget*> accessories;
    for (const Destination destination : {Destination::camera, Destination::audio}) {
        auto section = labelSection(QStringLiteral("page"));
        section.makeHeaderAccessory = [&accessories, destination]() -> QWidget* {
            accessories[destination] = new QLabel(QStringLiteral("accessory"));
            return accessories[destination];
        };
        sections.registerSection(destination, std::move(section));
    }
    // Camera is the destination the host starts with, so its page is the one built here. The
    // selections that follow build audio and then switch between two existing pages.
    host.buildDeferredContent();
    host.setSelectedDestination(Destination::audio);
    host.setSelectedDestination(Destination::camera);
    host.setSelectedDestination(Destination::audio);
    // While the stage is hidden, isVisible is false for all its children, so a wrongly shown page
    // would go unnoticed until now.
    stage.show();
    ASSERT_NE(host.sectionContent(Destination::camera), nullptr);
    ASSERT_NE(host.sectionContent(Destination::audio), nullptr);
    EXPECT_FALSE(host.sectionContent(Destination::camera)->isVisible());
    EXPECT_TRUE(host.sectionContent(Destination::audio)->isVisible());
    EXPECT_FALSE(accessories.at(Destination::camera)->isVisible());
    EXPECT_TRUE(accessories.at(Destination::audio)->isVisible());
    host.setSelectedDestination(Destination::camera);
    EXPECT_TRUE(host.sectionContent(Destination::camera)->isVisible());
    EXPECT_FALSE(host.sectionContent(Destination::audio)->isVisible());
}

// A page built in three parts, a button each ("part 0" to "part 2"), the last two added to its
// column as they are built.
class HostPartedPage final : public QWidget, public WorkspaceInspectorContentParts {
public:
    HostPartedPage() {
        column_ = new QVBoxLayout(this);
        addButton();
    }
    // The constructor builds the first part, so this starts at 2 and ends at 0.
    std::size_t contentPartsLeft() const override { return 3 - built_; }
    void buildNextContentPart() override {
        // The count is unsigned: a fourth part would make 3 - 4 wrap to a huge number, so a call
        // on a finished page has to do nothing.
        if (contentPartsLeft() > 0) {
            addButton();
        }
    }

private:
    void addButton() {
        // built_ is read before it is increased, so the names run from "part 0" to "part 2".
        auto* button = new QPushButton(QStringLiteral("part %1").arg(built_), this);
        button->setObjectName(button->text());
        button->setFocusPolicy(Qt::StrongFocus);
        column_->addWidget(button);
        ++built_;
    }

    QVBoxLayout* column_ = nullptr;
    std::size_t built_ = 0;
};

// The object names of the buttons of `window` in its Tab order.
std::vector<QString> hostTabOrder(QWidget& window) {
    std::vector<QString> names;
    // The focus chain is a ring, so the walk ends on coming back to the window. It holds widgets
    // of every kind; only push buttons with an object name are kept.
    for (QWidget* widget = window.nextInFocusChain(); widget != &window;
         widget = widget->nextInFocusChain()) {
        if (qobject_cast<QPushButton*>(widget) != nullptr && !widget->objectName().isEmpty()) {
            names.push_back(widget->objectName());
        }
    }
    return names;
}

// A window being put together builds a page in parts one call at a time; however the rest is
// finished (the panel showing, the page focused or finished by its opener, or built whole
// while the panel shows), the page ends whole, each part once, in the Tab order of a page built
// at once: after the rail and before the header accessory and the controls made after the panel.
TEST(WorkspaceInspectorHostPartsTest, APageBuiltInPartsEndsWholeInTheTabOrderOfOneBuiltAtOnce) {
    ensureViewsTestApplication();
    enum class Finish { byParts, byShowing, byFocusing, byFinishing, bySelectingAgain, atOnce };
    std::vector<QString> wholeOrder;
    // The page built at once comes first because its order is the reference for the others. The
    // trace prints the enumerator's value, not the position in this list, so that first run shows
    // as 5.
    for (const Finish finish :
         {Finish::atOnce, Finish::byParts, Finish::byShowing, Finish::byFocusing,
          Finish::byFinishing, Finish::bySelectingAgain}) {
        SCOPED_TRACE(static_cast<int>(finish));
        WorkspaceInspectorSectionRegistry sections;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* stage = new WorkspaceEditorStage(sections, &window);
        column->addWidget(stage);
        // Made before the page exists. Qt puts new widgets at the end of the window's focus chain,
        // so parts added later would land behind this button unless the host moved them to their
        // place.
        auto* after = new QPushButton(QStringLiteral("after"), &window);
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(after);
        window.resize(1000, 900);
        WorkspaceInspectorHost& host = stage->inspectorHost();
        WorkspaceInspectorSection section;
        int builds = 0;
        section.makeContent = [&builds]() -> QWidget* {
            ++builds;
            return new HostPartedPage;
        };
        section.makeHeaderAccessory = []() -> QWidget* {
            auto* accessory = new QPushButton(QStringLiteral("accessory"));
            accessory->setObjectName(accessory->text());
            accessory->setFocusPolicy(Qt::StrongFocus);
            return accessory;
        };
        if (finish == Finish::atOnce) {
            // Shown before the section is registered and with no deferral, so registering alone
            // must build the whole page.
            window.show();
            sections.registerSection(Destination::camera, std::move(section));
        } else {
            host.setDefersContent(true);
            sections.registerSection(Destination::camera, std::move(section));
            // A page not yet made counts as one part, since its own number of parts is unknown
            // until then. The first call makes it, and from then on the page's own count applies:
            // 2.
            EXPECT_EQ(host.contentPartsLeft(), 1u);
            EXPECT_EQ(host.sectionContent(Destination::camera), nullptr);
            host.buildNextContentPart();
            ASSERT_NE(host.sectionContent(Destination::camera), nullptr);
            EXPECT_EQ(host.contentPartsLeft(), 2u);
            switch (finish) {
                case Finish::byParts:
                    host.buildNextContentPart();
                    EXPECT_EQ(host.contentPartsLeft(), 1u);
                    host.buildNextContentPart();
                    break;
                case Finish::byShowing:
                    window.show();
                    break;
                case Finish::byFocusing:
                    host.focusSelectedPage();
                    break;
                case Finish::byFinishing:
                    host.finishContentParts();
                    break;
                case Finish::bySelectingAgain:
                    // Another page chosen while it is half built: the opener's later calls
                    // finish that one, and this one is finished when chosen again.
                    host.setSelectedDestination(Destination::audio);
                    // Audio is now selected and has no section, so these two calls have nothing to
                    // build and must leave the camera page alone. It still has the single button
                    // from its constructor.
                    host.buildNextContentPart();
                    host.finishContentParts();
                    EXPECT_EQ(host.sectionContent(Destination::camera)
                                  ->findChildren<QPushButton*>()
                                  .size(),
                              1);
                    host.setSelectedDestination(Destination::camera);
                    break;
                case Finish::atOnce:
                    break;
            }
            host.buildNextContentPart();  // nothing is left to build
        }
        EXPECT_EQ(builds, 1);
        EXPECT_EQ(host.contentPartsLeft(), 0u);
        EXPECT_FALSE(host.defersContent());
        // Counts the buttons inside the page only; three means that no part is missing and none
        // was built twice.
        EXPECT_EQ(host.sectionContent(Destination::camera)->findChildren<QPushButton*>().size(), 3);
        const std::vector<QString> order = hostTabOrder(window);
        if (finish == Finish::atOnce) {
            wholeOrder = order;
            // A name that is not found gives order.size(), so the assertion below proves that
            // "part 2" is in the list.
            const auto at = [&order](const QString& name) {
                return std::find(order.begin(), order.end(), name) - order.begin();
            };
            ASSERT_LT(at(QStringLiteral("part 2")), static_cast<std::ptrdiff_t>(order.size()));
            EXPECT_LT(at(QStringLiteral("part 0")), at(QStringLiteral("part 1")));
            EXPECT_LT(at(QStringLiteral("part 1")), at(QStringLiteral("part 2")));
            EXPECT_LT(at(QStringLiteral("part 2")), at(QStringLiteral("after")));
        } else {
            EXPECT_EQ(order, wholeOrder);
        }
    }
}

// A view going away deletes its built pages one a call and builds none again.
TEST_F(WorkspaceInspectorHostTest, AViewGoingAwayReleasesOnePageACall) {
    sections.registerSection(Destination::camera, labelSection(QStringLiteral("camera")));
    sections.registerSection(Destination::audio, labelSection(QStringLiteral("audio")));
    // Camera, selected from the start, was built when it was registered; this builds the second
    // page.
    host().setSelectedDestination(Destination::audio);
    QPointer<QWidget> camera = host().sectionContent(Destination::camera);
    QPointer<QWidget> audio = host().sectionContent(Destination::audio);
    ASSERT_TRUE(camera && audio);
    EXPECT_TRUE(host().releaseNextBuiltContent());
    // Exactly one of the two must be gone, but the test does not fix which. The QPointer is
    // checked without running the event loop, so the deletion has to happen within the call.
    EXPECT_NE(camera.isNull(), audio.isNull());
    EXPECT_TRUE(host().releaseNextBuiltContent());
    EXPECT_TRUE(camera.isNull() && audio.isNull());
    // False tells the caller that no built page is left, so it can call in a loop until then.
    EXPECT_FALSE(host().releaseNextBuiltContent());
    host().setSelectedDestination(Destination::camera);
    // The camera section is still registered, yet selecting it builds nothing once the release has
    // begun.
    EXPECT_EQ(host().sectionContent(Destination::camera), nullptr);
}

}  // namespace
}  // namespace mirel::workspace

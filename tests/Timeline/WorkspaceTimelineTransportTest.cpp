/*
 * Checks the preset browser, the transport bar with its original-audio slider, and the track
 * drawing helpers, both through live widgets and through static functions given plain numbers. The
 * browser tests go through Browser, which feeds a real view from a FakePresets and records what
 * its callbacks report; loading is asynchronous, so a test sets the fake up first, builds the
 * Browser, then waits for settled() before it looks at cards. The transport view tests share a
 * model from a fixture and compare button states, densities and widget positions after each resize
 * or state change. The layout helpers walk the bar's real layouts, so they hold for whatever
 * widgets the bar shows at that moment.
 */
#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetProviding.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetBrowser.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetButton.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetCard.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportButtons.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using Kind = WorkspaceMotionPresetInsertionAvailability::Kind;
using workspace::testing::waitUntil;

// Encodes a small blue picture in memory, so that a preview can be decoded without a file on disk.
// A new QImage has undefined pixels until it is filled, and the buffer writes straight into
// `bytes`, which is therefore complete once save() returns.
std::string pngBytes() {
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A catalog of `count` presets whose list or previews fail as told. Called on worker threads.
class FakePresets final : public CameraMotionPresetCatalogProviding,
                          public CameraMotionPresetPreviewProviding {
public:
    explicit FakePresets(int count) {
        for (int i = 0; i < count; ++i) {
            CameraMotionPresetDefinition preset;
            preset.id = "p" + std::to_string(i);
            // With a count of 4, p0 gets order 4 and p3 gets order 1, so the browser has to sort
            // to show p3, p2, p1, p0. A browser that kept the snapshot's order would put p0 first
            // and fail.
            preset.displayOrder = count - i;  // listed in reverse
            preset.nameLocalizationKey = "workspace.timeline.motionPresets.presets.push_in.name";
            preset.descriptionLocalizationKey =
                "workspace.timeline.motionPresets.presets.push_in.description";
            preset.keyframes.resize(2);
            preset.keyframes[0].outgoingDuration = 2;
            snapshot.presets.push_back(preset);
        }
    }
    CameraMotionPresetCatalogSnapshot loadCameraMotionPresetCatalog(
        std::stop_token) const override {
        // Keeping the failure as an exception_ptr lets a test choose an exception of any type, and
        // the same one can be thrown again by a later load until the field is reset to null.
        if (listFailure)
            std::rethrow_exception(listFailure);
        return snapshot;
    }
    std::string loadCameraMotionPresetPreview(const std::string& id,
                                              std::stop_token) const override {
        // The two ways to fail differ: a failing id throws out of the load, while an undecodable
        // one returns normally with bytes that are no image. The browser ends its preview pass on
        // the first and carries on after the second.
        if (id == failingPreview)
            throw CameraMotionPresetFailures::notInstalled();
        return id == undecodablePreview ? std::string("not a picture") : png;
    }
    CameraMotionPresetCatalogSnapshot snapshot;
    std::exception_ptr listFailure;
    std::string failingPreview;
    std::string undecodablePreview;
    std::string png = pngBytes();
};

// Owns a browser view along with a record of what it reports. The callbacks capture `this`, so the
// object has to stay where it was built.
struct Browser {
    explicit Browser(std::shared_ptr<FakePresets> presets,
                     std::function<WorkspaceMotionPresetInsertionAvailability(
                         const CameraMotionPresetSummary&)>
                         availability = {})
        : view(presets, presets,
               availability ? availability
                            : [](const CameraMotionPresetSummary&) {
                                  return WorkspaceMotionPresetInsertionAvailability{};
                              },
               [this](const CameraMotionPresetSummary& preset) { inserted.push_back(preset.id); },
               [this] { ++closes; }) {
        // Shown in the constructor body, not earlier: `inserted` and `closes` are declared after
        // `view` and so are initialised after it, and the callbacks write to both.
        view.show();
    }
    // Waits until the list and the preview pass are both over, which is why tests may check
    // pictures directly afterwards. It returns false if the wait gives up, so callers assert on it
    // before they touch the cards.
    bool settled() {
        return waitUntil([&] { return !view.isLoading(); });
    }
    WorkspaceTimelineMotionPresetBrowser view;
    std::vector<std::string> inserted;
    int closes = 0;
};

TEST(MotionPresetBrowserTest, ListsByDisplayOrderThenLoadsEveryPreview) {
    auto presets = std::make_shared<FakePresets>(4);
    presets->undecodablePreview = "p1";
    Browser browser(presets);
    // The load has only been started here; its result can't have reached the view yet, so the
    // loading state is certain to be seen.
    EXPECT_EQ(browser.view.content(), WorkspaceTimelineMotionPresetBrowser::Content::loading);
    ASSERT_TRUE(browser.settled());
    EXPECT_EQ(browser.view.content(), WorkspaceTimelineMotionPresetBrowser::Content::list);
    const auto cards = browser.view.cards();
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards.front()->preset().id, "p3");
    // p1 is third in the list and its bytes don't decode, yet p0 after it must still get its
    // picture. Bad image data costs one card its preview and nothing more.
    for (auto* card : cards)
        EXPECT_EQ(card->hasPreviewImage(), card->preset().id != "p1") << card->preset().id;
    EXPECT_EQ(WorkspaceTimelineMotionPresetCard::durationText(2.0).toStdString(), "2.0 s");

    QTest::mouseClick(cards.front(), Qt::LeftButton);
    EXPECT_EQ(browser.inserted, std::vector<std::string>{"p3"});
}

// Every Tab stop of the list is a control a reader names: its close button and its cards, no
// nameless scroll area between them.
TEST(MotionPresetBrowserTest, EveryTabStopHasAName) {
    Browser browser(std::make_shared<FakePresets>(3));
    ASSERT_TRUE(browser.settled());
    int stops = 0;
    for (QWidget* widget : browser.view.findChildren<QWidget*>()) {
        // The filter keeps what the Tab key can really reach: hidden or disabled widgets are
        // passed over by Tab, and the policy is a bit mask, so TabFocus has to be tested with `&`.
        if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        ++stops;
        QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(readable, nullptr);
        EXPECT_FALSE(readable->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className();
    }
    // One close button and three cards. The exact count also fails the test if the loop finds no
    // stops, or if an extra one with a name slips in.
    EXPECT_EQ(stops, 4);
}

TEST(MotionPresetBrowserTest, AFailedListShowsItsMessageAndRetryStartsOver) {
    auto presets = std::make_shared<FakePresets>(2);
    presets->listFailure = std::make_exception_ptr(CameraMotionPresetFailures::notInstalled());
    Browser browser(presets);
    ASSERT_TRUE(browser.settled());
    EXPECT_EQ(browser.view.content(), WorkspaceTimelineMotionPresetBrowser::Content::failure);
    auto* message = browser.view.findChild<QLabel*>("workspace.timeline.motionPresets.failure");
    EXPECT_EQ(message->text().toStdString(), "The requested motion preset is not installed.");

    // The first load has settled, so no worker is reading this field while it changes. Clicking
    // retry then starts a second load from the same provider, which now succeeds.
    presets->listFailure = nullptr;
    browser.view.retryButton().click();
    // One retry brings the token to 1. The content is back to loading within the click itself,
    // before any result can arrive, so the old message is gone at once.
    EXPECT_EQ(browser.view.loadToken(), 1);
    EXPECT_EQ(browser.view.content(), WorkspaceTimelineMotionPresetBrowser::Content::loading);
    ASSERT_TRUE(browser.settled());
    EXPECT_EQ(browser.view.cards().size(), 2u);

    // Any other error reads as the catalog integrity failure.
    auto broken = std::make_shared<FakePresets>(1);
    broken->listFailure = std::make_exception_ptr(std::runtime_error("disk"));
    Browser other(broken);
    ASSERT_TRUE(other.settled());
    EXPECT_EQ(other.view.failure(), CameraMotionPresetFailures::integrity());
}

TEST(MotionPresetBrowserTest, AFailedPreviewEndsThePassButKeepsTheList) {
    auto presets = std::make_shared<FakePresets>(4);
    presets->failingPreview = "p1";  // the third listed
    Browser browser(presets);
    ASSERT_TRUE(browser.settled());
    EXPECT_EQ(browser.view.content(), WorkspaceTimelineMotionPresetBrowser::Content::list);
    const auto cards = browser.view.cards();
    ASSERT_EQ(cards.size(), 4u);
    // Previews load one after another in list order: p3 and p2 arrive, p1 throws, and p0 is not
    // tried although its picture would have loaded. The failure does not replace the list with an
    // error.
    EXPECT_TRUE(cards[0]->hasPreviewImage());
    EXPECT_TRUE(cards[1]->hasPreviewImage());
    EXPECT_FALSE(cards[2]->hasPreviewImage());
    EXPECT_FALSE(cards[3]->hasPreviewImage());
}

TEST(MotionPresetBrowserTest, AvailabilityShapesTheHeaderAndTheCards) {
    // Every preset occupied: the warning, no clicks, no hover help.
    auto presets = std::make_shared<FakePresets>(2);
    WorkspaceMotionPresetInsertionAvailability answer{Kind::playheadOccupied};
    // `answer` is captured by reference, so assigning to it later changes what the browser is told
    // for every preset, but only once refreshAvailability() asks again. It is declared before the
    // browser and so outlives it.
    Browser browser(presets, [&](const CameraMotionPresetSummary&) { return answer; });
    ASSERT_TRUE(browser.settled());
    EXPECT_TRUE(browser.view.showsPlayheadOccupiedWarning());
    EXPECT_EQ(browser.view.subtitle().text(),
              widgets::localized("workspace.timeline.motionPresets.playheadOccupiedHint"));
    auto* card = browser.view.cards().front();
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_TRUE(browser.inserted.empty());
    // The enter event is sent by hand, so the test doesn't depend on where the real pointer is.
    // The card has to remember the hover even though it shows no help for an occupied playhead.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card, &enter);
    EXPECT_FALSE(card->isHelpPresented());

    // A gap too short: the card explains with both durations.
    answer = {Kind::insufficientGap, 1.0, 2.3};
    browser.view.refreshAvailability();
    EXPECT_FALSE(browser.view.showsPlayheadOccupiedWarning());
    // No second enter event was sent: the card still counts as hovered from before and presents
    // its help as soon as the new answer has something to explain. The same card pointer is used,
    // so a refresh must update cards in place and not rebuild them.
    EXPECT_TRUE(card->isHelpPresented());
    EXPECT_TRUE(card->accessibleDescription().contains("1.0"));
    EXPECT_TRUE(card->accessibleDescription().contains("2.3"));

    // An empty catalog: blank list, ordinary subtitle.
    Browser empty(std::make_shared<FakePresets>(0), [](const CameraMotionPresetSummary&) {
        return WorkspaceMotionPresetInsertionAvailability{Kind::playheadOccupied};
    });
    ASSERT_TRUE(empty.settled());
    EXPECT_EQ(empty.view.content(), WorkspaceTimelineMotionPresetBrowser::Content::list);
    // The callback would answer occupied for any preset, but there is none to ask about. "Every
    // preset is occupied" must not count as true for an empty list.
    EXPECT_FALSE(empty.view.showsPlayheadOccupiedWarning());
}

TEST(TransportControlsTest, OriginalAudioVolumeClampsPreviewsAndCommitsOnce) {
    struct Case {
        double volume;
        const char* symbol;
        const char* text;
    };
    // A volume of 0.25 already takes the second wave symbol, so that limit belongs to the louder
    // side. 0.125 is exact in binary, making 12.5% a true tie, which has to round up to 13%.
    for (const Case& c :
         {Case{0, "speaker.slash.fill", "0%"}, Case{0.2, "speaker.wave.1.fill", "20%"},
          Case{0.25, "speaker.wave.2.fill", "25%"}, Case{0.125, "speaker.wave.1.fill", "13%"}}) {
        EXPECT_STREQ(WorkspaceTimelineVideoOriginalAudioControl::speakerSymbol(c.volume), c.symbol);
        EXPECT_EQ(
            WorkspaceTimelineVideoOriginalAudioControl::formattedVolume(c.volume).toStdString(),
            c.text);
    }
    std::vector<double> previews, commits;
    WorkspaceTimelineVideoOriginalAudioControl control([&](double v) { previews.push_back(v); },
                                                       [&](double v) { commits.push_back(v); });
    // Setting the volume from outside is neither a preview nor a commit; the expected lists below
    // hold no 0.5.
    control.setVolume(0.5);
    control.setEditing(true);
    control.setDraftVolume(-0.3);
    control.setDraftVolume(1.4);
    control.setVolume(0.1);  // arrives during the drag: ignored
    control.setDraftVolume(0.7);
    control.setEditing(false);
    // The drafts -0.3, 1.4 and 0.7 are clamped to 0, 1 and 0.7 before they are previewed. Ending
    // the edit commits the last draft once, and the 0.1 that came in mid-drag leaves no trace in
    // either list.
    EXPECT_EQ(previews, (std::vector<double>{0, 1, 0.7}));
    EXPECT_EQ(commits, std::vector<double>{0.7});
    // With the edit over, the same call that was ignored before now moves the draft.
    control.setVolume(0.1);
    EXPECT_DOUBLE_EQ(control.draftVolume(), 0.1);
}

// Every way of moving the original-audio slider previews the volume and commits it once, and the
// slider then shows what was committed.
TEST(TransportControlsTest, EveryInputOfTheOriginalAudioSliderPreviewsAndCommits) {
    using Input = std::function<void(widgets::WorkspaceSliderControl&)>;
    // Sends a wheel event to the slider's middle. A delta of 120 is one notch in Qt's units, so 60
    // stands for half a notch from a finer wheel.
    const auto wheel = [](widgets::WorkspaceSliderControl& slider, int delta) {
        const QPointF centre(slider.width() / 2.0, slider.height() / 2.0);
        QWheelEvent event(centre, slider.mapToGlobal(centre), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&slider, &event);
    };
    const struct {
        const char* name;
        Input input;
        double expected;
    } cases[] = {
        {"drag",
         [](auto& slider) {
             QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(39, 14));
             QTest::mouseMove(&slider, QPoint(60, 14));
             QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(53, 14));
         },
         (53.0 - 10) / 58},
        {"press beside the knob",
         [](auto& slider) { QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(10, 14)); }, 0},
        {"wheel notch up", [&](auto& slider) { wheel(slider, 120); }, 0.51},
        {"two half notches down",
         [&](auto& slider) {
             // Each half notch alone is too small for a step of 0.01. The slider must add them up
             // and commit once: two separate commits, or none, would fail the size check below.
             wheel(slider, -60);
             wheel(slider, -60);
         },
         0.49},
        {"arrow key", [](auto& slider) { QTest::keyClick(&slider, Qt::Key_Right); }, 0.51},
        {"page key", [](auto& slider) { QTest::keyClick(&slider, Qt::Key_PageDown); }, 0.4},
        {"end key", [](auto& slider) { QTest::keyClick(&slider, Qt::Key_End); }, 1},
        {"accessibility decrement", [](auto& slider) { slider.accessibleAdjust(-1); }, 0.49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> previews, commits;
        WorkspaceTimelineVideoOriginalAudioControl control([&](double v) { previews.push_back(v); },
                                                           [&](double v) { commits.push_back(v); });
        control.setVolume(0.5);
        control.show();
        // The mouse cases use pixel positions, so the control needs its final size before any
        // input is sent.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        c.input(control.slider());
        ASSERT_FALSE(previews.empty());
        EXPECT_NEAR(previews.back(), c.expected, 1e-9);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_NEAR(commits[0], c.expected, 1e-9);
        EXPECT_FALSE(control.isEditing());
        // Checked after the commit, since nobody calls setVolume() with the new value here: the
        // slider has to keep the committed position by itself and not jump back to 0.5.
        EXPECT_NEAR(control.slider().value(), c.expected, 1e-9);
    }

    // A step that cannot move the value is no edit at all.
    std::vector<double> commits;
    WorkspaceTimelineVideoOriginalAudioControl full([](double) {},
                                                    [&](double v) { commits.push_back(v); });
    full.setVolume(1);
    QTest::keyClick(&full.slider(), Qt::Key_Right);
    EXPECT_TRUE(commits.empty());
}

TEST(TransportControlsTest, DensityFollowsTheWidthLeftBesideTheInspector) {
    using Density = WorkspaceTimelineTransportDensity;
    // 1000 is well above the 880 that counts as regular without the inspector, yet it gives
    // compact, because the inspector's share is taken off before the limits are applied. The later
    // cases pin the lower limits: 880 and 580 belong to the roomier density, 579 doesn't.
    EXPECT_EQ(WorkspaceTimelineTransportView::density(1000, true), Density::compact);
    EXPECT_EQ(WorkspaceTimelineTransportView::density(400, true), Density::minimal);
    EXPECT_EQ(WorkspaceTimelineTransportView::density(880, false), Density::regular);
    EXPECT_EQ(WorkspaceTimelineTransportView::density(580, false), Density::compact);
    EXPECT_EQ(WorkspaceTimelineTransportView::density(579, false), Density::minimal);
    EXPECT_EQ(WorkspaceTimelineTransportView::visibleTimelineCount(false, false), 1);
    EXPECT_EQ(WorkspaceTimelineTransportView::visibleTimelineCount(true, true), 3);
}

TEST(TransportControlsTest, TheTimelineToolsTakeTheLargestSizeThatFits) {
    using Density = WorkspaceTimelineTransportDensity;
    using Variant = WorkspaceTimelineTransportView::LeadingVariant;
    // Menu + preset button + a 36 pt switch + two spacings, for each size in order.
    const struct {
        double width;
        Variant expected;
    } cases[] = {
        {144 + 132 + 36 + 24, {12, Density::regular, true}},
        {144 + 132 + 36 + 24 - 1, {8, Density::regular, false}},
        {144 + 40 + 36 + 16, {8, Density::regular, false}},
        {40 + 132 + 36 + 16, {8, Density::minimal, true}},
        {84 + 40 + 36 + 16, {8, Density::compact, false}},
        {40 + 40 + 36 + 16, {8, Density::minimal, false}},
        {10, {8, Density::minimal, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceTimelineTransportView::leadingVariant(c.width, 36), c.expected)
            << c.width;

    using Trim = WorkspaceTimelineTransportView::TrimVariant;
    // A 100 pt label, a 64 pt action row: label + 8 + separator (9 + 8) + row, then 28 + 4 + row.
    EXPECT_EQ(WorkspaceTimelineTransportView::trimVariant(189, 100, 64), Trim::label);
    EXPECT_EQ(WorkspaceTimelineTransportView::trimVariant(188, 100, 64), Trim::symbol);
    EXPECT_EQ(WorkspaceTimelineTransportView::trimVariant(96, 100, 64), Trim::symbol);
    EXPECT_EQ(WorkspaceTimelineTransportView::trimVariant(95, 100, 64), Trim::row);
}

class TransportViewTest : public TimelineModelFixture {
protected:
    TransportViewTest() : TimelineModelFixture(documentWithClips({{1, 2}})) {}
};

TEST_F(TransportViewTest, ButtonsFollowThePlayheadAndTheZoomResets) {
    WorkspaceTimelineTransportView transport(*model);
    transport.resize(1200, WorkspaceTimelineTransportView::kHeight);
    // At time 0 there is nothing before the playhead, so only the jump to the end is enabled. Each
    // click moves the model, and the buttons must then follow the model's time, not the click.
    EXPECT_FALSE(transport.firstFrameButton().isEnabled());
    EXPECT_TRUE(transport.lastFrameButton().isEnabled());
    transport.lastFrameButton().click();
    EXPECT_DOUBLE_EQ(model->currentTime(), 10);
    EXPECT_FALSE(transport.lastFrameButton().isEnabled());
    transport.firstFrameButton().click();
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);

    model->setZoom(2.4);
    transport.zoomReadout().click();
    EXPECT_DOUBLE_EQ(model->zoom(), 1);

    // The trim tools replace the timeline tools and the playback buttons while the trim track
    // is selected; the restore button exists only for a trimmed video.
    WorkspaceTimelineTransportVideoState video;
    video.showsTrimTrack = true;
    video.isTrimTrackSelected = true;
    video.availability.isTrimmed = true;
    transport.setVideoState(video);
    // The bar isn't shown yet, so isVisible() would be false for everything. isVisibleTo() asks
    // whether the widget would appear once the bar does.
    EXPECT_TRUE(transport.trimTools().isVisibleTo(&transport));
    EXPECT_FALSE(transport.timelineTools().isVisibleTo(&transport));
    EXPECT_FALSE(transport.firstFrameButton().isVisibleTo(&transport));
    EXPECT_TRUE(transport.restoreButton().isVisibleTo(&transport));
    // Being trimmed is enough to make the button appear, but nothing else in the availability was
    // set, so it can't be pressed. Showing and enabling are separate decisions.
    EXPECT_FALSE(transport.restoreButton().isEnabled());
    EXPECT_EQ(transport.shownTrimVariant(), WorkspaceTimelineTransportView::TrimVariant::label);
    // Beside the inspector at 700 pt the title gives way to the symbol.
    transport.show();
    transport.setShowsInspector(true);
    transport.resize(700, WorkspaceTimelineTransportView::kHeight);
    EXPECT_EQ(transport.shownTrimVariant(), WorkspaceTimelineTransportView::TrimVariant::symbol);
}

TEST_F(TransportViewTest, TheMenuDensityFollowsTheRoomOfTheLeadingRegion) {
    using Density = WorkspaceTimelineTransportDensity;
    WorkspaceTimelineTransportView transport(*model);
    transport.resize(1400, WorkspaceTimelineTransportView::kHeight);
    transport.show();
    EXPECT_EQ(transport.tracksMenuDensity(), Density::regular);
    // 144 and 40 are the regular and minimal menu widths that the size table for the timeline
    // tools counts with. If a menu's width changes, those sums have to change with it.
    EXPECT_EQ(transport.visibleTracksMenu().width(), 144);
    EXPECT_FALSE(transport.motionPresetButton().isCompact());
    transport.resize(500, WorkspaceTimelineTransportView::kHeight);
    EXPECT_EQ(transport.tracksMenuDensity(), Density::minimal);
    EXPECT_EQ(transport.visibleTracksMenu().width(), 40);
}

// The shown widgets of `row`'s layout, and of the rows inside them, lie one after another
// (inside it unless they may run past its end).
void expectInOrder(const QWidget& row, const std::string& when, bool mayRunPastEnd = false) {
    // Starting at -1 lets the first item sit at x 0. QRect's right() is the last pixel inside, so
    // an item 40 wide at 0 ends at 39 and a neighbour at 40 passes, while one at 39 is an overlap.
    int previousRight = -1;
    for (int i = 0; i < row.layout()->count(); ++i) {
        // Spacers and nested layouts have no widget and give null here; hidden widgets take no
        // room, and their old geometry would raise false alarms.
        const QWidget* item = row.layout()->itemAt(i)->widget();
        if (item == nullptr || !item->isVisibleTo(&row))
            continue;
        EXPECT_GT(item->x(), previousRight) << when << ", " << item->metaObject()->className();
        previousRight = item->geometry().right();
        if (item->layout() != nullptr)
            expectInOrder(*item, when);
    }
    if (!mayRunPastEnd) {
        EXPECT_LT(previousRight, row.width()) << when << ", " << row.objectName().toStdString();
    }
}

// Neither the bar's leading tools nor its regions ever overlap; the regions stay inside the bar
// while it has room for their minimum widths beside the inspector, and run past its end when
// it has not.
void expectNoOverlap(const WorkspaceTimelineTransportView& transport, const std::string& when) {
    const auto* leading = transport.findChild<QWidget*>("leading");
    const auto* trailing = transport.findChild<QWidget*>("trailing");
    // This returns from the helper alone, and the calling test carries on with its next width.
    ASSERT_TRUE(leading && trailing);
    expectInOrder(*leading, when);
    const QWidget* playback = transport.firstFrameButton().parentWidget();
    // A fixed 444 is taken off as if the inspector were shown, so the caller turns it on first. At
    // 1328 that leaves 884; at 300 the room is negative, and the regions may run past the end. The
    // order of the items is still checked there.
    const int room = transport.width() - 412 - 32;
    // The leading and trailing regions count with the minimum width they ask for. The playback
    // group gives way to the trim tools, so it counts only while it is shown.
    const int needed = leading->minimumWidth() +
                       (playback->isVisibleTo(&transport) ? playback->sizeHint().width() : 0) +
                       trailing->minimumWidth();
    expectInOrder(transport, when + ", bar", room < needed);
}

TEST_F(TransportViewTest, TheLeadingToolsNeverOverlap) {
    // As in a workspace window: the bar is sized and told about the inspector while its window
    // is still hidden, narrow first, then at the window's width, and only then shown.
    QWidget window;
    // The window owns the bar but has no layout, so each resize has to be passed on by hand. Qt
    // holds back the resize event of a hidden widget until it is shown, which makes the steps
    // before show() a case of their own.
    auto* transport = new WorkspaceTimelineTransportView(*model, &window);
    for (const int width : {100, 640}) {
        window.resize(width, WorkspaceTimelineTransportView::kHeight);
        transport->resize(window.size());
    }
    transport->setShowsInspector(true);
    window.resize(1328, WorkspaceTimelineTransportView::kHeight);
    transport->resize(window.size());
    window.show();
    // Checked twice: straight after show(), before the event loop has run, and again once the
    // window is exposed and posted layout requests have been handled.
    expectNoOverlap(*transport, "shown");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(transport->motionPresetButton().isCompact());
    expectNoOverlap(*transport, "exposed");

    // Each width as the bar is resized, before any posted layout request is handled (the next
    // frame paints what this shows), with the timeline tools, then with the widest trim tools.
    const int widths[] = {1328, 1100, 916, 880, 760, 700, 640, 560, 480, 300, 1328};
    for (const bool trim : {false, true}) {
        WorkspaceTimelineTransportVideoState video;
        video.showsTrimTrack = trim;
        video.isTrimTrackSelected = trim;
        video.availability.isTrimmed = trim;
        video.showsOriginalAudio = trim;
        transport->setVideoState(video);
        for (const int width : widths) {
            transport->resize(width, WorkspaceTimelineTransportView::kHeight);
            expectNoOverlap(*transport, (trim ? "trim at " : "at ") + std::to_string(width));
        }
    }
}

// MARK: Track components

TEST(TrackComponentsTest, TickIndexesCoverTheVisibleRangeWithAMargin) {
    const WorkspaceTimelineGeometry empty{0, 150, 800};
    EXPECT_EQ(WorkspaceTimelineRuler::visibleTickIndexes(empty, {0, 800}, 0.2),
              (std::pair<long long, long long>{0, 0}));
    const WorkspaceTimelineGeometry tenSeconds{10, 150, 800};
    // Visible 2 s to about 7.3 s with 1 s ticks: one tick of margin on each side.
    EXPECT_EQ(WorkspaceTimelineRuler::visibleTickIndexes(tenSeconds, {328, 1128}, 1),
              (std::pair<long long, long long>{1, 9}));
    // A duration that is not a multiple of the interval ends on the duration's index.
    const WorkspaceTimelineGeometry odd{10.5, 150, 2000};
    // The visible range reaches about 13 s, past the end, so the last index is cut to 11, the
    // first one at or after 10.5 s.
    EXPECT_EQ(WorkspaceTimelineRuler::visibleTickIndexes(odd, {0, 2000}, 1).second, 11);
}

// Major ticks less than a second apart (zoom above 2) show the fraction between whole seconds, so
// no label repeats the second before it; a second or more apart they read whole seconds.
TEST(TrackComponentsTest, SubSecondMajorTicksShowTheFraction) {
    struct Case {
        double time;
        double interval;
        std::string label;
    };
    // The interval decides the number of decimals, and a whole second drops them. 10.5 with an
    // interval of 1 is cut to 10, not rounded to 11. Products such as 7 * 0.1 are slightly off 0.7
    // in binary, so fractions must be rounded to the interval's decimals: plain truncation could
    // turn 54.95 into 54.94. In 55.05 the zero after the point has to stay.
    for (const Case& c : std::vector<Case>{{1, 1, "0:01"},
                                           {65, 5, "1:05"},
                                           {10.5, 1, "0:10"},  // a duration's end tick
                                           {0.5, 0.5, "0:00.5"},
                                           {1.0, 0.5, "0:01"},
                                           {59.5, 0.5, "0:59.5"},
                                           {7 * 0.1, 0.1, "0:00.7"},
                                           {30 * 0.1, 0.1, "0:03"},
                                           {7194.95, 0.05, "119:54.95"},
                                           {7195.05, 0.05, "119:55.05"}}) {
        EXPECT_EQ(WorkspaceTimelineRuler::majorTickLabel(c.time, c.interval), c.label)
            << c.time << " every " << c.interval;
    }
}

TEST(TrackComponentsTest, ClipShapesAndEasingCurves) {
    // A clip 10 wide is rounded by half its width, 5. For 200 by 40, half the shorter side would
    // be 20, but the radius stops at 12.
    EXPECT_DOUBLE_EQ(WorkspaceTimelineClipSurface::cornerRadius(10, 40), 5);
    EXPECT_DOUBLE_EQ(WorkspaceTimelineClipSurface::cornerRadius(200, 40), 12);
    // There is one segment per 3 pt, 300 / 3 = 100, but no fewer than 24: a width of 60 would give
    // just 20.
    EXPECT_EQ(WorkspaceTimelineClipEasingCurve::segmentCount(60), 24);
    EXPECT_EQ(WorkspaceTimelineClipEasingCurve::segmentCount(300), 100);
    using Preset = scene::SceneCameraAnimationEasingPreset;
    const auto jump = WorkspaceTimelineClipEasingCurve::points(Preset::jump, 70, 70);
    // y grows downwards and the curve keeps 10 pt clear at top and bottom, so it starts at 60 and
    // ends at 10. A jump is at its end value from the second point on. The linear curve has 24
    // segments at this width, so point 12 is the middle: (60 + 10) / 2 = 35.
    EXPECT_DOUBLE_EQ(jump[0].y(), 60);
    EXPECT_DOUBLE_EQ(jump[1].y(), 10);
    EXPECT_DOUBLE_EQ(jump.back().y(), 10);
    const auto linear = WorkspaceTimelineClipEasingCurve::points(Preset::linear, 70, 70);
    EXPECT_DOUBLE_EQ(linear[12].y(), 35);
}

TEST(TrackComponentsTest, AudioPeaksFollowTheSourceAndItsLoop) {
    // Four peaks over a source of 4 s give one peak per second; playback starts 1 s in at volume
    // 0.5. Time 0 reads the second peak, 0.5 * 0.5 = 0.25. Time 3.5 is source 4.5 s: silent
    // without the loop, and with it 0.5 s again, 0.1 * 0.5 = 0.05.
    WorkspaceTimelineAudioPresentation audio{{0.1, 0.5, 0.9, 0.3}, 4, 1, 0.5, false, false};
    EXPECT_DOUBLE_EQ(audio.peak(0), 0.25);    // source 1 s
    EXPECT_DOUBLE_EQ(audio.peak(2.5), 0.15);  // source 3.5 s
    EXPECT_DOUBLE_EQ(audio.peak(3.5), 0);     // past the end
    audio.loops = true;
    EXPECT_DOUBLE_EQ(audio.peak(3.5), 0.05);  // source 0.5 s again
    audio.isMuted = true;
    EXPECT_DOUBLE_EQ(audio.peak(0), 0);
}

}  // namespace
}  // namespace mirel::timeline::testing

// The export popover's views offscreen over a render model with scripted job operations.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/InterfaceLanguage.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedPanel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedSettings.h"
#include "Mirel/Workspace/Export/WorkspaceRenderCanvasSettings.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFrameRateControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderPresentation.h"
#include "Mirel/Workspace/Export/WorkspaceRenderProgressViews.h"
#include "Mirel/Workspace/Export/WorkspaceRenderQuickPanel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderToolbarControl.h"
#include "Mirel/Workspace/Views/WorkspaceExportPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"
#include "TestSupport/AccessibleNames.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Export/ExportTestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using render::RenderMovieCodec;
using render::RenderStillImageFormat;
using render::WorkspaceRenderPreset;
using testing::exportPanel::FakeWorkspace;
using testing::exportPanel::ScriptedDestinations;
using testing::exportPanel::ViewJobs;
using widgets::localized;
using workspace::testing::spin;
using workspace::testing::waitUntil;

// The status of a movie export of `pending` that succeeded, written to `output`.
render::RenderOutputJobStatusV2 succeededMovie(const fs::path& output,
                                               const WorkspaceRenderModel::PendingExport& pending) {
    // State, phase and progress are set together, so the status reads as finished by whichever of
    // them is looked at. The definition is built from the settings of `pending`, so the finished
    // job describes the same movie the test started. The empty middle argument of fromLegacy is
    // what this document passes for movies and image sequences; a still passes a frame number
    // there.
    render::RenderOutputJobStatusV2 done;
    done.state = render::RenderOutputJobStateV2::succeeded;
    done.phase = render::RenderOutputJobPhaseV2::succeeded;
    done.progress = 1;
    done.artifact = render::RenderOutputArtifactV2{render::RenderFileURL::fromPath(output), 2048};
    done.quality = render::RenderOutputQualitySummaryV2{};
    done.normalizedOutput.definition = render::RenderOutputDefinitionV2::fromLegacy(
        render::RenderOutputKind::movie, std::nullopt, pending.settings);
    return done;
}

// Runs the event loop for a fixed 30 ms so that queued changes reach the views. It waits for no
// condition, so results that come from a worker are awaited with waitUntil instead. After such a
// wait it also serves to give an unwanted second event the time to show up.
void settle() {
    spin(std::chrono::milliseconds(30));
}

// Reads the titles in the order of row.items(), so comparing the result with a list checks the
// order as well as the content. Items that are not choice buttons, such as a quality control, are
// passed over, and an empty row gives an empty list.
QStringList buttonTitles(WorkspaceExportScrollingRow& row) {
    QStringList titles;
    for (QWidget* item : row.items()) {
        if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item)) {
            titles << button->text();
        }
    }
    return titles;
}

class WorkspaceRenderPanelsTest : public ::testing::Test {
protected:
    // The language is held in shared state that outlasts a test, and several tests switch it, so
    // it is put back to English here, in both places that hold one, before the model is built. The
    // preview folder likewise has to be set before jobs.dependencies() is taken.
    WorkspaceRenderPanelsTest() {
        support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
        workspace.document = FakeWorkspace::makeDocument();
        jobs.previewFolder = folder.path();
        model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(),
                                                       nullptr, nullptr);
    }

    // Members are destroyed in reverse order, so the model goes before the jobs, the workspace and
    // the folder it was built from. Keep the model last when adding members.
    mirel::testing::TemporaryDirectory folder;
    FakeWorkspace workspace;
    ViewJobs jobs;
    // Held by pointer so that a test can build the model anew after changing what it reads at the
    // start, such as the document, the scripted destinations or the transparency of the preview.
    std::unique_ptr<WorkspaceRenderModel> model;
};

// While closed, the popover readies its next option card out of sight; opening shows that card,
// at the quick level, and closing readies a fresh one for the next opening.
TEST_F(WorkspaceRenderPanelsTest, TheClosedPopoverReadiesAFreshCardForTheNextOpening) {
    WorkspaceRenderPresentation presentation(*model, nullptr);
    presentation.resize(1328, 866);
    presentation.show();
    // Finds hidden cards too, while presentation.panel() gives null as long as the popover is
    // closed. The readied card can therefore be reached only through the children.
    const auto cards = [&] { return presentation.findChildren<WorkspaceRenderPanel*>(); };
    // One card, out of sight (the card closed last is deleted a moment after it goes).
    const auto oneHiddenCard = [&] {
        // The size is tested first, so front() is not called on an empty list. Two cards can exist
        // for a moment after a closing, the old one and the fresh one, and then this is false and
        // the wait goes on.
        const auto found = cards();
        return found.size() == 1 && !found.front()->isVisible();
    };
    ASSERT_TRUE(waitUntil(oneHiddenCard));
    WorkspaceRenderPanel* ready = cards().front();
    EXPECT_EQ(presentation.panel(), nullptr);

    model->presentExport();
    settle();
    ASSERT_EQ(presentation.panel(), ready);
    EXPECT_TRUE(ready->isVisible());
    // The card sits in the middle of the popover: (1328 - 740) / 2 = 294 from the left and (866 -
    // 438) / 2 = 214 from the top.
    EXPECT_EQ(ready->geometry(), QRect((1328 - 740) / 2, (866 - 438) / 2, 740, 438));
    // Leaves a mark on this card. The next opening is expected to have a quick panel, which a card
    // reused from this opening, still at the advanced level, would not have.
    ready->setLevel(WorkspaceRenderPanelLevel::advanced);

    model->dismissExport();
    ASSERT_TRUE(waitUntil(oneHiddenCard));
    // The new pointer is not compared with the old one: the first card has been deleted by now, so
    // a new card could lie at the same address. The level set above tells the two apart instead.
    WorkspaceRenderPanel* next = cards().front();
    model->presentExport();
    settle();
    EXPECT_EQ(presentation.panel(), next);
    EXPECT_NE(next->quickPanel(), nullptr);

    // A change of interface language while closed replaces the readied card with one in the new
    // language.
    model->dismissExport();
    ASSERT_TRUE(waitUntil(oneHiddenCard));
    // A QPointer turns null when the card is deleted. Waiting for one hidden card alone would
    // succeed at once with the old card, so the wait below asks for both: the old card gone and
    // one hidden card present.
    QPointer<WorkspaceRenderPanel> stale = cards().front();
    auto& strings = widgets::Localization::shared();
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    ASSERT_TRUE(waitUntil([&] { return stale.isNull() && oneHiddenCard(); }));
    model->presentExport();
    settle();
    // The title is looked up while Chinese is still set, so a match means that the label itself
    // holds the Chinese text. The result is kept in a flag so that the shared language can be put
    // back before it is judged.
    bool chinese = false;
    for (const QLabel* label : presentation.panel()->findChildren<QLabel*>())
        chinese = chinese || label->text() ==
                                 widgets::localized("workspace.export.delivery.publishingPurpose");
    strings.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_TRUE(chinese);
}

// Records whether the watched widget has been painted on screen (not rendered while hidden).
class PaintWatcher : public QObject {
public:
    // Watches through an event filter, so the card needs no change for the test. Qt drops the
    // filter by itself when the watcher is destroyed.
    explicit PaintWatcher(QWidget& widget) : widget_(&widget) { widget.installEventFilter(this); }
    // Atomic because the capability operation reads it, and that may run on another thread than
    // the one that paints.
    std::atomic<bool> painted{false};

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A hidden widget can receive paint events too, when it is rendered into an image for
        // instance. The visibility test leaves those out, so a card painted while it was being
        // readied does not count as shown.
        if (event->type() == QEvent::Paint && widget_->isVisible()) {
            painted = true;
        }
        // Returning false lets the event go on to the widget, so watching changes nothing about
        // the painting.
        return false;
    }

private:
    QWidget* widget_;
};

// The capability check's work starts only after the card's first paint on screen, so showing the
// card does not share the cores with the check's encoder; it then answers as before.
TEST_F(WorkspaceRenderPanelsTest, TheCapabilityCheckWorksOnlyAfterTheCardsFirstPaint) {
    WorkspaceRenderDependencies dependencies = jobs.dependencies();
    std::atomic<int> checks{0};
    std::atomic<int> checksBeforePaint{0};
    // Null until a card exists, because the model and the popover must be made before there is a
    // card to watch. The operation below reads through it without a test, so it has to be set
    // before presentExport starts a check.
    PaintWatcher* watcher = nullptr;
    // The init capture copies the scripted operation into the closure before the assignment
    // replaces it, so calling `check` reaches the earlier operation and not this lambda again. The
    // counters are captured by reference and declared before the model, so they outlive it.
    dependencies.capability = [&, check = dependencies.capability](
                                  const render::CheckRenderOutputCapabilityRequest& request,
                                  std::stop_token stop) {
        // The order is judged at the moment the check runs. By the time the test looks, the card
        // has been painted in any case, so a test made afterwards could not tell a check that came
        // too early.
        if (!watcher->painted) {
            ++checksBeforePaint;
        }
        ++checks;
        return check(request, stop);
    };
    WorkspaceRenderModel checked(dependencies, workspace.access(), nullptr, nullptr);
    WorkspaceRenderPresentation presentation(checked, nullptr);
    presentation.resize(1328, 866);
    presentation.show();
    const auto readied = [&] {
        const auto cards = presentation.findChildren<WorkspaceRenderPanel*>();
        // Gives null while there is no card or more than one, so the wait below ends on a single
        // settled card.
        return cards.size() == 1 ? cards.front() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return readied() != nullptr; }));
    WorkspaceRenderPanel* card = readied();
    PaintWatcher watching(*card);
    watcher = &watching;
    // A window that is not exposed gets no ordinary paint. Waiting here means that the first paint
    // after presentExport can really arrive, so the check is started by it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&presentation));

    checked.presentExport();
    // Two waits in a row: first the card is on screen and has its task, then the task has answered
    // and the model lets the export continue. The counts are read after both, when the one
    // expected check has run.
    ASSERT_TRUE(waitUntil([&] { return card->isVisible() && card->capabilityTask(); }));
    ASSERT_TRUE(waitUntil([&] { return checked.canContinue(); }));
    EXPECT_TRUE(watching.painted);
    EXPECT_EQ(checksBeforePaint, 0);
    EXPECT_EQ(checks, 1);
}

// Swallows the watched widget's paints, as for a window that is not exposed.
class PaintBlocker : public QObject {
public:
    // Stands in front of the widget as an event filter. It blocks from the moment it is made until
    // it is destroyed, so it has to be put on the card before the opening whose first paint it
    // should hold back.
    explicit PaintBlocker(QWidget& widget) { widget.installEventFilter(this); }

protected:
    // Returning true ends the event here, so the widget is not painted. Other events return false
    // and pass, which keeps showing, layout and timers at work.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

// A check held for the first paint works only for the choice current when it starts, also when
// the codec changes before that paint; it still starts when no paint ever comes, so the export
// button is never left waiting; and once the card is gone with its window, nothing of it runs.
TEST_F(WorkspaceRenderPanelsTest, AHeldCheckAnswersTheCurrentChoiceAndAlwaysStarts) {
    WorkspaceRenderDependencies dependencies = jobs.dependencies();
    // Guards `checked`, which the capability operation may write on a worker while the test reads
    // it.
    std::mutex mutex;
    std::vector<RenderMovieCodec> checked;
    dependencies.capability = [&, check = dependencies.capability](
                                  const render::CheckRenderOutputCapabilityRequest& request,
                                  std::stop_token stop) {
        {
            // The lock covers only the record. It is released at the end of this block, before the
            // check itself runs, so a long check does not hold up a reader.
            std::lock_guard lock(mutex);
            // The codec is taken from the request and not from the model, so the list says for
            // which choice each check really worked, even if the configuration has changed since.
            checked.push_back(request.definition.legacySettings().movieCodec);
        }
        return check(request, stop);
    };
    const auto checkedCodecs = [&] {
        // The vector returned is a copy made before the guard is destroyed, so the caller can
        // compare it at leisure while further checks are recorded.
        std::lock_guard lock(mutex);
        return checked;
    };
    WorkspaceRenderModel exported(dependencies, workspace.access(), nullptr, nullptr);
    auto presentation = std::make_unique<WorkspaceRenderPresentation>(exported, nullptr);
    presentation->resize(1328, 866);
    presentation->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(presentation.get()));
    // Closes the card and waits until a fresh one is readied for the next opening.
    const auto closeCard = [&] {
        // The closing card and the fresh one may exist side by side for a while. The wait needs
        // the old pointer to be null and one card to be left, so that front() below is surely the
        // card for the next opening.
        QPointer<WorkspaceRenderPanel> shown = presentation->panel();
        exported.dismissExport();
        return waitUntil([&] {
            const auto cards = presentation->findChildren<WorkspaceRenderPanel*>();
            return !shown && cards.size() == 1;
        });
    };

    exported.presentExport();
    // Set in the same turn as the opening, before the event loop can deliver a paint. A check
    // started at once would have recorded the codec of the opening first; the list expected below
    // holds HEVC alone.
    exported.configuration().setMovieCodec(RenderMovieCodec::hevc);
    ASSERT_TRUE(waitUntil([&] { return exported.canContinue(); }));
    // The first answer has already come here. The extra turns give a second, superfluous check the
    // chance to be recorded before the list is compared.
    settle();
    EXPECT_EQ(checkedCodecs(), std::vector<RenderMovieCodec>{RenderMovieCodec::hevc});

    ASSERT_TRUE(closeCard());
    exported.presentExport();
    // The same change again on a second card. The list grows from {HEVC} to {HEVC, H264}, one
    // entry for this opening, so the answer of the earlier card was not simply carried over.
    exported.configuration().setMovieCodec(RenderMovieCodec::h264);
    ASSERT_TRUE(waitUntil([&] { return exported.canContinue(); }));
    settle();
    EXPECT_EQ(checkedCodecs(),
              (std::vector<RenderMovieCodec>{RenderMovieCodec::hevc, RenderMovieCodec::h264}));

    ASSERT_TRUE(closeCard());
    // Put on the readied card while it is still hidden, so not even its first paint gets through.
    // The check that follows can only have been started by the time limit of the card, which the
    // three seconds below leave room for.
    PaintBlocker blocking(*presentation->findChildren<WorkspaceRenderPanel*>().front());
    exported.presentExport();
    ASSERT_TRUE(waitUntil([&] { return exported.canContinue(); }, std::chrono::seconds(3)));
    EXPECT_EQ(checkedCodecs().size(), 3U);

    // The window goes while its card's check is held.
    ASSERT_TRUE(closeCard());
    WorkspaceRenderPanel* held = presentation->findChildren<WorkspaceRenderPanel*>().front();
    PaintBlocker holding(*held);
    exported.presentExport();
    ASSERT_TRUE(waitUntil([&] { return held->isVisible() && held->capabilityTask(); }));
    // Makes sure that the case is the intended one: the check is still held when the window goes.
    // Were it finished already, the unchanged count below would prove nothing.
    ASSERT_FALSE(held->capabilityTask()->isFinished());
    presentation.reset();
    // Twice the latest start time of a held check. A start still pending from the destroyed card
    // would have come due within it, and the count would have risen from 3 to 4.
    spin(std::chrono::milliseconds(2 * WorkspaceRenderPanel::kCheckStartLatestMs));
    EXPECT_EQ(checkedCodecs().size(), 3U);
}

// The window's export commands over a real render model, as the workspace session gives them.
class ModelExport final : public QObject, public WorkspaceExportPresenting {
public:
    // Keeps a reference and owns nothing, so the model must outlive this object. Each command goes
    // straight to the model, which makes the window and the popover act on the same state.
    explicit ModelExport(WorkspaceRenderModel& model) : model_(model) {}
    bool isExportPresented() const override { return model_.isExportPresented(); }
    bool isRendering() const override { return model_.isRendering(); }
    bool isWorkspaceStable() const override { return model_.isWorkspaceStable(); }
    void presentExport() override { model_.presentExport(); }
    void dismissExport() override { model_.dismissExport(); }
    bool requiresOverwriteConfirmation() const override {
        return model_.requiresOverwriteConfirmation();
    }
    void confirmOverwrite() override { model_.confirmOverwrite(); }
    void cancelOverwrite() override { model_.cancelOverwrite(); }
    void observe(const QObject* context, std::function<void()> onChange) override {
        // The connection is tied to `context`: Qt ends it when that object is destroyed, so the
        // callback does not run for an observer that has gone.
        connect(&model_, &WorkspaceRenderModel::changed, context, std::move(onChange));
    }

private:
    WorkspaceRenderModel& model_;
};

// Relies on the card showing one of its two levels. Without a quick panel the advanced one is used
// unchecked, so call this only for a card whose page has been made. The reference is good until
// the card changes its level.
WorkspaceRenderFooter& footerOf(WorkspaceRenderPanel& card) {
    return card.quickPanel() != nullptr ? card.quickPanel()->footer()
                                        : card.advancedPanel()->footer();
}

using Steps = std::vector<std::pair<const char*, std::function<void()>>>;

// Closes the shown card by each of `closings` and opens it again in the same turn by each of
// `openings` (and once twice over); each opening shows a fresh card at the quick level that has
// checked its choice once and enables Export.
void reopenInOneTurn(WorkspaceRenderModel& model, WorkspaceRenderPresentation& presentation,
                     const std::atomic<int>& checks, const Steps& closings, const Steps& openings) {
    // Looks the card up at each call, because every opening brings a new one. It is false while
    // the popover is closed, while the card is still hidden and while the choice has not been
    // verified.
    const auto exportEnabled = [&] {
        WorkspaceRenderPanel* card = presentation.panel();
        return card != nullptr && card->isVisible() && footerOf(*card).exportButton().isEnabled();
    };
    // One round: wait for a ready card, change its level, close and open it through `reopen`, then
    // judge the new card. An ASSERT that fails leaves just this lambda, so the other pairs of
    // closing and opening are still tried, each under its own trace.
    const auto reopened = [&](const std::function<void()>& reopen, const std::string& path) {
        SCOPED_TRACE(path);
        // The first round begins straight after the caller's first opening, so it must wait for
        // that opening's check. Without this and the settle after it, that check could still
        // arrive later and be counted for the reopening.
        ASSERT_TRUE(waitUntil([&] { return checks > 0 && exportEnabled(); }));
        settle();
        const int before = checks;
        // Once the old card is deleted this reads as null. A new card that happens to get the same
        // address is then not mistaken for the old one in the comparison below.
        QPointer<WorkspaceRenderPanel> closed = presentation.panel();
        closed->setLevel(WorkspaceRenderPanelLevel::advanced);
        reopen();
        ASSERT_TRUE(model.isExportPresented());
        EXPECT_TRUE(waitUntil([&] { return checks > before && exportEnabled(); }));
        settle();
        // Exactly one more, not at least one: a card that checked twice, or an old card whose held
        // check still ran, would raise the count by 2. The settle before it gives such a check
        // time to appear.
        EXPECT_EQ(checks, before + 1) << "the opening checks its choice once";
        EXPECT_NE(presentation.panel(), closed.data()) << "each opening shows a fresh card";
        EXPECT_NE(presentation.panel()->quickPanel(), nullptr);
    };
    // Tries each closing with each opening. The workspace window gives 3 closings and 3 openings,
    // so 9 rounds, and the popover by itself 2 and 1, so 2 rounds; the double round below is added
    // to both.
    for (const auto& [closing, close] : closings) {
        for (const auto& [opening, open] : openings) {
            reopened(
                [&] {
                    close();
                    // If the closing did not work, this leaves the inner lambda before open() is
                    // called. The export may then still be presented from before, so the failure
                    // is reported here, where its cause is plain.
                    ASSERT_FALSE(model.isExportPresented());
                    open();
                },
                std::string(closing) + " then " + opening);
        }
    }
    // Uses the first closing and the first opening twice without a turn of the event loop between
    // them. The card opened in the middle is gone before it could be painted, and the count may
    // still rise by just one, for the last card.
    reopened(
        [&] {
            closings.front().second();
            openings.front().second();
            closings.front().second();
            openings.front().second();
        },
        "closed and opened twice");
}

// However quickly the card opens again after it closed (in the same turn, by every way a person
// closes and opens it, in a workspace window and where nothing hides the closed popover), the
// opening shows a fresh card that checks its choice again and enables Export from that answer.
TEST_F(WorkspaceRenderPanelsTest, ACardReopenedInTheTurnItClosedChecksItsChoiceAgain) {
    WorkspaceRenderDependencies dependencies = jobs.dependencies();
    std::atomic<int> checks{0};
    dependencies.capability = [&, check = dependencies.capability](
                                  const render::CheckRenderOutputCapabilityRequest& request,
                                  std::stop_token stop) {
        ++checks;
        return check(request, stop);
    };
    WorkspaceRenderModel exported(dependencies, workspace.access(), nullptr, nullptr);
    // Returns a closure that asks for the panel when it is run. Binding the button itself would
    // tie every later round to the card of the first opening, which is deleted by then.
    const auto cancelButton = [](WorkspaceRenderPresentation& presentation) {
        return [&presentation] { footerOf(*presentation.panel()).cancelButton().click(); };
    };
    const auto escape = [](WorkspaceRenderPresentation& presentation) {
        return [&presentation] { QTest::keyClick(presentation.panel(), Qt::Key_Escape); };
    };
    {
        // This block ends the workspace window before the second popover is made over the same
        // model. With one popover at a time following the model, each opening has one card and one
        // check to count.
        ModelExport commands(exported);
        WorkspaceViewParts parts;
        parts.projectName = QStringLiteral("Launch Film");
        WorkspaceView view(std::move(parts));
        auto* presentation = new WorkspaceRenderPresentation(exported, nullptr);
        auto* button = new WorkspaceRenderToolbarControl(exported);
        view.setExport(&commands, &commands, presentation, button);
        view.resize(1328, 918);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        int notifications = 0;
        // Each notification gets an identifier of its own, notification-1, notification-2 and so
        // on. The same target comes up in several rounds, and the number keeps two presentations
        // of it from being equal.
        const auto notify = [&](MirelWorkspaceNotificationTarget target) {
            view.setSystemNotificationPresentation(MirelWorkspaceNotificationPresentation{
                "notification-" + std::to_string(++notifications), std::move(target)});
        };
        // The first opening. reopenInOneTurn expects a card on the screen when it starts, since
        // each round begins by closing one.
        button->click();
        reopenInOneTurn(
            exported, *presentation, checks,
            {{"the Cancel button", cancelButton(*presentation)},
             {"Escape", escape(*presentation)},
             {"a conversation notification",
              [&] { notify(MirelWorkspaceNotificationTarget::conversation(std::nullopt)); }}},
            {{"the toolbar button", [&] { button->click(); }},
             {"the menu command",
              [&] { view.commandResponder().perform(MirelWorkspaceMenuAction::presentExport); }},
             {"an export notification",
              [&] { notify(MirelWorkspaceNotificationTarget::exportPanel(std::nullopt)); }}});
        // The last round leaves the export presented, and the toolbar control is disabled while it
        // is. It has to be closed here for button.click() below to open the popover by itself.
        exported.dismissExport();
    }
    // No parent window here, so nothing but the popover itself decides what happens to its card on
    // closing. There is also no menu and no notification, which leaves two closings and one
    // opening.
    WorkspaceRenderPresentation presentation(exported, nullptr);
    WorkspaceRenderToolbarControl button(exported);
    presentation.resize(1328, 866);
    presentation.show();
    presentation.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&presentation));
    button.click();
    reopenInOneTurn(
        exported, presentation, checks,
        {{"the Cancel button", cancelButton(presentation)}, {"Escape", escape(presentation)}},
        {{"the toolbar button", [&] { button.click(); }}});
}

// A window that closes while its card's check runs stops that check, whose answer then counts
// for nothing.
TEST_F(WorkspaceRenderPanelsTest, ClosingTheWindowStopsItsCardsRunningCheck) {
    WorkspaceRenderDependencies dependencies = jobs.dependencies();
    // Three flags for three moments: the check has begun, it was told to stop, it has come back.
    // They are atomic because the operation runs beside the test, which keeps its event loop
    // turning in waitUntil.
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> returned{false};
    dependencies.capability = [&, check = dependencies.capability](
                                  const render::CheckRenderOutputCapabilityRequest& request,
                                  std::stop_token stop) {
        running = true;
        // A long check (an encoder's start), which ends early once it is told to stop.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Asks the token every 5 ms. The bound of five seconds keeps the test from hanging if the
        // stop is not passed on, and the flag below then tells that case from a real stop.
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = stop.stop_requested();
        auto result = check(request, stop);
        // Written after `stopped`, so once the test sees this flag the other one has its final
        // value. The wait for it also keeps the captured locals in place until the operation has
        // finished with them.
        returned = true;
        return result;
    };
    WorkspaceRenderModel exported(dependencies, workspace.access(), nullptr, nullptr);
    auto presentation = std::make_unique<WorkspaceRenderPresentation>(exported, nullptr);
    presentation->resize(1328, 866);
    presentation->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(presentation.get()));
    exported.presentExport();
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    presentation.reset();
    // Told to stop, not ended by its own bound.
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
    EXPECT_TRUE(stopped);
    settle();
    // The operation does return a result after the stop, since it calls the scripted check
    // regardless. The model must have recorded no verified choice from it, and the settle before
    // gives a late answer time to be delivered.
    EXPECT_FALSE(exported.verifiedCapabilitySelection());
}

TEST_F(WorkspaceRenderPanelsTest, ThePopoverOpensAtTheQuickLevelAndFollowsTheExport) {
    // The export is presented before the popover is made, unlike in the tests above. The popover
    // must take up the state of the model when it is built and not only follow later changes.
    model->presentExport();
    WorkspaceRenderPresentation presentation(*model, nullptr);
    presentation.resize(1328, 866);
    presentation.show();
    settle();
    ASSERT_EQ(presentation.page(), WorkspaceRenderPresentation::Page::options);
    EXPECT_DOUBLE_EQ(presentation.backdropOpacity(), 0.84);
    WorkspaceRenderPanel* card = presentation.panel();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->size(), QSize(740, 438));
    ASSERT_NE(card->quickPanel(), nullptr);
    EXPECT_EQ(card->quickPanel()->size(), QSize(672, 370));
    ASSERT_TRUE(waitUntil([&] { return model->canContinue(); }));

    // Switching levels keeps the card and its capability check; a format change starts another.
    const auto check = card->capabilityTask();
    card->quickPanel()->footer().switchButton().click();
    ASSERT_NE(card->advancedPanel(), nullptr);
    settle();
    EXPECT_EQ(presentation.panel(), card);
    EXPECT_EQ(card->capabilityTask(), check);
    card->advancedPanel()->chooseFormat(WorkspaceRenderMode::imageSequence, std::nullopt);
    settle();
    EXPECT_NE(card->capabilityTask(), check);
    // The quick panel is looked for without a settle, so pressing the button has to change the
    // page within the click itself.
    card->advancedPanel()->footer().switchButton().click();
    EXPECT_NE(card->quickPanel(), nullptr);

    const fs::path output = folder.path() / "Demo.mov";
    // A movie, although the configuration was left on an image sequence above. That is why the
    // progress title below is expected to speak of frames: it follows the configuration and not
    // the running job.
    WorkspaceRenderModel::PendingExport pending{WorkspaceRenderMode::movie, std::nullopt, output,
                                                model->configuration().settings(false)};
    model->start(pending, false);
    settle();
    EXPECT_EQ(presentation.page(), WorkspaceRenderPresentation::Page::progress);
    EXPECT_DOUBLE_EQ(presentation.backdropOpacity(), 1);
    // The scripted job reports 0.125, which is 12.5 % and appears in the title as 13%. The toolbar
    // control treats fractions differently: in its own test 0.999 reads as 99%.
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 0.125; }));
    settle();
    ASSERT_NE(presentation.progressView(), nullptr);
    EXPECT_EQ(presentation.progressView()->progressTitle(),
              localized("workspace.export.progress.frames") + QStringLiteral(" \u2022 13%"))
        << "the title names the configured mode";
    EXPECT_EQ(presentation.progressView()->phaseTitle(),
              localized("workspace.export.phase.encoding"));

    // From here on the scripted job answers with this status, so the model learns of the end in
    // the way it learns of progress. Setting it before the progress checks would have skipped the
    // page they look at.
    jobs.nextStatus = succeededMovie(output, pending);
    ASSERT_TRUE(waitUntil([&] { return model->completedExport().has_value(); }));
    settle();
    EXPECT_EQ(presentation.page(), WorkspaceRenderPresentation::Page::success);
    EXPECT_DOUBLE_EQ(presentation.backdropOpacity(), 1);
    ASSERT_NE(presentation.successView(), nullptr);
    EXPECT_EQ(presentation.successView()->remainingSeconds(), 5);
    // The countdown starts at 5 and must have gone down to 4. Three seconds leave time for one
    // step on a slow machine and still fail if the countdown stands still.
    ASSERT_TRUE(waitUntil([&] { return presentation.successView()->remainingSeconds() == 4; },
                          std::chrono::seconds(3)));
}

TEST_F(WorkspaceRenderPanelsTest, TheFooterEnablesExportOnlyForAVerifiedChoice) {
    model->presentExport();
    // A footer by itself, without the card that would start a capability check. The export button
    // therefore stays disabled until the test runs the check below with a task of its own.
    WorkspaceRenderFooter quick(*model, WorkspaceRenderPanelLevel::quick, [] {});
    EXPECT_FALSE(quick.exportButton().isEnabled());
    EXPECT_EQ(quick.summary(), nullptr);
    EXPECT_EQ(quick.switchButton().symbol(), std::optional<std::string>("slider.horizontal.3"));
    auto task = std::make_shared<WorkspaceRenderTask>();
    // The choice passed is the one current now. The answer is awaited through the task, and the
    // settle after it lets the footer take up the change of the model.
    model->refreshOutputCapability(model->capabilitySelection(), task);
    ASSERT_TRUE(waitUntil([&] { return task->isFinished(); }));
    settle();
    EXPECT_TRUE(quick.exportButton().isEnabled());
    quick.cancelButton().click();
    EXPECT_FALSE(model->isExportPresented());

    WorkspaceRenderFooter advanced(*model, WorkspaceRenderPanelLevel::advanced, [] {});
    EXPECT_EQ(advanced.switchButton().titleKey(), "workspace.export.delivery.backToQuick");
    EXPECT_EQ(advanced.exportButton().titleKey(), "workspace.export.exportToFile");
    EXPECT_EQ(advanced.exportButton().symbol(), quick.exportButton().symbol());
    ASSERT_NE(advanced.summary(), nullptr);
    EXPECT_EQ(advanced.summary()->text(), model->outputSummary());
}

// Return exports with the focus on the panel's pills, at both levels (the first pill the panel
// focuses included); on the footer's level and cancel buttons it presses them instead.
TEST_F(WorkspaceRenderPanelsTest, ReturnExportsFromTheChoicesAndPressesTheFocusedFooterButton) {
    // Installed on the application, so it sees the keys of all widgets. Without it Return would
    // not press a focused button in the way this test expects.
    widgets::installKeyboardActivation(*qApp);
    ScriptedDestinations destinations;
    model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(), nullptr,
                                                   &destinations);
    model->presentExport();
    WorkspaceRenderPresentation presentation(*model, nullptr);
    presentation.resize(1328, 866);
    presentation.show();
    presentation.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&presentation));
    WorkspaceRenderPanel* card = presentation.panel();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitUntil([&] { return model->canQuickExport(); }));
    // Some formats ask for a file and others for a folder. Adding both counts lets the same test
    // of "one more request" hold for whichever the chosen output asks for.
    const auto requests = [&] {
        return destinations.fileRequests.size() + destinations.folderRequests.size();
    };
    // Returns true if Return on `control` led to exactly one further request for a destination. It
    // returns false if the footer did not become ready in time, so a failed wait shows at the
    // EXPECT of the caller.
    const auto pressReturnOn = [&](QWidget* control) {
        // The export button follows the model at the next turn; it waits for no check.
        const auto& footer = card->quickPanel() != nullptr ? card->quickPanel()->footer()
                                                           : card->advancedPanel()->footer();
        // Pressing a key while the export button is still disabled or a check is still open would
        // test the waiting and not the key. Both are awaited again before every press, because the
        // press before may have changed them.
        if (!waitUntil(
                [&] { return footer.exportButton().isEnabled() && !model->capabilityTask(); }))
            return false;
        const std::size_t before = requests();
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
        return waitUntil([&] { return requests() == before + 1; });
    };
    ASSERT_NE(card->quickPanel(), nullptr);
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first != nullptr && card->isAncestorOf(first))
        << "the panel focuses its first pill";
    EXPECT_TRUE(pressReturnOn(first));
    for (WorkspaceExportScrollingRow* strip :
         {&card->quickPanel()->targetStrip(), &card->quickPanel()->layoutStrip()}) {
        // The last item of a strip is used as the opposite of the first pill tested above. The
        // strip must not be empty, or back() would have nothing to give.
        ASSERT_FALSE(strip->items().empty());
        EXPECT_TRUE(pressReturnOn(strip->items().back()));
    }
    // Return on the level button presses it, exporting nothing: the advanced level shows.
    QWidget* level = &card->quickPanel()->footer().switchButton();
    const std::size_t beforeLevel = requests();
    level->setFocus(Qt::TabFocusReason);
    QTest::keyClick(level, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return card->advancedPanel() != nullptr; }));
    EXPECT_EQ(requests(), beforeLevel) << "Return on Advanced started an export";
    ASSERT_TRUE(waitUntil([&] { return model->canContinue(); }));
    // Collected after the change of level, when the advanced panel exists. The first and the last
    // pill stand for the two ends of that panel.
    const QList<WorkspaceExportChoiceButton*> pills =
        card->advancedPanel()->findChildren<WorkspaceExportChoiceButton*>();
    ASSERT_FALSE(pills.empty());
    EXPECT_TRUE(pressReturnOn(pills.front()));
    EXPECT_TRUE(pressReturnOn(pills.back()));

    // Return on Cancel cancels: the panel closes and no export starts.
    QWidget* cancel = &card->advancedPanel()->footer().cancelButton();
    const std::size_t beforeCancel = requests();
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Return);
    // Waits for the panel to close before comparing the counts, so a request made while closing
    // would be seen.
    ASSERT_TRUE(waitUntil([&] { return !model->isExportPresented(); }));
    EXPECT_EQ(requests(), beforeCancel) << "Return on Cancel started an export";
}

// A strip of choices is one Tab stop, the chosen choice; the arrow keys, Home and End move
// between its choices, and Tab goes on past the strip.
TEST_F(WorkspaceRenderPanelsTest, AStripOfChoicesIsOneTabStopWithArrowsInside) {
    widgets::installKeyboardActivation(*qApp);
    model->presentExport();
    WorkspaceRenderPresentation presentation(*model, nullptr);
    presentation.resize(1328, 866);
    presentation.show();
    presentation.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&presentation));
    WorkspaceRenderPanel* card = presentation.panel();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->quickPanel(), nullptr);
    settle();
    // The frame-rate strip too: one stop, arrows inside, one Tab out.
    const std::vector<WorkspaceExportChoiceButton*>& rates =
        card->quickPanel()->frameRateStrip().buttons();
    ASSERT_GE(rates.size(), 2u);
    EXPECT_EQ(
        std::count_if(rates.begin(), rates.end(),
                      [](QWidget* rate) { return (rate->focusPolicy() & Qt::TabFocus) != 0; }),
        1);
    // The focus is set by hand on the first rate, whichever rate is chosen, so the result of the
    // right arrow is known: the second one. Tab is then pressed on that second rate and has to
    // skip the remaining ones.
    rates.front()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rates.front(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), rates[1]);
    QTest::keyClick(rates[1], Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(card->quickPanel()->frameRateStrip().isAncestorOf(QApplication::focusWidget()))
        << "one Tab leaves the frame rates";

    card->setLevel(WorkspaceRenderPanelLevel::advanced);
    settle();
    auto* canvas = card->advancedPanel()->findChild<WorkspaceRenderCanvasSettings*>();
    ASSERT_NE(canvas, nullptr);
    WorkspaceExportScrollingRow& strip = canvas->presetStrip();
    // Disabled pills are left out because they cannot take the focus. The neighbours expected
    // below, pills[1] and pills[pills.size() - 2], would otherwise be the wrong ones on a strip
    // with a disabled size.
    std::vector<WorkspaceExportChoiceButton*> pills;
    for (QWidget* item : strip.items())
        if (auto* pill = qobject_cast<WorkspaceExportChoiceButton*>(item);
            pill && pill->isEnabled())
            pills.push_back(pill);
    ASSERT_GE(pills.size(), 3u);
    const auto stops = [&] {
        return std::count_if(pills.begin(), pills.end(), [](QWidget* pill) {
            return (pill->focusPolicy() & Qt::TabFocus) != 0;
        });
    };
    EXPECT_EQ(stops(), 1);
    // Dereferenced without a test against end(). The test relies on the count having been 1, so
    // change the two together.
    WorkspaceExportChoiceButton* stop =
        *std::find_if(pills.begin(), pills.end(),
                      [](QWidget* pill) { return pill->focusPolicy() & Qt::TabFocus; });
    const auto chosen =
        std::find_if(pills.begin(), pills.end(),
                     [](WorkspaceExportChoiceButton* pill) { return pill->isSelected(); });
    // A strip may have no chosen pill among the enabled ones. There is then nothing to compare the
    // stop with, and the count of one stop is what remains tested.
    if (chosen != pills.end()) {
        EXPECT_EQ(stop, *chosen) << "the stop is the chosen size";
    }

    pills.front()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pills.front(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), pills[1]);
    QTest::keyClick(pills[1], Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), pills.back());
    // The focus has moved from the second pill to the last, and there is still one stop. Moving
    // has to take the stop off the pill left behind, or Tab would visit the strip more than once.
    EXPECT_EQ(stops(), 1);
    QTest::keyClick(pills.back(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), pills[pills.size() - 2]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), pills.front());
    QTest::keyClick(pills.front(), Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(strip.isAncestorOf(after)) << "one Tab leaves the strip";
    // The focus must leave the strip but stay within the card, so Tab did not skip the rest of the
    // panel.
    EXPECT_TRUE(card->isAncestorOf(after));
}

TEST_F(WorkspaceRenderPanelsTest, FormatButtonsFollowTheBackground) {
    model->presentExport();
    WorkspaceRenderAdvancedPanel panel(*model, [] {});
    const QStringList opaque{"MP4", "MOV", localized("workspace.export.mode.image"),
                             localized("workspace.export.format.frames"),
                             localized("workspace.export.mode.web")};
    // The whole list in its order, for a background that is not transparent. Since MP4 comes first
    // here, a list that begins with MOV, as expected further down, is one in which MP4 is no
    // longer in its place.
    EXPECT_EQ(panel.formatTitles(), opaque);

    panel.chooseFormat(WorkspaceRenderMode::image, std::nullopt);
    settle();
    EXPECT_TRUE(panel.showsStillFrameControls());
    // Pressed as a person would, from the still image format. The click has to set both the mode
    // and the container, and take away the controls for the still frame.
    static_cast<QAbstractButton*>(panel.formatButton("MP4"))->click();
    settle();
    EXPECT_EQ(model->configuration().mode(), WorkspaceRenderMode::movie);
    EXPECT_EQ(model->configuration().movieContainer(), render::RenderMovieContainer::mp4);
    EXPECT_FALSE(panel.showsStillFrameControls());
    EXPECT_EQ(panel.selectedFormatDescription(), localized("workspace.export.format.mp4Help"));

    // The codec is changed on the configuration directly, past the panel. synchronizeConfiguration
    // makes the model take it up, and the settle lets the panel rebuild its row.
    model->configuration().setMovieCodec(RenderMovieCodec::proRes4444);
    model->synchronizeConfiguration();
    settle();
    EXPECT_FALSE(panel.formatTitles().contains("MP4"));

    workspace.setTransparentBackground(true);
    // HEVC in place of ProRes, so that MP4 is not ruled out by the codec set above. What keeps it
    // from the front of the row now is the transparent background, which the model hears of
    // through workspaceDidChange.
    model->configuration().setMovieCodec(RenderMovieCodec::hevc);
    model->workspaceDidChange();
    settle();
    EXPECT_EQ(panel.formatTitles().front(), "MOV");
}

// The still frame's header, help line and chip hint follow a live change of language.
TEST_F(WorkspaceRenderPanelsTest, StillFrameTextsFollowALiveLanguageSwitch) {
    model->presentExport();
    WorkspaceRenderStillFrameControls still(*model);
    // Gathers the texts of plain labels, of eliding labels and the accessible descriptions, which
    // no one sees on the screen, into one list. The checks below thus do not depend on which
    // widget holds which text.
    const auto texts = [&still] {
        QStringList shown;
        for (auto* label : still.findChildren<QLabel*>()) {
            shown << label->text();
        }
        for (auto* label : still.findChildren<WorkspaceExportElidedLabel*>()) {
            shown << label->text();
        }
        for (auto* widget : still.findChildren<QWidget*>()) {
            shown << widget->accessibleDescription();
        }
        return shown;
    };
    // Chinese comes first because the fixture starts in English: both passes are then real
    // changes. No settle follows the switch, so the texts have to change within setLanguage
    // itself.
    for (const auto language :
         {widgets::InterfaceLanguage::simplifiedChinese, widgets::InterfaceLanguage::english}) {
        widgets::Localization::shared().setLanguage(language);
        const QStringList shown = texts();
        EXPECT_TRUE(shown.contains(localized("workspace.export.currentFrame")));
        // The help text is expected twice, once as the visible line and once as the hint of the
        // chip. A count of 1 would mean that one of the two kept the language before.
        EXPECT_EQ(shown.count(localized("workspace.export.currentFrameHelp")), 2);
    }
}

// In both languages and every mode, no pill of the advanced panel is narrower than its title:
// the format row fits its column whole, and each strip wider than its column scrolls (with a
// mouse wheel too) until its last pill shows whole, fading out at an edge with hidden pills.
TEST_F(WorkspaceRenderPanelsTest, AdvancedPillsShowWholeTitlesAndOverflowingStripsScroll) {
    model->presentExport();
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        // Built anew for each language, after the switch, so this tests the layout of a fresh
        // panel. How an open one follows a switch is tested elsewhere in this file.
        WorkspaceRenderAdvancedPanel panel(*model, [] {});
        panel.show();
        for (const auto mode : {WorkspaceRenderMode::movie, WorkspaceRenderMode::image,
                                WorkspaceRenderMode::imageSequence, WorkspaceRenderMode::web}) {
            panel.chooseFormat(mode, std::nullopt);
            // The first layout in a language loads its fonts, which takes longer than one settle
            // and may take several passes: give it the time, then wait until every visible pill has
            // been laid out however busy the machine is.
            spin(std::chrono::milliseconds(300));
            const auto pillsLaidOut = [&panel] {
                for (auto* pill : panel.findChildren<WorkspaceExportChoiceButton*>()) {
                    if (pill->isVisibleTo(&panel) && pill->width() < pill->sizeHint().width()) {
                        return false;
                    }
                }
                return true;
            };
            // The result is not used, because the checks that follow look at the same widths one
            // by one and name the pill that is too narrow.
            waitUntil(pillsLaidOut, std::chrono::seconds(20));
            const std::string where = std::string(widgets::localeIdentifier(language)) + " mode " +
                                      std::to_string(static_cast<int>(mode));
            for (auto* pill : panel.findChildren<WorkspaceExportChoiceButton*>()) {
                if (pill->isVisibleTo(&panel)) {
                    EXPECT_GE(pill->width(), pill->sizeHint().width())
                        << where << ": " << pill->text().toStdString();
                }
            }
            QWidget* formatRow = panel.formatButton("MOV")->parentWidget();
            for (auto* pill : formatRow->findChildren<WorkspaceExportChoiceButton*>()) {
                EXPECT_LE(pill->geometry().right(), 324)
                    << where << ": " << pill->text().toStdString();
            }
            bool sawOverflow = false;
            for (auto* row : panel.findChildren<WorkspaceExportScrollingRow*>()) {
                if (!row->isVisibleTo(&panel) || row->items().empty()) {
                    continue;
                }
                QScrollBar* bar = row->scrollArea().horizontalScrollBar();
                QWidget* viewport = row->scrollArea().viewport();
                // Each strip starts from its beginning, since the checks of the edges below are
                // about that position.
                bar->setValue(bar->minimum());
                settle();
                // A maximum of 0 means that the whole strip fits. There is nothing to scroll to,
                // so neither the fade nor the trailing chevron may show, and the remaining checks
                // do not apply.
                if (bar->maximum() == 0) {
                    EXPECT_FALSE(row->fadesTrailingEdge()) << where;
                    EXPECT_FALSE(row->stepButton(true).isVisibleTo(row)) << where;
                    continue;
                }
                sawOverflow = true;
                EXPECT_FALSE(row->fadesLeadingEdge()) << where;
                EXPECT_TRUE(row->fadesTrailingEdge()) << where;
                // The hidden items are announced by a chevron on their edge, which reveals them.
                EXPECT_FALSE(row->stepButton(false).isVisibleTo(row)) << where;
                ASSERT_TRUE(row->stepButton(true).isVisibleTo(row)) << where;
                EXPECT_EQ(row->stepButton(true).geometry().right(), row->width() - 1) << where;
                // The pill cut at the trailing edge comes into view whole, clear of both chevrons.
                QWidget* cut = nullptr;
                // Looks for the pill across the trailing edge. QRect::right() is the last column
                // inside the pill, so in a viewport 324 wide a pill from 300 with width 40 ends at
                // 339 and is cut, while one ending at 323 is whole. No pill is found when the edge
                // falls into a gap.
                for (QWidget* item : row->items()) {
                    const QRect shown(item->mapTo(viewport, QPoint(0, 0)), item->size());
                    if (shown.left() < viewport->width() && shown.right() >= viewport->width()) {
                        cut = item;
                    }
                }
                row->stepButton(true).click();
                EXPECT_GT(bar->value(), bar->minimum()) << where;
                if (cut != nullptr) {
                    // The position is mapped again because the step has moved the contents. The
                    // pill must begin right of the leading chevron, which shows from now on, and
                    // end within the viewport.
                    const QRect shown(cut->mapTo(viewport, QPoint(0, 0)), cut->size());
                    EXPECT_GE(shown.left(), row->stepButton(false).width()) << where;
                    EXPECT_LE(shown.right(), viewport->width() - 1) << where;
                }
                EXPECT_TRUE(row->stepButton(false).isVisibleTo(row)) << where;
                // One step back has to reach the start again, since one step was made from there.
                // The wheel test after it needs that position, because it asks for a value above
                // the minimum.
                row->stepButton(false).click();
                EXPECT_EQ(bar->value(), bar->minimum()) << where;
                // One notch of an ordinary vertical wheel: an angle of -120 along y and none along
                // x. The strip scrolls sideways, so it has to turn the vertical movement into a
                // horizontal one.
                QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                                  QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QCoreApplication::sendEvent(viewport, &wheel);
                EXPECT_GT(bar->value(), bar->minimum()) << where;
                const QWidget* last = row->items().back();
                const auto lastShowsWhole = [&] {
                    // A late layout pass may still widen the strip: scroll to its end again.
                    bar->setValue(bar->maximum());
                    // Maps the point just past the last column of the pill, so a result equal to
                    // the viewport's width means that the pill shows whole. The comparison
                    // therefore allows equality.
                    return last->mapTo(viewport, QPoint(last->width(), 0)).x() <= viewport->width();
                };
                waitUntil(lastShowsWhole, std::chrono::seconds(20));
                settle();
                EXPECT_TRUE(row->fadesLeadingEdge()) << where;
                EXPECT_FALSE(row->fadesTrailingEdge()) << where;
                EXPECT_FALSE(row->stepButton(true).isVisibleTo(row)) << where;
                EXPECT_LE(last->mapTo(viewport, QPoint(last->width(), 0)).x(), viewport->width())
                    << where;
            }
            // Guards against an empty test: were no strip to overflow, the checks of fades and
            // chevrons above would be skipped without a word. A movie has a row that must
            // overflow, in either language.
            if (mode == WorkspaceRenderMode::movie) {
                EXPECT_TRUE(sawOverflow) << where << ": the rendering row is wider than 324";
            }
        }
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST_F(WorkspaceRenderPanelsTest, OutputSettingsByModeAndBackground) {
    model->presentExport();
    auto& configuration = model->configuration();
    // The settings stand by themselves here, and refresh() is called after each change to bring
    // the rows up to date before they are read. The lists can then be compared without running the
    // event loop.
    WorkspaceRenderAdvancedSettings settings(*model);
    configuration.setMode(WorkspaceRenderMode::image);
    configuration.setStillImageFormat(RenderStillImageFormat::jpg);
    settings.refresh();
    EXPECT_EQ(buttonTitles(settings.primaryOptions()), (QStringList{"JPG", "PNG", "GIF", "TIFF"}));
    EXPECT_EQ(settings.detailText(),
              WorkspaceRenderAdvancedSettings::stillImageFormatHelp(RenderStillImageFormat::jpg));
    // Looks for the quality control by its type, because it is not a choice button and
    // buttonTitles passes over it. The test expects it for JPG and for H264 and expects none for
    // ProRes 4444.
    const auto hasQuality = [&] {
        for (QWidget* item : settings.secondaryOptions().items()) {
            if (qobject_cast<WorkspaceExportQualityControl*>(item) != nullptr) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasQuality());
    EXPECT_FALSE(buttonTitles(settings.secondaryOptions())
                     .contains(localized("workspace.export.jittering")));

    configuration.setMode(WorkspaceRenderMode::movie);
    configuration.setMovieCodec(RenderMovieCodec::h264);
    settings.refresh();
    EXPECT_EQ(buttonTitles(settings.primaryOptions()),
              (QStringList{"H264", "HEVC", "Apple ProRes4444"}));
    // The line begins with the target rate of the model, asked for at the same moment. The rest
    // after the dot is left open, so its wording may change.
    EXPECT_TRUE(
        settings.detailText().startsWith(model->targetRateSummary() + QStringLiteral(" \u00B7 ")));
    configuration.setMovieCodec(RenderMovieCodec::proRes4444);
    settings.refresh();
    EXPECT_FALSE(hasQuality());
    EXPECT_EQ(settings.detailText(), localized("workspace.export.quality.proResDescription"));

    workspace.setTransparentBackground(true);
    settings.refresh();
    // Only the codecs that keep alpha on this machine are offered over a transparent background.
    const QStringList alphaCodecs = render::MovieFrameEncoder::keepsAlpha(RenderMovieCodec::hevc)
                                        ? QStringList{"HEVC", "Apple ProRes4444"}
                                        : QStringList{"Apple ProRes4444"};
    EXPECT_EQ(buttonTitles(settings.primaryOptions()), alphaCodecs);
    configuration.setMode(WorkspaceRenderMode::web);
    settings.refresh();
    // For a web animation the quality has no effect, and there is no choice of codec or format
    // either, so the primary row is empty. The detail line has to say so instead, in its closing
    // words.
    EXPECT_FALSE(settings.qualityIsEffective());
    EXPECT_TRUE(settings.primaryOptions().items().empty());
    EXPECT_TRUE(
        settings.detailText().endsWith(localized("workspace.export.quality.framesDescription")));

    // Anti-aliasing toggles without synchronising.
    const bool before = configuration.antialiasing();
    for (QWidget* item : settings.secondaryOptions().items()) {
        if (item->objectName() == QStringLiteral("workspace.export.antialiasing")) {
            static_cast<QAbstractButton*>(item)->click();
            static_cast<QAbstractButton*>(item)->click();
        }
    }
    EXPECT_EQ(configuration.antialiasing(), before);
}

TEST_F(WorkspaceRenderPanelsTest, SizeSettingsShowFixedAndCustomSizes) {
    model->presentExport();
    auto& configuration = model->configuration();
    WorkspaceRenderCanvasSettings canvas(*model,
                                         render::ListRenderOutputPresetsUseCase().execute());
    // A preset of fixed size: the text gives 1,080 by 1,920 with grouped digits, joined with the
    // multiplication sign. The expected strings spell both characters as escapes.
    configuration.setPreset(WorkspaceRenderPreset::tikTok);
    canvas.refresh();
    EXPECT_EQ(canvas.fixedPresetText(), localized("workspace.export.fixedPreset") +
                                            QStringLiteral(" \u00B7 1,080 \u00D7 1,920"));
    EXPECT_TRUE(canvas.detailText().startsWith(QStringLiteral("1,080 \u00D7 1,920")));

    configuration.setPreset(WorkspaceRenderPreset::custom);
    canvas.refresh();
    QTest::keyClicks(&canvas.customWidthField(), QString());
    canvas.customWidthField().clear();
    QTest::keyClicks(&canvas.customWidthField(), QStringLiteral("10000"));
    // A size that is too large is still taken over as typed, and the detail line reports that it
    // cannot be used. The field thus does not change the number under the person's hands.
    EXPECT_EQ(configuration.customWidth(), 10000);
    EXPECT_TRUE(canvas.detailText().endsWith(localized("workspace.export.selectionUnavailable")));
    QTest::keyClicks(&canvas.customWidthField(), QStringLiteral("x"));
    EXPECT_EQ(configuration.customWidth(), 10000) << "text that does not parse changes nothing";

    configuration.setPreset(WorkspaceRenderPreset::movie2391);
    // The refresh rebuilds the strip of resolutions for the wide preset, for which 8K is not
    // offered.
    canvas.refresh();
    EXPECT_FALSE(buttonTitles(canvas.resolutionStrip()).contains("8K"));
}

TEST_F(WorkspaceRenderPanelsTest, FrameRateHelpAndSelection) {
    struct Case {
        double rate;
        const char* key;
    };
    // The cases fit a rule that goes by the nearest whole rate: 23.976 counts as 24, 29.97 and
    // 30.4 as 30, 59.94 as 60. The rates 25 and 50 have no text of their own and get the general
    // one.
    for (const Case c : {Case{23.976, "workspace.export.frameRate.24Help"},
                         Case{29.97, "workspace.export.frameRate.30Help"},
                         Case{30.4, "workspace.export.frameRate.30Help"},
                         Case{59.94, "workspace.export.frameRate.60Help"},
                         Case{120, "workspace.export.frameRate.120Help"},
                         Case{25, "workspace.export.frameRate.genericHelp"},
                         Case{50, "workspace.export.frameRate.genericHelp"}}) {
        EXPECT_EQ(WorkspaceRenderFrameRatePresentation::help(c.rate), localized(c.key)) << c.rate;
    }
    WorkspaceRenderFrameRateChoiceStrip strip;
    std::vector<double> chosen;
    // The current rate differs from 30 by 0.0005 and must still select the button for 30, so the
    // strip compares with a tolerance. An exact comparison would leave no button selected.
    strip.setState({24, 30, 60, 120}, 30.0005, [&](double rate) { chosen.push_back(rate); });
    ASSERT_EQ(strip.buttons().size(), 4u);
    EXPECT_TRUE(strip.buttons()[1]->isSelected());
    EXPECT_FALSE(strip.buttons()[0]->isSelected());
    strip.buttons()[2]->click();
    // The callback gets the rate of the button, 60, once for one click. It is the number from the
    // list and not one read back from the title.
    EXPECT_EQ(chosen, std::vector<double>{60});
    // No rates and no callback: the strip drops its buttons but keeps its height of 38, so the
    // panel around it does not jump when the rates go away.
    strip.setState({}, 30, nullptr);
    EXPECT_TRUE(strip.buttons().empty());
    EXPECT_EQ(strip.height(), 38);
}

TEST_F(WorkspaceRenderPanelsTest, SuccessDetails) {
    using render::RenderOutputKind;
    render::RenderSceneOutputSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.frameRate = 30;
    settings.stillImageFormat = RenderStillImageFormat::jpg;
    // The fields are the path, the size in bytes, the number of items, the definition and the
    // duration in seconds. The path lies under the home folder of whoever runs the test, which the
    // folder shown below shortens to a tilde.
    WorkspaceRenderModel::CompletedExport still{
        QDir::homePath().toStdString() + "/Movies/Demo.jpg", 284913, 1,
        render::RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::image, 1, settings), 10};
    auto details = WorkspaceRenderSuccessView::details(still);
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[0].value, "JPG");
    EXPECT_EQ(details[1].value, QStringLiteral("1,920 \u00D7 1,080"));
    // Sizes are counted in thousands: 284,913 bytes are 284.9 KB and read as 285. Counting in
    // steps of 1024 would give 278.
    EXPECT_EQ(details[2].value, "285 KB");
    EXPECT_EQ(WorkspaceRenderSuccessView::destinationFolder(still.outputURL), "~/Movies");

    settings.movieContainer = render::RenderMovieContainer::mp4;
    WorkspaceRenderModel::CompletedExport movie{
        "/media/volume/Demo.mp4", 5'000'000, 1,
        render::RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::movie, std::nullopt,
                                                     settings),
        10};
    details = WorkspaceRenderSuccessView::details(movie);
    // A movie has one row more than a still, its duration, in last place. The same 10 seconds were
    // given for the still above, which does not show them.
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[0].value, QStringLiteral("MP4 \u00B7 H264"));
    EXPECT_EQ(details[1].value, QStringLiteral("1,920 \u00D7 1,080 \u00B7 30 fps"));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    // The details are made anew at this call, so the unit of the frame rate follows the language
    // current now. Details made earlier are not expected to change.
    EXPECT_TRUE(WorkspaceRenderSuccessView::details(movie)[1].value.endsWith(
        QStringLiteral("30 \u5E27/\u79D2")));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(details[3].value, "0:10.00");
    // A folder outside the home folder is shown as it is, without a tilde.
    EXPECT_EQ(WorkspaceRenderSuccessView::destinationFolder(movie.outputURL), "/media/volume");

    WorkspaceRenderModel::CompletedExport frames{
        "/tmp/Demo Frames", 9000, 300,
        render::RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::imageSequence, std::nullopt,
                                                     settings),
        10};
    details = WorkspaceRenderSuccessView::details(frames);
    ASSERT_EQ(details.size(), 5u);
    // The settings still name JPG for stills, yet the row says PNG: an image sequence does not
    // follow the format chosen for a single image.
    EXPECT_EQ(details[0].value,
              QStringLiteral("PNG \u00B7 ") + localized("workspace.export.format.frames"));
    EXPECT_EQ(details[4].id, "items");
    // The fifth row, found only for a sequence, counts the files: 10 seconds at 30 frames a second
    // make 300.
    EXPECT_EQ(details[4].value, "300");
}

TEST_F(WorkspaceRenderPanelsTest, ToolbarControlShowsTheRun) {
    WorkspaceRenderToolbarControl control(*model);
    EXPECT_TRUE(control.isEnabled());
    EXPECT_EQ(control.label().height, 36);
    EXPECT_EQ(control.label().horizontalPadding, 14);
    EXPECT_EQ(control.label().cornerRadius, 6);
    EXPECT_EQ(control.sizeHint().height(), 36);
    EXPECT_TRUE(control.accessibilityValue().isEmpty());
    control.click();
    EXPECT_TRUE(model->isExportPresented());
    settle();
    // The control is disabled while the popover is presented and enabled again after it closes.
    // Both follow the model at a later turn, hence the settle before each check.
    EXPECT_FALSE(control.isEnabled());
    model->dismissExport();
    settle();
    EXPECT_TRUE(control.isEnabled());

    // Set before the start, so the first status the model reads is already the one with 0.999. The
    // state has to be running, or the job would count as ended.
    jobs.nextStatus = render::RenderOutputJobStatusV2{};
    jobs.nextStatus->state = render::RenderOutputJobStateV2::running;
    jobs.nextStatus->phase = render::RenderOutputJobPhaseV2::encoding;
    jobs.nextStatus->progress = 0.999;
    model->start({WorkspaceRenderMode::movie, std::nullopt, folder.path() / "a.mov",
                  model->configuration().settings(false)},
                 false);
    // Read in the same turn as the start, without a settle: the control must already be disabled
    // and say 0%, before any status of the job has been read.
    EXPECT_FALSE(control.isEnabled());
    EXPECT_EQ(control.accessibilityValue(), "0%");
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 0.999; }));
    // The percentage is cut and not rounded, so a run at 0.999 does not claim 100% while it is
    // still going on.
    EXPECT_EQ(control.accessibilityValue(), "99%");
    // The scripted job does not stop by itself. It has to report the cancelled state, or
    // isRendering() would go on reading as true after cancelExport and the wait below would run
    // out.
    jobs.nextStatus->state = render::RenderOutputJobStateV2::cancelled;
    model->cancelExport();
    ASSERT_TRUE(waitUntil([&] { return !model->isRendering(); }));

    // The control stays clickable over a workspace that is not stable. The click then presents
    // nothing and leaves a failure in the model to be shown.
    workspace.stable = false;
    control.click();
    EXPECT_FALSE(model->isExportPresented());
    EXPECT_TRUE(model->failure().has_value());
}

TEST_F(WorkspaceRenderPanelsTest, QuickPanelStatusAndPreview) {
    model->presentExport();
    WorkspaceRenderQuickPanel panel(*model, [] {});
    panel.show();
    settle();
    // First opening: the canvas target, its one layout, the three clarities.
    EXPECT_EQ(buttonTitles(panel.layoutStrip()).size(), 1);
    EXPECT_EQ(buttonTitles(panel.clarityStrip()).size(), 3);
    EXPECT_EQ(panel.deliveryBadgeTitle(), localized("workspace.export.delivery.recommended"));
    EXPECT_EQ(panel.deliveryStatusSymbol(), "clock");
    EXPECT_EQ(model->deliveryTechnicalSummary(),
              QStringLiteral("MP4 \u00B7 H264 \u00B7 3,840 \u00D7 2,160 \u00B7 30 FPS"));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_TRUE(model->deliveryTechnicalSummary().endsWith(QStringLiteral("30 \u5E27/\u79D2")));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    ASSERT_TRUE(waitUntil([&] { return model->deliveryPreviewURL().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return panel.preview().canDisplayPreviewImage(); }));
    EXPECT_TRUE(panel.preview().isDisplayedPreviewCurrent());
    // A still of 16:9 in an area of 320 by 160 is limited by the height: 160 * 16 / 9 is about
    // 284.4, which is less than 320. The second case has no width at all and gives an empty size,
    // without a division by zero.
    EXPECT_EQ(panel.preview().fittedSize({320, 160}), QSizeF(160 * 16.0 / 9.0, 160));
    EXPECT_EQ(panel.preview().fittedSize({0, 100}), QSizeF(0, 0));

    // A social post has three layouts; a 16:9 still is hidden at once for a 4:5 layout.
    model->selectDeliveryTarget(render::RenderDeliveryTargetID::socialPost);
    settle();
    EXPECT_EQ(buttonTitles(panel.layoutStrip()).size(), 3);
    EXPECT_FALSE(panel.preview().canDisplayPreviewImage());

    // Settings changed by hand are custom settings, shown as a warning.
    model->configuration().setMovieCodec(RenderMovieCodec::hevc);
    settle();
    EXPECT_EQ(panel.deliveryBadgeTitle(), localized("workspace.export.delivery.customSettings"));
    EXPECT_TRUE(panel.deliveryStatusIsWarning());
    EXPECT_EQ(panel.deliveryStatusSymbol(), "exclamationmark.triangle.fill");
    EXPECT_FALSE(panel.footer().exportButton().isEnabled());
}

// The sentences about a missing or changed copy read whole in the status's two lines, in both
// languages, with a shipped device's title or a file's name in them.
TEST_F(WorkspaceRenderPanelsTest, MissingMediaSentencesReadWholeInTheStatusLines) {
    model->presentExport();
    WorkspaceRenderQuickPanel panel(*model, [] {});
    panel.show();
    WorkspaceExportElidedLabel& status = panel.statusLabel();
    // Whether a text is cut depends on the width of the label, so the layout must have given it
    // one first. Before that even a short sentence could read as truncated.
    ASSERT_TRUE(waitUntil([&] { return status.width() > 100; }));
    auto& localization = widgets::Localization::shared();
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        localization.setLanguage(language);
        const QString device = widgets::localizedDevice("mirel.tablet.eleven", "");
        ASSERT_FALSE(device.isEmpty());
        const QStringList sentences{
            localized("workspace.export.missing.screen"),
            localized("workspace.export.missing.screenOfDevice", {{"device", device}}),
            localized("workspace.export.missing.background"),
            localized("workspace.export.missing.environment"),
            localized("workspace.export.missing.audio", {{"file", "Launch Theme.m4a"}}),
            localized("workspace.export.missing.checking")};
        for (const QString& sentence : sentences) {
            // The sentence is put straight into the label, so the test needs no workspace in which
            // such a file is really missing. It does not run the event loop between the sentences,
            // so the panel has no turn in which to set its own text.
            status.setText(sentence);
            EXPECT_FALSE(status.isTruncated()) << sentence.toStdString();
        }
    }
    localization.setLanguage(widgets::InterfaceLanguage::english);
    // A sentence longer than the two lines is one the label cuts.
    status.setText(QString("word ").repeated(60));
    EXPECT_TRUE(status.isTruncated());
}

// The targets, clarities and layouts of the quick level, read from the delivery catalog, follow a
// live language switch, with the panel open and when it opens again.
TEST_F(WorkspaceRenderPanelsTest, QuickPanelChoicesFollowALiveLanguageSwitch) {
    model->presentExport();
    model->selectDeliveryTarget(render::RenderDeliveryTargetID::socialPost);
    WorkspaceRenderQuickPanel panel(*model, [] {});
    panel.show();
    settle();
    // A function and not a stored string, so the expected title is looked up in the language that
    // is current at each comparison.
    const auto target = [] {
        return localized("render.output.workspace.export.delivery.target.social_post");
    };
    // Returns the visible title together with the accessible name, so a switch that changed only
    // one of them is noticed. With no selected target both are empty, which does not equal the
    // expected pair.
    const auto selectedTitle = [&panel] {
        for (QWidget* item : panel.targetStrip().items()) {
            if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item);
                button != nullptr && button->isSelected()) {
                return std::pair(button->text(), button->accessibleName());
            }
        }
        return std::pair(QString(), QString());
    };
    EXPECT_EQ(selectedTitle(), std::pair(target(), target()));
    const QStringList englishLayouts = buttonTitles(panel.layoutStrip());
    const QString englishHint = panel.clarityStrip().items().front()->toolTip();
    for (const auto language :
         {widgets::InterfaceLanguage::simplifiedChinese, widgets::InterfaceLanguage::english}) {
        widgets::Localization::shared().setLanguage(language);
        settle();
        EXPECT_EQ(selectedTitle(), std::pair(target(), target()));
        // Tests both directions in one line: in Chinese the titles must differ from the English
        // ones kept above, and after the return to English they must be equal to them again.
        EXPECT_EQ(buttonTitles(panel.layoutStrip()) == englishLayouts,
                  language == widgets::InterfaceLanguage::english);
        EXPECT_EQ(panel.clarityStrip().items().front()->toolTip() == englishHint,
                  language == widgets::InterfaceLanguage::english);
        // A panel made after the switch is the measure for the one that was open during it. If the
        // open one had kept a title, the two lists would differ.
        WorkspaceRenderQuickPanel reopened(*model, [] {});
        EXPECT_EQ(buttonTitles(reopened.targetStrip()), buttonTitles(panel.targetStrip()));
    }
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A still of a transparent background shows the canvas's checkerboard (white with 8 % dark
// cells), not the black letterbox behind it.
TEST_F(WorkspaceRenderPanelsTest, ATransparentPreviewStillShowsTheCheckerboard) {
    // Has to be set before the model is built anew, which takes its operations from
    // jobs.dependencies().
    jobs.transparentPreview = true;
    model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(), nullptr,
                                                   nullptr);
    model->presentExport();
    WorkspaceRenderQuickPanel panel(*model, [] {});
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.preview().canDisplayPreviewImage(); }));
    const QImage shot = panel.preview().grab().toImage();
    // The row of 28 pixels begins 14 to the left of the middle, at three fifths of the height. It
    // is meant to be long enough to cross cells of both kinds.
    const QPoint centre(shot.width() / 2 - 14, shot.height() * 3 / 5);
    int light = 0;
    for (int dx = 0; dx < 28; ++dx) {
        const QColor pixel = shot.pixelColor(centre + QPoint(dx, 0));
        // White is 255, and 8 % of black over it gives about 235, so both kinds of cell pass 200
        // while the black letterbox would be 0. The limit of 250 below separates the two kinds.
        EXPECT_GT(pixel.lightness(), 200) << "at " << dx;
        light += pixel.lightness() > 250 ? 1 : 0;
    }
    EXPECT_GT(light, 0) << "white cells";
    EXPECT_LT(light, 28) << "darkened cells";
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A ProRes movie's estimate starts from the fixed factor and then follows one encoded frame of
// the preview still (a flat colour here, far smaller than the factor says).
TEST_F(WorkspaceRenderPanelsTest, AProResEstimateFollowsOneEncodedFrame) {
    model->presentExport();
    auto& configuration = model->configuration();
    configuration.setMovieCodec(RenderMovieCodec::proRes4444);
    model->synchronizeConfiguration();
    const auto settings = configuration.settings(false);
    // The number of frames can be absent, so it is asserted before it is used. It comes from the
    // frame rate of the settings and the duration of the canvas.
    const auto frames = settings.frameCount(workspace.document.canvas.duration);
    ASSERT_TRUE(frames);
    // The cast comes first, so the whole product is computed in double and cannot overflow an int.
    // A movie of 1920 by 1080 with 300 frames gives 622,080,000.
    const double pixelFrames = static_cast<double>(settings.width) * settings.height * *frames;
    // Read in the same turn as the change of codec, before a measurement could have been
    // delivered, so this is still the fixed factor. For the 622,080,000 above it would give
    // 149,299,200 bytes.
    EXPECT_EQ(
        model->estimatedOutputBytes(),
        std::optional<std::int64_t>(static_cast<std::int64_t>(std::ceil(pixelFrames * 0.24))));

    ASSERT_TRUE(waitUntil([&] { return model->measuredProResBytesPerPixel().has_value(); }));
    const double measured = *model->measuredProResBytesPerPixel();
    EXPECT_GT(measured, 0);
    // Less than half the fixed factor, 0.12 bytes a pixel. The flat picture compresses well, so a
    // value near 0.24 would point to the factor having been kept.
    EXPECT_LT(measured, 0.24 / 2);
    EXPECT_EQ(
        model->estimatedOutputBytes(),
        std::optional<std::int64_t>(static_cast<std::int64_t>(std::ceil(pixelFrames * measured))));

    // Another size is measured again; H.264 shows no estimate at all.
    configuration.setPreset(render::WorkspaceRenderPreset::square);
    model->synchronizeConfiguration();
    // The old measurement must be gone as soon as the size changes, without waiting. Otherwise the
    // estimate for the square movie would rest on a frame of another size.
    EXPECT_FALSE(model->measuredProResBytesPerPixel());
    configuration.setMovieCodec(RenderMovieCodec::h264);
    EXPECT_FALSE(model->estimatedOutputBytes());
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// At rest, an item that an edge of a scrolling strip would cut is masked out whole: what shows
// of it beside the chevron is nothing, while the items before it show in full.
TEST_F(WorkspaceRenderPanelsTest, AScrollingStripShowsNoItemCutAtItsEdge) {
    QWidget holder;
    holder.resize(300, 40);
    auto* row = new WorkspaceExportScrollingRow(8, &holder);
    row->setGeometry(0, 0, 300, 40);
    // With a gap of 8 the items begin at 0, 118, 236, 354 and 472, and the last ends at 582. In
    // 300 pixels the first two fit and the third, which would end at 346, is the one the edge
    // cuts.
    for (int index = 0; index < 5; ++index) {
        auto* item = new QWidget;
        item->setFixedSize(110, 30);
        // Each item fills itself with plain red, so a pixel of the picture tells directly whether
        // an item shows at that place.
        item->setAutoFillBackground(true);
        QPalette palette = item->palette();
        palette.setColor(QPalette::Window, Qt::red);
        item->setPalette(palette);
        row->addItem(item);
    }
    holder.show();
    settle();
    ASSERT_TRUE(row->fadesTrailingEdge());
    const QImage shot = row->grab().toImage();
    const auto redAt = [&](int x) {
        const QColor pixel = shot.pixelColor(x, 20);
        // Asks for full opacity as well as red, so a pixel faded by the mask does not count as
        // shown.
        return pixel.red() > 200 && pixel.alpha() == 255;
    };
    EXPECT_TRUE(redAt(5)) << "the first item shows, undimmed";
    EXPECT_TRUE(redAt(100)) << "the first item shows to its end";
    // The third item starts at 236 and would be cut by the chevron (the last 24 pixels).
    for (int x = 240; x < 270; ++x) {
        EXPECT_FALSE(redAt(x)) << "at " << x;
    }
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A ProRes movie's size comes from one frame encoded at the movie's own size, and follows the
// size, the frame rate and the background when they change.
TEST_F(WorkspaceRenderPanelsTest, AProResEstimateFollowsTheConfiguredMovie) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        // The workspace and the scripted preview are set alike, and before the model is made, so
        // the frame that is encoded has the same background as the settings it is measured for.
        workspace.setTransparentBackground(transparent);
        jobs.transparentPreview = transparent;
        model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(),
                                                       nullptr, nullptr);
        model->presentExport();
        auto& configuration = model->configuration();
        configuration.setMode(WorkspaceRenderMode::movie);
        configuration.setMovieCodec(render::RenderMovieCodec::proRes4444);
        configuration.setFrameRate(30);
        model->synchronizeConfiguration();
        // The estimate from the fixed factor, taken for the same settings as the model's. The
        // model starts from this value, so a different one shows that a measurement has come in.
        const auto fixed = render::RenderOutputSizeEstimator::estimatedByteCount(
            render::RenderOutputKind::movie, configuration.settings(transparent),
            workspace.document.canvas.duration, transparent);
        ASSERT_TRUE(waitUntil([&] { return model->estimatedOutputBytes() != fixed; }));
        const std::int64_t at30 = *model->estimatedOutputBytes();
        configuration.setFrameRate(60);
        model->synchronizeConfiguration();
        ASSERT_TRUE(waitUntil([&] {
            const auto bytes = model->estimatedOutputBytes();
            // Twice the frames should give about twice the bytes, so the ratio must lie within
            // 0.05 of 2. The tolerance leaves room for rounding and for a frame measured anew.
            return bytes && std::abs(static_cast<double>(*bytes) / at30 - 2) < 0.05;
        }));
        const std::int64_t at60 = *model->estimatedOutputBytes();
        configuration.setResolution(render::WorkspaceRenderResolution::p720);
        model->synchronizeConfiguration();
        ASSERT_TRUE(waitUntil([&] {
            const auto bytes = model->estimatedOutputBytes();
            // Compared with the value at 60 frames a second, since only the size has changed after
            // it. The first estimate is ruled out as well, so falling back to it is not taken for
            // the smaller movie.
            return bytes && *bytes < at60 && *bytes != fixed;
        }));
    }
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A clarity clicked in the popover is the one its next openings in the same window show and
// export, for a canvas of any shape, and so is a resolution clicked at the advanced level.
TEST_F(WorkspaceRenderPanelsTest, TheSizeClickedStaysChosenAtTheNextOpening) {
    for (const auto& [width, height] :
         {std::pair{1920, 1080}, std::pair{1600, 1000}, std::pair{1080, 1920}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        workspace.document = FakeWorkspace::makeDocument(width, height);
        // The document was replaced, so the model is made anew over it. The popover of the round
        // before is a local of the loop and is already gone when this assignment destroys its
        // model.
        model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(),
                                                       nullptr, nullptr);
        WorkspaceRenderPresentation presentation(*model, nullptr);
        presentation.resize(1328, 866);
        presentation.show();
        // Waits between closing and opening for the fresh card to be readied, so this is the
        // ordinary way to open again. Opening in the same turn as the closing has its own test
        // above.
        const auto reopen = [&] {
            model->dismissExport();
            ASSERT_TRUE(waitUntil([&] {
                const auto cards = presentation.findChildren<WorkspaceRenderPanel*>();
                return cards.size() == 1 && !cards.front()->isVisible();
            }));
            model->presentExport();
            settle();
            ASSERT_NE(presentation.panel(), nullptr);
        };
        // Gives the object name of the selected button, which is the identifier of the clarity and
        // stays the same in both languages. It is empty when nothing is selected.
        const auto selectedClarity = [&] {
            for (QWidget* item : presentation.panel()->quickPanel()->clarityStrip().items()) {
                if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item);
                    button != nullptr && button->isSelected()) {
                    return button->objectName().toStdString();
                }
            }
            return std::string();
        };
        model->presentExport();
        settle();
        ASSERT_NE(presentation.panel(), nullptr);
        ASSERT_NE(presentation.panel()->quickPanel(), nullptr);
        const render::WorkspaceRenderSize first = model->configuration().size();
        const QString hd = QString::fromUtf8(
            render::toString(render::RenderDeliveryClarityID::highDefinition1080p).data());
        auto* button = presentation.panel()
                           ->quickPanel()
                           ->clarityStrip()
                           .findChild<WorkspaceExportChoiceButton*>(hd);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        const render::WorkspaceRenderSize chosen = model->configuration().size();
        // The click must really have changed the size. If the popover had opened at 1080p already,
        // finding it there again later would prove nothing about remembering.
        ASSERT_NE(chosen, first);
        ASSERT_EQ(selectedClarity(), hd.toStdString());
        // Two openings in a row, because a choice could survive the first and be replaced by the
        // suggested one at the second.
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            ASSERT_NE(presentation.panel()->quickPanel(), nullptr);
            EXPECT_EQ(selectedClarity(), hd.toStdString());
            EXPECT_EQ(model->configuration().size(), chosen);
        }
        // The second part expects 1280 by 720, the shape of the 1920 by 1080 canvas. The other
        // canvases would lead to other sizes, so they stop here.
        if (width != 1920) {
            continue;
        }
        // A resolution clicked at the advanced level.
        presentation.panel()->quickPanel()->footer().switchButton().click();
        settle();
        ASSERT_NE(presentation.panel()->advancedPanel(), nullptr);
        auto* p720 = presentation.panel()->advancedPanel()->findChild<WorkspaceExportChoiceButton*>(
            QString::fromUtf8(render::toString(render::WorkspaceRenderResolution::p720).data()));
        ASSERT_NE(p720, nullptr);
        QTest::mouseClick(p720, Qt::LeftButton);
        settle();
        ASSERT_EQ(model->configuration().size(), (render::WorkspaceRenderSize{1280, 720}));
        // The new size replaces the clarity chosen before it: the popover opens again with 1280 by
        // 720 and not with the size kept in `chosen`.
        reopen();
        EXPECT_EQ(model->configuration().size(), (render::WorkspaceRenderSize{1280, 720}));
    }
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// Nothing a reader meets in the export popover is nameless or English in Chinese: the quick
// level, the advanced level for a movie, an image sequence, a still and a web animation, the
// progress page and the success page.
TEST_F(WorkspaceRenderPanelsTest, EveryElementOfThePopoverIsNamedInBothLanguages) {
    model->presentExport();
    WorkspaceRenderPresentation presentation(*model, nullptr);
    presentation.resize(1328, 866);
    presentation.show();
    settle();
    ASSERT_NE(presentation.panel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return model->canContinue(); }));
    // `atLeast` is the number of elements the walk has to meet, so a page that is empty or not yet
    // built does not pass for want of faults. The progress and success pages hold fewer elements,
    // so 6 and 10 are passed for them.
    const auto expectNamed = [&](const char* state, std::size_t atLeast = 20) {
        SCOPED_TRACE(state);
        settle();
        // Reports each fault as a failure of its own and goes on, so one run lists what is wrong
        // on all the pages.
        for (const std::string& fault : mirel::testing::accessibleNameFaults(presentation, atLeast))
            ADD_FAILURE() << fault;
    };
    expectNamed("quick");
    presentation.panel()->setLevel(WorkspaceRenderPanelLevel::advanced);
    ASSERT_NE(presentation.panel()->advancedPanel(), nullptr);
    expectNamed("advanced movie");
    presentation.panel()->advancedPanel()->chooseFormat(WorkspaceRenderMode::imageSequence,
                                                        std::nullopt);
    expectNamed("advanced image sequence");
    presentation.panel()->advancedPanel()->chooseFormat(WorkspaceRenderMode::image, std::nullopt);
    expectNamed("advanced still");
    presentation.panel()->advancedPanel()->chooseFormat(WorkspaceRenderMode::web, std::nullopt);
    expectNamed("advanced web animation");

    const fs::path output = folder.path() / "Demo.mov";
    // The job is a movie while the configuration was left on a web animation. The pages that
    // follow need just a job that runs and then ends.
    WorkspaceRenderModel::PendingExport pending{WorkspaceRenderMode::movie, std::nullopt, output,
                                                model->configuration().settings(false)};
    model->start(pending, false);
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 0.125; }));
    settle();
    ASSERT_NE(presentation.progressView(), nullptr);
    expectNamed("progress", 6);

    jobs.nextStatus = succeededMovie(output, pending);
    ASSERT_TRUE(waitUntil([&] { return model->completedExport().has_value(); }));
    settle();
    ASSERT_NE(presentation.successView(), nullptr);
    expectNamed("success", 10);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A change of interface language while the card shows makes its page anew with the focus on the
// control the person was on (not the page's first), a field keeping its caret where it was;
// with the focus outside the card, the focus stays where it is.
TEST_F(WorkspaceRenderPanelsTest, AChangeOfLanguageKeepsTheFocusOnTheControlThePersonWasOn) {
    widgets::installKeyboardActivation(*qApp);
    auto& strings = widgets::Localization::shared();
    model->presentExport();
    QWidget window;
    window.resize(1328, 900);
    auto* outside = new QLineEdit(&window);
    outside->setGeometry(0, 0, 100, 20);
    // Made after the window, so it is destroyed first and takes itself out of the window's
    // children. In the other order the window would delete an object that lives on the stack. It
    // begins 30 pixels down, clear of the line edit above it.
    WorkspaceRenderPresentation presentation(*model, nullptr, &window);
    presentation.setGeometry(0, 30, 1328, 866);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    WorkspaceRenderPanel* card = presentation.panel();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->quickPanel(), nullptr);
    settle();

    // The frame rates' stop, not the first control.
    QWidget* rate = nullptr;
    // Takes the strip's tab stop, which lies on the chosen rate. The focus is then somewhere in
    // the middle of the page, so falling back to the page's first control can be told from keeping
    // the place.
    for (QWidget* button : card->quickPanel()->frameRateStrip().buttons())
        if (button->focusPolicy() & Qt::TabFocus)
            rate = button;
    ASSERT_NE(rate, nullptr);
    rate->setFocus(Qt::TabFocusReason);
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    settle();
    // The page has been made anew within the same card, so `rate` may no longer be used. The strip
    // is asked for again, and it is enough that the focus lies somewhere in it.
    ASSERT_NE(card->quickPanel(), nullptr);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused != nullptr && card->quickPanel()->frameRateStrip().isAncestorOf(focused))
        << "the focus left the frame rates for "
        << (focused != nullptr ? focused->metaObject()->className() : "nothing");
    strings.setLanguage(widgets::InterfaceLanguage::english);
    settle();

    // A size field mid-edit: the caret stays at the end of what was typed, nothing selected.
    model->configuration().setPreset(WorkspaceRenderPreset::custom);
    card->setLevel(WorkspaceRenderPanelLevel::advanced);
    settle();
    auto* canvas = card->advancedPanel()->findChild<WorkspaceRenderCanvasSettings*>();
    ASSERT_NE(canvas, nullptr);
    QLineEdit* width = &canvas->customWidthField();
    width->setFocus(Qt::OtherFocusReason);
    // Selects the old number so that typing replaces it. Afterwards the field reads 12, with the
    // caret behind the 2 and nothing selected.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("12"));
    ASSERT_EQ(model->configuration().customWidth(), 12);
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    settle();
    // The field of the page before is gone, so the settings and the field are looked up anew. The
    // focus must already be on the new field.
    canvas = card->advancedPanel()->findChild<WorkspaceRenderCanvasSettings*>();
    ASSERT_NE(canvas, nullptr);
    width = &canvas->customWidthField();
    ASSERT_EQ(QApplication::focusWidget(), width);
    // One more digit shows where the caret is: at the end it gives 123. With the whole text
    // selected it would give 3, and with the caret at the start 312.
    QTest::keyClicks(width, QStringLiteral("3"));
    EXPECT_EQ(model->configuration().customWidth(), 123) << "what was typed was replaced";

    // The focus outside the card stays there.
    outside->setFocus(Qt::OtherFocusReason);
    strings.setLanguage(widgets::InterfaceLanguage::english);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), outside);
}

}  // namespace
}  // namespace mirel::workspace

// The render model's life cycle, export run, destination choice and capability rules over
// scripted job operations (the real coordinator runs in WorkspaceRenderModelExportTest).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include <atomic>
#include <deque>
#include <mutex>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceRenderQuickPanel.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"
#include "Scene/Operations/SceneReducerTestSupport.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Export/ExportTestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using render::RenderOutputJobPhaseV2;
using render::RenderOutputJobStateV2;
using render::RenderOutputJobStatusV2;
using scene::ProjectOperationFailure;
using testing::exportPanel::FakeWorkspace;
using testing::exportPanel::RecordingNotifications;
using testing::exportPanel::ScriptedDestinations;
using workspace::testing::spin;
using workspace::testing::waitUntil;
using Code = ProjectOperationFailure::Code;

// Submit and status both answer with this identifier, which makes notification identifiers
// predictable: a completed run gives "export-completed-" followed by it.
constexpr const char* kJobID =
    "job_render_0000000000000000000000000000000000000000000000000000000000000000";

// Job operations answered from a script, on the worker threads like the real ones.
struct ScriptedJobs {
    // Held by the capability, submit, status and cancel operations while they read the script or
    // record a call. The two hold flags are polled outside it, so a held operation does not block
    // the others.
    std::mutex mutex;
    std::deque<RenderOutputJobStatusV2> statuses;
    std::optional<ProjectOperationFailure> submitFailure;
    std::optional<ProjectOperationFailure> registerFailure;
    // Supported unless a test says otherwise, so tests about later steps need not script the
    // check.
    render::RenderOutputCapability capability = render::RenderOutputCapability::supported();
    std::vector<render::SubmitRenderOutputRequest> submitted;
    std::vector<render::CancelRenderOutputJobRequest> cancels;
    std::atomic<int> capabilityChecks{0};
    std::atomic<int> capabilityNice{0};  // the nice value of the thread of the last check
    std::atomic<bool> holdCancel{false};
    std::atomic<bool> holdCapability{false};
    std::optional<ProjectOperationFailure> capabilityFailure;
    // When false, a cancel request is recorded but the status script stays as it was, like a job
    // that does not react.
    std::atomic<bool> cancelEndsJob{true};

    // Builds the bare status; callers add a failure, an artifact or a quality summary where the
    // state calls for one.
    static RenderOutputJobStatusV2 status(RenderOutputJobStateV2 state,
                                          RenderOutputJobPhaseV2 phase, double progress) {
        RenderOutputJobStatusV2 status;
        status.jobID = kJobID;
        status.projectID = "project_export";
        status.state = state;
        status.phase = phase;
        status.progress = progress;
        return status;
    }
    // Fills in everything the model needs to accept a success: a file location and a quality
    // summary. Tests of bad endings start from this answer and spoil one of the two. The 4096
    // bytes come back as the completed export's size.
    static RenderOutputJobStatusV2 succeeded(const fs::path& output) {
        RenderOutputJobStatusV2 answer =
            status(RenderOutputJobStateV2::succeeded, RenderOutputJobPhaseV2::succeeded, 1);
        answer.artifact =
            render::RenderOutputArtifactV2{render::RenderFileURL::fromPath(output), std::nullopt};
        render::RenderOutputQualitySummaryV2 quality;
        quality.validationPassed = true;
        quality.itemCount = 1;
        quality.byteCount = 4096;
        answer.quality = quality;
        return answer;
    }

    // The callbacks capture this object, so it must outlive the model using them; the fixture
    // declares it before the model for that reason.
    WorkspaceRenderDependencies dependencies() {
        WorkspaceRenderDependencies dependencies;
        dependencies.capability = [this](const render::CheckRenderOutputCapabilityRequest& request,
                                         std::stop_token) {
            // Counted before the hold and before a scripted failure, so a test can wait for the
            // count to learn that a worker is inside the check while its answer is still held
            // back.
            ++capabilityChecks;
            // On Linux a thread identifier given to getpriority yields the nice value of that one
            // thread, which here is the worker and not the window thread.
            capabilityNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            while (holdCapability) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::lock_guard lock(mutex);
            if (capabilityFailure) {
                throw *capabilityFailure;
            }
            // Project and revision are echoed from the request, so an answer to an older revision
            // can be told apart after the document has moved on.
            return render::CheckRenderOutputCapabilityResult{request.projectID,
                                                             request.expectedRevision, capability};
        };
        dependencies.submit = [this](const render::SubmitRenderOutputRequest& request,
                                     std::stop_token) {
            std::lock_guard lock(mutex);
            // Recorded before a scripted failure is thrown, so an empty list means that submit was
            // not called at all, not that it was refused.
            submitted.push_back(request);
            if (submitFailure) {
                throw *submitFailure;
            }
            render::RenderOutputJobAcceptedV2 accepted;
            accepted.jobID = kJobID;
            accepted.projectID = request.projectID;
            return accepted;
        };
        dependencies.status = [this](const render::GetRenderOutputJobStatusRequest&,
                                     std::stop_token) {
            std::lock_guard lock(mutex);
            // Without a script the job runs at half progress for as long as it is asked. Tests
            // that cancel rely on this, as the run does not end by itself.
            if (statuses.empty()) {
                return status(RenderOutputJobStateV2::running, RenderOutputJobPhaseV2::encoding,
                              0.5);
            }
            RenderOutputJobStatusV2 next = statuses.front();
            // The last status is kept and repeated, so polling past the end still sees the final
            // state. With queued, running and succeeded, the third question and every later one
            // get succeeded.
            if (statuses.size() > 1) {
                statuses.pop_front();
            }
            return next;
        };
        dependencies.cancel = [this](const render::CancelRenderOutputJobRequest& request) {
            while (holdCancel) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::lock_guard lock(mutex);
            cancels.push_back(request);
            // Replacing the whole script makes the next status question see the cancelled state,
            // whatever was still queued.
            if (cancelEndsJob)
                statuses = {status(RenderOutputJobStateV2::cancelled,
                                   RenderOutputJobPhaseV2::cancelled, 0.5)};
            render::CancelRenderOutputJobResult result;
            result.jobID = request.jobID;
            return result;
        };
        dependencies.registerDestination = [this](const fs::path&) -> std::string {
            // Registration comes before submission, so a failure here ends the run with no job
            // made.
            if (registerFailure) {
                throw *registerFailure;
            }
            return "output_ref_test";
        };
        return dependencies;
    }
};

class WorkspaceRenderModelTest : public ::testing::Test {
protected:
    // The document is set before the model is built on it. The language is state shared by the
    // whole process, so it is set to English for each test, even after one that ended early in
    // another language.
    WorkspaceRenderModelTest() {
        workspace.document = FakeWorkspace::makeDocument();
        support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
        model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(),
                                                       &notifications, &destinations);
    }

    // A movie export whose destination was already chosen, so tests can call start without going
    // through the check and the dialog. The settings are taken from the model at the time of the
    // call.
    WorkspaceRenderModel::PendingExport moviePending() const {
        WorkspaceRenderModel::PendingExport pending;
        pending.mode = WorkspaceRenderMode::movie;
        pending.destinationURL = folder.path() / "Demo.mov";
        pending.settings = model->configuration().settings(false);
        return pending;
    }

    // Asks for both the flag to be down and the task to be released, so that a test goes on when
    // the run has been fully put away.
    bool idle() const { return !model->isRendering() && !model->activeTask(); }

    mirel::testing::TemporaryDirectory folder;
    FakeWorkspace workspace;
    ScriptedJobs jobs;
    RecordingNotifications notifications;
    ScriptedDestinations destinations;
    // Declared last so that it is destroyed first, while the jobs, workspace and fakes it points
    // to still exist.
    std::unique_ptr<WorkspaceRenderModel> model;
};

TEST_F(WorkspaceRenderModelTest, PresentingOnABusyWorkspaceOnlySetsTheBusyFailure) {
    // An unstable workspace is one in the middle of a change. Presenting must then leave the panel
    // closed and the delivery session untouched, so that a later opening still starts afresh.
    workspace.stable = false;
    model->presentExport();
    EXPECT_FALSE(model->isExportPresented());
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, Code::revisionConflict);
    EXPECT_FALSE(model->hasInitializedDeliverySession());
}

TEST_F(WorkspaceRenderModelTest, PlayheadIsClampedToTheCanvas) {
    struct Case {
        double time;
        double expected;
    };
    // The canvas lasts 10 s, so 65.5 comes down to 10 and -1 goes up to 0. Infinity gives 0 and
    // not 10: values that are not finite are treated as no position and not as a late one.
    for (const Case c :
         {Case{-1, 0}, Case{std::nan(""), 0}, Case{INFINITY, 0}, Case{2.5, 2.5}, Case{65.5, 10}}) {
        workspace.playhead = c.time;
        EXPECT_EQ(model->currentPlayheadTime(), c.expected) << c.time;
    }
}

TEST_F(WorkspaceRenderModelTest, ARunningJobIsMirroredThenCompletedWithOneNotification) {
    const fs::path output = folder.path() / "Demo.mov";
    // One status for each poll, with the success last. The list passes through queued, encoding
    // and committing so that each step has to show up in the model.
    jobs.statuses = {
        ScriptedJobs::status(RenderOutputJobStateV2::queued, RenderOutputJobPhaseV2::preparing, 0),
        ScriptedJobs::status(RenderOutputJobStateV2::running, RenderOutputJobPhaseV2::encoding,
                             0.4),
        ScriptedJobs::status(RenderOutputJobStateV2::running, RenderOutputJobPhaseV2::committing,
                             0.99),
        ScriptedJobs::succeeded(output)};
    std::vector<double> progress;
    // The signal may fire several times for one progress value, so a value is noted just when it
    // differs from the last. That leaves 0, 0.4, 0.99, 1, whatever else changed in between.
    QObject::connect(model.get(), &WorkspaceRenderModel::changed, [&] {
        if (progress.empty() || progress.back() != model->progress()) {
            progress.push_back(model->progress());
        }
    });
    model->start(moviePending(), false);
    // Start marks the model as rendering before it returns; no event loop has run yet at this
    // point.
    EXPECT_TRUE(model->isRendering());
    ASSERT_TRUE(model->activeRequestID());
    // "request_render_" is 15 characters and a UUID with its hyphens is 36, which makes 51.
    EXPECT_EQ(model->activeRequestID()->size(), 51u);
    // rfind with position 0 can match only at the very beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(model->activeRequestID()->rfind("request_render_", 0), 0u);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));

    ASSERT_TRUE(model->completedExport());
    EXPECT_EQ(model->completedExport()->outputURL, output);
    EXPECT_EQ(model->completedExport()->byteCount, 4096);
    EXPECT_EQ(model->completedExport()->durationSeconds, 10);
    // The panel was not opened in this test, so a success brings it up by itself to show the
    // result.
    EXPECT_TRUE(model->isExportPresented());
    EXPECT_EQ(model->progress(), 1);
    EXPECT_EQ(model->phase(), RenderOutputJobPhaseV2::succeeded);
    EXPECT_EQ(progress, (std::vector<double>{0, 0.4, 0.99, 1}));
    ASSERT_EQ(notifications.requests.size(), 1u);
    const auto& notification = notifications.requests.front();
    EXPECT_EQ(notification.notificationID, std::string("export-completed-") + kJobID);
    EXPECT_EQ(notification.kind, "export_completed");
    EXPECT_EQ(notification.title, "Export complete");
    EXPECT_EQ(notification.body, "Demo was exported as Demo.mov.");
    EXPECT_EQ(notification.destination.kind, SystemNotificationDestination::Kind::revealFile);
    EXPECT_EQ(notification.destination.file, output);
    ASSERT_EQ(jobs.submitted.size(), 1u);
    // The revision is that of the workspace document at the start, which lets the job side refuse
    // an export of a project edited since.
    EXPECT_EQ(jobs.submitted.front().expectedRevision, 3);
    // The false says that replacing an existing file was not confirmed; the overwrite test expects
    // true in the same place.
    EXPECT_EQ(jobs.submitted.front().destination,
              render::RenderOutputDestinationIntentV2::authorized("output_ref_test", false));
}

TEST_F(WorkspaceRenderModelTest, ChineseNotificationTexts) {
    // Set before the run because the texts are made when it ends, inside the wait below.
    support::InterfaceLanguage::setCurrentLocaleIdentifier("zh-Hans");
    jobs.statuses = {ScriptedJobs::succeeded(folder.path() / "Demo.mov")};
    model->start(moviePending(), false);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // Put back as soon as the run is over, before the checks, so that a failing ASSERT does not
    // leave the language changed.
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    ASSERT_EQ(notifications.requests.size(), 1u);
    EXPECT_EQ(notifications.requests.front().title, "导出完成");
    EXPECT_EQ(notifications.requests.front().body, "“Demo”已导出为 Demo.mov。");

    notifications.requests.clear();
    RenderOutputJobStatusV2 failed =
        ScriptedJobs::status(RenderOutputJobStateV2::failed, RenderOutputJobPhaseV2::failed, 0.3);
    // The failure's own message goes into the notification body as it stands; the title is the
    // part that follows the language.
    failed.failure = ProjectOperationFailure(Code::persistenceFailed, "磁盘已满", true, true);
    jobs.statuses = {failed};
    support::InterfaceLanguage::setCurrentLocaleIdentifier("zh-Hans");
    model->start(moviePending(), false);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    ASSERT_EQ(notifications.requests.size(), 1u);
    EXPECT_EQ(notifications.requests.front().title, "导出失败");
    EXPECT_EQ(notifications.requests.front().body, "Demo: 磁盘已满");
}

// Runs four endings through one model, so each must also leave it ready for the next start.
TEST_F(WorkspaceRenderModelTest, JobEndingsOtherThanSuccess) {
    struct Case {
        const char* name;
        RenderOutputJobStatusV2 last;
        std::optional<Code> failure;
    };
    RenderOutputJobStatusV2 failed =
        ScriptedJobs::status(RenderOutputJobStateV2::failed, RenderOutputJobPhaseV2::failed, 0.3);
    failed.failure = ProjectOperationFailure(Code::persistenceFailed, "disk", true, true);
    // A job can report success and still be unusable. Without the quality summary, or with a
    // location that is not a file, the model reports an internal error instead of showing a
    // completed export.
    RenderOutputJobStatusV2 withoutQuality = ScriptedJobs::succeeded(folder.path() / "a.mov");
    withoutQuality.quality.reset();
    RenderOutputJobStatusV2 notAFile = ScriptedJobs::succeeded(folder.path() / "a.mov");
    notAFile.artifact->outputURI = "https://example.com/a.mov";
    const Case cases[] = {
        {"failed", failed, Code::persistenceFailed},
        {"cancelled",
         ScriptedJobs::status(RenderOutputJobStateV2::cancelled, RenderOutputJobPhaseV2::cancelled,
                              0.3),
         std::nullopt},
        {"no quality summary", withoutQuality, Code::internalError},
        {"no file location", notAFile, Code::internalError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded list is shared by all cases, and the count of one below holds just for a
        // list emptied first.
        notifications.requests.clear();
        jobs.statuses = {c.last};
        model->start(moviePending(), false);
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        EXPECT_FALSE(model->isExportPresented());
        EXPECT_FALSE(model->completedExport());
        // The cancelled case has no expected failure: it must leave neither a failure nor a
        // notification behind.
        if (!c.failure) {
            EXPECT_FALSE(model->failure());
            EXPECT_TRUE(notifications.requests.empty());
            continue;
        }
        ASSERT_TRUE(model->failure());
        EXPECT_EQ(model->failure()->code, *c.failure);
        ASSERT_EQ(notifications.requests.size(), 1u);
        const auto& notification = notifications.requests.front();
        // Once a job has been accepted its identifier names the notification; before that the
        // request identifier has to serve, as the next test shows.
        EXPECT_EQ(notification.notificationID, std::string("export-failed-") + kJobID);
        EXPECT_EQ(notification.destination.kind,
                  SystemNotificationDestination::Kind::workspaceExport);
        EXPECT_EQ(notification.destination.jobID, std::optional<std::string>(kJobID));
        EXPECT_EQ(notification.title, "Export failed");
        EXPECT_EQ(notification.body, "Demo: " + model->failure()->message);
    }
}

TEST_F(WorkspaceRenderModelTest, ARefusedDestinationIsReportedUnderTheRequestIdentifier) {
    jobs.registerFailure = ProjectOperationFailure(
        Code::permissionDenied, "The selected output destination is unavailable.", true, true);
    model->start(moviePending(), false);
    // Copied right after the start, while the run is still active and its identifier can be read.
    const std::string requestID = *model->activeRequestID();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_EQ(notifications.requests.size(), 1u);
    EXPECT_EQ(notifications.requests.front().notificationID, "export-failed-" + requestID);
    // No job exists yet, so the notification cannot point to one.
    EXPECT_FALSE(notifications.requests.front().destination.jobID);
    EXPECT_TRUE(jobs.submitted.empty());
}

TEST_F(WorkspaceRenderModelTest, ACancelledSubmissionRecordsNothing) {
    // The failure's code decides here: a submission that ends as cancelled is handled like a
    // cancel by the user, although it arrives as an exception.
    jobs.submitFailure = scene::ProjectOperationFailure(Code::cancelled, "cancelled", true, true);
    model->start(moviePending(), false);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model->failure());
    EXPECT_TRUE(notifications.requests.empty());
}

TEST_F(WorkspaceRenderModelTest, StartIsRefusedWhileRenderingAndOnABusyWorkspace) {
    // No status is scripted, so the job goes on until cancelled and the second start is sure to
    // meet a running one. The same task afterwards shows that the second call neither replaced nor
    // restarted it.
    model->start(moviePending(), false);
    const auto task = model->activeTask();
    model->start(moviePending(), false);
    EXPECT_EQ(model->activeTask(), task);
    model->cancelExport();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));

    // Set after the first run has ended, so the refusal comes from the busy workspace and not from
    // the rendering check.
    workspace.stable = false;
    model->start(moviePending(), false);
    EXPECT_FALSE(model->isRendering());
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, Code::revisionConflict);
}

TEST_F(WorkspaceRenderModelTest, CancellingBeforeAcceptanceStopsTheTaskWithoutARequest) {
    model->start(moviePending(), false);
    model->cancelExport();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The worker may or may not have submitted before the cancel reached it, and both are right.
    // Either no cancel request was sent, or there was a submitted job for it to stop.
    EXPECT_TRUE(jobs.cancels.empty() || jobs.submitted.size() == 1);
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(model->isExportPresented());
}

TEST_F(WorkspaceRenderModelTest, OneCancelRequestAtATimeOnceTheJobIsAccepted) {
    model->start(moviePending(), false);
    // A cancel request needs the job's identifier, so the test waits for acceptance before
    // cancelling.
    ASSERT_TRUE(waitUntil([&] { return model->activeJobID().has_value(); }));
    // Holding the first request keeps it under way while the second cancel is asked for; otherwise
    // it could be finished by then and the test would prove nothing.
    jobs.holdCancel = true;
    model->cancelExport();
    model->cancelExport();
    ASSERT_TRUE(model->cancellationTask());
    jobs.holdCancel = false;
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // Both calls were made, yet one request reached the job side, so the second was absorbed by
    // the one under way.
    EXPECT_EQ(jobs.cancels.size(), 1u);
    EXPECT_EQ(jobs.cancels.front().requestID.rfind("request_cancel_render_", 0), 0u);
    EXPECT_TRUE(notifications.requests.empty());
    EXPECT_FALSE(model->isExportPresented());
}

// Between seeing the success and recording it the model pauses, with the phase already at
// succeeded. A cancel in that gap has to win: no completed export, no panel, no notification.
TEST_F(WorkspaceRenderModelTest, CancellingDuringTheSuccessPauseRecordsNothing) {
    jobs.statuses = {ScriptedJobs::succeeded(folder.path() / "Demo.mov")};
    model->start(moviePending(), false);
    ASSERT_TRUE(waitUntil([&] { return model->phase() == RenderOutputJobPhaseV2::succeeded; }));
    // Cancels the run's own task directly and not through cancelExport, so no request goes to the
    // job.
    model->activeTask()->cancel();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model->completedExport());
    EXPECT_FALSE(model->isExportPresented());
    EXPECT_TRUE(notifications.requests.empty());
}

TEST_F(WorkspaceRenderModelTest, WaitingForTheCancelIsBounded) {
    bool done = false;
    // With nothing to cancel the callback runs before the call returns, so done is checked without
    // turning the event loop.
    model->cancelExportAndWait(std::chrono::seconds(5), [&] { done = true; });
    EXPECT_TRUE(done) << "no task: answered at once";

    model->start(moviePending(), false);
    ASSERT_TRUE(waitUntil([&] { return model->activeJobID().has_value(); }));
    // The job never reports cancelled: the wait ends at its bound, the run at its next step.
    jobs.cancelEndsJob = false;
    done = false;
    const auto begin = std::chrono::steady_clock::now();
    // The bound is 400 ms. The limit of 3 s checked below is generous for slow machines and still
    // shows that the wait did not hang on a job that keeps reporting that it runs.
    model->cancelExportAndWait(std::chrono::milliseconds(400), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
}

TEST_F(WorkspaceRenderModelTest, OverwriteConfirmation) {
    // Confirming with nothing pending must do nothing, in particular not start an export without a
    // destination.
    model->confirmOverwrite();
    EXPECT_FALSE(model->isRendering());

    // First round: the pending export is dropped by the cancel, and the question goes with it.
    model->setPending(moviePending());
    EXPECT_TRUE(model->requiresOverwriteConfirmation());
    model->cancelOverwrite();
    EXPECT_FALSE(model->pendingExport());
    EXPECT_FALSE(model->requiresOverwriteConfirmation());

    // Second round: confirming clears the question and starts the run at once, with the
    // replacement permission carried in the destination.
    model->setPending(moviePending());
    model->confirmOverwrite();
    EXPECT_FALSE(model->requiresOverwriteConfirmation());
    EXPECT_TRUE(model->isRendering());
    ASSERT_TRUE(waitUntil([&] { return !jobs.submitted.empty(); }));
    EXPECT_EQ(jobs.submitted.front().destination,
              render::RenderOutputDestinationIntentV2::authorized("output_ref_test", true));
    model->cancelExport();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
}

// The size chosen for the export stays chosen at the next opening of the panel, whether chosen
// by its clarity or by hand in the advanced settings, for a canvas of any shape.
TEST_F(WorkspaceRenderModelTest, TheChosenSizeStaysChosenAtTheNextOpening) {
    // 1920 × 1080 is 16:9 and 1600 × 1000 is 16:10, so the size is remembered for a widescreen
    // canvas and for another shape too.
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1600, 1000}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        workspace.document = FakeWorkspace::makeDocument(width, height);
        // A new model for each canvas starts without a remembered choice. Notifications and
        // destinations are null, as this test needs neither.
        model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(),
                                                       nullptr, nullptr);
        model->presentExport();
        const render::WorkspaceRenderSize first = model->configuration().size();
        model->selectDeliveryClarity(render::RenderDeliveryClarityID::highDefinition1080p);
        const render::WorkspaceRenderSize chosen = model->configuration().size();
        // If the clarity picked gave the size shown at first, the checks after reopening would
        // pass with nothing remembered, so the two must differ.
        ASSERT_NE(chosen, first);
        model->dismissExport();
        model->presentExport();
        EXPECT_EQ(model->configuration().size(), chosen);
        EXPECT_EQ(model->selectedDeliveryClarityID(),
                  render::RenderDeliveryClarityID::highDefinition1080p);

        // Set on the configuration directly, as the advanced settings do, so the remembered
        // clarity no longer describes the size and must not bring the old one back.
        model->configuration().setResolution(render::WorkspaceRenderResolution::p720);
        const render::WorkspaceRenderSize byHand = model->configuration().size();
        model->dismissExport();
        model->presentExport();
        EXPECT_EQ(model->configuration().size(), byHand);

        // And after an export of it.
        jobs.statuses = {ScriptedJobs::succeeded(folder.path() / "Demo.mov")};
        // A completed run adds its own state to the panel, which the dismiss below clears; the
        // size has to come through that as well.
        model->start(moviePending(), false);
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        model->dismissExport();
        model->presentExport();
        EXPECT_EQ(model->configuration().size(), byHand);
    }
}

TEST_F(WorkspaceRenderModelTest, DismissIsRefusedWhileRenderingAndClearsACompletedExport) {
    jobs.statuses = {ScriptedJobs::succeeded(folder.path() / "Demo.mov")};
    model->presentExport();
    model->start(moviePending(), false);
    // Called before the event loop has run, so the export is still under way and the call must be
    // ignored. The same call after the end closes the panel and forgets the result.
    model->dismissExport();
    EXPECT_TRUE(model->isExportPresented());
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_TRUE(model->completedExport());
    model->dismissExport();
    EXPECT_FALSE(model->completedExport());
    EXPECT_FALSE(model->isExportPresented());
}

TEST_F(WorkspaceRenderModelTest, SafeProjectNamesAndDefaultFilenames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const std::string fallback =
        widgets::localized("workspace.export.defaultFilename").toStdString();
    // Slashes, colons and control characters each become one dash, so "a//b" keeps two; dots and
    // spaces at the ends are trimmed, and accented letters stay. The literal with \x7F is split in
    // two because a following b would be read as one more hexadecimal digit.
    for (const Case c : {Case{"a/b:c", "a-b-c"}, Case{"a//b", "a--b"}, Case{" . .. ", ""},
                         Case{"a\nb", "a-b"}, Case{".Demo.", "Demo"},
                         Case{"a\x7F"
                              "b\u0085c\u009F",
                              "a-b-c-"},
                         Case{"\u00E9t\u00E9", "\u00E9t\u00E9"}}) {
        FakeWorkspace other;
        other.document = FakeWorkspace::makeDocument();
        WorkspaceRenderModel named(jobs.dependencies(), other.access(c.name), nullptr, nullptr);
        // An empty expectation stands for the localized fallback name: " . .. " has nothing left
        // after trimming, and a file needs a name.
        EXPECT_EQ(named.safeProjectName(), *c.expected ? c.expected : fallback) << c.name;
    }
    using render::RenderMovieContainer;
    using render::RenderStillImageFormat;
    // The mode decides which format counts. Here the movie container gives mp4 and the still
    // format is ignored; for an image it is the other way round, and web uses neither and gives
    // json.
    EXPECT_EQ(model->defaultFilename(WorkspaceRenderMode::movie, RenderMovieContainer::mp4,
                                     RenderStillImageFormat::png),
              "Demo.mp4");
    EXPECT_EQ(model->defaultFilename(WorkspaceRenderMode::image, RenderMovieContainer::mp4,
                                     RenderStillImageFormat::tiff),
              "Demo.tiff");
    EXPECT_EQ(model->defaultFilename(WorkspaceRenderMode::web, RenderMovieContainer::mov,
                                     RenderStillImageFormat::png),
              "Demo.json");
    EXPECT_EQ(WorkspaceRenderModel::fileType(WorkspaceRenderMode::movie, RenderMovieContainer::mp4,
                                             RenderStillImageFormat::png)
                  .mimeType,
              "video/mp4");
}

TEST_F(WorkspaceRenderModelTest, TheDestinationChoiceChecksThenAsksThenStarts) {
    model->presentExport();
    const fs::path file = folder.path() / "Demo.mov";
    destinations.answers = {file};
    model->chooseDestination();
    // Without this guard two checks would run and two dialogs could open; the single check and
    // single file request below show that the second call had no effect.
    model->chooseDestination();  // a request is under way: ignored
    ASSERT_TRUE(waitUntil([&] { return !jobs.submitted.empty(); }));
    EXPECT_EQ(jobs.capabilityChecks, 1);
    ASSERT_EQ(destinations.fileRequests.size(), 1u);
    EXPECT_EQ(
        destinations.fileRequests.front().defaultFilename,
        model->defaultFilename(WorkspaceRenderMode::movie, model->configuration().movieContainer(),
                               model->configuration().stillImageFormat()));
    EXPECT_EQ(jobs.submitted.front().destination,
              render::RenderOutputDestinationIntentV2::authorized("output_ref_test", false));
    // The job is unscripted and would run on, so it is cancelled to let the model settle before
    // the fixture is taken down.
    model->cancelExport();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
}

TEST_F(WorkspaceRenderModelTest, TheChosenNameTakesTheFormatsOneExtension) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* expected;
    };
    // An extension belonging to another export format is replaced, whatever its case; one already
    // right is left as typed, so "Demo.MP4" stays. Others count as part of the name: "notes.txt"
    // becomes "notes.txt.json", and "v1.2 final" keeps its dot. A name that is just ".mov" has no
    // extension, so mp4 is added.
    for (const Case c :
         {Case{"Demo.mp4", "mp4", "Demo.mp4"}, Case{"Demo.MP4", "mp4", "Demo.MP4"},
          Case{"Demo.mov", "mp4", "Demo.mp4"}, Case{"Demo.JPEG", "png", "Demo.png"},
          Case{"Demo", "mov", "Demo.mov"},
          Case{"Launch v1.2 final", "mp4", "Launch v1.2 final.mp4"},
          Case{"a.b.json", "tiff", "a.b.tiff"}, Case{"notes.txt", "json", "notes.txt.json"},
          Case{".mov", "mp4", ".mov.mp4"}}) {
        EXPECT_EQ(
            WorkspaceRenderModel::withAllowedExtension(fs::path("/f") / c.chosen, c.extension),
            fs::path("/f") / c.expected)
            << c.chosen;
    }
}

// A name the panel let through with another format's extension is corrected, and the file at the
// corrected name, which the panel never asked about, waits for the model's own confirmation.
TEST_F(WorkspaceRenderModelTest, ACorrectedNameAsksBeforeReplacingItsFile) {
    model->presentExport();
    model->configuration().setMovieContainer(render::RenderMovieContainer::mov);
    // Makes the file the corrected name will hit. The temporary stream is closed at the end of the
    // statement, so the file is complete before the choice is made.
    std::ofstream(folder.path() / "Demo.mov") << "x";
    // The dialog answers with MP4 while the container is MOV, and no Demo.mp4 exists, so the
    // question can come only from the corrected name.
    destinations.answers = {folder.path() / "Demo.mp4"};
    model->chooseDestination();
    ASSERT_TRUE(waitUntil([&] { return model->requiresOverwriteConfirmation(); }));
    EXPECT_EQ(model->pendingExport()->destinationURL, folder.path() / "Demo.mov");
    EXPECT_TRUE(jobs.submitted.empty());
}

TEST_F(WorkspaceRenderModelTest, AnExistingSequenceFolderWaitsForConfirmation) {
    model->presentExport();
    model->configuration().setMode(WorkspaceRenderMode::imageSequence);
    // The user picks the parent folder, which exists in any case; what needs confirming is the
    // "Demo Frames" folder inside it.
    fs::create_directories(folder.path() / "Demo Frames");
    destinations.answers = {folder.path()};
    model->chooseDestination();
    ASSERT_TRUE(waitUntil([&] { return model->requiresOverwriteConfirmation(); }));
    EXPECT_EQ(model->pendingExport()->destinationURL, folder.path() / "Demo Frames");
    EXPECT_FALSE(model->isRendering());
    EXPECT_TRUE(jobs.submitted.empty());
}

TEST_F(WorkspaceRenderModelTest, AnEditDuringTheCheckAsksAgainBeforeAnyDialog) {
    model->presentExport();
    // An empty answer is a dialog closed without a choice, so the test ends at the dialog and no
    // export follows.
    destinations.answers = {std::nullopt};
    model->chooseDestination();
    // Raised before the event loop delivers the check's answer, which therefore belongs to
    // revision 3 while the document is at 4. The model has to check again, hence two checks and
    // one dialog.
    workspace.document.revision += 1;  // answered for the old revision
    ASSERT_TRUE(waitUntil([&] { return destinations.fileRequests.size() == 1; }));
    EXPECT_EQ(jobs.capabilityChecks, 2);
    EXPECT_FALSE(model->capabilityTask());
}

TEST_F(WorkspaceRenderModelTest, AnUnsupportedOutputShowsNoDialog) {
    jobs.capability = render::RenderOutputCapability::unsupported(
        render::RenderOutputUnsupportedReason::encoderUnavailable);
    model->presentExport();
    model->chooseDestination();
    // The answer here is an ordinary unsupported result and not an exception, and it still has to
    // become a failure before a dialog is shown.
    ASSERT_TRUE(waitUntil([&] { return model->failure().has_value(); }));
    EXPECT_EQ(model->failure()->code, Code::unsupportedFormat);
    EXPECT_TRUE(destinations.fileRequests.empty());
}

// A media copy missing from the package is named in the panel's status line before any export,
// and the check that fails on it raises no export failure; the copy back in place, the panel is
// as usual. The package is checked off the window thread, and its media folder watched.
TEST_F(WorkspaceRenderModelTest, AMissingMediaCopyIsNamedWithoutAnExportFailure) {
    const fs::path package = folder.path() / "project_export.mirel";
    // Creates the media folder but not the file, which is the state the model has to notice. The
    // folder itself exists, so there is something to watch.
    fs::create_directories(package / "Assets/Backgrounds");
    auto record = scene::testing::validRecord(scene::testing::videoMedia(), "mp4");
    // The digest is that of the bytes "abc", so writing exactly those later makes the copy valid.
    record.sha256 = "sha256:" + support::sha256Hex("abc");
    workspace.document.assets.push_back(record.storageValue());
    auto access = workspace.access();
    // The fixture's own model was made without this package, so a second one is built from the
    // changed access below.
    access.projectPackage = package;
    auto dependencies = jobs.dependencies();
    dependencies.capability = [this](const render::CheckRenderOutputCapabilityRequest&,
                                     std::stop_token) -> render::CheckRenderOutputCapabilityResult {
        // Counted here as well, since this callback replaces the scripted one and the test waits
        // on the count.
        ++jobs.capabilityChecks;
        throw ProjectOperationFailure(Code::resourceIntegrityFailed,
                                      "A project-owned background file is missing or changed.",
                                      false, true);
    };
    model = std::make_unique<WorkspaceRenderModel>(dependencies, std::move(access), &notifications,
                                                   &destinations);
    // Found before the panel is opened and with no check asked for, so the package is looked at as
    // soon as the model exists.
    ASSERT_TRUE(waitUntil([&] { return model->missingProjectMedia().has_value(); }));
    EXPECT_EQ(model->missingProjectMedia(),
              (WorkspaceRenderModel::MissingProjectMedia{
                  WorkspaceRenderModel::MissingProjectMedia::Kind::background, {}, {}}));

    model->presentExport();
    // The panel's own check, as it opens.
    auto check = std::make_shared<WorkspaceRenderTask>();
    model->refreshOutputCapability(model->capabilitySelection(), check);
    ASSERT_TRUE(waitUntil([&] { return jobs.capabilityChecks > 0 && check->isFinished(); }));
    EXPECT_FALSE(model->failure());
    model->chooseDestination();
    // Nothing is expected to happen, so there is no condition to wait for; the loop is turned
    // briefly to give a wrong failure or dialog the chance to appear.
    spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(model->failure());
    EXPECT_TRUE(destinations.fileRequests.empty());
    EXPECT_EQ(model->deliveryStatusMessage(),
              widgets::localized("workspace.export.missing.background"));
    EXPECT_FALSE(model->canContinue());
    {
        // The preview says why it shows nothing, instead of waiting for good.
        WorkspaceRenderQuickPanel panel(*model, [] {});
        // The panel holds a reference to the model, and its block ends before the model's state is
        // changed further down.
        panel.show();
        EXPECT_TRUE(panel.preview().previewAccessibilityValue().startsWith(
            widgets::localized("workspace.export.delivery.previewMissingMedia")))
            << panel.preview().previewAccessibilityValue().toStdString();
    }

    // The recorded bytes put in place mend it as soon as the watch sees them; the preview still
    // is asked for again under a new identifier, so no still of the changed copy is reused.
    const std::string previewBefore = model->currentPreviewSelection().requestID();
    std::ofstream(package / record.relativePath, std::ios::binary | std::ios::trunc) << "abc";
    EXPECT_TRUE(waitUntil([&] { return !model->missingProjectMedia(); }));
    EXPECT_NE(model->currentPreviewSelection().requestID(), previewBefore);
    EXPECT_EQ(model->currentPreviewSelection().requestID().rfind("workspace_export_preview_r", 0),
              0u);
}

// The panel names a changed screen copy by the device that shows it, and an audio file by the
// name it had when chosen, in both languages; never the copy's internal file name.
TEST_F(WorkspaceRenderModelTest, AChangedCopyIsNamedByItsDeviceOrOriginalName) {
    const fs::path package = folder.path() / "project_export.mirel";
    fs::create_directories(package / "Assets/Backgrounds");
    fs::create_directories(package / "Assets/Audio");
    auto screen = scene::testing::validRecord(scene::testing::imageMedia("asset_screen_0a1b"),
                                              "png", scene::SceneProjectMediaDestination::screen);
    screen.sha256 = "sha256:" + support::sha256Hex("abc");
    scene::SceneDeviceInstance phone;
    phone.id = "device_a";
    phone.deviceID = "mirel.phone.standard";
    // Presentation and content must name the same asset as the record, as this link is how the
    // copy is traced back to the device that shows it.
    phone.screenPresentations["primary"].media = scene::testing::imageMedia("asset_screen_0a1b");
    phone.screenContent["primary"] = "asset_screen_0a1b";
    scene::SceneDeviceScreenPresentation shown;
    shown.media = screen.importedSettings;
    screen.screenTarget =
        scene::SceneDeviceScreenTarget{phone.id, phone.deviceID, "primary", shown};
    workspace.document.assets.push_back(screen.storageValue());
    // The projection writes the device into the document and returns a new one, so it follows the
    // asset record, which it carries along.
    workspace.document = scene::SceneDeviceProjection::applying({phone}, workspace.document);
    // "abd" is as long as "abc", so a check of the size alone would pass; the digest is what tells
    // the copy has changed.
    std::ofstream(package / screen.relativePath, std::ios::binary) << "abd";
    auto access = workspace.access();
    access.projectPackage = package;
    // Answers for the one known device and gives an empty name otherwise, so the expected name
    // shows that the right instance was asked about.
    access.deviceName = [](const std::string& instanceID) {
        return instanceID == "device_a" ? std::string("Studio Phone") : std::string();
    };
    model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), std::move(access),
                                                   &notifications, &destinations);
    ASSERT_TRUE(waitUntil([&] { return model->missingProjectMedia().has_value(); }));
    EXPECT_EQ(model->missingProjectMedia(),
              (WorkspaceRenderModel::MissingProjectMedia{
                  WorkspaceRenderModel::MissingProjectMedia::Kind::screen, {}, "Studio Phone"}));
    // The same finding is worded again on each call, so changing the language needs no new check
    // of the package.
    for (const char* language : {"en", "zh-Hans"}) {
        support::InterfaceLanguage::setCurrentLocaleIdentifier(language);
        const QString message = model->deliveryStatusMessage();
        EXPECT_EQ(message, widgets::localized("workspace.export.missing.screenOfDevice",
                                              {{"device", QStringLiteral("Studio Phone")}}))
            << language;
        EXPECT_FALSE(message.contains(QStringLiteral("asset_screen"))) << language;
    }
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");

    // The screen mended, a changed audio file is named by its original name.
    std::ofstream(package / screen.relativePath, std::ios::binary | std::ios::trunc) << "abc";
    auto song = scene::reducertest::audioRecord(workspace.document);
    song.displayName = "Morning Walk.m4a";
    // Size and digest describe "xyz", while the file written below holds "xyw": again the right
    // length and the wrong content.
    song.byteCount = 3;
    song.sha256 = "sha256:" + support::sha256Hex("xyz");
    std::ofstream(package / song.relativePath, std::ios::binary) << "xyw";
    workspace.document.assets.push_back(song.storageValue());
    // The model is told of the edit by a new revision and the call that follows, as the workspace
    // would do it; appending to the assets alone tells it nothing.
    ++workspace.document.revision;
    model->workspaceDidChange();
    // Waits for the audio kind and not just for a finding, because the earlier one about the
    // screen may still stand and would end the wait too soon.
    ASSERT_TRUE(waitUntil([&] {
        const auto missing = model->missingProjectMedia();
        return missing && missing->kind == WorkspaceRenderModel::MissingProjectMedia::Kind::audio;
    }));
    EXPECT_EQ(model->missingProjectMedia()->fileName, "Morning Walk.m4a");
    EXPECT_EQ(model->deliveryStatusMessage(),
              widgets::localized("workspace.export.missing.audio",
                                 {{"file", QStringLiteral("Morning Walk.m4a")}}));

    // Only a movie carries the sound: a still neither names nor waits for the audio file, and
    // the movie names it again.
    model->configuration().setMode(WorkspaceRenderMode::image);
    EXPECT_FALSE(model->missingProjectMedia());
    EXPECT_FALSE(model->isCheckingProjectMedia());
    model->configuration().setMode(WorkspaceRenderMode::movie);
    // Checked without waiting: the finding about the audio file was kept while the still was
    // selected, and returning to movie shows it at once.
    ASSERT_TRUE(model->missingProjectMedia());
    EXPECT_EQ(model->missingProjectMedia()->kind,
              WorkspaceRenderModel::MissingProjectMedia::Kind::audio);
}

// A copy changed after the panel showed it intact is caught when the export starts: the
// export is refused in words naming the copy's kind, and no job is submitted.
TEST_F(WorkspaceRenderModelTest, AnExportStartRefusesACopyChangedSinceThePanelLooked) {
    const fs::path package = folder.path() / "project_export.mirel";
    fs::create_directories(package / "Assets/Backgrounds");
    auto record = scene::testing::validRecord(scene::testing::imageMedia());
    record.sha256 = "sha256:" + support::sha256Hex("abc");
    workspace.document.assets.push_back(record.storageValue());
    // The copy starts out intact, so the model's first look finds nothing wrong.
    std::ofstream(package / record.relativePath, std::ios::binary) << "abc";
    auto access = workspace.access();
    access.projectPackage = package;
    model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), std::move(access),
                                                   &notifications, &destinations);
    // The finding is empty both before the check has ended and after a clean one, so the end of
    // the check is awaited before the emptiness is trusted.
    ASSERT_TRUE(waitUntil([&] { return !model->isCheckingProjectMedia(); }));
    ASSERT_FALSE(model->missingProjectMedia());

    // Changed, then at once the export starts, before the watch has settled.
    std::ofstream(package / record.relativePath, std::ios::binary | std::ios::trunc) << "abd";
    // Started with no turn of the event loop after the change, so the model still believes the
    // copy intact. The run has to look at the bytes itself before it submits.
    model->start(moviePending(), false);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, Code::resourceIntegrityFailed);
    EXPECT_EQ(model->failure()->message,
              "The background picture or video of this project is missing or changed.");
    EXPECT_TRUE(jobs.submitted.empty());
    EXPECT_FALSE(model->completedExport());
}

TEST_F(WorkspaceRenderModelTest, ClosingThePopoverDuringTheCheckShowsNothing) {
    model->presentExport();
    model->chooseDestination();
    model->dismissExport();
    // The check may end within this time, and its answer must open no dialog for a panel that is
    // closed.
    spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(destinations.fileRequests.empty());
    EXPECT_FALSE(model->failure());
}

TEST_F(WorkspaceRenderModelTest, CapabilityAnswersCountOnlyForTheCurrentChoice) {
    model->presentExport();
    // Opening the panel does not make its choice exportable; that takes an answer for exactly this
    // choice.
    EXPECT_FALSE(model->canContinue());
    auto task = std::make_shared<WorkspaceRenderTask>();
    model->refreshOutputCapability(model->capabilitySelection(), task);
    ASSERT_TRUE(waitUntil([&] { return task->isFinished(); }));
    EXPECT_TRUE(model->canContinue());
    // The check's work runs below the priority of the threads that paint.
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // 19 is the highest nice value on Linux. A test already running there leaves no room for the
    // worker to be lower, so the comparison is skipped.
    if (ownNice < 19) {
        EXPECT_GT(jobs.capabilityNice, ownNice);
    }

    // An answer arriving after the choice changed is dropped.
    auto stale = std::make_shared<WorkspaceRenderTask>();
    model->refreshOutputCapability(model->capabilitySelection(), stale);
    // Quality is part of the choice that was checked, so changing it while the answer is on its
    // way makes that answer belong to something else.
    model->configuration().setQuality(0.3);
    ASSERT_TRUE(waitUntil([&] { return stale->isFinished(); }));
    EXPECT_FALSE(model->canContinue());
    EXPECT_FALSE(model->verifiedCapabilitySelection());
}

// A held check shows its choice as unverified at once and does its work only when released; one
// cancelled while held ends without working, so nothing waits on it for ever.
TEST_F(WorkspaceRenderModelTest, AHeldCapabilityCheckWorksOnlyOnceReleased) {
    model->presentExport();
    auto first = std::make_shared<WorkspaceRenderTask>();
    model->refreshOutputCapability(model->capabilitySelection(), first);
    ASSERT_TRUE(waitUntil([&] { return first->isFinished(); }));
    ASSERT_TRUE(model->canContinue());
    // The first check has already been counted, so later expectations are relative to this number.
    const int checksBefore = jobs.capabilityChecks;

    auto held = std::make_shared<WorkspaceRenderTask>();
    // Held before the model gets the task; a hold placed afterwards could come too late to stop
    // the work.
    held->holdStart();
    model->refreshOutputCapability(model->capabilitySelection(), held);
    EXPECT_FALSE(model->canContinue()) << "the old answer is dropped before the work starts";
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(jobs.capabilityChecks, checksBefore);
    EXPECT_FALSE(held->isFinished());
    held->releaseStart();
    ASSERT_TRUE(waitUntil([&] { return held->isFinished(); }));
    EXPECT_EQ(jobs.capabilityChecks, checksBefore + 1);
    EXPECT_TRUE(model->canContinue());

    auto dropped = std::make_shared<WorkspaceRenderTask>();
    dropped->holdStart();
    model->refreshOutputCapability(model->capabilitySelection(), dropped);
    // The cancel comes before the release, so the task ends inside releaseStart itself and can be
    // checked on the next line without waiting.
    dropped->cancel();
    dropped->releaseStart();
    EXPECT_TRUE(dropped->isFinished());
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(jobs.capabilityChecks, checksBefore + 1);
}

// A check made for one opening of the popover counts for no later opening, however quickly that
// follows the close: held, it never starts; running, its answer or failure is dropped.
TEST_F(WorkspaceRenderModelTest, ACheckOfAClosedOpeningCountsForNoLaterOne) {
    model->presentExport();
    auto held = std::make_shared<WorkspaceRenderTask>();
    held->holdStart();
    model->refreshOutputCapability(model->capabilitySelection(), held);
    // Closing and reopening with no event loop in between leaves the same choice on show, so
    // comparing choices would not be enough to tell the old check from a new one.
    model->dismissExport();
    model->presentExport();
    held->releaseStart();
    EXPECT_TRUE(held->isFinished()) << "it ends without starting its work";
    ASSERT_TRUE(waitUntil([&] { return held->isFinished(); }));
    EXPECT_EQ(jobs.capabilityChecks, 0);
    EXPECT_FALSE(model->verifiedCapabilitySelection());

    // A failed expectation below still lets the held worker go, so the model can end.
    struct Release {
        std::atomic<bool>& hold;
        ~Release() { hold = false; }
    } release{jobs.holdCapability};
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "answering");
        {
            // A worker reads the scripted failure under the same lock, so it is set under it.
            std::lock_guard lock(jobs.mutex);
            if (fails) {
                jobs.capabilityFailure = ProjectOperationFailure(
                    Code::resourceUnavailable, "The render service is unavailable.", true, true);
            }
        }
        jobs.holdCapability = true;
        // The count carries over from one round to the next, so the wait below is for one more
        // than now, which means the worker is inside the held check.
        const int before = jobs.capabilityChecks;
        auto running = std::make_shared<WorkspaceRenderTask>();
        model->refreshOutputCapability(model->capabilitySelection(), running);
        ASSERT_TRUE(waitUntil([&] { return jobs.capabilityChecks == before + 1; }));
        model->dismissExport();
        model->presentExport();
        // Released only after the reopening, so the answer or failure arrives in the new opening,
        // where it must change nothing.
        jobs.holdCapability = false;
        ASSERT_TRUE(waitUntil([&] { return running->isFinished(); }));
        EXPECT_FALSE(model->verifiedCapabilitySelection());
        EXPECT_FALSE(model->canContinue());
        EXPECT_FALSE(model->failure());
    }
}

TEST_F(WorkspaceRenderModelTest, SynchronizationPicksTheNearestEarlierFrameRate) {
    model->configuration().setMode(WorkspaceRenderMode::movie);
    // 45 lies between the offered 30 and 60 and is as near to one as to the other; the lower one
    // is taken.
    model->configuration().setFrameRate(45);
    model->synchronizeConfiguration();
    EXPECT_EQ(model->configuration().frameRate(), 30);
}

TEST_F(WorkspaceRenderModelTest, AvailabilityFollowsTheDocument) {
    EXPECT_TRUE(model->isPresetAvailable(render::WorkspaceRenderPreset::custom));
    EXPECT_EQ(model->availableModes(),
              (std::vector<WorkspaceRenderMode>{
                  WorkspaceRenderMode::image, WorkspaceRenderMode::movie,
                  WorkspaceRenderMode::imageSequence, WorkspaceRenderMode::web}));
    // 301 seconds at 120 fps is more than 36,000 frames.
    workspace.document.canvas.duration = 301;
    EXPECT_EQ(model->availableFrameRates(), (std::vector<double>{24, 30, 60}));

    // Without a usable duration only stills remain; no mode at all falls back to image.
    workspace.document.canvas.duration = 0;
    EXPECT_EQ(model->availableModes(),
              (std::vector<WorkspaceRenderMode>{WorkspaceRenderMode::image}));
    // The configuration starts in movie mode, which is no longer offered, so synchronizing has to
    // move it to the one mode left.
    model->synchronizeConfiguration();
    EXPECT_EQ(model->configuration().mode(), WorkspaceRenderMode::image);
    const auto selection = model->capabilitySelection();
    // A canvas without length has 0 as its only valid still time, and the selection carries it as
    // a value instead of leaving it empty.
    EXPECT_EQ(selection.stillTime, std::optional<double>(0));
}

TEST_F(WorkspaceRenderModelTest, OutputSummaries) {
    auto& configuration = model->configuration();
    const QString pixels = widgets::localized("workspace.export.pixels");
    configuration.setMode(WorkspaceRenderMode::movie);
    // Pixel counts are grouped in the English manner, as the fixture's language asks. A compressed
    // movie gets a general phrase where a still gets a number.
    EXPECT_EQ(model->outputSummary(),
              QStringLiteral("1,920 \u00D7 1,080 ") + pixels + QStringLiteral(" \u00B7 ") +
                  widgets::localized("workspace.export.compressedMovieSize"));
    configuration.setMode(WorkspaceRenderMode::image);
    configuration.setStillImageFormat(render::RenderStillImageFormat::jpg);
    configuration.setQuality(0.8);
    EXPECT_EQ(model->estimatedOutputBytes(), std::optional<std::int64_t>(284913));
    // Kilobytes are decimal here: 284,913 bytes is 284.9 thousand and is shown as 285 KB.
    EXPECT_TRUE(model->outputSummary().endsWith(QStringLiteral("285 KB")));

    configuration.setMode(WorkspaceRenderMode::movie);
    configuration.setMovieCodec(render::RenderMovieCodec::proRes4444);
    // A ProRes size depends on the duration; without a usable one the summary stops after the
    // pixels instead of showing a size of zero.
    workspace.document.canvas.duration = 0;
    EXPECT_EQ(model->outputSummary(), QStringLiteral("1,920 \u00D7 1,080 ") + pixels);

    configuration.setMovieCodec(render::RenderMovieCodec::h264);
    configuration.setQuality(1);
    configuration.setFrameRate(30);
    EXPECT_TRUE(model->targetRateSummary().endsWith(QStringLiteral("1 MB/s")));
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// The frame rate a reopened panel shows in the same workspace is the last one chosen, whichever
// panel chose it and whatever the background; the first opening starts at the delivery default
// when the delivery applies, and keeps the configuration's own rate when a background that keeps
// alpha refuses it.
TEST_F(WorkspaceRenderModelTest, AReopenedPanelKeepsTheFrameRateLastChosen) {
    // The two ways a rate can be chosen: through the delivery choice of the quick panel, or
    // straight on the configuration followed by a synchronization.
    enum class Path { quickPanel, advancedPanel };
    struct Case {
        bool transparent;
        Path path;
    };
    for (const Case& c : {Case{false, Path::quickPanel}, Case{false, Path::advancedPanel},
                          Case{true, Path::quickPanel}, Case{true, Path::advancedPanel}}) {
        SCOPED_TRACE(std::string(c.transparent ? "transparent" : "opaque") +
                     (c.path == Path::quickPanel ? ", quick panel" : ", advanced panel"));
        // Set before the model is made, so its first opening already sees this background.
        workspace.setTransparentBackground(c.transparent);
        model = std::make_unique<WorkspaceRenderModel>(jobs.dependencies(), workspace.access(),
                                                       &notifications, &destinations);
        const double configured = model->configuration().frameRate();
        // The configuration's own rate must differ from the delivery default of 30; otherwise the
        // check after opening could not tell which of the two was used.
        ASSERT_NE(configured, 30);
        model->presentExport();
        EXPECT_EQ(model->configuration().frameRate(), c.transparent ? configured : 30);
        // The opaque case opens at 30, so 60 is a real change there; the transparent one opens at
        // the configured rate, so 30 is. Ending at 30 sets the value expected after each reopening
        // below.
        for (double rate : {60.0, 30.0}) {
            if (c.path == Path::quickPanel) {
                model->selectDeliveryFrameRate(rate);
            } else {
                model->configuration().setFrameRate(rate);
                model->synchronizeConfiguration();
            }
            EXPECT_EQ(model->configuration().frameRate(), rate);
            // The rate must reach the settings sent to the capability check as well, not just the
            // value shown.
            EXPECT_EQ(model->capabilitySelection().settings.frameRate, rate);
        }
        // Other choices that rewrite the configuration leave the rate alone.
        model->configuration().setResolution(render::WorkspaceRenderResolution::p720);
        model->configuration().setMovieCodec(render::RenderMovieCodec::proRes4444);
        model->synchronizeConfiguration();
        model->configuration().setMode(WorkspaceRenderMode::image);
        model->synchronizeConfiguration();
        model->configuration().setMode(WorkspaceRenderMode::movie);
        model->synchronizeConfiguration();
        // Done twice because a reopening could itself store a wrong rate, which would show up only
        // at the next one. The two refresh calls are the other places where a delivery default
        // could slip back in.
        for (int reopening = 0; reopening < 2; ++reopening) {
            model->dismissExport();
            model->presentExport();
            model->refreshDeliverySessionForCurrentConfiguration();
            model->refreshDeliverySessionForCurrentSource();
            EXPECT_EQ(model->configuration().frameRate(), 30);
        }
    }
}

}  // namespace
}  // namespace mirel::workspace

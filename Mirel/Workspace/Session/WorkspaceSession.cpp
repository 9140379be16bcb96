/*
 * Builds and takes down the object graph of one open project and passes requests on to its parts.
 * The constructor makes the parts in order of need and ends by starting the file watch and the
 * media check. Closing runs through chains of callbacks: prepareForProjectRemoval ends live work
 * and flushes the editors, while releaseHistoryResources closes them and drains the commit queue.
 * Both rest on whileAlive, which drops a step that comes back after the session is gone. The
 * control requests at the end go to the installed playback control or, translated, to the history
 * model.
 */
#include "Mirel/Workspace/Session/WorkspaceSession.h"

#include <QPointer>
#include <utility>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepRecords.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Mirel/Workspace/History/WorkspaceHistoryAssetRetentionController.h"
#include "Mirel/Workspace/History/WorkspaceHistoryCanonicalProjection.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/History/WorkspaceSceneHistoryActionMapping.h"
#include "Mirel/Workspace/History/WorkspaceSessionHistoryFactory.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Sync/WorkspaceExternalSynchronization.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

namespace {

// The undo journal keeps the baseline and at most 100 entries, and at most 32 MiB of encoded
// snapshots.
constexpr int kMaximumHistoryEntries = 100;
// The product, 33,554,432, is worked out as int before it is widened; a limit of 2048 MiB written
// this way would overflow.
constexpr std::int64_t kMaximumHistoryEncodedBytes = 32 * 1024 * 1024;

}  // namespace

// If a step throws, the destructor's body does not run; the members built so far are destroyed in
// reverse order of declaration. The validation stands before the history model and the file watch,
// so an unreadable document stops the opening before either exists.
WorkspaceSession::WorkspaceSession(const scene::OpenLibraryProjectResult& result,
                                   const WorkspaceSessionServices& services, QObject* parent)
    : QObject(parent),
      projectID_(result.document.projectID),
      summary_(result.summary),
      projectURL_(result.projectURL),
      services_(services) {
    documentStore_ = std::make_unique<WorkspaceDocumentStore>(result.document);
    journal_ = std::make_unique<SceneHistoryJournal>(result.document, kMaximumHistoryEntries,
                                                     kMaximumHistoryEncodedBytes);
    historyActionMapping_ = std::make_unique<WorkspaceSceneHistoryActionMapping>();
    historyRetention_ = std::make_unique<WorkspaceHistoryAssetRetentionController>(
        services_.historyAssetRetainer, *journal_, projectID_);
    // The journal, the retention, the document store and the action mapping are dereferenced here,
    // so all four must be built above.
    coordinator_ = std::make_unique<repository::WorkspaceMutationCoordinator>(
        services_.sceneIntentCommitter, services_.backgroundMediaImporter, services_.audioImporter,
        services_.historyRestorer, *journal_, *historyRetention_, *documentStore_,
        *historyActionMapping_, projectID_);
    mutationQueue_ = std::make_unique<WorkspaceMutationIntentQueue>();

    // Every section an editor reads must be readable before the workspace opens: the stored
    // devices, appearance, background, audio, environment and labels.
    WorkspaceHistoryCanonicalProjection::validate(result.document);

    historyModel_ = WorkspaceSessionHistoryFactory::makeModel(projectID_, *journal_, *coordinator_,
                                                              *mutationQueue_, *documentStore_,
                                                              editors_, historyRetention_.get());
    historyModel_->start(*coordinator_);

    externalSynchronization_ = std::make_unique<WorkspaceExternalSynchronization>(
        projectURL_, *documentStore_, *mutationQueue_, *coordinator_, services_.refreshOpenProject,
        editors_, [](const scene::SceneDocument& document) {
            WorkspaceHistoryCanonicalProjection::validate(document);
        });
    // Connected before the start, so that a failure met while starting is passed on. Nobody can be
    // connected to the session's own signal until the constructor returns, so such a failure is
    // found by reading externalSynchronizationFailure().
    connect(externalSynchronization_.get(), &WorkspaceExternalSynchronization::failureChanged, this,
            &WorkspaceSession::externalSynchronizationFailureChanged);
    startExternalSynchronization();

    // The raw store pointer holds because mediaCheck_ is declared after documentStore_ and so is
    // destroyed before it. The written return type matters: without it the lambda would return a
    // copy of the document instead of a reference.
    mediaCheck_ = std::make_unique<WorkspaceProjectMediaCheck>(
        scene::SceneFileURL::path(projectURL_),
        [store = documentStore_.get()]() -> const scene::SceneDocument& {
            return store->document();
        });
    connect(documentStore_.get(), &WorkspaceDocumentStore::documentChanged, mediaCheck_.get(),
            &WorkspaceProjectMediaCheck::documentDidChange);
    mediaCheck_->start();
}

// QObject's own destructor would delete the children only after this class's members are gone,
// hence the explicit deletion. The history model is declared after the coordinator and is
// destroyed first, so the coordinator must not keep observers into it.
WorkspaceSession::~WorkspaceSession() {
    // Editors installed as children (camera, timeline) use the members below; they go first.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    // After releaseHistoryResources this is a further call of stop, as it is for the media check
    // below, so both must accept being stopped twice.
    if (externalSynchronization_)
        externalSynchronization_->stop();
    if (mediaCheck_)
        mediaCheck_->stop();
    // The history model's observers point into this session; detach them before the members go.
    if (coordinator_)
        coordinator_->setHistoryObservers(nullptr, nullptr);
}

bool WorkspaceSession::canRequestProjectRemoval() const {
    // Without an installed export nothing renders; the test comes first because calling an empty
    // std::function throws.
    const bool isRendering = exportParticipation_.isRendering && exportParticipation_.isRendering();
    return !isRendering && !editors_.anyBlocksProjectRemoval();
}

bool WorkspaceSession::canRemoveProject() const {
    return canRequestProjectRemoval() && !editors_.anySaving();
}

// A rendering export does not count here: it makes canRequestProjectRemoval false while this can
// stay true.
bool WorkspaceSession::isWorkspaceStable() const {
    return !editors_.anySaving() && !editors_.anyBusy() && !editors_.anyBlocksProjectRemoval();
}

void WorkspaceSession::prepareForProjectRemoval(std::function<void()> done) {
    for (WorkspaceEditor* editor : editors_.inFlushOrder())
        editor->cancelLiveInteraction();
    // The flush waits for the export to end. `done` is moved out when the callback runs, so
    // cancelAndWait must call it only once. It is called whenever it is installed, rendering or
    // not.
    if (exportParticipation_.cancelAndWait) {
        exportParticipation_.cancelAndWait(whileAlive([this, done = std::move(done)]() mutable {
            flushPendingBackgroundChanges(std::move(done));
        }));
        return;
    }
    flushPendingBackgroundChanges(std::move(done));
}

std::function<void()> WorkspaceSession::whileAlive(std::function<void()> done) {
    // A completion that arrives after the session was destroyed is dropped, like every other
    // result handed back to an object that is gone.
    return [self = QPointer<WorkspaceSession>(this), done = std::move(done)] {
        // Tested when the completion arrives, not when it is wrapped: the QPointer turns null once
        // the session is destroyed, and `done` is then never called.
        if (self)
            done();
    };
}

void WorkspaceSession::flushPendingBackgroundChanges(std::function<void()> done) {
    editors_.flushAll(whileAlive(std::move(done)));
}

void WorkspaceSession::releaseHistoryResources(std::function<void()> done) {
    // A repeated call runs its `done` at once, whether or not the first release has finished.
    if (isReleased_) {
        done();
        return;
    }
    // Set before anything is stopped, so that startExternalSynchronization does nothing from here
    // on.
    isReleased_ = true;
    stopExternalSynchronization();
    mediaCheck_->stop();
    // Each editor gets `next` to call when it has closed, and the queue is sealed only after the
    // last one, so commits made while closing can still enter it. `done` has a guard of its own
    // besides those on the steps, because the retention may answer after the session is gone.
    editors_.runInFlushOrder(
        [](WorkspaceEditor& editor, std::function<void()> next) { editor.close(std::move(next)); },
        whileAlive([this, done = whileAlive(std::move(done))]() mutable {
            // Commits already waiting for the turn still run; the retention closes once the last
            // holder has released it.
            mutationQueue_->beginClosingAndDrain(
                whileAlive([this, done]() mutable { historyRetention_->close(done); }));
        }));
}

// The constructor calls this too; isReleased_ is false by then through its initializer in the
// class.
void WorkspaceSession::startExternalSynchronization() {
    if (!isReleased_)
        externalSynchronization_->start();
}

void WorkspaceSession::stopExternalSynchronization() {
    externalSynchronization_->stop();
}

const std::optional<scene::ProjectOperationFailure>&
WorkspaceSession::externalSynchronizationFailure() const {
    return externalSynchronization_->failure();
}

void WorkspaceSession::clearExternalSynchronizationFailure() {
    externalSynchronization_->clearFailure();
}

// The signal carries no flags, so observers read the removal and stability checks again.
void WorkspaceSession::editorStateDidChange() {
    Q_EMIT editorStateChanged();
}

}  // namespace mirel::workspace

namespace mirel::workspace {

std::string WorkspaceSession::controlledProjectID() const {
    // Read from the document the store holds now, not from projectID_, which was copied at
    // opening.
    return documentStore_->document().projectID;
}

void WorkspaceSession::setPlayback(const WorkspaceControlPlaybackRequest& request,
                                   Completion<WorkspaceControlPlaybackResult> done) {
    // `done` is moved into the control, which then has to answer it; the return keeps the failure
    // below from using it again. Without a control the failure is delivered before this method
    // returns.
    if (playbackControl_) {
        playbackControl_(request, std::move(done));
        return;
    }
    done(support::Outcome<WorkspaceControlPlaybackResult>::failure(
        std::make_exception_ptr(scene::ProjectOperationFailure(
            scene::ProjectOperationFailure::Code::invalidOperation,
            "Playback is not available in this workspace.", /*retryable=*/false,
            /*projectUnchanged=*/true, std::nullopt, "Open the project's timeline, then retry."))));
}

void WorkspaceSession::navigateHistory(const WorkspaceControlHistoryStepRequest& request,
                                       Completion<WorkspaceControlHistoryStepResult> done) {
    // expectedRevision and requestID pass through unchanged, and the author marks the step as made
    // by automation rather than by the person.
    NavigateWorkspaceHistoryStepRequest step;
    step.projectID = request.projectID;
    step.expectedRevision = request.expectedRevision;
    step.requestID = request.requestID;
    step.author = scene::SceneOperationAuthor::automation;
    // Any direction other than undo becomes redo, here and in the result below.
    step.direction = request.direction == WorkspaceControlHistoryDirection::undo
                         ? WorkspaceHistoryStepDirection::undo
                         : WorkspaceHistoryStepDirection::redo;
    // The callback captures only `done` and nothing of the session, so it needs no whileAlive.
    historyModel_->navigateForAutomation(
        step, [done = std::move(done)](
                  support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) mutable {
            // The failure is handed on as it came, and get() is reached only for an outcome that
            // succeeded.
            if (!outcome.succeeded()) {
                done(support::Outcome<WorkspaceControlHistoryStepResult>::failure(
                    outcome.failure()));
                return;
            }
            const NavigateWorkspaceHistoryStepResult& stepResult = outcome.get();
            WorkspaceControlHistoryStepResult result;
            result.projectID = stepResult.projectID;
            result.requestID = stepResult.requestID;
            result.revision = stepResult.revision;
            result.changed = stepResult.changed;
            // Direction, revision and the undo and redo flags come from the step's result, not
            // from the request, so the caller hears what the history model reports.
            result.direction = stepResult.direction == WorkspaceHistoryStepDirection::undo
                                   ? WorkspaceControlHistoryDirection::undo
                                   : WorkspaceControlHistoryDirection::redo;
            result.canUndo = stepResult.history.canUndo;
            result.canRedo = stepResult.history.canRedo;
            done(support::Outcome<WorkspaceControlHistoryStepResult>::success(std::move(result)));
        });
}

}  // namespace mirel::workspace

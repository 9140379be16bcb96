#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Mirel/Repository/Coordinator/SceneHistoryActionMapping.h"
#include "Mirel/Repository/Coordinator/WorkspaceDocumentStoring.h"
#include "Mirel/Repository/Coordinator/WorkspaceHistoryAssetRetentionControlling.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinatorFailures.h"
#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommitTransacting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

namespace mirel::repository {

namespace {

using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneMutationIntentTransactionRequest;
using scene::SceneOperationPayload;
using scene::SceneOperationPayloadKind;
namespace Failures = WorkspaceMutationCoordinatorFailures;

const SceneHistoryAction kApplySceneResourceAction{"applySceneResource"};
const SceneHistoryAction kDeviceLayoutAction{"deviceLayout"};
const SceneHistoryAction kBackgroundMediaAction{"backgroundMedia"};
const SceneHistoryAction kEnvironmentImageAction{"environmentImage"};
const SceneHistoryAction kDeviceScreenMediaAction{"deviceScreenMedia"};
const SceneHistoryAction kImportAudioAction{"importAudio"};
const SceneHistoryAction kTimelineAction{"timeline"};

// The action of a fresh media import, chosen by its use case; the background and wallpaper
// imports share one.
const SceneHistoryAction& mediaImportAction(const std::string& useCase) {
    if (useCase == WorkspaceMutationCoordinator::kEnvironmentImageUseCase) {
        return kEnvironmentImageAction;
    }
    if (useCase == WorkspaceMutationCoordinator::kDeviceScreenMediaUseCase) {
        return kDeviceScreenMediaAction;
    }
    return kBackgroundMediaAction;
}

// Whether an import's transaction answers the import: same project, same request identifier and
// based on the revision the command named.
bool answersImport(const scene::SceneMutationTransactionResult& transaction,
                   const std::string& projectID, const std::string& requestID,
                   std::int64_t expectedRevision) {
    return transaction.projectID == projectID && transaction.requestID == requestID &&
           transaction.previousRevision == expectedRevision;
}

// Whether a media import's commit answers the import, which may have landed on a newer revision
// than the command named: its commit then names the document it was built on (a replay answers
// from its receipt).
bool answersLandingImport(const scene::SceneMediaImportTransactionCommit& commit,
                          const std::string& projectID, const std::string& requestID,
                          std::int64_t expectedRevision, bool lands) {
    const scene::SceneMutationTransactionResult& transaction = commit.transaction;
    if (answersImport(transaction, projectID, requestID, expectedRevision)) {
        return true;
    }
    return lands && transaction.projectID == projectID && transaction.requestID == requestID &&
           transaction.previousRevision > expectedRevision &&
           (commit.wasReplayed ||
            (commit.metDocument && commit.metDocument->revision == transaction.previousRevision));
}

// The landing of an import inside the caller's landing scope `landing`, judged against the store:
// a project file older than the store's revision (put back by another program) is not built on,
// since the commit would drop what the store holds, and the store's own revision holds nothing
// from outside.
scene::SceneMutationLanding::Rebuild importLandingOnStore(
    const scene::SceneMutationLanding::Rebuild& landing, std::int64_t storeRevision,
    std::int64_t expectedRevision) {
    return [&landing, storeRevision, expectedRevision](
               const SceneDocument& loaded,
               std::int64_t) -> std::optional<scene::SceneMutationLanding::Operations> {
        if (loaded.revision < storeRevision) {
            return std::nullopt;
        }
        return landing(loaded, std::max(expectedRevision, storeRevision));
    };
}

// Inside a landing scope an import is built on the project as its transaction finds it, also
// when another process wrote a newer revision (`request` says so, and `storeLanding` holds the
// landing judged against the store, whose revision `storeRevision` reads); otherwise only on the
// expected revision.
template <typename StoreRevision>
void openImportLanding(SceneMutationIntentTransactionRequest& request,
                       std::optional<scene::SceneMutationLanding::Scope>& storeLanding,
                       StoreRevision storeRevision) {
    const scene::SceneMutationLanding::Rebuild* landing = scene::SceneMutationLanding::current();
    request.landsOnNewerRevision = landing != nullptr;
    if (landing) {
        storeLanding.emplace(
            importLandingOnStore(*landing, storeRevision(), request.expectedRevision));
    }
}

}  // namespace

WorkspaceMutationCoordinator::WorkspaceMutationCoordinator(
    scene::SceneMutationIntentCommitTransacting& intentRepository,
    scene::SceneBackgroundMediaImporting& backgroundMediaImporter,
    scene::SceneAudioImporting& audioImporter, SceneHistoryRestoring& historyRestorer,
    SceneHistoryJournaling& historyJournal,
    WorkspaceHistoryAssetRetentionControlling& historyAssetRetention,
    WorkspaceDocumentStoring& documentStore, const SceneHistoryActionMapping& historyActionMapping,
    std::string projectID)
    : intentRepository_(intentRepository),
      backgroundMediaImporter_(backgroundMediaImporter),
      audioImporter_(audioImporter),
      historyRestorer_(historyRestorer),
      historyJournal_(historyJournal),
      historyAssetRetention_(historyAssetRetention),
      documentStore_(documentStore),
      historyActionMapping_(historyActionMapping),
      projectID_(std::move(projectID)) {}

void WorkspaceMutationCoordinator::setHistoryObservers(HistoryDidChange historyDidChange,
                                                       HistoryDidFail historyDidFail) {
    std::lock_guard lock(observersMutex_);
    observers_ = Observers{std::move(historyDidChange), std::move(historyDidFail)};
}

scene::JSONValue WorkspaceMutationCoordinator::transactSceneMutationIntent(
    const SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) {
    // A landing's rebuild learns the operations of a use case run once more on the document the
    // transaction met: they are built, kept and nothing is committed.
    if (scene::SceneMutationLanding::Capture* capture = scene::SceneMutationLanding::capturing()) {
        if (request.key.projectID != projectID_) {
            throw Failures::sceneIntentOwnership();
        }
        capture->keep(buildOperations(capture->document()));
        throw scene::SceneMutationLanding::Captured{};
    }
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    if (request.key.projectID != projectID_) {
        throw Failures::sceneIntentOwnership();
    }
    throwIfStopped(stop);
    historyAssetRetention_.ensure();
    SceneDocument previousDocument = currentStoreDocument();

    // Inside a landing scope the change is built on the project as the transaction finds it, also
    // when another process wrote a newer revision; otherwise only on the expected revision.
    const scene::SceneMutationLanding::Rebuild* landing = scene::SceneMutationLanding::current();
    SceneMutationIntentTransactionRequest landingRequest = request;
    landingRequest.landsOnNewerRevision = landing != nullptr;
    const scene::SceneMutationOperationsBuilder landingOperations =
        [&](const SceneDocument& loaded) -> std::vector<SceneOperationPayload> {
        if (!landing || loaded.revision == request.expectedRevision) {
            return buildOperations(loaded);
        }
        // A project file older than the store's revision (put back by another program) is not
        // built on: the commit would drop what the store holds.
        if (loaded.revision < previousDocument.revision) {
            throw SceneMutationTransactionFailures::revisionConflict(loaded.revision);
        }
        // The rebuild is told the newest revision the workspace holds already, so a request left
        // behind the store that meets the store's own document meets nothing from outside.
        std::optional<std::vector<SceneOperationPayload>> rebuilt =
            (*landing)(loaded, std::max(request.expectedRevision, previousDocument.revision));
        if (!rebuilt) {
            throw SceneMutationTransactionFailures::revisionConflict(loaded.revision);
        }
        return std::move(*rebuilt);
    };

    const scene::SceneMutationIntentCommit commit = intentRepository_.commitSceneMutationIntent(
        landingRequest, landingOperations, buildResult, stop);
    const scene::SceneMutationTransactionResult& transaction = commit.transaction;
    const bool answersRevision =
        transaction.previousRevision == request.expectedRevision ||
        (landing && transaction.previousRevision > request.expectedRevision &&
         (commit.wasReplayed ||
          (commit.metDocument && commit.metDocument->revision == transaction.previousRevision)));
    if (!transaction.matches(request.key) || !answersRevision) {
        throw Failures::unrelatedSceneIntent();
    }
    if (commit.wasReplayed) {
        adoptReplayedDocument(commit.document);
        return commit.output;
    }
    // The write from outside the change was built on is adopted first, as the synchronisation
    // adopts one, so the history holds it and then the person's change.
    // A request that expected an older revision than the store's (an editor left stale) can meet
    // the store's own document, which is not adopted again.
    if (transaction.previousRevision != request.expectedRevision) {
        if (commit.metDocument->revision > previousDocument.revision) {
            adoptMetDocument(*commit.metDocument);
        }
        previousDocument = *commit.metDocument;
    }
    installFreshCommit(transaction.projectID, transaction.previousRevision, transaction.changed,
                       commit.document);
    if (transaction.changed) {
        const std::optional<SceneHistoryAction> action =
            historyAction(commit.operations, previousDocument, transaction.useCase);
        if (action) {
            recordHistoryInTurn(transaction.requestID, *action, commit.document);
        }
    }
    return commit.output;
}

scene::SceneBackgroundMediaImportTransactionCommit
WorkspaceMutationCoordinator::importSceneBackgroundMedia(
    const scene::SceneBackgroundMediaImportCommand& command,
    const SceneMutationIntentTransactionRequest& request,
    const scene::SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop) {
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    if (command.projectID != projectID_ || request.key.projectID != projectID_ ||
        command.operationID != request.key.requestID ||
        command.expectedRevision != request.expectedRevision || command.author != request.author) {
        throw Failures::mediaImportOwnership();
    }
    throwIfStopped(stop);
    // A request identifier that already names a history entry is refused before any copying.
    historyJournal_.validateNewRequestID(command.operationID);
    historyAssetRetention_.ensure();

    SceneMutationIntentTransactionRequest landingRequest = request;
    std::optional<scene::SceneMutationLanding::Scope> storeLanding;
    openImportLanding(landingRequest, storeLanding,
                      [this] { return currentStoreDocument().revision; });

    scene::SceneBackgroundMediaImportTransactionCommit commit =
        backgroundMediaImporter_.importSceneBackgroundMedia(command, landingRequest, buildResult,
                                                            stop);
    storeLanding.reset();
    const scene::SceneMutationTransactionResult& transaction = commit.transaction;
    if (!answersLandingImport(commit, command.projectID, command.operationID,
                              command.expectedRevision, landingRequest.landsOnNewerRevision)) {
        throw Failures::unrelatedMediaImport();
    }
    if (commit.wasReplayed) {
        adoptReplayedDocument(commit.document);
        return commit;
    }
    // The write from outside the import was built on is adopted first, as the synchronisation
    // adopts one, so the history holds it and then the import; a request left behind the store
    // can meet the store's own document, which is not adopted again.
    if (transaction.previousRevision != request.expectedRevision &&
        commit.metDocument->revision > currentStoreDocument().revision) {
        adoptMetDocument(*commit.metDocument);
    }
    installFreshCommit(transaction.projectID, transaction.previousRevision, transaction.changed,
                       commit.document);
    if (transaction.changed) {
        recordHistoryInTurn(transaction.requestID, mediaImportAction(transaction.useCase),
                            commit.document);
    }
    return commit;
}

template <typename Commit, typename Replay>
std::optional<Commit> WorkspaceMutationCoordinator::replayImport(
    const SceneMutationIntentTransactionRequest& request, std::stop_token stop,
    const Replay& replay, const scene::ProjectOperationFailure& notOwned,
    const scene::ProjectOperationFailure& unrelated) {
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    if (request.key.projectID != projectID_) {
        throw notOwned;
    }
    throwIfStopped(stop);
    historyAssetRetention_.ensure();

    std::optional<Commit> stored = replay();
    if (!stored) {
        historyJournal_.validateNewRequestID(request.key.requestID);
        return std::nullopt;
    }
    if (!answersLandingImport(*stored, request.key.projectID, request.key.requestID,
                              request.expectedRevision, request.landsOnNewerRevision) ||
        !stored->wasReplayed) {
        throw unrelated;
    }
    adoptReplayedDocument(stored->document);
    return stored;
}

std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
WorkspaceMutationCoordinator::replaySceneBackgroundMediaImport(
    const SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    // Inside a landing scope a project past the expected revision does not refuse the replay: the
    // import that follows judges the document it meets.
    SceneMutationIntentTransactionRequest landingRequest = request;
    landingRequest.landsOnNewerRevision = scene::SceneMutationLanding::current() != nullptr;
    return replayImport<scene::SceneBackgroundMediaImportTransactionCommit>(
        landingRequest, stop,
        [&] {
            return backgroundMediaImporter_.replaySceneBackgroundMediaImport(landingRequest, stop);
        },
        Failures::mediaImportOwnership(), Failures::unrelatedMediaImport());
}

scene::SceneAudioImportTransactionCommit WorkspaceMutationCoordinator::importSceneAudio(
    const scene::SceneAudioImportCommand& command,
    const SceneMutationIntentTransactionRequest& request,
    const scene::SceneAudioImportResultBuilder& buildResult, std::stop_token stop) {
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    if (command.projectID != projectID_ || request.key.projectID != projectID_ ||
        command.operationID != request.key.requestID ||
        command.expectedRevision != request.expectedRevision || command.author != request.author) {
        throw Failures::audioImportOwnership();
    }
    throwIfStopped(stop);
    // A request identifier that already names a history entry is refused before any copying.
    historyJournal_.validateNewRequestID(command.operationID);
    historyAssetRetention_.ensure();

    SceneMutationIntentTransactionRequest landingRequest = request;
    std::optional<scene::SceneMutationLanding::Scope> storeLanding;
    openImportLanding(landingRequest, storeLanding,
                      [this] { return currentStoreDocument().revision; });

    scene::SceneAudioImportTransactionCommit commit =
        audioImporter_.importSceneAudio(command, landingRequest, buildResult, stop);
    storeLanding.reset();
    const scene::SceneMutationTransactionResult& transaction = commit.transaction;
    if (!answersLandingImport(commit, command.projectID, command.operationID,
                              command.expectedRevision, landingRequest.landsOnNewerRevision)) {
        throw Failures::unrelatedAudioImport();
    }
    if (commit.wasReplayed) {
        adoptReplayedDocument(commit.document);
        return commit;
    }
    // The write from outside the import was built on is adopted first, so the history holds it
    // and then the import; the store's own document met is not adopted again.
    if (transaction.previousRevision != request.expectedRevision &&
        commit.metDocument->revision > currentStoreDocument().revision) {
        adoptMetDocument(*commit.metDocument);
    }
    installFreshCommit(transaction.projectID, transaction.previousRevision, transaction.changed,
                       commit.document);
    if (transaction.changed) {
        recordHistoryInTurn(transaction.requestID, kImportAudioAction, commit.document);
    }
    return commit;
}

std::optional<scene::SceneAudioImportTransactionCommit>
WorkspaceMutationCoordinator::replaySceneAudioImport(
    const SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    // Inside a landing scope a project past the expected revision does not refuse the replay: the
    // import that follows judges the document it meets.
    SceneMutationIntentTransactionRequest landingRequest = request;
    landingRequest.landsOnNewerRevision = scene::SceneMutationLanding::current() != nullptr;
    return replayImport<scene::SceneAudioImportTransactionCommit>(
        landingRequest, stop,
        [&] { return audioImporter_.replaySceneAudioImport(landingRequest, stop); },
        Failures::audioImportOwnership(), Failures::unrelatedAudioImport());
}

SceneHistoryRestoreCommit WorkspaceMutationCoordinator::restoreSceneHistory(
    const RestoreSceneHistoryRequest& request, std::stop_token stop) {
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    if (request.projectID != projectID_) {
        throw Failures::historyRestoreOwnership();
    }
    throwIfStopped(stop);
    historyAssetRetention_.ensure();

    SceneHistoryRestoreCommit commit = historyRestorer_.restoreSceneHistory(request, stop);
    if (commit.projectID != request.projectID || commit.requestID != request.requestID ||
        commit.previousRevision != request.expectedRevision) {
        throw Failures::unrelatedHistoryRestore();
    }
    installFreshCommit(commit.projectID, commit.previousRevision, commit.changed, commit.document);
    return commit;
}

void WorkspaceMutationCoordinator::synchronizeExternalCanonical(
    const SceneDocument& document, std::stop_token stop, std::optional<SceneHistoryAction> action,
    const std::string& writerTag) {
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    if (document.projectID != projectID_) {
        throw Failures::externalChangeOwnership();
    }
    throwIfStopped(stop);
    // A file another program rewrote without a new revision is what the project holds now: the
    // store takes it in place of the held document, and the history names it apart from the
    // revision's own entry. An older revision is still refused by the store.
    bool rewrittenInPlace = false;
    documentStore_.performOnMainThread([&] {
        const SceneDocument& held = documentStore_.document();
        rewrittenInPlace = document.revision == held.revision && !(document == held);
        if (rewrittenInPlace) {
            documentStore_.setDocument(document);
        } else {
            documentStore_.synchronizeCanonical(document);
        }
    });
    std::string requestID = kExternalRevisionRequestPrefix + std::to_string(document.revision);
    if (rewrittenInPlace) {
        requestID += "_rewrite_" + std::to_string(++rewriteCount_);
    }
    requestID += writerTag;

    // A journal failure reaches the caller; the store keeps the adopted document.
    const SceneHistoryState state = historyJournal_.record(
        RecordSceneHistoryRequest{requestID, action.value_or(kTimelineAction), document});
    const Observers current = observers();
    try {
        historyAssetRetention_.update(historyJournal_.retainedDocuments());
    } catch (...) {
        reportHistoryFailure(current,
                             Failures::historyMaintenanceFailure(std::current_exception()));
    }
    reportHistoryChange(current, state);
}

void WorkspaceMutationCoordinator::adoptMetDocument(const SceneDocument& document) {
    documentStore_.performOnMainThread([&] { documentStore_.synchronizeCanonical(document); });
    recordHistoryInTurn(kExternalRevisionRequestPrefix + std::to_string(document.revision),
                        kTimelineAction, document);
}

void WorkspaceMutationCoordinator::recordHistory(const std::string& requestID,
                                                 const SceneHistoryAction& action,
                                                 const SceneDocument& document) {
    const WorkspaceMutationCoordinatorCallQueue::Turn turn(calls_);
    recordHistoryInTurn(requestID, action, document);
}

std::optional<SceneHistoryAction> WorkspaceMutationCoordinator::historyAction(
    const std::vector<SceneOperationPayload>& operations, const SceneDocument& previousDocument,
    const std::string& useCase) const {
    if (useCase == kApplySceneResourceUseCase) {
        return kApplySceneResourceAction;
    }
    if (useCase == kDeviceLayoutUseCase) {
        return kDeviceLayoutAction;
    }
    if (operations.empty()) {
        return std::nullopt;
    }
    // A duration change beside other edits takes their action; duration changes alone keep it.
    std::vector<const SceneOperationPayload*> labelled;
    for (const SceneOperationPayload& payload : operations) {
        if (operations.size() == 1 ||
            payload.kind() != SceneOperationPayloadKind::setTimelineDuration) {
            labelled.push_back(&payload);
        }
    }
    if (labelled.empty()) {
        for (const SceneOperationPayload& payload : operations) {
            labelled.push_back(&payload);
        }
    }

    std::optional<SceneHistoryAction> common;
    for (const SceneOperationPayload* payload : labelled) {
        SceneHistoryAction action;
        try {
            action = historyActionMapping_.action(*payload, previousDocument);
        } catch (...) {
            // The change is committed already; a labelling fault must not fail it.
            return kTimelineAction;
        }
        if (!common) {
            common = std::move(action);
        } else if (action != *common) {
            return kTimelineAction;
        }
    }
    return common;
}

void WorkspaceMutationCoordinator::throwIfStopped(const std::stop_token& stop) const {
    if (stop.stop_requested()) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
}

SceneDocument WorkspaceMutationCoordinator::currentStoreDocument() {
    std::optional<SceneDocument> document;
    documentStore_.performOnMainThread([&] { document = documentStore_.document(); });
    return std::move(*document);
}

void WorkspaceMutationCoordinator::adoptReplayedDocument(const SceneDocument& document) {
    documentStore_.performOnMainThread([&] { documentStore_.synchronizeCanonical(document); });
}

void WorkspaceMutationCoordinator::installFreshCommit(const std::string& transactionProjectID,
                                                      std::int64_t previousRevision, bool changed,
                                                      const SceneDocument& committed) {
    documentStore_.performOnMainThread([&] {
        const SceneDocument& held = documentStore_.document();
        std::int64_t committedRevision = 0;
        const bool follows =
            held.projectID == transactionProjectID && committed.projectID == held.projectID &&
            !__builtin_add_overflow(previousRevision, changed ? 1 : 0, &committedRevision) &&
            held.revision == previousRevision && committed.revision == committedRevision;
        if (!follows) {
            throw Failures::installationFailed();
        }
        documentStore_.setDocument(committed);
    });
}

void WorkspaceMutationCoordinator::recordHistoryInTurn(const std::string& requestID,
                                                       const SceneHistoryAction& action,
                                                       const SceneDocument& document) {
    const Observers current = observers();
    std::exception_ptr error;
    try {
        const SceneHistoryState state =
            historyJournal_.record(RecordSceneHistoryRequest{requestID, action, document});
        historyAssetRetention_.update(historyJournal_.retainedDocuments());
        reportHistoryChange(current, state);
        return;
    } catch (...) {
        error = std::current_exception();
    }

    const ProjectOperationFailure failure = Failures::historyMaintenanceFailure(error);
    std::optional<SceneHistoryState> resetState;
    try {
        resetState = historyJournal_.resetBaseline(document);
    } catch (...) {
        // The reset's own error is not reported; the failure that caused it is.
    }
    if (resetState) {
        try {
            historyAssetRetention_.update({document});
        } catch (...) {
            // Best effort: the lease still covers at least what it covered before.
        }
        reportHistoryChange(current, *resetState);
    }
    reportHistoryFailure(current, failure);
}

WorkspaceMutationCoordinator::Observers WorkspaceMutationCoordinator::observers() const {
    std::lock_guard lock(observersMutex_);
    return observers_;
}

void WorkspaceMutationCoordinator::reportHistoryChange(const Observers& current,
                                                       const SceneHistoryState& state) {
    if (!current.historyDidChange) {
        return;
    }
    try {
        documentStore_.performOnMainThread([&] { current.historyDidChange(state); });
    } catch (...) {
        // An observer's fault never turns a committed change into a failure.
    }
}

void WorkspaceMutationCoordinator::reportHistoryFailure(const Observers& current,
                                                        const ProjectOperationFailure& failure) {
    if (!current.historyDidFail) {
        return;
    }
    try {
        documentStore_.performOnMainThread([&] { current.historyDidFail(failure); });
    } catch (...) {
        // An observer's fault never turns a committed change into a failure.
    }
}

}  // namespace mirel::repository

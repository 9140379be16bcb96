/*
 * Tests the coordinator that stands between a workspace and its repository: it passes a change on,
 * installs the committed document in the store and records it in the history. Most tests use fakes
 * that write their calls into one shared log, so a test can compare the exact order of lease
 * check, commit, store, journal, retention and observers. Handlers on the fake repository replace
 * its default answers to imitate replays, unrelated answers and writes by other processes. The
 * last tests put the real file repository underneath and compare the store with the document on
 * disk.
 */
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/Coordinator/SceneHistoryActionMapping.h"
#include "Mirel/Repository/Coordinator/WorkspaceDocumentStoring.h"
#include "Mirel/Repository/Coordinator/WorkspaceHistoryAssetRetentionControlling.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinatorCallQueue.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinatorFailures.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommitTransacting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

using scene::JSONValue;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneMutationIntentCommit;
using scene::SceneMutationIntentTransactionRequest;
using scene::SceneMutationTransactionResult;
using scene::SceneOperationAuthor;
using scene::SceneOperationPayload;
using Code = ProjectOperationFailure::Code;
using Payloads = std::vector<SceneOperationPayload>;

const std::string kWorkspaceProject = "project_workspace";
const std::string kOtherProject = "project_other";

// Two calls with the same arguments give equal documents. The tests rely on it: they compare the
// store with a newly built documentAt(4) instead of keeping the one that was committed.
SceneDocument documentAt(std::int64_t revision, const std::string& projectID = kWorkspaceProject,
                         const std::string& name = "Minimal") {
    return testing::RepositoryTestLibrary::document(projectID, revision, name);
}

// A failure that is not retryable and leaves the project unchanged, with no current revision.
// Tests that depend on other flags build theirs in full.
ProjectOperationFailure failure(Code code, const std::string& message) {
    return ProjectOperationFailure(code, message, false, true, std::nullopt, "Try again.");
}

// Records every collaborator call in order, shared by the fakes.
class CallLog {
public:
    // Locked because the concurrency test has two threads that log through the same object.
    void add(const std::string& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    // Returns a copy, so a test can compare or index the entries while the log goes on growing.
    // The mutex is mutable for this const method.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// The store with the canonical-synchronisation rule of the workspace; its main thread is emulated
// by a mutex, and every store access outside it is reported.
class FakeStore : public WorkspaceDocumentStoring {
public:
    // Keeps a reference to the log, so the log has to outlive the store.
    explicit FakeStore(CallLog& log, SceneDocument held) : log_(log), held_(std::move(held)) {}

    // Runs the work on the calling thread while the mutex is held, with the flag up for just that
    // time. The flag is lowered on the exception path too, otherwise a refused synchronisation
    // would leave later unguarded calls unnoticed. The mutex is not recursive, so work must not
    // call this method again.
    void performOnMainThread(const std::function<void()>& work) override {
        std::lock_guard lock(mainThread_);
        onMainThread_ = true;
        try {
            work();
        } catch (...) {
            onMainThread_ = false;
            throw;
        }
        onMainThread_ = false;
    }
    // Hands out a reference to the held document, which a later set or sync overwrites. Whoever
    // needs the value after leaving the main thread has to copy it inside the work.
    const SceneDocument& document() const override {
        requireMainThread();
        return held_;
    }
    // Takes whatever document it is given, without looking at project or revision. Whether a
    // commit follows the held document is therefore for the coordinator to check before it calls
    // this.
    void setDocument(const SceneDocument& document) override {
        requireMainThread();
        log_.add("store.set:" + std::to_string(document.revision));
        held_ = document;
    }
    void synchronizeCanonical(const SceneDocument& document) override {
        requireMainThread();
        log_.add("store.sync:" + std::to_string(document.revision));
        // With revision 6 held, revision 7 is taken, and so is 6 with equal content. Revision 5,
        // revision 6 with other content and a document of another project are refused, and the
        // held document stays.
        const bool accepted = document.projectID == held_.projectID &&
                              (document.revision > held_.revision ||
                               (document.revision == held_.revision && document == held_));
        if (!accepted) {
            throw ProjectOperationFailure(
                Code::internalError, "The canonical project state could not be synchronized.",
                false, false, std::nullopt, "Close and reopen the project.");
        }
        held_ = document;
    }

    // For the test bodies, which look at the result from outside the emulated main thread. It
    // takes no lock, so it may be called only while no other thread is inside the coordinator.
    const SceneDocument& held() const { return held_; }

private:
    // Reports through the test framework instead of throwing, so code under test that catches
    // exceptions cannot hide the misuse.
    void requireMainThread() const {
        if (!onMainThread_) {
            ADD_FAILURE() << "document store used off the main thread";
        }
    }

    CallLog& log_;
    SceneDocument held_;
    std::mutex mainThread_;
    bool onMainThread_ = false;
};

// Keeps the history in memory as entries and documents that grow together: each recorded change
// adds one of both, and a reset cuts both back to one. The two failure switches make record or
// reset throw after the call has been logged.
class FakeJournal : public SceneHistoryJournaling {
public:
    // The baseline entry has revision 0 whatever the document's own revision is. That is why the
    // history lists further down begin with "history_baseline@0" even where the store starts at
    // revision 3.
    explicit FakeJournal(CallLog& log, SceneDocument baseline) : log_(log) {
        documents_.push_back(std::move(baseline));
        state_.entries.push_back(
            SceneHistoryEntry{"history_baseline", {"openedProject"}, 0, {}, true});
        state_.currentEntryID = "history_baseline";
    }

    // An entry's id is "history_" plus its request identifier, so the lookup adds the prefix:
    // after "audio-1" was recorded, the entry "history_audio-1" makes a second "audio-1" fail. A
    // reset drops the old entries, and with them their identifiers.
    void validateNewRequestID(const std::string& requestID) override {
        log_.add("journal.validate:" + requestID);
        for (const SceneHistoryEntry& entry : state_.entries) {
            if (entry.id == "history_" + requestID) {
                throw ProjectOperationFailure(
                    Code::requestIDReused, "The history request identifier was already used.",
                    false, true, std::nullopt, "Create a new request identifier and retry.");
            }
        }
    }
    // Logs first and changes its lists only after the failure check, so a refused record shows up
    // in the log while entries and documents stay as they were.
    SceneHistoryState record(const RecordSceneHistoryRequest& request) override {
        log_.add("journal.record:" + request.requestID + ":" + request.action.rawValue);
        if (recordFailure) {
            std::rethrow_exception(recordFailure);
        }
        documents_.push_back(request.document);
        state_.entries.push_back(SceneHistoryEntry{"history_" + request.requestID, request.action,
                                                   request.document.revision,
                                                   request.document.metadata.updatedAt, false});
        state_.currentEntryID = state_.entries.back().id;
        state_.canUndo = true;
        return state_;
    }
    // Throws away the whole history and starts again from one document, with undo and redo both
    // off. When the switch makes it throw, the earlier history is left in place.
    SceneHistoryState resetBaseline(const SceneDocument& document) override {
        log_.add("journal.reset:" + std::to_string(document.revision));
        if (resetFails) {
            throw std::runtime_error("reset failed");
        }
        documents_ = {document};
        state_ = SceneHistoryState{
            {SceneHistoryEntry{"history_reset", {"timeline"}, document.revision, {}, true}},
            "history_reset",
            false,
            false};
        return state_;
    }
    // Retention is handed this list and logs its length, which makes the state visible in the log:
    // "retention.update:2" means baseline plus one change, "retention.update:1" means a reset has
    // just happened.
    std::vector<SceneDocument> retainedDocuments() const override { return documents_; }

    const SceneHistoryState& state() const { return state_; }

    std::exception_ptr recordFailure;
    bool resetFails = false;

private:
    CallLog& log_;
    SceneHistoryState state_;
    std::vector<SceneDocument> documents_;
};

// Stands for the lease that keeps the assets of old documents alive. One switch closes it, so that
// ensure refuses with a cancelled failure; the other makes each update fail until it is turned
// off.
class FakeRetention : public WorkspaceHistoryAssetRetentionControlling {
public:
    explicit FakeRetention(CallLog& log) : log_(log) {}

    void ensure() override {
        log_.add("retention.ensure");
        if (closed) {
            throw ProjectOperationFailure(Code::cancelled, "The workspace is closing.", true, true,
                                          std::nullopt, "Reopen the project to continue editing.");
        }
    }
    // The call is logged before it fails, so the log also holds the updates that were tried in
    // vain.
    void update(const std::vector<SceneDocument>& documents) override {
        log_.add("retention.update:" + std::to_string(documents.size()));
        if (updateFails) {
            throw std::runtime_error("lease file unwritable");
        }
    }

    bool closed = false;
    bool updateFails = false;

private:
    CallLog& log_;
};

// Labels an operation with its case name, except a duration change, as the workspace does.
class FakeActionMapping : public SceneHistoryActionMapping {
public:
    SceneHistoryAction action(const SceneOperationPayload& payload,
                              const SceneDocument&) const override {
        // Duration changes get a label of their own, because the coordinator leaves them out when
        // they accompany another edit. The table in HistoryActionOfATransaction depends on this
        // label.
        if (payload.kind() == scene::SceneOperationPayloadKind::setTimelineDuration) {
            return {"timelineDuration"};
        }
        return {std::string(payload.caseName())};
    }
};

// The repository behind all four ports; each answer is built by a replaceable handler, by default
// a fresh commit that answers the request exactly.
class FakeRepository : public scene::SceneMutationIntentCommitTransacting,
                       public scene::SceneBackgroundMediaImporting,
                       public scene::SceneAudioImporting,
                       public SceneHistoryRestoring {
public:
    explicit FakeRepository(CallLog& log) : log_(log) {}

    // A handler, when set, takes over completely, and neither builder is run. By default the
    // operations are built on a document at the expected revision, but they are not applied: the
    // committed document is just the plain one at the next revision.
    SceneMutationIntentCommit commitSceneMutationIntent(
        const SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) override {
        log_.add("repository.commit:" + request.key.requestID);
        if (onCommit) {
            return onCommit(request, stop);
        }
        SceneMutationIntentCommit commit;
        commit.operations = buildOperations(documentAt(request.expectedRevision));
        commit.transaction = transactionFor(request, true);
        commit.transaction.operationCount = static_cast<std::int64_t>(commit.operations.size());
        commit.document = documentAt(request.expectedRevision + 1);
        // Built last, because the result builder gets the committed document and the transaction
        // with its operation count already filled in.
        commit.output = buildResult(commit.document, commit.transaction);
        return commit;
    }

    // Ignores the command and the result builder, which is why tests may pass an empty builder.
    // The output is a fixed text that shows the answer came through the coordinator unchanged.
    scene::SceneBackgroundMediaImportTransactionCommit importSceneBackgroundMedia(
        const scene::SceneBackgroundMediaImportCommand&,
        const SceneMutationIntentTransactionRequest& request,
        const scene::SceneBackgroundMediaImportResultBuilder&, std::stop_token) override {
        log_.add("repository.importMedia:" + request.key.requestID);
        if (onMediaImport) {
            return onMediaImport(request);
        }
        return {transactionFor(request, true), JSONValue("media"),
                documentAt(request.expectedRevision + 1), false, std::nullopt};
    }
    // Without a handler the answer is none, which means that no import was stored under this
    // request.
    std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
    replaySceneBackgroundMediaImport(const SceneMutationIntentTransactionRequest& request,
                                     std::stop_token) override {
        log_.add("repository.replayMedia:" + request.key.requestID);
        return onMediaReplay ? onMediaReplay(request) : std::nullopt;
    }

    scene::SceneAudioImportTransactionCommit importSceneAudio(
        const scene::SceneAudioImportCommand&, const SceneMutationIntentTransactionRequest& request,
        const scene::SceneAudioImportResultBuilder&, std::stop_token) override {
        log_.add("repository.importAudio:" + request.key.requestID);
        if (onAudioImport) {
            return onAudioImport(request);
        }
        return {transactionFor(request, true), JSONValue("audio"),
                documentAt(request.expectedRevision + 1), false, std::nullopt};
    }
    std::optional<scene::SceneAudioImportTransactionCommit> replaySceneAudioImport(
        const SceneMutationIntentTransactionRequest& request, std::stop_token) override {
        log_.add("repository.replayAudio:" + request.key.requestID);
        return onAudioReplay ? onAudioReplay(request) : std::nullopt;
    }

    // Keeps the content of the target but gives it the revision after the expected one: restoring
    // a revision 1 document while 3 is expected yields that content as revision 4. History moves
    // back, revisions never do.
    SceneHistoryRestoreCommit restoreSceneHistory(const RestoreSceneHistoryRequest& request,
                                                  std::stop_token) override {
        log_.add("repository.restore:" + request.requestID);
        if (onRestore) {
            return onRestore(request);
        }
        SceneDocument restored = request.targetDocument;
        restored.revision = request.expectedRevision + 1;
        return {request.projectID, request.expectedRevision, request.requestID, true, restored};
    }

    // Copies the request's key, so the answer belongs to that request. Expecting revision 3, a
    // changed transaction says 3 to 4 and an unchanged one 3 to 3. At the largest 64-bit value the
    // revision stays put instead of overflowing, which one test uses for a commit that cannot
    // advance.
    static SceneMutationTransactionResult transactionFor(
        const SceneMutationIntentTransactionRequest& request, bool changed) {
        SceneMutationTransactionResult transaction;
        transaction.projectID = request.key.projectID;
        transaction.useCase = request.key.useCase;
        transaction.contractMajor = request.key.contractMajor;
        transaction.requestID = request.key.requestID;
        transaction.previousRevision = request.expectedRevision;
        transaction.revision = request.expectedRevision;
        if (changed && transaction.revision < std::numeric_limits<std::int64_t>::max()) {
            ++transaction.revision;
        }
        transaction.changed = changed;
        transaction.operationCount = 1;
        return transaction;
    }

    // Replaces the whole answer to a commit. It also gets the stop token, which the handlers below
    // do not; handlers that are left empty mean the default answer.
    std::function<SceneMutationIntentCommit(const SceneMutationIntentTransactionRequest&,
                                            std::stop_token)>
        onCommit;
    std::function<scene::SceneBackgroundMediaImportTransactionCommit(
        const SceneMutationIntentTransactionRequest&)>
        onMediaImport;
    std::function<std::optional<scene::SceneBackgroundMediaImportTransactionCommit>(
        const SceneMutationIntentTransactionRequest&)>
        onMediaReplay;
    std::function<scene::SceneAudioImportTransactionCommit(
        const SceneMutationIntentTransactionRequest&)>
        onAudioImport;
    std::function<std::optional<scene::SceneAudioImportTransactionCommit>(
        const SceneMutationIntentTransactionRequest&)>
        onAudioReplay;
    std::function<SceneHistoryRestoreCommit(const RestoreSceneHistoryRequest&)> onRestore;

private:
    CallLog& log_;
};

// Expects revision 3 by default, the revision the fixture's store starts with, so a plain call is
// a valid next change. Tests that run a second change have to pass the new revision themselves.
SceneMutationIntentTransactionRequest requestFor(
    const std::string& requestID, std::int64_t expectedRevision = 3,
    const std::string& useCase = "mirel.scene.device.remove",
    const std::string& projectID = kWorkspaceProject) {
    SceneMutationIntentTransactionRequest request;
    request.key = {projectID, useCase, 1, requestID};
    request.expectedRevision = expectedRevision;
    request.author = SceneOperationAuthor::human;
    request.intent = JSONValue(scene::JSONObject{{"instanceID", JSONValue("device_1")}});
    return request;
}

// Copies project, revision, identifier and author from the request, since the coordinator refuses
// a command that disagrees with its request in one of them. The source path is only text here; the
// fake repository does not open it.
scene::SceneBackgroundMediaImportCommand mediaCommandFor(
    const SceneMutationIntentTransactionRequest& r) {
    scene::SceneBackgroundMediaImportCommand command;
    command.projectID = r.key.projectID;
    command.expectedRevision = r.expectedRevision;
    command.operationID = r.key.requestID;
    command.author = r.author;
    command.sourceURL = "/home/user/clip.mov";
    return command;
}

scene::SceneAudioImportCommand audioCommandFor(const SceneMutationIntentTransactionRequest& r) {
    scene::SceneAudioImportCommand command;
    command.projectID = r.key.projectID;
    command.expectedRevision = r.expectedRevision;
    command.operationID = r.key.requestID;
    command.author = r.author;
    command.sourceURL = "/home/user/song.m4a";
    command.displayName = "Song";
    return command;
}

// A coordinator over fakes, with store, journal and repository answers all starting at revision 3.
// Tests change behaviour through the public switches and handlers of the fakes and then compare
// the shared log. The log is not cleared during a test, so checks made inside a loop cover the
// earlier rounds too.
class WorkspaceMutationCoordinatorTest : public ::testing::Test {
protected:
    // One fake repository is passed for all four ports: commit, media import, audio import and
    // restore. The coordinator comes last because it is given references to the members before it.
    WorkspaceMutationCoordinatorTest()
        : store(log, documentAt(3)),
          journal(log, documentAt(3)),
          retention(log),
          repository(log),
          coordinator(repository, repository, repository, repository, journal, retention, store,
                      mapping, kWorkspaceProject) {
        // The observers write into the same log as the fakes, which lets a test see whether a
        // notice came before or after the journal and retention calls.
        coordinator.setHistoryObservers(
            [this](const SceneHistoryState& state) {
                log.add("observer.change:" + state.currentEntryID);
            },
            [this](const ProjectOperationFailure& failure) {
                log.add("observer.fail:" + failure.message);
            });
    }

    // The output is the committed revision, so a default run from revision 3 answers 4. The
    // operations count only while onCommit is empty, since a handler brings its own list and skips
    // the builder.
    JSONValue transact(const SceneMutationIntentTransactionRequest& request,
                       Payloads operations = {scene::SceneOperationPayload::RemoveDevice{"d1"}},
                       std::stop_token stop = {}) {
        return coordinator.transactSceneMutationIntent(
            request, [operations](const SceneDocument&) { return operations; },
            [](const SceneDocument& committed, const SceneMutationTransactionResult&) {
                return JSONValue::integer(committed.revision);
            },
            stop);
    }

    // Runs `call`, which must fail with the code and message; returns the failure.
    template <class Call>
    ProjectOperationFailure expectFailure(Call call, Code code, const std::string& message) {
        // Compares code and message and returns the caught failure, so callers can go on to check
        // its flags. Other exception types pass through and fail the test. When nothing is thrown,
        // the test is marked as failed and a built failure is returned just to satisfy the
        // signature.
        try {
            call();
        } catch (const ProjectOperationFailure& caught) {
            EXPECT_EQ(scene::toString(caught.code), scene::toString(code));
            EXPECT_EQ(caught.message, message);
            return caught;
        }
        ADD_FAILURE() << "expected failure: " << message;
        return failure(code, message);
    }

    // Matches the start of an entry, so "journal." covers validate, record and reset at once, and
    // "repository." covers each call to a port.
    bool logged(const std::string& prefix) const {
        for (const std::string& entry : log.entries()) {
            if (entry.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Declared first because the fakes below keep a reference to it; members are built in this
    // order and destroyed in reverse.
    CallLog log;
    FakeStore store;
    FakeJournal journal;
    FakeRetention retention;
    FakeRepository repository;
    FakeActionMapping mapping;
    WorkspaceMutationCoordinator coordinator;
};

using Strings = std::vector<std::string>;

TEST_F(WorkspaceMutationCoordinatorTest, FreshCommitInstallsDocumentThenRecordsHistory) {
    const JSONValue output = transact(requestFor("req-1"));

    EXPECT_EQ(output, JSONValue::integer(4));
    EXPECT_EQ(store.held(), documentAt(4));
    // The order carries the guarantees. The lease is checked before anything is written, the store
    // shows the new document before history is touched, and the observer hears of an entry only
    // after retention covers its document. The 2 counts the baseline and the new document.
    EXPECT_EQ(log.entries(), (Strings{"retention.ensure", "repository.commit:req-1", "store.set:4",
                                      "journal.record:req-1:removeDevice", "retention.update:2",
                                      "observer.change:history_req-1"}));
}

TEST_F(WorkspaceMutationCoordinatorTest, UnchangedCommitInstallsSameRevisionWithoutHistory) {
    // The transaction says 3 to 3 with changed off, and the document is the one already held.
    repository.onCommit = [](const SceneMutationIntentTransactionRequest& request,
                             std::stop_token) {
        return SceneMutationIntentCommit{FakeRepository::transactionFor(request, false),
                                         JSONValue("same"),
                                         documentAt(3),
                                         {},
                                         false,
                                         std::nullopt};
    };
    EXPECT_EQ(transact(requestFor("req-1")), JSONValue("same"));
    // The document is still installed, by a plain set and not by synchronisation, but neither
    // journal nor retention nor observer is called: an undo entry for a change that did nothing
    // would be an empty step.
    EXPECT_EQ(log.entries(),
              (Strings{"retention.ensure", "repository.commit:req-1", "store.set:3"}));
}

TEST_F(WorkspaceMutationCoordinatorTest, RepositoryFailurePassesThroughAndTouchesNothing) {
    // The failure carries a current revision and an advice text of its own. The whole object is
    // compared below, so wrapping it or rewording a single field would be noticed.
    const ProjectOperationFailure conflict(
        Code::revisionConflict, "The project changed before the scene transaction committed.", true,
        true, 5, "Inspect the current Revision and retry.");
    repository.onCommit = [&](const auto&, std::stop_token) -> SceneMutationIntentCommit {
        throw conflict;
    };
    try {
        transact(requestFor("req-1"));
        ADD_FAILURE() << "expected the repository's failure";
    } catch (const ProjectOperationFailure& caught) {
        EXPECT_EQ(caught, conflict);
    }
    EXPECT_EQ(store.held(), documentAt(3));
    // Just the lease check and the commit: after the throw the store was not even synchronised.
    EXPECT_EQ(log.entries(), (Strings{"retention.ensure", "repository.commit:req-1"}));
}

TEST_F(WorkspaceMutationCoordinatorTest, ClosedRetentionStopsEveryCommitBeforeTheRepository) {
    retention.closed = true;
    expectFailure([&] { transact(requestFor("req-1")); }, Code::cancelled,
                  "The workspace is closing.");
    // The refusal has to come before the repository is called, since a commit made while the
    // workspace closes would stay on disk without being installed.
    EXPECT_FALSE(logged("repository."));
}

TEST_F(WorkspaceMutationCoordinatorTest, StopAfterTheCommitStillInstallsAndRecords) {
    std::stop_source source;
    repository.onCommit = [&](const SceneMutationIntentTransactionRequest& request,
                              std::stop_token) {
        // The stop arrives while the repository is committing. From there on the change exists, so
        // the coordinator has to carry on; giving up would leave the store behind the project and
        // the history without the entry.
        source.request_stop();
        return SceneMutationIntentCommit{FakeRepository::transactionFor(request, true),
                                         JSONValue("done"),
                                         documentAt(4),
                                         {SceneOperationPayload::RemoveDevice{"d1"}},
                                         false,
                                         std::nullopt};
    };
    // The empty operation list passed here is not used. The handler's commit brings the
    // RemoveDevice operation, and it is that list which yields the history entry checked below.
    EXPECT_EQ(transact(requestFor("req-1"), {}, source.get_token()), JSONValue("done"));
    EXPECT_EQ(store.held().revision, 4);
    EXPECT_EQ(journal.state().currentEntryID, "history_req-1");
}

// Every operation: a stop requested before the call, and a request for another project, are
// refused before the lease, the journal, the repository or the store is touched.
TEST_F(WorkspaceMutationCoordinatorTest, StopOrForeignProjectRefusesBeforeTouchingAnything) {
    using Call = std::function<void(const std::string& projectID, std::stop_token)>;
    // Each case wraps one public operation as a function of project and stop token, so the loop
    // can run both refusals against it. A new coordinator operation needs a row here to be held to
    // the same rule.
    struct Case {
        const char* name;
        Call call;
        std::string foreignMessage;
    };
    const auto media = [](const std::string& projectID) {
        return requestFor("req-m", 3, "mirel.scene.background.import_media", projectID);
    };
    const std::vector<Case> cases = {
        {"transact",
         [&](const std::string& id, std::stop_token stop) {
             transact(requestFor("req-1", 3, "mirel.scene.device.remove", id), {}, stop);
         },
         "The scene intent does not belong to this workspace."},
        {"media import",
         [&](const std::string& id, std::stop_token stop) {
             // The result builder is left empty on purpose: in both rounds the call is refused
             // before a builder could be needed.
             coordinator.importSceneBackgroundMedia(mediaCommandFor(media(id)), media(id), {},
                                                    stop);
         },
         "The media import does not belong to this workspace."},
        {"media replay",
         [&](const std::string& id, std::stop_token stop) {
             coordinator.replaySceneBackgroundMediaImport(media(id), stop);
         },
         "The media import does not belong to this workspace."},
        {"audio import",
         [&](const std::string& id, std::stop_token stop) {
             const auto request = requestFor("req-a", 3, "mirel.scene.audio.import", id);
             coordinator.importSceneAudio(audioCommandFor(request), request, {}, stop);
         },
         "The audio import does not belong to this workspace."},
        {"audio replay",
         [&](const std::string& id, std::stop_token stop) {
             coordinator.replaySceneAudioImport(
                 requestFor("req-a", 3, "mirel.scene.audio.import", id), stop);
         },
         "The audio import does not belong to this workspace."},
        {"history restore",
         [&](const std::string& id, std::stop_token stop) {
             coordinator.restoreSceneHistory(
                 RestoreSceneHistoryRequest{id, 3, "undo-1", SceneOperationAuthor::human,
                                            documentAt(2, id)},
                 stop);
         },
         "The history request does not belong to this workspace."},
        {"external change",
         [&](const std::string& id, std::stop_token stop) {
             coordinator.synchronizeExternalCanonical(documentAt(9, id), stop);
         },
         "The external change belongs to another project."},
    };
    std::stop_source stopped;
    stopped.request_stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not retryable, because the same request can never fit this workspace. The project is
        // reported unchanged, as nothing was asked of the repository.
        const ProjectOperationFailure foreign = expectFailure(
            [&] { c.call(kOtherProject, {}); }, Code::projectNotFound, c.foreignMessage);
        EXPECT_FALSE(foreign.retryable);
        EXPECT_TRUE(foreign.projectUnchanged);
        EXPECT_EQ(foreign.suggestedAction, "Reopen the intended project.");

        const ProjectOperationFailure cancelled =
            expectFailure([&] { c.call(kWorkspaceProject, stopped.get_token()); }, Code::cancelled,
                          "The project operation was cancelled.");
        EXPECT_TRUE(cancelled.projectUnchanged);
        // The log is shared by all rounds and never cleared, so it stays empty only if none of the
        // operations tried so far touched the lease, journal, repository or store.
        EXPECT_TRUE(log.entries().empty());
        EXPECT_EQ(store.held(), documentAt(3));
    }
}

TEST_F(WorkspaceMutationCoordinatorTest, AnswerOfAnotherRequestIsRefusedAfterTheCommit) {
    // Each row spoils one field of an otherwise correct answer, so a check that forgot one of the
    // five would let exactly that row through.
    const std::vector<std::pair<const char*, std::function<void(SceneMutationTransactionResult&)>>>
        mismatches = {
            {"project", [](auto& t) { t.projectID = kOtherProject; }},
            {"use case", [](auto& t) { t.useCase = "mirel.scene.device.add"; }},
            {"contract major", [](auto& t) { t.contractMajor = 2; }},
            {"request", [](auto& t) { t.requestID = "req-other"; }},
            {"previous revision", [](auto& t) { t.previousRevision = 2; }},
        };
    for (const auto& [name, mismatch] : mismatches) {
        SCOPED_TRACE(name);
        repository.onCommit = [&](const SceneMutationIntentTransactionRequest& request,
                                  std::stop_token) {
            SceneMutationIntentCommit commit{
                FakeRepository::transactionFor(request, true), JSONValue("x"), documentAt(4),
                {SceneOperationPayload::RemoveDevice{"d1"}},   false,          std::nullopt};
            mismatch(commit.transaction);
            return commit;
        };
        const ProjectOperationFailure refused =
            expectFailure([&] { transact(requestFor("req-1")); }, Code::internalError,
                          "The repository returned an unrelated scene intent.");
        // The repository had already committed when its answer was refused, so the failure must
        // not claim that the project is unchanged, although the store still holds revision 3.
        EXPECT_FALSE(refused.projectUnchanged);
        EXPECT_EQ(store.held(), documentAt(3));
        EXPECT_FALSE(logged("journal."));
    }
}

TEST_F(WorkspaceMutationCoordinatorTest, FreshCommitThatDoesNotFollowTheStoreIsNotInstalled) {
    struct Case {
        const char* name;
        std::int64_t storeRevision;
        SceneDocument committed;
        std::int64_t expectedRevision;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // In the first row the store has reached 4 while the commit goes from 3 to 4. In the second
    // the document is 5 where 4 was due, in the third its project differs. In the last the
    // revision is at the 64-bit limit, where adding one would overflow, so nothing can follow it.
    const std::vector<Case> cases = {
        {"another edit landed first", 4, documentAt(4), 3},
        {"committed revision skips", 3, documentAt(5), 3},
        {"committed document of another project", 3, documentAt(4, kOtherProject), 3},
        {"revision cannot advance", kMax, documentAt(kMax), kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store, journal and their log are new for each row, because the rows begin at different
        // revisions. Repository and retention are the fixture's and log there, so caseLog sees
        // only part of the calls.
        CallLog caseLog;
        FakeStore caseStore(caseLog, documentAt(c.storeRevision));
        FakeJournal caseJournal(caseLog, documentAt(c.storeRevision));
        WorkspaceMutationCoordinator subject(repository, repository, repository, repository,
                                             caseJournal, retention, caseStore, mapping,
                                             kWorkspaceProject);
        repository.onCommit = [&](const SceneMutationIntentTransactionRequest& request,
                                  std::stop_token) {
            return SceneMutationIntentCommit{
                FakeRepository::transactionFor(request, true), JSONValue("x"), c.committed,
                {SceneOperationPayload::RemoveDevice{"d1"}},   false,          std::nullopt};
        };
        const ProjectOperationFailure refused = expectFailure(
            [&] {
                // The empty operations builder is never called, since the handler above answers
                // the commit by itself.
                subject.transactSceneMutationIntent(
                    requestFor("req-1", c.expectedRevision), {},
                    [](const auto&, const auto&) { return JSONValue(); }, {});
            },
            Code::internalError, "The committed project state could not be installed.");
        // Like an unrelated answer, this is found after the commit. Disk and store may now differ,
        // which is why the advice is to reopen the project.
        EXPECT_FALSE(refused.projectUnchanged);
        EXPECT_EQ(refused.suggestedAction, "Close and reopen the project.");
        EXPECT_EQ(caseStore.held(), documentAt(c.storeRevision));
        // One entry is the baseline alone: a document that was not installed must not turn up as
        // an undo step either.
        EXPECT_EQ(caseJournal.state().entries.size(), 1u);
    }
}

TEST_F(WorkspaceMutationCoordinatorTest, ReplayedCommitIsAdoptedWithoutHistory) {
    // Builds a handler that answers with wasReplayed set. The transaction is that of the first
    // run, 3 to 4, while the document is whatever the project holds now, which may be much newer.
    const auto replayOf = [](SceneDocument onDisk) {
        return [onDisk](const SceneMutationIntentTransactionRequest& request, std::stop_token) {
            return SceneMutationIntentCommit{FakeRepository::transactionFor(request, true),
                                             JSONValue("stored"),
                                             onDisk,
                                             {},
                                             true,
                                             std::nullopt};
        };
    };
    // The document is at 6 although the transaction ends at 4. A fresh commit with such a gap
    // would be refused; a replay goes through the store's synchronisation, which accepts a later
    // revision.
    repository.onCommit = replayOf(documentAt(6));
    EXPECT_EQ(transact(requestFor("req-1")), JSONValue("stored"));
    EXPECT_EQ(store.held(), documentAt(6));
    EXPECT_EQ(log.entries(),
              (Strings{"retention.ensure", "repository.commit:req-1", "store.sync:6"}));

    // The store refuses a replay that would move it back, or replace its revision with other
    // content.
    for (const SceneDocument& stale :
         {documentAt(5), documentAt(6, kWorkspaceProject, "Changed")}) {
        // Both documents break the rule of synchronizeCanonical: 5 is older than the held 6, and
        // the renamed one has revision 6 with other content. The store's own failure reaches the
        // caller.
        repository.onCommit = replayOf(stale);
        expectFailure([&] { transact(requestFor("req-1")); }, Code::internalError,
                      "The canonical project state could not be synchronized.");
        EXPECT_EQ(store.held(), documentAt(6));
    }
    // Checked over the whole test, so neither the accepted replay nor the refused ones reached the
    // journal. The change was recorded when it first ran, and a second entry would double the undo
    // step.
    EXPECT_FALSE(logged("journal."));
}

TEST_F(WorkspaceMutationCoordinatorTest, HistoryActionOfATransaction) {
    const SceneOperationPayload duration = SceneOperationPayload::SetTimelineDuration{8};
    const SceneOperationPayload remove = SceneOperationPayload::RemoveDevice{"d1"};
    const SceneOperationPayload blur = SceneOperationPayload::SetCameraFocusBlurEnabled{true};
    struct Case {
        const char* name;
        std::string useCase;
        Payloads operations;
        std::optional<std::string> expected;
    };
    // The use case decides first: resource apply and layout have fixed actions. Otherwise the
    // operations do: none gives no action, equal ones give their common action, different ones
    // "timeline". Durations are dropped beside other edits, so duration, remove, duration becomes
    // "removeDevice", while durations alone give "timelineDuration".
    const std::vector<Case> cases = {
        {"resource apply, whatever the operations",
         "mirel.scene.resource.apply",
         {},
         "applySceneResource"},
        {"layout", "mirel.scene.device.layout", {remove, blur}, "deviceLayout"},
        {"no operations", "mirel.scene.device.remove", {}, std::nullopt},
        {"one operation", "mirel.scene.device.remove", {remove}, "removeDevice"},
        {"equal actions", "mirel.scene.device.remove", {remove, remove}, "removeDevice"},
        {"mixed actions", "mirel.scene.camera.update", {remove, blur}, "timeline"},
        {"duration beside an edit",
         "mirel.scene.timeline",
         {duration, remove, duration},
         "removeDevice"},
        {"durations alone", "mirel.scene.timeline", {duration, duration}, "timelineDuration"},
        {"single duration", "mirel.scene.timeline", {duration}, "timelineDuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SceneHistoryAction> action =
            coordinator.historyAction(c.operations, documentAt(3), c.useCase);
        // Stops the row when one side is none, because the comparison below reads both values.
        ASSERT_EQ(action.has_value(), c.expected.has_value());
        if (action) {
            EXPECT_EQ(action->rawValue, *c.expected);
        }
    }
}

TEST_F(WorkspaceMutationCoordinatorTest, CommitWithoutHistoryActionRecordsNothing) {
    // The commit still moves the project to revision 4 and is installed. With no operations and an
    // ordinary use case there is no action to label an entry with, so the journal is skipped.
    transact(requestFor("req-1"), {});
    EXPECT_EQ(store.held().revision, 4);
    EXPECT_FALSE(logged("journal."));
}

// A history that cannot be kept never fails the committed change: the journal falls back to a
// baseline of the committed document, reported first, then the failure.
TEST_F(WorkspaceMutationCoordinatorTest, FailedHistoryRecordResetsTheBaselineAndReports) {
    // Each row sets the three switches and lists what is logged after the store was set. The calls
    // before that are the same in all rows and are added in the loop.
    struct Case {
        const char* name;
        bool recordFails;
        bool updateFails;
        bool resetFails;
        Strings afterCommit;
    };
    const std::string fallback = "observer.fail:Mirel could not retain project History.";
    // In the second row the record succeeds, so the journal holds two documents when the update
    // fails. The reset cuts them to one, and the next update, "retention.update:1", fails as well
    // because the switch is still on. That second failure is swallowed: the new baseline is
    // reported all the same, and the failure just once.
    const std::vector<Case> cases = {
        {"journal refuses the record",
         true,
         false,
         false,
         {"journal.record:req-1:removeDevice", "journal.reset:4", "retention.update:1",
          "observer.change:history_reset", fallback}},
        {"retention update fails",
         false,
         true,
         false,
         {"journal.record:req-1:removeDevice", "retention.update:2", "journal.reset:4",
          "retention.update:1", "observer.change:history_reset", fallback}},
        {"the reset fails too",
         true,
         false,
         true,
         {"journal.record:req-1:removeDevice", "journal.reset:4", fallback}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A full set of fakes for each row, since the switches stay on and a reset journal would
        // carry over into the next row.
        CallLog caseLog;
        FakeStore caseStore(caseLog, documentAt(3));
        FakeJournal caseJournal(caseLog, documentAt(3));
        FakeRetention caseRetention(caseLog);
        FakeRepository caseRepository(caseLog);
        WorkspaceMutationCoordinator subject(caseRepository, caseRepository, caseRepository,
                                             caseRepository, caseJournal, caseRetention, caseStore,
                                             mapping, kWorkspaceProject);
        subject.setHistoryObservers(
            [&](const SceneHistoryState& state) {
                caseLog.add("observer.change:" + state.currentEntryID);
            },
            [&](const ProjectOperationFailure& failed) {
                caseLog.add("observer.fail:" + failed.message);
            });
        if (c.recordFails) {
            // A plain runtime error, not a project failure. That is what leads to the general
            // message in the expected log instead of a message of its own.
            caseJournal.recordFailure = std::make_exception_ptr(std::runtime_error("disk full"));
        }
        caseRetention.updateFails = c.updateFails;
        caseJournal.resetFails = c.resetFails;

        const JSONValue output = subject.transactSceneMutationIntent(
            requestFor("req-1"),
            [](const auto&) { return Payloads{SceneOperationPayload::RemoveDevice{"d1"}}; },
            [](const auto&, const auto&) { return JSONValue("kept"); }, {});

        // The caller gets the normal output in all three rows. The change is committed and
        // installed, and history trouble reaches only the failure observer.
        EXPECT_EQ(output, JSONValue("kept"));
        EXPECT_EQ(caseStore.held().revision, 4);
        Strings expected{"retention.ensure", "repository.commit:req-1", "store.set:4"};
        expected.insert(expected.end(), c.afterCommit.begin(), c.afterCommit.end());
        EXPECT_EQ(caseLog.entries(), expected);
    }
}

TEST_F(WorkspaceMutationCoordinatorTest, HistoryMaintenanceFailureKeepsKnownFailures) {
    // A failure that already says what happened is kept whole, including its retryable flag and
    // advice. Only an unknown exception is replaced.
    const ProjectOperationFailure reused(
        Code::requestIDReused, "The history request identifier was already used.", false, true,
        std::nullopt, "Create a new request identifier and retry.");
    const scene::SceneDomainFailure domain(scene::SceneDomainFailure::Code::invalidDevice,
                                           "The device is invalid.", true, true, 4,
                                           "Choose again.");
    EXPECT_EQ(WorkspaceMutationCoordinatorFailures::historyMaintenanceFailure(
                  std::make_exception_ptr(reused)),
              reused);
    // A domain failure is converted, not replaced: its code, message and revision 4 survive as the
    // project failure built from it.
    EXPECT_EQ(WorkspaceMutationCoordinatorFailures::historyMaintenanceFailure(
                  std::make_exception_ptr(domain)),
              ProjectOperationFailure(domain));
    const ProjectOperationFailure fallback =
        WorkspaceMutationCoordinatorFailures::historyMaintenanceFailure(
            std::make_exception_ptr(std::runtime_error("lease")));
    // Reported with the project not unchanged, since this failure arises after the commit has been
    // made.
    EXPECT_EQ(fallback, ProjectOperationFailure(
                            Code::internalError, "Mirel could not retain project History.", true,
                            false, std::nullopt, "Continue editing or reopen the project."));
}

TEST_F(WorkspaceMutationCoordinatorTest, UndoRestoresThroughTheRepositoryWithoutTouchingHistory) {
    // The target is an old snapshot, revision 1 named "Earlier", while the project is at 3. The
    // result is expected as revision 4 with the old name: an undo is a new write, not a return to
    // an old number.
    const RestoreSceneHistoryRequest undo{kWorkspaceProject, 3, "undo-1",
                                          SceneOperationAuthor::human,
                                          documentAt(1, kWorkspaceProject, "Earlier")};
    const SceneHistoryRestoreCommit commit = coordinator.restoreSceneHistory(undo, {});

    SceneDocument expected = documentAt(4, kWorkspaceProject, "Earlier");
    EXPECT_TRUE(commit.changed);
    EXPECT_EQ(store.held(), expected);
    // No journal call and no observer: moving through the history is not itself a new history
    // entry.
    EXPECT_EQ(log.entries(),
              (Strings{"retention.ensure", "repository.restore:undo-1", "store.set:4"}));

    // A target equal to the current document writes nothing and keeps the revision.
    repository.onRestore = [&](const RestoreSceneHistoryRequest& request) {
        // Unchanged, so the returned document keeps revision 4, the one the request expects, and
        // the coordinator has to accept a commit that does not advance.
        return SceneHistoryRestoreCommit{kWorkspaceProject, request.expectedRevision,
                                         request.requestID, false, expected};
    };
    coordinator.restoreSceneHistory(
        {kWorkspaceProject, 4, "redo-1", SceneOperationAuthor::human, expected}, {});
    EXPECT_EQ(store.held(), expected);

    repository.onRestore = [&](const RestoreSceneHistoryRequest& request) {
        // Answers with the identifier "undo-other" while "undo-2" is asked below. Project and
        // revision fit, so the identifier alone has to give the mismatch away.
        return SceneHistoryRestoreCommit{kWorkspaceProject, request.expectedRevision, "undo-other",
                                         true, documentAt(5)};
    };
    expectFailure(
        [&] {
            coordinator.restoreSceneHistory(
                {kWorkspaceProject, 4, "undo-2", SceneOperationAuthor::human, documentAt(1)}, {});
        },
        Code::internalError, "The repository returned an unrelated history restore.");
    EXPECT_EQ(store.held(), expected);
    // Covers all three restores of this test, the refused one included.
    EXPECT_FALSE(logged("journal."));
    EXPECT_FALSE(logged("observer."));
}

TEST_F(WorkspaceMutationCoordinatorTest, ExternalDocumentIsAdoptedAndRecordedAsTimeline) {
    // From 3 straight to 12: an outside document need not be the next revision, only a later one,
    // so it goes through synchronisation and not through the check for fresh commits.
    coordinator.synchronizeExternalCanonical(documentAt(12), {});
    EXPECT_EQ(store.held(), documentAt(12));
    // There is no lease check here, because the write already exists on disk. The request
    // identifier is made from the revision, which gives the entry the id
    // "history_external_revision_12".
    EXPECT_EQ(log.entries(),
              (Strings{"store.sync:12", "journal.record:external_revision_12:timeline",
                       "retention.update:2", "observer.change:history_external_revision_12"}));

    // An older document is refused by the store and never reaches the journal.
    expectFailure([&] { coordinator.synchronizeExternalCanonical(documentAt(11), {}); },
                  Code::internalError, "The canonical project state could not be synchronized.");
    EXPECT_EQ(store.held(), documentAt(12));
    EXPECT_EQ(journal.state().entries.size(), 2u);

    // A file rewritten at the held revision with other content is what the project holds: the
    // store takes it and the history records it under an entry of its own.
    SceneDocument rewritten = documentAt(12);
    // The fake's synchronisation takes the held revision only with equal content, so this document
    // can get in only by a plain set.
    rewritten.metadata.name = "Rewritten in place";
    coordinator.synchronizeExternalCanonical(rewritten, {});
    EXPECT_EQ(store.held(), rewritten);
    ASSERT_EQ(journal.state().entries.size(), 3u);
    // The id for revision 12 is already taken by the first adoption. The added "_rewrite_1" keeps
    // the ids unique, and the older entry stays available.
    EXPECT_EQ(journal.state().entries.back().id, "history_external_revision_12_rewrite_1");
}

TEST_F(WorkspaceMutationCoordinatorTest, ExternalAdoptionSurvivesRetentionButNotJournalFailure) {
    // Unlike after a commit, a failed retention update does not reset the history here. The
    // failure is reported first, then the new entry, which remains the current one.
    retention.updateFails = true;
    coordinator.synchronizeExternalCanonical(documentAt(12), {});
    const Strings entries = log.entries();
    EXPECT_EQ(Strings(entries.end() - 2, entries.end()),
              (Strings{"observer.fail:Mirel could not retain project History.",
                       "observer.change:history_external_revision_12"}));

    // A journal failure, by contrast, is passed to the caller with its own code and message. The
    // store has taken revision 13 by then and keeps it, as the last check shows.
    journal.recordFailure = std::make_exception_ptr(
        failure(Code::persistenceFailed, "The history could not be written."));
    expectFailure([&] { coordinator.synchronizeExternalCanonical(documentAt(13), {}); },
                  Code::persistenceFailed, "The history could not be written.");
    EXPECT_EQ(store.held(), documentAt(13));
}

TEST_F(WorkspaceMutationCoordinatorTest, MediaImportRecordsTheActionOfItsUseCase) {
    // Background and wallpaper imports share one action. It comes from the use case alone; an
    // import brings no operation list that could be mapped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mirel.scene.background.import_media", "backgroundMedia"},
        {"mirel.scene.background.import_wallpaper", "backgroundMedia"},
        {"mirel.scene.environment.import_image", "environmentImage"},
        {"mirel.scene.device_screen.import_media", "deviceScreenMedia"},
    };
    // Goes up with each import, so each round expects the revision the previous one left, and the
    // identifiers "media-3", "media-4" and so on never repeat.
    std::int64_t revision = 3;
    for (const auto& [useCase, action] : cases) {
        SCOPED_TRACE(useCase);
        const auto request = requestFor("media-" + std::to_string(revision), revision, useCase);
        const scene::SceneBackgroundMediaImportTransactionCommit commit =
            coordinator.importSceneBackgroundMedia(mediaCommandFor(request), request, {}, {});
        ++revision;
        EXPECT_EQ(commit.output, JSONValue("media"));
        EXPECT_EQ(store.held().revision, revision);
        EXPECT_EQ(journal.state().entries.back().action.rawValue, action);
    }
}

// A media import its repository built on a newer revision than the store's (another process
// wrote revision 4): inside a landing scope the request opts in, the store adopts the write met and
// then the import, and the history holds both in that order. Outside a scope such a commit answers
// no request of this workspace, nor does one that names no document met: refused, nothing
// installed.
TEST_F(WorkspaceMutationCoordinatorTest, AMediaImportThatLandedAdoptsTheWriteItMetThenItself) {
    const auto request = requestFor("media-1", 3, "mirel.scene.device_screen.import_media");
    // Notes for each call whether the coordinator had set landsOnNewerRevision on the request it
    // passed on. The request made above never sets it.
    std::vector<bool> optedIn;
    std::optional<SceneDocument> met = documentAt(4);
    // Captures met by reference, so the test can change the document named in the answer between
    // calls. The transaction says 4 to 5 although the request expects 3.
    repository.onMediaImport = [&](const SceneMutationIntentTransactionRequest& r) {
        optedIn.push_back(r.landsOnNewerRevision);
        SceneMutationTransactionResult transaction = FakeRepository::transactionFor(r, true);
        transaction.previousRevision = 4;
        transaction.revision = 5;
        return scene::SceneBackgroundMediaImportTransactionCommit{transaction, JSONValue("media"),
                                                                  documentAt(5), false, met};
    };
    const auto import = [&] {
        return coordinator.importSceneBackgroundMedia(mediaCommandFor(request), request, {}, {});
    };
    // Gives an empty operation list, not none. In this test being inside the scope is what
    // matters: it makes the coordinator opt the request in.
    const auto heldAnswers = [](const SceneDocument&, std::int64_t) {
        return std::optional(scene::SceneMutationLanding::Operations{});
    };
    expectFailure(import, Code::internalError,
                  "The repository returned an unrelated media import.");
    {
        const scene::SceneMutationLanding::Scope landing(heldAnswers);
        // Inside the scope the transaction alone is not enough. Without the document it was built
        // on, the coordinator could not install revision 4 before 5, and the history would lack a
        // step.
        met.reset();
        expectFailure(import, Code::internalError,
                      "The repository returned an unrelated media import.");
    }
    // Two entries show that both calls reached the repository, so both refusals were made on its
    // answer.
    EXPECT_EQ(optedIn, (std::vector<bool>{false, true}));
    EXPECT_EQ(store.held(), documentAt(3));
    EXPECT_EQ(journal.state().entries.size(), 1u);

    met = documentAt(4);
    const scene::SceneMutationLanding::Scope landing(heldAnswers);
    EXPECT_EQ(import().output, JSONValue("media"));
    // 4 was adopted first, which is what lets 5 follow the store.
    EXPECT_EQ(store.held(), documentAt(5));
    std::vector<std::string> entries;
    for (const SceneHistoryEntry& entry : journal.state().entries) {
        entries.push_back(entry.id + "@" + std::to_string(entry.revision));
    }
    EXPECT_EQ(entries, (Strings{"history_baseline@0", "history_external_revision_4@4",
                                "history_media-1@5"}));
}

// A landing media import whose request was made before the store adopted the write it meets
// (expected 3, the store and the project at 4): the write is in the history once, then the import.
TEST_F(WorkspaceMutationCoordinatorTest,
       AMediaImportLandingOnTheStoresOwnRevisionAdoptsNothingAgain) {
    // Brings the store to 4 ahead of the import and records that write, so the met document in the
    // answer below is the one the store already holds.
    coordinator.synchronizeExternalCanonical(documentAt(4), {});
    // Still expects 3, as a caller would that prepared the request before the adoption.
    const auto request = requestFor("media-1", 3, "mirel.scene.device_screen.import_media");
    repository.onMediaImport = [&](const SceneMutationIntentTransactionRequest& r) {
        EXPECT_TRUE(r.landsOnNewerRevision);
        SceneMutationTransactionResult transaction = FakeRepository::transactionFor(r, true);
        transaction.previousRevision = 4;
        transaction.revision = 5;
        return scene::SceneBackgroundMediaImportTransactionCommit{
            transaction, JSONValue("media"), documentAt(5), false, documentAt(4)};
    };
    const scene::SceneMutationLanding::Scope landing([](const SceneDocument&, std::int64_t) {
        return std::optional(scene::SceneMutationLanding::Operations{});
    });
    EXPECT_EQ(
        coordinator.importSceneBackgroundMedia(mediaCommandFor(request), request, {}, {}).output,
        JSONValue("media"));
    EXPECT_EQ(store.held(), documentAt(5));
    std::vector<std::string> entries;
    for (const SceneHistoryEntry& entry : journal.state().entries) {
        entries.push_back(entry.id + "@" + std::to_string(entry.revision));
    }
    // Revision 4 is listed once. Adopting it a second time would have added an entry, perhaps
    // under a rewrite id, for a write that is already in the history.
    EXPECT_EQ(entries, (Strings{"history_baseline@0", "history_external_revision_4@4",
                                "history_media-1@5"}));
}

TEST_F(WorkspaceMutationCoordinatorTest, MediaImportChecksCommandAndHistoryBeforeCopying) {
    const auto request = requestFor("media-1", 3, "mirel.scene.background.import_media");
    // Each row changes one field that command and request share. With the two in disagreement it
    // would be unclear which project or revision the import is meant for.
    const std::vector<
        std::pair<const char*, std::function<void(scene::SceneBackgroundMediaImportCommand&)>>>
        disagreements = {
            {"command project", [](auto& c) { c.projectID = kOtherProject; }},
            {"operation identifier", [](auto& c) { c.operationID = "media-2"; }},
            {"expected revision", [](auto& c) { c.expectedRevision = 2; }},
            {"author", [](auto& c) { c.author = SceneOperationAuthor::automation; }},
        };
    for (const auto& [name, disagree] : disagreements) {
        SCOPED_TRACE(name);
        scene::SceneBackgroundMediaImportCommand command = mediaCommandFor(request);
        disagree(command);
        expectFailure([&] { coordinator.importSceneBackgroundMedia(command, request, {}, {}); },
                      Code::projectNotFound, "The media import does not belong to this workspace.");
    }
    // Empty even of "journal.validate", so the comparison of command and request comes before any
    // collaborator is asked.
    EXPECT_TRUE(log.entries().empty());

    coordinator.importSceneBackgroundMedia(mediaCommandFor(request), request, {}, {});
    // Uses the same identifier with the right new revision, 4, so the reuse is the only thing
    // wrong with it.
    const auto again = requestFor("media-1", 4, "mirel.scene.background.import_media");
    expectFailure(
        [&] { coordinator.importSceneBackgroundMedia(mediaCommandFor(again), again, {}, {}); },
        Code::requestIDReused, "The history request identifier was already used.");
    // The validation is the last entry, so the repository was not called the second time and no
    // media was copied for an import that history would refuse.
    EXPECT_EQ(log.entries().back(), "journal.validate:media-1");
}

TEST_F(WorkspaceMutationCoordinatorTest, MediaReplayAdoptsStoredImportOrChecksHistory) {
    const auto request = requestFor("media-1", 3, "mirel.scene.background.import_media");
    // Nothing is stored, so the answer is none and the caller may go on to import. The identifier
    // is checked after the repository was asked: one with a stored import is a legitimate retry,
    // not a reuse.
    EXPECT_FALSE(coordinator.replaySceneBackgroundMediaImport(request, {}).has_value());
    EXPECT_EQ(log.entries(), (Strings{"retention.ensure", "repository.replayMedia:media-1",
                                      "journal.validate:media-1"}));

    scene::SceneBackgroundMediaImportTransactionCommit stored{
        FakeRepository::transactionFor(request, true), JSONValue("stored"), documentAt(4), true,
        std::nullopt};
    // Captures stored by reference, so the change of wasReplayed further down takes effect without
    // a new handler.
    repository.onMediaReplay = [&](const auto&) { return stored; };
    EXPECT_EQ(coordinator.replaySceneBackgroundMediaImport(request, {}), stored);
    EXPECT_EQ(store.held(), documentAt(4));
    // The store moved to 4 but the history did not grow; a replay is adopted without an entry.
    EXPECT_EQ(journal.state().entries.size(), 1u);

    // A replay has to be marked as one. Treated as a fresh import, the same commit would be
    // installed by other rules and recorded.
    stored.wasReplayed = false;
    expectFailure([&] { coordinator.replaySceneBackgroundMediaImport(request, {}); },
                  Code::internalError, "The repository returned an unrelated media import.");
}

TEST_F(WorkspaceMutationCoordinatorTest, AudioImportRecordsOneImportAudioEntry) {
    const auto request = requestFor("audio-1", 3, "mirel.scene.audio.import");
    const scene::SceneAudioImportTransactionCommit commit =
        coordinator.importSceneAudio(audioCommandFor(request), request, {}, {});

    EXPECT_EQ(commit.output, JSONValue("audio"));
    EXPECT_EQ(store.held(), documentAt(4));
    // The identifier is checked even before the lease, and both before the repository. From the
    // store on, the order is that of an ordinary commit, with one entry labelled "importAudio".
    EXPECT_EQ(log.entries(), (Strings{"journal.validate:audio-1", "retention.ensure",
                                      "repository.importAudio:audio-1", "store.set:4",
                                      "journal.record:audio-1:importAudio", "retention.update:2",
                                      "observer.change:history_audio-1"}));

    // The same identifier again is refused by the history before the file is copied.
    const auto again = requestFor("audio-1", 4, "mirel.scene.audio.import");
    expectFailure([&] { coordinator.importSceneAudio(audioCommandFor(again), again, {}, {}); },
                  Code::requestIDReused, "The history request identifier was already used.");
    // The last call is the validation, so the second request never reached the repository.
    EXPECT_EQ(log.entries().back(), "journal.validate:audio-1");
}

// An audio import its repository built on a newer revision (another process wrote revision 4):
// outside a landing scope the request does not opt in and such a commit answers no request, nor
// does one inside a scope that names no document met or another one; refused, nothing installed.
// Inside a scope with the document met, the store adopts that write and then the import.
TEST_F(WorkspaceMutationCoordinatorTest, AnAudioImportLandsOnANewerRevisionOnlyInsideAScope) {
    const auto request = requestFor("audio-1", 3, "mirel.scene.audio.import");
    std::vector<bool> optedIn;
    std::optional<SceneDocument> met = documentAt(4);
    // Like the media import above: the answer goes from 4 to 5 for a request that expects 3, and
    // names as met whatever the variable holds at that moment.
    repository.onAudioImport = [&](const SceneMutationIntentTransactionRequest& r) {
        optedIn.push_back(r.landsOnNewerRevision);
        SceneMutationTransactionResult transaction = FakeRepository::transactionFor(r, true);
        transaction.previousRevision = 4;
        transaction.revision = 5;
        return scene::SceneAudioImportTransactionCommit{transaction, JSONValue("audio"),
                                                        documentAt(5), false, met};
    };
    const auto import = [&] {
        return coordinator.importSceneAudio(audioCommandFor(request), request, {}, {});
    };
    const auto accepts = [](const SceneDocument&, std::int64_t) {
        return std::optional(scene::SceneMutationLanding::Operations{});
    };
    // The caller sets the flag itself, without a scope. The first value in optedIn is false, so
    // the coordinator clears it before passing the request on: only an active scope may opt in.
    SceneMutationIntentTransactionRequest optingIn = request;
    optingIn.landsOnNewerRevision = true;
    expectFailure(
        [&] { return coordinator.importSceneAudio(audioCommandFor(optingIn), optingIn, {}, {}); },
        Code::internalError, "The repository returned an unrelated audio import.");
    // None, and a document at revision 3. The transaction was built on 4, so neither can be the
    // document it met, and adopting revision 3 would leave a gap in the history.
    for (const std::optional<SceneDocument>& named :
         {std::optional<SceneDocument>(), std::optional(documentAt(3))}) {
        const scene::SceneMutationLanding::Scope landing(accepts);
        met = named;
        expectFailure(import, Code::internalError,
                      "The repository returned an unrelated audio import.");
    }
    // Three entries for three refusals: each time the repository answered first, and nothing of
    // the answer was installed.
    EXPECT_EQ(optedIn, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(store.held(), documentAt(3));
    EXPECT_EQ(journal.state().entries.size(), 1u);

    met = documentAt(4);
    const scene::SceneMutationLanding::Scope landing(accepts);
    // The same request and handler now succeed, since the met document has the revision 4 the
    // transaction starts from.
    EXPECT_EQ(import().output, JSONValue("audio"));
    EXPECT_EQ(store.held(), documentAt(5));
    std::vector<std::string> entries;
    for (const SceneHistoryEntry& entry : journal.state().entries) {
        entries.push_back(entry.id + "@" + std::to_string(entry.revision));
    }
    EXPECT_EQ(entries, (Strings{"history_baseline@0", "history_external_revision_4@4",
                                "history_audio-1@5"}));
}

TEST_F(WorkspaceMutationCoordinatorTest, AudioImportRefusesForeignCommandsAndStaleStores) {
    const auto request = requestFor("audio-1", 3, "mirel.scene.audio.import");
    scene::SceneAudioImportCommand command = audioCommandFor(request);
    // Only the author differs between command and request, which is enough for a refusal before
    // any call is logged.
    command.author = SceneOperationAuthor::mcpClient;
    expectFailure([&] { coordinator.importSceneAudio(command, request, {}, {}); },
                  Code::projectNotFound, "The audio import does not belong to this workspace.");
    EXPECT_TRUE(log.entries().empty());

    // Another edit landed in the store first: the committed import cannot be installed.
    repository.onAudioImport = [](const SceneMutationIntentTransactionRequest& r) {
        return scene::SceneAudioImportTransactionCommit{FakeRepository::transactionFor(r, true),
                                                        JSONValue("audio"), documentAt(4), false,
                                                        std::nullopt};
    };
    // The store is at 4 when the import, built on 3, comes back as 4. Installing it would replace
    // the outside change with another document of the same revision.
    coordinator.synchronizeExternalCanonical(documentAt(4), {});
    expectFailure([&] { coordinator.importSceneAudio(audioCommandFor(request), request, {}, {}); },
                  Code::internalError, "The committed project state could not be installed.");
    EXPECT_EQ(journal.state().entries.size(), 2u);  // baseline and the external change only

    // A replayed import is adopted through the store, without history.
    repository.onAudioImport = [](const SceneMutationIntentTransactionRequest& r) {
        return scene::SceneAudioImportTransactionCommit{FakeRepository::transactionFor(r, true),
                                                        JSONValue("audio"), documentAt(5), true,
                                                        std::nullopt};
    };
    const auto retry = requestFor("audio-2", 3, "mirel.scene.audio.import");
    EXPECT_TRUE(coordinator.importSceneAudio(audioCommandFor(retry), retry, {}, {}).wasReplayed);
    EXPECT_EQ(store.held(), documentAt(5));
    // Still two, so the adopted replay added no entry.
    EXPECT_EQ(journal.state().entries.size(), 2u);
}

TEST_F(WorkspaceMutationCoordinatorTest, AudioReplayRefusesAnswersOfAnotherRequest) {
    const auto request = requestFor("audio-1", 3, "mirel.scene.audio.import");
    // With no stored import the replay answers none, and the history check of the identifier is
    // the last thing done.
    EXPECT_FALSE(coordinator.replaySceneAudioImport(request, {}).has_value());
    EXPECT_EQ(log.entries().back(), "journal.validate:audio-1");

    // The first two rows make the answer belong to another request. The third is right in its
    // transaction but not marked as replayed, which a replay must be.
    const std::vector<
        std::pair<const char*, std::function<void(scene::SceneAudioImportTransactionCommit&)>>>
        mismatches = {
            {"request", [](auto& c) { c.transaction.requestID = "audio-2"; }},
            {"previous revision", [](auto& c) { c.transaction.previousRevision = 2; }},
            {"not replayed", [](auto& c) { c.wasReplayed = false; }},
        };
    for (const auto& [name, mismatch] : mismatches) {
        SCOPED_TRACE(name);
        repository.onAudioReplay = [&](const SceneMutationIntentTransactionRequest& r) {
            scene::SceneAudioImportTransactionCommit stored{FakeRepository::transactionFor(r, true),
                                                            JSONValue("stored"), documentAt(4),
                                                            true, std::nullopt};
            mismatch(stored);
            return std::optional(stored);
        };
        const ProjectOperationFailure refused = expectFailure(
            [&] { coordinator.replaySceneAudioImport(request, {}); }, Code::internalError,
            "The repository returned an unrelated audio import.");
        // A stored answer implies an earlier write, so the project is not called unchanged even
        // though this call installed nothing.
        EXPECT_FALSE(refused.projectUnchanged);
        EXPECT_EQ(store.held(), documentAt(3));
    }

    // The same answer without a spoiled field is accepted, which shows that the rows above failed
    // for their one change and not for something they share.
    repository.onAudioReplay = [](const SceneMutationIntentTransactionRequest& r) {
        return std::optional(scene::SceneAudioImportTransactionCommit{
            FakeRepository::transactionFor(r, true), JSONValue("stored"), documentAt(4), true,
            std::nullopt});
    };
    EXPECT_TRUE(coordinator.replaySceneAudioImport(request, {}).has_value());
    EXPECT_EQ(store.held(), documentAt(4));
    EXPECT_EQ(journal.state().entries.size(), 1u);
}

// Two workspace threads: the second call waits until the first has finished entirely.
TEST_F(WorkspaceMutationCoordinatorTest, ConcurrentCallsRunOneAtATimeInArrivalOrder) {
    // The mutex guards both flags, and the one condition variable serves both directions: the
    // first call announces that it is inside, and the test later lets it go.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool firstEntered = false;
    bool releaseFirst = false;
    repository.onCommit = [&](const SceneMutationIntentTransactionRequest& request,
                              std::stop_token) {
        // Only the first request waits. Should the second get in early, it would run through and
        // leave its entries in the log, where the checks find them.
        if (request.key.requestID == "req-1") {
            std::unique_lock lock(gateMutex);
            firstEntered = true;
            gate.notify_all();
            gate.wait(lock, [&] { return releaseFirst; });
        }
        log.add("repository.leave:" + request.key.requestID);
        return SceneMutationIntentCommit{FakeRepository::transactionFor(request, true),
                                         JSONValue(),
                                         documentAt(request.expectedRevision + 1),
                                         {SceneOperationPayload::RemoveDevice{"d1"}},
                                         false,
                                         std::nullopt};
    };

    std::thread first([&] { transact(requestFor("req-1", 3)); });
    {
        std::unique_lock lock(gateMutex);
        // Waits until the first call is inside the repository before the second thread is made, so
        // the order of arrival is certain.
        gate.wait(lock, [&] { return firstEntered; });
    }
    std::thread second([&] { transact(requestFor("req-2", 4)); });
    // Gives the second call time to get through if nothing held it back. A slow start of that
    // thread cannot fail the check, and the full order at the end is compared as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(logged("repository.commit:req-2"));
    {
        std::lock_guard lock(gateMutex);
        // Changed under the lock, so the waiting call cannot miss it between testing the flag and
        // going to sleep.
        releaseFirst = true;
    }
    gate.notify_all();
    first.join();
    second.join();

    // All seven entries of the first call precede those of the second. The second expects revision
    // 4, which exists only once the first is installed, so running them interleaved or reversed
    // would also break the revisions.
    EXPECT_EQ(
        log.entries(),
        (Strings{"retention.ensure", "repository.commit:req-1", "repository.leave:req-1",
                 "store.set:4", "journal.record:req-1:removeDevice", "retention.update:2",
                 "observer.change:history_req-1", "retention.ensure", "repository.commit:req-2",
                 "repository.leave:req-2", "store.set:5", "journal.record:req-2:removeDevice",
                 "retention.update:3", "observer.change:history_req-2"}));
}

TEST(WorkspaceMutationCoordinatorCallQueueTest, TurnsAreServedInArrivalOrder) {
    WorkspaceMutationCoordinatorCallQueue queue;
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::thread> waiting;
    {
        // Taken by the test itself, so the callers below pile up behind it.
        const WorkspaceMutationCoordinatorCallQueue::Turn held(queue);
        // pendingCount includes the turn being held: after caller 0 has queued it is 2, after
        // caller 3 it is 5. Waiting for that number fixes the order of arrival without sleeping.
        for (int caller = 0; caller < 4; ++caller) {
            waiting.emplace_back([&, caller] {
                const WorkspaceMutationCoordinatorCallQueue::Turn turn(queue);
                std::lock_guard lock(orderMutex);
                order.push_back(caller);
            });
            // The next caller arrives only once this one has queued.
            while (queue.pendingCount() != static_cast<std::uint64_t>(caller) + 2) {
                std::this_thread::yield();
            }
        }
        // All four have queued and none has run, so the turn keeps the others out for as long as
        // it lives.
        EXPECT_TRUE(order.empty());
    }
    // The held turn ended with the block above. Joining inside it would wait forever, since the
    // callers could not get their turn.
    for (std::thread& thread : waiting) {
        thread.join();
    }
    // Service in order of arrival, and at the end the count is back to zero because each turn
    // leaves the queue when it is destroyed.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// The coordinator over the real repository of a library holding the project at `revision`, its
// store and history starting from `held` (by default the document on disk).
struct CoordinatorOverRepository {
    // Store and journal normally start from the document on disk. Passing held makes the store
    // differ from the file, as when another program replaced the file behind the workspace.
    explicit CoordinatorOverRepository(std::int64_t revision,
                                       std::optional<SceneDocument> held = std::nullopt)
        : opened(addedProject(library, revision)),
          store(log, held.value_or(opened)),
          journal(log, held.value_or(opened)) {}

    // Static, because it runs while the members are still being built; it may use only the library
    // passed to it. It reads the document back from disk, so later comparisons are with what was
    // really stored.
    static SceneDocument addedProject(testing::RepositoryTestLibrary& library,
                                      std::int64_t revision) {
        library.addPackage(kWorkspaceProject, revision);
        return library.documentOnDisk(kWorkspaceProject);
    }

    // Has to stay before opened, whose initialiser adds the project to it, and before the file
    // repository, which takes its root folder.
    testing::RepositoryTestLibrary library;
    // The document on disk when the coordinator was made.
    const SceneDocument opened;
    FileProjectRepository fileRepository{library.root()};
    CallLog log;
    FakeStore store;
    FakeJournal journal;
    FakeRetention retention{log};
    // Fills the two import ports, which the tests over the real repository do not use.
    FakeRepository unusedImports{log};
    FakeActionMapping mapping;
    // The file repository serves the first and fourth ports, commit and restore; the two between
    // are the imports.
    WorkspaceMutationCoordinator coordinator{fileRepository, unusedImports, unusedImports,
                                             fileRepository, journal,       retention,
                                             store,          mapping,       kWorkspaceProject};
};

// The coordinator over the real repository: the repository's answers to a fresh commit, a retried
// request and an undo are accepted and installed, and the store always shows the document on disk.
TEST(WorkspaceMutationCoordinatorRepositoryTest, CommitRetryAndUndoKeepStoreAndDiskTogether) {
    CoordinatorOverRepository over(3);

    const auto commitCounter = [&](const std::string& requestID, std::int64_t expectedRevision) {
        SceneMutationIntentTransactionRequest request =
            requestFor(requestID, expectedRevision, "mirel.scene.canvas.update");
        return over.coordinator.transactSceneMutationIntent(
            request,
            [](const SceneDocument& current) {
                // Starts from the current canvas and adds one extension field, so the operation
                // replaces the canvas without losing what else was on it.
                SceneOperationPayload::SetCanvas payload{current.canvas};
                payload.canvas.extensionFields.set("counter", JSONValue::integer(7));
                return Payloads{payload};
            },
            [](const SceneDocument& committed, const SceneMutationTransactionResult& result) {
                // Takes the counter from the committed document and not from the payload, so the
                // output shows that the change really arrived there.
                return JSONValue(scene::JSONObject{
                    {"revision", JSONValue::integer(result.revision)},
                    {"counter", *committed.canvas.extensionFields.find("counter")}});
            },
            {});
    };

    const JSONValue output = commitCounter("req-1", 3);
    EXPECT_EQ(output, JSONValue(scene::JSONObject{{"revision", JSONValue::integer(4)},
                                                  {"counter", JSONValue::integer(7)}}));
    // Compares the whole documents, not just revisions: what the repository returned for
    // installing has to equal what it wrote.
    EXPECT_EQ(over.store.held(), over.library.documentOnDisk(kWorkspaceProject));
    EXPECT_EQ(over.store.held().revision, 4);
    EXPECT_EQ(over.journal.state().entries.back().action.rawValue, "setCanvas");

    // The retried request is replayed from its receipt and adopted; history is not written again.
    EXPECT_EQ(commitCounter("req-1", 3), output);
    EXPECT_EQ(over.store.held().revision, 4);
    EXPECT_EQ(over.journal.state().entries.size(), 2u);

    // Undo writes the opened snapshot as revision 5.
    const SceneHistoryRestoreCommit undo = over.coordinator.restoreSceneHistory(
        {kWorkspaceProject, 4, "undo-1", SceneOperationAuthor::human, over.opened}, {});
    EXPECT_TRUE(undo.changed);
    EXPECT_EQ(over.store.held(), over.library.documentOnDisk(kWorkspaceProject));
    EXPECT_EQ(over.store.held().revision, 5);
    EXPECT_EQ(over.store.held().canvas, over.opened.canvas);

    // A change based on an old revision is refused by the repository and installs nothing.
    try {
        // Expects 4 while the undo has brought the project to 5. The identifier is new, so no
        // receipt can answer it, and the conflict names the revision to retry from.
        commitCounter("req-2", 4);
        ADD_FAILURE() << "expected a revision conflict";
    } catch (const ProjectOperationFailure& conflict) {
        EXPECT_EQ(conflict.code, Code::revisionConflict);
        EXPECT_EQ(conflict.currentRevision, 5);
    }
    EXPECT_EQ(over.store.held(), over.library.documentOnDisk(kWorkspaceProject));
    // Baseline and the first commit. Retry, undo and the refused change added nothing.
    EXPECT_EQ(over.journal.state().entries.size(), 2u);
}

// Another process committed revision 4 after the workspace's store read revision 3. Inside a
// landing scope the workspace's change is built on revision 4 by the scope's rebuild; the store
// first adopts revision 4 as the outside write it is, then the change, and the history holds
// both in that order. Outside a scope the change is refused and nothing moves; inside a capture
// the operations are built on the captured document and nothing is committed.
TEST(WorkspaceMutationCoordinatorRepositoryTest, ALandingChangeAdoptsTheWriteItMetThenItself) {
    CoordinatorOverRepository over(3);
    // Makes an operations builder that sets one canvas field on whatever document it is given. The
    // member name tells the two writers apart: "counter" is the outside one, "mine" the
    // workspace's.
    const auto setting = [](const std::string& member, std::int64_t value) {
        return [member, value](const SceneDocument& current) {
            SceneOperationPayload::SetCanvas payload{current.canvas};
            payload.canvas.extensionFields.set(member, JSONValue::integer(value));
            return Payloads{payload};
        };
    };
    const auto revisionOf = [](const SceneDocument& committed,
                               const SceneMutationTransactionResult&) {
        return JSONValue::integer(committed.revision);
    };
    // The other process's write of the counter.
    over.fileRepository.commitSceneMutationIntent(
        requestFor("outside", 3, "mirel.scene.canvas.update"), setting("counter", 5), revisionOf,
        {});

    // Outside a scope, also a request that asks to land itself (another caller) is held to the
    // revision it expected.
    for (const bool asksToLand : {false, true}) {
        SCOPED_TRACE(asksToLand ? "asking to land" : "plain");
        // Each round has an identifier of its own, so the second cannot be taken for a retry of
        // the first.
        SceneMutationIntentTransactionRequest unlanded =
            requestFor(asksToLand ? "unlanded-asking" : "unlanded", 3, "mirel.scene.canvas.update");
        unlanded.landsOnNewerRevision = asksToLand;
        try {
            over.coordinator.transactSceneMutationIntent(unlanded, setting("mine", 7), revisionOf,
                                                         {});
            ADD_FAILURE() << "a change outside a landing scope landed on a newer revision";
        } catch (const ProjectOperationFailure& conflict) {
            EXPECT_EQ(conflict.code, Code::revisionConflict);
        }
        // Both sides stay where they were: the store has not quietly adopted revision 4 and the
        // file has no revision 5.
        EXPECT_EQ(over.store.held().revision, 3);
        EXPECT_EQ(over.library.documentOnDisk(kWorkspaceProject).revision, 4);
    }

    {
        // While the capture lives, the call leaves by throwing Captured after building its
        // operations. The throw is the expected outcome here and not an error.
        scene::SceneMutationLanding::Capture capture(over.opened);
        EXPECT_THROW(over.coordinator.transactSceneMutationIntent(
                         requestFor("captured", 3, "mirel.scene.canvas.update"), setting("mine", 8),
                         revisionOf, {}),
                     scene::SceneMutationLanding::Captured);
        // Takes the operations out. They equal those built on the opened document at revision 3,
        // not on revision 4 from the disk, because the capture was given that document.
        const std::optional<Payloads> captured = capture.take();
        ASSERT_TRUE(captured);
        EXPECT_EQ(*captured, setting("mine", 8)(over.opened));
    }
    EXPECT_EQ(over.library.documentOnDisk(kWorkspaceProject).revision, 4);

    std::optional<std::int64_t> rebuiltOn;
    std::optional<std::int64_t> toldHeld;
    std::int64_t rebuiltValue = 7;
    // Notes what the coordinator passes in: the document the change will really be built on, and
    // the revision the store held at that time. When the two revisions differ, an outside write
    // was met.
    const scene::SceneMutationLanding::Scope landing(
        [&](const SceneDocument& loaded, std::int64_t heldRevision) {
            toldHeld = heldRevision;
            rebuiltOn = loaded.revision;
            return std::optional(setting("mine", rebuiltValue)(loaded));
        });
    const JSONValue output = over.coordinator.transactSceneMutationIntent(
        requestFor("landed", 3, "mirel.scene.canvas.update"), setting("mine", 7), revisionOf, {});
    // The change lands on top of the outside revision 4. The callback saw 4 as loaded and 3 as
    // held.
    EXPECT_EQ(output, JSONValue::integer(5));
    EXPECT_EQ(rebuiltOn, 4);
    EXPECT_EQ(toldHeld, 3);
    const SceneDocument onDisk = over.library.documentOnDisk(kWorkspaceProject);
    EXPECT_EQ(over.store.held(), onDisk);
    // Both fields are there. Had the operations built on revision 3 been committed, their whole
    // canvas would have replaced the outside counter.
    EXPECT_EQ(*onDisk.canvas.extensionFields.find("counter"), JSONValue::integer(5));
    EXPECT_EQ(*onDisk.canvas.extensionFields.find("mine"), JSONValue::integer(7));
    std::vector<std::string> entries;
    for (const SceneHistoryEntry& entry : over.journal.state().entries) {
        entries.push_back(entry.id + "@" + std::to_string(entry.revision));
    }
    // The outside write gets its own entry between baseline and change, so undoing the workspace's
    // change leads back to revision 4 and not past it.
    EXPECT_EQ(entries,
              (Strings{"history_baseline@0", "history_external_revision_4@4", "history_landed@5"}));

    // A request that still expects revision 3 (an editor left stale) meets the store's own
    // revision 5, which is not adopted a second time, and the rebuild is told the store holds it:
    // nothing from outside was met.
    rebuiltValue = 9;
    over.coordinator.transactSceneMutationIntent(
        requestFor("stale", 3, "mirel.scene.canvas.update"), setting("mine", 9), revisionOf, {});
    // Loaded and held are both 5 now, which is how the callback can tell that only its own
    // workspace had moved on.
    EXPECT_EQ(rebuiltOn, 5);
    EXPECT_EQ(toldHeld, 5);
    EXPECT_EQ(over.store.held(), over.library.documentOnDisk(kWorkspaceProject));
    EXPECT_EQ(over.store.held().revision, 6);
    EXPECT_EQ(over.journal.state().entries.back().id, "history_stale");
    // Baseline, external revision 4, "landed" and "stale": one entry more than before, so revision
    // 5 was not recorded again as an outside write.
    EXPECT_EQ(over.journal.state().entries.size(), 4u);
}

}  // namespace
}  // namespace mirel::repository

namespace mirel::repository {
namespace {

// The store holds revision 5 while the project file on disk is an older revision 4 (put back by
// another program), and a request still expects revision 3 (an editor left stale). Inside a
// landing scope the change is not built on the older file: that would commit a revision 5 that
// drops the store's, and report it as failed. It is refused as overtaken and nothing is written.
TEST(WorkspaceMutationCoordinatorRepositoryTest, ALandingChangeIsNotBuiltOnAFileOlderThanTheStore) {
    // The library gets revision 4 on disk, while store and journal are given a document at 5.
    CoordinatorOverRepository over(4, documentAt(5));
    const auto settingMine = [](const SceneDocument& current) {
        SceneOperationPayload::SetCanvas payload{current.canvas};
        payload.canvas.extensionFields.set("mine", JSONValue::integer(7));
        return Payloads{payload};
    };
    // Shows whether the scope was asked to rebuild at all. The refusal has to come first, or
    // operations would be built on a document that lacks the store's last change.
    bool rebuilt = false;
    const scene::SceneMutationLanding::Scope landing(
        [&](const SceneDocument& loaded, std::int64_t) {
            rebuilt = true;
            return std::optional(settingMine(loaded));
        });
    try {
        over.coordinator.transactSceneMutationIntent(
            requestFor("stale", 3, "mirel.scene.canvas.update"), settingMine,
            [](const SceneDocument& committed, const SceneMutationTransactionResult&) {
                return JSONValue::integer(committed.revision);
            },
            {});
        ADD_FAILURE() << "a change landed on a project file older than the store's";
    } catch (const ProjectOperationFailure& refused) {
        // The same code as an ordinary conflict, so callers need no separate handling for a file
        // that went backwards.
        EXPECT_EQ(refused.code, Code::revisionConflict) << refused.message;
    }
    EXPECT_FALSE(rebuilt);
    // Compared as whole documents: the file is still the opened one, and the store keeps its newer
    // revision 5 instead of stepping back to the file's 4.
    EXPECT_EQ(over.library.documentOnDisk(kWorkspaceProject), over.opened);
    EXPECT_EQ(over.store.held(), documentAt(5));
}

}  // namespace
}  // namespace mirel::repository

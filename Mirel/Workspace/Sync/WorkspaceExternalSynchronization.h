#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"

class QTimer;

namespace mirel::scene {
struct SceneDocument;
class RefreshOpenProjectUseCase;
struct RefreshOpenProjectResult;
}  // namespace mirel::scene

namespace mirel::repository {
class WorkspaceMutationCoordinator;
}

namespace mirel::support {
template <typename Value>
class Outcome;
}

namespace mirel::workspace {

class WorkspaceDocumentStore;
class WorkspaceEditorRegistry;
class WorkspaceMutationIntentQueue;
class WorkspaceProjectChangeObserver;
enum class WorkspaceOutsideWriter;

// Follows changes that other processes (above all the agent's helper) write to an open project's
// package. It watches the package directory; once the changes have settled for 120 ms it takes
// the workspace's mutation turn, re-reads the project and, when the stored document differs (a
// newer revision, or a file rewritten without one), lets the mutation coordinator adopt it into the
// document store and the undo history, then reloads every editor from it. A failed synchronisation
// leaves its failure in `failure()`, which the workspace's alerts show.
//
// The workspace's own commits change the package too; the synchronisation that follows them
// finds the same revision and an equal document, and does nothing.
//
// Main thread only. Every collaborator must outlive this object; the mutation queue is released
// even when this object is destroyed while a synchronisation holds the turn. Destroying it stops
// the running synchronisation and waits until its reading or adopting work on the worker thread
// has returned, so that work never reaches a repository or coordinator that is gone.
class WorkspaceExternalSynchronization final : public QObject {
    Q_OBJECT
public:
    // How long the package must stay quiet before it is read.
    static constexpr std::chrono::milliseconds kSettleDelay{120};
    // The longest a stream of changes puts the read off: a writer that never pauses for the
    // settle delay still has its writes read this often.
    static constexpr std::chrono::milliseconds kLongestSettle{300};

    // Throws its projection failure when an editor cannot read the document.
    using CanonicalValidation = std::function<void(const scene::SceneDocument&)>;

    // `projectURL` is the package directory as a "file://" URL, as the opened project names it.
    WorkspaceExternalSynchronization(std::string projectURL, WorkspaceDocumentStore& documentStore,
                                     WorkspaceMutationIntentQueue& mutationQueue,
                                     repository::WorkspaceMutationCoordinator& coordinator,
                                     const scene::RefreshOpenProjectUseCase& refreshOpenProject,
                                     WorkspaceEditorRegistry& editors,
                                     CanonicalValidation validateCanonical,
                                     QObject* parent = nullptr);
    ~WorkspaceExternalSynchronization() override;

    // Starts watching the package unless a watch exists. A package that cannot be watched leaves
    // the workspace without following outside changes; nothing is reported.
    void start();
    // Cancels the pending synchronisation and ends the watch. Harmless when not watching.
    void stop();
    bool isWatching() const { return observer_ != nullptr; }
    // A synchronisation settles, waits for the turn or runs.
    bool isSynchronizationPending() const { return pending_ != nullptr; }

    // The failure of the last synchronisation that failed, until one adopts a change or the user
    // dismisses it.
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void clearFailure();

    // Shown for every failure that is not a project operation failure of its own (an editor that
    // cannot read the new document, for example).
    static const scene::ProjectOperationFailure& fallbackFailure();
    // Left in `failure()` once a file rewritten without a new revision (by a text editor, by a
    // command that wrote the file itself) is adopted: nothing failed, but the person learns that
    // the project was changed outside Mirel and that the window now shows the file.
    static const scene::ProjectOperationFailure& changedOutsideNotice();

    // The package changed: restarts the settle delay of a synchronisation that settles. One that
    // already waits for the turn or runs is left to finish, and another follows it, so a writer
    // that writes more often than a synchronisation takes never keeps its writes from being
    // adopted. The watch calls this; so may a caller that knows of a change itself.
    void noteProjectChanged();
    // A commit of the workspace met a write on disk not adopted yet: it is adopted at once,
    // without the settle delay (after the running synchronisation, when one runs).
    void synchronizeAtOnce();

Q_SIGNALS:
    void failureChanged();

private:
    struct Run;

    void synchronize(const std::shared_ptr<Run>& run);
    void synchronizeInTurn(const std::shared_ptr<Run>& run);
    void didRefresh(const std::shared_ptr<Run>& run,
                    support::Outcome<scene::RefreshOpenProjectResult>& outcome);
    void didAdopt(const std::shared_ptr<Run>& run, std::int64_t previousRevision,
                  std::int64_t adoptedRevision, const scene::SceneDocument& adopted,
                  std::exception_ptr adoptionFailure);
    // A commit of the workspace was built on a write from outside by `writer`, which the store
    // took first: the editors, which showed `previousRevision`, reload from the store.
    void showLandedOutsideWrite(std::int64_t previousRevision, WorkspaceOutsideWriter writer);
    void finish(const std::shared_ptr<Run>& run, std::exception_ptr failure);
    void present(const Run& run, std::exception_ptr failure);
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);

    const std::string projectURL_;
    WorkspaceDocumentStore& documentStore_;
    WorkspaceMutationIntentQueue& mutationQueue_;
    repository::WorkspaceMutationCoordinator& coordinator_;
    const scene::RefreshOpenProjectUseCase& refreshOpenProject_;
    WorkspaceEditorRegistry& editors_;
    const CanonicalValidation validateCanonical_;

    std::unique_ptr<WorkspaceProjectChangeObserver> observer_;
    bool isStarted_ = false;
    QTimer* settleTimer_;
    // The pending synchronisation: settling, waiting for the turn or running.
    std::shared_ptr<Run> pending_;
    // The package changed while the pending synchronisation waited for the turn or ran: another
    // follows it, at once when a commit asked for it.
    bool followUp_ = false;
    bool followUpAtOnce_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;
    // Last member: destroying it waits until the reading and adopting work started here returned.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace

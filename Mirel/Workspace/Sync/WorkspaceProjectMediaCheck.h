#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Support/BackgroundWorkGroup.h"

class QTimer;

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

class WorkspaceProjectChangeObserver;

// Whether the media copies an open project records (the pictures and videos of its background,
// environment and device screens, and its audio files) are still what was imported: present,
// readable, of the recorded size and with the recorded SHA-256. Every check runs on a worker
// thread, once when the workspace opens, whenever the document names a copy not checked yet and
// whenever the package's media folders change on disk (a copy deleted, replaced, written or made
// unreadable), 120 ms after the last change. Digests of files nobody touched are remembered, so a
// re-check opens each file but reads none again.
//
// Editors show a copy that is missing or changed as missing; the export panel names it and holds
// the export back until the copies it would use are checked.
//
// Main thread only. Destroying it stops the check and waits for its worker.
class WorkspaceProjectMediaCheck final : public QObject {
    Q_OBJECT
public:
    enum class State {
        unchecked,  // not looked at yet (or recorded since the last check)
        intact,
        missing,  // gone, not a regular file, or unreadable
        changed,  // another size or other bytes
    };

    // One copy as the document records it.
    struct Copy {
        std::string relativePath;
        std::int64_t byteCount = 0;
        std::string sha256;
        friend auto operator<=>(const Copy&, const Copy&) = default;
    };

    // The changes of the package's media folders settle this long before a re-check.
    static constexpr std::chrono::milliseconds kSettleDelay{120};

    // `package` is the package folder (empty: nothing is checked, every copy is intact);
    // `currentDocument` gives the document whose copies are checked.
    WorkspaceProjectMediaCheck(std::filesystem::path package,
                               std::function<const scene::SceneDocument&()> currentDocument,
                               QObject* parent = nullptr);
    ~WorkspaceProjectMediaCheck() override;

    // Starts watching the package and its media folders and runs the first check.
    void start();
    // Ends the watch; a running check's result is dropped.
    void stop();

    // The copies the document records, in document order; nothing for records that cannot be
    // read.
    static std::vector<Copy> copies(const scene::SceneDocument& document);

    // What the last check found for exactly this copy.
    State state(const Copy& copy) const;
    // The state of the copy recorded at `relativePath` in the current document.
    State state(const std::string& relativePath) const;
    // Whether the copy at `relativePath` is known to be missing or changed; an unchecked one is
    // not (it shows as present until its check ends).
    bool isUnusable(const std::string& relativePath) const;
    // Why the import that made the project gave up copying the file at `relativePath`, as the
    // package records it; only for a copy the last check found missing (a copy present, changed
    // or not judged yet is explained by nothing).
    std::optional<repository::PendingImportCopies::Reason> givenUpReason(
        const std::string& relativePath) const;
    // Whether the copy has no verdict yet because the import that made the project is still
    // copying it in (it has no file yet: nothing draws it, and it is not missing either).
    bool isBeingCopied(const std::string& relativePath) const;
    // A copy of the current document has not been looked at yet. A re-check of copies already
    // judged does not count: their last verdict stands until the new one arrives.
    bool isChecking() const;
    // Counts the checks whose verdicts differed from the previous check's.
    std::uint64_t verdictGeneration() const { return verdictGeneration_; }

    // The document changed: checks the copies it records that were not checked yet.
    void documentDidChange();
    // Something may have changed on disk: checks every copy again.
    void recheck();
    // Checks every copy again and calls `done` on the main thread once that check has ended
    // (dropped when this object is gone).
    void recheck(std::function<void()> done);

Q_SIGNALS:
    // A state or `isChecking` changed.
    void changed();
    // A copy was found missing, changed or intact where the last check found otherwise.
    void verdictsChanged();

private:
    struct Result {
        Copy copy;
        State state = State::unchecked;
        std::optional<repository::PendingImportCopies::Reason> givenUp;
    };
    void requestCheck();
    void runCheck();
    void didCheck(std::uint64_t generation, std::optional<std::vector<Result>> results);
    void watchMediaFolders();

    const std::filesystem::path package_;
    const std::function<const scene::SceneDocument&()> currentDocument_;
    // The copies of the current document, read again at each document change.
    std::vector<Copy> currentCopies_;
    std::map<std::string, Result> results_;
    std::unique_ptr<WorkspaceProjectChangeObserver> observer_;
    QTimer* settleTimer_;
    bool isStarted_ = false;
    bool isRunning_ = false;
    // Generations of requested and of started checks; a waiter waits for one it asked for.
    std::uint64_t requested_ = 0;
    std::uint64_t started_ = 0;
    std::uint64_t verdictGeneration_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> waiters_;
    std::stop_source stop_;
    // Last member: destroying it waits for the check on the worker thread.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace

#pragma once

#include <exception>
#include <optional>
#include <string>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"

namespace mirel::support {
class FileLock;
}

namespace mirel::repository {

// Thrown where a writer gives a write up just before it would make it visible: the lock file it
// holds no longer stands at the lock path, or "project.json" is no longer the file it judged.
// Another process may hold the project's lock then, and what the journal holds is left to it.
class LostProjectWrite final : public std::exception {
public:
    const char* what() const noexcept override;
};

// What a writer that holds a project's lock checks just before each rename into the package: a
// lock file removed or replaced while it was held lets another process lock a new one and write
// too, and a document that is no longer the one judged was written by someone else.
class ProjectWriteGuard {
public:
    // Asks `lock` itself (FileLock::stillNamesLockedFile), never what this process locked last.
    ProjectWriteGuard(const support::FileLock& lock, const ProjectDocumentStore& documents,
                      std::string projectID);

    bool lockStillHeld() const;
    // LostProjectWrite unless the lock still stands.
    void checkLock() const;
    // LostProjectWrite unless the lock still stands and "project.json" is the file `judged`
    // stamped.
    void check(const std::optional<ProjectDocumentFileStamp>& judged) const;

private:
    const support::FileLock& lock_;
    const ProjectDocumentStore& documents_;
    std::string projectID_;
};

}  // namespace mirel::repository

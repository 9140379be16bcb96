#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace mirel::support {
class FileLock;
}

namespace mirel::repository {

// What runs first inside a project's mutation lock: settling an interrupted scene transaction of
// the project.
class ProjectMutationPreparing {
public:
    virtual ~ProjectMutationPreparing() = default;
    // Settles an interrupted transaction of the project. Returns the revision the project had on
    // disk before the settling wrote the transaction's document (an open expecting that revision
    // expected the project the settling finished); nothing when no document was written. `lock`
    // is the project lock the caller holds: just before each change of the package the settling
    // checks that it still stands and that "project.json" is the file it judged, and throws
    // LostProjectWrite otherwise, leaving the journal to whoever holds the lock now.
    virtual std::optional<std::int64_t> recoverPreparedSceneMutationIfNeeded(
        const std::string& projectID, std::stop_token stop, const support::FileLock& lock) = 0;
    // Decides, changing nothing, whether an interrupted transaction could be settled: throws what
    // recovery would throw for an inconsistent or unsafe journal. Used where the package cannot be
    // written, so that recovery waits for a writable one.
    virtual void checkPreparedSceneMutation(const std::string& projectID, std::stop_token stop) = 0;
};

}  // namespace mirel::repository

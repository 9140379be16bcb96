#pragma once

#include <filesystem>

namespace mirel::repository {

// Removes the temporary files that a write killed half-way leaves in a package: the document's
// ".project-<uuid>.json.tmp" and a settling write's ".settling-<uuid>.json.tmp" in the package
// folder and the receipts' ".receipt-<uuid>.tmp" in
// ".transactions/scene-v1" and its "committed" and "media-copies" folders. The project's mutation
// lock alone proves no writer alive only while its lock file stays: one removed lets a second
// writer lock a new file while the first still writes. So a file is removed only when its flock
// can be taken without waiting: every writer holds its temporary file's lock while the file
// exists (support::createHeldFile), and the lock ends with the writer's process. Only regular
// files of exactly that naming, owned by this user, are removed; folders are opened without
// following links. Never fails: what cannot be removed now is tried again under the next lock.
class AbandonedTemporaryFileRemover {
public:
    static void removeAbandonedTemporaryFiles(const std::filesystem::path& package) noexcept;
};

}  // namespace mirel::repository

#pragma once

#include <filesystem>

namespace mirel::repository {

// Removes the temporary files that a write killed half-way leaves in a package: the document's
// ".project-<uuid>.json.tmp" and a settling write's ".settling-<uuid>.json.tmp" in the package
// folder and the receipts' ".receipt-<uuid>.tmp" in
// ".transactions/scene-v1" and its "committed" and "media-copies" folders. Those files are only
// ever written under the project's mutation lock, so the caller, which holds that lock, knows that
// no running write owns one. Only regular files of exactly that naming, owned by this user, are
// removed; folders are opened without following links. Never fails: what cannot be removed now
// is tried again under the next lock.
class AbandonedTemporaryFileRemover {
public:
    static void removeAbandonedTemporaryFiles(const std::filesystem::path& package) noexcept;
};

}  // namespace mirel::repository

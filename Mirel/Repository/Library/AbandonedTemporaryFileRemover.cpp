/*
 * Sweeps a package for temporary files left by interrupted writes, working from the package folder
 * down into the receipt folders. Each folder is opened as a descriptor, and its entries are
 * matched against exact name patterns before the shared removal helper deals with them. A folder
 * that cannot be opened ends or skips its part of the sweep, and no failure reaches the caller.
 */
#include "Mirel/Repository/Library/AbandonedTemporaryFileRemover.h"

#include <fcntl.h>

#include <string_view>

#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Support/OwnedFileRemoval.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace {

struct TemporaryName {
    std::string_view prefix;
    std::string_view suffix;
};

constexpr TemporaryName kDocumentTemporary{".project-", ".json.tmp"};
constexpr TemporaryName kSettlingDocumentTemporary{".settling-", ".json.tmp"};
constexpr TemporaryName kReceiptTemporary{".receipt-", ".tmp"};
constexpr TemporaryName kPendingCopiesTemporary{PendingImportCopies::kTemporaryPrefix,
                                                PendingImportCopies::kTemporarySuffix};

// The length is tested first, so prefix and suffix cannot overlap and the middle is exactly one
// UUID. For a document temporary that is 9 + 36 + 9 = 54 characters; a name with anything extra
// does not match.
bool hasTemporaryName(std::string_view name, TemporaryName pattern) {
    return name.size() ==
               pattern.prefix.size() + support::kUUIDTextLength + pattern.suffix.size() &&
           name.starts_with(pattern.prefix) && name.ends_with(pattern.suffix) &&
           support::isCanonicalUUID(name.substr(pattern.prefix.size(), support::kUUIDTextLength));
}

}  // namespace

void AbandonedTemporaryFileRemover::removeAbandonedTemporaryFiles(
    const std::filesystem::path& package) noexcept {
    try {
        using support::openFolderNoFollow;
        // The pattern is captured by value because the returned predicate outlives this call's
        // parameter.
        const auto ofNaming = [](TemporaryName pattern) {
            return [pattern](std::string_view name) { return hasTemporaryName(name, pattern); };
        };
        const support::FileDescriptor packageFolder = openFolderNoFollow(AT_FDCWD, package.c_str());
        // One listing of the folder (a second one through the same descriptor would start where
        // the first ended). A settling write still running finds its file gone and lands nothing.
        support::removeUnheldOwnedFilesMatching(packageFolder, [](std::string_view name) {
            return hasTemporaryName(name, kDocumentTemporary) ||
                   hasTemporaryName(name, kSettlingDocumentTemporary) ||
                   hasTemporaryName(name, kPendingCopiesTemporary);
        });
        if (!packageFolder) {
            return;
        }
        // Each folder is opened by a single name relative to its parent's descriptor, so the
        // package path is not resolved again between steps.
        const support::FileDescriptor transactions =
            openFolderNoFollow(packageFolder.get(), ".transactions");
        const support::FileDescriptor journal =
            transactions ? openFolderNoFollow(transactions.get(), "scene-v1")
                         : support::FileDescriptor();
        support::removeUnheldOwnedFilesMatching(journal, ofNaming(kReceiptTemporary));
        if (journal) {
            for (const char* folder :
                 {"committed", "unsettled", ProjectMediaCopyJournal::kFolderName}) {
                // The temporary descriptor lives until the end of this statement, so each folder
                // is open only for its own sweep.
                support::removeUnheldOwnedFilesMatching(openFolderNoFollow(journal.get(), folder),
                                                        ofNaming(kReceiptTemporary));
            }
        }
    } catch (...) {
        // Only an allocation can fail here; the next lock tries again.
    }
}

}  // namespace mirel::repository

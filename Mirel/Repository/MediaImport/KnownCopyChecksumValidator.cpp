/*
 * Walks the records in order and spares a file its hashing when the remembered copies vouch for
 * it.
 */
#include "Mirel/Repository/MediaImport/KnownCopyChecksumValidator.h"

#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"
#include "Mirel/Scene/BackgroundMedia/FileBackgroundAssetChecksumValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaPackagePaths.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

void KnownCopyChecksumValidator::validateChecksums(
    const std::vector<scene::SceneBackgroundAssetRecord>& records,
    const std::filesystem::path& package, std::stop_token stop) const {
    const scene::FileBackgroundAssetChecksumValidator hashing;
    for (const scene::SceneBackgroundAssetRecord& record : records) {
        support::throwIfCancelled(stop);
        const std::filesystem::path file = package / record.relativePath;
        // The containment test comes first, so a record whose path leaves the package is left to
        // the hashing validator and its failures.
        if (scene::SceneMediaPackagePaths::isDescendant(file, package) &&
            KnownMediaCopies::holdsAt(file, record.byteCount, record.sha256)) {
            continue;
        }
        // Records are passed singly to keep list order: the first one to fail throws before later
        // ones are looked at.
        hashing.validateChecksums({record}, package, stop);
    }
}

}  // namespace mirel::repository

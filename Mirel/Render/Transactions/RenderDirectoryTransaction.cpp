/*
 * Checks where an export folder may go, stages it beside that place and renames it in. The
 * constructor settles the canonical paths, stores the identities of package, parent and any
 * existing destination, and makes the staging folder last, so a refused destination leaves no
 * folder behind. The staging folder is then filled, and commit repeats the checks against the
 * stored identities before it renames anything. On failure discard deletes the staging folder,
 * provided the parent is still the same folder.
 */
#include "Mirel/Render/Transactions/RenderDirectoryTransaction.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Transactions/RenderOutputDestinationValidator.h"
#include "Mirel/Render/Transactions/RenderOutputItem.h"
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Render/Transactions/RenderStagingNames.h"
#include "Mirel/Render/Transactions/StagedItemInstallation.h"
#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::render {
namespace {

namespace Validator = RenderOutputDestinationValidator;
namespace Installation = StagedItemInstallation;

// Pairs a resolved path with the identity read through it, so a later check of the same path can
// tell whether another folder has taken its place.
struct CanonicalFolder {
    std::filesystem::path path;
    FileIdentity identity;
};

// A real folder (not a link) with a canonical path and an identity, else destination-unavailable.
CanonicalFolder checkedCanonicalFolder(const std::filesystem::path& path, bool requireWritable) {
    const auto item = RenderOutputItem::read(path);
    // The link test concerns the last component only; links higher up are accepted and resolved.
    // If "/link" points to "/data", then "/link/out" yields "/data/out", while "/link" itself is
    // refused.
    if (!item || !item->isFolder || item->isSymbolicLink || !item->canonicalPath ||
        (requireWritable && !RenderOutputItem::isWritable(*item->canonicalPath))) {
        throw Validator::destinationUnavailableFailure();
    }
    // The folder can vanish after it was read, so a missing identity is tested separately.
    const auto identity = FileIdentity::of(*item->canonicalPath);
    if (!identity) {
        throw Validator::destinationUnavailableFailure();
    }
    return {*item->canonicalPath, *identity};
}

// The folder at `path`, or nothing when nothing is there; anything else there is refused.
std::optional<CanonicalFolder> existingDirectory(const std::filesystem::path& path) {
    const auto item = RenderOutputItem::read(path);
    if (!item) {
        return std::nullopt;
    }
    // Write permission on the folder itself is not asked for. A file or link under this name
    // throws here, so it is not mistaken for an absent destination.
    return checkedCanonicalFolder(path, false);
}

}  // namespace

RenderDirectoryTransaction::RenderDirectoryTransaction(const std::filesystem::path& destination,
                                                       const std::filesystem::path& projectURL,
                                                       bool allowsOverwrite)
    : allowsOverwrite_(allowsOverwrite) {
    const std::filesystem::path standardized = RenderFileURL::standardizedPath(destination);
    const std::filesystem::path name = standardized.filename();
    // Absoluteness is tested on the paths as given, the name on the standardised one. Without a
    // real last component there is no name to derive the staging name from or to rename onto.
    if (!destination.is_absolute() || !projectURL.is_absolute() || name.empty() || name == "." ||
        name == "..") {
        throw Validator::destinationUnavailableFailure();
    }
    const CanonicalFolder package =
        checkedCanonicalFolder(RenderFileURL::standardizedPath(projectURL), false);
    // The parent must be writable because both the staging folder and the final rename change its
    // entries; the package above is only inspected.
    const CanonicalFolder parent = checkedCanonicalFolder(standardized.parent_path(), true);
    if (Validator::isSameOrDescendant(parent.path, package.path)) {
        throw packageDeniedFailure();
    }
    const std::filesystem::path candidate = parent.path / name;
    // The parent test alone would miss the package itself. With package "/a/P" and destination
    // "/a/P", the parent "/a" lies outside, but the candidate equals the package and is refused
    // here.
    if (Validator::isSameOrDescendant(candidate, package.path)) {
        throw packageDeniedFailure();
    }
    const std::optional<CanonicalFolder> existing = existingDirectory(candidate);
    if (existing && Validator::isSameOrDescendant(existing->path, package.path)) {
        throw packageDeniedFailure();
    }
    if (existing && !allowsOverwrite) {
        throw RenderOutputTransaction::destinationConflictFailure();
    }
    destinationURL_ = existing ? existing->path : candidate;
    if (existing) {
        // Stays empty when nothing was there, which commit later reads as the choice between a
        // plain move and an exchange.
        destinationIdentity_ = existing->identity;
    }
    projectURL_ = package.path;
    parentIdentity_ = parent.identity;
    packageIdentity_ = package.identity;

    // Built on the canonical parent, so commit and discard can compare this path directly with the
    // resolved path of the staged folder.
    stagedURL_ =
        parent.path / RenderStagingNames::make(name.string(), RenderStagingNames::Kind::sequence);
    // What killed exports left in this folder goes first; this export's folder is recorded
    // before it is made, so that a kill leaves it for the next one.
    RenderStagingJournal::removeAbandoned(parent.path);
    // Kept as a member, so the claim lives as long as the transaction. If a step below throws, it
    // is destroyed with the other members.
    stagingClaim_ = RenderStagingJournal::Claim::of(stagedURL_);
    // A nonzero number from the injector skips mkdir and is then thrown exactly like an error of
    // mkdir itself.
    int error =
        support::FileOperationFaultInjector::consult(support::FileOperationStep::createDirectory);
    // mkdir fails when the name is taken, so an item already there is not adopted as staging
    // folder. The mode is narrowed only by the umask, because this folder itself becomes the
    // output.
    if (error == 0 && ::mkdir(stagedURL_.c_str(), 0777) != 0) {
        error = errno;
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "create " + stagedURL_.string());
    }
}

std::filesystem::path RenderDirectoryTransaction::commit() {
    const CanonicalFolder package = checkedCanonicalFolder(projectURL_, false);
    const CanonicalFolder parent = checkedCanonicalFolder(destinationURL_.parent_path(), true);
    // The identities reveal a folder replaced under an unchanged path; containment is tested again
    // on the freshly resolved paths.
    if (package.identity != packageIdentity_ || parent.identity != parentIdentity_ ||
        Validator::isSameOrDescendant(parent.path, package.path)) {
        throw Validator::destinationUnavailableFailure();
    }
    const std::optional<CanonicalFolder> existing = existingDirectory(destinationURL_);
    // Comparing optionals covers three changes at once: a folder appeared, the old one vanished,
    // or another took its place. Two empty values are equal, so a still absent destination passes.
    if ((existing ? std::optional(existing->identity) : std::nullopt) != destinationIdentity_) {
        throw RenderOutputTransaction::destinationConflictFailure();
    }
    const std::optional<CanonicalFolder> staged = existingDirectory(stagedURL_);
    // An identity that cannot be read is an empty optional, which differs from the stored value
    // and so fails the commit too.
    if (!staged || staged->path != stagedURL_ ||
        FileIdentity::of(stagedURL_.parent_path()) != parentIdentity_) {
        throw Validator::destinationUnavailableFailure();
    }

    // Source and target share this one open folder, and the calls below take bare names in it
    // instead of full paths.
    const support::FileDescriptor folder =
        Installation::openCheckedFolder(parent.path, parentIdentity_);
    const std::string name = destinationURL_.filename().string();
    const std::string stagedName = stagedURL_.filename().string();
    if (!destinationIdentity_) {
        Installation::moveOntoAbsentName(folder, stagedName, folder, name);
    } else {
        if (!allowsOverwrite_) {
            throw RenderOutputTransaction::destinationConflictFailure();
        }
        Installation::exchangeWithExisting(folder, stagedName, folder, name, *destinationIdentity_,
                                           false);
        // The replaced folder now carries the staging name; a failed removal leaves it hidden,
        // for the clean-up of abandoned staging folders as long as its record stays.
        std::error_code ignored;
        std::filesystem::remove_all(stagedURL_, ignored);
    }
    Installation::flushFolder(folder);
    return destinationURL_;
}

void RenderDirectoryTransaction::discard() {
    // Comes before the deletion: if the parent was replaced, the staging path may name something
    // this transaction did not make.
    if (FileIdentity::of(stagedURL_.parent_path()) != parentIdentity_) {
        throw Validator::destinationUnavailableFailure();
    }
    const std::optional<CanonicalFolder> staged = existingDirectory(stagedURL_);
    // This is also the case after a commit onto an absent name, because the rename took the
    // staging name away.
    if (!staged) {
        return;
    }
    if (staged->path != stagedURL_) {
        throw Validator::destinationUnavailableFailure();
    }
    // Unlike the removal in commit, this one throws on error, so the caller learns that staged
    // data remains.
    std::filesystem::remove_all(stagedURL_);
}

scene::ProjectOperationFailure RenderDirectoryTransaction::packageDeniedFailure() {
    return Validator::packageDeniedFailure();
}

}  // namespace mirel::render

/*
 * Stages a single output file in a private folder next to its destination and renames it into
 * place. The constructor validates the destination, records the identities and creates the staging
 * folder; the file is then written at the staged path. Commit validates again, compares with what
 * was recorded and hands over to install, which flushes the file, looks at the destination once
 * more through open folders and then moves or exchanges. Discard removes the staging folder once
 * its identity is confirmed.
 */
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Transactions/RenderExportFailure.h"
#include "Mirel/Render/Transactions/RenderOutputDestinationValidator.h"
#include "Mirel/Render/Transactions/RenderOutputItem.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Render/Transactions/RenderStagingNames.h"
#include "Mirel/Render/Transactions/StagedItemInstallation.h"
#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::render {
namespace {

namespace Validator = RenderOutputDestinationValidator;
namespace Installation = StagedItemInstallation;
using support::FileOperationFaultInjector;
using support::FileOperationStep;

// Drops the error, because its callers have already settled the outcome: either the output is in
// place, or a failure of their own is about to be thrown.
void removeQuietly(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Flushes the staged file's contents before it is moved into place.
void flushStagedFile(const std::filesystem::path& path) {
    int error = FileOperationFaultInjector::consult(FileOperationStep::fsync);
    if (error == 0) {
        // O_NOFOLLOW makes the open fail if the staged name has become a link, so no other file is
        // flushed in its place. A read-only descriptor is enough for fsync.
        const support::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file) {
            error = errno;
        } else {
            while (::fsync(file.get()) != 0) {
                // A signal may interrupt the flush; that is retried, while another error ends the
                // loop and fails the commit.
                if (errno != EINTR) {
                    error = errno;
                    break;
                }
            }
        }
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "fsync " + path.string());
    }
}

}  // namespace

RenderOutputTransaction::RenderOutputTransaction(const std::filesystem::path& destination,
                                                 const std::filesystem::path& projectURL,
                                                 bool allowsOverwrite)
    : allowsOverwrite_(allowsOverwrite), projectURL_(RenderFileURL::standardizedPath(projectURL)) {
    const RenderOutputDestination checked = Validator::validate(destination, projectURL);
    // Thrown before the staging folder is made, so a conflict leaves nothing to clean up.
    if (checked.destinationIdentity && !allowsOverwrite) {
        throw destinationConflictFailure();
    }
    destinationURL_ = checked.url;
    packageIdentity_ = checked.packageIdentity;
    parentIdentity_ = checked.parentIdentity;
    destinationIdentity_ = checked.destinationIdentity;

    const std::string name = destinationURL_.filename().string();
    // Uses the canonical parent from the validation, so staging folder and destination share one
    // parent even if the caller's path went through links.
    stagingDirectoryURL_ = destinationURL_.parent_path() /
                           RenderStagingNames::make(name, RenderStagingNames::Kind::file);
    // What killed exports left in this folder goes first; this export's folder is recorded
    // before it is made, so that a kill leaves it for the next one.
    RenderStagingJournal::removeAbandoned(destinationURL_.parent_path());
    stagingClaim_ = RenderStagingJournal::Claim::of(stagingDirectoryURL_);
    int error = FileOperationFaultInjector::consult(FileOperationStep::createDirectory);
    // Open to the owner only: this folder is a container that is removed afterwards, and just the
    // file inside it moves out. An existing item of that name makes mkdir fail.
    if (error == 0 && ::mkdir(stagingDirectoryURL_.c_str(), 0700) != 0) {
        error = errno;
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(),
                                "create " + stagingDirectoryURL_.string());
    }
    const auto item = RenderOutputItem::read(stagingDirectoryURL_);
    const auto identity = FileIdentity::of(stagingDirectoryURL_);
    if (!item || !item->isFolder || item->isSymbolicLink || !identity) {
        // Cleans up here because a throwing constructor leaves the caller no object on which to
        // call discard.
        removeQuietly(stagingDirectoryURL_);
        throw Validator::destinationUnavailableFailure();
    }
    stagingDirectoryIdentity_ = *identity;
    // The staged file already bears its final name, and install relies on this by using one name
    // in both folders. The file itself is not created here.
    stagedURL_ = stagingDirectoryURL_ / name;
}

std::filesystem::path RenderOutputTransaction::commit() {
    // Feeds the canonical destination back in, so an unchanged file system yields the same path
    // and identities as at opening.
    const RenderOutputDestination checked = Validator::validate(destinationURL_, projectURL_);
    if (checked.url != destinationURL_ || checked.packageIdentity != packageIdentity_ ||
        checked.parentIdentity != parentIdentity_) {
        throw Validator::destinationUnavailableFailure();
    }
    // A changed destination is reported as a conflict, whereas a changed folder or package above
    // counts as unavailable. Two empty identities match, so a name that is still free passes.
    if (checked.destinationIdentity != destinationIdentity_) {
        throw destinationConflictFailure();
    }
    // The output must have been written by now as a regular file, in the very staging folder made
    // at opening.
    const auto staged = RenderOutputItem::read(stagedURL_);
    if (!staged || !staged->isRegularFile || staged->isSymbolicLink ||
        FileIdentity::of(stagingDirectoryURL_) != stagingDirectoryIdentity_) {
        throw Validator::destinationUnavailableFailure();
    }
    install();
    // Comes after install, when the staging folder is empty or holds only the replaced file. A
    // failed removal does not turn the finished export into an error.
    removeQuietly(stagingDirectoryURL_);
    return destinationURL_;
}

void RenderOutputTransaction::install() {
    const std::string name = destinationURL_.filename().string();
    // Must precede the rename; otherwise a crash could leave the final name pointing at contents
    // that never reached the disk.
    flushStagedFile(stagedURL_);
    const support::FileDescriptor parent =
        Installation::openCheckedFolder(destinationURL_.parent_path(), parentIdentity_);
    const support::FileDescriptor staging =
        Installation::openCheckedFolder(stagingDirectoryURL_, stagingDirectoryIdentity_);
    // Looks again because time has passed since the validation, during the flush above among other
    // things. Absent then and now leads to a move, and the same file then and now to an exchange;
    // a file that appeared, vanished or was replaced is a conflict.
    const auto now = Installation::identityAt(parent, name);
    if (!now) {
        if (destinationIdentity_) {
            throw destinationConflictFailure();
        }
        Installation::moveOntoAbsentName(staging, name, parent, name);
    } else {
        if (!destinationIdentity_ || *destinationIdentity_ != *now || !allowsOverwrite_) {
            throw destinationConflictFailure();
        }
        // The identity alone does not tell the kind of item, so this makes sure the name still
        // holds a regular file and not a link leading to it.
        const auto item = RenderOutputItem::read(destinationURL_);
        if (!item || !item->isRegularFile || item->isFolder || item->isSymbolicLink) {
            throw Validator::destinationUnavailableFailure();
        }
        Installation::exchangeWithExisting(staging, name, parent, name, *destinationIdentity_,
                                           true);
        // The replaced file now sits in the staging folder, which goes with it.
    }
    // Runs after the rename, because it is the parent's entries that have just changed.
    Installation::flushFolder(parent);
}

void RenderOutputTransaction::discard() {
    // Confirms that the path still leads to the folder made at opening before anything is deleted
    // recursively.
    if (FileIdentity::of(stagingDirectoryURL_) != stagingDirectoryIdentity_) {
        throw Validator::destinationUnavailableFailure();
    }
    const auto item = RenderOutputItem::read(stagingDirectoryURL_);
    if (!item) {
        return;
    }
    // The identity is read through links, so a link to the original folder would match it; the
    // kind is therefore checked as well.
    if (!item->isFolder || item->isSymbolicLink) {
        throw Validator::destinationUnavailableFailure();
    }
    std::filesystem::remove_all(stagingDirectoryURL_);
}

// Also used by the folder transaction, so both kinds of output report a conflict in the same
// words.
scene::ProjectOperationFailure RenderOutputTransaction::destinationConflictFailure() {
    return RenderExportFailure::make(scene::ProjectOperationFailure::Code::destinationConflict,
                                     "workspace.export.destinationConflict",
                                     "workspace.export.destinationConflictAction", true);
}

}  // namespace mirel::render

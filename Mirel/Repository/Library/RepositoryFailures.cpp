/*
 * Builds the ProjectOperationFailure values of the repository; nothing here throws or keeps state.
 * The fixed sentences go through make, journal store problems through journalStore on top of it,
 * while noSpaceLeft and neededMediaFileMissing compose their sentence and call the constructor
 * directly. No-space failures have no code of their own, so noSpaceLeft, isNoSpaceLeft and
 * namingProject depend on one shared sentence opening to make, recognize and reword them.
 */
#include "Mirel/Repository/Library/RepositoryFailures.h"

#include <optional>
#include <string>
#include <string_view>

namespace mirel::repository::RepositoryFailures {

namespace {

using Code = ProjectOperationFailure::Code;

// The two flags stand side by side as plain bools, retryable first and unchanged second, so
// swapping them still compiles. The action has no default, so a failure that offers no next step
// has to say so with std::nullopt.
ProjectOperationFailure make(Code code, const char* message, bool retryable, bool unchanged,
                             std::optional<std::string> action,
                             std::optional<std::int64_t> currentRevision = std::nullopt) {
    // The constructor takes the revision before the action, the reverse of this helper's order.
    return ProjectOperationFailure(code, message, retryable, unchanged, currentRevision,
                                   std::move(action));
}

constexpr const char* kInspectPackage = "Inspect the project package before editing.";

// Journal store failures differ in their sentence only: not retryable, project unchanged, same
// action. A journal failure that needs another code, flag or action calls make itself, as
// journalInconsistent does.
ProjectOperationFailure journalStore(const char* message) {
    return make(Code::projectUnreadable, message, false, true, kInspectPackage);
}

}  // namespace

ProjectOperationFailure unsafeProjectIdentity() {
    return make(Code::projectUnreadable, "The project identity is unsafe.", false, true,
                std::nullopt);
}

// Retryable, unlike unsafeProjectIdentity, where a repeat is not offered.
ProjectOperationFailure generatedIdentityExists() {
    return make(Code::destinationConflict,
                "Mirel generated a project identity that already exists.", true, true,
                "Retry the operation.");
}

ProjectOperationFailure unsafePackagePath() {
    return make(Code::projectUnreadable, "The selected project contains an unsafe package path.",
                false, true, "Choose a valid project from a trusted source.");
}

ProjectOperationFailure sourceAssetChanged() {
    return make(Code::resourceIntegrityFailed,
                "A source asset changed while it was being imported.", true, true,
                "Close other editors and import the project again.");
}

ProjectOperationFailure stagedProjectUnverified() {
    return make(Code::internalError, "Mirel could not verify the staged project.", true, true,
                "Retry the operation.");
}

// Shares its code with projectReadOnly and the two opening variants, so the code alone does not
// tell a refused read from a refused write. RepositoryFailureMapping::mappedFailure picks this one
// for EACCES or EPERM that it cannot tie to a write.
ProjectOperationFailure permissionDenied() {
    return make(Code::permissionDenied, "Mirel does not have permission to access this project.",
                true, true, "Choose the project again and allow access.");
}

// The outcome of mappedFailure for a refused write: EROFS from any step, or for example EACCES at
// a rename.
ProjectOperationFailure projectReadOnly() {
    return make(
        Code::permissionDenied, "This project is read-only, so Mirel cannot save changes to it.",
        true, true,
        "Copy the project to a folder you can write to, or allow writing to it, then try again.");
}

// Besides being mappedFailure's last resort, this also serves opening when a writing step failed:
// EIO at fsync ends here, while EIO at read becomes openLibraryUnavailable.
ProjectOperationFailure libraryUnavailable() {
    return make(Code::projectLibraryUnavailable, "Mirel could not update the project library.",
                true, true, "Check available storage and retry.");
}

// Has no closing punctuation because each builder appends its own ending. Another
// projectLibraryUnavailable failure whose sentence began with these words would be taken for a
// no-space failure.
constexpr std::string_view kNoSpaceLeft = "There is no space left on the disk";

ProjectOperationFailure noSpaceLeft(const std::filesystem::path& folder) {
    // The folder is put into the sentence as the string table's pattern has it, so that the
    // sentence reads in either language.
    std::string message(kNoSpaceLeft);
    // The suffix brings its own leading space. An empty folder gives "There is no space left on
    // the disk."; the folder "/p/Demo" gives "There is no space left on the disk that holds
    // “/p/Demo”."
    message += folder.empty() ? "." : " that holds “" + folder.string() + "”.";
    return ProjectOperationFailure(Code::projectLibraryUnavailable, std::move(message), true, true,
                                   std::nullopt, "Free up space on that disk, then try again.");
}

// The code is not enough, since libraryUnavailable and the lock failures carry it too, so the
// sentence must also start with the shared opening. Translating or rewording a message before this
// test would make it answer false.
bool isNoSpaceLeft(const ProjectOperationFailure& failure) {
    return failure.code == Code::projectLibraryUnavailable &&
           std::string_view(failure.message).starts_with(kNoSpaceLeft);
}

// The result still starts with the shared opening, so isNoSpaceLeft also accepts it, and naming it
// a second time just replaces the name.
ProjectOperationFailure namingProject(const ProjectOperationFailure& failure,
                                      const std::string& projectName) {
    if (projectName.empty() || !isNoSpaceLeft(failure)) {
        return failure;
    }
    // Copying keeps the code, flags and action; only the sentence is rebuilt, which drops the
    // folder. For the project "Demo" it ends in "that holds the project “Demo”."
    ProjectOperationFailure named = failure;
    named.message = std::string(kNoSpaceLeft) + " that holds the project “" + projectName + "”.";
    return named;
}

ProjectOperationFailure neededMediaFileMissing(NeededMediaKind kind, const std::string& file) {
    // The name goes into the sentence as the string table's pattern has it, so that the sentence
    // reads in either language.
    const char* opening = "The picture “";
    // Picture is the fallback, so a kind added to the enum without a branch here would be
    // described as a picture.
    if (kind == NeededMediaKind::video) {
        opening = "The video “";
    } else if (kind == NeededMediaKind::audio) {
        opening = "The audio file “";
    }
    // The opening ends with the left quotation mark and the text after the name starts with the
    // right one, so the name is passed bare: audio with "a.wav" begins "The audio file “a.wav”
    // that this change needs". The retryable flag is false although the action speaks of trying
    // again, because the file has to be chosen first.
    return ProjectOperationFailure(
        Code::resourceIntegrityFailed,
        opening + file + "” that this change needs is missing from the project or was changed.",
        false, true, std::nullopt, "Choose the file again, then try the change again.");
}

ProjectOperationFailure requestIDReused() {
    return make(Code::requestIDReused,
                "This request identifier was already used with different input.", false, true,
                "Create a new request identifier.");
}

ProjectOperationFailure requestLockUnavailable() {
    return make(Code::projectLibraryUnavailable, "Mirel could not lock the project library.", true,
                true, "Retry the operation.");
}

// Same code as requestLockUnavailable, but neither retryable nor given an action; callers that
// decide on a repeat must look at the flag, not the code.
ProjectOperationFailure requestRecordsUnsafe() {
    return make(Code::projectLibraryUnavailable,
                "Mirel could not access its request records safely.", false, true, std::nullopt);
}

ProjectOperationFailure projectLockUnavailable() {
    return make(Code::projectLibraryUnavailable, "Mirel could not lock this project for editing.",
                true, true, "Try the project operation again.");
}

// Same code and sentence as openProjectNotFound; only the action differs, as a change starts from
// an open project and opening starts from the Dashboard.
ProjectOperationFailure mutationProjectNotFound() {
    return make(Code::projectNotFound, "The selected project no longer exists.", false, true,
                "Return to the Dashboard.");
}

ProjectOperationFailure projectUpdateUnsafe() {
    return make(Code::projectUnreadable, "The project could not be updated safely.", false, true,
                "Return to the Dashboard and reopen the project.");
}

ProjectOperationFailure projectFileDamaged() {
    return make(Code::projectUnreadable,
                "The project file is damaged, so Mirel cannot change the project.", false, true,
                "Restore the project file from a backup, or return to the Dashboard and reopen "
                "the project.");
}

// Retryable, in contrast to projectUpdateUnsafe and projectFileDamaged, which ask for the project
// to be reopened or restored.
ProjectOperationFailure projectUpdateUnverified() {
    return make(Code::internalError, "Mirel could not verify the project update.", true, true,
                "Try the scene change again.");
}

// The one revision conflict without a current revision, so code that handles revisionConflict must
// cope with an empty value.
ProjectOperationFailure invalidExpectedRevision() {
    return make(Code::revisionConflict, "The selected project revision is invalid.", true, true,
                "Reload the Dashboard and choose the project again.");
}

ProjectOperationFailure openProjectNotFound() {
    return make(Code::projectNotFound, "The selected project no longer exists.", false, true,
                "Reload the Dashboard.");
}

ProjectOperationFailure openValidationFailed() {
    return make(Code::projectUnreadable, "The selected Mirel project could not be validated.",
                false, true, "Reload the Dashboard and choose the project again.");
}

ProjectOperationFailure openIdentityMismatch() {
    return make(Code::projectUnreadable,
                "The project package identity does not match its document.", false, true,
                "Reload the Dashboard and choose the project again.");
}

// The revision found travels in the failure, not in the sentence, so a caller can read it without
// parsing text.
ProjectOperationFailure openRevisionConflict(std::int64_t currentRevision) {
    return make(Code::revisionConflict, "The project changed after the Dashboard was loaded.", true,
                true, "Reload the Dashboard and open the project again.", currentRevision);
}

ProjectOperationFailure openPermissionDenied() {
    return make(Code::permissionDenied, "Mirel does not have permission to read this project.",
                true, true, "Check the project permissions and try again.");
}

ProjectOperationFailure openWritePermissionDenied() {
    return make(Code::permissionDenied, "Mirel does not have permission to change this project.",
                true, true, "Check the project permissions and try again.");
}

ProjectOperationFailure openLibraryUnavailable() {
    return make(Code::projectLibraryUnavailable, "Mirel could not read the project library.", true,
                true, "Check the project library and try again.");
}

// This and the next two trash failures give no action; trashRevisionConflict does.
ProjectOperationFailure trashPackageUnsafe() {
    return make(Code::projectUnreadable, "The selected project package is not safe to remove.",
                false, true, std::nullopt);
}

ProjectOperationFailure trashDocumentUnsafe() {
    return make(Code::projectUnreadable, "The selected project document is not safe to read.",
                false, true, std::nullopt);
}

ProjectOperationFailure trashIdentityMismatch() {
    return make(Code::projectUnreadable,
                "The project package identity does not match its document.", false, true,
                std::nullopt);
}

ProjectOperationFailure trashRevisionConflict(std::int64_t currentRevision) {
    return make(Code::revisionConflict, "The project changed after the Dashboard was loaded.", true,
                true, "Reload the Dashboard and try again.", currentRevision);
}

// With receiptNeedsRecovery, one of the two failures here that clear the unchanged flag, so a
// caller must not assume the project is as it was.
ProjectOperationFailure journalInconsistent() {
    return make(Code::projectUnreadable, "The scene transaction journal is inconsistent.", false,
                false, "Close the project and inspect its package.");
}

// The change is already in the project, hence unchanged is false and a plain retry is not offered.
// The revision is passed along, and the action asks for reopening before another attempt.
ProjectOperationFailure receiptNeedsRecovery(std::int64_t revision) {
    return make(Code::persistenceFailed,
                "The project changed, but its transaction receipt needs recovery.", false, false,
                "Reopen the project before retrying.", revision);
}

// An oversized request is a limit failure, whereas an oversized response or receipt below is
// reported as projectUnreadable.
ProjectOperationFailure transactionRequestTooLarge() {
    return make(Code::operationLimitExceeded, "The scene transaction request is too large.", false,
                true, "Use a smaller bounded request.");
}

// Covers both an invalid and an oversized response, and has its own action, which is why it
// bypasses journalStore.
ProjectOperationFailure transactionResponseInvalid() {
    return make(Code::projectUnreadable, "The scene transaction response is invalid or too large.",
                false, true, "Inspect the project transaction journal.");
}

ProjectOperationFailure transactionReceiptUnsafe() {
    return journalStore("A scene transaction receipt is unsafe.");
}

ProjectOperationFailure transactionReceiptMalformed() {
    return journalStore("A scene transaction receipt is malformed.");
}

ProjectOperationFailure transactionReceiptTooLarge() {
    return journalStore("A scene transaction receipt is too large.");
}

// Not retryable as it stands: the waiting transaction has to be dealt with before another can
// start.
ProjectOperationFailure transactionAwaitingRecovery() {
    return journalStore("A scene transaction is already awaiting recovery.");
}

ProjectOperationFailure pendingTransactionUnexpectedOwner() {
    return journalStore("The pending scene transaction has an unexpected owner.");
}

ProjectOperationFailure transactionStoreMissing() {
    return journalStore("The scene transaction store is missing.");
}

ProjectOperationFailure transactionStoreUnsafe() {
    return journalStore("The scene transaction store is unsafe.");
}

ProjectOperationFailure transactionPathUnsafe() {
    return journalStore("A scene transaction path is unsafe.");
}

}  // namespace mirel::repository::RepositoryFailures

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

using scene::ProjectOperationFailure;

// Every failure the file repository raises itself, each with its code, sentences and flags in one
// place. Callers throw the returned value.
namespace RepositoryFailures {

// Library layout and staged creation.
ProjectOperationFailure unsafeProjectIdentity();
ProjectOperationFailure generatedIdentityExists();
ProjectOperationFailure unsafePackagePath();
ProjectOperationFailure sourceAssetChanged();
ProjectOperationFailure stagedProjectUnverified();
ProjectOperationFailure permissionDenied();
// A change refused because the package cannot be written (a read-only disk or folder).
ProjectOperationFailure projectReadOnly();
ProjectOperationFailure libraryUnavailable();
// No space left (or the quota spent) on the disk that holds `folder` (none when not known).
ProjectOperationFailure noSpaceLeft(const std::filesystem::path& folder);
// Whether `failure` is one noSpaceLeft (or namingProject) made.
bool isNoSpaceLeft(const ProjectOperationFailure& failure);
// For a person who knows the project by its name rather than by the folders the library keeps
// inside it: a no-space failure names the project `projectName`; any other failure, or an empty
// name, is returned unchanged.
ProjectOperationFailure namingProject(const ProjectOperationFailure& failure,
                                      const std::string& projectName);

// A change needs a media file of the project that is missing or was changed: names the file (its
// name in the package, or the audio's own name) and its kind.
enum class NeededMediaKind { picture, video, audio };
ProjectOperationFailure neededMediaFileMissing(NeededMediaKind kind, const std::string& file);

// Request receipts and request locks.
ProjectOperationFailure requestIDReused();
ProjectOperationFailure requestLockUnavailable();
ProjectOperationFailure requestRecordsUnsafe();

// Project locks, loading for mutation and document writes.
ProjectOperationFailure projectLockUnavailable();
ProjectOperationFailure mutationProjectNotFound();
ProjectOperationFailure projectUpdateUnsafe();
// The document file is empty or does not decode.
ProjectOperationFailure projectFileDamaged();
ProjectOperationFailure projectUpdateUnverified();

// Opening.
ProjectOperationFailure invalidExpectedRevision();
ProjectOperationFailure openProjectNotFound();
ProjectOperationFailure openValidationFailed();
ProjectOperationFailure openIdentityMismatch();
ProjectOperationFailure openRevisionConflict(std::int64_t currentRevision);
ProjectOperationFailure openPermissionDenied();
// Opening had to write (a migration) where writing is not permitted.
ProjectOperationFailure openWritePermissionDenied();
ProjectOperationFailure openLibraryUnavailable();

// Move to trash.
ProjectOperationFailure trashPackageUnsafe();
ProjectOperationFailure trashDocumentUnsafe();
ProjectOperationFailure trashIdentityMismatch();
ProjectOperationFailure trashRevisionConflict(std::int64_t currentRevision);

// Scene transaction journal.
ProjectOperationFailure journalInconsistent();
ProjectOperationFailure receiptNeedsRecovery(std::int64_t revision);
ProjectOperationFailure transactionRequestTooLarge();
ProjectOperationFailure transactionResponseInvalid();
ProjectOperationFailure transactionReceiptUnsafe();
ProjectOperationFailure transactionReceiptMalformed();
ProjectOperationFailure transactionReceiptTooLarge();
ProjectOperationFailure transactionAwaitingRecovery();
ProjectOperationFailure pendingTransactionUnexpectedOwner();
ProjectOperationFailure transactionStoreMissing();
ProjectOperationFailure transactionStoreUnsafe();
ProjectOperationFailure transactionPathUnsafe();

}  // namespace RepositoryFailures

}  // namespace mirel::repository

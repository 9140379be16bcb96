#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionStep.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"

namespace mirel::scene {
struct SceneDocument;
class ProjectOperationFailure;
}  // namespace mirel::scene

namespace mirel::repository {

class ProjectDocumentStore;
class ProjectMediaFileCheck;
class SceneMutationTransactionReceiptStore;

// Steps the media and audio import transactions share.
namespace SceneMediaImportTransactionSupport {

inline constexpr std::size_t kMaximumSourcePathBytes = 4096;

// An absolute file path of 1 to 4,096 UTF-8 bytes.
bool isAcceptableSourceURL(const std::filesystem::path& source);

// The later of `now` and the document's last update, each cut down to whole seconds.
std::chrono::system_clock::time_point importTime(std::chrono::system_clock::time_point now,
                                                 const scene::SceneDocument& document);

// Writes the prepared receipt. When that fails, a receipt of this request that landed all the
// same is removed, and `notSaved` is thrown; when it cannot be removed, the import is reported
// as needing recovery instead, because the next mutation lock will complete it.
void writePreparedReceipt(const SceneMutationTransactionReceiptStore& store,
                          const SceneMutationTransactionReceipt& receipt,
                          const std::function<void()>& beforeWrite,
                          const scene::ProjectOperationFailure& notSaved);

// Whether the pending receipt of the package describes `staging` as its staged copy (also when
// the journal cannot be read: the staging file is then kept, to be safe). A staged copy that a
// pending receipt names is what the recovery moves into place, so it must not be discarded.
bool pendingReceiptNamesStaging(const SceneMutationTransactionReceiptStore& store,
                                const std::filesystem::path& staging);

// The prepared receipt of an import of one operation that took the project from `previous` to
// `document`, one revision on, answering `output` and carrying the media recovery descriptor.
SceneMutationTransactionReceipt preparedImportReceipt(const scene::SceneMutationTransactionKey& key,
                                                      const std::string& requestFingerprint,
                                                      const std::string& requestID,
                                                      const scene::SceneDocument& previous,
                                                      const scene::SceneDocument& document,
                                                      const scene::JSONValue& output,
                                                      scene::JSONValue mediaRecovery);

// What an import does once its prepared receipt is written: `moveCopy` puts the staged copy in
// place, the media files are checked, the document is written and the receipt finished; a failure
// of any of these is settled by the media import recovery, which completes the import. Media the
// committed document no longer uses then go through `removeSuperseded` (when set; its failures
// change nothing). Returns the committed document.
scene::SceneDocument commitPreparedImport(
    const SceneMutationTransactionReceiptStore& store,
    const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& previous,
    const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media,
    const std::function<void()>& moveCopy,
    const std::function<void(SceneMediaImportTransactionStep)>& announce,
    const std::function<void(const scene::SceneDocument&, const scene::SceneDocument&,
                             const std::filesystem::path&)>& removeSuperseded);

// Runs a clean-up step whose failure changes nothing for the caller.
void discardIgnoringErrors(const std::function<void()>& discard) noexcept;

}  // namespace SceneMediaImportTransactionSupport

}  // namespace mirel::repository

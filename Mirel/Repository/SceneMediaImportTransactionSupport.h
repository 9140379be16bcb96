#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace mirel::scene {
struct SceneDocument;
class ProjectOperationFailure;
}  // namespace mirel::scene

namespace mirel::repository {

class SceneMutationTransactionReceiptStore;
struct SceneMutationTransactionReceipt;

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

// Runs a clean-up step whose failure changes nothing for the caller.
void discardIgnoringErrors(const std::function<void()>& discard) noexcept;

}  // namespace SceneMediaImportTransactionSupport

}  // namespace mirel::repository

#include "Mirel/Workspace/Sync/WorkspaceOutsideWriterLookup.h"

#include <string_view>

#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"

namespace mirel::workspace {

namespace {

// The contract of the agent's helper, whose commits are the agent's.
constexpr std::string_view kAgentApplyContract = "mirel.scene.operations.apply";
// The committed receipts read to find the writer of a revision, newest first.
constexpr std::size_t kWriterReceiptsRead = 8;

}  // namespace

WorkspaceOutsideWriter outsideWriterOfRevision(const std::filesystem::path& package,
                                               std::int64_t revision) {
    try {
        const repository::SceneMutationTransactionReceiptStore store(
            package, repository::SceneMutationTransactionReceiptStore::Access::readOnly);
        const auto receipt = store.loadCommittedOfRevision(revision, kWriterReceiptsRead);
        if (!receipt)
            return WorkspaceOutsideWriter::unknown;
        return receipt->key.useCase == kAgentApplyContract ? WorkspaceOutsideWriter::agent
                                                           : WorkspaceOutsideWriter::otherWindow;
    } catch (...) {
        // A journal that cannot be read names no writer.
        return WorkspaceOutsideWriter::unknown;
    }
}

}  // namespace mirel::workspace

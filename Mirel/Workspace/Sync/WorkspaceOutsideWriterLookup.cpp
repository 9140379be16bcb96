#include "Mirel/Workspace/Sync/WorkspaceOutsideWriterLookup.h"

#include <optional>
#include <string_view>

#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"

namespace mirel::workspace {

namespace {

// The contract of the agent's helper, whose commits are the agent's.
constexpr std::string_view kAgentApplyContract = "mirel.scene.operations.apply";
// The committed receipts read beyond the revisions looked for (a transaction that changed
// nothing, or another's receipt written later), newest first.
constexpr std::size_t kWriterReceiptsSlack = 8;

}  // namespace

WorkspaceOutsideWriter outsideWriterOfRevision(const std::filesystem::path& package,
                                               std::int64_t revision) {
    return outsideWriterOfRevisions(package, revision - 1, revision);
}

WorkspaceOutsideWriter outsideWriterOfRevisions(const std::filesystem::path& package,
                                                std::int64_t after, std::int64_t upTo) {
    if (upTo <= after)
        return WorkspaceOutsideWriter::unknown;
    // Too many writes in between to read cheaply: none of them is shown to be the one.
    if (upTo - after > kMaximumWriterRevisions)
        return WorkspaceOutsideWriter::undetermined;
    try {
        const repository::SceneMutationTransactionReceiptStore store(
            package, repository::SceneMutationTransactionReceiptStore::Access::readOnly);
        bool unreadable = false;
        const auto receipts = store.loadCommittedOfRevisions(
            after, upTo, static_cast<std::size_t>(upTo - after) + kWriterReceiptsSlack,
            &unreadable);
        std::optional<WorkspaceOutsideWriter> writer;
        for (std::int64_t revision = after + 1; revision <= upTo; ++revision) {
            const auto [first, last] = receipts.equal_range(revision);
            if (first == last) {
                // Its receipt may be the one that could not be read: no writer is shown.
                if (unreadable)
                    return WorkspaceOutsideWriter::undetermined;
                if (writer && *writer != WorkspaceOutsideWriter::unknown)
                    return WorkspaceOutsideWriter::undetermined;
                writer = WorkspaceOutsideWriter::unknown;
                continue;
            }
            // Receipts of several writers claiming one revision prove none of them.
            for (auto receipt = first; receipt != last; ++receipt) {
                const WorkspaceOutsideWriter of = receipt->second.key.useCase == kAgentApplyContract
                                                      ? WorkspaceOutsideWriter::agent
                                                      : WorkspaceOutsideWriter::otherWindow;
                if (writer && *writer != of)
                    return WorkspaceOutsideWriter::undetermined;
                writer = of;
            }
        }
        return writer.value_or(WorkspaceOutsideWriter::unknown);
    } catch (...) {
        // A journal that cannot be read shows no writer: not even that the write was another
        // program's rather than the agent's or another window's.
        return WorkspaceOutsideWriter::undetermined;
    }
}

}  // namespace mirel::workspace

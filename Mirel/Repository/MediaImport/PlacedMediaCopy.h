#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mirel::repository {

class ProjectDocumentStore;
class SceneMutationTransactionReceiptStore;
struct SceneMutationTransactionReceipt;

// A media copy this process has just moved from its staging name to its place in a package.
struct PlacedMediaCopy {
    // "Assets/Backgrounds/…" or "Assets/Audio/…".
    std::string projectRelativePath;
    std::filesystem::path stagingURL;
    std::filesystem::path destinationURL;
    // The placed file as it stood right after the move.
    struct stat placed {};

    // The copy just moved from `staging` to `destination`, its status read now; nothing when no
    // file is there any more.
    static std::optional<PlacedMediaCopy> justMoved(std::string projectRelativePath,
                                                    std::filesystem::path staging,
                                                    std::filesystem::path destination);
};

namespace PlacedMediaCopies {

// Moves `copy` back to its staging name, when the entry at its place is still the file moved there
// (device, inode, size, modification and status-change times) and nothing holds the staging name,
// and forgets its copy-journal entry. Returns whether it did; never throws: a copy left in place is
// still listed in the copy journal for the sweep.
bool returnToStaging(const PlacedMediaCopy& copy) noexcept;

// Runs `settle`: what follows the placing of a media copy up to the settling write of the
// document of `receipt` that names it. `placed` is the copy this process placed (nothing when it
// was there already). When `settle` fails (LostProjectWrite included) and the receipt was withdrawn
// meanwhile (`receiptStillJudged` says "pending.json" is no longer the file judged, no committed
// receipt of its request is there, and "project.json" provably lacks its change), no document
// will name the copy: it goes back to its staging name, where a receipt put back finds it again
// and the import's discard or the orphan clean-up removes it otherwise. The failure is then thrown
// as it was.
void settleNamingPlacedCopy(const std::optional<PlacedMediaCopy>& placed,
                            const SceneMutationTransactionReceipt& receipt,
                            const SceneMutationTransactionReceiptStore& store,
                            const ProjectDocumentStore& documents,
                            const std::function<bool()>& receiptStillJudged,
                            const std::function<void()>& settle);

}  // namespace PlacedMediaCopies

}  // namespace mirel::repository

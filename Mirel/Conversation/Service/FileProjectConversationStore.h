#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "Mirel/Conversation/Service/ProjectConversationStoring.h"

namespace mirel::conversation {

// The side store of the agent conversations: one "<project identifier>.conversation.json" per
// project directly in the root folder, read safely (a regular file, no link, 1 byte to 4 MiB,
// of the right project, within the snapshot bounds) and replaced atomically by compare-and-swap on
// its storage revision. It never merges and caches nothing. Calls are serialised.
class FileProjectConversationStore final : public ProjectConversationStoring {
public:
    static constexpr std::uintmax_t kMaximumFileBytes = 4194304;

    explicit FileProjectConversationStore(std::filesystem::path root);

    std::optional<ProjectConversationSnapshot> load(const std::string& projectID,
                                                    std::stop_token stop = {}) override;
    ProjectConversationSnapshot compareAndSwap(const ProjectConversationSnapshot& snapshot,
                                               std::uint64_t expectedStorageRevision,
                                               std::stop_token stop = {}) override;
    bool remove(const std::string& projectID) override;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path conversationFile(const std::string& projectID) const;

    static ProjectConversationFailure unavailableFailure();
    static ProjectConversationFailure corruptFailure();
    static ProjectConversationFailure conflictFailure();
    static ProjectConversationFailure tooLargeFailure();
    static ProjectConversationFailure cancelledFailure();

private:
    std::filesystem::path locate(const std::string& projectID, bool createRoot) const;
    std::optional<ProjectConversationSnapshot> read(const std::string& projectID,
                                                    bool createRoot) const;
    ProjectConversationSnapshot write(const ProjectConversationSnapshot& snapshot,
                                      std::stop_token stop) const;

    // What the file held when last read or written here, and its decoding: a read that finds the
    // same bytes takes the decoding, so a conversation of any size is decoded once per change and
    // not once per event or load.
    struct Known {
        std::string bytes;
        ProjectConversationSnapshot snapshot;
    };

    const std::filesystem::path root_;
    std::mutex mutex_;
    mutable std::map<std::string, Known> known_;
};

}  // namespace mirel::conversation

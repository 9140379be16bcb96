#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

namespace mirel::conversation {

// Where the conversation of each project is kept. Every failure is a ProjectConversationFailure.
class ProjectConversationStoring {
public:
    virtual ~ProjectConversationStoring() = default;
    // The stored conversation, or nothing when the project has none yet.
    virtual std::optional<ProjectConversationSnapshot> load(const std::string& projectID,
                                                            std::stop_token stop = {}) = 0;
    // Writes `snapshot` if the stored revision still equals `expectedStorageRevision`; returns
    // what was written (stamped 1.6, revision + 1). Throws `side_store_conflict` otherwise.
    virtual ProjectConversationSnapshot compareAndSwap(const ProjectConversationSnapshot& snapshot,
                                                       std::uint64_t expectedStorageRevision,
                                                       std::stop_token stop = {}) = 0;
    // Removes the project's conversation; whether there was one.
    virtual bool remove(const std::string& projectID) = 0;
};

}  // namespace mirel::conversation

#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::conversation {

// Turns a file produced by one of the agent's tools into a local file the panel may show, or
// nothing. Blocks (call it off the main thread); never fails otherwise.
class ProjectConversationArtifactResolving {
public:
    virtual ~ProjectConversationArtifactResolving() = default;
    virtual std::optional<std::filesystem::path> resolveConversationArtifact(
        const agent::ProjectConversationArtifact& artifact, const std::string& projectID) = 0;
};

}  // namespace mirel::conversation

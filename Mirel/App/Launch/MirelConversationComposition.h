#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Mirel/Conversation/Service/ProjectConversationUseCases.h"

namespace mirel::workspace {
class MirelWorkspaceControlCenter;
}
namespace mirel::conversation {
class ProjectConversationArtifactResolving;
class ProjectConversationService;
}  // namespace mirel::conversation

namespace mirel::app {

// The long-lived objects of the agent conversation for the active project library, built once at
// start-up: the side store, the attachment registry, the runtime connector provider (its
// bootstrap names the library, the project package, the `mirel` helper, the version, the proxy
// environment read at connect time and the workspace control folder), the conversation service
// with its use cases, and the library's artifact resolver.
struct MirelConversationComponents {
    conversation::ProjectConversationUseCases projectUseCases;
    std::shared_ptr<conversation::ProjectConversationService> service;
    std::shared_ptr<conversation::ProjectConversationArtifactResolving> artifactResolver;
};

namespace MirelConversationComposition {

// The conversations folder itself for the default library, else its
// "ProjectLibraries/<library identifier>" subfolder.
std::filesystem::path storeRoot(const std::string& libraryID,
                                const std::filesystem::path& conversationsFolder);

MirelConversationComponents make(const std::string& libraryID,
                                 const std::filesystem::path& projectLibraryFolder,
                                 const std::filesystem::path& conversationsFolder,
                                 const workspace::MirelWorkspaceControlCenter* controlCenter);

}  // namespace MirelConversationComposition

}  // namespace mirel::app

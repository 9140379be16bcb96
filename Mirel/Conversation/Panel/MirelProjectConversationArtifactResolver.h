#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "Mirel/Conversation/Panel/ProjectConversationArtifactResolving.h"

namespace mirel::scene {
class BackgroundAudioDescriptorProviding;
}

namespace mirel::conversation {

// The workspace's artifact resolver for one project library: a preview frame to its PNG under the
// library's preview folder, a render output to the delivered file of a succeeded job of the same
// project and kind inside the render outputs folder, a built-in background track to its file in
// the shipped catalog. Every file must be a regular file (no link) inside its root, not empty and
// under the root's size limit; anything else resolves to nothing. Calls are serialised.
class MirelProjectConversationArtifactResolver final : public ProjectConversationArtifactResolving {
public:
    struct Roots {
        std::filesystem::path previewRoot;       // Caches/Mirel/AgentPreviews/<library>
        std::filesystem::path renderRoot;        // Caches/Mirel/RenderOutputs[/<library>]
        std::filesystem::path renderJobsRoot;    // Application Support/Mirel/RenderJobs[/<library>]
        std::filesystem::path bundledResources;  // the shipped resources root (may be empty)
    };

    MirelProjectConversationArtifactResolver(
        Roots roots, std::shared_ptr<scene::BackgroundAudioDescriptorProviding> audio = nullptr);
    // The roots of a library under the per-user folders.
    static Roots roots(const std::string& libraryID, const std::filesystem::path& caches,
                       const std::filesystem::path& applicationSupport,
                       const std::filesystem::path& bundledResources);

    std::optional<std::filesystem::path> resolveConversationArtifact(
        const agent::ProjectConversationArtifact& artifact, const std::string& projectID) override;

    static std::optional<std::filesystem::path> validatedFile(
        const std::filesystem::path& candidate, const std::filesystem::path& root,
        std::uintmax_t maximumBytes);

private:
    const Roots roots_;
    const std::shared_ptr<scene::BackgroundAudioDescriptorProviding> audio_;
    std::mutex mutex_;
};

}  // namespace mirel::conversation

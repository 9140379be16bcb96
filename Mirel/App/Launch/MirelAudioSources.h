#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"

namespace mirel::app {

// The music every workspace's audio panel offers, built once for the process: the background
// music shipped under the resources folder (scanned once, on first use) and the user's own audio
// folder (scanned again on every listing, created when the user opens it).
class MirelAudioSources {
public:
    // Without a resources folder the shipped music is not offered.
    MirelAudioSources(const std::optional<std::filesystem::path>& resourcesRoot,
                      const std::filesystem::path& userLibraryFolder);
    ~MirelAudioSources();
    MirelAudioSources(const MirelAudioSources&) = delete;
    MirelAudioSources& operator=(const MirelAudioSources&) = delete;

    // The ports, valid while this object lives.
    workspace::WorkspaceAudioSources sources() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirel::app

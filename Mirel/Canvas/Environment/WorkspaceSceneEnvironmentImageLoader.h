#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>

namespace mirel::engine {
class Image;
}

namespace mirel::canvas {

// Decodes environment preset pictures (Radiance HDR, OpenEXR, PNG, JPEG) for a resolver, one call
// at a time. The file is read through the safe read inside its own preset folder (no symbolic
// links, a regular file, at most the catalog's environment size).
class WorkspaceSceneEnvironmentImageLoader {
public:
    // The picture at its own size; null when it cannot be read or decoded. Throws
    // support::OperationCancelled when `stop` is requested before or after decoding. It lets its
    // pixels go once a renderer has prefiltered them and has them decoded again from the file
    // for whoever needs them after that, as long as the file holds the same bytes.
    std::shared_ptr<engine::Image> load(const std::filesystem::path& file, std::stop_token stop);

private:
    std::mutex mutex_;
};

}  // namespace mirel::canvas

#pragma once

#include <filesystem>
#include <functional>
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
    // for whoever needs them after that: the same pixels while the file holds the same bytes,
    // its new pixels (the image's next version) once it holds another picture.
    std::shared_ptr<engine::Image> load(const std::filesystem::path& file, std::stop_token stop);

    // Called, on the thread that found it, with the file of a picture whose pixels were let go
    // and can no longer be decoded from it (gone, unreadable, or no longer a picture; `readable`
    // false): the scene it lit is then lit by nothing; and once more with `readable` true when it
    // decodes from it again. Set it before the first `load`.
    using UnreadableHandler = std::function<void(const std::filesystem::path& file, bool readable)>;
    void setUnreadableHandler(UnreadableHandler handler);

private:
    std::mutex mutex_;
    // Shared with the images' sources, which may outlive the loader.
    std::shared_ptr<const UnreadableHandler> unreadable_;
};

}  // namespace mirel::canvas

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Mirel/Engine/ImageData.h"

namespace mirel::engine {

// A texture source with a stable identity shared by materials, backgrounds and environments.
// Its pixels are an immutable `ImageData` that a producer may replace at any time from any
// thread (a video decoder each frame); every replacement raises `version`. The renderer keeps
// its GPU texture keyed by `id` and re-uploads when the version it last uploaded differs, holding
// the snapshot it reads so the producer never waits for a frame to finish.
class Image {
public:
    // A consistent view of the pixels and the version they belong to.
    struct Snapshot {
        std::shared_ptr<const ImageData> data;  // null until the first pixels arrive
        std::uint64_t version = 0;
    };

    Image();
    explicit Image(ImageData data);  // throws EngineFailure "invalid_image" when malformed
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static std::shared_ptr<Image> make(ImageData data);

    std::uint64_t id() const { return id_; }
    std::uint64_t version() const;
    Snapshot snapshot() const;

    // Publishes new pixels (throws EngineFailure "invalid_image" when malformed, keeping the old
    // ones). A streamed image may change size between frames.
    void replace(ImageData data);
    void replace(std::shared_ptr<const ImageData> data);

    // Width and height of the current pixels, 0 when there are none.
    int width() const;
    int height() const;

private:
    const std::uint64_t id_;
    mutable std::mutex mutex_;
    std::shared_ptr<const ImageData> data_;
    std::uint64_t version_ = 0;
};

}  // namespace mirel::engine

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Mirel/Engine/ImageData.h"

namespace mirel::engine {

// Makes an image's pixels again exactly as they were first made (a decoder reading their file
// once more), for an image that lets them go while others may still need them. Called from any
// thread, at any time while the image lives.
class ImagePixelsSource {
public:
    virtual ~ImagePixelsSource() = default;
    // The same pixels as the first time; null when they can no longer be made so.
    virtual std::shared_ptr<const ImageData> pixels() const = 0;

    struct Remade {
        std::shared_ptr<const ImageData> pixels;
        // Set when the pixels are not the first ones but those the source holds now (its file
        // was rewritten since).
        bool changed = false;
        // With `changed`: the source that makes these new pixels again from then on (this one
        // still answers for the first); none when this one makes them from then on.
        std::shared_ptr<const ImagePixelsSource> next;
    };
    // The first pixels again, or, where the source's own have changed, the new ones; null pixels
    // when neither can be made. By default the first pixels alone.
    virtual Remade remake() const { return {pixels(), false, nullptr}; }
};

// A texture source with a stable identity shared by materials, backgrounds and environments.
// Its pixels are an immutable `ImageData` that a producer may replace at any time from any
// thread (a video decoder each frame); every replacement raises `version`. The renderer keeps
// its GPU texture keyed by `id` and re-uploads when the version it last uploaded differs, holding
// the snapshot it reads so the producer never waits for a frame to finish.
class Image {
public:
    // A consistent view of the pixels and the version they belong to.
    struct Snapshot {
        // Null until the first pixels arrive, and once released after their upload.
        std::shared_ptr<const ImageData> data;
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

    // Width and height of the current pixels (kept when they are released), 0 when there are
    // none.
    int width() const;
    int height() const;

    // For an image that one renderer alone draws and nothing reads back (an export's screen
    // pictures): once that renderer has the pixels on the GPU it releases the CPU copy, and
    // keeps the texture for as long as the image lives. Pixels published later are kept until
    // they are uploaded in turn. Off by default.
    void setReleasesPixelsOnceUploaded(bool releases);
    // Releases the pixels when the image releases them once uploaded and still holds `version`.
    // Returns whether it did. Const: what the image shows is unchanged, its texture has it.
    bool releaseUploadedPixels(std::uint64_t version) const;
    // For an image that only lights one renderer's scenes (an export's environment picture):
    // once that renderer has prefiltered it, the pixels go and so does the texture they were
    // uploaded to, the prefiltered lighting being kept for as long as the image lives; drawn any
    // other way after that, it shows nothing. Off by default.
    void setReleasesPixelsOncePrefiltered(bool releases);
    // For an image that only lights scenes, drawn by any number of renderers (the canvas's
    // environment picture): it lets its pixels go once a renderer has uploaded them to prefilter
    // them, and whoever needs them after that (another renderer, or the same one prefiltering
    // again) gets them made again by `source`. Pixels published after this are kept, the
    // source forgotten.
    void setReleasesPixelsOncePrefiltered(std::shared_ptr<const ImagePixelsSource> source);
    // Whether it releases them once prefiltered (either way).
    bool releasesPixelsOncePrefiltered() const;
    // Releases the pixels when the image releases them once prefiltered and still holds
    // `version`. Returns whether it did.
    bool releasePrefilteredPixels(std::uint64_t version) const;
    // The pixels of `version`: those held, else those its source makes again (checked to be of
    // the size and format released); null when the image holds another version, or released
    // them without a source, or its source fails.
    std::shared_ptr<const ImageData> pixels(std::uint64_t version) const;
    // The same for a renderer about to upload them, which takes what its source makes now: the
    // pixels of `version` made again, or, when the source's pixels changed (its file was
    // rewritten), those published as the image's next version, released once prefiltered like
    // the first. The snapshot is the version they belong to; its data is null when the image
    // holds another version or nothing can be made. Decodes: call it without the driver held.
    Snapshot remadePixels(std::uint64_t version);
    // Whether pixels it lets go are made again.
    bool makesPixelsAgain() const;
    // A new image holding these pixels (shared, not copied; made again when released), null
    // while there are none: a holder that lets its own image's pixels go leaves this one's as
    // they are. It makes its pixels again from the same source.
    std::shared_ptr<Image> sharingPixels() const;
    // Expires with the image: lets a cache holding its only copy tell when to let it go.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    // Drops the pixels when `releases` and they are still those of `version`; holds `mutex_`.
    bool releasePixels(bool releases, std::uint64_t version) const;

    const std::uint64_t id_;
    const std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const ImageData> data_;
    std::uint64_t version_ = 0;
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::rgba8SRGB;
    int faceCount_ = 1;
    std::shared_ptr<const ImagePixelsSource> source_;
    bool releasesPixelsOnceUploaded_ = false;
    bool releasesPixelsOncePrefiltered_ = false;
};

}  // namespace mirel::engine

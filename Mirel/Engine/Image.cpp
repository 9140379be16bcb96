/*
 * Keeps an image's pixels under a version number, lets them be dropped once a renderer has used
 * them, and can get them back from a source. Replacing pixels raises the version, and releases or
 * requests naming an older version have no effect on the newer pixels. Size and format are stored
 * apart from the pixels, so they outlast a release. Slow work by the source runs outside the
 * mutex, on values copied under it and checked again where the result is stored.
 */
#include "Mirel/Engine/Image.h"

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/ObjectIdentity.h"

namespace mirel::engine {

namespace {

void requireValid(const ImageData* data) {
    if (data == nullptr || !data->isValid()) {
        throw EngineFailure("invalid_image",
                            "The image's size, format and pixel data do not agree.");
    }
}

}  // namespace

Image::Image() : id_(nextObjectIdentity()) {}

// Goes through replace, so invalid data throws and no image is made.
Image::Image(ImageData data) : id_(nextObjectIdentity()) {
    replace(std::move(data));
}

std::shared_ptr<Image> Image::make(ImageData data) {
    return std::make_shared<Image>(std::move(data));
}

std::uint64_t Image::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

// Reads both under one lock, so the version belongs to these pixels even if another thread
// replaces them.
Image::Snapshot Image::snapshot() const {
    std::lock_guard lock(mutex_);
    return {data_, version_};
}

void Image::replace(ImageData data) {
    replace(std::make_shared<const ImageData>(std::move(data)));
}

void Image::replace(std::shared_ptr<const ImageData> data) {
    // Checked before anything changes, so a refused replacement leaves the old pixels and version
    // in place.
    requireValid(data.get());
    std::lock_guard lock(mutex_);
    // These copies are read before data is moved from below, which leaves it null.
    width_ = data->width;
    height_ = data->height;
    format_ = data->format;
    faceCount_ = data->faceCount;
    data_ = std::move(data);
    ++version_;
    // Its source makes the pixels replaced, not these: they are kept.
    if (source_) {
        source_.reset();
        releasesPixelsOncePrefiltered_ = false;
    }
}

int Image::width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int Image::height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

void Image::setReleasesPixelsOnceUploaded(bool releases) {
    std::lock_guard lock(mutex_);
    releasesPixelsOnceUploaded_ = releases;
}

// The caller must already hold the mutex, which is not taken here. If version 5 was uploaded and a
// replacement made it 6, a release for 5 returns false and the new pixels stay. A second release
// of the same version also returns false.
bool Image::releasePixels(bool releases, std::uint64_t version) const {
    if (!releases || version != version_ || !data_) {
        return false;
    }
    data_.reset();
    return true;
}

bool Image::releaseUploadedPixels(std::uint64_t version) const {
    std::lock_guard lock(mutex_);
    return releasePixels(releasesPixelsOnceUploaded_, version);
}

void Image::setReleasesPixelsOncePrefiltered(bool releases) {
    std::lock_guard lock(mutex_);
    releasesPixelsOncePrefiltered_ = releases;
}

void Image::setReleasesPixelsOncePrefiltered(std::shared_ptr<const ImagePixelsSource> source) {
    std::lock_guard lock(mutex_);
    // Tested before the move on the next line empties the pointer. Passing null turns both the
    // release and the source off.
    releasesPixelsOncePrefiltered_ = source != nullptr;
    source_ = std::move(source);
}

bool Image::releasesPixelsOncePrefiltered() const {
    std::lock_guard lock(mutex_);
    return releasesPixelsOncePrefiltered_;
}

bool Image::releasePrefilteredPixels(std::uint64_t version) const {
    std::lock_guard lock(mutex_);
    return releasePixels(releasesPixelsOncePrefiltered_, version);
}

bool Image::makesPixelsAgain() const {
    std::lock_guard lock(mutex_);
    return source_ != nullptr;
}

// Returns the held pixels or has the source make them again. Remade pixels go to the caller alone
// and are not stored, so the image stays released.
std::shared_ptr<const ImageData> Image::pixels(std::uint64_t version) const {
    std::shared_ptr<const ImagePixelsSource> source;
    int width = 0;
    int height = 0;
    PixelFormat format{};
    int faceCount = 0;
    {
        std::lock_guard lock(mutex_);
        if (version != version_) {
            return nullptr;
        }
        // Without a source this returns null once the pixels are gone.
        if (data_ || !source_) {
            return data_;
        }
        // Sharing ownership keeps the source alive while unlocked, even if a replacement drops it
        // meanwhile.
        source = source_;
        width = width_;
        height = height_;
        format = format_;
        faceCount = faceCount_;
    }
    // Made outside the lock: decoding takes a while, and the pixels never change once released.
    std::shared_ptr<const ImageData> again = source->pixels();
    // Remade pixels must match the size and format recorded for this version; anything else counts
    // as a failure.
    if (!again || !again->isValid() || again->width != width || again->height != height ||
        again->format != format || again->faceCount != faceCount) {
        return nullptr;
    }
    return again;
}

// Unlike pixels, this accepts changed pixels from the source and stores them as a new version. The
// returned version tells the caller which pixels it got.
Image::Snapshot Image::remadePixels(std::uint64_t version) {
    std::shared_ptr<const ImagePixelsSource> source;
    int width = 0;
    int height = 0;
    PixelFormat format{};
    int faceCount = 0;
    {
        std::lock_guard lock(mutex_);
        if (version != version_) {
            // Null pixels with the current version tell the caller that its version is out of
            // date.
            return {nullptr, version_};
        }
        if (data_ || !source_) {
            return {data_, version_};
        }
        source = source_;
        width = width_;
        height = height_;
        format = format_;
        faceCount = faceCount_;
    }
    // Made outside the lock, as in `pixels`.
    ImagePixelsSource::Remade again = source->remake();
    if (!again.pixels || !again.pixels->isValid()) {
        // A failed remake returns the version asked for, and the image is left untouched.
        return {nullptr, version};
    }
    if (!again.changed) {
        if (again.pixels->width != width || again.pixels->height != height ||
            again.pixels->format != format || again.pixels->faceCount != faceCount) {
            return {nullptr, version};
        }
        return {std::move(again.pixels), version};
    }
    // The source's pixels changed: they are the image's next version, which every renderer
    // prefilters afresh, made again once let go by the source it gives for them (else by itself).
    std::lock_guard lock(mutex_);
    // The image may have changed while unlocked. If two threads remake version 3, the first stores
    // version 4; the second finds 4, drops its own result and returns what is held.
    if (version != version_ || source_ != source) {
        return {data_, version_};
    }
    width_ = again.pixels->width;
    height_ = again.pixels->height;
    format_ = again.pixels->format;
    faceCount_ = again.pixels->faceCount;
    // Copied rather than moved, because the same pixels are also returned below.
    data_ = again.pixels;
    ++version_;
    if (again.next) {
        source_ = std::move(again.next);
    }
    return {std::move(again.pixels), version_};
}

std::shared_ptr<Image> Image::sharingPixels() const {
    // The lock is not held between these two calls. A replacement in between makes the version
    // stale, and the result is null.
    const std::uint64_t current = version();
    std::shared_ptr<const ImageData> data = pixels(current);
    if (!data) {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->replace(std::move(data));
    std::lock_guard lock(mutex_);
    // Set after replace, which would have cleared it. Only the source is handed over, not this
    // image's release settings. The new image is still private to this call, so its own mutex is
    // not needed.
    image->source_ = source_;
    return image;
}

}  // namespace mirel::engine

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

Image::Snapshot Image::snapshot() const {
    std::lock_guard lock(mutex_);
    return {data_, version_};
}

void Image::replace(ImageData data) {
    replace(std::make_shared<const ImageData>(std::move(data)));
}

void Image::replace(std::shared_ptr<const ImageData> data) {
    requireValid(data.get());
    std::lock_guard lock(mutex_);
    width_ = data->width;
    height_ = data->height;
    data_ = std::move(data);
    ++version_;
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

bool Image::releasePrefilteredPixels(std::uint64_t version) const {
    std::lock_guard lock(mutex_);
    return releasePixels(releasesPixelsOncePrefiltered_, version);
}

std::shared_ptr<Image> Image::sharingPixels() const {
    const Snapshot pixels = snapshot();
    if (!pixels.data) {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->replace(pixels.data);
    return image;
}

}  // namespace mirel::engine

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetDefinition.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/EnvironmentImageDecoder.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::canvas {

namespace {

std::optional<std::string> readEnvironmentFile(const std::filesystem::path& normal) {
    try {
        return support::readFileSafely(
            normal, normal.parent_path(),
            static_cast<std::uint64_t>(
                catalog::BundledEnvironmentPresetDefinition::kMaximumEnvironmentBytes));
    } catch (const support::SafeFileReadFailure&) {
        return std::nullopt;
    }
}

std::optional<engine::ImageData> decodeEnvironment(const std::string& bytes) {
    try {
        return engine::EnvironmentImageDecoder::decode(
            std::as_bytes(std::span(bytes.data(), bytes.size())));
    } catch (const engine::EngineFailure&) {
        return std::nullopt;
    }
}

std::size_t digestOf(const std::string& bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// Decodes the picture once more from its file: the bytes it was first decoded from give the same
// pixels again; other bytes that still make a picture are the file's new pixels, made again from
// then on by a source of their own (every image holding this one finds the change for itself),
// and a file that makes none is told, and told again once it makes one.
class EnvironmentFilePixels final : public engine::ImagePixelsSource {
public:
    EnvironmentFilePixels(
        std::filesystem::path file, std::size_t size, std::size_t digest,
        std::shared_ptr<const WorkspaceSceneEnvironmentImageLoader::UnreadableHandler> unreadable)
        : file_(std::move(file)),
          size_(size),
          digest_(digest),
          unreadable_(std::move(unreadable)) {}

    std::shared_ptr<const engine::ImageData> pixels() const override { return read(false).pixels; }
    Remade remake() const override { return read(true); }

private:
    Remade read(bool adoptChanged) const {
        const std::optional<std::string> bytes = readEnvironmentFile(file_);
        std::optional<engine::ImageData> decoded;
        bool changed = false;
        std::size_t digest = 0;
        if (bytes) {
            digest = digestOf(*bytes);
            changed = bytes->size() != size_ || digest != digest_;
            if (changed && !adoptChanged) {
                return {};
            }
            decoded = decodeEnvironment(*bytes);
        }
        bool wasTold = false;
        {
            const std::scoped_lock lock(mutex_);
            wasTold = std::exchange(told_, !decoded);
        }
        if ((!decoded || wasTold) && unreadable_ && *unreadable_) {
            (*unreadable_)(file_, decoded.has_value());
        }
        if (!decoded) {
            return {};
        }
        Remade remade{std::make_shared<const engine::ImageData>(std::move(*decoded)), changed,
                      nullptr};
        if (changed) {
            remade.next =
                std::make_shared<EnvironmentFilePixels>(file_, bytes->size(), digest, unreadable_);
        }
        return remade;
    }

    const std::filesystem::path file_;
    const std::size_t size_;
    const std::size_t digest_;
    mutable std::mutex mutex_;
    // Set while the last read made no picture and that was told.
    mutable bool told_ = false;
    const std::shared_ptr<const WorkspaceSceneEnvironmentImageLoader::UnreadableHandler>
        unreadable_;
};

}  // namespace

void WorkspaceSceneEnvironmentImageLoader::setUnreadableHandler(UnreadableHandler handler) {
    const std::scoped_lock lock(mutex_);
    unreadable_ = std::make_shared<const UnreadableHandler>(std::move(handler));
}

std::shared_ptr<engine::Image> WorkspaceSceneEnvironmentImageLoader::load(
    const std::filesystem::path& file, std::stop_token stop) {
    const std::scoped_lock lock(mutex_);
    support::throwIfCancelled(stop);
    const std::filesystem::path normal = file.lexically_normal();
    const std::optional<std::string> bytes = readEnvironmentFile(normal);
    if (!bytes) {
        return nullptr;
    }
    support::throwIfCancelled(stop);
    std::optional<engine::ImageData> decoded = decodeEnvironment(*bytes);
    if (!decoded) {
        return nullptr;
    }
    std::shared_ptr<engine::Image> image;
    try {
        image = engine::Image::make(std::move(*decoded));
    } catch (const engine::EngineFailure&) {
        return nullptr;
    }
    // The picture only lights scenes (16 MiB for a preset decoded as halves): every renderer
    // lets its pixels go once prefiltered, and whoever needs them again has them decoded again.
    image->setReleasesPixelsOncePrefiltered(std::make_shared<EnvironmentFilePixels>(
        normal, bytes->size(), digestOf(*bytes), unreadable_));
    support::throwIfCancelled(stop);
    return image;
}

}  // namespace mirel::canvas

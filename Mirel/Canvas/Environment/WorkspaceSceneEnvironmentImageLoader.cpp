#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"

#include <cstddef>
#include <span>
#include <string>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetDefinition.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/EnvironmentImageDecoder.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::canvas {

std::shared_ptr<engine::Image> WorkspaceSceneEnvironmentImageLoader::load(
    const std::filesystem::path& file, std::stop_token stop) {
    const std::scoped_lock lock(mutex_);
    support::throwIfCancelled(stop);
    const std::filesystem::path normal = file.lexically_normal();
    std::string bytes;
    try {
        bytes = support::readFileSafely(
            normal, normal.parent_path(),
            static_cast<std::uint64_t>(
                catalog::BundledEnvironmentPresetDefinition::kMaximumEnvironmentBytes));
    } catch (const support::SafeFileReadFailure&) {
        return nullptr;
    }
    support::throwIfCancelled(stop);
    std::shared_ptr<engine::Image> image;
    try {
        image = engine::Image::make(engine::EnvironmentImageDecoder::decode(
            std::as_bytes(std::span(bytes.data(), bytes.size()))));
    } catch (const engine::EngineFailure&) {
        return nullptr;
    }
    support::throwIfCancelled(stop);
    return image;
}

}  // namespace mirel::canvas

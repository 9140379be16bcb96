/*
 * Runs the two camera passes over one document in memory, the second reading what the first
 * returned, and hands back a document only when at least one of them changed something.
 */
#include "Mirel/Repository/Migrations/LegacyCameraAnimationMigration.h"

#include "Mirel/Repository/Migrations/LegacyGalleryCameraAnimationMigration.h"
#include "Mirel/Repository/Migrations/LegacyResourceCameraAnimationMigration.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository {

LegacyCameraAnimationMigration::LegacyCameraAnimationMigration(
    const MirelBundledResources* resources, Clock clock)
    : loader_(resources), clock_(std::move(clock)) {}

std::optional<scene::SceneDocument> LegacyCameraAnimationMigration::migratedDocument(
    const scene::SceneDocument& document, std::stop_token) {
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    const auto timestamp = std::chrono::floor<std::chrono::seconds>(now);
    // The resource pass must come first, because the gallery pass takes its output as input.
    const auto resource =
        LegacyResourceCameraAnimationMigration::applyingIfNeeded(document, timestamp);
    auto gallery = LegacyGalleryCameraAnimationMigration::applyingIfNeeded(resource.document,
                                                                           timestamp, loader_);
    if (!resource.changed && !gallery.changed) {
        return std::nullopt;
    }
    // When only the resource pass changed something, the gallery pass returns its input untouched,
    // so this document still carries that change.
    return std::move(gallery.document);
}

}  // namespace mirel::repository

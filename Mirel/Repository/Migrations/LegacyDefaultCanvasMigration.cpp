/*
 * Replaces the canvas of a project when it equals the old default and the opener reports the
 * project as created blank. The swap goes through the reducer as one operation on the document's
 * current revision, and the caller gets nothing back when there is nothing to write.
 */
#include "Mirel/Repository/Migrations/LegacyDefaultCanvasMigration.h"

#include "Mirel/Repository/Opening/LibraryProjectOpener.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"

namespace mirel::repository {

LegacyDefaultCanvasMigration::LegacyDefaultCanvasMigration(const LibraryProjectOpener& opener,
                                                           Clock clock)
    : opener_(opener), clock_(std::move(clock)) {}

std::optional<scene::SceneDocument> LegacyDefaultCanvasMigration::migratedDocument(
    const scene::SceneDocument& document, std::stop_token) {
    // Both conditions are needed: an imported project may have the old size by choice, and a blank
    // project may have been resized since. The opener is asked only after the canvas has matched.
    if (!(document.canvas == scene::SceneDocument::Canvas::legacyWorkspaceDefault()) ||
        !opener_.isLocallyCreatedBlankProject(document)) {
        return std::nullopt;
    }
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    const scene::SceneOperation operation{
        kOperationIdentifier, document.revision, scene::SceneOperationAuthor::migration,
        std::chrono::floor<std::chrono::seconds>(now),
        scene::SceneOperationPayload::SetCanvas{scene::SceneDocument::Canvas::workspaceDefault()}};
    auto result = scene::SceneReducer::applying(operation, document);
    if (!result.changed) {
        return std::nullopt;
    }
    return std::move(result.document);
}

}  // namespace mirel::repository

#pragma once

#include <optional>
#include <stop_token>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

// One one-time migration that opening applies to an older document. Opening calls each
// migration in order on the previous one's output and writes the document back atomically, under
// the project's lock, whenever one returns a changed document (no receipt, no undo entry).
class LibraryProjectMigrating {
public:
    virtual ~LibraryProjectMigrating() = default;
    // The migrated document, or nothing when the document needs no migration. Pure.
    virtual std::optional<scene::SceneDocument> migratedDocument(
        const scene::SceneDocument& document, std::stop_token stop) = 0;
};

}  // namespace mirel::repository

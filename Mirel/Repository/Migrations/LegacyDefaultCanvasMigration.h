#pragma once

#include <chrono>
#include <functional>

#include "Mirel/Repository/Migrations/LibraryProjectMigrating.h"

namespace mirel::repository {

class LibraryProjectOpener;

// A blank project created by an earlier release with the old default canvas (1600 by 1200) is
// moved to the current default (1600 by 900) with operation "migration_default_canvas_16x9".
class LegacyDefaultCanvasMigration final : public LibraryProjectMigrating {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr const char* kOperationIdentifier = "migration_default_canvas_16x9";

    // `opener` answers whether the project was created blank; `clock` is the system clock when
    // empty.
    explicit LegacyDefaultCanvasMigration(const LibraryProjectOpener& opener, Clock clock = {});

    std::optional<scene::SceneDocument> migratedDocument(const scene::SceneDocument& document,
                                                         std::stop_token stop) override;

private:
    const LibraryProjectOpener& opener_;
    Clock clock_;
};

}  // namespace mirel::repository

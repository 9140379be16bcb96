#pragma once

#include <chrono>
#include <functional>

#include "Mirel/Repository/Migrations/LegacyGalleryCameraReferenceLoader.h"
#include "Mirel/Repository/Migrations/LibraryProjectMigrating.h"

namespace mirel::repository {

class MirelBundledResources;

// The camera migrations of opening: the resource camera migration, then the gallery camera
// migration on its output, both stamped with one open time (whole seconds); one write covers
// both.
class LegacyCameraAnimationMigration final : public LibraryProjectMigrating {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `resources` (may be null) holds the bundled gallery templates; `clock` is the system clock
    // when empty.
    explicit LegacyCameraAnimationMigration(const MirelBundledResources* resources,
                                            Clock clock = {});

    std::optional<scene::SceneDocument> migratedDocument(const scene::SceneDocument& document,
                                                         std::stop_token stop) override;

private:
    LegacyGalleryCameraReferenceLoader loader_;
    Clock clock_;
};

}  // namespace mirel::repository

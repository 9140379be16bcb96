#pragma once

#include <filesystem>
#include <optional>

namespace mirel::repository {

// Where the application's own resources lie (the bundled template packages among them).
class MirelBundledResources {
public:
    virtual ~MirelBundledResources() = default;

    // The resource folder, or nothing when the application has none.
    virtual std::optional<std::filesystem::path> root() const = 0;
};

}  // namespace mirel::repository

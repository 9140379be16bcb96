#pragma once

#include "Mirel/Repository/Library/MirelBundledResources.h"

namespace mirel::app {

// The application's shipped resources folder ("share/mirel" beside the installed executable, or
// the source tree's Resources in a development build), for the repository's migrations that read
// shipped projects.
class ShippedResources final : public repository::MirelBundledResources {
public:
    std::optional<std::filesystem::path> root() const override;
};

}  // namespace mirel::app

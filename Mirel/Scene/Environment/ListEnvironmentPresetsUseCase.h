#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Library/EnvironmentPresetSummary.h"

namespace mirel::scene {

class EnvironmentPresetCatalogProviding;
class ProjectOperationFailure;

struct ListEnvironmentPresetsRequest {
    std::optional<std::string> query;
    // 1 to 100.
    std::int64_t limit = 100;
};

struct ListEnvironmentPresetsResult {
    std::vector<EnvironmentPresetSummary> presets;
    // Matches before the limit was applied.
    std::int64_t matchingPresetCount = 0;
    friend bool operator==(const ListEnvironmentPresetsResult&,
                           const ListEnvironmentPresetsResult&) = default;
};

// Lists the installed environment presets, optionally filtered by a query over identifier, name
// and version (case, diacritics and width folded), in display order.
class ListEnvironmentPresetsUseCase {
public:
    explicit ListEnvironmentPresetsUseCase(const EnvironmentPresetCatalogProviding& provider);
    // Throws ProjectOperationFailure.
    ListEnvironmentPresetsResult execute(const ListEnvironmentPresetsRequest& request,
                                         std::stop_token stop = {}) const;

    // "invalid_environment", "The environment preset query is outside the supported range."
    static ProjectOperationFailure invalidRequestFailure();
    // "resource_integrity_failed", "The bundled environment preset catalog could not be
    // validated."
    static ProjectOperationFailure catalogFailure();

private:
    const EnvironmentPresetCatalogProviding& provider_;
};

}  // namespace mirel::scene

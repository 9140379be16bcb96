#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetDefinition.h"
#include "Mirel/Scene/Background/UseCases/GradientPresetSummary.h"
#include "Mirel/Scene/Background/UseCases/SceneGradientPresetCatalogValidating.h"

namespace mirel::scene {

class ProjectOperationFailure;

struct ListGradientPresetsRequest {
    // Search text; none (or only white space) lists every preset.
    std::optional<std::string> query;
    // Page size, 1 to 180.
    std::int64_t limit = 180;
};

struct ListGradientPresetsResult {
    // In catalog order.
    std::vector<GradientPresetSummary> presets;
};

// Lists the built-in gradient presets, optionally narrowed by a search over display names and
// identifiers (folded for case, diacritics and width), and answers whether an identifier is built
// in. Refuses everything while the built-in catalog breaks its rules.
class ListGradientPresetsUseCase final : public SceneGradientPresetCatalogValidating {
public:
    static constexpr std::int64_t kMaximumLimit = 180;
    static constexpr std::size_t kCatalogSize = 180;
    static constexpr std::size_t kMaximumQueryCharacters = 120;
    static constexpr std::size_t kMaximumQueryBytes = 1024;

    // The built-in catalog.
    ListGradientPresetsUseCase();
    // Another definition list, checked the same way (tests of the catalog rules).
    explicit ListGradientPresetsUseCase(std::span<const SceneGradientPresetDefinition> catalog);

    // Throws ProjectOperationFailure: the invalid-request, catalog-integrity or cancelled failure.
    ListGradientPresetsResult execute(const ListGradientPresetsRequest& request,
                                      std::stop_token stop = {}) const;
    bool containsGradientPreset(const SceneGradientPresetID& id,
                                std::stop_token stop = {}) const override;

    // "invalid_background", "The gradient preset query is outside the supported range."
    static ProjectOperationFailure invalidRequestFailure();
    // "resource_integrity_failed", "The bundled gradient preset catalog could not be validated."
    static ProjectOperationFailure catalogIntegrityFailure();

private:
    std::span<const SceneGradientPresetDefinition> catalog_;
};

}  // namespace mirel::scene

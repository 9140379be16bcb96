/*
 * Answers gradient preset searches by walking one catalog span in order and copying matching
 * entries into a list of summaries until the limit is reached. The search folds the query, checks
 * the limit and cancellation, validates the whole catalog and only then filters. The membership
 * test takes the same path with no query and the largest limit, so it meets the same catalog and
 * cancellation checks. Only a span is held, so the definitions must outlive the use case.
 */
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"

#include <algorithm>

#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"
#include "Mirel/Scene/Background/UseCases/SceneSearchTextFolding.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

using Width = SceneSearchTextFolding::Width;

// The folded query, or none when there is nothing to search for.
std::optional<std::string> normalizedQuery(const std::optional<std::string>& query) {
    if (!query) {
        return std::nullopt;
    }
    const std::string trimmed = support::trimmingWhitespaceAndNewlines(*query);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // UTF-8 validity is tested first, so the later tests read well-formed text. Both size limits
    // are needed because one grapheme cluster can hold many combining marks: 120 four-byte
    // characters take 480 bytes and pass, while fewer clusters loaded with marks can exceed 1024
    // bytes. Sizes are measured after trimming, so surrounding spaces don't count.
    if (!support::isValidUTF8(trimmed) ||
        support::graphemeClusterCount(trimmed) >
            ListGradientPresetsUseCase::kMaximumQueryCharacters ||
        trimmed.size() > ListGradientPresetsUseCase::kMaximumQueryBytes ||
        support::containsControlOrFormatCharacter(trimmed)) {
        throw ListGradientPresetsUseCase::invalidRequestFailure();
    }
    return SceneSearchTextFolding::folded(trimmed, Width::folded);
}

}  // namespace

ListGradientPresetsUseCase::ListGradientPresetsUseCase()
    : catalog_(SceneGradientPresetCatalog::known()) {}

ListGradientPresetsUseCase::ListGradientPresetsUseCase(
    std::span<const SceneGradientPresetDefinition> catalog)
    : catalog_(catalog) {}

ProjectOperationFailure ListGradientPresetsUseCase::invalidRequestFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidBackground,
                                   "The gradient preset query is outside the supported range.",
                                   true, true, std::nullopt,
                                   "Use a shorter query and request at most 180 presets.");
}

ProjectOperationFailure ListGradientPresetsUseCase::catalogIntegrityFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The bundled gradient preset catalog could not be validated.",
                                   false, true, std::nullopt,
                                   "Reinstall Mirel or update to a valid application build.");
}

ListGradientPresetsResult ListGradientPresetsUseCase::execute(
    const ListGradientPresetsRequest& request, std::stop_token stop) const {
    // Query and limit are judged before cancellation and the catalog, so a bad request gets the
    // invalid-request failure even when the stop is already requested.
    const std::optional<std::string> query = normalizedQuery(request.query);
    if (request.limit < 1 || request.limit > kMaximumLimit) {
        throw invalidRequestFailure();
    }
    SceneUseCaseChecks::throwIfCancelled(stop);
    // The built-in table is checked on every call: a broken build must not list half a catalog.
    if (catalog_.size() != kCatalogSize ||
        !SceneGradientPresetCatalog::satisfiesInvariants(catalog_)) {
        throw catalogIntegrityFailure();
    }
    ListGradientPresetsResult result;
    const auto limit = static_cast<std::size_t>(request.limit);
    std::int64_t order = 0;
    for (const SceneGradientPresetDefinition& definition : catalog_) {
        // Counts catalog positions, not matches, so it must advance before the filter skips an
        // entry: if only the third and seventh presets match, they carry orders 3 and 7.
        ++order;
        if (result.presets.size() == limit) {
            break;
        }
        // A match in either the name or the identifier is enough. Both are folded with the same
        // width setting as the query; a different setting could miss equal text.
        if (query &&
            !SceneSearchTextFolding::containsFolded(definition.displayName, *query,
                                                    Width::folded) &&
            !SceneSearchTextFolding::containsFolded(definition.id.rawValue, *query,
                                                    Width::folded)) {
            continue;
        }
        result.presets.push_back({definition.id, definition.displayName, order});
    }
    SceneUseCaseChecks::throwIfCancelled(stop);
    return result;
}

bool ListGradientPresetsUseCase::containsGradientPreset(const SceneGradientPresetID& id,
                                                        std::stop_token stop) const {
    // The maximum limit equals the required catalog size, both 180, so this listing can't cut off
    // an entry. Lowering the limit alone would make later presets look absent.
    const ListGradientPresetsResult all =
        execute(ListGradientPresetsRequest{std::nullopt, kMaximumLimit}, std::move(stop));
    return std::any_of(all.presets.begin(), all.presets.end(),
                       [&id](const GradientPresetSummary& summary) { return summary.id == id; });
}

}  // namespace mirel::scene

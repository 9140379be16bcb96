/*
 * Answers an environment preset query: it normalises the request, loads the catalog through the
 * provider, checks the whole snapshot, then filters, sorts and cuts the matches to the limit. A
 * bad query or limit is refused before the catalog is loaded. Query and preset texts go through
 * the same folding, so both sides of a match are in the same form.
 */
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"

#include <algorithm>
#include <set>

#include "Mirel/Scene/Background/UseCases/SceneSearchTextFolding.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Environment/EnvironmentPresetCatalogProviding.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

using Width = SceneSearchTextFolding::Width;

std::string folded(std::string_view text) {
    return SceneSearchTextFolding::folded(text, Width::folded);
}

// One bad preset rejects the whole catalog instead of being skipped. An empty catalog passes.
void validateSnapshot(const std::vector<EnvironmentPresetSummary>& presets) {
    if (presets.size() > 1000) {
        throw ListEnvironmentPresetsUseCase::catalogFailure();
    }
    // The set holds views into the presets' own identifiers, so the vector must stay unchanged
    // while the loop runs.
    std::set<std::string_view> ids;
    std::set<std::int64_t> orders;
    for (const EnvironmentPresetSummary& preset : presets) {
        // A failed insert means a duplicate: a second preset with display order 5 ends the check.
        // Unique orders from 0 to 999 allow at most 1000 presets, which agrees with the size limit
        // above.
        if (!ids.insert(preset.id).second || !orders.insert(preset.displayOrder).second ||
            !SceneEnvironmentValidator::isSupportedPresetID(preset.id) ||
            !support::isBoundedText(preset.name, 160, 1024) ||
            !support::isBoundedText(preset.version, 80, 1024) || preset.displayOrder < 0 ||
            preset.displayOrder > 999) {
            throw ListEnvironmentPresetsUseCase::catalogFailure();
        }
    }
}

}  // namespace

ListEnvironmentPresetsUseCase::ListEnvironmentPresetsUseCase(
    const EnvironmentPresetCatalogProviding& provider)
    : provider_(provider) {}

ProjectOperationFailure ListEnvironmentPresetsUseCase::invalidRequestFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidEnvironment,
                                   "The environment preset query is outside the supported range.",
                                   true, true, std::nullopt,
                                   "Use a shorter query and request at most 100 presets.");
}

ProjectOperationFailure ListEnvironmentPresetsUseCase::catalogFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The bundled environment preset catalog could not be validated.",
                                   false, true, std::nullopt,
                                   "Reinstall Mirel or update to a valid application build.");
}

ListEnvironmentPresetsResult ListEnvironmentPresetsUseCase::execute(
    const ListEnvironmentPresetsRequest& request, std::stop_token stop) const {
    // Stays unset for a missing or blank query, and an unset query matches every preset.
    std::optional<std::string> query;
    if (request.query) {
        const std::string trimmed = support::trimmingWhitespaceAndNewlines(*request.query);
        if (!trimmed.empty()) {
            // The bounds apply to the trimmed text before folding, so surrounding spaces do not
            // count towards the length.
            if (!support::isBoundedText(trimmed, 120, 1024)) {
                throw invalidRequestFailure();
            }
            query = folded(trimmed);
        }
    }
    // Limits 1 and 100 pass, 0 and 101 fail. The lower bound also keeps a negative limit from
    // wrapping to a huge value in the cast to size_t below.
    if (request.limit < 1 || request.limit > 100) {
        throw invalidRequestFailure();
    }
    ListEnvironmentPresetsResult result;
    try {
        SceneUseCaseChecks::throwIfCancelled(stop);
        const std::vector<EnvironmentPresetSummary> presets = provider_.loadCatalog(stop);
        validateSnapshot(presets);
        SceneUseCaseChecks::throwIfCancelled(stop);
        struct Keyed {
            std::string name;
            std::string id;
            // Points into `presets`, which outlives the matches; the chosen presets are copied
            // into the result before it goes away.
            const EnvironmentPresetSummary* preset;
        };
        std::vector<Keyed> matches;
        for (const EnvironmentPresetSummary& preset : presets) {
            // Name and identifier are folded once and kept for the sort, while the version is
            // folded only when a query matched neither of them.
            Keyed keyed{folded(preset.name), folded(preset.id), &preset};
            if (!query || keyed.id.find(*query) != std::string::npos ||
                keyed.name.find(*query) != std::string::npos ||
                folded(preset.version).find(*query) != std::string::npos) {
                matches.push_back(std::move(keyed));
            }
        }
        // Sorts by display order, then folded name, folded identifier and finally the exact
        // identifier, so the result does not depend on the order in which the provider delivered
        // the presets.
        std::sort(matches.begin(), matches.end(), [](const Keyed& lhs, const Keyed& rhs) {
            if (lhs.preset->displayOrder != rhs.preset->displayOrder) {
                return lhs.preset->displayOrder < rhs.preset->displayOrder;
            }
            if (std::tie(lhs.name, lhs.id) != std::tie(rhs.name, rhs.id)) {
                return std::tie(lhs.name, lhs.id) < std::tie(rhs.name, rhs.id);
            }
            return lhs.preset->id < rhs.preset->id;
        });
        SceneUseCaseChecks::throwIfCancelled(stop);
        // Counted before the cut: 130 matches with a limit of 100 report 130 and return 100
        // presets.
        result.matchingPresetCount = static_cast<std::int64_t>(matches.size());
        for (std::size_t index = 0;
             index < matches.size() && index < static_cast<std::size_t>(request.limit); ++index) {
            result.presets.push_back(*matches[index].preset);
        }
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    } catch (const ProjectOperationFailure&) {
        // Must stay ahead of the general handler, so that a failure already carrying its own code
        // and advice is not replaced by the catalog failure.
        throw;
    } catch (const std::exception&) {
        throw catalogFailure();
    }
    return result;
}

}  // namespace mirel::scene

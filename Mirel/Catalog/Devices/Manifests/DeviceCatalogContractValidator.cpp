/*
 * Decides whether a device summary stays within the catalog's bounds, answering with a bool and
 * stopping at the first broken rule. The summary overload checks its own texts and year, then the
 * default choices, the two choice lists and the articulations. Each list is checked for duplicates
 * with a set of its own, so a variant and a color may share an identifier.
 */
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"

#include <cmath>
#include <set>
#include <string>

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog::DeviceCatalogContractValidator {
namespace {

using DeviceCatalogValueValidator::isBoundedText;

// Identifiers compare as Unicode strings: canonically equivalent spellings are one identifier.
bool insertIdentifier(std::set<std::string>& seen, const std::string& id) {
    // The set stores the composed form, so an accented letter written as one code point collides
    // with the same letter plus a combining accent.
    return seen.insert(support::canonicalComposition(id)).second;
}

bool safeChoices(const std::vector<DeviceCatalogChoiceSummary>& choices) {
    if (choices.size() > 100)
        return false;
    std::set<std::string> seen;
    for (const auto& choice : choices) {
        if (!isSafe(std::optional(choice)) || !insertIdentifier(seen, choice.id))
            return false;
    }
    return true;
}

}  // namespace

bool isSafe(const std::optional<DeviceCatalogChoiceSummary>& choice) {
    return !choice || (isBoundedText(choice->id, 180) && isBoundedText(choice->name, 160));
}

bool isSafe(const DeviceResourceSummary& summary) {
    if (!isBoundedText(summary.id, 240) || !isBoundedText(summary.model, 160) ||
        !isBoundedText(summary.manufacturer, 120) || !isBoundedText(summary.family, 80)) {
        return false;
    }
    // An absent year passes, and so do 1800 and 3000 themselves.
    if (summary.introducedYear &&
        (*summary.introducedYear < 1800 || *summary.introducedYear > 3000)) {
        return false;
    }
    if (!isSafe(summary.defaultVariant) || !isSafe(summary.defaultColor) ||
        !safeChoices(summary.variants) || !safeChoices(summary.colors)) {
        return false;
    }
    if (summary.articulations.size() > 64)
        return false;
    std::set<std::string> seen;
    for (const auto& articulation : summary.articulations) {
        // The finiteness tests are needed beside the comparisons: an ordered comparison with NaN
        // is false, so a NaN limit would pass them. With a range of 0 to 90, a default of 90
        // passes and 91 fails.
        if (!isBoundedText(articulation.id, 180) || !isBoundedText(articulation.name, 160) ||
            !std::isfinite(articulation.minimum) || !std::isfinite(articulation.maximum) ||
            !std::isfinite(articulation.defaultValue) ||
            articulation.minimum > articulation.maximum ||
            articulation.defaultValue < articulation.minimum ||
            articulation.defaultValue > articulation.maximum ||
            !insertIdentifier(seen, articulation.id)) {
            return false;
        }
    }
    return true;
}

}  // namespace mirel::catalog::DeviceCatalogContractValidator

/*
 * Lists the devices of a catalog snapshot, filtered, sorted and cut to the requested limit, and
 * converts the result to and from JSON. The request is checked first, then the snapshot is loaded
 * and validated as a whole before any filtering, so one bad entry fails the listing even if the
 * filters would have hidden it. Filtering and sorting work on folded copies of the texts, while
 * the result carries the summaries as loaded. The stop token is polled between the stages, and
 * every exception leaves as a ProjectOperationFailure.
 */
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"

#include <algorithm>
#include <map>
#include <set>

#include "Mirel/Catalog/Devices/CatalogTextFolding.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/Records/DeviceResourceSummaryJSON.h"
#include "Mirel/Catalog/Devices/UseCases/DeviceCatalogUseCaseFailures.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {
namespace {

using scene::ProjectOperationFailure;

// Turns an absent or blank filter into nullopt, which later means no filtering. Trimming comes
// before the bound check, so surrounding blanks do not count towards the maximum.
std::optional<std::string> validatedFilter(const std::optional<std::string>& filter,
                                           std::size_t maximumCharacters) {
    if (!filter)
        return std::nullopt;
    auto trimmed = support::trimmingWhitespaceAndNewlines(*filter);
    if (trimmed.empty())
        return std::nullopt;
    if (!DeviceCatalogValueValidator::isBoundedText(trimmed, maximumCharacters)) {
        throw DeviceCatalogUseCaseFailures::listFilterOutOfRange();
    }
    return trimmed;
}

// Checks the snapshot's sizes first, then its entries. A negative omitted count is refused as well
// as one above 10000.
void validate(const DeviceResourceCatalogSnapshot& snapshot) {
    if (snapshot.resources.size() > 10000 || snapshot.warnings.size() > 100 ||
        snapshot.omittedWarningCount < 0 || snapshot.omittedWarningCount > 10000) {
        throw DeviceCatalogUseCaseFailures::listIntegrity();
    }
    std::set<std::string> seen;
    for (const auto& summary : snapshot.resources) {
        // Identifiers are compared after canonical composition, so two that differ only in how an
        // accented letter is encoded count as duplicates.
        if (!seen.insert(support::canonicalComposition(summary.id)).second ||
            !DeviceCatalogContractValidator::isSafe(summary)) {
            throw DeviceCatalogUseCaseFailures::listIntegrity();
        }
    }
    for (const auto& warning : snapshot.warnings) {
        if (!DeviceCatalogValueValidator::isBoundedText(warning.resourceFolder, 120) ||
            !DeviceCatalogValueValidator::isBoundedText(warning.message, 240)) {
            throw DeviceCatalogUseCaseFailures::listIntegrity();
        }
    }
}

// Holds the folded texts, so that they are computed once per device and not at every comparison.
// The summary pointer refers into the snapshot, which must outlive the key and must not be changed
// meanwhile.
struct SortKey {
    std::string manufacturer, family, model, id;
    const DeviceResourceSummary* summary;
};

// Collects one written form per folded family name. The map is keyed by the folded name, so the
// families come out in folded order, whatever order the resources have.
std::vector<std::string> availableFamilies(const std::vector<DeviceResourceSummary>& resources) {
    std::map<std::string, std::string> kept;
    for (const auto& summary : resources) {
        auto [entry, inserted] = kept.emplace(foldedCatalogText(summary.family), summary.family);
        // The byte-wise least written form wins ("Phone" over "phone").
        if (!inserted && summary.family < entry->second)
            entry->second = summary.family;
    }
    std::vector<std::string> families;
    for (auto& [key, form] : kept)
        families.push_back(std::move(form));
    return families;
}

template <typename T>
scene::JSONValue listJSON(const std::vector<T>& values) {
    scene::JSONArray array;
    for (const auto& value : values)
        array.push_back(DeviceResourceSummaryJSON::toJSON(value));
    return array;
}

}  // namespace

ListDeviceResourcesUseCase::ListDeviceResourcesUseCase(DeviceResourceCatalogProviding& provider)
    : provider_(provider) {}

ListDeviceResourcesResult ListDeviceResourcesUseCase::execute(
    const ListDeviceResourcesRequest& request, std::stop_token stop) const {
    try {
        const auto query = validatedFilter(request.query, 120);
        const auto family = validatedFilter(request.family, 80);
        // The lower bound also makes the later cast of the limit to an unsigned type harmless: a
        // negative limit would become a huge page size.
        if (request.limit < 1 || request.limit > 100) {
            throw DeviceCatalogUseCaseFailures::listLimitOutOfRange();
        }
        support::throwIfCancelled(stop);
        const auto snapshot = provider_.loadDeviceResources(stop);
        validate(snapshot);
        support::throwIfCancelled(stop);
        const auto foldedQuery = query ? std::optional(foldedCatalogText(*query)) : std::nullopt;
        const auto foldedFamily = family ? std::optional(foldedCatalogText(*family)) : std::nullopt;

        std::vector<SortKey> kept;
        for (const auto& summary : snapshot.resources) {
            const auto summaryFamily = foldedCatalogText(summary.family);
            // The family filter needs the whole folded name to be equal, whereas the query may
            // match a part of any candidate text.
            if (foldedFamily && summaryFamily != *foldedFamily)
                continue;
            if (foldedQuery) {
                std::vector<const std::string*> candidates{&summary.model, &summary.manufacturer,
                                                           &summary.family};
                // The default variant and color are optional, so their names become candidates
                // only when present.
                if (summary.defaultVariant)
                    candidates.push_back(&summary.defaultVariant->name);
                if (summary.defaultColor)
                    candidates.push_back(&summary.defaultColor->name);
                const auto found = [&](const std::string& text) {
                    return foldedContains(foldedCatalogText(text), *foldedQuery);
                };
                // The stored texts are tried first, and displayedTexts is called only for a device
                // that none of them matched. The callback may be unset, and calling an empty
                // std::function would throw.
                if (std::none_of(candidates.begin(), candidates.end(),
                                 [&](const auto* text) { return found(*text); }) &&
                    !(request.displayedTexts &&
                      std::ranges::any_of(request.displayedTexts(summary), found))) {
                    continue;
                }
            }
            kept.push_back({foldedCatalogText(summary.manufacturer), summaryFamily,
                            foldedCatalogText(summary.model), foldedCatalogText(summary.id),
                            &summary});
        }
        // The unfolded identifier is the last key because two identifiers may fold to the same
        // text. Validation has already ruled out equal identifiers, so the order does not depend
        // on the order in which the provider returned the devices.
        std::stable_sort(kept.begin(), kept.end(), [](const SortKey& lhs, const SortKey& rhs) {
            return std::tie(lhs.manufacturer, lhs.family, lhs.model, lhs.id, lhs.summary->id) <
                   std::tie(rhs.manufacturer, rhs.family, rhs.model, rhs.id, rhs.summary->id);
        });
        support::throwIfCancelled(stop);
        // Takes the unfiltered snapshot, so choosing one family does not make the others disappear
        // from the offered list.
        auto families = availableFamilies(snapshot.resources);
        support::throwIfCancelled(stop);
        if (families.size() > 100)
            throw DeviceCatalogUseCaseFailures::listIntegrity();

        ListDeviceResourcesResult result;
        // Copies the first devices up to the limit. With 7 matches and a limit of 5, resources
        // holds 5 entries while matchingResourceCount is 7, which tells the caller that the page
        // is not complete.
        for (std::size_t index = 0;
             index < kept.size() && index < static_cast<std::size_t>(request.limit); ++index) {
            result.resources.push_back(*kept[index].summary);
        }
        result.matchingResourceCount = static_cast<std::int64_t>(kept.size());
        result.availableFamilies = std::move(families);
        result.warnings = snapshot.warnings;
        result.omittedWarningCount = snapshot.omittedWarningCount;
        result.isServiceUnavailable = snapshot.isServiceUnavailable;
        return result;
    } catch (...) {
        throw DeviceCatalogUseCaseFailures::reported(std::current_exception(),
                                                     DeviceCatalogUseCaseFailures::listIntegrity);
    }
}

// Reads the keys that toJSON writes. isServiceUnavailable is not among them and stays false in a
// decoded result, so a listing that had it set does not compare equal after a round trip.
ListDeviceResourcesResult ListDeviceResourcesResult::fromJSON(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    ListDeviceResourcesResult result;
    for (const auto& summary : reader.array("resources")) {
        result.resources.push_back(DeviceResourceSummaryJSON::summaryFromJSON(summary));
    }
    result.matchingResourceCount = reader.int64("matchingResourceCount");
    for (const auto& family : reader.array("availableFamilies")) {
        result.availableFamilies.push_back(
            scene::decodeJSONString(family, reader.pathFor("availableFamilies")));
    }
    for (const auto& warning : reader.array("warnings")) {
        result.warnings.push_back(DeviceResourceSummaryJSON::warningFromJSON(warning));
    }
    result.omittedWarningCount = reader.int64("omittedWarningCount");
    return result;
}

scene::JSONValue ListDeviceResourcesResult::toJSON() const {
    scene::JSONArray families;
    for (const auto& family : availableFamilies)
        families.emplace_back(family);
    return scene::JSONObject{{"resources", listJSON(resources)},
                             {"matchingResourceCount", scene::jsonInteger(matchingResourceCount)},
                             {"availableFamilies", std::move(families)},
                             {"warnings", listJSON(warnings)},
                             {"omittedWarningCount", scene::jsonInteger(omittedWarningCount)}};
}

}  // namespace mirel::catalog

/*
 * Checks a whole audio catalog snapshot before it is used and ends in a single integrity failure
 * whatever rule was broken. The text and summary checks return a bool, so they can be used alone;
 * the snapshot check combines them and throws. It works in three steps: categories are recorded by
 * identifier, tracks are filed under the category they name, and the filed tracks are compared
 * with what the category declared. The steps depend on that order, since the later ones look up
 * entries that the first one created.
 */
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"

#include <cmath>
#include <map>
#include <set>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace BackgroundAudioCatalogContractValidator {

namespace {

// Bounds the UTF-8 size apart from the character limits, because one grapheme cluster can hold
// many scalars and so many bytes.
constexpr std::size_t kMaximumAudioCatalogTextBytes = 1024;
constexpr std::size_t kMaximumAudioCategories = 16;
constexpr std::size_t kMaximumTracks = 128;

[[noreturn]] void broken() {
    throw BackgroundAudioCatalogFailures::integrity();
}

// True when the orders are exactly 0, 1, ..., count - 1, each once.
bool isDenseOrder(const std::vector<std::int64_t>& orders) {
    const std::set<std::int64_t> unique(orders.begin(), orders.end());
    // A set drops duplicates and sorts, so equal sizes plus the right first and last values leave
    // no room for a gap. Orders 2, 0, 1 pass with size 3, first 0 and last 2; 0, 0, 2 fail on
    // size, and 0, 1, 3 fail because the last is not 2. The empty test must come before begin()
    // and rbegin() are dereferenced.
    return unique.size() == orders.size() &&
           (orders.empty() || (*unique.begin() == 0 &&
                               *unique.rbegin() == static_cast<std::int64_t>(orders.size()) - 1));
}

}  // namespace

bool isSafeID(std::string_view text) {
    // The byte limit comes before decoding, so oversized text is refused without being decoded or
    // split into characters.
    if (text.empty() || text.size() > kMaximumAudioCatalogTextBytes) {
        return false;
    }
    const std::optional<std::u32string> scalars = support::decodeUTF8(text);
    if (!scalars) {
        return false;
    }
    for (const char32_t scalar : *scalars) {
        const support::UnicodeGeneralCategory category = support::generalCategory(scalar);
        if (category != support::UnicodeGeneralCategory::lowercaseLetter &&
            category != support::UnicodeGeneralCategory::decimalNumber && scalar != U'-' &&
            scalar != U'_' && scalar != U'.') {
            return false;
        }
    }
    return support::graphemeClusterCount(text) <= 200;
}

bool isSafeTitle(std::string_view text) {
    return support::isBoundedText(text, 160, kMaximumAudioCatalogTextBytes);
}

bool isSafe(const BackgroundAudioSummary& summary) {
    return isSafeID(summary.id) && isSafeID(summary.categoryID) && isSafeTitle(summary.title) &&
           summary.displayOrder >= 0 && summary.displayOrder <= 127 &&
           std::isfinite(summary.durationSeconds) && summary.durationSeconds >= 0.001 &&
           summary.durationSeconds <= 86400.0;
}

void validate(const BackgroundAudioCatalogSnapshot& snapshot) {
    const auto& categories = snapshot.categories;
    const auto& audio = snapshot.audio;
    if (categories.empty() || categories.size() > kMaximumAudioCategories || audio.empty() ||
        audio.size() > kMaximumTracks) {
        broken();
    }
    std::map<std::string, std::vector<std::int64_t>, std::less<>> trackOrders;
    std::vector<std::int64_t> categoryOrders;
    for (const BackgroundAudioCategorySummary& category : categories) {
        // try_emplace does two jobs: it creates the empty order list for this category and reports
        // a repeated identifier by inserting nothing.
        if (!isSafeID(category.id) || !isSafeTitle(category.title) || category.displayOrder < 0 ||
            category.displayOrder > 15 || category.audioCount < 1 || category.audioCount > 128 ||
            !trackOrders.try_emplace(category.id).second) {
            broken();
        }
        categoryOrders.push_back(category.displayOrder);
    }
    if (!isDenseOrder(categoryOrders)) {
        broken();
    }
    std::set<std::string, std::less<>> trackIDs;
    for (const BackgroundAudioSummary& track : audio) {
        // The lookup result may be end(); it is dereferenced below only after the check has thrown
        // for an unknown category.
        const auto category = trackOrders.find(track.categoryID);
        if (!isSafe(track) || !trackIDs.insert(track.id).second || category == trackOrders.end()) {
            broken();
        }
        category->second.push_back(track.displayOrder);
    }
    for (const BackgroundAudioCategorySummary& category : categories) {
        // No end() test is needed, since the first loop inserted an entry for every category. A
        // category declaring 3 tracks needs exactly three filed under it, with display orders 0, 1
        // and 2 in any sequence. Display orders therefore start again at 0 in each category.
        const std::vector<std::int64_t>& orders = trackOrders.find(category.id)->second;
        if (static_cast<std::int64_t>(orders.size()) != category.audioCount ||
            !isDenseOrder(orders)) {
            broken();
        }
    }
}

}  // namespace BackgroundAudioCatalogContractValidator

namespace BackgroundAudioCatalogFailures {

ProjectOperationFailure integrity() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The bundled audio catalog could not be loaded.", false, true,
                                   std::nullopt, "Reinstall Mirel or import an audio file.");
}

}  // namespace BackgroundAudioCatalogFailures

}  // namespace mirel::scene

/*
 * Holds the rules that catalog data and requests must meet, the sort order shared by the listing
 * and the random pick, and the failures the wallpaper use cases report. Snapshot validation builds
 * on the small text and ID checks and throws on the first broken rule, while those checks
 * themselves just return false. The failure mapping wraps a use case's body and turns what escapes
 * it into a ProjectOperationFailure. Sorting and paging code relies on a snapshot having passed
 * validation first.
 */
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritePreferencesStoreError.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace WallpaperCatalogContractValidator {

namespace {

// Caps the bytes as well as the characters, since one grapheme cluster can carry any number of
// combining marks.
constexpr std::size_t kMaximumWallpaperCatalogTextBytes = 2048;
// Bounds the catalog size, each category's count and, exclusively, a wallpaper's display order.
constexpr std::int64_t kMaximumWallpapers = 180;
constexpr std::size_t kMaximumWallpaperCategories = 9;

[[noreturn]] void broken() {
    throw WallpaperCatalogFailures::integrity();
}

// Label and URL must come together or not at all; a message without a link is fine.
bool isSafeAttribution(const WallpaperAttribution& attribution) {
    if (!isBounded(attribution.message, 320) ||
        attribution.linkLabel.has_value() != attribution.linkURL.has_value()) {
        return false;
    }
    return !attribution.linkLabel ||
           (isBounded(*attribution.linkLabel, 160) && isSafeHTTPSURL(*attribution.linkURL));
}

}  // namespace

bool isSafeID(std::string_view text) {
    return WallpaperIdentifierRules::isSafeID(text);
}

// The byte cap runs before the costlier Unicode scans, and the UTF-8 check comes before clusters
// are counted. Empty text is refused.
bool isBounded(std::string_view text, std::size_t maximumCharacters) {
    return !text.empty() && text.size() <= kMaximumWallpaperCatalogTextBytes &&
           support::isValidUTF8(text) && support::graphemeClusterCount(text) <= maximumCharacters &&
           !support::containsControlOrFormatCharacter(text);
}

// Display order runs from 0 to 179 here; whether the orders within a category leave gaps is a
// matter for validate.
bool isSafe(const WallpaperSummary& summary) {
    return isSafeID(summary.id) && isSafeID(summary.categoryID) && isBounded(summary.title, 160) &&
           summary.displayOrder >= 0 && summary.displayOrder < kMaximumWallpapers;
}

// A narrow textual check, not a full URL parser. The scheme is compared case-sensitively, so an
// uppercase one is refused.
bool isSafeHTTPSURL(std::string_view text) {
    constexpr std::string_view kScheme = "https://";
    if (text.size() > kMaximumWallpaperCatalogTextBytes || !text.starts_with(kScheme) ||
        support::containsControlOrFormatCharacter(text)) {
        return false;
    }
    const std::string_view rest = text.substr(kScheme.size());
    // The authority ends at the first slash, question mark or hash; with none of them, it is the
    // whole rest. An at sign is therefore refused in the authority but allowed in a path.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos ||
        std::any_of(text.begin(), text.end(), [](char character) {
            return character == ' ' || character == '\\' || character == '"' || character == '<' ||
                   character == '>';
        })) {
        return false;
    }
    std::string_view host = authority;
    // Cutting at the first colon drops a port, so "name:443" leaves "name" and ":443" leaves an
    // empty host, which fails. A bracketed IPv6 host contains colons itself and is left whole.
    if (!host.starts_with('[')) {
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

// Unlike isBounded, this refuses text made up only of whitespace. The length limits apply to the
// untrimmed text, so surrounding spaces count.
bool isSafeQuery(std::string_view text) {
    return !support::trimmingWhitespaceAndNewlines(text).empty() &&
           text.size() <= kMaximumWallpaperCatalogTextBytes && support::isValidUTF8(text) &&
           support::graphemeClusterCount(text) <= 160 &&
           !support::containsControlOrFormatCharacter(text);
}

// Throws the integrity failure unless categories and wallpapers agree with each other in IDs,
// counts and order.
void validate(const WallpaperCatalogSnapshot& snapshot) {
    const std::size_t categoryCount = snapshot.categories.size();
    if (categoryCount < 1 || categoryCount > kMaximumWallpaperCategories ||
        snapshot.wallpapers.empty() ||
        snapshot.wallpapers.size() > static_cast<std::size_t>(kMaximumWallpapers)) {
        broken();
    }
    std::set<std::int64_t> orders;
    std::set<std::string_view> categoryIDs;
    for (const WallpaperCategorySummary& category : snapshot.categories) {
        if (!categoryIDs.insert(category.id).second || !isSafeID(category.id) ||
            !isBounded(category.title, 160) || category.displayOrder < 0 ||
            category.displayOrder > 8 || category.wallpaperCount < 1 ||
            category.wallpaperCount > kMaximumWallpapers ||
            (category.attribution && !isSafeAttribution(*category.attribution))) {
            broken();
        }
        orders.insert(category.displayOrder);
    }
    // With negatives refused above, n distinct orders whose largest is n - 1 must be exactly 0 to
    // n - 1. For three categories, 0, 1, 2 passes, 0, 1, 3 fails on the largest and 0, 1, 1 on the
    // number of distinct values.
    if (orders.size() != categoryCount ||
        *orders.rbegin() != static_cast<std::int64_t>(categoryCount) - 1) {
        broken();
    }
    // These keys are views into the snapshot's strings, which outlives them as the caller's
    // object.
    std::set<std::string_view> wallpaperIDs;
    std::map<std::string_view, std::set<std::int64_t>> ordersByCategory;
    std::map<std::string_view, std::int64_t> countByCategory;
    for (const WallpaperSummary& wallpaper : snapshot.wallpapers) {
        if (!wallpaperIDs.insert(wallpaper.id).second || !isSafe(wallpaper) ||
            !categoryIDs.contains(wallpaper.categoryID)) {
            broken();
        }
        ordersByCategory[wallpaper.categoryID].insert(wallpaper.displayOrder);
        ++countByCategory[wallpaper.categoryID];
    }
    for (const WallpaperCategorySummary& category : snapshot.categories) {
        const std::set<std::int64_t>& categoryOrders = ordersByCategory[category.id];
        // The count test must come first. A category without wallpapers gets an empty set from the
        // lookup above, and its count of 0 differs from a wallpaperCount of at least 1, so rbegin
        // is not read on an empty set.
        if (countByCategory[category.id] != category.wallpaperCount ||
            static_cast<std::int64_t>(categoryOrders.size()) != category.wallpaperCount ||
            *categoryOrders.rbegin() != category.wallpaperCount - 1) {
            broken();
        }
    }
}

// Orders by category, then display order, then ID. The returned function owns its map of category
// orders, so it can outlive the snapshot.
std::function<bool(const WallpaperSummary&, const WallpaperSummary&)> wallpaperOrder(
    const WallpaperCatalogSnapshot& snapshot) {
    std::map<std::string, std::int64_t, std::less<>> categoryOrder;
    for (const WallpaperCategorySummary& category : snapshot.categories) {
        categoryOrder.emplace(category.id, category.displayOrder);
    }
    return [categoryOrder = std::move(categoryOrder)](const WallpaperSummary& lhs,
                                                      const WallpaperSummary& rhs) {
        const auto orderOf = [&categoryOrder](const std::string& id) {
            const auto found = categoryOrder.find(id);
            // A wallpaper of an unknown category sorts last.
            return found == categoryOrder.end() ? std::numeric_limits<std::int64_t>::max()
                                                : found->second;
        };
        const std::int64_t lhsCategory = orderOf(lhs.categoryID);
        const std::int64_t rhsCategory = orderOf(rhs.categoryID);
        if (lhsCategory != rhsCategory) {
            return lhsCategory < rhsCategory;
        }
        if (lhs.displayOrder != rhs.displayOrder) {
            return lhs.displayOrder < rhs.displayOrder;
        }
        return lhs.id < rhs.id;
    };
}

}  // namespace WallpaperCatalogContractValidator

namespace WallpaperCatalogFailures {

ProjectOperationFailure invalidRequest() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::invalidBackground,
        "The wallpaper request is outside the supported range.", true, true, std::nullopt,
        "Use installed IDs, a bounded query, and a page within the 180-wallpaper catalog.");
}

// Also stands in for any otherwise unmapped standard exception, see mappingFailures.
ProjectOperationFailure integrity() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The bundled wallpaper resources could not be loaded.", false,
                                   true, std::nullopt,
                                   "Reinstall Mirel or choose another background.");
}

ProjectOperationFailure unavailableWallpaper() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidBackground,
                                   "The requested bundled wallpaper is not available.", true, true,
                                   std::nullopt, "Choose one of the installed wallpapers.");
}

// Each kind of store error gets its own message and advice; only an invalid saved value is marked
// as not retryable.
ProjectOperationFailure favoritePreferences(const WallpaperFavoritePreferencesStoreError& error) {
    using Kind = WallpaperFavoritePreferencesStoreError::Kind;
    const auto failure = [](std::string message, bool retryable, std::string action) {
        return ProjectOperationFailure(ProjectOperationFailure::Code::persistenceFailed,
                                       std::move(message), retryable, true, std::nullopt,
                                       std::move(action));
    };
    switch (error.kind) {
        case Kind::invalidValue:
            return failure("The saved wallpaper favorites are invalid or unsafe.", false,
                           "Reset the wallpaper favorites and try again.");
        case Kind::unavailable:
            return failure("Wallpaper favorites storage is unavailable.", true,
                           "Check Application Support permissions and try again.");
        case Kind::busy:
            return failure("Wallpaper favorites are being updated by another Mirel process.", true,
                           "Try again in a moment.");
        // Leaves the switch for the final return, which advises reading first because the write
        // may already have taken effect.
        case Kind::commitOutcomeUnknown:
            break;
    }
    return failure(
        "The wallpaper favorite may have been saved, but durability could not be confirmed.", true,
        "Read the favorites again, then retry the same target state if needed.");
}

// Failures that are already a ProjectOperationFailure pass unchanged, so an invalidRequest thrown
// inside the body keeps its message. The std::exception handler must stay last, as it would
// otherwise catch the more specific types derived from it. Exceptions outside that hierarchy and
// not named here pass through unmapped.
void mappingFailures(const std::function<void()>& body) {
    try {
        body();
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    } catch (const WallpaperFavoritePreferencesStoreError& error) {
        throw favoritePreferences(error);
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const std::exception&) {
        throw integrity();
    }
}

}  // namespace WallpaperCatalogFailures

}  // namespace mirel::scene

/*
 * Checks a paging request, loads a font snapshot from the provider, refuses the whole snapshot if
 * one entry breaks the rules, then filters, sorts and cuts out one page. The snapshot must be
 * checked before sorting, because the sort relies on its unique names. Matches only point into the
 * snapshot; the fonts on the page are copied into the result. Cancellation is polled between these
 * stages, and the JSON form of the result is handled here too.
 */
#include "Mirel/Scene/Labels/UseCases/ListInstalledDirectionalLabelFontsUseCase.h"

#include <algorithm>
#include <array>
#include <set>

#include "Mirel/Scene/Background/UseCases/SceneSearchTextFolding.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Labels/UseCases/DirectionalLabelFontCatalogContract.h"
#include "Mirel/Scene/Labels/UseCases/InstalledDirectionalLabelFontCatalogProviding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

using Width = SceneSearchTextFolding::Width;

// Query and font texts both go through here, so they are compared after the same trimming and
// folding.
std::string foldedKey(std::string_view text) {
    return SceneSearchTextFolding::folded(support::trimmingWhitespaceAndNewlines(text),
                                          Width::folded);
}

// A single bad entry fails the whole list instead of being dropped. An empty family name passes,
// but an empty PostScript or display name does not.
void validate(const InstalledDirectionalLabelFontCatalogSnapshot& snapshot) {
    namespace C = DirectionalLabelFontCatalogContract;
    if (snapshot.fonts.size() > ListInstalledDirectionalLabelFontsUseCase::kMaximumFonts) {
        throw ListInstalledDirectionalLabelFontsUseCase::catalogIntegrityFailure();
    }
    // Holds views of the snapshot's own strings, so the fonts must not change while this set is in
    // use.
    std::set<std::string_view> seen;
    for (const DirectionalLabelFontSummary& font : snapshot.fonts) {
        // An accepted id equals its PostScript name, so refusing a repeated id also makes the
        // PostScript names unique.
        if (!seen.insert(font.id).second || font.id != font.postScriptName ||
            font.postScriptName.empty() ||
            !C::isSafeOptionalName(font.postScriptName, C::kMaximumNameCharacters) ||
            font.displayName.empty() ||
            !C::isSafeOptionalName(font.displayName, C::kMaximumNameCharacters) ||
            !C::isSafeOptionalName(font.familyName, C::kMaximumNameCharacters)) {
            throw ListInstalledDirectionalLabelFontsUseCase::catalogIntegrityFailure();
        }
    }
}

}  // namespace

ListInstalledDirectionalLabelFontsResult ListInstalledDirectionalLabelFontsResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ListInstalledDirectionalLabelFontsResult result;
    const JSONArray& fonts = reader.array("fonts");
    for (std::size_t index = 0; index < fonts.size(); ++index) {
        // The index becomes part of the path, so a failure in the third font is reported below
        // "fonts" and "2".
        JSONCodingPath elementPath = reader.pathFor("fonts");
        elementPath.push_back(std::to_string(index));
        result.fonts.push_back(DirectionalLabelFontSummary::fromJSON(fonts[index], elementPath));
    }
    result.matchingFontCount = reader.int64("matchingFontCount");
    result.offset = reader.int64("offset");
    result.nextOffset = reader.optionalInt64("nextOffset");
    return result;
}

JSONValue ListInstalledDirectionalLabelFontsResult::toJSON() const {
    JSONArray encoded;
    for (const DirectionalLabelFontSummary& font : fonts) {
        encoded.push_back(font.toJSON());
    }
    JSONObject object{{"fonts", JSONValue(std::move(encoded))},
                      {"matchingFontCount", jsonInteger(matchingFontCount)},
                      {"offset", jsonInteger(offset)}};
    if (nextOffset) {
        object.set("nextOffset", jsonInteger(*nextOffset));
    }
    return object;
}

ListInstalledDirectionalLabelFontsUseCase::ListInstalledDirectionalLabelFontsUseCase(
    const InstalledDirectionalLabelFontCatalogProviding& provider)
    : provider_(provider) {}

ProjectOperationFailure ListInstalledDirectionalLabelFontsUseCase::invalidRequestFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::invalidDirectionalLabels,
        "The installed-font catalog request is outside the supported range.", true, true,
        std::nullopt, "Use a bounded query, offset, and page size.");
}

ProjectOperationFailure ListInstalledDirectionalLabelFontsUseCase::catalogIntegrityFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The installed directional-label fonts could not be read safely.", true, true, std::nullopt,
        "Check the installed fonts and try again.");
}

ListInstalledDirectionalLabelFontsResult ListInstalledDirectionalLabelFontsUseCase::execute(
    const ListInstalledDirectionalLabelFontsRequest& request, std::stop_token stop) const {
    // These bounds also keep the later arithmetic in range: neither number is negative when cast
    // to an unsigned size, and offset plus limit is at most 20512.
    if (request.offset < 0 || request.offset > kMaximumOffset || request.limit < 1 ||
        request.limit > kMaximumLimit ||
        (request.query && !DirectionalLabelFontCatalogContract::isSafeQuery(*request.query))) {
        throw invalidRequestFailure();
    }
    SceneUseCaseChecks::throwIfCancelled(stop);
    InstalledDirectionalLabelFontCatalogSnapshot snapshot;
    try {
        snapshot = provider_.loadInstalledDirectionalLabelFonts();
    } catch (const ProjectOperationFailure&) {
        // A failure the provider already expressed in this form keeps its code and message; other
        // standard exceptions become the integrity failure.
        throw;
    } catch (const std::exception&) {
        throw catalogIntegrityFailure();
    }
    SceneUseCaseChecks::throwIfCancelled(stop);
    validate(snapshot);
    SceneUseCaseChecks::throwIfCancelled(stop);

    // An empty needle, from a missing query or one of blanks only, turns the filter off and every
    // font matches.
    const std::string needle = request.query ? foldedKey(*request.query) : std::string();
    struct Keyed {
        std::array<std::string, 3> key;
        // Points into the local snapshot, whose font list must stay unchanged until the page is
        // copied.
        const DirectionalLabelFontSummary* font;
    };
    std::vector<Keyed> matches;
    for (const DirectionalLabelFontSummary& font : snapshot.fonts) {
        const std::array<const std::string*, 4> searched{&font.id, &font.postScriptName,
                                                         &font.displayName, &font.familyName};
        if (!needle.empty() &&
            std::none_of(searched.begin(), searched.end(), [&needle](const std::string* text) {
                return foldedKey(*text).find(needle) != std::string::npos;
            })) {
            continue;
        }
        // The sort keys are folded once per match here, so the comparisons of the sort need no
        // folding.
        matches.push_back({{foldedKey(font.displayName), foldedKey(font.familyName),
                            foldedKey(font.postScriptName)},
                           &font});
    }
    std::sort(matches.begin(), matches.end(), [](const Keyed& lhs, const Keyed& rhs) {
        if (lhs.key != rhs.key) {
            return lhs.key < rhs.key;
        }
        // Names that differ only in case, for instance, can share all three keys. The unfolded
        // PostScript name is unique, so it settles the order and pages from separate calls line up
        // while the fonts stay the same.
        return lhs.font->postScriptName < rhs.font->postScriptName;
    });
    SceneUseCaseChecks::throwIfCancelled(stop);

    ListInstalledDirectionalLabelFontsResult result;
    result.matchingFontCount = static_cast<std::int64_t>(matches.size());
    result.offset = request.offset;
    // With 1300 matches, offset 512 and limit 512 give start 512 and end 1024, and 1024 becomes
    // the next offset. With 40 matches, offset 900 is cut to 40, so the page is empty and has no
    // next offset, while the result still reports 900.
    const auto start =
        std::min<std::size_t>(static_cast<std::size_t>(request.offset), matches.size());
    const auto end = std::min(matches.size(), start + static_cast<std::size_t>(request.limit));
    for (std::size_t index = start; index < end; ++index) {
        result.fonts.push_back(*matches[index].font);
    }
    if (end < matches.size()) {
        result.nextOffset = static_cast<std::int64_t>(end);
    }
    return result;
}

}  // namespace mirel::scene

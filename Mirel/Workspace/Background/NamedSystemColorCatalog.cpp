/*
 * Builds named colour records from fixed lists and from computed web-safe levels, and answers
 * searched, paged queries over them. The provider resolves the list entries for one appearance and
 * language and joins the groups into a snapshot. The use case takes its snapshot through the
 * provider interface, refuses it as a whole when a record breaks the contract or repeats an id,
 * and then counts, filters and pages it. Both sides lean on the same contract functions: the hex
 * text a record carries must equal the one computed again from its channels.
 */
#include "Mirel/Workspace/Background/NamedSystemColorCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Mirel/Scene/Background/UseCases/SceneSearchTextFolding.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

namespace {

// One named colour of our lists: its English key (its names are the string tables'
// "workspace.color.named.<key>" texts, a space written "-") and its sRGB values (0xRRGGBBAA) in
// the light and the dark appearance.
struct NamedColor {
    const char* key;
    std::uint32_t light;
    std::uint32_t dark;
};

// An entry's position becomes its displayOrder and its key becomes part of its id, so reordering
// or renaming entries changes what callers receive. A key has to be unique only within its list:
// "Magenta" is here and among the crayons, and the group prefix keeps the two ids apart.
constexpr NamedColor kAppleColors[] = {
    {"Black", 0x000000FF, 0x000000FF},  {"Blue", 0x0000FFFF, 0x0000FFFF},
    {"Brown", 0x996633FF, 0x996633FF},  {"Cyan", 0x00FFFFFF, 0x00FFFFFF},
    {"Green", 0x00FF00FF, 0x00FF00FF},  {"Magenta", 0xFF00FFFF, 0xFF00FFFF},
    {"Orange", 0xFF8000FF, 0xFF8000FF}, {"Purple", 0x800080FF, 0x800080FF},
    {"Red", 0xFF0000FF, 0xFF0000FF},    {"Yellow", 0xFFFF00FF, 0xFFFF00FF},
    {"White", 0xFFFFFFFF, 0xFFFFFFFF},
};

// Semantic colours: they differ between the light and the dark appearance.
constexpr NamedColor kSystemColors[] = {
    {"systemRed", 0xFF3B30FF, 0xFF453AFF},
    {"systemOrange", 0xFF9500FF, 0xFF9F0AFF},
    {"systemYellow", 0xFFCC00FF, 0xFFD60AFF},
    {"systemGreen", 0x34C759FF, 0x30D158FF},
    {"systemMint", 0x00C7BEFF, 0x63E6E2FF},
    {"systemTeal", 0x30B0C7FF, 0x40C8E0FF},
    {"systemCyan", 0x32ADE6FF, 0x64D2FFFF},
    {"systemBlue", 0x007AFFFF, 0x0A84FFFF},
    {"systemIndigo", 0x5856D6FF, 0x5E5CE6FF},
    {"systemPurple", 0xAF52DEFF, 0xBF5AF2FF},
    {"systemPink", 0xFF2D55FF, 0xFF375FFF},
    {"systemBrown", 0xA2845EFF, 0xAC8E68FF},
    {"systemGray", 0x8E8E93FF, 0x8E8E93FF},
    {"label", 0x000000D9, 0xFFFFFFD9},
    {"secondaryLabel", 0x3C3C4399, 0xEBEBF599},
    {"tertiaryLabel", 0x3C3C434D, 0xEBEBF54D},
    {"separator", 0x3C3C4349, 0x54545899},
    {"windowBackground", 0xECECECFF, 0x323232FF},
    {"controlBackground", 0xFFFFFFFF, 0x1E1E1EFF},
    {"controlAccent", 0x007AFFFF, 0x0A84FFFF},
    {"selectedContentBackground", 0x0063E1FF, 0x0058D0FF},
    {"link", 0x0068DAFF, 0x419CFFFF},
};

// Each row repeats one value, so the appearance makes no difference to this list; the two columns
// are there because appendList() reads the same struct for each list.
constexpr NamedColor kCrayonColors[] = {
    {"Cantaloupe", 0xFFCC66FF, 0xFFCC66FF}, {"Honeydew", 0xCCFF66FF, 0xCCFF66FF},
    {"Spindrift", 0x66FFCCFF, 0x66FFCCFF},  {"Sky", 0x66CCFFFF, 0x66CCFFFF},
    {"Lavender", 0xCC66FFFF, 0xCC66FFFF},   {"Carnation", 0xFF6FCFFF, 0xFF6FCFFF},
    {"Licorice", 0x000000FF, 0x000000FF},   {"Snow", 0xFFFFFFFF, 0xFFFFFFFF},
    {"Salmon", 0xFF6666FF, 0xFF6666FF},     {"Banana", 0xFFFF66FF, 0xFFFF66FF},
    {"Flora", 0x66FF66FF, 0x66FF66FF},      {"Ice", 0x66FFFFFF, 0x66FFFFFF},
    {"Orchid", 0x6666FFFF, 0x6666FFFF},     {"Bubblegum", 0xFF66FFFF, 0xFF66FFFF},
    {"Lead", 0x191919FF, 0x191919FF},       {"Mercury", 0xE6E6E6FF, 0xE6E6E6FF},
    {"Tangerine", 0xFF8000FF, 0xFF8000FF},  {"Lime", 0x80FF00FF, 0x80FF00FF},
    {"Sea Foam", 0x00FF80FF, 0x00FF80FF},   {"Aqua", 0x0080FFFF, 0x0080FFFF},
    {"Grape", 0x8000FFFF, 0x8000FFFF},      {"Strawberry", 0xFF0080FF, 0xFF0080FF},
    {"Tungsten", 0x333333FF, 0x333333FF},   {"Silver", 0xCCCCCCFF, 0xCCCCCCFF},
    {"Maraschino", 0xFF0000FF, 0xFF0000FF}, {"Lemon", 0xFFFF00FF, 0xFFFF00FF},
    {"Spring", 0x00FF00FF, 0x00FF00FF},     {"Turquoise", 0x00FFFFFF, 0x00FFFFFF},
    {"Blueberry", 0x0000FFFF, 0x0000FFFF},  {"Magenta", 0xFF00FFFF, 0xFF00FFFF},
    {"Iron", 0x4C4C4CFF, 0x4C4C4CFF},       {"Magnesium", 0xB3B3B3FF, 0xB3B3B3FF},
    {"Mocha", 0x804000FF, 0x804000FF},      {"Fern", 0x408000FF, 0x408000FF},
    {"Moss", 0x008040FF, 0x008040FF},       {"Ocean", 0x004080FF, 0x004080FF},
    {"Eggplant", 0x400080FF, 0x400080FF},   {"Maroon", 0x800040FF, 0x800040FF},
    {"Steel", 0x666666FF, 0x666666FF},      {"Aluminum", 0x999999FF, 0x999999FF},
    {"Cayenne", 0x800000FF, 0x800000FF},    {"Asparagus", 0x808000FF, 0x808000FF},
    {"Clover", 0x008000FF, 0x008000FF},     {"Teal", 0x008080FF, 0x008080FF},
    {"Midnight", 0x000080FF, 0x000080FF},   {"Plum", 0x800080FF, 0x800080FF},
    {"Tin", 0x7F7F7FFF, 0x7F7F7FFF},        {"Nickel", 0x808080FF, 0x808080FF},
};

// The colour's name in the tables of one language, its key when they lack it.
std::string colorName(std::string_view key, bool chinese) {
    // "Sea Foam" is looked up as "workspace.color.named.Sea-Foam". The replacement works on this
    // copy, so the fallback below still returns the key with its space.
    std::string tableKey = "workspace.color.named." + std::string(key);
    std::replace(tableKey.begin(), tableKey.end(), ' ', '-');
    const auto& table = widgets::Localization::shared().tables().table(
        chinese ? widgets::InterfaceLanguage::simplifiedChinese
                : widgets::InterfaceLanguage::english);
    const auto found = table.find(tableKey);
    return found != table.end() ? found->second.toStdString() : std::string(key);
}

// Splits from the top byte down: 0xFF9500FF gives red 1, green 149/255 (about 0.584), blue 0 and
// alpha 1. Multiplying by 255 and rounding, as hexRGBA() does, brings back the same bytes.
NamedSystemColorRGBA rgbaOf(std::uint32_t value) {
    return {((value >> 24) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0,
            ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// N is deduced from the array, so the loop follows a list that grows. Entries beyond
// kMaximumListKeys (256) are left out, which agrees with the displayOrder limit isSafe() sets for
// these groups.
template <std::size_t N>
void appendList(std::vector<NamedSystemColorSummary>& colors, NamedSystemColorGroupID group,
                const NamedColor (&list)[N], NamedSystemColorAppearance appearance, bool chinese) {
    for (std::size_t index = 0;
         index < N && index < NamedSystemColorCatalogContract::kMaximumListKeys; ++index) {
        const NamedColor& named = list[index];
        NamedSystemColorSummary summary;
        // This prefix has to be the group's toString() text followed by a colon, because isSafe()
        // looks for exactly that.
        summary.id = std::string(toString(group)) + ":" + named.key;
        summary.groupID = group;
        summary.displayName = colorName(named.key, chinese);
        summary.displayOrder = static_cast<std::int64_t>(index);
        summary.rgba =
            rgbaOf(appearance == NamedSystemColorAppearance::dark ? named.dark : named.light);
        // Written from the resolved channels rather than from the packed value, so it is the very
        // text hasCanonicalColor() computes again.
        summary.hexRGBA = NamedSystemColorCatalogContract::hexRGBA(summary.rgba);
        // A record that fails is left out instead of failing the load; an empty text in the string
        // table would do that to its colour. The index still counts it, so the displayOrder values
        // keep a gap.
        if (NamedSystemColorCatalogContract::isSafe(summary) &&
            NamedSystemColorCatalogContract::hasCanonicalColor(summary))
            colors.push_back(std::move(summary));
    }
}

// The negated test also catches NaN, for which every comparison is false, so it becomes 0 before
// the cast to int. 0.5 gives 127.5 and rounds to 128; 1.7 is cut to 1 and gives 255.
int channelByte(double c) {
    if (!(c > 0))
        return 0;
    return static_cast<int>(std::round(std::min(c, 1.0) * 255.0));
}

std::string groupName(NamedSystemColorGroupID id) {
    switch (id) {
        case NamedSystemColorGroupID::apple:
            return widgets::localized("workspace.color.palette.apple").toStdString();
        case NamedSystemColorGroupID::system:
            return widgets::localized("workspace.color.palette.system").toStdString();
        case NamedSystemColorGroupID::crayons:
            return widgets::localized("workspace.color.palette.crayons").toStdString();
        case NamedSystemColorGroupID::webSafe:
            return widgets::localized("workspace.color.palette.webSafe").toStdString();
    }
    // Reached only by a value outside the four enumerators. An empty localized name is handled by
    // execute(), not here.
    return std::string(toString(id));
}

}  // namespace

// These texts are identifiers, not display names: they start the colour ids, isSafe() compares
// against them, and the search matches them in whichever language the interface uses.
std::string_view toString(NamedSystemColorGroupID id) {
    switch (id) {
        case NamedSystemColorGroupID::apple:
            return "apple";
        case NamedSystemColorGroupID::system:
            return "system";
        case NamedSystemColorGroupID::crayons:
            return "crayons";
        case NamedSystemColorGroupID::webSafe:
            return "web-safe";
    }
    return "apple";
}

namespace NamedSystemColorCatalogContract {

// channelByte() keeps each channel within 0 to 255, so each takes two digits and the text needs
// ten bytes with "#" and the terminator. Red 1, green 0.5, blue 0 and alpha 1 give "#FF8000FF".
std::string hexRGBA(const NamedSystemColorRGBA& rgba) {
    char text[16];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X%02X", channelByte(rgba.red),
                  channelByte(rgba.green), channelByte(rgba.blue), channelByte(rgba.alpha));
    return text;
}

bool isSafeOptionalText(std::string_view text, std::size_t maximumCharacters) {
    // This limit counts bytes and comes first, so the character count never has to walk a longer
    // text.
    if (text.size() > 2048)
        return false;
    // A text whose characters cannot be counted is refused rather than taken as short. Emptiness
    // is not tested here; isSafe() does that itself for the fields that must not be empty.
    const auto count = scene::SceneMediaTextRules::characterCount(text);
    if (!count || *count > maximumCharacters)
        return false;
    return !scene::SceneMediaTextRules::containsControlOrFormatCharacter(text);
}

bool isSafe(const NamedSystemColorSummary& summary) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "crayons:Sky" passes for the crayons group and fails for another one, which ties the id to
    // groupID.
    const std::string prefix = std::string(toString(summary.groupID)) + ":";
    if (summary.id.empty() || !isSafeOptionalText(summary.id, 320) ||
        summary.id.rfind(prefix, 0) != 0)
        return false;
    if (summary.displayName.empty() || !isSafeOptionalText(summary.displayName, 256))
        return false;
    // Orders count from zero: 0 to 215 for the web-safe cube, 0 to 255 for a list.
    const std::int64_t limit = summary.groupID == NamedSystemColorGroupID::webSafe ? 216 : 256;
    return summary.displayOrder >= 0 && summary.displayOrder < limit;
}

// The range has to be tested first, since hexRGBA() clamps: a red of 1.7 would be written as FF
// and the texts could still agree. The comparison is exact, so a hex text in lower case is not
// canonical.
bool hasCanonicalColor(const NamedSystemColorSummary& summary) {
    for (double c : {summary.rgba.red, summary.rgba.green, summary.rgba.blue, summary.rgba.alpha})
        if (!std::isfinite(c) || c < 0 || c > 1)
            return false;
    return summary.hexRGBA == hexRGBA(summary.rgba);
}

}  // namespace NamedSystemColorCatalogContract

namespace NamedSystemColorCatalogFailures {

// Carries the same code and flags as catalogIntegrity(), so only the texts tell a refused request
// from a refused catalog.
ProjectOperationFailure invalidRequest() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The named-color catalog request is outside the supported range.", true, true, std::nullopt,
        "Use a supported appearance, group, query, offset, and page size.");
}

// Stands for an oversized snapshot, a record that breaks the contract, a repeated id and any
// unexpected exception while a query is answered.
ProjectOperationFailure catalogIntegrity() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The named system colors could not be read safely.", true, true,
                                   std::nullopt, "Retry the catalog query or restart Mirel.");
}

}  // namespace NamedSystemColorCatalogFailures

// Six levels per channel, 51 apart, give 6 x 6 x 6 = 216 colours. The order is 36 x red index + 6
// x green index + blue index: FFCC99 has the indices 0, 1 and 2 and so the order 8, and black
// comes last at 215.
std::vector<NamedSystemColorSummary> SystemNamedColorCatalogProvider::webSafeColors() {
    static constexpr int kLevels[] = {255, 204, 153, 102, 51, 0};
    std::vector<NamedSystemColorSummary> colors;
    int n = 0;
    for (int r : kLevels)
        for (int g : kLevels)
            for (int b : kLevels) {
                // Six digits and the terminator take seven bytes. The same text serves as the end
                // of the id and as the name, so these names are not translated.
                char hex[8];
                std::snprintf(hex, sizeof(hex), "%02X%02X%02X", r, g, b);
                NamedSystemColorSummary summary;
                summary.id = std::string("web-safe:") + hex;
                summary.groupID = NamedSystemColorGroupID::webSafe;
                summary.displayName = hex;
                summary.displayOrder = n++;
                summary.rgba = {r / 255.0, g / 255.0, b / 255.0, 1};
                summary.hexRGBA = NamedSystemColorCatalogContract::hexRGBA(summary.rgba);
                colors.push_back(std::move(summary));
            }
    return colors;
}

NamedSystemColorCatalogSnapshot SystemNamedColorCatalogProvider::loadNamedSystemColors(
    NamedSystemColorAppearance appearance, std::stop_token stop) const {
    if (stop.stop_requested())
        throw support::OperationCancelled();
    // Read once per load, so that the three lists are named in the same language even if the
    // setting changes meanwhile.
    const bool chinese = support::InterfaceLanguage::isSimplifiedChinese();
    NamedSystemColorCatalogSnapshot snapshot;
    // The order of these calls is the order in which an unfiltered query pages through the
    // colours; nothing sorts them later.
    appendList(snapshot.colors, NamedSystemColorGroupID::apple, kAppleColors, appearance, chinese);
    appendList(snapshot.colors, NamedSystemColorGroupID::system, kSystemColors, appearance,
               chinese);
    appendList(snapshot.colors, NamedSystemColorGroupID::crayons, kCrayonColors, appearance,
               chinese);
    for (auto& color : webSafeColors())
        snapshot.colors.push_back(std::move(color));
    if (stop.stop_requested())
        throw support::OperationCancelled();
    return snapshot;
}

// Only a reference is kept, so the provider has to outlive this use case.
ListNamedSystemColorsUseCase::ListNamedSystemColorsUseCase(
    const NamedSystemColorCatalogProviding& provider)
    : provider_(provider) {}

ListNamedSystemColorsResult ListNamedSystemColorsUseCase::execute(
    const ListNamedSystemColorsRequest& request, std::stop_token stop) const {
    namespace Contract = NamedSystemColorCatalogContract;
    // Checked before the provider is asked for anything. An offset equal to kMaximumColors is
    // accepted and simply gives an empty page. Bounding both numbers also keeps start + limit
    // small, at most 984 + 512.
    if (request.offset < 0 || request.offset > Contract::kMaximumColors || request.limit < 1 ||
        request.limit > Contract::kMaximumLimit ||
        (request.query &&
         !Contract::isSafeOptionalText(*request.query, Contract::kMaximumQueryCharacters)))
        throw NamedSystemColorCatalogFailures::invalidRequest();
    // Cancellation is thrown as OperationCancelled in here and turned into a project failure by
    // the handlers at the end, so callers have one exception type to catch.
    try {
        if (stop.stop_requested())
            throw support::OperationCancelled();
        const NamedSystemColorCatalogSnapshot snapshot =
            provider_.loadNamedSystemColors(request.appearance, stop);
        std::set<std::string> ids;
        // The limit of 984 equals three lists of 256 keys plus the 216 web-safe colours.
        if (static_cast<std::int64_t>(snapshot.colors.size()) > Contract::kMaximumColors)
            throw NamedSystemColorCatalogFailures::catalogIntegrity();
        // The snapshot may come from another provider, so its records are checked again. Unlike
        // appendList(), which skips a bad record, one bad or repeated record here refuses the
        // whole catalog.
        for (const auto& color : snapshot.colors)
            if (!ids.insert(color.id).second || !Contract::isSafe(color) ||
                !Contract::hasCanonicalColor(color))
                throw NamedSystemColorCatalogFailures::catalogIntegrity();
        if (stop.stop_requested())
            throw support::OperationCancelled();

        ListNamedSystemColorsResult result;
        result.appearance = request.appearance;
        result.offset = request.offset;
        std::map<NamedSystemColorGroupID, std::string> names;
        for (NamedSystemColorGroupID group : kAllNamedSystemColorGroups) {
            NamedSystemColorGroupSummary summary;
            summary.id = group;
            summary.displayName = groupName(group);
            if (summary.displayName.empty())
                summary.displayName = std::string(toString(group));
            // Counted over the whole snapshot, before the group filter and the search, so these
            // numbers do not shrink with the query.
            for (const auto& color : snapshot.colors)
                if (color.groupID == group)
                    ++summary.availableColorCount;
            // Copied before the summary is moved away on the next line; the search below matches
            // against these names.
            names[group] = summary.displayName;
            result.groups.push_back(std::move(summary));
        }
        // The search text and every text it is compared with are trimmed, then folded.
        const auto fold = [](std::string_view text) {
            return scene::SceneSearchTextFolding::folded(
                support::trimmingWhitespaceAndNewlines(text),
                scene::SceneSearchTextFolding::Width::folded);
        };
        // Stays empty without a query. A query that has nothing left after trimming and folding
        // also leaves it empty, and then the text filter is skipped.
        std::string search;
        if (request.query)
            search = fold(*request.query);
        // Points into the snapshot, which is const and lives until the result is returned, so the
        // pointers hold and only the colours of the page are copied.
        std::vector<const NamedSystemColorSummary*> kept;
        for (const auto& color : snapshot.colors) {
            if (request.groupID && color.groupID != *request.groupID)
                continue;
            if (!search.empty()) {
                // A match may lie anywhere in the text: "8000" finds "#FF8000FF". As the group's
                // identifier and name are tried for each colour, a search for a group's name keeps
                // all of that group.
                const auto matches = [&](std::string_view text) {
                    return fold(text).find(search) != std::string::npos;
                };
                if (!matches(color.id) && !matches(toString(color.groupID)) &&
                    !matches(names[color.groupID]) && !matches(color.displayName) &&
                    !matches(color.hexRGBA))
                    continue;
            }
            kept.push_back(&color);
        }
        if (stop.stop_requested())
            throw support::OperationCancelled();
        result.totalCount = static_cast<std::int64_t>(kept.size());
        // With 297 matches, offset 256 and limit 20 give 256 to 276 and nextOffset 276; limit 100
        // ends at 297 and leaves nextOffset unset. An offset of 600 is pulled back to 297 and
        // gives no colours.
        const std::int64_t start = std::min(request.offset, result.totalCount);
        const std::int64_t end = std::min(start + request.limit, result.totalCount);
        for (std::int64_t index = start; index < end; ++index)
            result.colors.push_back(*kept[static_cast<std::size_t>(index)]);
        if (end < result.totalCount)
            result.nextOffset = end;
        return result;
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const ProjectOperationFailure&) {
        // Needed ahead of the catch-all, which would otherwise replace a failure that already has
        // its own text with the integrity one.
        throw;
    } catch (...) {
        throw NamedSystemColorCatalogFailures::catalogIntegrity();
    }
}

}  // namespace mirel::workspace

/*
 * Builds the font list a user can pick from, in two stages. listedFonts copies names out of
 * fontconfig into plain entries, then the loader drops repeated, empty, unsafe and unresolvable
 * names and turns the rest into summaries. The result keeps fontconfig's listing order; nothing is
 * sorted here.
 */
#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontCatalogProvider.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

#include "Mirel/Catalog/Fonts/FontconfigSession.h"
#include "Mirel/Engine/FontconfigConfiguration.h"
#include "Mirel/Scene/Labels/UseCases/DirectionalLabelFontCatalogContract.h"

namespace mirel::catalog {

namespace {

namespace Contract = scene::DirectionalLabelFontCatalogContract;

// A font without a PostScript name never becomes an entry; the other two names may be absent.
struct FontEntry {
    std::string postScriptName;
    std::optional<std::string> fullName;
    std::optional<std::string> family;
};

// Takes the first value (index 0) of the property. Fontconfig keeps ownership of the text it hands
// out, so it is copied before the pattern can be destroyed.
std::optional<std::string> stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value));
}

// Every font `config` knows, in its listing order.
std::vector<FontEntry> listedFonts(FcConfig* config) {
    std::vector<FontEntry> entries;
    if (config == nullptr) {
        return entries;
    }
    // A pattern without properties matches every font; the object set limits what is returned for
    // each one. The argument list must end in a null pointer.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (fonts == nullptr) {
        return entries;
    }
    for (int index = 0; index < fonts->nfont; ++index) {
        FcPattern* font = fonts->fonts[index];
        std::optional<std::string> name = stringOf(font, FC_POSTSCRIPT_NAME);
        if (name) {
            entries.push_back({*name, stringOf(font, FC_FULLNAME), stringOf(font, FC_FAMILY)});
        }
    }
    // Frees the listed patterns too, so this must stay after the loop that copies their strings.
    FcFontSetDestroy(fonts);
    return entries;
}

}  // namespace

scene::InstalledDirectionalLabelFontCatalogSnapshot
FontconfigDirectionalLabelFontCatalogProvider::loadInstalledDirectionalLabelFonts() const {
    scene::InstalledDirectionalLabelFontCatalogSnapshot snapshot;
    std::set<std::string> seen;
    // The installed fonts are read anew on each call: a font installed meanwhile is listed. The
    // configuration is held only while listing, so other threads wait for no more than one query.
    const std::vector<FontEntry> listed =
        listedFonts(engine::FontconfigConfiguration::acquireRescanned().get());
    for (const FontEntry& entry : listed) {
        // The order matters: the name is recorded first, so a later copy is skipped even if the
        // first was refused, and the costly match query runs only for new names that pass the text
        // checks. A query without a match gives an empty optional, which compares unequal and
        // drops the font.
        if (!seen.insert(entry.postScriptName).second || entry.postScriptName.empty() ||
            !Contract::isSafeOptionalName(entry.postScriptName, Contract::kMaximumNameCharacters) ||
            FontconfigSession::matchedPostScriptName(entry.postScriptName) !=
                entry.postScriptName) {
            continue;
        }
        scene::DirectionalLabelFontSummary summary;
        summary.id = entry.postScriptName;
        summary.postScriptName = entry.postScriptName;
        // A missing or refused full name falls back to the PostScript name, a missing or refused
        // family to an empty text.
        summary.displayName =
            Contract::safeHumanName(entry.fullName).value_or(entry.postScriptName);
        summary.familyName = Contract::safeHumanName(entry.family).value_or("");
        snapshot.fonts.push_back(std::move(summary));
    }
    return snapshot;
}

}  // namespace mirel::catalog

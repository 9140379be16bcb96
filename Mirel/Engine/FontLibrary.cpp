/*
 * Finds which installed font file to use and hands out loaded faces. Lookups take a lease on the
 * fontconfig configuration, query it and copy the results into FontFaceInfo values, which face()
 * turns into a shared FontFace. Fallback answers are cached until the configuration's generation
 * changes or a font file is added, while loaded faces stay cached for the library's lifetime. The
 * library's mutex is taken before the lease, an order new code must keep to avoid deadlock.
 */
#include "Mirel/Engine/FontLibrary.h"

#include <fontconfig/fontconfig.h>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/FontFace.h"
#include "Mirel/Engine/FontconfigConfiguration.h"

namespace mirel::engine {

namespace {

// Copies the property's first value, since the pattern owns the string and is destroyed before the
// caller uses the result.
std::string stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value != nullptr) {
        return reinterpret_cast<const char*>(value);
    }
    return {};
}

// Missing properties keep their defaults, so a face without a weight counts as regular (80). An
// empty file marks a pattern that cannot be loaded, and both lookups skip it.
FontFaceInfo infoOf(FcPattern* pattern) {
    FontFaceInfo info;
    info.file = stringOf(pattern, FC_FILE);
    int index = 0;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch) {
        info.index = index;
    }
    info.postScriptName = stringOf(pattern, FC_POSTSCRIPT_NAME);
    info.family = stringOf(pattern, FC_FAMILY);
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        info.weight = weight;
    }
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(pattern, FC_SLANT, 0, &slant) == FcResultMatch) {
        info.slant = slant;
    }
    return info;
}

// Bold enough to read as bold beside a bold Latin face (semibold and heavier).
bool isBold(int weight) {
    // Weights 180 (demibold) and 200 (bold) count as bold, 100 (medium) does not.
    return weight >= FC_WEIGHT_DEMIBOLD;
}

bool hasCharacter(FcPattern* pattern, char32_t codepoint) {
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, codepoint) != 0;
}

}  // namespace

FontLibrary::FontLibrary() = default;

FontLibrary::~FontLibrary() = default;

FontLibrary& FontLibrary::shared() {
    static FontLibrary library;
    return library;
}

std::optional<FontFaceInfo> FontLibrary::findByPostScriptName(
    std::string_view postScriptName) const {
    // The name goes to fontconfig as a C string, which would end at an embedded null character and
    // could match a shorter name.
    if (postScriptName.empty() || postScriptName.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string name(postScriptName);
    std::lock_guard lock(mutex_);
    const auto configuration = FontconfigConfiguration::acquire();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    // FcFontList returns the properties named here, so a property that infoOf() reads must be
    // listed too.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY,
                                            FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(configuration.get(), pattern, objects);
    std::optional<FontFaceInfo> result;
    if (set != nullptr) {
        for (int i = 0; i < set->nfont && !result; ++i) {
            FontFaceInfo info = infoOf(set->fonts[i]);
            // fontconfig compares names ignoring case; the match must be exact.
            if (info.postScriptName == name && !info.file.empty()) {
                result = std::move(info);
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return result;
}

std::optional<FontFaceInfo> FontLibrary::fallbackFor(char32_t codepoint,
                                                     const FontFaceInfo& primary) const {
    std::lock_guard lock(mutex_);
    const auto configuration = FontconfigConfiguration::acquire();
    if (configuration.generation() != fallbackGeneration_) {
        fallbacks_.clear();  // the installed fonts changed
        fallbackGeneration_ = configuration.generation();
    }
    const bool bold = isBold(primary.weight);
    const auto key = std::make_tuple(primary.family, bold, codepoint);
    if (const auto cached = fallbacks_.find(key); cached != fallbacks_.end()) {
        return cached->second;
    }
    FcPattern* pattern = FcPatternCreate();
    if (!primary.family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(primary.family.c_str()));
    }
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddInteger(pattern, FC_WEIGHT, primary.weight);
    FcPatternAddInteger(pattern, FC_SLANT, primary.slant);
    // Both substitutions must precede the sort: they apply the configuration's rules and fill in
    // unset properties.
    FcConfigSubstitute(configuration.get(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult sortResult = FcResultNoMatch;
    // The FcFalse turns trimming off: trimming drops fonts that add no characters to those ranked
    // before them, which could remove the bold face looked for below.
    FcFontSet* sorted = FcFontSort(configuration.get(), pattern, FcFalse, nullptr, &sortResult);
    // fontconfig ranks the family above the weight, so a family with only a regular face can come
    // first for a bold primary: the first face of the primary's boldness wins, else the first.
    std::optional<FontFaceInfo> result;
    std::optional<FontFaceInfo> first;
    if (sorted != nullptr) {
        for (int i = 0; i < sorted->nfont && !result; ++i) {
            // The wanted character influences the ranking but does not filter it, so coverage is
            // checked font by font.
            if (!hasCharacter(sorted->fonts[i], codepoint)) {
                continue;
            }
            FontFaceInfo info = infoOf(sorted->fonts[i]);
            if (info.file.empty()) {
                continue;
            }
            // For a bold primary, candidates of weight 80 and then 200 give the second; if they
            // all weigh 80, `first` keeps the best ranked.
            if (isBold(info.weight) == bold) {
                result = std::move(info);
            } else if (!first) {
                first = std::move(info);
            }
        }
        FcFontSetDestroy(sorted);
    }
    if (!result) {
        result = std::move(first);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    // An absent answer is cached too, so a character no font has does not cost a sort each time.
    fallbacks_.emplace(key, result);
    return result;
}

void FontLibrary::addFontFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto configuration = FontconfigConfiguration::acquire();
    if (!configuration.addApplicationFont(path)) {
        throw EngineFailure("font_unreadable", "The font file could not be read.");
    }
    // Adding a file leaves the generation unchanged, so cached answers, absent ones included, must
    // be cleared here.
    fallbacks_.clear();
}

std::shared_ptr<FontFace> FontLibrary::face(const FontFaceInfo& info) const {
    std::lock_guard lock(mutex_);
    // File and index identify a face. The lock is held during loading, so two threads cannot load
    // the same face twice; if FontFace throws, nothing is cached and the next call tries again.
    const auto key = std::make_pair(info.file, info.index);
    if (const auto found = faces_.find(key); found != faces_.end()) {
        return found->second;
    }
    auto loaded = std::make_shared<FontFace>(info);
    faces_.emplace(key, loaded);
    return loaded;
}

}  // namespace mirel::engine

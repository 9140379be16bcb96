#include "Mirel/Catalog/Fonts/FontconfigSession.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "Mirel/Engine/FontconfigConfiguration.h"

namespace mirel::catalog::FontconfigSession {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};

}  // namespace

bool initialised() {
    return engine::FontconfigConfiguration::acquire().get() != nullptr;
}

std::optional<std::string> matchedPostScriptName(std::string_view postScriptName) {
    const auto configuration = engine::FontconfigConfiguration::acquire();
    FcConfig* config = configuration.get();
    if (config == nullptr) {
        return std::nullopt;
    }
    const std::string name(postScriptName);
    // An installed face with exactly this name is the answer. Matching alone is not enough: the
    // default substitutions add the interface language, which fontconfig ranks above the
    // PostScript name, so in a Chinese locale "DejaVuSans-Bold" would match a CJK face.
    {
        std::unique_ptr<FcPattern, PatternDeleter> exact(FcPatternCreate());
        FcPatternAddString(exact.get(), FC_POSTSCRIPT_NAME,
                           reinterpret_cast<const FcChar8*>(name.c_str()));
        std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
            FcObjectSetBuild(FC_POSTSCRIPT_NAME, nullptr));
        std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
            FcFontList(config, exact.get(), objects.get()));
        if (fonts && fonts->nfont > 0) {
            return name;
        }
    }
    // Otherwise the face fontconfig would use in its place, chosen by name, not by language.
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(pattern.get(), FC_SIZE, 13);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcPatternDel(pattern.get(), FC_LANG);
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(config, pattern.get(), &result));
    if (!match || result != FcResultMatch) {
        return std::nullopt;
    }
    FcChar8* matched = nullptr;
    if (FcPatternGetString(match.get(), FC_POSTSCRIPT_NAME, 0, &matched) != FcResultMatch ||
        matched == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(matched));
}

}  // namespace mirel::catalog::FontconfigSession

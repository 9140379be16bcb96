#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Mirel/Engine/FontconfigConfiguration.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::workspace {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

std::string stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

int integerOf(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

WorkspaceLabelFontFace faceOf(FcPattern* pattern) {
    WorkspaceLabelFontFace face;
    face.postScriptName = stringOf(pattern, FC_POSTSCRIPT_NAME);
    face.family = stringOf(pattern, FC_FAMILY);
    face.style = stringOf(pattern, FC_STYLE);
    face.displayName = stringOf(pattern, FC_FULLNAME);
    if (face.displayName.empty())
        face.displayName = face.postScriptName;
    face.weight = integerOf(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    face.slant = integerOf(pattern, FC_SLANT, FC_SLANT_ROMAN);
    face.width = integerOf(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    return face;
}

// The faces matching `pattern`, scalable fonts only.
std::vector<WorkspaceLabelFontFace> list(FcPattern* pattern) {
    std::vector<WorkspaceLabelFontFace> faces;
    const auto configuration = engine::FontconfigConfiguration::acquire();
    if (configuration.get() == nullptr)
        return faces;
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_WEIGHT, FC_SLANT,
                         FC_WIDTH, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(configuration.get(), pattern, objects.get()));
    if (!set)
        return faces;
    for (int index = 0; index < set->nfont; ++index) {
        auto face = faceOf(set->fonts[index]);
        if (!face.postScriptName.empty())
            faces.push_back(std::move(face));
    }
    return faces;
}

}  // namespace

bool WorkspaceLabelFontFace::isBold() const {
    return weight >= FC_WEIGHT_DEMIBOLD;
}

bool WorkspaceLabelFontFace::isItalic() const {
    return slant != FC_SLANT_ROMAN;
}

namespace WorkspaceLabelFontFaces {

std::optional<WorkspaceLabelFontFace> face(std::string_view postScriptName) {
    if (postScriptName.empty())
        return std::nullopt;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    const std::string name(postScriptName);
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(name.c_str()));
    for (auto& found : list(pattern.get()))
        if (found.postScriptName == name)
            return found;
    return std::nullopt;
}

bool hasTrait(const WorkspaceLabelFontFace& face, WorkspaceLabelFontTrait trait) {
    return trait == WorkspaceLabelFontTrait::bold ? face.isBold() : face.isItalic();
}

WorkspaceLabelFontFace converted(const WorkspaceLabelFontFace& face,
                                 WorkspaceLabelFontTrait trait) {
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(face.family.c_str()));
    const bool wantsTrait = !hasTrait(face, trait);
    std::optional<WorkspaceLabelFontFace> best;
    int bestCost = 0;
    for (auto& candidate : list(pattern.get())) {
        if (candidate.family != face.family || hasTrait(candidate, trait) != wantsTrait)
            continue;
        const WorkspaceLabelFontTrait other = trait == WorkspaceLabelFontTrait::bold
                                                  ? WorkspaceLabelFontTrait::italic
                                                  : WorkspaceLabelFontTrait::bold;
        // Keep the other trait; then prefer the nearest width and the plainest weight or slant.
        int cost = hasTrait(candidate, other) != hasTrait(face, other) ? 100000 : 0;
        cost += std::abs(candidate.width - face.width) * 100;
        if (trait == WorkspaceLabelFontTrait::bold)
            cost += std::abs(candidate.weight - (wantsTrait ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));
        else
            cost += std::abs(candidate.weight - face.weight) +
                    (wantsTrait ? std::abs(candidate.slant - FC_SLANT_ITALIC) : 0);
        if (!best || cost < bestCost ||
            (cost == bestCost && candidate.postScriptName < best->postScriptName)) {
            best = candidate;
            bestCost = cost;
        }
    }
    return best ? *best : face;
}

QFont font(std::string_view postScriptName, double pixelSize) {
    QFont result = widgets::Typography::font(pixelSize);
    if (auto found = face(postScriptName)) {
        result.setFamily(QString::fromStdString(found->family));
        result.setStyleName(QString::fromStdString(found->style));
    }
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return result;
}

}  // namespace WorkspaceLabelFontFaces

}  // namespace mirel::workspace

/*
 * Lists the installed fonts through fontconfig into one shared index, then answers lookups by
 * PostScript name, trait switches and Qt font requests from it. An index is filled before it is
 * published and is const afterwards, so a reader holding its shared pointer can go on while
 * another thread swaps in a new one. The mutex guards only that pointer, never the slow listing.
 * prepare rescans the font folders and replaces an index of another generation; the lookups use
 * the index that stands and list only when there is none.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Mirel/Engine/FontconfigConfiguration.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::workspace {

namespace {

// With these three deleters unique_ptr frees fontconfig's C objects on every return path of
// listedIndex; it does not call a deleter for a null pointer.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Reads the first value of a property, or an empty string when the pattern has none. The
// characters belong to the pattern, so they are copied out before the font set is destroyed.
std::string stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

// A property that is missing or is not a single number, such as a weight range, gives the
// fallback.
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
    // listedIndex drops faces without a PostScript name, so a face in the index has a display name
    // after this step.
    if (face.displayName.empty())
        face.displayName = face.postScriptName;
    face.weight = integerOf(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    face.slant = integerOf(pattern, FC_SLANT, FC_SLANT_ROMAN);
    face.width = integerOf(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    return face;
}

// Every installed face, listed once per fontconfig configuration: looked up by PostScript name and
// by family without asking fontconfig again.
struct FaceIndex {
    // Tells which configuration the listing came from; prepare compares it to decide whether to
    // list again.
    std::uint64_t generation = 0;
    std::vector<WorkspaceLabelFontFace> faces;                      // fontconfig's listing order
    std::unordered_map<std::string, std::size_t> byPostScriptName;  // the first face of a name
    // Positions in faces, in listing order.
    std::unordered_map<std::string, std::vector<std::size_t>> byFamily;
};

std::mutex indexMutex;
// Null until the first listing and after forgetForTesting; read and replaced only under
// indexMutex.
std::shared_ptr<const FaceIndex> currentIndex;
// Atomic because listings run outside the mutex, possibly on two threads at once.
std::atomic<int> indexListings{0};

// Every face of the current configuration; with `rescanned`, after looking at the font folders
// and waiting for the configuration a change there loads (a worker's call).
std::shared_ptr<const FaceIndex> listedIndex(bool rescanned) {
    auto index = std::make_shared<FaceIndex>();
    const auto configuration = rescanned ? engine::FontconfigConfiguration::acquireRescanned()
                                         : engine::FontconfigConfiguration::acquire();
    index->generation = configuration.generation();
    // Without a configuration the index stays empty but keeps its generation, so lookups simply
    // find nothing.
    if (configuration.get() == nullptr)
        return index;
    // An empty pattern matches every font; the object set names the properties each listed font
    // carries, which are the ones faceOf reads.
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_WEIGHT, FC_SLANT,
                         FC_WIDTH, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(configuration.get(), pattern.get(), objects.get()));
    ++indexListings;
    if (!set)
        return index;
    for (int position = 0; position < set->nfont; ++position) {
        auto face = faceOf(set->fonts[position]);
        if (face.postScriptName.empty())
            continue;
        // The position is taken before the push, and the face is moved last because both maps
        // still read its names. emplace keeps the first face of a repeated PostScript name; later
        // ones stay reachable through their family.
        const std::size_t at = index->faces.size();
        index->byPostScriptName.emplace(face.postScriptName, at);
        index->byFamily[face.family].push_back(at);
        index->faces.push_back(std::move(face));
    }
    return index;
}

// The index as it stands: made now (one listing) only when none was made before.
std::shared_ptr<const FaceIndex> faceIndex() {
    {
        // The lock is dropped before listing, so two threads may both list; the second check below
        // keeps whichever index was published first.
        std::lock_guard lock(indexMutex);
        if (currentIndex)
            return currentIndex;
    }
    auto made = listedIndex(false);
    std::lock_guard lock(indexMutex);
    if (!currentIndex)
        currentIndex = std::move(made);
    return currentIndex;
}

}  // namespace

bool WorkspaceLabelFontFace::isBold() const {
    // Semi-bold (180) already counts as bold; medium (100) does not.
    return weight >= FC_WEIGHT_DEMIBOLD;
}

bool WorkspaceLabelFontFace::isItalic() const {
    // Oblique counts as italic too.
    return slant != FC_SLANT_ROMAN;
}

namespace WorkspaceLabelFontFaces {

void prepare() {
    // A font installed since the last listing is seen: the folders are looked at now.
    const std::uint64_t generation =
        engine::FontconfigConfiguration::acquireRescanned().generation();
    {
        std::lock_guard lock(indexMutex);
        if (currentIndex && currentIndex->generation == generation)
            return;
    }
    auto made = listedIndex(true);
    std::lock_guard lock(indexMutex);
    // Another worker may have published the same generation meanwhile; its index is then kept.
    if (!currentIndex || currentIndex->generation != made->generation)
        currentIndex = std::move(made);
}

int listingsForTesting() {
    return indexListings.load();
}

void forgetForTesting() {
    std::lock_guard lock(indexMutex);
    currentIndex.reset();
}

// The match is exact, including case, and the result is a copy that outlives the index.
std::optional<WorkspaceLabelFontFace> face(std::string_view postScriptName) {
    if (postScriptName.empty())
        return std::nullopt;
    const auto index = faceIndex();
    const auto found = index->byPostScriptName.find(std::string(postScriptName));
    if (found == index->byPostScriptName.end())
        return std::nullopt;
    return index->faces[found->second];
}

bool hasTrait(const WorkspaceLabelFontFace& face, WorkspaceLabelFontTrait trait) {
    return trait == WorkspaceLabelFontTrait::bold ? face.isBold() : face.isItalic();
}

WorkspaceLabelFontFace converted(const WorkspaceLabelFontFace& face,
                                 WorkspaceLabelFontTrait trait) {
    // The switch is a toggle: a bold face looks for a face that is not bold, and the other way
    // round.
    const bool wantsTrait = !hasTrait(face, trait);
    const auto index = faceIndex();
    const auto family = index->byFamily.find(face.family);
    if (family == index->byFamily.end())
        return face;
    std::optional<WorkspaceLabelFontFace> best;
    int bestCost = 0;
    for (const std::size_t at : family->second) {
        const WorkspaceLabelFontFace& candidate = index->faces[at];
        if (hasTrait(candidate, trait) != wantsTrait)
            continue;
        const WorkspaceLabelFontTrait other = trait == WorkspaceLabelFontTrait::bold
                                                  ? WorkspaceLabelFontTrait::italic
                                                  : WorkspaceLabelFontTrait::bold;
        // Keep the other trait; then prefer the nearest width and the plainest weight or slant.
        int cost = hasTrait(candidate, other) != hasTrait(face, other) ? 100000 : 0;
        // The terms are scaled to rank: losing the other trait (100000) outweighs any usual width
        // gap, and a width gap of 25 (2500) outweighs any weight or slant gap.
        cost += std::abs(candidate.width - face.width) * 100;
        // Making a face bold aims at weight 200: bold costs 0, black (210) costs 10 and semi-bold
        // (180) costs 20. An italic switch stays near the face's own weight instead.
        if (trait == WorkspaceLabelFontTrait::bold)
            cost += std::abs(candidate.weight - (wantsTrait ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));
        else
            cost += std::abs(candidate.weight - face.weight) +
                    (wantsTrait ? std::abs(candidate.slant - FC_SLANT_ITALIC) : 0);
        // Equal costs go to the smaller PostScript name, so listing order does not decide between
        // differently named faces.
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
    // Qt accepts only pixel sizes above zero, so 0.3 rounds to 0 and is raised to 1.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return result;
}

}  // namespace WorkspaceLabelFontFaces

}  // namespace mirel::workspace

/*
 * Turns the shipped music folder into a validated index or throws; there is no partial result.
 * scan resolves the folder, decodes three JSON records, cross-checks them in validate, puts
 * categories and tracks in display order, and lets resource check every audio file before it is
 * listed. The cheap checks on the records come first, so audio is read only once they agree. Rules
 * broken here give one exception type, while errors from decoding or reading pass through
 * unchanged.
 */
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogScanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::catalog {

// The text is the same for every broken rule, so it does not tell which check failed.
const char* BundledBackgroundAudioCatalogValidationError::what() const noexcept {
    return "The bundled background audio catalog is invalid.";
}

namespace BundledBackgroundAudioCatalogScanner {

namespace fs = std::filesystem;

namespace {

// The fixed words of the catalog we ship (tools/music/make_music.py writes the same values).
constexpr std::string_view kLicenseStatus = "redistributable";
// A licence may list these words in any order, but a single word outside the list fails the scan.
constexpr std::array<std::string_view, 4> kLicenseScope{"tracks", "application-install",
                                                        "project-copies", "exported-movies"};
constexpr std::string_view kBundleIdentifier = "org.mirel.tools.music";
constexpr std::string_view kMethod = "synthesized-by-mirel-tool";
constexpr std::string_view kAssetRoot = "Tracks";
constexpr std::string_view kContainer = "mp3";
// Compared exactly, so adding a category or track to the shipped folder means changing these
// numbers as well.
constexpr std::size_t kExpectedCategoryCount = 2;
constexpr std::size_t kExpectedTrackCount = 4;
// One mebibyte, 1,048,576 bytes, for each JSON file on its own.
constexpr std::uint64_t kMaximumJSONBytes = 1024 * 1024;
constexpr std::int64_t kSampleRate = 44100;
constexpr std::int64_t kChannelCount = 2;
constexpr std::int64_t kBitRate = 128000;

[[noreturn]] void invalid() {
    throw BundledBackgroundAudioCatalogValidationError();
}

void require(bool condition) {
    if (!condition) {
        invalid();
    }
}

struct Category {
    std::string id;
    std::string nameLocalizationKey;
    std::string fallbackTitle;
    std::int64_t displayOrder = 0;
};

// Values as decoded. They are filled by position in decodeManifest, so the order of the members
// here must match the order of the reads there; two swapped texts would still compile.
struct Track {
    std::string id;
    std::string categoryID;
    std::string displayName;
    std::int64_t displayOrder = 0;
    std::string assetPath;
    std::int64_t byteCount = 0;
    std::string sha256;
    double durationSeconds = 0;
    std::int64_t sampleRateHz = 0;
    std::int64_t channelCount = 0;
    std::int64_t bitRate = 0;
};

struct Manifest {
    std::int64_t schemaVersion = 0;
    std::vector<Category> categories;
    std::vector<Track> tracks;
};

struct License {
    std::int64_t schemaVersion = 0;
    std::string status;
    std::string reference;
    std::vector<std::string> scope;
};

struct Provenance {
    std::int64_t schemaVersion = 0;
    std::string licenseReference;
    std::string bundleIdentifier;
    std::string assetRoot;
    std::string method;
    // Starts as the value validate refuses, so a record that was never filled in cannot pass.
    bool runtimeDependency = true;
    std::string container;
    std::int64_t sampleRateHz = 0;
    std::int64_t channelCount = 0;
    std::int64_t trackCount = 0;
};

// lstat does not follow a link in the last path component, so callers that ask for a regular file
// or a folder refuse a symbolic link. A missing path and any other lstat error both give none.
std::optional<struct stat> linkStatus(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// With a null buffer realpath allocates the result with malloc, hence std::free as the deleter. It
// fails when any part of the path does not exist.
fs::path canonicalPath(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        invalid();
    }
    return fs::path(resolved.get());
}

// The canonical catalog folder: a real directory, not a symbolic link.
fs::path resourceRoot(const fs::path& resourcesRoot) {
    // An empty root would leave a relative path, which would be looked up in the current working
    // directory.
    require(!resourcesRoot.empty());
    const fs::path folder = (resourcesRoot / kFolderName).lexically_normal();
    const std::optional<struct stat> status = linkStatus(folder);
    require(status && S_ISDIR(status->st_mode));
    // Links higher up in the path are accepted and resolved here. The result is the prefix
    // validateFile compares against, so it has to be canonical.
    return canonicalPath(folder);
}

scene::JSONValue decode(const fs::path& root, std::string_view name) {
    const fs::path file = root / name;
    const std::optional<struct stat> status = linkStatus(file);
    // The size is tested before any byte is read. The lower bound comes first, so the cast to
    // unsigned never sees a negative size.
    require(status && S_ISREG(status->st_mode) && status->st_size >= 1 &&
            static_cast<std::uint64_t>(status->st_size) <= kMaximumJSONBytes);
    return scene::LosslessJSONValueCodec::decode(
        support::readFileSafely(file, root, kMaximumJSONBytes));
}

// Every element is decoded with the path of the list itself, without its position.
std::vector<std::string> strings(const scene::JSONArray& array, const scene::JSONCodingPath& path) {
    std::vector<std::string> result;
    for (const scene::JSONValue& value : array) {
        result.push_back(scene::decodeJSONString(value, path));
    }
    return result;
}

Manifest decodeManifest(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    // The two lists start empty and are filled below in file order; scan sorts copies of them
    // later.
    Manifest manifest{reader.int64("schemaVersion"), {}, {}};
    for (const scene::JSONValue& each : reader.array("categories")) {
        const scene::JSONRecordReader category(each, reader.pathFor("categories"));
        manifest.categories.push_back(
            {category.string("id"), category.string("nameLocalizationKey"),
             category.string("fallbackTitle"), category.int64("displayOrder")});
    }
    for (const scene::JSONValue& each : reader.array("tracks")) {
        const scene::JSONRecordReader track(each, reader.pathFor("tracks"));
        manifest.tracks.push_back(
            {track.string("id"), track.string("categoryID"), track.string("displayName"),
             track.int64("displayOrder"), track.string("assetPath"), track.int64("byteCount"),
             track.string("sha256"), track.number("durationSeconds"), track.int64("sampleRateHz"),
             track.int64("channelCount"), track.int64("bitRate")});
    }
    return manifest;
}

License decodeLicense(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    // These three are read for the reader's own checks; their values are not kept.
    reader.string("id");
    reader.string("source");
    reader.string("rightsHolder");
    return {reader.int64("schemaVersion"), reader.string("status"), reader.string("reference"),
            strings(reader.array("scope"), reader.pathFor("scope"))};
}

Provenance decodeProvenance(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    const scene::JSONRecordReader source = reader.object("source");
    const scene::JSONRecordReader media = reader.object("media");
    // Read and dropped as well. The container named under source is not compared with anything,
    // unlike the one under media, which is kept.
    for (const char* key : {"product", "version", "build", "container"}) {
        source.string(key);
    }
    media.int64("bitRate");
    media.number("durationSeconds");
    return {reader.int64("schemaVersion"),     reader.string("licenseReference"),
            source.string("bundleIdentifier"), source.string("assetRoot"),
            source.string("method"),           source.boolean("runtimeDependency"),
            media.string("container"),         media.int64("sampleRateHz"),
            media.int64("channelCount"),       reader.int64("trackCount")};
}

// True when the numbers are 0, 1, 2 and so on without gap or repeat, in any order: {1, 0} passes,
// {0, 0} fails at index 1 and {1, 2} at index 0. An empty list passes, so callers must check for
// that themselves. The list is taken by value because it is sorted here.
bool isDenseOrder(std::vector<std::int64_t> orders) {
    std::sort(orders.begin(), orders.end());
    for (std::size_t index = 0; index < orders.size(); ++index) {
        if (orders[index] != static_cast<std::int64_t>(index)) {
            return false;
        }
    }
    return true;
}

// Compares the three records with the fixed words and with each other, without touching the audio
// files. The sorting in scan relies on it: afterwards the category identifiers are unique and
// their orders have no ties.
void validate(const Manifest& manifest, const License& license, const Provenance& provenance) {
    require(manifest.schemaVersion == 1 && license.schemaVersion == 1 &&
            provenance.schemaVersion == 1);
    require(license.status == kLicenseStatus);
    require(license.reference == provenance.licenseReference);
    for (const std::string& word : license.scope) {
        require(std::find(kLicenseScope.begin(), kLicenseScope.end(), word) != kLicenseScope.end());
    }
    require(!provenance.runtimeDependency);
    require(provenance.bundleIdentifier == kBundleIdentifier && provenance.method == kMethod &&
            provenance.assetRoot == kAssetRoot);
    require(provenance.container == kContainer);
    // The stated count must match the actual list, and the list in turn must have the expected
    // length.
    require(provenance.trackCount == static_cast<std::int64_t>(manifest.tracks.size()));
    require(provenance.sampleRateHz == kSampleRate && provenance.channelCount == kChannelCount);
    require(manifest.tracks.size() == kExpectedTrackCount &&
            manifest.categories.size() == kExpectedCategoryCount);
    std::vector<std::int64_t> categoryOrders;
    std::set<std::string, std::less<>> categoryIDs;
    std::set<std::string, std::less<>> trackIDs;
    for (const Category& category : manifest.categories) {
        categoryOrders.push_back(category.displayOrder);
        // insert reports false for a value already present, so a repeated identifier fails here.
        require(categoryIDs.insert(category.id).second);
    }
    // The orders, as a set, must be exactly 0 up to the expected count minus one.
    require(std::set<std::int64_t>(categoryOrders.begin(), categoryOrders.end()).size() ==
                kExpectedCategoryCount &&
            isDenseOrder(categoryOrders));
    for (const Track& track : manifest.tracks) {
        // Track identifiers must be unique across the whole catalog, not just within their
        // category.
        require(trackIDs.insert(track.id).second);
    }
    for (const Category& category : manifest.categories) {
        require(scene::BackgroundAudioCatalogContractValidator::isSafeID(category.id));
        require(!category.nameLocalizationKey.empty() &&
                category.nameLocalizationKey.size() <= 256);
        require(!category.fallbackTitle.empty() && category.fallbackTitle.size() <= 1024);
        // Each category numbers its tracks from 0 on its own. Two categories with orders {0, 1}
        // each pass; numbering on through the second as {2, 3} fails.
        std::vector<std::int64_t> trackOrders;
        for (const Track& track : manifest.tracks) {
            if (track.categoryID == category.id) {
                trackOrders.push_back(track.displayOrder);
            }
        }
        // The empty test is needed because isDenseOrder accepts an empty list; a category without
        // tracks is refused.
        require(!trackOrders.empty() && isDenseOrder(trackOrders));
    }
}

std::int64_t categoryOrder(std::string_view categoryID, const Manifest& manifest) {
    for (const Category& category : manifest.categories) {
        if (category.id == categoryID) {
            return category.displayOrder;
        }
    }
    // An identifier that no category carries sorts after all listed ones.
    return std::numeric_limits<std::int64_t>::max();
}

// Upper-case digits are refused, because the digest is later compared as plain text.
bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char character) {
               return (character >= '0' && character <= '9') ||
                      (character >= 'a' && character <= 'f');
           });
}

// The pieces are views into the given text, which must outlive them. Empty pieces are kept: "a//b"
// gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // When no separator is left, npos as the length takes the rest of the text.
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// Expects a canonical root. The file's type and size are checked before its contents, so a file of
// the wrong length is refused without being read and hashed.
void validateFile(const fs::path& file, const fs::path& root, const Track& track) {
    const std::optional<struct stat> status = linkStatus(file);
    require(status && S_ISREG(status->st_mode));
    require(status->st_size == track.byteCount);
    const fs::path canonical = canonicalPath(file);
    const fs::path tracksFolder = root / kAssetRoot;
    // The check above sees only the last path component; a linked category folder shows up here,
    // once resolved, if it leads outside. The added slash keeps a sibling such as "Tracks2" from
    // matching "Tracks".
    require(canonical.string().starts_with(tracksFolder.string() + "/"));
    const std::string bytes = support::readFileSafely(canonical, tracksFolder,
                                                      static_cast<std::uint64_t>(track.byteCount));
    // The size is compared again on the bytes actually read, since the file may have changed after
    // lstat.
    require(static_cast<std::int64_t>(bytes.size()) == track.byteCount &&
            support::sha256Hex(bytes) == track.sha256);
}

// Checks one track on its own, text rules first and the file last, and pairs its summary with its
// path.
BundledBackgroundAudioResource resource(const Track& track, const fs::path& root) {
    scene::BackgroundAudioSummary summary{track.id, track.categoryID, track.displayName,
                                          track.displayOrder, track.durationSeconds};
    require(scene::BackgroundAudioCatalogContractValidator::isSafe(summary));
    require(track.sampleRateHz == kSampleRate && track.channelCount == kChannelCount &&
            track.bitRate == kBitRate);
    // Without this an empty file with a recorded size of 0 and the matching digest would pass.
    require(track.byteCount >= 1);
    require(isLowerHexDigest(track.sha256));
    const std::vector<std::string_view> pieces = split(track.assetPath, '/');
    // For a track in category "calm", "Tracks/calm/rain.mp3" splits into three pieces and passes;
    // the same file under another category's folder, or one level deeper, does not.
    require(pieces.size() == 3 && pieces[0] == kAssetRoot && pieces[1] == track.categoryID &&
            pieces[2].ends_with(".mp3"));
    // Two dots are refused anywhere, even inside a file name such as "a..b.mp3". The length limit
    // is 512 bytes for the whole relative path.
    require(track.assetPath.find("..") == std::string::npos &&
            track.assetPath.find('\\') == std::string::npos && track.assetPath.size() <= 512);
    const fs::path file = root / track.assetPath;
    validateFile(file, root, track);
    return {std::move(summary), file};
}

}  // namespace

ValidatedBundledBackgroundAudioIndex scan(const fs::path& resourcesRoot) {
    const fs::path root = resourceRoot(resourcesRoot);
    const Manifest manifest = decodeManifest(decode(root, "catalog.json"));
    const License license = decodeLicense(decode(root, "license.json"));
    const Provenance provenance = decodeProvenance(decode(root, "provenance.json"));
    // Must come before the sorting and the file checks below, which take the records as
    // consistent.
    validate(manifest, license, provenance);

    std::vector<Category> categories = manifest.categories;
    std::stable_sort(categories.begin(), categories.end(),
                     [](const Category& lhs, const Category& rhs) {
                         return lhs.displayOrder < rhs.displayOrder;
                     });
    std::vector<scene::BackgroundAudioCategorySummary> summaries;
    for (const Category& category : categories) {
        const auto count =
            std::count_if(manifest.tracks.begin(), manifest.tracks.end(),
                          [&](const Track& track) { return track.categoryID == category.id; });
        // The count is worked out from the track list, not read from the manifest. The fields are
        // set by position.
        summaries.push_back({category.id, category.fallbackTitle, category.displayOrder, count,
                             category.nameLocalizationKey});
    }
    std::vector<Track> tracks = manifest.tracks;
    // Tracks are grouped by their category's order first, then sorted by their own. If "b" has
    // order 0 and "a" order 1, both tracks of "b" come before those of "a", whatever the
    // identifiers' alphabetical order.
    std::stable_sort(tracks.begin(), tracks.end(), [&](const Track& lhs, const Track& rhs) {
        if (lhs.categoryID == rhs.categoryID) {
            return lhs.displayOrder < rhs.displayOrder;
        }
        return categoryOrder(lhs.categoryID, manifest) < categoryOrder(rhs.categoryID, manifest);
    });
    std::vector<BundledBackgroundAudioResource> resources;
    // Each track's bytes are read, hashed and released before the next one, so only one file is in
    // memory at a time. The first bad file ends the scan.
    for (const Track& track : tracks) {
        resources.push_back(resource(track, root));
    }
    return ValidatedBundledBackgroundAudioIndex(std::move(summaries), std::move(resources));
}

}  // namespace BundledBackgroundAudioCatalogScanner

}  // namespace mirel::catalog

/*
 * Reads the three JSON manifests of the motion preset folder, checks them against each other and
 * against the files on disk, and returns the presets in display order. scan() drives it:
 * catalogRoot() finds the folder, decode() and the decode functions fill plain records,
 * validateRoot() checks the set as a whole, and a loop then checks each preset with validate(),
 * validatePreview() and validateFile(). A failed require() throws the same validation error, so
 * one bad preset rejects the whole catalog. Names from the manifests become paths through
 * directChild(), which refuses names that would leave their folder.
 */
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogScanner.h"

#include <sys/stat.h>

#include <QImageReader>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"

namespace mirel::timeline {

const char* BundledCameraMotionPresetCatalogValidationError::what() const noexcept {
    return "The bundled motion preset catalog is invalid.";
}

// Keeps the order of the resources, so the display order produced by scan() is the order of the
// snapshot. This relies on the checks made by scan() and adds none.
ValidatedBundledCameraMotionPresetIndex::ValidatedBundledCameraMotionPresetIndex(
    const std::vector<BundledCameraMotionPresetResource>& resources) {
    for (const BundledCameraMotionPresetResource& resource : resources) {
        snapshot.presets.push_back(resource.definition);
        previewURLsByID.emplace(resource.definition.id, resource.previewURL);
    }
}

namespace BundledCameraMotionPresetCatalogScanner {

namespace fs = std::filesystem;
using scene::JSONRecordReader;
using scene::JSONValue;

namespace {

// The fixed words of the content we ship (tools/motionpresets writes the same values).
constexpr std::string_view kLicenseID = "mirel-motion-presets-attestation-1";
constexpr std::string_view kLicenseSource = "Mirel";
constexpr std::string_view kRightsHolder = "The Mirel engineers";
constexpr std::string_view kLicenseStatus = "redistributable";
constexpr std::string_view kLicenseReference = "mirel-motion-preset-rights-1";
const std::set<std::string> kExpectedLicenseScope{"camera-keyframes", "preview-images",
                                                  "preview-movies",   "application-install",
                                                  "project-copies",   "exported-movies"};
constexpr std::string_view kSourceBundleIdentifier = "org.mirel.tools.presetgen";
constexpr std::string_view kSourceVersion = "1.0";
constexpr std::string_view kSourceBuild = "0001";
constexpr std::string_view kConversionMethod = "keyframes-authored-in-mirel-tools";
constexpr std::string_view kPositionSpace = "camera-rig-local";
constexpr std::string_view kPositionUnit = "scene-unit";
constexpr std::string_view kRotationUnit = "degree";

// One limit for each manifest, 1 MiB; decode() applies it to the file status and again to the
// read.
constexpr std::uint64_t kMaximumManifestBytes = 1024 * 1024;
constexpr std::int64_t kPixelWidth = 320;
constexpr std::int64_t kPixelHeight = 180;
constexpr double kLongest = 120;
constexpr std::size_t kMaximumComponentBytes = 1024;

[[noreturn]] void invalid() {
    throw BundledCameraMotionPresetCatalogValidationError();
}

void require(bool condition) {
    if (!condition) {
        invalid();
    }
}

struct Asset {
    std::string path;
    std::int64_t byteCount = 0;
    std::string sha256;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    static Asset decode(const JSONRecordReader& reader) {
        // Braced initialisation fills the fields in declaration order, so reordering the members
        // of Asset without this list would swap values, silently where the types match.
        return {reader.string("path"), reader.int64("byteCount"), reader.string("sha256"),
                reader.int64("pixelWidth"), reader.int64("pixelHeight")};
    }
};

struct ProvenanceEntry {
    std::string id;
    std::string archiveFile;
    std::int64_t archiveByteCount = 0;
    std::string archiveSHA256;
    Asset preview;
    Asset previewMovie;
};

struct Catalog {
    std::int64_t schemaVersion = 0;
    std::vector<CameraMotionPresetDefinition> presets;
};

struct License {
    std::int64_t schemaVersion = 0;
    std::string id, source, rightsHolder, status, reference;
    std::vector<std::string> scope;
};

struct Provenance {
    std::int64_t schemaVersion = 0;
    std::string licenseReference;
    std::string sourceBundleIdentifier, sourceVersion, sourceBuild, method;
    // validateRoot() demands false; the default of true makes a record that was never filled fail.
    bool runtimePrivateArchiveParsing = true;
    std::string positionSpace, positionUnit, rotationUnit;
    std::vector<ProvenanceEntry> presets;
};

// lstat does not follow a symbolic link, so a link reports its own type and fails the later
// S_ISDIR or S_ISREG test. Empty when the path is missing or cannot be examined.
std::optional<struct stat> linkStatus(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

void validateDirectory(const fs::path& folder) {
    const auto status = linkStatus(folder);
    require(status && S_ISDIR(status->st_mode));
}

// Joins one name to a folder and confirms that the normalised result still has that folder as its
// parent. The name test comes first because a name with a separator or ".." could climb out.
fs::path directChild(std::string_view name, const fs::path& folder) {
    require(isSafeComponent(name));
    const fs::path child = (folder / name).lexically_normal();
    require(child.parent_path() == folder.lexically_normal());
    return child;
}

// "<folder>/<name>" of a relative path of exactly two components, the first a real folder.
fs::path resourceURL(std::string_view relativePath, const fs::path& folder) {
    // Splits on every slash and keeps empty pieces, so "Previews/a.png" gives two pieces, while
    // "/a.png" gives an empty first piece and "Previews//a.png" gives three; the last two are
    // refused.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relativePath.find('/', start);
        pieces.push_back(relativePath.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    require(pieces.size() == 2 && isSafeComponent(pieces[0]) && isSafeComponent(pieces[1]));
    const fs::path subfolder = directChild(pieces[0], folder);
    validateDirectory(subfolder);
    return directChild(pieces[1], subfolder);
}

JSONValue decode(std::string_view fileName, const fs::path& folder) {
    const fs::path file = directChild(fileName, folder);
    const auto status = linkStatus(file);
    // The size is known to be at least 1 before the cast, so a negative value cannot turn into a
    // huge unsigned one. An empty manifest is refused here, before any parsing.
    require(status && S_ISREG(status->st_mode) && status->st_size >= 1 &&
            static_cast<std::uint64_t>(status->st_size) <= kMaximumManifestBytes);
    return scene::LosslessJSONValueCodec::decode(
        support::readFileSafely(file, folder, kMaximumManifestBytes));
}

Catalog decodeCatalog(const JSONValue& value) {
    const JSONRecordReader reader(value);
    Catalog catalog{reader.int64("schemaVersion"), {}};
    for (const JSONValue& preset : reader.array("presets")) {
        catalog.presets.push_back(
            CameraMotionPresetDefinition::fromJSON(preset, reader.pathFor("presets")));
    }
    return catalog;
}

License decodeLicense(const JSONValue& value) {
    const JSONRecordReader reader(value);
    License license{reader.int64("schemaVersion"),
                    reader.string("id"),
                    reader.string("source"),
                    reader.string("rightsHolder"),
                    reader.string("status"),
                    reader.string("reference"),
                    {}};
    for (const JSONValue& word : reader.array("scope")) {
        license.scope.push_back(scene::decodeJSONString(word, reader.pathFor("scope")));
    }
    return license;
}

// The conversion fields sit in a nested object and are flattened into one record; the initialiser
// must follow the member order of Provenance, since neighbouring strings would swap unnoticed.
Provenance decodeProvenance(const JSONValue& value) {
    const JSONRecordReader reader(value);
    const JSONRecordReader conversion = reader.object("conversion");
    Provenance provenance{reader.int64("schemaVersion"),
                          reader.string("licenseReference"),
                          conversion.string("sourceBundleIdentifier"),
                          conversion.string("sourceVersion"),
                          conversion.string("sourceBuild"),
                          conversion.string("method"),
                          conversion.boolean("runtimePrivateArchiveParsing"),
                          conversion.string("positionSpace"),
                          conversion.string("positionUnit"),
                          conversion.string("rotationUnit"),
                          {}};
    for (const JSONValue& each : reader.array("presets")) {
        const JSONRecordReader entry(each, reader.pathFor("presets"));
        const JSONRecordReader archive = entry.object("sourceArchive");
        provenance.presets.push_back({entry.string("id"), archive.string("file"),
                                      archive.int64("byteCount"), archive.string("sha256"),
                                      Asset::decode(entry.object("preview")),
                                      Asset::decode(entry.object("previewMovie"))});
    }
    return provenance;
}

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Checks what concerns the set as a whole: versions, fixed words, matching ids and the exact
// contents of the folders. It runs before the loop in scan(), so the lookup there finds a
// provenance entry for each preset.
void validateRoot(const fs::path& folder, const Catalog& catalog, const License& license,
                  const Provenance& provenance) {
    require(catalog.schemaVersion == 1 && catalog.presets.size() == kPresetCount);
    require(license.schemaVersion == 1 && license.id == kLicenseID &&
            license.source == kLicenseSource && license.rightsHolder == kRightsHolder &&
            license.status == kLicenseStatus && license.reference == kLicenseReference);
    // Compared as sets, so the order of the words and repeats do not matter, but a missing or
    // additional word fails.
    require(std::set<std::string>(license.scope.begin(), license.scope.end()) ==
            kExpectedLicenseScope);
    require(provenance.schemaVersion == 1 && provenance.licenseReference == kLicenseReference &&
            provenance.presets.size() == kPresetCount);
    require(provenance.sourceBundleIdentifier == kSourceBundleIdentifier &&
            provenance.sourceVersion == kSourceVersion && provenance.sourceBuild == kSourceBuild &&
            provenance.method == kConversionMethod && !provenance.runtimePrivateArchiveParsing &&
            provenance.positionSpace == kPositionSpace &&
            provenance.positionUnit == kPositionUnit && provenance.rotationUnit == kRotationUnit);
    std::set<std::string> catalogIDs;
    for (const CameraMotionPresetDefinition& preset : catalog.presets) {
        catalogIDs.insert(preset.id);
    }
    std::set<std::string> provenanceIDs, previews, movies;
    for (const ProvenanceEntry& entry : provenance.presets) {
        provenanceIDs.insert(entry.id);
        previews.insert(lastComponent(entry.preview.path));
        movies.insert(lastComponent(entry.previewMovie.path));
    }
    // The lists already have kPresetCount entries, so a set of that size proves that no id
    // repeats; equal sets then pair each preset with its provenance.
    require(catalogIDs.size() == kPresetCount && provenanceIDs.size() == kPresetCount &&
            catalogIDs == provenanceIDs);
    // An exact match: a stray file beside the manifests fails the catalog just as a missing one
    // does.
    require(children(folder) == std::set<std::string>{"Movies", "Previews", "catalog.json",
                                                      "license.json", "provenance.json"});
    // Only file names are compared here; validate() later requires the "Previews/" and "Movies/"
    // prefixes, which ties each name to its folder.
    require(previews == children(directChild("Previews", folder)));
    require(movies == children(directChild("Movies", folder)));
}

// The digest is later compared as text, so just one spelling is accepted: 64 characters, no
// capitals.
bool isLowercaseDigest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: the subtraction would wrap around for a text shorter than the
    // suffix, and substr() would throw std::out_of_range.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool withinDurations(double seconds) {
    return std::isfinite(seconds) && seconds >= kMinimumClipLength && seconds <= kLongest;
}

// Checks one preset against the provenance entry of the same id, without touching the disk. Paths
// and digests must be equal in both manifests, so the file checks that follow can use the
// provenance record alone.
void validate(const CameraMotionPresetDefinition& definition, const ProvenanceEntry& evidence) {
    require(scene::SceneAnimationClipValidator::isSafeIdentifier(definition.id) &&
            definition.displayOrder >= 0 &&
            definition.displayOrder < static_cast<std::int64_t>(kPresetCount) &&
            scene::SceneDeviceValidator::isBounded(definition.nameLocalizationKey) &&
            scene::SceneDeviceValidator::isBounded(definition.descriptionLocalizationKey));
    require(definition.previewPath == evidence.preview.path &&
            startsWith(definition.previewPath, "Previews/") &&
            endsWith(definition.previewPath, ".png") &&
            definition.previewSHA256 == evidence.preview.sha256);
    require(definition.previewMoviePath == evidence.previewMovie.path &&
            startsWith(definition.previewMoviePath, "Movies/") &&
            endsWith(definition.previewMoviePath, ".mp4") &&
            definition.previewMovieSHA256 == evidence.previewMovie.sha256);
    require(definition.sourceArchiveName == evidence.archiveFile &&
            definition.sourceArchiveSHA256 == evidence.archiveSHA256);
    require(isLowercaseDigest(definition.previewSHA256) &&
            isLowercaseDigest(definition.previewMovieSHA256) &&
            isLowercaseDigest(definition.sourceArchiveSHA256));
    require(evidence.archiveByteCount >= 1 &&
            endsWith(definition.sourceArchiveName, ".keyframes") &&
            isSafeComponent(definition.sourceArchiveName));
    require(definition.keyframes.size() >= 2 && definition.keyframes.size() <= 64);
    const double motion = definition.motionDuration();
    // The motion must stay within 120 s with the transition added as well, so a motion of exactly
    // 120 s fails if the transition has any length.
    require(withinDurations(motion) &&
            withinDurations(motion + CameraMotionPresetSummary::kTransitionDuration));
    require(std::all_of(definition.keyframes.begin(), definition.keyframes.end(), isValidKeyframe));
}

// The cheap tests on type, size and declared values come before the digest, which needs the whole
// file read. The size must equal the manifest's count, not merely stay below it.
void validateFile(const fs::path& file, const Asset& asset, const std::stop_token& stop) {
    const auto status = linkStatus(file);
    require(status && S_ISREG(status->st_mode) && asset.byteCount >= 1 &&
            status->st_size == asset.byteCount);
    require(asset.pixelWidth == kPixelWidth && asset.pixelHeight == kPixelHeight &&
            isLowercaseDigest(asset.sha256));
    require(support::sha256HexOfFile(file, stop) == asset.sha256);
}

void validatePreview(const fs::path& file, const Asset& asset, const std::stop_token& stop) {
    validateFile(file, asset, stop);
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    require(extension == ".png");
    QImageReader reader(QString::fromStdString(file.string()), "png");
    // QImageReader::size() gives the dimensions without decoding the pixels, so a mismatch with
    // the manifest is found cheaply.
    require(reader.canRead() && reader.imageCount() == 1 &&
            reader.size() ==
                QSize(static_cast<int>(asset.pixelWidth), static_cast<int>(asset.pixelHeight)));
}

fs::path catalogRoot(const fs::path& resourcesRoot) {
    require(!resourcesRoot.empty());
    const fs::path root = resourcesRoot.lexically_normal();
    const fs::path folder = (root / kFolderName).lexically_normal();
    // Comparing with the parent of "root/x" evens out a trailing slash: "/app/res/" and "/app/res"
    // both yield "/app/res", whereas comparing with root itself would fail for the first.
    require(folder.parent_path() == (root / "x").lexically_normal().parent_path());
    validateDirectory(folder);
    return folder;
}

}  // namespace

// Length counts bytes, not characters, with 1024 still allowed. The backslash is refused along
// with the slash, although POSIX treats it as an ordinary character.
bool isSafeComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.size() <= kMaximumComponentBytes;
}

// One level deep, with files, folders and hidden entries alike, as bare names. The folder itself
// must not be a symbolic link; directory_iterator alone would follow one.
std::set<std::string> children(const fs::path& folder) {
    validateDirectory(folder);
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool isValidTiming(const scene::SceneMotionTiming& timing) {
    if (const scene::SceneCubicBezierTiming* curve = timing.cubicBezierCurve()) {
        const auto finite = [](double v) { return std::isfinite(v); };
        // x1 and x2 stay within 0 and 1 so that x never runs backwards along the curve and each
        // moment has one value; y may overshoot, up to 10 either way.
        return finite(curve->x1) && finite(curve->y1) && finite(curve->x2) && finite(curve->y2) &&
               curve->x1 >= 0 && curve->x1 <= 1 && curve->x2 >= 0 && curve->x2 <= 1 &&
               std::abs(curve->y1) <= 10 && std::abs(curve->y2) <= 10;
    }
    // Zero mass would mean a division by zero in the equation of motion, and zero stiffness no
    // pull to the target; zero damping is allowed, though such a spring does not settle.
    if (const scene::SceneSpringTiming* spring = timing.springParameters()) {
        return std::isfinite(spring->mass) && std::isfinite(spring->stiffness) &&
               std::isfinite(spring->damping) && std::isfinite(spring->initialVelocity) &&
               spring->mass > 0 && spring->stiffness > 0 && spring->damping >= 0;
    }
    // A timing that is neither a curve nor a spring passes without further tests.
    return true;
}

// The limits apply to every keyframe, the last one's outgoing duration included. Rotations may
// reach 1000000 degrees, so several full turns can be stated directly, such as 720 for two.
bool isValidKeyframe(const CameraMotionPresetKeyframe& keyframe) {
    const auto& p = keyframe.rigLocalPositionSceneUnits;
    const auto& r = keyframe.rigEulerDegrees;
    const std::array<double, 3> position{p.x, p.y, p.z};
    const std::array<double, 3> rotation{r.x, r.y, r.z};
    // A NaN fails every comparison below, an infinity the bounds.
    return std::all_of(position.begin(), position.end(),
                       [](double v) { return std::isfinite(v) && std::abs(v) <= 10000; }) &&
           std::all_of(rotation.begin(), rotation.end(),
                       [](double v) { return std::isfinite(v) && std::abs(v) <= 1000000; }) &&
           withinDurations(keyframe.outgoingDuration) &&
           std::isfinite(keyframe.focusDistanceSceneUnits) &&
           keyframe.focusDistanceSceneUnits >= 0.01 && keyframe.focusDistanceSceneUnits <= 10000 &&
           isValidTiming(keyframe.outgoingTiming);
}

// A failed check leaves by exception, so no partial list is returned. The stop token is tested at
// the start of each preset and passed on to the hashing; reading the manifests does not look at
// it.
std::vector<BundledCameraMotionPresetResource> scan(const fs::path& resourcesRoot,
                                                    std::stop_token stop) {
    const fs::path folder = catalogRoot(resourcesRoot);
    const Catalog catalog = decodeCatalog(decode("catalog.json", folder));
    const License license = decodeLicense(decode("license.json", folder));
    const Provenance provenance = decodeProvenance(decode("provenance.json", folder));
    validateRoot(folder, catalog, license, provenance);

    // The pointers refer into provenance.presets, which stays unchanged until the function
    // returns.
    std::map<std::string, const ProvenanceEntry*, std::less<>> evidenceByID;
    for (const ProvenanceEntry& entry : provenance.presets) {
        evidenceByID.emplace(entry.id, &entry);
    }
    std::set<std::string> seenIDs;
    std::set<std::int64_t> seenOrders;
    std::vector<BundledCameraMotionPresetResource> resources;
    for (const CameraMotionPresetDefinition& definition : catalog.presets) {
        support::throwIfCancelled(stop);
        // insert().second is false for a value already present, so a repeated id or display order
        // fails at its second appearance.
        require(seenIDs.insert(definition.id).second &&
                seenOrders.insert(definition.displayOrder).second);
        const auto evidence = evidenceByID.find(definition.id);
        require(evidence != evidenceByID.end());
        validate(definition, *evidence->second);
        const fs::path preview = resourceURL(definition.previewPath, folder);
        const fs::path movie = resourceURL(definition.previewMoviePath, folder);
        validatePreview(preview, evidence->second->preview, stop);
        validateFile(movie, evidence->second->previewMovie, stop);
        resources.push_back({definition, preview});
    }
    std::set<std::int64_t> expectedOrders;
    for (std::size_t order = 0; order < kPresetCount; ++order) {
        expectedOrders.insert(static_cast<std::int64_t>(order));
    }
    require(seenOrders == expectedOrders);
    // The manifest may list presets in any sequence; callers receive them by displayOrder.
    std::stable_sort(resources.begin(), resources.end(), [](const auto& a, const auto& b) {
        return a.definition.displayOrder != b.definition.displayOrder
                   ? a.definition.displayOrder < b.definition.displayOrder
                   : a.definition.id < b.definition.id;
    });
    return resources;
}

}  // namespace BundledCameraMotionPresetCatalogScanner

}  // namespace mirel::timeline

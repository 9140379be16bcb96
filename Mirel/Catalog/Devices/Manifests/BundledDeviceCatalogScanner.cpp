/*
 * Turns device folders on disk into validated descriptors. scan loads the routing index of a
 * catalog root and passes its published entries to loadCandidate, which reads the manifest and
 * license record, checks them against each other, then checks the model and preview files. Results
 * are grouped by device identifier so that duplicates can be dropped, and the rest is sorted for
 * the snapshot. validatedInstalledDescriptor sends a single folder through the same loadCandidate
 * without a routing index. Failures travel as exceptions, and scan is where they become warnings,
 * except for a stop.
 */
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "Mirel/Catalog/Devices/CatalogTextFolding.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceManifest.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceRoutingIndex.h"
#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::catalog::BundledDeviceCatalogScanner {

using DeviceCatalogValueValidator::require;

namespace {

// Drops the leading dot that extension() returns, so "Phone.GLB" gives "glb" and a name without an
// extension gives an empty string. The lambda takes unsigned char because std::tolower is
// undefined for negative char values.
std::string lowerExtension(const std::filesystem::path& file) {
    auto extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::filesystem::path standardized(const std::filesystem::path& path) {
    return path.lexically_normal();
}

// Compares the path text after normalization and does not resolve links. A normalized "a/b/" keeps
// its trailing separator and has no filename, so parent_path reduces it to "a/b" before the
// comparison.
bool sameFolder(const std::filesystem::path& lhs, const std::filesystem::path& rhs) {
    auto a = standardized(lhs);
    auto b = standardized(rhs);
    if (!a.has_filename())
        a = a.parent_path();
    if (!b.has_filename())
        b = b.parent_path();
    return a == b;
}

// A real directory: a symbolic link to one is refused. The trailing separator is dropped first,
// as lstat would follow a link named "link/".
bool isRealDirectory(const std::filesystem::path& folder) {
    auto path = standardized(folder);
    if (!path.has_filename())
        path = path.parent_path();
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Sort key for the catalog order: manufacturer, family, model, then identifier, each folded. The
// NUL after each field makes a shorter text sort before its extensions, so "Pro" precedes "Pro
// Max" whatever the next field holds. The raw identifier at the end separates two identifiers that
// fold to the same text.
std::string stableKey(const DeviceResourceSummary& summary) {
    std::string key;
    for (const auto* text : {&summary.manufacturer, &summary.family, &summary.model, &summary.id}) {
        key += foldedCatalogText(*text);
        key.push_back('\0');
    }
    key += summary.id;
    return key;
}

// Stores at most 100 warnings; from the 101st on only the omitted counter rises, so a badly broken
// catalog cannot grow the snapshot without limit.
void recordWarning(ValidatedBundledDeviceIndex& index, DeviceCatalogWarningCode code,
                   const std::string& folder) {
    if (index.snapshot.warnings.size() >= 100) {
        ++index.snapshot.omittedWarningCount;
        return;
    }
    // The folder name may come from the routing index unchecked, so one that is too long or not a
    // safe component is replaced by the fixed placeholder.
    const bool showable = DeviceCatalogValueValidator::isBoundedText(folder, 120) &&
                          DeviceCatalogValueValidator::isSafeComponent(folder);
    index.snapshot.warnings.push_back(
        {code, showable ? folder : std::string(kInvalidFolderName),
         code == DeviceCatalogWarningCode::invalidBundledResource
             ? "Skipped an invalid bundled device resource."
             : "Skipped bundled resources with a duplicate identifier."});
}

}  // namespace

bool isModelExtension(const std::filesystem::path& file) {
    return lowerExtension(file) == "glb";
}

bool isPreviewExtension(const std::filesystem::path& file) {
    const auto extension = lowerExtension(file);
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

std::string sha256(const std::filesystem::path& file, std::stop_token stop) {
    return "sha256:" + support::sha256HexOfFile(file, stop);
}

std::filesystem::path validatedPreviewURL(const std::filesystem::path& root,
                                          std::string_view path) {
    // Empty pieces are kept by the split, so "Resources//a.png" has three pieces with an empty one
    // in the middle, and "Resources/x/y/a.png" has four and fails the count below.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto slash = path.find('/', start);
        pieces.push_back(path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    require(pieces.size() == 3 && pieces[0] == "Resources");
    for (const auto piece : pieces)
        require(DeviceCatalogValueValidator::isSafeComponent(piece));
    // Walks down one level at a time: each directory is checked within its parent before the path
    // is extended by it, and the file is checked last.
    require(CatalogFileReader::isDirectory(root, pieces[0]));
    const auto resources = root / std::string(pieces[0]);
    require(CatalogFileReader::isDirectory(resources, pieces[1]));
    const auto folder = resources / std::string(pieces[1]);
    CatalogFileReader::checkedFileSize(folder, pieces[2], kPreviewLimit);
    const auto file = folder / std::string(pieces[2]);
    require(isPreviewExtension(file));
    return file;
}

// Checks run from cheap to expensive, and the descriptor is filled only after they have all
// passed. Any failure throws, so the caller never receives a partly checked candidate.
Candidate loadCandidate(const std::filesystem::path& folder, const std::filesystem::path& root,
                        BundledDeviceRoutingScope scope, const std::string& displayName,
                        const std::string& sourceInternalName, std::stop_token stop) {
    const auto device = standardized(folder);
    const auto folderName = device.filename().string();
    // The folder must be a direct child of root: for root "/r", "/r/phone" passes and "/r/x/phone"
    // does not, nor does "/r/x/../../phone", which normalizes to "/phone".
    require(sameFolder(device.parent_path(), root) &&
            DeviceCatalogValueValidator::isSafeComponent(folderName));
    require(CatalogFileReader::isDirectory(device.parent_path(), folderName));

    const auto manifest = BundledDeviceManifest::fromJSON(
        CatalogFileReader::readJSON(device, "DeviceManifest.json", kManifestLimit));
    // Must come before the file checks below, since it applies isSafeComponent to the model and
    // preview names that are then joined to the device path.
    manifest.validateForCatalog();
    require(manifest.model == sourceInternalName);
    BundledDeviceLicenseRecord::fromJSON(
        CatalogFileReader::readJSON(device, "license.json", kLicenseLimit))
        .validate(manifest);

    CatalogFileReader::checkedFileSize(device, manifest.modelResource.uri, kModelLimit);
    const auto modelURL = device / manifest.modelResource.uri;
    require(isModelExtension(modelURL));
    // A stop requested during the checks above takes effect here, before hashing of a model of up
    // to 2 GiB begins.
    support::throwIfCancelled(stop);
    // The digest is the expensive step: it runs after every cheap check passed.
    require(sha256(modelURL, stop) == manifest.modelResource.checksum);

    // A manifest without a preview is accepted and leaves previewURL empty, but a preview that is
    // named and fails its checks rejects the whole device.
    std::optional<std::string> previewURL;
    if (manifest.previewURI) {
        CatalogFileReader::checkedFileSize(device, *manifest.previewURI, kPreviewLimit);
        const auto preview = device / *manifest.previewURI;
        require(isPreviewExtension(preview));
        previewURL = "file://" + preview.string();
    }

    ValidatedBundledDeviceDescriptor descriptor;
    if (manifest.variants) {
        for (const auto& variant : *manifest.variants) {
            descriptor.variants.push_back({variant.id, variant.name});
        }
    }
    if (manifest.colors) {
        for (const auto& color : *manifest.colors) {
            descriptor.colors.push_back({color.id, color.name});
            if (color.color) {
                descriptor.colorValues.push_back({color.id, color.name, color.color->red,
                                                  color.color->green, color.color->blue,
                                                  color.color->alpha});
            }
        }
    }
    // validateForCatalog already ran both validators but discarded their results; they run again
    // here for the converted lists.
    descriptor.articulations =
        scene::BundledDeviceArticulationValidator::validated(manifest.articulations);
    descriptor.screenSurfaces =
        BundledDeviceScreenSurfaceValidator::validated(manifest.screenSurfaces);

    auto& summary = descriptor.summary;
    summary.id = manifest.id;
    summary.model = displayName;
    summary.manufacturer = manifest.manufacturer;
    summary.family = manifest.family;
    // The narrowing to int loses nothing, as validateForCatalog limited the year to 1800 through
    // 3000.
    if (manifest.introducedYear)
        summary.introducedYear = static_cast<int>(*manifest.introducedYear);
    summary.previewURL = previewURL;
    // The first variant in manifest order becomes the default, so reordering the manifest's list
    // changes it.
    if (!descriptor.variants.empty())
        summary.defaultVariant = descriptor.variants.front();
    summary.variants = descriptor.variants;
    summary.colors = descriptor.colors;
    for (const auto& articulation : descriptor.articulations) {
        summary.articulations.push_back({articulation.id, articulation.name, articulation.kind,
                                         articulation.minimum, articulation.maximum,
                                         articulation.defaultValue});
    }
    descriptor.modelURL = modelURL;
    descriptor.modelAssetID = manifest.modelAssetID;
    descriptor.intrinsicShadowOpacity = manifest.intrinsicShadowOpacity;
    descriptor.routingScope = scope;
    return {folderName, std::move(descriptor)};
}

// Reads the manifest once for the identifier and model name, then lets loadCandidate read and
// check everything. With no routing entry to supply names, the manifest's own model serves as both
// display name and expected source name.
ValidatedBundledDeviceDescriptor validatedInstalledDescriptor(
    const std::string& deviceID, const std::filesystem::path& directory, std::stop_token stop) {
    auto folder = standardized(directory);
    if (!folder.has_filename())
        folder = folder.parent_path();
    const auto manifest = BundledDeviceManifest::fromJSON(
        CatalogFileReader::readJSON(folder, "DeviceManifest.json", kManifestLimit));
    require(manifest.id == deviceID);
    // rfind with position 0 can match only at the start, which makes this a prefix test:
    // "mirel.template-dependency.x" gets the dashboard scope, any other identifier the device
    // scene scope.
    const auto scope = deviceID.rfind("mirel.template-dependency.", 0) == 0
                           ? BundledDeviceRoutingScope::dashboardTemplate
                           : BundledDeviceRoutingScope::deviceScene;
    auto candidate =
        loadCandidate(folder, folder.parent_path(), scope, manifest.model, manifest.model, stop);
    // loadCandidate read the manifest file a second time, so the identifier is compared again on
    // the data that is actually returned.
    require(candidate.descriptor.summary.id == deviceID);
    // Returning a member of a local does not move by itself, hence the explicit std::move.
    return std::move(candidate.descriptor);
}

ValidatedBundledDeviceIndex scan(const std::filesystem::path& root, std::stop_token stop) {
    require(isRealDirectory(root));
    const auto routing = BundledDeviceCatalogRoutingIndexLoader::load(root);
    ValidatedBundledDeviceIndex index;
    // Candidates are collected first and judged later, because a duplicate may turn up at any
    // later entry. Keys are the manifest identifiers.
    std::map<std::string, std::vector<Candidate>> groups;
    for (const auto& entry : routing.entries) {
        if (!entry.isPublished)
            continue;
        support::throwIfCancelled(stop);
        try {
            require(DeviceCatalogValueValidator::isSafeComponent(entry.folder));
            auto candidate = loadCandidate(root / entry.folder, root, entry.scope,
                                           entry.displayName, entry.sourceInternalName, stop);
            require(candidate.descriptor.summary.id == entry.deviceID);
            groups[candidate.descriptor.summary.id].push_back(std::move(candidate));
        } catch (const support::OperationCancelled&) {
            // A stop has to end the scan, so it is caught ahead of the general handler and does
            // not count as an invalid device.
            throw;
        } catch (const std::exception&) {
            recordWarning(index, DeviceCatalogWarningCode::invalidBundledResource, entry.folder);
        }
    }
    std::vector<ValidatedBundledDeviceDescriptor> kept;
    // An identifier claimed by several folders keeps none of them. If folders "b" and "a" share
    // one, both are dropped and a single warning names "a"; taking the smallest name keeps the
    // warning independent of routing order.
    for (auto& [id, group] : groups) {
        if (group.size() == 1) {
            kept.push_back(std::move(group.front().descriptor));
            continue;
        }
        std::string smallest = group.front().folderName;
        for (const auto& candidate : group)
            smallest = std::min(smallest, candidate.folderName);
        recordWarning(index, DeviceCatalogWarningCode::duplicateResourceID, smallest);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& lhs, const auto& rhs) {
        return stableKey(lhs.summary) < stableKey(rhs.summary);
    });
    for (auto& descriptor : kept) {
        // The summary is copied before the next statement moves the descriptor away; in the
        // opposite order the snapshot would receive a moved-from summary.
        index.snapshot.resources.push_back(descriptor.summary);
        index.descriptors.emplace(descriptor.summary.id, std::move(descriptor));
    }
    return index;
}

}  // namespace mirel::catalog::BundledDeviceCatalogScanner

/*
 * Answers device, scene resource and template queries from one catalog snapshot that the loaders
 * obtain through catalog(). Each loader works on its own copy, so the mutex guards just the cached
 * snapshot and its time stamp, and no lock is held while items are checked. Device and scene paths
 * turn an item's preview path into a service URL first and swap in a local file when a preview
 * folder applies. Inconsistent metadata ends in integrity(), while an unknown identifier gives an
 * empty optional. Loading a template descriptor goes on to the disk: the payload is hashed,
 * compared with the catalog's checksum and decoded before it is described.
 */
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "Mirel/Catalog/Devices/BundledCatalogCensus.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/BundledDeviceSceneResourceScanner.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {
namespace {

constexpr auto kReuse = std::chrono::seconds(15);

// Being noreturn, a call ends the path it stands on, so code after a failed check may dereference
// what the check demanded without a return of its own.
[[noreturn]] void integrity() {
    throw BundledDeviceCatalogFailures::integrity();
}

// The "file://" URL of a shipped preview file (its path is an absolute, standardised path).
std::string localPreviewURL(const std::filesystem::path& file) {
    return "file://" + file.lexically_normal().string();
}

// "mirel-resource-preview:<path>#<release>"; a path that cannot be a URL's path fails.
std::string previewURL(const ResourceCatalogItem& item) {
    // A "#" is refused in both parts because the first one separates path from release. A "?" is
    // refused in the path alone, since after the "#" it would belong to the fragment. Path
    // "previews/a.png" with release "1.2.0" gives "mirel-resource-preview:previews/a.png#1.2.0".
    if (!item.previewURL || item.previewURL->empty() ||
        item.previewURL->find_first_of("# ?\t\r\n") != std::string::npos ||
        support::containsControlOrFormatCharacter(*item.previewURL) ||
        item.releaseVersion.find_first_of("# \t\r\n") != std::string::npos ||
        support::containsControlOrFormatCharacter(item.releaseVersion)) {
        integrity();
    }
    return "mirel-resource-preview:" + *item.previewURL + "#" + item.releaseVersion;
}

// A catalog that ships with its previews names files inside `previewRoot`: cards read those files
// directly, since no service serves them. A file that is missing or unsafe leaves the service URL.
std::string previewLocation(const ResourceCatalogItem& item,
                            const std::optional<std::filesystem::path>& previewRoot) {
    // Built before the root is looked at and outside the try, so a malformed path or release is an
    // integrity failure even for a local catalog. It also guarantees that item.previewURL holds a
    // value when it is dereferenced below.
    std::string served = previewURL(item);
    if (!previewRoot)
        return served;
    try {
        return localPreviewURL(
            BundledDeviceCatalogScanner::validatedPreviewURL(*previewRoot, *item.previewURL));
    } catch (const std::exception&) {
        return served;
    }
}

// Takes a copy, so loadDeviceResource can compare two descriptions of one device on everything but
// the preview while the originals keep theirs.
DeviceResourceSummary withoutPreview(DeviceResourceSummary summary) {
    summary.previewURL.reset();
    return summary;
}

// Gathers the descriptors of all items whatever their role, so a scene resource may refer to a
// device that another item describes. An ID listed by several items is held once.
std::set<std::string> knownDeviceIDs(const ResourceCatalogSnapshot& catalog) {
    std::set<std::string> ids;
    for (const auto& item : catalog.items) {
        for (const auto& descriptor : item.catalogMetadata.deviceDescriptors) {
            ids.insert(descriptor.id);
        }
    }
    return ids;
}

struct HashedDocument {
    std::string bytes;
    std::string sha256Hex;
};

// Reads a document inside `root` once, through one descriptor, hashing it block by block (1 MiB)
// as it is read, so the bytes whose digest is compared are the very bytes decoded. A requested
// stop is noticed before each block. Refusals and read errors throw SafeFileReadFailure.
HashedDocument readHashedDocument(const std::filesystem::path& file,
                                  const std::filesystem::path& root, std::uint64_t maximumBytes,
                                  std::stop_token stop) {
    using support::SafeFileReadFailure;
    constexpr std::size_t kBlockSize = 1'048'576;
    const auto descriptor = support::openFileSafely(file, root);
    struct stat status {};
    // The size is asked of the open descriptor rather than the path, so it belongs to the file
    // that is then read even if the path is replaced meanwhile.
    if (::fstat(descriptor.get(), &status) != 0)
        throw SafeFileReadFailure(SafeFileReadFailure::Reason::unreadable, file, errno);
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > maximumBytes)
        throw SafeFileReadFailure(SafeFileReadFailure::Reason::tooLarge, file);

    HashedDocument document;
    // The size has passed the limit by now, so this reservation cannot exceed maximumBytes.
    document.bytes.reserve(static_cast<std::size_t>(status.st_size));
    support::SHA256Hasher hasher;
    std::vector<char> block(kBlockSize);
    for (;;) {
        support::throwIfCancelled(stop);
        // Consulted once per block, ahead of the real read; a non-zero result is reported as if
        // read had failed with that errno.
        if (const int injected =
                support::FileOperationFaultInjector::consult(support::FileOperationStep::read)) {
            throw SafeFileReadFailure(SafeFileReadFailure::Reason::unreadable, file, injected);
        }
        std::size_t filled = 0;
        // read may return fewer bytes than asked for before the end of the file. Filling the block
        // completely is what lets the outer loop take a short block as the end.
        while (filled < block.size()) {
            const ssize_t count =
                ::read(descriptor.get(), block.data() + filled, block.size() - filled);
            if (count < 0) {
                // An interrupted read transferred nothing, so filled is still right and the same
                // read is repeated.
                if (errno == EINTR)
                    continue;
                throw SafeFileReadFailure(SafeFileReadFailure::Reason::unreadable, file, errno);
            }
            if (count == 0)
                break;
            filled += static_cast<std::size_t>(count);
        }
        // A file that grows while it is read is refused like one that was too large at once.
        if (document.bytes.size() + filled > maximumBytes)
            throw SafeFileReadFailure(SafeFileReadFailure::Reason::tooLarge, file);
        const std::string_view piece(block.data(), filled);
        hasher.update(piece);
        document.bytes.append(piece);
        // A 2.5 MiB file ends in its third, half-filled block. A file of exactly 1 MiB needs a
        // second pass that reads zero bytes, which leaves both digest and content unchanged.
        if (filled < block.size())
            break;
    }
    document.sha256Hex = hasher.finalizeHex();
    return document;
}

}  // namespace

const std::size_t ServerResourceCatalogProvider::kExpectedStandaloneDevices =
    BundledCatalogCensus::kStandaloneDevices;
const std::size_t ServerResourceCatalogProvider::kExpectedTemplates =
    BundledCatalogCensus::kTemplates;

// The catalog source is kept by reference, so it must outlive this provider.
ServerResourceCatalogProvider::ServerResourceCatalogProvider(
    ResourceCatalogRefreshing& resourceAccess, Options options)
    : resourceAccess_(resourceAccess), options_(std::move(options)) {
    // Filled in once here because catalog() calls the clock without a check, and calling an empty
    // std::function throws.
    if (!options_.clock)
        options_.clock = [] { return std::chrono::steady_clock::now(); };
}

ResourceCatalogSnapshot ServerResourceCatalogProvider::catalog(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        // The comparison is strict: an entry 14.9 seconds old is reused, one of exactly 15 seconds
        // is fetched again. The clock runs while the mutex is held, so a supplied clock must not
        // call back into this provider.
        if (cachedCatalog_ && cachedAt_ && options_.clock() - *cachedAt_ < kReuse) {
            return *cachedCatalog_;
        }
    }
    // The fetch runs outside the lock; two callers that both find the cache expired both fetch
    // and the later one wins the cache.
    auto fetched = resourceAccess_.refreshResourceAccessCatalog(stop);
    // A fetch that throws never gets here, so the old entry and its time stay as they were and the
    // next call tries again.
    std::lock_guard lock(mutex_);
    cachedCatalog_ = fetched;
    // The age counts from the end of the fetch, so a slow fetch does not use up part of the reuse
    // period.
    cachedAt_ = options_.clock();
    return fetched;
}

DeviceResourceCatalogSnapshot ServerResourceCatalogProvider::loadDeviceResources(
    std::stop_token stop) {
    const auto snapshot = catalog(stop);
    DeviceResourceCatalogSnapshot result;
    std::set<std::string> ids;
    for (const auto& item : snapshot.items) {
        if (item.role != ResourceAccessRole::standaloneDevice)
            continue;
        const auto& descriptors = item.catalogMetadata.deviceDescriptors;
        // The first descriptor must be the item's own device; later ones are not used in this
        // listing. The emptiness test has to come first, since front() on an empty vector is
        // undefined.
        if (descriptors.empty() || descriptors.front().id != item.resourceCode)
            integrity();
        auto summary = descriptors.front();
        summary.previewURL = previewLocation(item, previewRoot(snapshot));
        result.resources.push_back(std::move(summary));
    }
    // The exact count here and the duplicate test below together mean that the listing holds the
    // expected number of distinct devices.
    if (result.resources.size() != kExpectedStandaloneDevices)
        integrity();
    for (const auto& summary : result.resources) {
        // Runs after the preview was replaced, so the validator judges the summary as it will be
        // handed out.
        if (!DeviceCatalogContractValidator::isSafe(summary) || !ids.insert(summary.id).second) {
            integrity();
        }
    }
    result.isServiceUnavailable = snapshot.isShippedFallback;
    return result;
}

std::optional<DeviceResourceSummary> ServerResourceCatalogProvider::loadDeviceResource(
    const std::string& deviceID, std::stop_token stop) {
    // A refused identifier returns before catalog(), so it cannot cause a fetch.
    if (!DeviceCatalogValueValidator::isSafeComponent(deviceID))
        return std::nullopt;
    const auto snapshot = catalog(stop);
    std::optional<DeviceResourceSummary> found;
    std::optional<std::string> ownPreview;
    for (const auto& item : snapshot.items) {
        const auto& descriptors = item.catalogMetadata.deviceDescriptors;
        const auto match = std::find_if(descriptors.begin(), descriptors.end(),
                                        [&](const auto& d) { return d.id == deviceID; });
        if (match == descriptors.end())
            continue;
        // Several items may describe the same device, for instance its own item and a composition
        // that uses it. They must agree on everything except the preview, which is why the loop
        // does not stop at the first match.
        if (found && withoutPreview(*found) != withoutPreview(*match))
            integrity();
        if (!found)
            found = *match;
        if (item.resourceCode == deviceID)
            ownPreview = previewLocation(item, previewRoot(snapshot));
    }
    if (!found)
        return std::nullopt;
    // Replaces whatever preview the descriptor carried. If no item has the device's ID as its
    // resource code, the summary leaves without a preview.
    found->previewURL = ownPreview;
    return found;
}

const std::optional<std::filesystem::path>& ServerResourceCatalogProvider::previewRoot(
    const ResourceCatalogSnapshot& snapshot) const {
    // A configured previewRoot wins even for the shipped catalog; shippedPreviewRoot steps in when
    // the snapshot is the fallback and no previewRoot is set. Both branches name members of
    // options_, so the returned reference lives as long as the provider.
    return snapshot.isShippedFallback && !options_.previewRoot ? options_.shippedPreviewRoot
                                                               : options_.previewRoot;
}

std::optional<DeviceSceneResource> ServerResourceCatalogProvider::sceneResource(
    const ResourceCatalogItem& item, const std::set<std::string>& knownDeviceIDs,
    const std::optional<std::filesystem::path>& previewRoot, std::stop_token stop) const {
    // An item without scene metadata is an ordinary case and gives nothing; metadata that is
    // present but unusable throws instead.
    if (!item.catalogMetadata.sceneResource)
        return std::nullopt;
    const auto preview = previewURL(item);
    const auto record = SceneResourceEntryRecord::fromJSON(*item.catalogMetadata.sceneResource);
    auto resource =
        BundledDeviceSceneResourceScanner::resource(record, preview, knownDeviceIDs, stop);
    // The preview a local catalog ships must be the very file its checksum names; cards read
    // that file.
    if (previewRoot) {
        // Stricter than previewLocation, which falls back to the service URL: here a missing or
        // differing file fails the resource. Handlers are tried in order, so cancellation and
        // project failures must stand before the general one to pass through unchanged.
        try {
            const auto file =
                BundledDeviceCatalogScanner::validatedPreviewURL(*previewRoot, record.previewPath);
            if (BundledDeviceCatalogScanner::sha256(file, stop) != record.previewChecksum) {
                integrity();
            }
            resource.previewURL = localPreviewURL(file);
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (const scene::ProjectOperationFailure&) {
            throw;
        } catch (const std::exception&) {
            integrity();
        }
    }
    return resource;
}

std::optional<repository::DeviceProjectCreationSeed>
ServerResourceCatalogProvider::loadDeviceProjectCreationSeed(const std::string& deviceID,
                                                             std::stop_token stop) {
    const auto snapshot = catalog(stop);
    for (const auto& item : snapshot.items) {
        // The first standalone item with this code decides: if it has no scene resource the answer
        // is empty, and later items are not searched.
        if (item.role != ResourceAccessRole::standaloneDevice || item.resourceCode != deviceID) {
            continue;
        }
        const auto resource =
            sceneResource(item, knownDeviceIDs(snapshot), previewRoot(snapshot), stop);
        if (!resource)
            return std::nullopt;
        return resource->creationSeed;
    }
    return std::nullopt;
}

DeviceSceneResourceCatalogSnapshot ServerResourceCatalogProvider::loadDeviceSceneResources(
    std::stop_token stop) {
    const auto snapshot = catalog(stop);
    const auto known = knownDeviceIDs(snapshot);
    DeviceSceneResourceCatalogSnapshot result;
    for (const auto& item : snapshot.items) {
        // A conversion that throws ends the whole listing, so callers get the full set or a
        // failure, not a shortened list.
        if (auto resource = sceneResource(item, known, previewRoot(snapshot), stop)) {
            result.resources.push_back(std::move(*resource));
        }
    }
    if (!DeviceSceneResourceContractValidator::isComplete(result.resources))
        integrity();
    return result;
}

std::optional<DeviceSceneResource> ServerResourceCatalogProvider::loadDeviceSceneResource(
    const std::string& resourceID, std::stop_token stop) {
    if (!DeviceCatalogValueValidator::isSafeComponent(resourceID))
        return std::nullopt;
    const auto snapshot = catalog(stop);
    const auto known = knownDeviceIDs(snapshot);
    for (const auto& item : snapshot.items) {
        // Items are converted in catalog order until one has the wanted ID, because the match is
        // on the converted resource's ID and not on the item's code. Items after the match are not
        // converted.
        auto resource = sceneResource(item, known, previewRoot(snapshot), stop);
        if (resource && resource->id == resourceID)
            return resource;
    }
    return std::nullopt;
}

ResourceTemplateSummary ServerResourceCatalogProvider::templateSummary(
    const ResourceCatalogItem& item) const {
    const auto& metadata = item.catalogMetadata.templateMetadata;
    if (!metadata || metadata->id != item.resourceCode || !item.previewURL)
        integrity();
    return {metadata->id,
            metadata->name,
            metadata->localizedName,
            metadata->source,
            metadata->packID,
            metadata->packVersion,
            metadata->licenseReference,
            item.resourceCode + "@" + item.releaseVersion,
            *item.previewURL};
}

ResourceTemplateListing ServerResourceCatalogProvider::templates(std::stop_token stop) {
    try {
        const auto snapshot = catalog(stop);
        ResourceTemplateListing listing;
        std::set<std::string> ids;
        for (const auto& item : snapshot.items) {
            if (item.role != ResourceAccessRole::templateResource)
                continue;
            listing.items.push_back(templateSummary(item));
            if (!ids.insert(listing.items.back().id).second)
                integrity();
        }
        if (listing.items.size() != kExpectedTemplates)
            integrity();
        return listing;
    } catch (const support::OperationCancelled&) {
        // Must precede the catch-all, which would otherwise report a requested stop as an
        // unavailable catalog.
        throw;
    } catch (...) {
        // The partly filled listing is dropped, so the gallery sees all the expected templates or
        // none.
        return {{}, {"template_catalog_unavailable"}};
    }
}

std::optional<repository::BundledProjectTemplateDescriptor>
ServerResourceCatalogProvider::loadProjectTemplateDescriptor(const std::string& templateID,
                                                             std::stop_token stop) {
    if (!DeviceCatalogValueValidator::isSafeComponent(templateID))
        return std::nullopt;
    const auto snapshot = catalog(stop);
    const auto item =
        std::find_if(snapshot.items.begin(), snapshot.items.end(), [&](const auto& i) {
            return i.role == ResourceAccessRole::templateResource && i.resourceCode == templateID;
        });
    if (item == snapshot.items.end() || !item->catalogMetadata.templateMetadata) {
        return std::nullopt;
    }
    if (!options_.templates)
        return std::nullopt;
    const auto payload =
        options_.templates->templatePayloadDirectory(item->resourceCode, item->releaseVersion);
    // No directory for this code and release means that the template is not installed, which is an
    // empty answer and not a failure.
    if (!payload)
        return std::nullopt;
    // The catalog may write the checksum with or without the seven-character prefix: "sha256:ab12"
    // and "ab12" both leave "ab12". The comparison below is by exact text, so the letter case of
    // the hex digits counts.
    std::string expected = item->catalogMetadata.templateMetadata->templateChecksum;
    if (expected.rfind("sha256:", 0) == 0)
        expected.erase(0, 7);

    // Read errors pass through as they are: only a digest that does not match is the catalog's
    // integrity failure.
    const auto document =
        readHashedDocument(*payload / "project.json", *payload,
                           scene::SceneDocumentCodec::kMaximumDocumentBytes, stop);
    if (document.sha256Hex != expected)
        integrity();
    // The decoded document is discarded; the call is made for the exception it throws on content
    // that is no valid template project. Coming after the digest test, it sees just the bytes the
    // catalog vouches for.
    scene::SceneDocumentCodec().decode(document.bytes,
                                       scene::SceneDocumentCodec::IdentityContext::templateProject);
    // Brings in the ID and preview checks of templateSummary, so a mismatch there still fails
    // after a good payload. The descriptor carries the checksum without its prefix.
    const auto summary = templateSummary(*item);
    return repository::BundledProjectTemplateDescriptor{
        {summary.id, summary.packID, summary.packVersion}, *payload, expected};
}

}  // namespace mirel::catalog

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"
#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"
#include "Mirel/Repository/Creation/BundledProjectTemplateDescriptor.h"

namespace mirel::catalog {

// A template as the dashboard's gallery lists it, with where its preview comes from.
struct ResourceTemplateSummary {
    std::string id;
    std::string name;
    std::optional<std::string> localizedName;
    std::string source;
    std::string packID;
    std::string packVersion;
    std::string licenseReference;
    // The preview reference: from the resource catalog, "<code>@<release>", relative path.
    std::string previewIdentifier;
    std::string previewRelativePath;

    friend bool operator==(const ResourceTemplateSummary&,
                           const ResourceTemplateSummary&) = default;
};

struct ResourceTemplateListing {
    std::vector<ResourceTemplateSummary> items;
    // "template_catalog_unavailable" when the catalog could not be served.
    std::vector<std::string> warnings;
};

// Serves the resource catalog (devices, scene resources, templates) to the catalog use cases
// and the dashboard: every item is validated before it is handed out, any inconsistency is the
// catalog's integrity failure, previews become "mirel-resource-preview:" URLs, and a fetched
// catalog is reused for 15 seconds. Public calls are serialised apart from the fetch.
class ServerResourceCatalogProvider final : public DeviceResourceCatalogProviding,
                                            public DeviceResourceDescriptorProviding,
                                            public DeviceProjectCreationSeedProviding,
                                            public DeviceSceneResourceCatalogProviding,
                                            public DeviceSceneResourceDescriptorProviding {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        // Where installed (or bundled) template payloads are found; none: no templates.
        std::shared_ptr<const InstalledResourceLocating> templates;
        // The folder scene-resource preview paths resolve in: each entry's preview checksum is
        // compared with that file. None: previews are not local (served catalog).
        std::optional<std::filesystem::path> previewRoot;
        Clock clock;
        // Where the previews of the shipped catalog are, used when that catalog stands in for
        // a service that could not list its own. None: no local previews then either.
        std::optional<std::filesystem::path> shippedPreviewRoot = std::nullopt;
    };

    ServerResourceCatalogProvider(ResourceCatalogRefreshing& resourceAccess, Options options);

    DeviceResourceCatalogSnapshot loadDeviceResources(std::stop_token stop) override;
    std::optional<DeviceResourceSummary> loadDeviceResource(const std::string& deviceID,
                                                            std::stop_token stop) override;
    std::optional<repository::DeviceProjectCreationSeed> loadDeviceProjectCreationSeed(
        const std::string& deviceID, std::stop_token stop) override;
    DeviceSceneResourceCatalogSnapshot loadDeviceSceneResources(std::stop_token stop) override;
    std::optional<DeviceSceneResource> loadDeviceSceneResource(const std::string& resourceID,
                                                               std::stop_token stop) override;
    // Never fails except by cancellation: an unusable catalog gives no templates and the
    // "template_catalog_unavailable" warning.
    ResourceTemplateListing templates(std::stop_token stop);
    // Nothing for an unsafe identifier, an unknown or uninstalled template. The payload's
    // "project.json" is read once and hashed in 1 MiB blocks, checking `stop` before each; the
    // bytes whose digest matched are the bytes decoded. Read failures throw
    // support::SafeFileReadFailure as they are; a digest that does not match is the integrity
    // failure; decoding failures pass through.
    std::optional<repository::BundledProjectTemplateDescriptor> loadProjectTemplateDescriptor(
        const std::string& templateID, std::stop_token stop);

    // Integrity constants of the catalog the build expects.
    static const std::size_t kExpectedStandaloneDevices;
    static const std::size_t kExpectedTemplates;

private:
    ResourceCatalogSnapshot catalog(std::stop_token stop);
    // The folder the snapshot's previews are read from, if they are local files.
    const std::optional<std::filesystem::path>& previewRoot(
        const ResourceCatalogSnapshot& snapshot) const;
    std::optional<DeviceSceneResource> sceneResource(
        const ResourceCatalogItem& item, const std::set<std::string>& knownDeviceIDs,
        const std::optional<std::filesystem::path>& previewRoot, std::stop_token stop) const;
    ResourceTemplateSummary templateSummary(const ResourceCatalogItem& item) const;

    ResourceCatalogRefreshing& resourceAccess_;
    Options options_;
    std::mutex mutex_;
    std::optional<ResourceCatalogSnapshot> cachedCatalog_;
    std::optional<std::chrono::steady_clock::time_point> cachedAt_;
};

}  // namespace mirel::catalog

#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Mirel/Catalog/Common/CatalogOutcome.h"
#include "Mirel/Catalog/Common/SharedTask.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceRoutingIndex.h"
#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptorProviding.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::catalog {

// The validated descriptor of one device on demand. The routing index loads once and each
// shipped device validates once per index, shared by concurrent callers; outcomes (failures
// too) stay. A device the user installed from a download wins over the shipped one; its
// validated copy is remembered by the identity of its files (device, inode, size, modification
// time) and validated again only when one of them changes.
class BundledDeviceCatalogFastIndex final : public ValidatedBundledDeviceDescriptorProviding {
public:
    // `root` absent: no shipped catalog (every shipped lookup fails as broken). `installed`
    // may be null: no downloaded devices.
    BundledDeviceCatalogFastIndex(std::optional<std::filesystem::path> root,
                                  std::shared_ptr<const InstalledResourceLocating> installed);
    // The process-wide index of the installed application; the composition root hands it the
    // user's installed downloads.
    static BundledDeviceCatalogFastIndex& shared();
    // Where downloaded devices are found from now on (null: none); forgets remembered copies.
    void setInstalledResources(std::shared_ptr<const InstalledResourceLocating> installed);

    std::optional<ValidatedBundledDeviceDescriptor> validatedDescriptor(
        const std::string& deviceID, std::stop_token stop) override;

private:
    using RoutingOutcome = CatalogOutcome<std::shared_ptr<const BundledDeviceRoutingIndex>>;
    using DescriptorOutcome =
        CatalogOutcome<std::shared_ptr<const ValidatedBundledDeviceDescriptor>>;

    struct InstalledCopy {
        std::filesystem::path directory;
        std::vector<std::optional<support::SafeFileStatus>> fileIdentities;
        std::shared_ptr<const ValidatedBundledDeviceDescriptor> descriptor;
    };

    std::optional<ValidatedBundledDeviceDescriptor> installedDescriptor(
        const std::string& deviceID, const InstalledResourcePayload& payload, std::stop_token stop);
    std::shared_ptr<const BundledDeviceRoutingIndex> routingIndex(std::stop_token stop);

    std::optional<std::filesystem::path> root_;
    std::shared_ptr<const InstalledResourceLocating> installed_;
    std::mutex mutex_;
    std::optional<RoutingOutcome> cachedRoutingResult_;
    std::shared_ptr<SharedTask<RoutingOutcome>> routingTask_;
    std::map<std::string, DescriptorOutcome> cachedDescriptors_;
    std::map<std::string, std::shared_ptr<SharedTask<DescriptorOutcome>>> descriptorTasks_;
    std::map<std::string, InstalledCopy> installedCopies_;
};

}  // namespace mirel::catalog

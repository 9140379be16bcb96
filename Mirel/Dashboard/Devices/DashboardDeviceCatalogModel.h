#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceCatalogWarning.h"
#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Creation/DescribeDeviceProjectCreationUseCase.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"

namespace mirel::catalog {
class ListDeviceResourcesUseCase;
class ListDeviceSceneResourcesUseCase;
class DeviceResourceDescribing;
}  // namespace mirel::catalog

namespace mirel::dashboard {

// The dashboard's model of the device catalog: the devices and compositions the device library
// and the home page list, the devices recent projects were made with, and the step in which a new
// project made from a device or a composition is named (with what a device's project would start
// with). Main thread only; catalog calls run on worker threads and their results are published
// only while the load (or creation) that asked for them is still the newest. Every property
// notifies only when its value changes.
class DashboardDeviceCatalogModel : public QObject {
    Q_OBJECT

public:
    static constexpr int kListLimit = 100;

    struct Phase {
        enum class Kind { failed, idle, loading, loaded };
        Kind kind = Kind::idle;
        // Meaningful only when failed.
        scene::ProjectOperationFailure::Code failureCode =
            scene::ProjectOperationFailure::Code::resourceUnavailable;

        friend bool operator==(const Phase& lhs, const Phase& rhs) {
            return lhs.kind == rhs.kind &&
                   (lhs.kind != Kind::failed || lhs.failureCode == rhs.failureCode);
        }
    };

    // The use cases the model runs; they must outlive the model and its work.
    struct Services {
        const catalog::ListDeviceResourcesUseCase& listDevices;
        const catalog::DeviceResourceDescribing& describeDevices;
        const catalog::ListDeviceSceneResourcesUseCase& listCompositions;
        const DescribeDeviceProjectCreationUseCase& describeCreation;
    };

    explicit DashboardDeviceCatalogModel(Services services, QObject* parent = nullptr);
    ~DashboardDeviceCatalogModel() override;

    const Phase& phase() const { return phase_; }
    const std::vector<catalog::DeviceResourceSummary>& devices() const { return devices_; }
    const std::map<std::string, catalog::DeviceResourceSummary>& projectDevicesByID() const {
        return projectDevicesByID_;
    }
    const std::vector<catalog::DeviceSceneResourceSummary>& compositions() const {
        return compositions_;
    }
    const std::vector<std::string>& families() const { return families_; }
    const std::vector<catalog::DeviceCatalogWarning>& warnings() const { return warnings_; }
    std::int64_t omittedWarningCount() const { return omittedWarningCount_; }
    // The service could not list its devices, so the shipped ones are shown (devicesChanged).
    bool isServiceUnavailable() const { return isServiceUnavailable_; }
    const std::optional<catalog::DeviceResourceSummary>& pendingCreationDevice() const {
        return pendingCreationDevice_;
    }
    const std::optional<catalog::DeviceSceneResourceSummary>& pendingCreationComposition() const {
        return pendingCreationComposition_;
    }
    const std::optional<DescribeDeviceProjectCreationResult>& pendingCreationSummary() const {
        return pendingCreationSummary_;
    }
    bool creationSummaryIsLoading() const { return creationSummaryIsLoading_; }
    // Watched by the dashboard, which shows the device library whenever it changes.
    std::int64_t catalogPresentationRequest() const { return catalogPresentationRequest_; }

    // Lists the devices and compositions again; the newest load wins.
    void reload();
    // A listed or described device; none for an unusable identifier.
    std::optional<catalog::DeviceResourceSummary> device(
        const std::optional<std::string>& deviceID) const;
    // Describes the recent projects' devices that are not known yet, at most 100 per call.
    void describeProjectDevices(const std::vector<std::optional<std::string>>& deviceIDs);
    // Starts naming a project made from the device and works out what it would start with.
    void requestCreation(const catalog::DeviceResourceSummary& device);
    // Starts naming a project made from a composition; other kinds are ignored.
    void requestCreation(const catalog::DeviceSceneResourceSummary& composition);
    void dismissCreation();

Q_SIGNALS:
    void phaseChanged();
    void devicesChanged();
    void projectDevicesByIDChanged();
    void compositionsChanged();
    void familiesChanged();
    void warningsChanged();
    void pendingCreationChanged();
    void catalogPresentationRequestChanged();

private:
    struct LoadResult;

    void finishLoad(std::uint64_t generation, const std::stop_token& stop,
                    std::shared_ptr<LoadResult> result, std::exception_ptr failure);
    void setPhase(Phase phase);
    void setPendingCreation(std::optional<catalog::DeviceSceneResourceSummary> composition,
                            std::optional<catalog::DeviceResourceSummary> device,
                            std::optional<DescribeDeviceProjectCreationResult> summary,
                            bool isLoading);

    Services services_;
    Phase phase_;
    std::vector<catalog::DeviceResourceSummary> devices_;
    std::map<std::string, catalog::DeviceResourceSummary> projectDevicesByID_;
    std::vector<catalog::DeviceSceneResourceSummary> compositions_;
    std::vector<std::string> families_;
    std::vector<catalog::DeviceCatalogWarning> warnings_;
    std::int64_t omittedWarningCount_ = 0;
    bool isServiceUnavailable_ = false;
    std::optional<catalog::DeviceResourceSummary> pendingCreationDevice_;
    std::optional<catalog::DeviceSceneResourceSummary> pendingCreationComposition_;
    std::optional<DescribeDeviceProjectCreationResult> pendingCreationSummary_;
    bool creationSummaryIsLoading_ = false;
    std::int64_t catalogPresentationRequest_ = 0;

    std::optional<std::stop_source> loadTask_;
    std::optional<std::stop_source> creationSummaryTask_;
    std::optional<std::stop_source> describedDeviceTask_;
    std::uint64_t generation_ = 0;
    std::uint64_t creationSummaryGeneration_ = 0;
    // Last: destroyed first, so that no worker still reaches the catalogs.
    support::BackgroundWorkGroup backgroundWork_;
};

}  // namespace mirel::dashboard

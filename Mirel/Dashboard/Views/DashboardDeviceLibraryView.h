#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "Mirel/Dashboard/Views/DashboardPage.h"

namespace mirel::dashboard {

// The device library's filters, in the order of the filter bar.
enum class DashboardDeviceFilter {
    all,
    apple,
    samsung,
    google,
    phones,
    tablets,
    computers,
    wearables,
    compositions
};

inline constexpr std::array<DashboardDeviceFilter, 9> kDashboardDeviceFilters{
    DashboardDeviceFilter::all,         DashboardDeviceFilter::apple,
    DashboardDeviceFilter::samsung,     DashboardDeviceFilter::google,
    DashboardDeviceFilter::phones,      DashboardDeviceFilter::tablets,
    DashboardDeviceFilter::computers,   DashboardDeviceFilter::wearables,
    DashboardDeviceFilter::compositions};

// The raw value ("all", "apple", ...).
std::string_view toString(DashboardDeviceFilter filter);
// The devices a filter keeps, in catalog order (none for compositions).
std::vector<catalog::DeviceResourceSummary> filteredDevices(
    DashboardDeviceFilter filter, const std::vector<catalog::DeviceResourceSummary>& devices);
// Whether a filter shows the compositions (all and compositions).
bool showsCompositions(DashboardDeviceFilter filter);

// The devices page: a bar of filter pills over a grid of device and composition cards, with the
// loading, failure and no-match states. The filter starts at All each time the page is built;
// the first show loads a catalog that was never loaded.
class DashboardDeviceLibraryView final : public DashboardPage {
    Q_OBJECT
public:
    explicit DashboardDeviceLibraryView(const DashboardPageEnvironment& environment,
                                        QWidget* parent = nullptr);

    DashboardDeviceFilter selectedFilter() const { return selectedFilter_; }
    void setSelectedFilter(DashboardDeviceFilter filter);
    void refresh() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    DashboardDeviceFilter selectedFilter_ = DashboardDeviceFilter::all;
};

}  // namespace mirel::dashboard

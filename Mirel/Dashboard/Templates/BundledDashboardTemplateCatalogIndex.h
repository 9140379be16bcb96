#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Mirel/Dashboard/Content/DashboardCatalogSnapshot.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Dashboard/Creation/BundledProjectTemplateDescriptorProviding.h"

namespace mirel::dashboard {

// The two ways the bundled template catalog fails: something could not be found or opened
// (`unavailable`), or something exists but is not what the manifest requires (`integrity`).
enum class BundledDashboardTemplateCatalogLoadError { unavailable, integrity };

// Thrown by the scanner and the asset validator.
class BundledDashboardTemplateCatalogFailure : public std::exception {
public:
    explicit BundledDashboardTemplateCatalogFailure(BundledDashboardTemplateCatalogLoadError error)
        : error(error) {}
    BundledDashboardTemplateCatalogLoadError error;
    const char* what() const noexcept override;
};

// The verified result of one scan: the summaries of the verified entries in manifest order with
// the scan's warnings, and each verified template's package by template identifier.
struct BundledDashboardTemplateCatalogIndex {
    DashboardCatalogSnapshot<DashboardTemplateSummary> snapshot;
    std::map<std::string, BundledProjectTemplateDescriptor, std::less<>> descriptors;
};

}  // namespace mirel::dashboard

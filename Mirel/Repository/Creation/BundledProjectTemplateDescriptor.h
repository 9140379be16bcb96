#pragma once

#include <filesystem>
#include <string>

namespace mirel::repository {

// What the repository reads of a gallery template's summary.
struct DashboardTemplateSummary {
    // The template identifier, also the resource code of an installed template.
    std::string id;
    std::string packID;
    // Also the release version of an installed template.
    std::string packVersion;

    friend bool operator==(const DashboardTemplateSummary&,
                           const DashboardTemplateSummary&) = default;
};

// A template ready to instantiate, as the template catalog lists it.
struct BundledProjectTemplateDescriptor {
    DashboardTemplateSummary summary;
    // The template's project package folder.
    std::filesystem::path packageURL;
    // SHA-256 of the package's "project.json" as the catalog lists it, 64 lower-case hexadecimal
    // digits.
    std::string payloadSHA256;

    friend bool operator==(const BundledProjectTemplateDescriptor&,
                           const BundledProjectTemplateDescriptor&) = default;
};

}  // namespace mirel::repository

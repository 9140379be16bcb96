#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"

namespace mirel::dashboard {

// A template ready to be copied into a new project: its card summary, its package folder and the
// SHA-256 of its "project.json" (64 lower-case hexadecimal digits).
struct BundledProjectTemplateDescriptor {
    DashboardTemplateSummary summary;
    std::filesystem::path packageURL;
    std::string payloadSHA256;

    friend bool operator==(const BundledProjectTemplateDescriptor&,
                           const BundledProjectTemplateDescriptor&) = default;
};

// Gives the verified package of a listed template.
class BundledProjectTemplateDescriptorProviding {
public:
    virtual ~BundledProjectTemplateDescriptorProviding() = default;

    // Nothing for an unknown or unavailable template. Blocking; throws ProjectOperationFailure,
    // support::OperationCancelled, or the provider's own read failures.
    virtual std::optional<BundledProjectTemplateDescriptor> loadProjectTemplateDescriptor(
        const std::string& templateID, std::stop_token stop) = 0;
};

}  // namespace mirel::dashboard

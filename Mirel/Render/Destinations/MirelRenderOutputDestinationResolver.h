#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

#include "Mirel/Render/Destinations/RenderOutputDestinationResolving.h"

namespace mirel::render {

class RenderAuthorizedOutputReferenceResolving;

// Managed outputs get a fresh name under `managedRoot`/<project>/ (private folders); authorised
// outputs come from the registry and must fit the output kind and stay out of the project
// package, the managed root and the application's own data and cache folders.
class MirelRenderOutputDestinationResolver final : public RenderOutputDestinationResolving {
public:
    // `applicationRoots` are the application's data and cache folders ("Mirel" in each).
    MirelRenderOutputDestinationResolver(
        std::filesystem::path managedRoot,
        RenderAuthorizedOutputReferenceResolving* authorizedReferences,
        std::vector<std::filesystem::path> applicationRoots);

    ResolvedRenderOutputDestination resolveDestination(
        const RenderOutputDestinationIntentV2& intent, const std::string& jobID,
        const std::string& projectID, const std::string& requestID,
        const RenderOutputDefinitionV2& requestedOutput,
        const std::filesystem::path& projectPackage) override;

    // The managed file or folder name of a job's output.
    static std::string managedOutputName(const std::string& jobID,
                                         const RenderOutputDefinitionV2& requestedOutput);
    // Throws "permission_denied" when the name's extension does not fit the output kind.
    static void validateShape(const std::filesystem::path& location,
                              const RenderOutputDefinitionV2& requestedOutput);

private:
    std::filesystem::path managedDestination(const std::string& projectID, const std::string& jobID,
                                             const RenderOutputDefinitionV2& requestedOutput);
    void validateProtectedRoots(const std::filesystem::path& location,
                                const std::filesystem::path& projectPackage,
                                const RenderOutputDefinitionV2& requestedOutput) const;

    std::filesystem::path managedRoot_;
    RenderAuthorizedOutputReferenceResolving* authorizedReferences_;
    std::vector<std::filesystem::path> applicationRoots_;
    std::mutex mutex_;
};

}  // namespace mirel::render

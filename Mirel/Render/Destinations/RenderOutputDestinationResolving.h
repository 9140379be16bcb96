#pragma once

#include <filesystem>
#include <string>

#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"

namespace mirel::render {

// Decides where a new job writes its output.
class RenderOutputDestinationResolving {
public:
    virtual ~RenderOutputDestinationResolving() = default;
    // Throws ProjectOperationFailure or a file-system error.
    virtual ResolvedRenderOutputDestination resolveDestination(
        const RenderOutputDestinationIntentV2& intent, const std::string& jobID,
        const std::string& projectID, const std::string& requestID,
        const RenderOutputDefinitionV2& requestedOutput,
        const std::filesystem::path& projectPackage) = 0;
};

}  // namespace mirel::render

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Render/Output/RenderOutputDefinitionV2.h"

namespace mirel::render {

// Where a job's output goes: a place the user chose earlier, named by its reference in the
// authorised output registry, or the application's own managed output folder.
struct RenderOutputDestinationIntentV2 {
    struct AuthorizedFileReference {
        std::string id;
        bool allowsOverwrite = false;
        friend bool operator==(const AuthorizedFileReference&,
                               const AuthorizedFileReference&) = default;
    };
    std::optional<AuthorizedFileReference> authorizedFileReference;  // absent: managed

    static RenderOutputDestinationIntentV2 managed() { return {}; }
    static RenderOutputDestinationIntentV2 authorized(std::string id, bool allowsOverwrite) {
        return {AuthorizedFileReference{std::move(id), allowsOverwrite}};
    }
    bool isManaged() const { return !authorizedFileReference; }

    friend bool operator==(const RenderOutputDestinationIntentV2&,
                           const RenderOutputDestinationIntentV2&) = default;
    static RenderOutputDestinationIntentV2 fromJSON(const scene::JSONValue& value,
                                                    const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// One submission to the job coordinator, contract version 2.
struct SubmitRenderOutputRequest {
    static constexpr std::int64_t kContractVersion = 2;

    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    RenderOutputDefinitionV2 definition;
    RenderOutputDestinationIntentV2 destination;

    friend bool operator==(const SubmitRenderOutputRequest&,
                           const SubmitRenderOutputRequest&) = default;
    // Throws JSONDecodingFailure, also for a contract version other than the number 2.
    static SubmitRenderOutputRequest fromJSON(const scene::JSONValue& value,
                                              const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// Reads "contractVersion" and refuses anything but the number 2.
void decodeRenderContractVersion(const scene::JSONValue& object, const scene::JSONCodingPath& path);

}  // namespace mirel::render

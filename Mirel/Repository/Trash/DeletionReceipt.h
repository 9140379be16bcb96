#pragma once

#include "Mirel/Repository/Library/RequestReceipt.h"
#include "Mirel/Scene/Project/ProjectDeletionResult.h"

namespace mirel::repository {

// The receipt of one move to the trash: ".deletion-requests/v2/request_<key>.json".
struct DeletionReceipt {
    std::string fingerprint;
    scene::ProjectDeletionResult result;
    RequestReceiptState state = RequestReceiptState::pending;

    friend bool operator==(const DeletionReceipt&, const DeletionReceipt&) = default;
    // All three keys required; a result without "warnings" reads with none. Throws
    // JSONDecodingFailure.
    static DeletionReceipt fromJSON(const scene::JSONValue& value,
                                    const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::repository

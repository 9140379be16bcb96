#pragma once

#include <string>

#include "Mirel/Scene/Library/ResourceAccessKind.h"

namespace mirel::scene {

// One request for a downloadable resource on behalf of a user action.
struct ResourceAccessAuthorizationRequest {
    std::string resourceCode;
    ResourceAccessKind kind = ResourceAccessKind::device;
    ResourceAccessOperation operation = ResourceAccessOperation::createProject;
    std::string requestID;

    friend bool operator==(const ResourceAccessAuthorizationRequest&,
                           const ResourceAccessAuthorizationRequest&) = default;
};

}  // namespace mirel::scene

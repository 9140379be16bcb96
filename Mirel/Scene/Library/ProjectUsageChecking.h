#pragma once

#include <string_view>

namespace mirel::scene {

// Answers whether a workspace window has a project open.
class ProjectUsageChecking {
public:
    virtual ~ProjectUsageChecking() = default;

    // Never fails.
    virtual bool isProjectInUse(std::string_view projectID) = 0;
};

}  // namespace mirel::scene

#pragma once

#include <stop_token>
#include <string>

namespace mirel::repository {

// What runs first inside a project's mutation lock: settling an interrupted scene transaction of
// the project.
class ProjectMutationPreparing {
public:
    virtual ~ProjectMutationPreparing() = default;
    virtual void recoverPreparedSceneMutationIfNeeded(const std::string& projectID,
                                                      std::stop_token stop) = 0;
};

}  // namespace mirel::repository

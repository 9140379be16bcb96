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
    // Decides, changing nothing, whether an interrupted transaction could be settled: throws what
    // recovery would throw for an inconsistent or unsafe journal. Used where the package cannot be
    // written, so that recovery waits for a writable one.
    virtual void checkPreparedSceneMutation(const std::string& projectID, std::stop_token stop) = 0;
};

}  // namespace mirel::repository

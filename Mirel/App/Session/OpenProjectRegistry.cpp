/*
 * Keeps a token-to-project map behind one mutex; an answer holds for the moment of the call, and
 * another thread may change the map right after it.
 */
#include "Mirel/App/Session/OpenProjectRegistry.h"

#include <algorithm>

namespace mirel::app {

void OpenProjectRegistry::registerToken(const std::string& projectID, const std::string& token) {
    std::lock_guard lock(mutex_);
    projectByToken_[token] = projectID;
}

void OpenProjectRegistry::unregisterToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    projectByToken_.erase(token);
}

bool OpenProjectRegistry::isProjectInUse(std::string_view projectID) {
    std::lock_guard lock(mutex_);
    // The map is keyed by token, so finding a project means scanning the values.
    return std::any_of(projectByToken_.begin(), projectByToken_.end(),
                       [&](const auto& entry) { return entry.second == projectID; });
}

}  // namespace mirel::app

#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "Mirel/Scene/Library/ProjectUsageChecking.h"

namespace mirel::app {

// Which projects are in use: by an open in progress or by a visible workspace window. Each user
// holds its own token (a UUID text); a project is in use while at least one token names it. The
// move-to-Trash use case asks it before it touches a project, so a project that is opening, shown
// or still closing is never trashed.
//
// Thread-safe: the session model registers on the main thread while the move-to-Trash use case
// asks from a worker. The lock guards the map only and is never held across other work.
class OpenProjectRegistry final : public scene::ProjectUsageChecking {
public:
    // Maps the token to the project, replacing an earlier mapping of the same token.
    void registerToken(const std::string& projectID, const std::string& token);
    // Removes the token; an unknown token is ignored.
    void unregisterToken(const std::string& token);
    bool isProjectInUse(std::string_view projectID) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> projectByToken_;
};

}  // namespace mirel::app

#include "Mirel/Workspace/Control/WorkspaceAgentHostLeftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"

namespace mirel::workspace {

namespace {

struct HostLockName {
    std::string projectID;
    std::string session;
};

// The project and session a host lock file's name carries, when the name is exactly one a host
// makes for them.
std::optional<HostLockName> parsedHostLockName(std::string_view name) {
    constexpr std::string_view kInfix = ".agent-host-";
    constexpr std::string_view kSuffix = ".lock";
    const std::size_t infix = name.find(kInfix);
    if (infix == std::string_view::npos || !name.ends_with(kSuffix) ||
        infix + kInfix.size() + kSuffix.size() > name.size())
        return std::nullopt;
    HostLockName parsed{
        std::string(name.substr(0, infix)),
        std::string(name.substr(infix + kInfix.size(),
                                name.size() - infix - kInfix.size() - kSuffix.size()))};
    if (!scene::SceneProjectIdentity::isValidLibraryProjectID(parsed.projectID) ||
        !MirelAppWorkspaceControlRequest::isValidIdentifier(parsed.session) ||
        agenttool::agentHostLockFileName(parsed.projectID, parsed.session) != name)
        return std::nullopt;
    return parsed;
}

// Whether `path` is absent, or a regular file of this user with one link (not followed).
enum class TurnFileState { absent, removable, foreign };

TurnFileState turnFileState(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? TurnFileState::absent : TurnFileState::foreign;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1)
        return TurnFileState::foreign;
    return TurnFileState::removable;
}

bool removeIfAbandoned(const std::filesystem::path& folder, const HostLockName& name) {
    const std::filesystem::path lockFile =
        folder / agenttool::agentHostLockFileName(name.projectID, name.session);
    std::optional<support::FileLock> lock;
    try {
        // Never made: a missing file is a host that removed its own files meanwhile. The lock
        // refuses a symbolic link, anything but a regular file, another user's file and a file
        // with more than one link.
        support::FileLockOptions existingOnly;
        existingOnly.createIfMissing = false;
        lock =
            support::FileLock::tryAcquire(lockFile, support::FileLockMode::exclusive, existingOnly);
    } catch (const std::exception&) {
        return false;
    }
    if (!lock)
        return false;  // its host lives
    const std::filesystem::path turnFile =
        folder / agenttool::agentTurnMarkerFileName(name.projectID, name.session);
    const TurnFileState state = turnFileState(turnFile);
    if (state == TurnFileState::foreign)
        return false;
    if (state == TurnFileState::removable && ::unlink(turnFile.c_str()) != 0 && errno != ENOENT)
        return false;
    // Only a holder of the lock removes the lock file, so it still names the file held here.
    if (!lock->stillNamesLockedFile())
        return false;
    return ::unlink(lockFile.c_str()) == 0;
}

}  // namespace

std::size_t WorkspaceAgentHostLeftovers::removeAbandoned(const std::filesystem::path& locksFolder,
                                                         std::size_t maximumEntries) {
    struct stat status {};
    if (::lstat(locksFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return 0;
    // Collected first: the folder is not changed while it is read.
    std::vector<HostLockName> candidates;
    std::error_code error;
    std::filesystem::directory_iterator entry(locksFolder, error);
    for (std::size_t looked = 0;
         !error && entry != std::filesystem::directory_iterator() && looked < maximumEntries;
         entry.increment(error), ++looked) {
        if (auto parsed = parsedHostLockName(entry->path().filename().string()))
            candidates.push_back(std::move(*parsed));
    }
    std::size_t removed = 0;
    for (const HostLockName& candidate : candidates) {
        if (removeIfAbandoned(locksFolder, candidate))
            ++removed;
    }
    return removed;
}

}  // namespace mirel::workspace

#include "Mirel/Workspace/Control/WorkspaceAgentTurnGate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"

namespace mirel::workspace {

namespace {

using scene::ProjectOperationFailure;

ProjectOperationFailure agentTurnGateRefusal(const char* message) {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::permissionDenied, message, /*retryable=*/false,
        /*projectUnchanged=*/true, std::nullopt,
        "Stop working on this request; the user can ask again in a new message.");
}

// The host's file, read through the one descriptor whose owner was checked: a file of another
// user, or one that others may write, is not the host's word (throws).
std::string agentTurnGateReadMarker(const std::filesystem::path& folder, const std::string& file) {
    support::FileDescriptor descriptor = support::openFileSafely(folder / file, folder);
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        status.st_size > static_cast<off_t>(agenttool::kMaximumTurnMarkerBytes)) {
        throw std::runtime_error("not the host's turn file");
    }
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw std::runtime_error("the turn file cannot be read");
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > agenttool::kMaximumTurnMarkerBytes) {
            throw std::runtime_error("the turn file is too large");
        }
    }
}

// The live turn the host's file names for the project, or none.
std::optional<std::string> agentTurnGateLiveTurn(const std::filesystem::path& folder,
                                                 const std::string& file,
                                                 const std::string& projectID) {
    try {
        const scene::JSONValue marker =
            scene::LosslessJSONValueCodec::decode(agentTurnGateReadMarker(folder, file));
        const scene::JSONObject* object = marker.object();
        if (object == nullptr) {
            return std::nullopt;
        }
        const scene::JSONValue* project = object->find(agenttool::kTurnMarkerProjectKey);
        const scene::JSONValue* turn = object->find(agenttool::kTurnMarkerTurnKey);
        if (project == nullptr || project->string() == nullptr || *project->string() != projectID ||
            turn == nullptr || turn->string() == nullptr) {
            return std::nullopt;
        }
        return *turn->string();
    } catch (const std::exception&) {
        return std::nullopt;  // missing, unreadable or not the host's record: not live
    }
}

}  // namespace

WorkspaceAgentTurnGate::WorkspaceAgentTurnGate(std::filesystem::path locksFolder)
    : locksFolder_(std::move(locksFolder)) {}

std::shared_ptr<support::FileLock> WorkspaceAgentTurnGate::admit(
    const MirelAppWorkspaceControlRequest& request) const {
    if (!MirelAppWorkspaceControlRequest::isValidIdentifier(request.session) ||
        !MirelAppWorkspaceControlRequest::isValidIdentifier(request.turnID)) {
        throw agentTurnGateRefusal(
            "The request names no turn of the agent, so Mirel did not carry it out; the project "
            "is as it was.");
    }
    constexpr const char* kUnchecked =
        "Mirel could not check whether the agent's turn is live, so it did not carry out this "
        "request; the project is as it was.";
    constexpr const char* kEnded =
        "The agent's turn had ended before Mirel could carry out this request, so it was not "
        "carried out; the project is as it was.";
    std::optional<support::FileLock> hold;
    try {
        // Not waited for: the host holds it exclusive only while it ends a turn.
        hold = support::FileLock::tryAcquireShared(
            locksFolder_ / agenttool::agentControlLockFileName(request.projectID));
    } catch (const std::exception&) {
        throw agentTurnGateRefusal(kUnchecked);
    }
    if (!hold) {
        throw agentTurnGateRefusal(kEnded);
    }
    // Read under the hold: a turn the host ended before this read is not live here, and one it
    // ends after waits for the hold.
    const std::optional<std::string> liveTurn = agentTurnGateLiveTurn(
        locksFolder_, agenttool::agentTurnMarkerFileName(request.projectID, request.session),
        request.projectID);
    if (liveTurn != request.turnID) {
        throw agentTurnGateRefusal(kEnded);
    }
    // The word of a host that is gone (its lock is free, or its lock file went with it) is not
    // live: a host that crashed wrote no end. Taken only to test it, and released at once. A
    // missing file is not made: the host removes its file as its session ends, and a test that
    // made one would leave a file of each such session in the lock folder.
    try {
        support::FileLockOptions existingOnly;
        existingOnly.createIfMissing = false;
        if (support::FileLock::tryAcquire(
                locksFolder_ / agenttool::agentHostLockFileName(request.projectID, request.session),
                support::FileLockMode::shared, existingOnly)) {
            throw agentTurnGateRefusal(kEnded);
        }
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const support::FileOperationFailure& failure) {
        if (failure.step() == support::FileOperationStep::open && failure.errorNumber() == ENOENT) {
            throw agentTurnGateRefusal(kEnded);
        }
        throw agentTurnGateRefusal(kUnchecked);
    } catch (const std::exception&) {
        throw agentTurnGateRefusal(kUnchecked);
    }
    return std::make_shared<support::FileLock>(std::move(*hold));
}

}  // namespace mirel::workspace

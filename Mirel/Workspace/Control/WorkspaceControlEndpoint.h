#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"

namespace mirel::workspace {

struct MirelAppWorkspaceControlResponse;

// The files of this launch's control endpoint: <runtime root>/WorkspaceControl/<uuid>/ with a
// Requests folder the agent's helper writes into and a Responses folder the application answers
// in, every level a private folder (0700).
//
// The helper writes each request under a temporary name and renames it to its final name
// "<id>.json", so a final name always holds a complete file; temporary names (anything that is
// not a final name, and every name beginning with ".") are left alone. A request file that breaks
// the channel's rules is removed without a response; it is never handed on.
//
// Blocking file work: call it off the main thread. Passes are made one at a time; responses may
// be written from any thread.
class WorkspaceControlEndpoint {
public:
    static constexpr std::uint64_t kMaximumFileBytes = 65536;
    static constexpr std::size_t kMaximumRequestsPerPass = 32;
    static constexpr const char* kControlFolderName = "WorkspaceControl";
    static constexpr const char* kRequestsFolderName = "Requests";
    static constexpr const char* kResponsesFolderName = "Responses";
    static constexpr const char* kFileExtension = ".json";

    // Prepares a fresh endpoint named by a new lower-case UUID inside the runtime root's
    // WorkspaceControl folder. Throws FileOperationFailure for the first folder that cannot be
    // prepared as a private folder of the current user.
    explicit WorkspaceControlEndpoint(const std::filesystem::path& runtimeRoot);

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& requestsDirectory() const { return requests_; }
    const std::filesystem::path& responsesDirectory() const { return responses_; }

    // One pass: the first 32 request files by name (those whose `id` is in `processingIDs`
    // among them, but skipped) are read and checked; the well-formed ones are returned in name
    // order and left in place until answered, the others are removed without a response. A folder
    // that cannot be listed yields nothing.
    std::vector<MirelAppWorkspaceControlRequest> takeRequests(
        const std::set<std::string>& processingIDs);

    // Writes the response atomically as "<id>.json" (0600). False when it is not written: an
    // identifier that cannot name a file, a response that cannot be encoded or exceeds 65,536
    // bytes, or a failed write (which leaves no file under the name).
    bool writeResponse(const MirelAppWorkspaceControlResponse& response) const;
    // Removes the request file "<id>.json"; a failure is ignored.
    void removeRequest(const std::string& id) const;

private:
    // Removes an entry; remembers one that stays so that it is not read again.
    void removeEntry(const std::string& name);

    std::filesystem::path directory_;
    std::filesystem::path requests_;
    std::filesystem::path responses_;
    std::mutex passMutex_;
    // Refused entries that could not be removed (a folder with content), while they stay.
    std::set<std::string> unremovable_;
};

}  // namespace mirel::workspace

/*
 * Collects request files for one launch of the application and writes the answers to them. A pass
 * lists the folder, drops entries it already failed to remove, caps the batch, then checks name,
 * file, JSON and content in turn; a request that fails a check is deleted. An accepted file stays
 * on disk, so the caller must pass its id in processingIDs until it has been answered and
 * removeRequest has run, or the next pass returns it again.
 */
#include "Mirel/Workspace/Control/WorkspaceControlEndpoint.h"

#include <algorithm>
#include <system_error>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlResponse.h"

namespace mirel::workspace {

namespace fs = std::filesystem;

namespace {

// A request's name: "<id>.json", the extension exactly in lower case. Hidden names (a sender's
// file still being written) are never looked at; any other name is no request and is removed.
bool isFinalRequestName(const std::string& name) {
    const std::string_view extension = WorkspaceControlEndpoint::kFileExtension;
    // The size test refuses a bare ".json", which would leave an empty id.
    return name.size() > extension.size() && name.ends_with(extension);
}

}  // namespace

WorkspaceControlEndpoint::WorkspaceControlEndpoint(const fs::path& runtimeRoot) {
    const fs::path control = runtimeRoot / kControlFolderName;
    directory_ = control / support::makeLowercaseUUIDString();
    requests_ = directory_ / kRequestsFolderName;
    responses_ = directory_ / kResponsesFolderName;
    // Ordered from the outside in, so a folder's parent is prepared before the folder itself.
    for (const fs::path& folder : {runtimeRoot, control, directory_, requests_, responses_}) {
        support::preparePrivateDirectory(folder);
    }
}

std::vector<MirelAppWorkspaceControlRequest> WorkspaceControlEndpoint::takeRequests(
    const std::set<std::string>& processingIDs) {
    // Guards unremovable_, which removeEntry also changes; removeEntry takes no lock itself, so
    // call it only from within a pass.
    const std::lock_guard lock(passMutex_);
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(requests_, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (!name.starts_with('.')) {
            names.push_back(std::move(name));
        }
    }
    // A listing that broke off halfway is dropped whole, because the cleanup of unremovable_ below
    // would forget entries that were merely not reached.
    if (error) {
        return {};  // the next pass lists again
    }
    // Directory order is unspecified; the sort gives the promised name order, and the binary
    // search below depends on it.
    std::sort(names.begin(), names.end());
    // A name that has left the folder is forgotten, so a later file of that name gets read.
    std::erase_if(unremovable_, [&](const std::string& name) {
        return !std::binary_search(names.begin(), names.end(), name);
    });
    // Must come before the cap: 32 stuck entries that sort first would otherwise fill every pass.
    std::erase_if(names, [&](const std::string& name) { return unremovable_.contains(name); });
    names.resize(std::min(names.size(), kMaximumRequestsPerPass));

    std::vector<MirelAppWorkspaceControlRequest> accepted;
    for (const std::string& name : names) {
        if (!isFinalRequestName(name)) {
            removeEntry(name);  // "<id>.JSON", "<id>.tmp", ...: never a request
            continue;
        }
        const std::string id =
            name.substr(0, name.size() - std::string_view(kFileExtension).size());
        // Such a file has already used a place in the cap: while the first 32 names are all being
        // answered, a pass accepts nothing.
        if (processingIDs.contains(id)) {
            continue;  // being answered
        }
        if (!MirelAppWorkspaceControlRequest::isValidIdentifier(id)) {
            removeEntry(name);  // no response can be named after it
            continue;
        }
        std::string bytes;
        try {
            bytes = support::readFileSafely(requests_ / name, requests_, kMaximumFileBytes);
        } catch (const support::SafeFileReadFailure& failure) {
            // A file that vanished between listing and reading leaves nothing to remove.
            if (failure.reason() != support::SafeFileReadFailureReason::notFound) {
                removeEntry(name);  // a link, a folder, too large or unreadable
            }
            continue;
        }
        MirelAppWorkspaceControlRequest request;
        try {
            request = MirelAppWorkspaceControlRequest::fromJSON(
                scene::LosslessJSONValueCodec::decode(bytes));
        } catch (const std::exception&) {
            removeEntry(name);  // empty, truncated or not a request
            continue;
        }
        // The id inside must match the file name, because the response and the later removal are
        // both named after the id alone.
        if (request.id != id || !request.isWellFormed()) {
            removeEntry(name);
            continue;
        }
        accepted.push_back(std::move(request));
    }
    return accepted;
}

void WorkspaceControlEndpoint::removeEntry(const std::string& name) {
    std::error_code error;
    // remove returns false without an error when the entry was already gone, which counts as done.
    if (fs::remove(requests_ / name, error) || !error) {
        return;
    }
    std::error_code statusError;
    // symlink_status does not follow links, so a link with a missing target still counts as an
    // entry that stays.
    if (fs::symlink_status(requests_ / name, statusError).type() != fs::file_type::not_found) {
        unremovable_.insert(name);
    }
}

bool WorkspaceControlEndpoint::writeResponse(
    const MirelAppWorkspaceControlResponse& response) const {
    // A leading dot is refused separately, since it would make the response a hidden file.
    if (!MirelAppWorkspaceControlRequest::isValidIdentifier(response.id) ||
        response.id.starts_with('.')) {
        return false;
    }
    std::string bytes;
    try {
        bytes = scene::LosslessJSONValueCodec::encode(response.toJSON());
    } catch (const std::exception&) {
        return false;
    }
    if (bytes.size() > kMaximumFileBytes) {
        return false;
    }
    const fs::path target = responses_ / (response.id + kFileExtension);
    try {
        support::writeFileAtomically(target, bytes, 0600);
    } catch (const std::exception&) {
        // This also takes away an earlier response under the same id, so after a failure no older
        // answer is read as the current one.
        std::error_code ignored;
        fs::remove(target, ignored);
        return false;
    }
    return true;
}

void WorkspaceControlEndpoint::removeRequest(const std::string& id) const {
    if (!MirelAppWorkspaceControlRequest::isValidIdentifier(id) || id.starts_with('.')) {
        return;
    }
    std::error_code ignored;
    fs::remove(requests_ / (id + kFileExtension), ignored);
}

}  // namespace mirel::workspace

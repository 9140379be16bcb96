/*
 * Stores a chosen output location as a small JSON record and later turns the record's identifier
 * back into a path. The same destination check runs at registration and again at resolution, so a
 * folder that became unusable in between is refused. Registering, resolving and releasing each
 * hold the mutex, while the helpers they call take no lock; std::mutex is not recursive, so a
 * helper that locked it would break its callers.
 */
#include "Mirel/Render/Destinations/FileRenderAuthorizedOutputRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "Mirel/Render/Jobs/RenderPrivateDirectory.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

constexpr std::int64_t kSchemaVersion = 1;

ProjectOperationFailure unavailable() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::permissionDenied,
                                   "The authorized render destination is unavailable.", true, true,
                                   std::nullopt, "Choose the output destination again.");
}

std::filesystem::path resolvedParent(const std::filesystem::path& target) {
    // Throws std::filesystem::filesystem_error when the parent cannot be read.
    return RenderFileURL::standardizedPath(std::filesystem::canonical(target.parent_path()));
}

}  // namespace

// recordPath compares a standardized path's parent with root_, so the root has to be kept in
// standardized form too.
FileRenderAuthorizedOutputRegistry::FileRenderAuthorizedOutputRegistry(
    std::filesystem::path rootDirectory)
    : root_(RenderFileURL::standardizedPath(rootDirectory)) {}

// Resolves links in the parent only and keeps the last name as given: with /out/link pointing to
// /data, /out/link/clip.mov becomes /data/clip.mov. Refusals are thrown as unavailable(), failed
// inspections as file errors.
std::filesystem::path FileRenderAuthorizedOutputRegistry::validateSelectedDestination(
    const std::filesystem::path& location) {
    if (!location.is_absolute()) {
        throw unavailable();
    }
    const std::filesystem::path target = RenderFileURL::standardizedPath(location);
    if (target.filename().empty() || target.filename() == "." || target.filename() == ".." ||
        target == target.root_path()) {
        throw unavailable();
    }
    const std::filesystem::path parent = resolvedParent(target);
    struct stat status {};
    if (::lstat(parent.c_str(), &status) != 0) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect, parent, errno);
    }
    if (!S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)) {
        throw unavailable();
    }
    if (::access(parent.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) {
        throw unavailable();
    }
    // Resolving the parent a second time catches a link that was redirected while the checks above
    // ran.
    if (resolvedParent(target) != parent) {
        throw unavailable();
    }
    const std::filesystem::path resolved = parent / target.filename();
    struct stat existing {};
    // lstat looks at the entry itself, so a link is refused even when its target is absent. ENOENT
    // is the normal case of an output not yet written, and an existing entry that is not a link is
    // accepted.
    if (::lstat(resolved.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            throw unavailable();
        }
    } else if (errno != ENOENT) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect, resolved, errno);
    }
    return resolved;
}

void FileRenderAuthorizedOutputRegistry::prepareRoot() const {
    RenderPrivateDirectory::prepare(root_, true);
}

std::filesystem::path FileRenderAuthorizedOutputRegistry::recordPath(const std::string& id) const {
    scene::ProjectRequestValidator::validateRequestID(id);
    // The identifier becomes part of a file name, so the result must still lie directly in root_;
    // an identifier that led into another folder is refused.
    const std::filesystem::path path = RenderFileURL::standardizedPath(root_ / (id + ".json"));
    if (path.parent_path() != root_) {
        throw unavailable();
    }
    return path;
}

std::string FileRenderAuthorizedOutputRegistry::registerOutput(
    const std::filesystem::path& chosenLocation) {
    const std::lock_guard guard(mutex_);
    // The location is checked before the root is prepared, so a refused choice leaves no record
    // behind.
    const std::filesystem::path destination = validateSelectedDestination(chosenLocation);
    prepareRoot();
    const std::string id = "output_ref_" + support::makeLowercaseUUIDString();
    const scene::JSONObject record{
        {"schemaVersion", scene::jsonInteger(kSchemaVersion)},
        {"id", id},
        {"path", destination.string()},
        {"createdAt", support::formatISO8601(std::chrono::system_clock::now())},
    };
    try {
        support::writeFileAtomically(recordPath(id), scene::LosslessJSONValueCodec::encode(record),
                                     0600);
    } catch (const support::FileOperationFailure& failure) {
        // A failure in the rename step is reported as an unavailable destination; failures in
        // other steps keep their own error.
        if (failure.step() == support::FileOperationStep::rename) {
            throw unavailable();
        }
        throw;
    }
    return id;
}

std::filesystem::path FileRenderAuthorizedOutputRegistry::resolveAuthorizedOutputReference(
    const std::string& id) {
    const std::lock_guard guard(mutex_);
    // A malformed identifier fails here, before the record folder is touched.
    scene::ProjectRequestValidator::validateRequestID(id);
    prepareRoot();
    const std::filesystem::path file = recordPath(id);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            throw unavailable();
        }
        throw support::FileOperationFailure(support::FileOperationStep::inspect, file, errno);
    }
    // The record is read whole into memory below, so its size is bounded first: 1 to 65536 bytes
    // pass, 65537 do not. Anything but a regular file, a link included, is refused.
    if (!S_ISREG(status.st_mode) || status.st_size < 1 ||
        static_cast<std::uintmax_t>(status.st_size) > kMaximumRecordBytes) {
        throw unavailable();
    }
    try {
        std::ifstream stream(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes.str());
        const scene::JSONRecordReader reader(value);
        // The identifier inside the record must match the one asked for, so a record copied under
        // another file name does not resolve.
        if (reader.int64("schemaVersion") != kSchemaVersion || reader.string("id") != id ||
            !support::parseISO8601(reader.string("createdAt"))) {
            throw unavailable();
        }
        return validateSelectedDestination(reader.string("path"));
    } catch (const ProjectOperationFailure&) {
        // This handler has to come first: it lets project failures through unchanged, while the
        // next one turns other standard exceptions, such as the filesystem_error for a vanished
        // parent folder, into unavailable().
        throw;
    } catch (const std::exception&) {
        throw unavailable();
    }
}

void FileRenderAuthorizedOutputRegistry::releaseAuthorizedOutputReference(
    const std::string& id) noexcept {
    // Both the lock and recordPath can throw, and an exception leaving a noexcept function would
    // end the process.
    try {
        const std::lock_guard guard(mutex_);
        ::unlink(recordPath(id).c_str());
    } catch (...) {
        // An identifier that names no record file has nothing to release.
    }
}

}  // namespace mirel::render

#pragma once

#include <filesystem>
#include <mutex>

#include "Mirel/Render/Jobs/RenderOutputJobPersisting.h"

namespace mirel::render {

// One JSON file per job ("<jobID>.json", mode 0600) in a private folder, read and written only
// under an exclusive flock on the folder's ".lock", so that every instance and every process
// using the folder takes turns. Writes go through a staging file that is flushed, read back and
// renamed into place, and the folder is flushed after the rename.
//
// The folder is ".../RenderJobs" or ".../RenderJobs/<library identifier>".
class FileRenderOutputJobStore final : public RenderOutputJobPersisting {
public:
    static constexpr std::uintmax_t kMaximumRecordBytes = 4'194'304;
    static constexpr const char* kFolderName = "RenderJobs";
    static constexpr const char* kLockFileName = ".lock";

    explicit FileRenderOutputJobStore(std::filesystem::path rootDirectory);

    RenderOutputJobRegistration registerJob(const RenderOutputJobRecord& record) override;
    std::optional<RenderOutputJobRecord> load(const std::string& jobID) override;
    RenderOutputJobRecord update(const RenderOutputJobRecord& record,
                                 std::int64_t expectedGeneration) override;
    bool jobMayStillUseReference(const std::string& referenceID) override;

    const std::filesystem::path& rootDirectory() const { return root_; }
    // The file of a job, after the identifier check ("render_job_not_found").
    std::filesystem::path recordPath(const std::string& jobID) const;
    // "job_render_" and 64 lower-case hexadecimal digits.
    static bool isValidJobID(const std::string& jobID);

private:
    template <typename Body>
    auto withStoreLock(Body&& body);
    void prepareRoot() const;
    std::optional<RenderOutputJobRecord> loadLocked(const std::string& jobID) const;
    void writeLocked(const RenderOutputJobRecord& record) const;

    std::filesystem::path root_;
    std::mutex mutex_;
};

}  // namespace mirel::render

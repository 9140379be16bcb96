#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/History/SceneHistoryAssetRetaining.h"
#include "Mirel/Scene/Audio/ProjectHistoryAssetManifest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectDocumentStore;
class ProjectMediaFileCheck;
class HistoryAssetRetentionStore;

// The repository side of history asset retention: every lease change runs under the project's
// mutation lock after proving the project readable, declares the validated media records of the
// history's documents, and (on update and release) deletes the copies that neither the current
// document nor any live lease still needs.
class SceneHistoryAssetRetentionService final : public SceneHistoryAssetRetaining {
public:
    static constexpr std::size_t kMaximumDocuments = 128;
    static constexpr std::uint64_t kMaximumEncodedBytes = 33'554'432;

    SceneHistoryAssetRetentionService(const ProjectLibraryLayout& layout,
                                      const ProjectLockManager& locks,
                                      const ProjectDocumentStore& documents,
                                      const ProjectMediaFileCheck& media,
                                      HistoryAssetRetentionStore& store);
    ~SceneHistoryAssetRetentionService() override;

    SceneHistoryAssetRetentionLease retainSceneHistoryAssets(
        const std::string& projectID, const std::vector<scene::SceneDocument>& documents,
        std::stop_token stop) override;
    void updateSceneHistoryAssetRetention(const SceneHistoryAssetRetentionLease& lease,
                                          const std::vector<scene::SceneDocument>& documents,
                                          std::stop_token stop) override;
    void releaseSceneHistoryAssetRetention(
        const SceneHistoryAssetRetentionLease& lease) noexcept override;

    // The media records of 1 to 128 documents of the project whose encodings total at most
    // 32 MiB, each document's references and files checked (no digests); both lists sorted by id,
    // then path, without repeats. Unmapped failures.
    scene::ProjectHistoryAssetRecords validatedHistoryAssetRecords(
        const std::vector<scene::SceneDocument>& documents, const std::string& projectID,
        const std::filesystem::path& package, std::stop_token stop) const;

    // "The project history asset retention is invalid."
    static scene::ProjectOperationFailure invalidRetentionFailure();

private:
    // What the checks of a document that depend on nothing but the document found, for the
    // documents of the last validation: a history hands the same documents in at every change,
    // one more each time, and each is encoded and checked once while it stays retained.
    struct DocumentChecks;

    void removeSuperseded(const scene::ProjectHistoryAssetRecords& candidates,
                          const scene::SceneDocument& current,
                          const std::filesystem::path& package) const;

    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
    HistoryAssetRetentionStore& store_;
    std::unique_ptr<DocumentChecks> checked_;
};

}  // namespace mirel::repository

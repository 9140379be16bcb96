#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/MediaImport/PreparedProjectAudioCopy.h"
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopyRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneAudioAssetRecord;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::repository {

struct SceneMutationMediaRecoveryDescriptor;
class ProjectBackgroundMediaFileCopier;

// Brings one local audio file into a project package in two phases around the audio import
// transaction: `stage` streams it into a locked private staging file while hashing it and proves
// that the staged bytes decode as audio; after the pending receipt is written `commitOrRecover`
// moves it to "Assets/Audio/" by a no-replace rename, or accepts a destination that already holds
// exactly this copy. The file-level work (snapshot copy, hashing, directory and package checks,
// orphan clean-up) is the media file copier's; this class adds the audio rules.
//
// Stateless; every call may run on any thread. Own failures are ProjectOperationFailure values
// (project unchanged, no current revision); the media copier's failures, file errors and
// support::OperationCancelled pass through.
class ProjectAudioFileCopier {
public:
    static constexpr std::int64_t kMaximumAudioBytes = 2'147'483'648;
    static constexpr double kMinimumDurationSeconds = 0.001;
    static constexpr double kMaximumDurationSeconds = 86'400;

    PreparedProjectAudioCopy stage(const ProjectAudioFileCopyRequest& request,
                                   std::stop_token stop = {}) const;
    // Exactly one audio track whose first block decodes, and a duration of 0.001 s to a day.
    // Returns the duration in seconds.
    double validateDecodableAudio(const std::filesystem::path& file,
                                  std::stop_token stop = {}) const;
    // The part of the prepared copy that the pending receipt keeps, validated.
    SceneMutationMediaRecoveryDescriptor recoveryDescriptor(
        const PreparedProjectAudioCopy& copy, const std::filesystem::path& package) const;
    // True when it moved the staging file now; false when the destination already holds exactly
    // this copy.
    bool commitOrRecover(const PreparedProjectAudioCopy& copy) const;
    void commit(const PreparedProjectAudioCopy& copy) const;
    // Removes the staging file when it is still there; never fails.
    void discard(const PreparedProjectAudioCopy& copy) const noexcept;
    bool matchesCommittedCopy(const PreparedProjectAudioCopy& copy) const;
    bool matchesStagedCopy(const PreparedProjectAudioCopy& copy) const;
    // Hashes each record's file and compares its size and digest with the record; a file gone or
    // changed fails with "A project-owned audio file is missing or changed.".
    void validateChecksums(const std::vector<scene::SceneAudioAssetRecord>& records,
                           const std::filesystem::path& package, std::stop_token stop) const;
    // Deletes the candidates' files that neither the current document nor the retained records
    // name, and only when their bytes still match the candidate. Never fails.
    void removeSupersededCopies(const std::vector<scene::SceneAudioAssetRecord>& candidates,
                                const scene::SceneDocument& current,
                                const std::vector<scene::SceneAudioAssetRecord>& retainedRecords,
                                const std::filesystem::path& package) const noexcept;

    // The audio type of a file-name extension and the extension a type is stored under.
    static std::optional<std::string> audioTypeForExtension(std::string_view extension);
    static std::optional<std::string> preferredExtension(std::string_view typeIdentifier);

    static scene::ProjectOperationFailure unsupportedFileFailure();
    static scene::ProjectOperationFailure audioChangedFailure();
    static scene::ProjectOperationFailure identityClashFailure();
};

}  // namespace mirel::repository

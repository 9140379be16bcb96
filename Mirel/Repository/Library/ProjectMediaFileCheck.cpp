/*
 * Checks a document's media files through one scene validator, which throws for a bad file unless
 * it is handed a list to fill with the paths instead. Such a list can go on to
 * refuseUnavailableAdditions, which lets through the paths the previous document already named and
 * throws for the first other one. The kind and readable name in that failure are looked up in the
 * document's records only then.
 */
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"

#include <algorithm>

#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/FileBackgroundAssetChecksumValidator.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetFileValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// The validator is built from the three members above it, and members are initialised in
// declaration order, so it must stay last.
struct ProjectMediaFileCheck::Parts {
    scene::MediaContentTypeTable contentTypes;
    scene::FileBackgroundAssetChecksumValidator checksums;
    FileProjectAudioAssetFileValidator audio;
    scene::SceneBackgroundAssetFileValidator validator{contentTypes, checksums, audio};
};

ProjectMediaFileCheck::ProjectMediaFileCheck() : parts_(std::make_unique<Parts>()) {}

// Defined here because unique_ptr needs the complete Parts to delete it, and the header only
// declares that type.
ProjectMediaFileCheck::~ProjectMediaFileCheck() = default;

void ProjectMediaFileCheck::validateBackgroundAssetFiles(const scene::SceneDocument& document,
                                                         const std::filesystem::path& package,
                                                         bool verifiesChecksums,
                                                         std::stop_token stop) const {
    parts_->validator.validateBackgroundAssetFiles(document, package, verifiesChecksums, stop);
}

namespace {

// The failure naming `path`, a file of `document`'s records, and its kind.
ProjectOperationFailure neededFileFailure(const std::string& path,
                                          const scene::SceneDocument& document) {
    // The fallback name: "Assets/Audio/a1.m4a" gives "a1.m4a".
    std::string name = std::filesystem::path(path).filename().string();
    RepositoryFailures::NeededMediaKind kind = RepositoryFailures::NeededMediaKind::picture;
    // Either record read below may throw; a kind or name set before that is kept.
    try {
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(document)) {
            if (record.relativePath == path) {
                kind = RepositoryFailures::NeededMediaKind::audio;
                if (!record.displayName.empty()) {
                    name = record.displayName;
                }
            }
        }
        const scene::MediaContentTypeTable types;
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            // This runs after the audio search, so a path in both lists ends as a video when its
            // background record is a movie. A background record of another type changes nothing
            // and leaves the picture default.
            if (record.relativePath == path &&
                types.conforms(record.contentTypeIdentifier, scene::MediaContentFamily::movie)) {
                kind = RepositoryFailures::NeededMediaKind::video;
            }
        }
    } catch (...) {
        // Records that cannot be read name no kind; the file's own name still says which.
        if (path.starts_with("Assets/Audio/")) {
            kind = RepositoryFailures::NeededMediaKind::audio;
        }
    }
    return RepositoryFailures::neededMediaFileMissing(kind, name);
}

}  // namespace

void ProjectMediaFileCheck::refuseUnavailableAdditions(const std::vector<std::string>& unavailable,
                                                       const scene::SceneDocument& document,
                                                       const scene::SceneDocument& previous) {
    if (unavailable.empty()) {
        return;
    }
    std::vector<std::string> named;
    try {
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(previous)) {
            named.push_back(record.relativePath);
        }
        // If this second read throws, the background paths gathered above are dropped too, and the
        // first unavailable file is then refused.
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(previous)) {
            named.push_back(record.relativePath);
        }
    } catch (...) {
        // A previous document whose records cannot be read vouches for none of its files.
        named.clear();
    }
    // With `unavailable` {A, B} and a previous document naming only A, A passes and B is thrown;
    // the list's order decides which file is reported.
    for (const std::string& path : unavailable) {
        if (std::find(named.begin(), named.end(), path) == named.end()) {
            throw neededFileFailure(path, document);
        }
    }
}

std::vector<std::string> ProjectMediaFileCheck::unavailableMediaFiles(
    const scene::SceneDocument& document, const std::filesystem::path& package,
    bool verifiesChecksums, std::stop_token stop) const {
    std::vector<std::string> unavailable;
    // Passing the list is what makes the validator collect paths; the call in
    // validateBackgroundAssetFiles leaves it out.
    parts_->validator.validateBackgroundAssetFiles(document, package, verifiesChecksums, stop,
                                                   &unavailable);
    return unavailable;
}

}  // namespace mirel::repository

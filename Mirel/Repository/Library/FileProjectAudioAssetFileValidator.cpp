/*
 * Checks a document's audio records against the files of its package in two passes. The records'
 * own consistency comes first, and a document without records returns before the disk is touched.
 * The first pass looks at folders and file metadata and gathers the records that hold up; the
 * second, run only when checksums are wanted, reads just those files. Both passes report through
 * one local handler, which either throws at the first bad file or adds its path to the caller's
 * list and goes on. Whatever else goes wrong leaves as a project failure, except cancellation,
 * which keeps its own type.
 */
#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;

namespace {

// Audio types and the extensions that name them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kAudioExtensions{{
    {"mp3", "public.mp3"},
    {"m4a", "com.apple.m4a-audio"},
    {"aac", "public.aac-audio"},
    {"wav", "com.microsoft.waveform-audio"},
    {"wave", "com.microsoft.waveform-audio"},
    {"aif", "public.aiff-audio"},
    {"aiff", "public.aiff-audio"},
    {"aifc", "public.aifc-audio"},
    {"caf", "com.apple.coreaudio-format"},
    {"flac", "org.xiph.flac"},
    {"ogg", "org.xiph.ogg-audio"},
    {"opus", "org.xiph.opus"},
}};

// Identifiers a record may carry although no extension maps to them, so `isAudioType` accepts them
// while `audioTypeForFilenameExtension` never returns them.
constexpr std::array<std::string_view, 3> kAbstractAudioTypes{"public.audio", "public.mpeg-4-audio",
                                                              "com.apple.protected-mpeg-4-audio"};

// `lstat` does not follow a link in the last component, so a symbolic link to a directory is
// refused here even when its target lies inside the package.
bool requireRealDirectoryInside(const fs::path& folder, const fs::path& resolvedPackage) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    return ProjectLibraryLayout::isDescendant(folder, resolvedPackage);
}

}  // namespace

std::optional<std::string> FileProjectAudioAssetFileValidator::audioTypeForFilenameExtension(
    std::string_view extension) {
    std::string lowered(extension);
    // The lambda takes `unsigned char` because `std::tolower` is undefined for negative values,
    // which bytes above 127 would be where `char` is signed.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [name, type] : kAudioExtensions) {
        if (name == lowered) {
            return std::string(type);
        }
    }
    return std::nullopt;
}

bool FileProjectAudioAssetFileValidator::isAudioType(std::string_view typeIdentifier) {
    for (const auto& entry : kAudioExtensions) {
        if (entry.second == typeIdentifier) {
            return true;
        }
    }
    return std::find(kAbstractAudioTypes.begin(), kAbstractAudioTypes.end(), typeIdentifier) !=
           kAbstractAudioTypes.end();
}

ProjectOperationFailure FileProjectAudioAssetFileValidator::missingOrChangedFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "A project-owned audio file is missing or changed.", false, true,
                                   std::nullopt, "Restore a complete project package.");
}

void FileProjectAudioAssetFileValidator::validateAudioAssetFiles(
    const scene::SceneDocument& document, const fs::path& package, bool verifiesChecksums,
    std::stop_token stop, std::vector<std::string>* unavailable) const {
    try {
        scene::SceneAudioAssetProjection::validateReferences(document);
        const auto records = scene::SceneAudioAssetProjection::validatedRecords(document);
        if (records.empty()) {
            return;
        }
        // A file fault fails the check, or, when the caller collects them, marks the record.
        const auto fault = [unavailable](const scene::SceneAudioAssetRecord& record) {
            // Without a list the first fault ends the whole check; with one, the handler returns,
            // so each caller must itself skip the record afterwards.
            if (unavailable == nullptr) {
                throw missingOrChangedFailure();
            }
            unavailable->push_back(record.relativePath);
        };
        const fs::path root = ProjectLibraryLayout::standardized(package);
        const fs::path resolvedRoot = ProjectLibraryLayout::resolvingSymlinks(root);
        const fs::path assets = root / "Assets";
        const fs::path audio = assets / "Audio";
        // No file can be valid without both real folders, so every record is at fault; a caller
        // without a list gets the exception on the first.
        if (!requireRealDirectoryInside(assets, resolvedRoot) ||
            !requireRealDirectoryInside(audio, resolvedRoot)) {
            for (const auto& record : records) {
                fault(record);
            }
            return;
        }
        const fs::path resolvedAudio = ProjectLibraryLayout::resolvingSymlinks(audio);
        // Points into `records`, which stays unchanged until the function ends.
        std::vector<const scene::SceneAudioAssetRecord*> present;
        for (const auto& record : records) {
            const fs::path file = root / record.relativePath;
            struct stat status {};
            // `extension()` keeps the dot: "a.MP3" gives ".MP3", then "MP3", which the lookup
            // lowers to "mp3". A name without an extension stays empty and matches no table entry.
            std::string extension = file.extension().string();
            if (!extension.empty()) {
                extension.erase(0, 1);
            }
            // The type and the extension are each looked up on their own, not compared with each
            // other.
            if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
                !ProjectLibraryLayout::isDescendant(file, resolvedAudio) ||
                static_cast<std::int64_t>(status.st_size) != record.byteCount ||
                !isAudioType(record.contentTypeIdentifier) ||
                !audioTypeForFilenameExtension(extension)) {
                fault(record);
                continue;
            }
            present.push_back(&record);
        }
        if (!verifiesChecksums) {
            return;
        }
        // Hashing waits until all records have had the cheap checks; cancellation is polled before
        // each file and also handed to the digest check.
        for (const scene::SceneAudioAssetRecord* record : present) {
            support::throwIfCancelled(stop);
            const fs::path file = root / record->relativePath;
            if (!ProjectLibraryLayout::isDescendant(file, resolvedRoot)) {
                fault(*record);
                continue;
            }
            // Collected or not, a copy that cannot be read is as unavailable as a changed one.
            const bool matches =
                support::FileDigestCache::shared().check(file, record->byteCount, record->sha256,
                                                         stop) == support::FileDigestState::matches;
            if (!matches) {
                fault(*record);
            }
        }
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const scene::SceneDomainFailure& failure) {
        // Keeps the cause found in the records instead of letting the handler below turn it into a
        // missing file.
        throw ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        // Must come before the catch-all, or a cancelled check would be reported as damaged audio.
        throw;
    } catch (...) {
        // Unexpected errors, such as a filesystem exception, fail the check even when the caller
        // collects faults.
        throw missingOrChangedFailure();
    }
}

}  // namespace mirel::repository

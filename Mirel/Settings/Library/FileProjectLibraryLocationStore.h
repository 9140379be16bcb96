#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Settings/Library/ProjectLibraryFolderChecks.h"
#include "Mirel/Settings/Library/ProjectLibraryLocationPorts.h"

namespace mirel::settings {

// The outcome of start-up activation, kept for the whole run.
struct ActivatedProjectLibraryLocation {
    std::string libraryID;
    ProjectLibraryLocationSource source = ProjectLibraryLocationSource::managedDefault;
    std::filesystem::path directory;
    std::shared_ptr<ProjectLibrarySecurityScopeLease> lease;
    // Why the configured folder could not be used at this launch.
    std::optional<ProjectLibraryAccessState> pendingFailure;
    // The folder can be read but not written (a read-only disk, a folder of mode 0555): no
    // writable folder was left to use, so its projects open for viewing only.
    bool readOnly = false;
};

// The only owner of the project library location setting: the folder in use (active), the one
// chosen for the next launch (pending), the bookmark of every chosen folder, the library
// identifier given to every folder ever chosen, and the receipts of change requests. All of it
// lives in "project-library-location.json" in <data>/Mirel/Settings; every read and write runs
// under the exclusive lock of ".project-library-location.lock" beside it, shared by every process
// of the user. The object keeps no mutable state; its calls block and run off the main thread,
// except start-up activation, which runs on the launching thread before any window exists.
class FileProjectLibraryLocationStore final : public ProjectLibraryLocationStoring {
public:
    static constexpr std::size_t kMaximumDocumentBytes = 2'097'152;
    static constexpr std::size_t kMaximumReceipts = 256;
    static constexpr std::size_t kMaximumKnownLibraries = 1024;

    struct StoredUpdateResult {
        std::int64_t revision = 0;
        ProjectLibraryLocation configured;
        bool changed = false;
        std::string requestID;
        friend bool operator==(const StoredUpdateResult&, const StoredUpdateResult&) = default;
    };
    struct Receipt {
        std::string requestID;
        std::int64_t expectedRevision = 0;
        std::string selectionFingerprint;
        std::string requestFingerprint;
        StoredUpdateResult result;
        friend bool operator==(const Receipt&, const Receipt&) = default;
    };
    struct KnownLibrary {
        std::string selectionFingerprint;
        std::string libraryID;
        friend bool operator==(const KnownLibrary&, const KnownLibrary&) = default;
    };
    struct Document {
        std::int64_t formatVersion = 2;
        std::int64_t revision = 0;
        ProjectLibraryLocation active;
        std::optional<ProjectLibraryLocation> pending;
        std::vector<Receipt> receipts;
        std::vector<KnownLibrary> knownLibraries;
        friend bool operator==(const Document&, const Document&) = default;
    };

    static std::filesystem::path defaultFile();

    FileProjectLibraryLocationStore(std::filesystem::path managedDefault,
                                    std::filesystem::path file = defaultFile());

    ProjectLibraryLocationSnapshot loadProjectLibraryLocation(
        const std::filesystem::path& activeDirectory, std::stop_token stop) override;
    UpdateProjectLibraryLocationResult compareAndSwapProjectLibraryLocation(
        const UpdateProjectLibraryLocationRequest& request,
        const std::filesystem::path& activeDirectory, std::stop_token stop) override;
    // Activates the configured library under the lock, waiting for it on this thread: a usable
    // pending folder becomes the active one; an unusable chosen folder falls back to the managed
    // one when that is usable. Throws ProjectLibraryLocationFailure.
    ActivatedProjectLibraryLocation activateForApplicationStartup();

    const ProjectLibraryFolderChecks& checks() const { return checks_; }
    const std::filesystem::path& file() const { return file_; }

    // The document's JSON, for tests and tools. Decoding checks every rule ("store_corrupt").
    Document decodeDocument(std::string_view bytes) const;
    static std::string encodeDocument(const Document& document);

private:
    struct PreparedSelection;

    void prepareDirectories() const;
    Document readDocument() const;
    void writeDocument(const Document& document) const;
    void validate(const Document& document) const;
    void validate(const ProjectLibraryLocation& location) const;
    Document defaultDocument() const;
    ProjectLibraryLocationSnapshot loadLocked(const std::filesystem::path& activeDirectory,
                                              std::stop_token stop) const;
    UpdateProjectLibraryLocationResult compareAndSwapLocked(
        const UpdateProjectLibraryLocationRequest& request,
        const std::filesystem::path& activeDirectory, std::stop_token stop) const;
    UpdateProjectLibraryLocationResult makePublicResult(
        const StoredUpdateResult& result, const std::filesystem::path& activeDirectory) const;
    ProjectLibraryLocationSnapshot snapshot(std::int64_t revision,
                                            const ProjectLibraryLocation& configured,
                                            const ResolvedProjectLibraryLocation& resolved,
                                            const std::filesystem::path& activeDirectory) const;
    PreparedSelection prepare(const ProjectLibraryLocationSelection& selection) const;
    static Document replacing(const ProjectLibraryLocation& configured,
                              const ProjectLibraryLocation& replacement, Document document);
    std::optional<std::string> knownLibraryIDFromStoredLocations(const PreparedSelection& prepared,
                                                                 const Document& document) const;
    static std::vector<KnownLibrary> recordingKnownLibrary(const PreparedSelection& prepared,
                                                           std::vector<KnownLibrary> known);
    ActivatedProjectLibraryLocation activateLocked() const;
    ActivatedProjectLibraryLocation resolveActiveLocked(
        std::optional<ProjectLibraryAccessState> pendingFailure, const Document& document) const;
    // The active folder, else the managed one, activated for viewing when it can be read though
    // not written; nothing when neither can be read.
    std::optional<ActivatedProjectLibraryLocation> viewableActivation(
        std::optional<ProjectLibraryAccessState> pendingFailure, const Document& document) const;

    std::filesystem::path file_;
    std::filesystem::path lockFile_;
    ProjectLibraryFolderChecks checks_;
};

}  // namespace mirel::settings

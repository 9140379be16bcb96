#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::settings {

// Where the configured library lives.
enum class ProjectLibraryLocationSource { managedDefault, userSelected };
// Whether the configured folder can be used: it passes the write probe; the probe was refused
// permission; it does not exist (or its disk is not connected); any other reason.
enum class ProjectLibraryAccessState { accessible, permissionRequired, missing, invalid };
// Whether the configured folder is already the one in use, or waits for a relaunch.
enum class ProjectLibraryEffectiveState { active, requiresRelaunch };

// Stored texts ("managed_default", "permission_required", "requires_relaunch") and back.
std::string_view toString(ProjectLibraryLocationSource value);
std::string_view toString(ProjectLibraryAccessState value);
std::string_view toString(ProjectLibraryEffectiveState value);
std::optional<ProjectLibraryLocationSource> projectLibraryLocationSourceFromString(
    std::string_view text);
std::optional<ProjectLibraryAccessState> projectLibraryAccessStateFromString(std::string_view text);
std::optional<ProjectLibraryEffectiveState> projectLibraryEffectiveStateFromString(
    std::string_view text);

// The public state of the library location setting. Folders are absolute paths.
struct ProjectLibraryLocationSnapshot {
    std::int64_t revision = 0;
    std::string libraryID;
    ProjectLibraryLocationSource source = ProjectLibraryLocationSource::managedDefault;
    // The configured folder (the pending one while a change waits for a relaunch); absent when it
    // cannot be located.
    std::optional<std::filesystem::path> configuredDirectory;
    // The path shown to the user, 1 to 16,384 bytes.
    std::string displayPath;
    // The folder this process reads and writes projects in; fixed for the life of the process.
    std::filesystem::path activeDirectory;
    ProjectLibraryAccessState accessState = ProjectLibraryAccessState::accessible;
    ProjectLibraryEffectiveState effectiveState = ProjectLibraryEffectiveState::active;

    friend bool operator==(const ProjectLibraryLocationSnapshot&,
                           const ProjectLibraryLocationSnapshot&) = default;
};

// What the user asks the library location to be: the managed default folder, or a chosen one.
struct ProjectLibraryLocationSelection {
    struct ManagedDefault {
        friend bool operator==(const ManagedDefault&, const ManagedDefault&) = default;
    };
    struct UserSelected {
        std::filesystem::path directory;
        friend bool operator==(const UserSelected&, const UserSelected&) = default;
    };
    std::variant<ManagedDefault, UserSelected> value;

    static ProjectLibraryLocationSelection managedDefault() { return {ManagedDefault{}}; }
    static ProjectLibraryLocationSelection userSelected(std::filesystem::path directory) {
        return {UserSelected{std::move(directory)}};
    }
    bool isManagedDefault() const { return std::holds_alternative<ManagedDefault>(value); }
    const std::filesystem::path* userDirectory() const {
        const auto* selected = std::get_if<UserSelected>(&value);
        return selected ? &selected->directory : nullptr;
    }

    friend bool operator==(const ProjectLibraryLocationSelection&,
                           const ProjectLibraryLocationSelection&) = default;
    // {"managedDefault": {}} or {"userSelected": {"directoryURL": "file:///…"}}: exactly one key.
    // Throws scene::JSONDecodingFailure.
    static ProjectLibraryLocationSelection fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct LoadProjectLibraryLocationRequest {};
struct LoadProjectLibraryLocationResult {
    ProjectLibraryLocationSnapshot snapshot;
};
// One user action makes one request identifier, reused unchanged on retry.
struct UpdateProjectLibraryLocationRequest {
    std::int64_t expectedRevision = 0;
    ProjectLibraryLocationSelection selection;
    std::string requestID;
    friend bool operator==(const UpdateProjectLibraryLocationRequest&,
                           const UpdateProjectLibraryLocationRequest&) = default;
};
struct UpdateProjectLibraryLocationResult {
    ProjectLibraryLocationSnapshot snapshot;
    // False when the selection names the location already configured.
    bool changed = false;
    std::string requestID;
    // The change takes effect only after a relaunch.
    bool requiresApplicationRestart = false;
    friend bool operator==(const UpdateProjectLibraryLocationResult&,
                           const UpdateProjectLibraryLocationResult&) = default;
};
struct RevealProjectLibraryRequest {
    std::filesystem::path directory;
};
struct RevealProjectLibraryResult {
    std::filesystem::path directory;
};
struct RelaunchApplicationRequest {
    std::int64_t configurationRevision = 0;
    std::string requestID;
    friend bool operator==(const RelaunchApplicationRequest&,
                           const RelaunchApplicationRequest&) = default;
};
struct RelaunchApplicationResult {
    std::int64_t configurationRevision = 0;
    std::string requestID;
    friend bool operator==(const RelaunchApplicationResult&,
                           const RelaunchApplicationResult&) = default;
};

// The failure of every library location operation; its description is its message.
class ProjectLibraryLocationFailure : public std::exception {
public:
    enum class Code {
        invalidArgument,
        unsafeDirectory,
        directoryUnavailable,
        permissionDenied,
        activeDirectoryUnavailable,
        revisionConflict,
        requestIDReused,
        storeBusy,
        storeUnavailable,
        storeCorrupt,
        commitOutcomeUnknown,
        cancelled,
    };

    ProjectLibraryLocationFailure(Code code, std::string message, bool retryable,
                                  bool installationUnchanged,
                                  std::optional<std::int64_t> currentRevision = std::nullopt,
                                  std::optional<std::string> suggestedAction = std::nullopt);

    Code code;
    std::string message;
    bool retryable;
    // False: the outcome is uncertain and the caller must reload before deciding anything.
    bool installationUnchanged;
    std::optional<std::int64_t> currentRevision;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const ProjectLibraryLocationFailure& lhs,
                           const ProjectLibraryLocationFailure& rhs);
    // The two optional members are left out when absent.
    scene::JSONValue toJSON() const;

    // The fixed failures the store, the folder checks and the use cases raise.
    static ProjectLibraryLocationFailure invalidRequestID();
    static ProjectLibraryLocationFailure storeUnavailable();
    static ProjectLibraryLocationFailure storeCorrupt();
    static ProjectLibraryLocationFailure settingsInvalid();
    static ProjectLibraryLocationFailure cancelled();
    static ProjectLibraryLocationFailure directoryUnavailable();
    static ProjectLibraryLocationFailure permissionDenied();
    static ProjectLibraryLocationFailure unsafeDirectory();

    // Throws cancelled() once `stop` has been requested.
    static void throwIfCancelled(const std::stop_token& stop);
};

std::string_view toString(ProjectLibraryLocationFailure::Code code);
std::optional<ProjectLibraryLocationFailure::Code> projectLibraryLocationFailureCodeFromString(
    std::string_view text);

// The failure of an automatic relaunch.
class ApplicationRelaunchFailure : public std::exception {
public:
    enum class Code { invalidArgument, unavailable, cancelled };
    explicit ApplicationRelaunchFailure(Code code);

    Code code;
    std::string message;
    std::optional<std::string> suggestedAction;
    const char* what() const noexcept override { return message.c_str(); }
};

// The rules every boundary of the library location applies.
namespace ProjectLibraryLocationContract {

// 8 to 96 bytes of ASCII letters, digits and "-", ".", ":", "_"; "invalid_argument" otherwise.
void validateRequestID(std::string_view requestID);
// Revision 0 or more, then the request identifier, then a chosen folder that is an absolute path
// of 1 to 16,384 bytes.
void validate(const UpdateProjectLibraryLocationRequest& request);
// 3 to 128 bytes of the same alphabet.
bool validateLibraryID(std::string_view libraryID);
// Revision, library identifier, display path, absolute folders, and a configured folder
// whenever the state is accessible; "store_corrupt" otherwise.
void validate(const ProjectLibraryLocationSnapshot& snapshot);

}  // namespace ProjectLibraryLocationContract

// The standardized form of a folder: "." and ".." resolved, no trailing separator.
std::filesystem::path standardizedDirectory(const std::filesystem::path& directory);

}  // namespace mirel::settings

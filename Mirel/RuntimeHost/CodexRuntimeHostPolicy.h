#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/RuntimeHost/CodexAppServerConfiguration.h"

namespace mirel::runtimehost {

// Decides whether a project's bootstrap may be launched and turns it into the Codex launch
// configuration. No path from the application is trusted: each is derived again from what the
// host knows (its own place next to the application, the per-user folders, the identifiers) and
// must equal it; every folder on the way must be a real directory inside its expected root.
// Folders the host creates are 0700.
class CodexRuntimeHostPolicy {
public:
    struct Locations {
        std::filesystem::path hostExecutable;  // default: /proc/self/exe
        std::filesystem::path
            applicationSupport;  // default: support::applicationSupportDirectory() ("…/Mirel")
        std::filesystem::path
            runtimeFolder;  // default: support::runtimeDirectory() (control channel root)
        std::optional<std::filesystem::path> codexExecutable;  // default: the locator's answer
        // The host's socket, where the helper asks whether a turn is live (default: the default
        // socket).
        std::filesystem::path hostSocket;
    };

    static Locations defaultLocations();
    // Throws ProjectConversationFailure (the unsafe-path failure and the failures it passes on).
    static CodexAppServerConfiguration configuration(
        const agent::MirelRuntimeBootstrap& bootstrap,
        const Locations& locations = defaultLocations());
    static agent::ProjectConversationFailure unsafePathFailure();
    static bool isValidLibraryID(std::string_view libraryID);

    // A real directory (not a link) of this user with mode 0700 whose canonical path is itself.
    static bool isPrivateDirectory(const std::filesystem::path& path);
    // The local file path of a file URL; nothing for another scheme.
    static std::optional<std::filesystem::path> filePath(const std::string& url);
};

}  // namespace mirel::runtimehost

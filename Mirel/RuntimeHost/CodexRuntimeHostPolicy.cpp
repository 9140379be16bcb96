#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <QUrl>

#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/RuntimeHost/CodexHelperRelay.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/UUID.h"

namespace mirel::runtimehost {

namespace fs = std::filesystem;
using agent::ProjectConversationFailure;

namespace {

[[noreturn]] void unsafe() {
    throw CodexRuntimeHostPolicy::unsafePathFailure();
}

// The components of `path` below `root`; it must lie strictly inside.
std::vector<fs::path> relativeComponents(const fs::path& path, const fs::path& root) {
    const fs::path normalPath = path.lexically_normal();
    const fs::path normalRoot = root.lexically_normal();
    std::vector<fs::path> rootParts(normalRoot.begin(), normalRoot.end());
    std::vector<fs::path> pathParts(normalPath.begin(), normalPath.end());
    while (!rootParts.empty() && rootParts.back().empty()) {
        rootParts.pop_back();
    }
    while (!pathParts.empty() && pathParts.back().empty()) {
        pathParts.pop_back();
    }
    if (pathParts.size() <= rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), pathParts.begin())) {
        unsafe();
    }
    return {pathParts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()), pathParts.end()};
}

bool isContained(const fs::path& path, const fs::path& root) {
    try {
        relativeComponents(path, root);
        return true;
    } catch (const ProjectConversationFailure&) {
        return false;
    }
}

void validateDirectory(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        unsafe();
    }
    if (!S_ISDIR(status.st_mode)) {
        unsafe();
    }
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::canonical(path, error);
    if (error) {
        unsafe();
    }
    return result;
}

void validateExistingDirectoryChain(const fs::path& root, const fs::path& target) {
    const auto components = relativeComponents(target, root);
    validateDirectory(root);
    fs::path step = root.lexically_normal();
    for (const fs::path& component : components) {
        step /= component;
        validateDirectory(step);
    }
    if (!isContained(resolved(target), resolved(root))) {
        unsafe();
    }
}

void prepareDirectory(const fs::path& path, const fs::path& root, bool createsParents) {
    const auto components = relativeComponents(path, root);
    validateDirectory(root);
    fs::path step = root.lexically_normal();
    for (std::size_t index = 0; index < components.size(); ++index) {
        step /= components[index];
        struct stat status {};
        if (::lstat(step.c_str(), &status) == 0) {
            validateDirectory(step);
            continue;
        }
        if (!createsParents && index + 1 != components.size()) {
            unsafe();
        }
        if (::mkdir(step.c_str(), 0700) != 0) {
            unsafe();
        }
        validateDirectory(step);
    }
    if (!isContained(resolved(path), resolved(root))) {
        unsafe();
    }
}

fs::path normalFolder(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.empty() && normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal;
}

// What the person's session, shell or desktop runs or starts from their home: the folders whose
// files the session bus and systemd take as services to start ($XDG_DATA_HOME/dbus-1 and
// /systemd, $XDG_CONFIG_HOME/systemd and /autostart), the environment the session takes
// ($XDG_CONFIG_HOME/environment.d, ~/.pam_environment), the shells' and X sessions' start-up
// files, git's and ssh's settings (hooks, aliases and proxy commands run from there), the folders
// of the search path in the home (and ~/bin and ~/.local/bin, which ~/.profile puts on it), and
// the folders where Mirel looks for the Codex it runs outside (relative values ignored, as the
// XDG rules require).
std::vector<fs::path> sessionStartPaths() {
    const char* homeValue = std::getenv("HOME");
    const std::optional<fs::path> home = homeValue != nullptr && homeValue[0] == '/'
                                             ? std::optional<fs::path>(homeValue)
                                             : std::nullopt;
    const auto base = [&](const char* variable, const char* fallback) -> std::optional<fs::path> {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/') {
            return fs::path(value);
        }
        return home ? std::optional<fs::path>(*home / fallback) : std::nullopt;
    };
    std::vector<fs::path> paths;
    if (const auto data = base("XDG_DATA_HOME", ".local/share")) {
        paths.push_back(normalFolder(*data / "dbus-1"));
        paths.push_back(normalFolder(*data / "systemd"));
    }
    if (const auto config = base("XDG_CONFIG_HOME", ".config")) {
        for (const char* name : {"systemd", "autostart", "environment.d", "fish", "git"}) {
            paths.push_back(normalFolder(*config / name));
        }
    }
    if (home && normalFolder(*home) != "/") {
        const fs::path folder = normalFolder(*home);
        for (const char* name :
             {".bashrc",     ".bash_profile", ".bash_login",       ".bash_logout",
              ".profile",    ".zshenv",       ".zprofile",         ".zshrc",
              ".zlogin",     ".zlogout",      ".pam_environment",  ".xprofile",
              ".xsession",   ".xsessionrc",   ".xinitrc",          ".gitconfig",
              ".ssh",        "bin",           ".local/bin",        ".volta/bin",
              ".asdf/shims", ".bun/bin",      ".nvm/versions/node"}) {
            paths.push_back(folder / name);
        }
        const char* search = std::getenv("PATH");
        for (std::string_view rest = search == nullptr ? "" : search; !rest.empty();) {
            const auto colon = std::min(rest.find(':'), rest.size());
            const fs::path entry = normalFolder(fs::path(rest.substr(0, colon)));
            rest.remove_prefix(std::min(colon + 1, rest.size()));
            const fs::path relative = entry.lexically_relative(folder);
            if (entry.is_absolute() && !relative.empty() && relative != "." &&
                *relative.begin() != "..") {
                paths.push_back(entry);
            }
        }
    }
    return paths;
}

// Codex's settings (they name programs it runs: servers, notifications) and the program folder in
// the home where Mirel looks for Codex too. The folder Codex uses ($CODEX_HOME, else ~/.codex,
// made here before the home is sealed) is Codex's to write, so it is never sealed: what of those
// is missing in it is made empty here (a folder, a settings file), then kept read-only like the
// other paths. That folder in `growing`.
std::vector<fs::path> codexStartPaths(std::vector<fs::path>& growing) {
    const char* codexHome = std::getenv("CODEX_HOME");
    const char* homeValue = std::getenv("HOME");
    const std::optional<fs::path> home =
        homeValue != nullptr && homeValue[0] == '/' && normalFolder(homeValue) != "/"
            ? std::optional<fs::path>(normalFolder(homeValue))
            : std::nullopt;
    std::optional<fs::path> used;
    if (codexHome != nullptr && codexHome[0] == '/') {
        used = normalFolder(codexHome);
    } else if (codexHome == nullptr && home) {
        used = *home / ".codex";
        ::mkdir(used->c_str(), 0700);
    }
    std::vector<fs::path> paths;
    struct stat status {};
    std::error_code error;
    if (used && ::lstat(used->c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == ::geteuid()) {
        growing.push_back(fs::weakly_canonical(*used, error));
        const fs::path settings = *used / "config.toml";
        if (const int made = ::open(settings.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            made >= 0) {
            ::close(made);
        }
        paths.push_back(settings);
        if (home && *used == *home / ".codex") {
            ::mkdir((*used / "bin").c_str(), 0700);
        }
    }
    if (home) {
        paths.push_back(*home / ".codex" / "bin");  // elsewhere sealed where missing
    }
    return paths;
}

// Keeps each of `paths` as it is inside the bounds, making nothing in the person's home: one that
// exists is read-only (a link's target, and the folder holding the link); for one that does not,
// the nearest folder that does is sealed, so nothing new can be made in it. Every folder of the
// person's from there up to the home is sealed too, so none of them can be renamed away and made
// again. Folders already read-only need no seal, nor does one of `growing` (Codex's own, which it
// writes), though the folders above it are sealed.
void keepSessionStartPaths(const std::vector<fs::path>& paths, std::vector<fs::path>& readOnly,
                           std::vector<fs::path>& sealed, const std::vector<fs::path>& growing) {
    const char* homeValue = std::getenv("HOME");
    std::error_code error;
    const fs::path home = homeValue != nullptr && homeValue[0] == '/'
                              ? fs::weakly_canonical(homeValue, error)
                              : fs::path();
    const auto isPersons = [](const fs::path& folder) {
        struct stat status {};
        return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == ::geteuid();
    };
    const auto within = [](const fs::path& path, const fs::path& folder) {
        const fs::path relative = path.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != "..";
    };
    const auto add = [](std::vector<fs::path>& list, const fs::path& path) {
        if (std::find(list.begin(), list.end(), path) == list.end()) {
            list.push_back(path);
        }
    };
    const auto sealUpward = [&](fs::path folder) {
        for (;;) {
            const bool readOnlyAlready =
                std::any_of(readOnly.begin(), readOnly.end(),
                            [&](const fs::path& kept) { return within(folder, kept); });
            if (folder == "/" || folder.empty() || !isPersons(folder) || readOnlyAlready) {
                return;
            }
            if (std::find(growing.begin(), growing.end(), folder) == growing.end()) {
                add(sealed, folder);
            }
            if (home.empty() || folder == home || !within(folder, home)) {
                return;
            }
            folder = folder.parent_path();
        }
    };
    for (const fs::path& path : paths) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            sealUpward(fs::weakly_canonical(path.parent_path(), error));
        }
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (error || std::any_of(growing.begin(), growing.end(), [&](const fs::path& folder) {
                return folder == resolved || within(folder, resolved);
            })) {
            continue;  // a folder holding Codex's own (a search path's odd entry) stays writable
        }
        if (::stat(resolved.c_str(), &status) == 0) {
            add(readOnly, resolved);
            sealUpward(resolved.parent_path());
            continue;
        }
        fs::path existing = resolved.parent_path();
        while (existing != "/" && ::stat(existing.c_str(), &status) != 0) {
            existing = existing.parent_path();
        }
        sealUpward(existing);
    }
}

// The loopback addresses ("host:port") of the model providers the person's Codex configuration
// names ($CODEX_HOME/config.toml, else ~/.codex/config.toml): a provider on this computer is the
// only one of its own addresses the bounds let Codex reach.
std::vector<std::string> loopbackModelProviders() {
    const char* codexHome = std::getenv("CODEX_HOME");
    const char* home = std::getenv("HOME");
    fs::path file;
    if (codexHome != nullptr && codexHome[0] == '/') {
        file = fs::path(codexHome) / "config.toml";
    } else if (home != nullptr && home[0] == '/') {
        file = fs::path(home) / ".codex" / "config.toml";
    } else {
        return {};
    }
    std::ifstream input(file);
    std::vector<std::string> endpoints;
    constexpr std::size_t kMaximumBytes = 1 << 20;
    std::size_t read = 0;
    for (std::string line; read < kMaximumBytes && std::getline(input, line);) {
        read += line.size() + 1;
        const auto key = line.find_first_not_of(" \t");
        if (key == std::string::npos || line.compare(key, 8, "base_url") != 0) {
            continue;
        }
        const auto equals = line.find_first_not_of(" \t", key + 8);
        if (equals == std::string::npos || line[equals] != '=') {
            continue;
        }
        const auto open = line.find('"', equals);
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) {
            continue;
        }
        const QUrl url(QString::fromStdString(line.substr(open + 1, close - open - 1)),
                       QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != "http" && scheme != "https")) {
            continue;
        }
        const std::string host = url.host().toStdString();
        const bool loopback = host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
        if (!loopback) {
            continue;
        }
        const int port = url.port(scheme == "https" ? 443 : 80);
        std::string endpoint = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                               ":" + std::to_string(port);
        if (std::find(endpoints.begin(), endpoints.end(), endpoint) == endpoints.end()) {
            endpoints.push_back(std::move(endpoint));
        }
    }
    return endpoints;
}

}  // namespace

ProjectConversationFailure CodexRuntimeHostPolicy::unsafePathFailure() {
    return {ProjectConversationFailure::Code::runtimeUnavailable,
            "Mirel rejected an unsafe Runtime Host launch path.", false, true,
            "Reinstall Mirel and retry."};
}

bool CodexRuntimeHostPolicy::isValidLibraryID(std::string_view libraryID) {
    if (libraryID.size() < 3 || libraryID.size() > 128) {
        return false;
    }
    for (const char c : libraryID) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::optional<fs::path> CodexRuntimeHostPolicy::filePath(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.isLocalFile()) {
        return std::nullopt;
    }
    return fs::path(parsed.toLocalFile().toStdString());
}

CodexRuntimeHostPolicy::Locations CodexRuntimeHostPolicy::defaultLocations() {
    return {agent::currentExecutablePath(), support::applicationSupportDirectory(),
            support::runtimeDirectory(), std::nullopt, agent::defaultRuntimeHostSocketPath()};
}

CodexAppServerConfiguration CodexRuntimeHostPolicy::configuration(
    const agent::MirelRuntimeBootstrap& bootstrap, const Locations& locations) {
    agent::ProjectConversationBounds::validateProjectID(bootstrap.projectID);
    if (!isValidLibraryID(bootstrap.libraryID)) {
        unsafe();
    }
    const fs::path sharedRoot = normalFolder(locations.applicationSupport);
    if (!CodexRuntimeHostPolicy::isPrivateDirectory(sharedRoot)) {
        unsafe();
    }
    // Project package: <library>/<project>.mirel, already on disk as real folders.
    const auto library = filePath(bootstrap.projectLibraryDirectoryURL);
    const auto package = filePath(bootstrap.projectDirectoryURL);
    if (!library || !package || library->is_relative()) {
        unsafe();
    }
    const fs::path libraryFolder = normalFolder(*library);
    const fs::path expectedPackage = libraryFolder / (bootstrap.projectID + ".mirel");
    if (normalFolder(*package) != expectedPackage) {
        unsafe();
    }
    validateExistingDirectoryChain(libraryFolder, expectedPackage);

    // The helper: libexec/mirel of the application that contains this host.
    const auto application =
        agent::containingApplicationExecutable(locations.hostExecutable.lexically_normal());
    const auto helper = filePath(bootstrap.mcpExecutableURL);
    if (!application || !helper) {
        unsafe();
    }
    const fs::path expectedHelper = agent::agentToolExecutablePath(*application).lexically_normal();
    struct stat helperStatus {};
    if (helper->lexically_normal() != expectedHelper ||
        expectedHelper.filename() != agent::kAgentToolExecutableName ||
        ::lstat(expectedHelper.c_str(), &helperStatus) != 0 || !S_ISREG(helperStatus.st_mode) ||
        ::access(expectedHelper.c_str(), X_OK) != 0) {
        unsafe();
    }

    // Codex's working folder: Runtime/AgentWorkspaces/<library>/<project>.
    const fs::path runtimeRoot = sharedRoot / "Runtime";
    prepareDirectory(runtimeRoot, sharedRoot, true);
    const fs::path workspaces = runtimeRoot / "AgentWorkspaces";
    const fs::path libraryWorkspace = workspaces / bootstrap.libraryID;
    const fs::path projectWorkspace = libraryWorkspace / bootstrap.projectID;
    for (const fs::path& folder : {workspaces, libraryWorkspace, projectWorkspace}) {
        prepareDirectory(folder, sharedRoot, false);
    }
    if (resolved(projectWorkspace).parent_path() != resolved(libraryWorkspace)) {
        unsafe();
    }

    std::vector<std::string> arguments{
        "mcp", "serve", "--project", bootstrap.projectID, "--library", bootstrap.libraryID};
    if (bootstrap.workspaceControlDirectoryURL) {
        const auto control = filePath(*bootstrap.workspaceControlDirectoryURL);
        const fs::path controlRoot = normalFolder(locations.runtimeFolder) / "WorkspaceControl";
        if (!control) {
            unsafe();
        }
        const fs::path endpoint = normalFolder(*control);
        if (endpoint.parent_path() != controlRoot ||
            !support::isCanonicalUUID(endpoint.filename().string())) {
            unsafe();
        }
        validateExistingDirectoryChain(normalFolder(locations.runtimeFolder), endpoint);
        validateExistingDirectoryChain(endpoint, endpoint / "Requests");
        validateExistingDirectoryChain(endpoint, endpoint / "Responses");
        arguments.push_back("--workspace-control");
        arguments.push_back(endpoint.string());
    }

    // The host's word on which turn is live stays in its memory: the helper asks for it over the
    // host's socket, naming this session.
    const std::string turnSession = support::makeLowercaseUUIDString();
    arguments.push_back("--host-socket");
    arguments.push_back((locations.hostSocket.empty() ? agent::defaultRuntimeHostSocketPath()
                                                      : locations.hostSocket)
                            .string());
    arguments.push_back("--turn-session");
    arguments.push_back(turnSession);

    CodexAppServerConfiguration configuration;
    configuration.projectID = bootstrap.projectID;
    configuration.turnSession = turnSession;
    configuration.projectLockFile = libraryFolder / repository::ProjectLibraryLayout::kLocksFolder /
                                    (bootstrap.projectID + ".lock");
    configuration.libraryFolder = libraryFolder;
    configuration.dataFolder = sharedRoot;
    if (!locations.runtimeFolder.empty()) {
        configuration.runtimeFolder = normalFolder(locations.runtimeFolder);
    }
    configuration.codexExecutable = locations.codexExecutable
                                        ? *locations.codexExecutable
                                        : agent::CodexExecutableLocator::locate();
    configuration.projectDirectory = projectWorkspace;
    configuration.mcpServer = {"mirel",   expectedHelper,
                               arguments, expectedPackage,
                               true,      15,
                               300,       CodexMCPApprovalMode::approve};
    configuration.clientVersion = bootstrap.clientVersion;
    configuration.developerInstructions = codexDeveloperInstructions();
    configuration.proxyEnvironment = bootstrap.proxyEnvironment;
    // Codex runs where the library and Mirel's own data are read-only; the helper's commits are
    // made outside, by the host, through the relay.
    std::error_code ignored;
    configuration.boundsLauncher = fs::canonical(locations.hostExecutable, ignored);
    if (ignored) {
        unsafe();
    }
    configuration.readOnlyFolders = {libraryFolder, sharedRoot};
    // The control channel's folder too: the workspace requests the helper files there, and the
    // host's sockets, are the host's and the helper's alone.
    const fs::path runtimeFolder = normalFolder(locations.runtimeFolder);
    if (CodexRuntimeHostPolicy::isPrivateDirectory(runtimeFolder)) {
        configuration.readOnlyFolders.push_back(runtimeFolder);
    }
    // What the person's session starts or runs from their home too: a session bus, systemd, a
    // shell, a desktop, git, ssh or Codex would run what is written there outside the bounds.
    // Codex's own folder, which it makes in the home on its first start, is made first: the home
    // gains no new entry inside the bounds.
    std::vector<fs::path> growing;
    auto startPaths = codexStartPaths(growing);
    const auto sessionPaths = sessionStartPaths();
    startPaths.insert(startPaths.end(), sessionPaths.begin(), sessionPaths.end());
    keepSessionStartPaths(startPaths, configuration.readOnlyFolders, configuration.sealedFolders,
                          growing);
    // Read from settings nothing inside can change.
    configuration.loopbackEndpoints = loopbackModelProviders();
    configuration.helperRelaySocket = CodexHelperRelay::socketPath(
        locations.hostSocket.empty() ? agent::defaultRuntimeHostSocketPath()
                                     : locations.hostSocket);
    // The relay's way to the host is all of the runtime folder left inside.
    configuration.keptRuntimeFolders = {configuration.helperRelaySocket->parent_path()};
    configuration.validate();
    return configuration;
}

bool CodexRuntimeHostPolicy::isPrivateDirectory(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 0777) != 0700) {
        return false;
    }
    std::error_code error;
    return fs::canonical(path, error) == path.lexically_normal() && !error;
}

}  // namespace mirel::runtimehost

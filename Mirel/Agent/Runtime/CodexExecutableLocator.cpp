/*
 * Looks for an executable `codex` on this machine and prepares the environment it is started with.
 * The search builds one ordered list of candidate paths and returns the first that passes the file
 * checks, so the order of the list is the order of preference. The home folder and PATH come from
 * one snapshot of the process environment. The launch half first lets the proxy settings rewrite
 * the environment, then rebuilds PATH around the folder of the executable. Both halves split PATH
 * with the same helper, which drops empty entries.
 */
#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::agent {

namespace fs = std::filesystem;

namespace {

// Splits on colons and skips empty segments: "/a::/b:" gives "/a" and "/b". An empty PATH entry,
// which POSIX reads as the current directory, therefore never becomes a search folder here.
std::vector<std::string> splitPath(const std::string& text) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(':', start);
        const std::string segment =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!segment.empty()) {
            segments.push_back(segment);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return segments;
}

// A non-empty HOME wins over the account database. The result is an empty path when neither names
// a folder, and locateIfInstalled then leaves out the candidates below home.
fs::path homeFolder(const ProcessEnvironment& environment) {
    if (const auto found = environment.find("HOME");
        found != environment.end() && !found->second.empty()) {
        return found->second;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

// Used as a sort predicate, so equal names must give false in both directions. Example: "v20.11.1"
// against "v20.9.0" matches through "v20.", then 11 beats 9, so v20.11.1 sorts first, where plain
// text order would put 9 ahead.
bool CodexExecutableLocator::newerVersionFolderFirst(const std::string& lhs,
                                                     const std::string& rhs) {
    // Natural order, descending: digit runs compare by value.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < lhs.size() && j < rhs.size()) {
        if (std::isdigit(static_cast<unsigned char>(lhs[i])) &&
            std::isdigit(static_cast<unsigned char>(rhs[j]))) {
            std::size_t iEnd = i;
            std::size_t jEnd = j;
            while (iEnd < lhs.size() && std::isdigit(static_cast<unsigned char>(lhs[iEnd]))) {
                ++iEnd;
            }
            while (jEnd < rhs.size() && std::isdigit(static_cast<unsigned char>(rhs[jEnd]))) {
                ++jEnd;
            }
            std::string a = lhs.substr(i, iEnd - i);
            std::string b = rhs.substr(j, jEnd - j);
            // Without leading zeros, the longer run is the larger number and runs of equal length
            // compare correctly as text, so no conversion can overflow however long the run is. A
            // run of zeros only becomes empty, because find_first_not_of then returns npos and min
            // limits it to the size.
            a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
            b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
            if (a.size() != b.size()) {
                return a.size() > b.size();
            }
            if (a != b) {
                return a > b;
            }
            // Equal values may differ in length ("07" and "7"), so each side moves on to the end
            // of its own run.
            i = iEnd;
            j = jEnd;
            continue;
        }
        const int a = std::tolower(static_cast<unsigned char>(lhs[i]));
        const int b = std::tolower(static_cast<unsigned char>(rhs[j]));
        if (a != b) {
            return a > b;
        }
        ++i;
        ++j;
    }
    // One name is used up here. The one with more left counts as newer, so "v20.1" precedes "v20";
    // with nothing left on either side the result is false.
    return (lhs.size() - i) > (rhs.size() - j);
}

std::optional<fs::path> CodexExecutableLocator::locateIfInstalled(
    const ProcessEnvironment& environment, const fs::path& home) {
    std::vector<fs::path> candidates;
    if (!home.empty()) {
        for (const char* relative : {".local/bin/codex", ".volta/bin/codex", ".asdf/shims/codex",
                                     ".bun/bin/codex", ".codex/bin/codex"}) {
            candidates.push_back(home / relative);
        }
    }
    candidates.emplace_back("/opt/homebrew/bin/codex");
    candidates.emplace_back("/usr/local/bin/codex");
    if (!home.empty()) {
        std::vector<fs::path> versions;
        std::error_code error;
        // With an error_code, a missing or unreadable folder ends the loop instead of throwing,
        // and the search goes on with the versions gathered so far.
        for (fs::directory_iterator entry(home / ".nvm/versions/node", error), end;
             !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (!name.empty() && name.front() != '.') {
                versions.push_back(entry->path());
            }
        }
        std::stable_sort(
            versions.begin(), versions.end(), [](const fs::path& lhs, const fs::path& rhs) {
                return newerVersionFolderFirst(lhs.filename().string(), rhs.filename().string());
            });
        for (const fs::path& version : versions) {
            candidates.push_back(version / "bin/codex");
        }
    }
    if (const auto path = environment.find("PATH"); path != environment.end()) {
        std::error_code error;
        const fs::path current = fs::current_path(error);
        for (const std::string& segment : splitPath(path->second)) {
            fs::path folder(segment);
            // Relative PATH entries are tied to the current directory, so the path found does not
            // depend on a working directory chosen later for the child.
            if (folder.is_relative()) {
                folder = current / folder;
            }
            candidates.push_back(folder / "codex");
        }
    }
    // Folders often appear both in the fixed list and in PATH. Comparing normalized paths checks
    // each spelling once, at its earliest and so most preferred position.
    std::set<std::string> examined;
    for (const fs::path& candidate : candidates) {
        const fs::path standardized = candidate.lexically_normal();
        if (!examined.insert(standardized.string()).second) {
            continue;
        }
        // access follows symbolic links, so a dangling link is passed over here. It also succeeds
        // for a searchable directory, which is why the file type is looked at next.
        if (::access(standardized.c_str(), X_OK) != 0) {
            continue;
        }
        std::error_code error;
        // symlink_status looks at the link itself, and the link's own path is returned, not its
        // target. The folder later put first on PATH is thus the one holding the link.
        const auto status = fs::symlink_status(standardized, error);
        if (error) {
            continue;
        }
        if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            return standardized;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> CodexExecutableLocator::locateIfInstalled() {
    const auto environment = CodexProcessProxyEnvironmentResolver::currentProcessEnvironment();
    return locateIfInstalled(environment, homeFolder(environment));
}

// Turns "not found" into a failure for callers that cannot go on without the executable;
// locateIfInstalled reports the same case as an empty optional.
fs::path CodexExecutableLocator::locate() {
    if (auto found = locateIfInstalled()) {
        return *found;
    }
    throw ProjectConversationFailure(ProjectConversationFailure::Code::runtimeUnavailable,
                                     "A local Codex CLI installation was not found.", true, true,
                                     "Install Codex CLI and sign in, then retry.");
}

ProcessEnvironment CodexProcessLaunchEnvironment::withExecutableFolderFirst(
    ProcessEnvironment environment, const fs::path& executable) {
    const std::string folder = executable.parent_path().lexically_normal().string();
    // A folder that cannot be one clean PATH entry leaves the environment as it was. A colon, for
    // instance, would split it into two entries.
    if (folder.empty() || support::graphemeClusterCount(folder) > 4096 ||
        folder.find(':') != std::string::npos || containsProcessControlCharacter(folder)) {
        return environment;
    }
    // The default list applies only when PATH is absent. A PATH that is present but empty ends up
    // holding just the executable's folder.
    const auto path = environment.find("PATH");
    std::vector<std::string> segments = splitPath(
        path != environment.end() ? path->second : std::string("/usr/bin:/bin:/usr/sbin:/sbin"));
    segments.insert(segments.begin(), folder);
    // The first occurrence is kept, so a later repeat of the executable's folder disappears:
    // folder "/opt/x" with PATH "/usr/bin:/opt/x:/bin" gives "/opt/x:/usr/bin:/bin".
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& segment : segments) {
        if (seen.insert(segment).second) {
            unique.push_back(segment);
        }
    }
    // Cutting after the repeats are gone means they use up no places, and cutting at the end keeps
    // the executable's folder.
    if (unique.size() > 128) {
        unique.resize(128);
    }
    std::string joined;
    for (const std::string& segment : unique) {
        if (!joined.empty()) {
            joined += ':';
        }
        joined += segment;
    }
    environment["PATH"] = joined;
    return environment;
}

ProcessEnvironment CodexProcessLaunchEnvironment::prepare(
    ProcessEnvironment base, const fs::path& codexExecutable,
    const std::optional<CodexProcessProxyEnvironment>& proxy) {
    // With no proxy given, an empty one is merged all the same, which strips inherited proxy
    // variables from the environment. merging throws on an invalid proxy, so no environment is
    // returned then.
    const ProcessEnvironment merged =
        proxy.value_or(CodexProcessProxyEnvironment{}).merging(std::move(base));
    return withExecutableFolderFirst(merged, codexExecutable);
}

}  // namespace mirel::agent

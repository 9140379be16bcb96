#pragma once

#include <cstddef>
#include <filesystem>

namespace mirel::workspace {

// What runtime hosts that were killed left in the library's lock folder: each agent session's
// host lock file ("<projectID>.agent-host-<session>.lock") and its turn file
// ("<projectID>.agent-turn-<session>.json"), which a host that ends normally removes itself.
struct WorkspaceAgentHostLeftovers {
    // Removes the pairs whose host is provably gone: the lock file's name follows that pattern
    // only (a library project identifier and a session identifier), it is a regular file of this
    // user with one link reached without a symbolic link, and an exclusive lock taken on it
    // without waiting succeeds. The lock is taken before anything is removed and held until both
    // files went, so a live host (which holds its lock for as long as it lives, and writes its turn
    // file only while holding it) keeps both, and a host starting meanwhile locks a new file. The
    // turn file goes only when it is a regular file of this user with one link; otherwise the pair
    // stays. At most `maximumEntries` folder entries are looked at. Blocking: run it off the
    // window thread. Returns how many pairs (or lone lock files) were removed; never throws.
    static std::size_t removeAbandoned(const std::filesystem::path& locksFolder,
                                       std::size_t maximumEntries = kMaximumEntries);

    static constexpr std::size_t kMaximumEntries = 65536;
};

}  // namespace mirel::workspace

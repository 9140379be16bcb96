#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::render {

// The record of the staging folders this user's exports make beside their destinations: one
// entry per folder in a private journal folder, "<UUID>.staging", holding the folder's path and
// locked for as long as the export that made it runs. A killed export leaves its entry unlocked,
// so the next export to that folder, or the next start, removes the folder: only a folder that
// bears a staging name, is a real folder of this user and that an entry names is ever removed.
namespace RenderStagingJournal {

// The journal folder; nothing records or sweeps until it is set (the application sets it at
// start, tests to a folder of their own). Thread-safe.
void setFolder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> folder();

// An export's claim on its staging folder: taken before the folder is made, held while the
// export runs, and given up when the export object goes (its entry is removed once the folder is
// gone).
class Claim {
public:
    Claim() = default;
    ~Claim();
    Claim(Claim&&) noexcept = default;
    Claim& operator=(Claim&& other) noexcept;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // Records `stagingFolder` (not made yet). Without a journal folder, or when the entry cannot
    // be written, the claim records nothing (the export goes on; only its clean-up after a kill
    // is lost) and the failure is logged.
    static Claim of(const std::filesystem::path& stagingFolder) noexcept;

private:
    void settle() noexcept;

    std::filesystem::path entry_;
    std::filesystem::path stagingFolder_;
    // The entry, open and locked (flock) while the export runs.
    support::FileDescriptor lock_;
};

// Removes the staging folders of exports that no longer run and whose entries name a folder in
// `parent` (or, without `parent`, anywhere), with their entries. Never fails.
void removeAbandoned(const std::optional<std::filesystem::path>& parent) noexcept;

}  // namespace RenderStagingJournal

}  // namespace mirel::render

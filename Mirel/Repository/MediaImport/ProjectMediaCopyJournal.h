#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::repository {

// The import copies this library placed in a package's "Assets/Backgrounds" (background,
// environment and device screen pictures and videos) and "Assets/Audio": one small file per copy
// in ".transactions/scene-v1/media-copies", named after the copy's path and holding its path,
// size and digest, written before the copy is moved into place. The sweep of copies that no
// document names deletes only files listed here whose bytes still match the entry, so a file
// someone else put in those folders, or a copy changed since its import, stays.
// Each entry also holds the identity (see packageIdentity) of the package folder it was written
// in: a journal that came with a package copied from elsewhere, or an entry written before entries
// carried it, proves nothing, so at worst such a copy stays, never is a file deleted that this
// library did not make here. Used under the project's mutation lock only.
class ProjectMediaCopyJournal {
public:
    static constexpr const char* kFolderName = "media-copies";

    struct Entry {
        std::string relativePath;  // "Assets/Backgrounds/asset_…" or "Assets/Audio/asset_audio_…"
        std::int64_t byteCount = 0;
        std::string sha256;  // "sha256:" and 64 lower-case hexadecimal digits
        // The file in ".transactions/scene-v1/media-staging" the copy is renamed from; empty for
        // a copy placed otherwise. While it is there the copy may still arrive, so the sweep keeps
        // the entry of a copy not yet in place.
        std::string stagingName = {};
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit ProjectMediaCopyJournal(std::filesystem::path package);

    // The journal folder, created when missing; an entry there that is not a real folder of the
    // user (a symbolic link, a file) is refused with "The scene transaction store is unsafe.". An
    // import calls it before it changes anything, so that such a folder refuses the import whole.
    std::filesystem::path prepareFolder() const;

    // Records the copy about to be placed (replacing an older entry of the same path), creating
    // the folder when missing. Throws FileOperationFailure (or the staging folder's failure for
    // an unsafe journal folder); an entry that breaks the rules above is a std::invalid_argument.
    void record(const Entry& entry) const;

    // The valid entries written in this package, in no particular order; linear in the folder's
    // entries. A file that is not a valid entry under its own name, not a regular file of this
    // user, or written in another package folder (or without the package's identity) is skipped,
    // so it proves nothing. Empty when the folder is missing, unsafe or owned by another user.
    std::vector<Entry> entries() const;

    // Removes the entry of `relativePath`, when there is one. Never fails: an entry left behind
    // only names a copy whose bytes the sweep checks again.
    void forget(std::string_view relativePath) const noexcept;

    // Whether `entry` names a copy the imports make: a safe file name of the right prefix directly
    // in one of the two folders, a size of 1 to 8,589,934,592 bytes, a well-formed digest and a
    // staging name that is empty or a safe name of the staging files.
    static bool isValid(const Entry& entry);

    // The identity an entry ties to the package folder whose status is `status`: its inode and
    // birth time, which stay when the folder is renamed or its file system remounted and differ
    // in a copy of it; where the file system keeps no birth time, its inode and device. Nothing
    // without an inode.
    static std::optional<std::string> packageIdentity(const struct statx& status);

    // "<package>/.transactions/scene-v1/media-copies".
    std::filesystem::path folder() const;

private:
    std::filesystem::path package_;
};

}  // namespace mirel::repository

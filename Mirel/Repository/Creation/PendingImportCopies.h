#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::repository {

// The record of an imported package's big media copies that are still to be made, kept in the
// package as ".mirel-pending-copies.json" from the moment the package appears until every copy
// landed or was given up. It names the job's holder (the throwaway identifier whose project lock
// the copying job holds), so that the next open, by any process, can tell a copy still running
// from one a killed process left, and finish it from the source it names.
struct PendingImportCopies {
    static constexpr const char* kFileName = ".mirel-pending-copies.json";
    static constexpr std::uint64_t kMaximumBytes = 1 << 20;
    // The atomic write's temporary file is "<prefix><uuid><suffix>" in the package, for the
    // project lock's sweep to remove once a killed writer left it.
    static constexpr std::string_view kTemporaryPrefix = ".pending-copies-";
    static constexpr std::string_view kTemporarySuffix = ".json.tmp";

    struct Entry {
        // The copy's path in the package ("Assets/…").
        std::string relativePath;
        // The file copied and the folder it must lie in (the source package).
        std::filesystem::path source;
        std::filesystem::path sourceRoot;
        std::int64_t byteCount = 0;
        // 64 lower-case hexadecimal digits.
        std::string sha256;
        // The source's modification time when the import read its document, in nanoseconds.
        std::int64_t sourceModifiedNanoseconds = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string holder;
    std::vector<Entry> entries;

    static std::filesystem::path file(const std::filesystem::path& package);

    // The record of `package`: nothing when there is none; a record that is not a regular file of
    // this user, too big or malformed is nothing too (it proves nothing), and is left alone.
    static std::optional<PendingImportCopies> load(const std::filesystem::path& package);
    // Writes the record atomically into `package`; an empty one removes the file. Throws
    // FileOperationFailure.
    static void store(const std::filesystem::path& package, const PendingImportCopies& record);
    // The record without the entry of `relativePath`, stored. Throws as store.
    static void settle(const std::filesystem::path& package, const std::string& relativePath);

    // The source's size and modification time as the record keeps them, or nothing when it
    // cannot be inspected.
    static std::optional<Entry> describedSource(const std::filesystem::path& source,
                                                const std::filesystem::path& sourceRoot);

    std::string encoded() const;
    static PendingImportCopies decoded(const std::string& bytes);
};

}  // namespace mirel::repository

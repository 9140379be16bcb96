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

    // Why a copy was given up, kept so that its editors can say why the file is missing.
    enum class Reason {
        sourceGone,        // the original was moved or deleted
        sourceChanged,     // the original's size, time or bytes are no longer the ones imported
        sourceUnreadable,  // the original is there but cannot be read
    };
    struct GivenUp {
        std::string relativePath;
        Reason reason = Reason::sourceGone;
        friend bool operator==(const GivenUp&, const GivenUp&) = default;
    };

    std::string holder;
    std::vector<Entry> entries;
    // The copies given up, one per path; the next open drops those the document no longer names
    // or whose file is back.
    std::vector<GivenUp> givenUp;

    // The reason `relativePath` was given up for, or nothing.
    std::optional<Reason> reasonGivenUp(const std::string& relativePath) const;
    // Records `relativePath` as given up for `reason` (replacing an earlier reason of it).
    void giveUp(const std::string& relativePath, Reason reason);

    static std::filesystem::path file(const std::filesystem::path& package);

    // The record of `package`: nothing when there is none; a record that is not a regular file of
    // this user, too big or malformed is nothing too (it proves nothing), and is left alone.
    static std::optional<PendingImportCopies> load(const std::filesystem::path& package);
    // Writes the record atomically into `package`; one with neither entries nor copies given up
    // removes the file. Throws FileOperationFailure.
    static void store(const std::filesystem::path& package, const PendingImportCopies& record);
    // The record without the entry of `relativePath`, stored; with `reason`, the copy is recorded
    // as given up for it. Throws as store.
    static void settle(const std::filesystem::path& package, const std::string& relativePath,
                       std::optional<Reason> reason = std::nullopt);

    // The source's size and modification time as the record keeps them, or nothing when it
    // cannot be inspected (`problem` then receives why, when given).
    static std::optional<Entry> describedSource(const std::filesystem::path& source,
                                                const std::filesystem::path& sourceRoot,
                                                Reason* problem = nullptr);
    // Whether the source can be opened for reading now; `problem` receives why not.
    static bool isSourceReadable(const std::filesystem::path& source,
                                 const std::filesystem::path& sourceRoot, Reason* problem);

    std::string encoded() const;
    static PendingImportCopies decoded(const std::string& bytes);
};

}  // namespace mirel::repository

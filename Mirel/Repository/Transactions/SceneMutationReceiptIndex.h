#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::repository {

// One line of the journal's receipt index ("receipt-index-v1" beside "pending.json"): which
// receipt file it describes (its folder, name, inode, size and modification time) and the
// revisions its transaction went from and to. The index only tells which receipts a judgement needs
// to read; the receipts themselves are what is judged.
struct SceneMutationReceiptIndexEntry {
    enum class Folder : char { committed = 'c', unsettled = 'u' };

    Folder folder = Folder::committed;
    // The receipt's file name without ".json": its key's digest, 64 lower-case hex digits.
    std::string stem;
    std::uint64_t inode = 0;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    bool changed = false;
    // With the inode, what tells the file the line was made of from another one given its name
    // and its freed inode later (a removed receipt's inode is commonly reused at once).
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const SceneMutationReceiptIndexEntry&,
                           const SceneMutationReceiptIndexEntry&) = default;
};

namespace SceneMutationReceiptIndex {

inline constexpr std::string_view kFileName = "receipt-index-v1";

// The entry's line, ending in a check of its own text and a newline.
std::string line(const SceneMutationReceiptIndexEntry& entry);

// An entry as read from an index's bytes, naming its receipt by a view of them: the folder's
// letter, a space and the stem (as `receiptName` makes it).
struct Line {
    std::string_view receipt;
    std::uint64_t inode = 0;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    bool changed = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
};

// The entries of an index's bytes, in order; std::nullopt when a complete line fails its check or
// its form. A last line without its newline (an append cut short, or one still being made) is
// left out.
std::optional<std::vector<Line>> parseLines(std::string_view bytes);
std::optional<std::vector<SceneMutationReceiptIndexEntry>> parse(std::string_view bytes);

// Whether a line recording a file modified at `modified` (nanoseconds since the epoch) cannot be
// trusted against `reference`, a time no later than when the line was made or the index was last
// written: a file replaced within the same tick of the file system's clock by one of the same size
// on a reused inode keeps the recorded name, inode, size and modification time, so a line is
// trusted only for a file modified more than a tick before `reference` ("racy" otherwise). The tick
// is the kernel's coarse clock's resolution, or two seconds where the times show whole seconds (a
// file system that keeps no finer ones).
bool isRacy(std::int64_t modified, std::int64_t reference);

// The system's real time in nanoseconds since the epoch, as `isRacy`'s reference.
std::int64_t nowNanoseconds();

// The lines of `entries`, those of files modified lately (racy, or nearly, against now) last: the
// check of racy lines before an index is written again reads only its tail, where they must be.
std::string linesRacyLast(const std::vector<SceneMutationReceiptIndexEntry>& entries);

// How a line names the receipt `stem` of `folder`, made in `buffer`.
inline constexpr std::size_t kReceiptNameLength = 66;
std::string_view receiptName(SceneMutationReceiptIndexEntry::Folder folder, std::string_view stem,
                             char (&buffer)[kReceiptNameLength]);

}  // namespace SceneMutationReceiptIndex

}  // namespace mirel::repository

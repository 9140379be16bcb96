/*
 * Keeps a JSON record inside a package of the media copies still to be made and of those given up,
 * and examines source files for such copies. A record is loaded, changed in memory and stored
 * again as a whole; settle does all three for one path. A record with nothing left in it is
 * represented by having no file. No lock is taken here, so callers must keep writers of the same
 * package apart.
 */
#include "Mirel/Repository/Creation/PendingImportCopies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <stdexcept>
#include <utility>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/SafeFileReadFailure.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

namespace {

// Decoding refuses any other number, so raising it makes load treat records already on disk as
// absent unless decoding learns to read them.
constexpr int kPendingCopiesVersion = 1;

// The slash after the folder name matters: without it, a sibling folder whose name merely begins
// the same way would pass. Empty files are refused as well, since the byte count must be at least
// 1.
bool isPendingEntryValid(const PendingImportCopies::Entry& entry) {
    return ProjectLibraryLayout::isSafeRelativePath(entry.relativePath) &&
           entry.relativePath.starts_with(std::string(ProjectLibraryLayout::kAssetsFolder) + "/") &&
           entry.source.is_absolute() && entry.sourceRoot.is_absolute() && entry.byteCount > 0 &&
           support::isSHA256Hex(entry.sha256);
}

// These names are stored on disk. Renaming one makes existing records read as sourceChanged, and a
// new reason needs a row here to survive being stored and loaded.
constexpr std::pair<PendingImportCopies::Reason, std::string_view> kReasonNames[] = {
    {PendingImportCopies::Reason::sourceGone, "sourceGone"},
    {PendingImportCopies::Reason::sourceChanged, "sourceChanged"},
    {PendingImportCopies::Reason::sourceUnreadable, "sourceUnreadable"},
};

std::string_view reasonName(PendingImportCopies::Reason reason) {
    for (const auto& [known, name] : kReasonNames) {
        if (known == reason) {
            return name;
        }
    }
    return {};
}

std::optional<PendingImportCopies::Reason> reasonNamed(std::string_view name) {
    for (const auto& [known, knownName] : kReasonNames) {
        if (knownName == name) {
            return known;
        }
    }
    return std::nullopt;
}

PendingImportCopies::Reason reasonOfRefusal(const support::SafeFileReadFailure& failure) {
    switch (failure.reason()) {
        case support::SafeFileReadFailureReason::notFound:
            return PendingImportCopies::Reason::sourceGone;
        case support::SafeFileReadFailureReason::unreadable:
            return PendingImportCopies::Reason::sourceUnreadable;
        default:
            // A link, folder or device where the file was: not the file imported any more.
            return PendingImportCopies::Reason::sourceChanged;
    }
}

}  // namespace

fs::path PendingImportCopies::file(const fs::path& package) {
    return package / kFileName;
}

// Entries are not checked while writing, only while decoding. An entry with a byte count of 0
// would be written without complaint and then make the whole record unreadable, so entries must be
// complete before they are stored.
std::string PendingImportCopies::encoded() const {
    JSONArray list;
    for (const Entry& entry : entries) {
        list.push_back(JSONValue(JSONObject{
            {"relativePath", entry.relativePath},
            {"source", entry.source.string()},
            {"sourceRoot", entry.sourceRoot.string()},
            {"byteCount", JSONValue::integer(entry.byteCount)},
            {"sha256", entry.sha256},
            {"sourceModifiedNanoseconds", JSONValue::integer(entry.sourceModifiedNanoseconds)},
        }));
    }
    JSONArray givenUpList;
    for (const GivenUp& copy : givenUp) {
        givenUpList.push_back(JSONValue(JSONObject{
            {"relativePath", copy.relativePath},
            {"reason", std::string(reasonName(copy.reason))},
        }));
    }
    return scene::LosslessJSONValueCodec::encode(
        JSONValue(JSONObject{{"version", JSONValue::integer(kPendingCopiesVersion)},
                             {"holder", holder},
                             {"copies", JSONValue(std::move(list))},
                             {"givenUp", JSONValue(std::move(givenUpList))}}),
        true);
}

PendingImportCopies PendingImportCopies::decoded(const std::string& bytes) {
    const JSONValue tree = scene::LosslessJSONValueCodec::decode(bytes);
    const scene::JSONRecordReader reader(tree);
    if (reader.int64("version") != kPendingCopiesVersion) {
        throw std::invalid_argument("unknown pending copies version");
    }
    PendingImportCopies record;
    record.holder = reader.string("holder");
    for (const JSONValue& value : reader.array("copies")) {
        const scene::JSONRecordReader copy(value);
        Entry entry{copy.string("relativePath"),
                    fs::path(copy.string("source")),
                    fs::path(copy.string("sourceRoot")),
                    copy.int64("byteCount"),
                    copy.string("sha256"),
                    copy.int64("sourceModifiedNanoseconds")};
        // One bad entry rejects the record as a whole; a partly read list is never returned.
        if (!isPendingEntryValid(entry)) {
            throw std::invalid_argument("invalid pending copy");
        }
        record.entries.push_back(std::move(entry));
    }
    // Absent from records written before reasons were kept. A reason this version does not know
    // is read as a changed source, so the copy still shows as given up; a path named twice keeps
    // its first reason.
    if (const JSONArray* list = reader.optionalArray("givenUp")) {
        std::set<std::string> named;
        for (const JSONValue& value : *list) {
            const scene::JSONRecordReader copy(value);
            std::string relativePath = copy.string("relativePath");
            // Looser than for pending entries: the path must be safe and relative, but need not
            // lie in the assets folder.
            if (!ProjectLibraryLayout::isSafeRelativePath(relativePath)) {
                throw std::invalid_argument("invalid given-up copy");
            }
            const Reason reason =
                reasonNamed(copy.string("reason")).value_or(Reason::sourceChanged);
            // The set takes a copy of the path, which is why the string can still be moved into
            // the record afterwards.
            if (named.insert(relativePath).second) {
                record.givenUp.push_back({std::move(relativePath), reason});
            }
        }
    }
    return record;
}

std::optional<PendingImportCopies> PendingImportCopies::load(const fs::path& package) {
    const fs::path path = file(package);
    struct stat status {};
    // lstat does not follow a symbolic link, so a link in the record's place fails the
    // regular-file test. The file must also belong to the effective user of this process.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    try {
        return decoded(support::readFileSafely(path, package, kMaximumBytes));
    } catch (...) {
        // A damaged, oversized or unreadable record looks the same to callers as a missing one.
        return std::nullopt;
    }
}

void PendingImportCopies::store(const fs::path& package, const PendingImportCopies& record) {
    const fs::path path = file(package);
    if (record.entries.empty() && record.givenUp.empty()) {
        // A file that is already gone counts as success, so storing an empty record twice is
        // harmless.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw support::FileOperationFailure(support::FileOperationStep::remove, path, errno);
        }
        // Syncing the directory makes the removal itself durable; otherwise the old record could
        // reappear after a crash.
        support::fsyncDirectory(package);
        return;
    }
    // The full text is staged first and takes the record's place only on commit. Mode 0600 limits
    // the file to its owner.
    support::StagedFileReplacement::stage(path, record.encoded(), 0600,
                                          {kTemporaryPrefix, kTemporarySuffix})
        .commit();
}

// The first match is enough, because giveUp and decoding both keep a single reason per path.
std::optional<PendingImportCopies::Reason> PendingImportCopies::reasonGivenUp(
    const std::string& relativePath) const {
    for (const GivenUp& copy : givenUp) {
        if (copy.relativePath == relativePath) {
            return copy.reason;
        }
    }
    return std::nullopt;
}

// The latest reason wins here, unlike in decoding: giving up a path as sourceGone and later as
// sourceChanged leaves one item with sourceChanged.
void PendingImportCopies::giveUp(const std::string& relativePath, Reason reason) {
    for (GivenUp& copy : givenUp) {
        if (copy.relativePath == relativePath) {
            copy.reason = reason;
            return;
        }
    }
    givenUp.push_back({relativePath, reason});
}

// Without a reason the path is simply no longer pending; with one it moves to the given-up list.
// If the last pending entry is settled without a reason and nothing was given up, store removes
// the file. When no record can be loaded, nothing is written, even if a reason was passed.
void PendingImportCopies::settle(const fs::path& package, const std::string& relativePath,
                                 std::optional<Reason> reason) {
    std::optional<PendingImportCopies> record = load(package);
    if (!record) {
        return;
    }
    std::erase_if(record->entries,
                  [&](const Entry& entry) { return entry.relativePath == relativePath; });
    if (reason) {
        record->giveUp(relativePath, *reason);
    }
    store(package, *record);
}

// Only tries to open the file and reads no content, so a true result describes that moment alone.
// `problem` may be null and is written only when the result is false.
bool PendingImportCopies::isSourceReadable(const fs::path& source, const fs::path& sourceRoot,
                                           Reason* problem) {
    try {
        support::openFileSafely(source, sourceRoot);
        return true;
    } catch (const support::SafeFileReadFailure& failure) {
        if (problem != nullptr) {
            *problem = reasonOfRefusal(failure);
        }
    } catch (...) {
        if (problem != nullptr) {
            *problem = Reason::sourceUnreadable;
        }
    }
    return false;
}

// Describes the source by its status, without reading its bytes. The path in the package and the
// digest are left for the caller to fill in; until then the entry would not pass
// isPendingEntryValid.
std::optional<PendingImportCopies::Entry> PendingImportCopies::describedSource(
    const fs::path& source, const fs::path& sourceRoot, Reason* problem) {
    std::optional<support::SafeFileStatus> status;
    try {
        status = support::statFileSafely(source, sourceRoot);
    } catch (const support::SafeFileReadFailure& failure) {
        if (problem != nullptr) {
            *problem = reasonOfRefusal(failure);
        }
        return std::nullopt;
    } catch (...) {
        if (problem != nullptr) {
            *problem = Reason::sourceUnreadable;
        }
        return std::nullopt;
    }
    // A missing file can show up as an empty status or as a notFound failure; both are reported as
    // sourceGone.
    if (!status) {
        if (problem != nullptr) {
            *problem = Reason::sourceGone;
        }
        return std::nullopt;
    }
    Entry entry;
    entry.source = source;
    entry.sourceRoot = sourceRoot;
    entry.byteCount = static_cast<std::int64_t>(status->size);
    // Kept as a whole number of nanoseconds, so it passes through the JSON record as an integer: 2
    // seconds and 5 nanoseconds after the clock's epoch becomes 2000000005.
    entry.sourceModifiedNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          status->modificationTime.time_since_epoch())
                                          .count();
    return entry;
}

}  // namespace mirel::repository

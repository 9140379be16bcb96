/*
 * Keeps the project folder setting in one JSON document and moves a new folder through two stages:
 * an update records it as pending, and the next start makes it active. Loading, updating and
 * start-up each prepare the directories, take the lock file and only then read the document, so
 * the methods ending in Locked rely on a lock already held. Receipts let a repeated request get
 * its first answer, and the known libraries give a folder its earlier library ID back. Errors
 * leave these three operations as ProjectLibraryLocationFailure.
 */
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"

#include <unistd.h>

#include <QByteArray>
#include <limits>
#include <set>

#include "Mirel/Dashboard/Preferences/PrivateSettingsFile.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::settings {

namespace {

using Failure = ProjectLibraryLocationFailure;
using LocationFailureCode = ProjectLibraryLocationFailure::Code;
using Store = FileProjectLibraryLocationStore;
using dashboard::PrivateSettingsFileFault;
namespace PrivateSettingsFile = dashboard::PrivateSettingsFile;

constexpr std::string_view kTemporaryPrefix = ".project-library-location-";
// Only the length of a stored fingerprint is checked against this, not its characters.
constexpr std::size_t kFingerprintLength = 64;
// Counts bytes of the std::string, not characters: a path of 6,000 Chinese characters takes 18,000
// bytes in UTF-8 and is refused.
constexpr std::size_t kMaximumDisplayPathBytes = 16'384;

// Corrupt and busy faults get their own advice; the unavailable kind leaves the switch and takes
// the general store failure at the end.
Failure translate(const PrivateSettingsFileFault& fault) {
    switch (fault.kind) {
        case PrivateSettingsFileFault::Kind::corrupt:
            return {LocationFailureCode::storeCorrupt,
                    "项目文件夹设置文件损坏或权限不安全。",
                    false,
                    true,
                    std::nullopt,
                    "移走该设置文件并重新启动 Mirel。"};
        case PrivateSettingsFileFault::Kind::busy:
            return {LocationFailureCode::storeBusy,
                    "项目文件夹设置正被其他进程使用。",
                    true,
                    true,
                    std::nullopt,
                    "稍后重试。"};
        case PrivateSettingsFileFault::Kind::unavailable:
            break;
    }
    return Failure::storeUnavailable();
}

// Runs the body of a store operation and narrows what it can throw to Failure. A Failure passes
// through unchanged, because activation and the settings model decide by its code; the handler for
// it must stay ahead of the catch-all, which would turn it into storeUnavailable.
template <typename Body>
auto mappedToStoreFailures(Body&& body) {
    try {
        return body();
    } catch (const Failure&) {
        throw;
    } catch (const PrivateSettingsFileFault& fault) {
        throw translate(fault);
    } catch (const support::OperationCancelled&) {
        throw Failure::cancelled();
    } catch (...) {
        throw Failure::storeUnavailable();
    }
}

// Builds the failure that activateLocked recognises by its code when it looks for another folder
// to start with. The general message stays when the state is accessible, whether or not a
// directory was found; the other states replace it.
Failure activeUnavailable(ProjectLibraryAccessState state, bool found) {
    std::string message = "当前项目文件夹无法用于启动。";
    if (!found || state != ProjectLibraryAccessState::accessible) {
        switch (state) {
            case ProjectLibraryAccessState::missing:
                message = "当前项目文件夹不存在或磁盘未连接。";
                break;
            case ProjectLibraryAccessState::invalid:
                message = "当前项目文件夹设置无效。";
                break;
            case ProjectLibraryAccessState::permissionRequired:
                message = "当前项目文件夹不可读写。";
                break;
            case ProjectLibraryAccessState::accessible:
                break;
        }
    }
    return {LocationFailureCode::activeDirectoryUnavailable,
            message,
            true,
            true,
            std::nullopt,
            "恢复该文件夹后重启 Mirel，或明确选择受管理的默认文件夹。"};
}

// ---- JSON of the stored records ----

scene::JSONValue locationJSON(const ProjectLibraryLocation& location) {
    scene::JSONObject object{{"displayPath", location.displayPath},
                             {"libraryID", location.libraryID},
                             {"source", toString(location.source)}};
    // A bookmark is arbitrary bytes, which a JSON string cannot hold as they are, so it is stored
    // as Base64. Without a bookmark the key is left out, and locationFromJSON reads that absence
    // as none.
    if (location.bookmark) {
        object.set("bookmark",
                   QByteArray::fromStdString(*location.bookmark).toBase64().toStdString());
    }
    return object;
}

// Checks only that the fields can be read; the rules between source, library ID and bookmark are
// left to validate, which decodeDocument runs on the finished document.
ProjectLibraryLocation locationFromJSON(const scene::JSONRecordReader& reader) {
    ProjectLibraryLocation location;
    location.libraryID = reader.string("libraryID");
    const auto source = projectLibraryLocationSourceFromString(reader.string("source"));
    if (!source) {
        throw Failure::storeCorrupt();
    }
    location.source = *source;
    if (const auto bookmark = reader.optionalString("bookmark")) {
        // Qt's default Base64 decoding skips characters it does not know, so a damaged bookmark
        // would quietly become different bytes. With the abort option it is reported as a corrupt
        // store.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(*bookmark), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            throw Failure::storeCorrupt();
        }
        location.bookmark = decoded.decoded.toStdString();
    }
    location.displayPath = reader.string("displayPath");
    return location;
}

}  // namespace

// A selection after its folder has been probed and resolved, before it enters the document. The
// library ID of a user's folder is provisional here: compareAndSwapLocked replaces it when the
// folder is already known.
struct FileProjectLibraryLocationStore::PreparedSelection {
    ProjectLibraryLocation location;
    ResolvedProjectLibraryLocation resolved;
    // Identifies the folder the selection resolved to; known libraries are looked up by it.
    std::string fingerprint;
    // Identifies the selection as it was sent; a repeated request is recognised by it without
    // touching the folder.
    std::string requestFingerprint;
};

// The file has to sit exactly one folder below the application support directory, since
// prepareDirectories refuses any other depth.
std::filesystem::path FileProjectLibraryLocationStore::defaultFile() {
    return support::applicationSupportDirectory() / "Settings" / "project-library-location.json";
}

// The lock file's path is derived from file_, so file_ must be initialised first; C++ follows the
// order in which the members are declared, not the order of this list.
FileProjectLibraryLocationStore::FileProjectLibraryLocationStore(
    std::filesystem::path managedDefault, std::filesystem::path file)
    : file_(file.lexically_normal()),
      lockFile_((file_.parent_path() / ".project-library-location.lock").lexically_normal()),
      checks_(std::move(managedDefault)) {}

// Stands in for a settings file that does not exist yet: the managed folder is active and nothing
// is pending. Building it writes nothing to disk.
Store::Document FileProjectLibraryLocationStore::defaultDocument() const {
    Document document;
    document.active = checks_.managedLocation();
    return document;
}

// Writes the form that decodeDocument reads, so a key added or renamed here has to change there
// too. The pending key is left out when there is no pending folder.
std::string FileProjectLibraryLocationStore::encodeDocument(const Document& document) {
    scene::JSONArray receipts;
    // The order of the array carries meaning: the oldest receipt comes first, is the first to be
    // dropped, and the last one must match the document's revision.
    for (const Receipt& receipt : document.receipts) {
        receipts.push_back(scene::JSONObject{
            {"expectedRevision", scene::jsonInteger(receipt.expectedRevision)},
            {"requestFingerprint", receipt.requestFingerprint},
            {"requestID", receipt.requestID},
            {"result",
             scene::JSONObject{{"changed", receipt.result.changed},
                               {"configured", locationJSON(receipt.result.configured)},
                               {"requestID", receipt.result.requestID},
                               {"revision", scene::jsonInteger(receipt.result.revision)}}},
            {"selectionFingerprint", receipt.selectionFingerprint}});
    }
    scene::JSONArray known;
    for (const KnownLibrary& library : document.knownLibraries) {
        known.push_back(scene::JSONObject{{"libraryID", library.libraryID},
                                          {"selectionFingerprint", library.selectionFingerprint}});
    }
    scene::JSONObject root{{"active", locationJSON(document.active)},
                           {"formatVersion", scene::jsonInteger(document.formatVersion)},
                           {"knownLibraries", std::move(known)},
                           {"receipts", std::move(receipts)},
                           {"revision", scene::jsonInteger(document.revision)}};
    if (document.pending) {
        root.set("pending", locationJSON(*document.pending));
    }
    return scene::LosslessJSONValueCodec::encode(root, true);
}

// Turns the bytes into a validated document or throws. Errors from the JSON reader, such as a
// missing key or a wrong type, are reported as a corrupt store rather than replaced by defaults,
// so a damaged file is never taken for a fresh one.
Store::Document FileProjectLibraryLocationStore::decodeDocument(std::string_view bytes) const {
    Document document;
    try {
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONRecordReader reader(value);
        document.formatVersion = reader.int64("formatVersion");
        document.revision = reader.int64("revision");
        document.active = locationFromJSON(reader.object("active"));
        if (const auto pending = reader.optionalObject("pending")) {
            document.pending = locationFromJSON(*pending);
        }
        const scene::JSONArray& receipts = reader.array("receipts");
        // The count is checked before the elements are decoded, so an oversized list is refused
        // without building it.
        if (receipts.size() > kMaximumReceipts) {
            throw Failure::storeCorrupt();
        }
        for (const scene::JSONValue& element : receipts) {
            const scene::JSONRecordReader receipt(element);
            const scene::JSONRecordReader result = receipt.object("result");
            // The braces fill Receipt and StoredUpdateResult by position, so reordering the fields
            // of either type would mix up values of the same type without a compile error.
            document.receipts.push_back(Receipt{
                receipt.string("requestID"), receipt.int64("expectedRevision"),
                receipt.string("selectionFingerprint"), receipt.string("requestFingerprint"),
                StoredUpdateResult{result.int64("revision"),
                                   locationFromJSON(result.object("configured")),
                                   result.boolean("changed"), result.string("requestID")}});
        }
        if (const scene::JSONArray* known = reader.optionalArray("knownLibraries")) {
            if (known->size() > kMaximumKnownLibraries) {
                throw Failure::storeCorrupt();
            }
            for (const scene::JSONValue& element : *known) {
                const scene::JSONRecordReader library(element);
                document.knownLibraries.push_back(
                    {library.string("selectionFingerprint"), library.string("libraryID")});
            }
        }
    } catch (const Failure&) {
        throw;
    } catch (const std::exception&) {
        throw Failure::storeCorrupt();
    }
    // The test is for an empty list, not for the version, so a version 2 file with no known
    // libraries also goes through the rebuild.
    if (document.knownLibraries.empty()) {
        // Version 1 files had no list: it is rebuilt from the receipts, oldest first.
        std::set<std::string> taken;
        // The first receipt of a folder decides its library ID. Receipts with fingerprints A, B, A
        // give two entries, and A keeps the ID from the first of them. Receipts for the managed
        // folder are passed over, since its ID is fixed.
        for (const Receipt& receipt : document.receipts) {
            if (receipt.result.configured.source == ProjectLibraryLocationSource::userSelected &&
                taken.insert(receipt.selectionFingerprint).second) {
                document.knownLibraries.push_back(
                    {receipt.selectionFingerprint, receipt.result.configured.libraryID});
            }
        }
    }
    // Comes last so that a list rebuilt from receipts has to meet the same rules as a stored one.
    validate(document);
    return document;
}

// Ties the source to the other fields. A managed location has the managed library ID and no
// bookmark; a user's folder has any other valid ID and a bookmark that is neither empty nor too
// large. A mixed record is corrupt.
void FileProjectLibraryLocationStore::validate(const ProjectLibraryLocation& location) const {
    const bool validPath =
        !location.displayPath.empty() && location.displayPath.size() <= kMaximumDisplayPathBytes;
    bool valid = validPath && ProjectLibraryLocationContract::validateLibraryID(location.libraryID);
    if (location.source == ProjectLibraryLocationSource::managedDefault) {
        valid = valid && location.libraryID == ProjectLibraryFolderChecks::kManagedLibraryID &&
                !location.bookmark;
    } else {
        // Refusing the managed ID here keeps a user's folder from passing for the managed library.
        valid = valid && location.libraryID != ProjectLibraryFolderChecks::kManagedLibraryID &&
                location.bookmark && !location.bookmark->empty() &&
                location.bookmark->size() <= ProjectLibraryFolderChecks::kMaximumBookmarkBytes;
    }
    if (!valid) {
        throw Failure::storeCorrupt();
    }
}

// Checks the document as a whole, both after decoding and before writing, so a change that breaks
// one of these rules fails before it reaches the disk.
void FileProjectLibraryLocationStore::validate(const Document& document) const {
    if ((document.formatVersion != 1 && document.formatVersion != 2) || document.revision < 0 ||
        document.receipts.size() > kMaximumReceipts ||
        document.knownLibraries.size() > kMaximumKnownLibraries) {
        throw Failure::storeCorrupt();
    }
    // compareAndSwapLocked answers from the first receipt with a matching request ID, so a second
    // one with the same ID would make that answer ambiguous.
    std::set<std::string> requestIDs;
    for (const Receipt& receipt : document.receipts) {
        if (!requestIDs.insert(receipt.requestID).second) {
            throw Failure::storeCorrupt();
        }
    }
    // One folder must lead to one library ID, so a fingerprint may be listed only once.
    std::set<std::string> fingerprints;
    for (const KnownLibrary& library : document.knownLibraries) {
        if (!fingerprints.insert(library.selectionFingerprint).second) {
            throw Failure::storeCorrupt();
        }
    }
    validate(document.active);
    if (document.pending) {
        validate(*document.pending);
    }
    for (const Receipt& receipt : document.receipts) {
        ProjectLibraryLocationContract::validateRequestID(receipt.requestID);
        // A change moves the revision by exactly one and a request without effect leaves it:
        // expected 7 must give 8 when changed and 7 when not. The maximum is ruled out before
        // adding, because signed overflow is undefined.
        const bool arithmetic =
            receipt.result.changed
                ? receipt.expectedRevision != std::numeric_limits<std::int64_t>::max() &&
                      receipt.result.revision == receipt.expectedRevision + 1
                : receipt.result.revision == receipt.expectedRevision;
        if (receipt.expectedRevision < 0 ||
            receipt.selectionFingerprint.size() != kFingerprintLength ||
            receipt.requestFingerprint.size() != kFingerprintLength || !arithmetic ||
            receipt.result.requestID != receipt.requestID) {
            throw Failure::storeCorrupt();
        }
        validate(receipt.result.configured);
    }
    for (const KnownLibrary& library : document.knownLibraries) {
        if (library.selectionFingerprint.size() != kFingerprintLength ||
            !ProjectLibraryLocationContract::validateLibraryID(library.libraryID) ||
            library.libraryID == ProjectLibraryFolderChecks::kManagedLibraryID) {
            throw Failure::storeCorrupt();
        }
    }
    // Each update sets the document's revision and its newest receipt together, and bookmark
    // refreshes and activation leave both alone. A last receipt at 5 in a document at 6 therefore
    // means a damaged file. Without receipts there is nothing to compare.
    if (!document.receipts.empty() &&
        document.receipts.back().result.revision != document.revision) {
        throw Failure::storeCorrupt();
    }
}

// Runs before the lock is taken, because the lock file lies in the settings folder. A store file
// placed elsewhere than in a direct subfolder of the application support directory is refused
// before any folder is created.
void FileProjectLibraryLocationStore::prepareDirectories() const {
    const std::filesystem::path application =
        standardizedDirectory(support::applicationSupportDirectory());
    const std::filesystem::path settings = file_.parent_path();
    if (settings.parent_path() != application || lockFile_.parent_path() != settings) {
        throw Failure::storeUnavailable();
    }
    // The user's data folder itself may not exist yet on a fresh desktop account.
    std::filesystem::create_directories(application.parent_path());
    // The outer folder comes first, since the settings folder lies inside it.
    PrivateSettingsFile::prepareDirectory(application);
    PrivateSettingsFile::prepareDirectory(settings);
}

// The caller holds the lock. When there is no file the default document is returned, while a file
// that cannot be decoded throws.
Store::Document FileProjectLibraryLocationStore::readDocument() const {
    const std::optional<std::string> bytes =
        PrivateSettingsFile::read(file_, kMaximumDocumentBytes);
    return bytes ? decodeDocument(*bytes) : defaultDocument();
}

// Validates and encodes completely before the file is touched, so a document that fails either
// step leaves the previous one in place. The caller holds the lock.
void FileProjectLibraryLocationStore::writeDocument(const Document& document) const {
    validate(document);
    std::string bytes;
    try {
        bytes = encodeDocument(document);
    } catch (const std::exception&) {
        throw Failure::storeCorrupt();
    }
    // The same limit applies when reading, so anything larger would be written once and then
    // refused at the next load.
    if (bytes.empty() || bytes.size() > kMaximumDocumentBytes) {
        throw Failure::storeCorrupt();
    }
    // The new contents may already be in place here, so this is reported apart from an ordinary
    // failure. If they are, sending the identical request again finds its receipt and gets the
    // stored answer; otherwise it runs as a new one.
    if (PrivateSettingsFile::replace(file_, bytes, kMaximumDocumentBytes, kTemporaryPrefix) ==
        dashboard::PrivateFileReplacementOutcome::durabilityUnconfirmed) {
        throw Failure(LocationFailureCode::commitOutcomeUnknown,
                      "项目文件夹可能已经保存，但无法确认已安全写入磁盘。", true, false,
                      std::nullopt, "重新加载设置并核对后再决定是否重试。");
    }
}

ProjectLibraryLocationSnapshot FileProjectLibraryLocationStore::loadProjectLibraryLocation(
    const std::filesystem::path& activeDirectory, std::stop_token stop) {
    return mappedToStoreFailures([&] {
        Failure::throwIfCancelled(stop);
        prepareDirectories();
        // Loading takes the lock in the same way as an update, because loadLocked may write a
        // refreshed location back.
        const PrivateSettingsFile::Lock lock(lockFile_, true, stop);
        return loadLocked(activeDirectory, stop);
    });
}

UpdateProjectLibraryLocationResult
FileProjectLibraryLocationStore::compareAndSwapProjectLibraryLocation(
    const UpdateProjectLibraryLocationRequest& request,
    const std::filesystem::path& activeDirectory, std::stop_token stop) {
    return mappedToStoreFailures([&] {
        // The request is checked before any folder is prepared or the lock is waited for.
        ProjectLibraryLocationContract::validate(request);
        Failure::throwIfCancelled(stop);
        prepareDirectories();
        const PrivateSettingsFile::Lock lock(lockFile_, true, stop);
        // Reading, comparing the revision and writing all happen under this one lock; releasing it
        // in between would let another process change the document after the comparison.
        return compareAndSwapLocked(request, activeDirectory, stop);
    });
}

// Describes the folder the user last chose: the pending one if there is one, otherwise the active
// one. Despite its name it can write, when resolving the location yields a refreshed record.
ProjectLibraryLocationSnapshot FileProjectLibraryLocationStore::loadLocked(
    const std::filesystem::path& activeDirectory, std::stop_token stop) const {
    Document document = readDocument();
    // This has to be a copy, because the document it comes from is moved and assigned again below.
    const ProjectLibraryLocation configured =
        document.pending ? *document.pending : document.active;
    const ResolvedProjectLibraryLocation resolved = checks_.resolve(configured);
    // Storing the refreshed record spares later loads the same work. The revision stays as it is,
    // so a request prepared from an earlier snapshot does not run into a conflict because of it.
    if (resolved.refreshed) {
        document = replacing(configured, *resolved.refreshed, std::move(document));
        writeDocument(document);
    }
    // Stopping here withholds only the snapshot; a refreshed location written above stays written.
    Failure::throwIfCancelled(stop);
    return snapshot(document.revision, resolved.refreshed ? *resolved.refreshed : configured,
                    resolved, activeDirectory);
}

// Combines the stored record with what was found on disk. The location passed as shown may already
// be the refreshed one, so its display path can differ from the one in the document that was read.
ProjectLibraryLocationSnapshot FileProjectLibraryLocationStore::snapshot(
    std::int64_t revision, const ProjectLibraryLocation& shown,
    const ResolvedProjectLibraryLocation& resolved,
    const std::filesystem::path& activeDirectory) const {
    ProjectLibraryLocationSnapshot result;
    result.revision = revision;
    result.libraryID = shown.libraryID;
    result.source = shown.source;
    result.displayPath = shown.displayPath;
    result.configuredDirectory = resolved.directory;
    result.activeDirectory = standardizedDirectory(activeDirectory);
    result.accessState = resolved.accessState;
    // The folders are compared by file identity, so two spellings of the path to one folder count
    // as the same. A location that resolves to no directory is reported as requiring a relaunch.
    result.effectiveState = resolved.directory && ProjectLibraryFolderChecks::sameFileIdentity(
                                                      *resolved.directory, result.activeDirectory)
                                ? ProjectLibraryEffectiveState::active
                                : ProjectLibraryEffectiveState::requiresRelaunch;
    return result;
}

// Gives a new and a repeated request the same treatment: revision and changed flag come from the
// stored result, while access state and restart need are worked out now. Repeating a request that
// led to revision 5 still reports 5 when the document has reached 9.
UpdateProjectLibraryLocationResult FileProjectLibraryLocationStore::makePublicResult(
    const StoredUpdateResult& stored, const std::filesystem::path& activeDirectory) const {
    const ResolvedProjectLibraryLocation resolved = checks_.resolve(stored.configured);
    UpdateProjectLibraryLocationResult result;
    result.snapshot =
        snapshot(stored.revision, resolved.refreshed ? *resolved.refreshed : stored.configured,
                 resolved, activeDirectory);
    result.changed = stored.changed;
    result.requestID = stored.requestID;
    result.requiresApplicationRestart =
        result.snapshot.effectiveState == ProjectLibraryEffectiveState::requiresRelaunch;
    return result;
}

// Turns the user's choice into a location that can be stored, or throws if the folder cannot be
// used now. It works without the document, so whether the folder is already known is settled by
// the caller afterwards.
Store::PreparedSelection FileProjectLibraryLocationStore::prepare(
    const ProjectLibraryLocationSelection& selection) const {
    ProjectLibraryLocation location;
    const std::filesystem::path* chosen = selection.userDirectory();
    std::optional<std::filesystem::path> folder;
    if (chosen) {
        folder = standardizedDirectory(*chosen);
    }
    // No chosen folder means the managed default. Picking that same folder by hand is treated
    // alike, so it keeps the managed ID and gets no bookmark; otherwise one folder could be stored
    // as two libraries.
    if (!folder ||
        ProjectLibraryFolderChecks::sameFileIdentity(*folder, checks_.managedDefault())) {
        checks_.probeDirectory(checks_.managedDefault());
        location = checks_.managedLocation();
    } else {
        checks_.probeDirectory(*folder);
        // The bookmark is made only after the folder has been probed, and a user's folder without
        // one is refused here because validate would reject its record.
        const std::optional<ProjectLibraryBookmark> bookmark =
            ProjectLibraryBookmark::make(*folder);
        if (!bookmark) {
            throw Failure::permissionDenied();
        }
        // The new ID is used only if this folder has not been seen before.
        location = {"library-" + support::makeLowercaseUUIDString(),
                    ProjectLibraryLocationSource::userSelected, bookmark->encode(),
                    folder->string()};
    }
    // The finished record is resolved the way a later load or start will do it, so a folder that
    // could not be reopened from its bookmark is refused now and not at the next launch.
    const ResolvedProjectLibraryLocation resolved = checks_.resolve(location);
    switch (resolved.accessState) {
        case ProjectLibraryAccessState::missing:
            throw Failure::directoryUnavailable();
        case ProjectLibraryAccessState::invalid:
            throw Failure::unsafeDirectory();
        case ProjectLibraryAccessState::permissionRequired:
            throw Failure::permissionDenied();
        case ProjectLibraryAccessState::accessible:
            break;
    }
    PreparedSelection prepared;
    prepared.location = resolved.refreshed ? *resolved.refreshed : location;
    prepared.resolved = resolved;
    // Uses the resolved directory rather than the path as chosen, so that the same folder can be
    // found again among the known libraries.
    prepared.fingerprint =
        ProjectLibraryFolderChecks::selectionFingerprint(location.source, resolved.directory);
    prepared.requestFingerprint = ProjectLibraryFolderChecks::requestFingerprint(selection);
    return prepared;
}

// Swaps one location for another wherever the document holds it, receipts included, so no copy
// keeps an outdated bookmark or ID. The document is taken by value; the reference to the
// configured location must not point into a document that is moved in, or it would be emptied
// before it is compared. The revision and the known libraries are not touched.
Store::Document FileProjectLibraryLocationStore::replacing(
    const ProjectLibraryLocation& configured, const ProjectLibraryLocation& replacement,
    Document document) {
    const auto replace = [&](ProjectLibraryLocation& location) {
        // Matches by library ID alone, since the bookmark and the path are the very fields that
        // may differ.
        if (location.libraryID == configured.libraryID) {
            location = replacement;
        }
    };
    document.formatVersion = 2;
    replace(document.active);
    if (document.pending) {
        replace(*document.pending);
    }
    for (Receipt& receipt : document.receipts) {
        replace(receipt.result.configured);
    }
    return document;
}

// Second lookup, for a folder whose fingerprint is not in the known list. Pending is asked first,
// then active, then the receipts, and the first match gives the ID. Comparing locations as well
// can recognise a folder whose stored fingerprint differs.
std::optional<std::string> FileProjectLibraryLocationStore::knownLibraryIDFromStoredLocations(
    const PreparedSelection& prepared, const Document& document) const {
    if (document.pending && checks_.sameLocation(*document.pending, prepared.location)) {
        return document.pending->libraryID;
    }
    if (checks_.sameLocation(document.active, prepared.location)) {
        return document.active.libraryID;
    }
    // Goes from the newest receipt back, so the most recent ID wins if several receipts match.
    for (auto receipt = document.receipts.rbegin(); receipt != document.receipts.rend();
         ++receipt) {
        if (receipt->selectionFingerprint == prepared.fingerprint ||
            checks_.sameLocation(receipt->result.configured, prepared.location)) {
            return receipt->result.configured.libraryID;
        }
    }
    return std::nullopt;
}

// Returns the list with the chosen folder in it. The managed folder is never listed, as its ID is
// fixed and validate refuses it here.
std::vector<Store::KnownLibrary> FileProjectLibraryLocationStore::recordingKnownLibrary(
    const PreparedSelection& prepared, std::vector<KnownLibrary> known) {
    if (prepared.location.source == ProjectLibraryLocationSource::managedDefault) {
        return known;
    }
    for (const KnownLibrary& library : known) {
        if (library.selectionFingerprint == prepared.fingerprint) {
            // The caller has already taken over the listed ID for this fingerprint, so a different
            // one means the records contradict each other.
            if (library.libraryID != prepared.location.libraryID) {
                throw Failure::storeCorrupt();
            }
            return known;
        }
    }
    // Unlike receipts, entries are not dropped to make room, because a forgotten folder would get
    // a new library ID when chosen again. A full list therefore refuses new folders, while folders
    // already listed return above and can still be chosen.
    if (known.size() >= kMaximumKnownLibraries) {
        throw Failure::storeUnavailable();
    }
    known.push_back({prepared.fingerprint, prepared.location.libraryID});
    return known;
}

// Carries out an update under the caller's lock in a fixed order: answer a repeat, compare the
// revision, prepare the folder, settle its library ID, then change and write the document. A
// failure before the write leaves the stored setting as it was.
UpdateProjectLibraryLocationResult FileProjectLibraryLocationStore::compareAndSwapLocked(
    const UpdateProjectLibraryLocationRequest& request,
    const std::filesystem::path& activeDirectory, std::stop_token stop) const {
    Document document = readDocument();
    const std::string requestFingerprint =
        ProjectLibraryFolderChecks::requestFingerprint(request.selection);
    // Has to come before the revision check. A request that expected 4 and succeeded moved the
    // document to 5, so its repeat would otherwise be turned away as a conflict.
    for (const Receipt& receipt : document.receipts) {
        if (receipt.requestID == request.requestID) {
            // A repeat must match in both revision and selection; the same ID with other contents
            // is an error and not a new request.
            if (receipt.expectedRevision == request.expectedRevision &&
                receipt.requestFingerprint == requestFingerprint) {
                return makePublicResult(receipt.result, activeDirectory);
            }
            throw Failure(LocationFailureCode::requestIDReused, "请求标识已用于不同的项目文件夹。",
                          false, true, std::nullopt, "为新的文件夹更改生成新的请求标识。");
        }
    }
    // The change was prepared from another state of the setting. The current revision goes along
    // in the failure.
    if (document.revision != request.expectedRevision) {
        throw Failure(LocationFailureCode::revisionConflict, "项目文件夹设置已在其他操作中更改。",
                      true, true, document.revision, "重新加载设置后再次保存。");
    }
    // The last point at which a stop takes effect; from here the update runs through to its
    // result.
    Failure::throwIfCancelled(stop);
    PreparedSelection prepared = prepare(request.selection);
    // The managed location already has its final ID, so only a user's folder is looked up. The
    // list is asked first by fingerprint, and the stored locations only when it has no entry.
    if (prepared.location.source == ProjectLibraryLocationSource::userSelected) {
        std::optional<std::string> known;
        for (const KnownLibrary& library : document.knownLibraries) {
            if (library.selectionFingerprint == prepared.fingerprint) {
                known = library.libraryID;
                break;
            }
        }
        if (!known) {
            known = knownLibraryIDFromStoredLocations(prepared, document);
        }
        if (known) {
            prepared.location.libraryID = *known;
        }
    }
    // A copy, because the pending location may be cleared or overwritten below while this value is
    // still needed.
    const ProjectLibraryLocation current = document.pending ? *document.pending : document.active;
    const bool sameAsConfigured = checks_.sameLocation(prepared.location, current);
    const bool sameAsActive = checks_.sameLocation(document.active, prepared.location);
    StoredUpdateResult stored;
    stored.requestID = request.requestID;
    // Choosing the configured folder again keeps the revision but still records a receipt, so a
    // repeat of this request gets the same answer.
    if (sameAsConfigured) {
        stored.revision = document.revision;
        stored.configured = current;
        stored.changed = false;
    } else {
        if (document.revision == std::numeric_limits<std::int64_t>::max()) {
            throw Failure::storeCorrupt();
        }
        // With A active, B pending and revision 5, choosing A clears the pending folder and gives
        // 6, choosing C makes C pending and also gives 6, and choosing B stays at 5.
        stored.revision = document.revision + 1;
        stored.changed = true;
        // Going back to the active folder needs no activation, so the pending change is withdrawn
        // instead of storing the active folder as pending too.
        if (sameAsActive) {
            stored.configured = document.active;
            document.pending.reset();
        } else {
            stored.configured = prepared.location;
            document.pending = prepared.location;
        }
    }
    // Makes room by dropping the oldest receipt. A repeat of that request is no longer recognised
    // and is handled as a new one.
    if (document.receipts.size() >= kMaximumReceipts) {
        document.receipts.erase(document.receipts.begin());
    }
    // The receipt carries the stored revision, which the document takes over below; both must be
    // set before writing, or validate would refuse the document.
    document.receipts.push_back({request.requestID, request.expectedRevision, prepared.fingerprint,
                                 prepared.requestFingerprint, stored});
    // May throw when the list is full, which still happens before anything is written.
    document.knownLibraries = recordingKnownLibrary(prepared, std::move(document.knownLibraries));
    document.formatVersion = 2;
    document.revision = stored.revision;
    // The result is built only after the write has succeeded, so a change that was not stored is
    // never reported as done.
    writeDocument(document);
    return makePublicResult(stored, activeDirectory);
}

// ---- Start-up activation ----

ActivatedProjectLibraryLocation FileProjectLibraryLocationStore::activateForApplicationStartup() {
    return mappedToStoreFailures([&] {
        prepareDirectories();
        // Takes the lock in two steps and without a stop token, so start-up cannot be cancelled
        // while it waits. Until Release exists nothing else owns the descriptor, which is why a
        // failed wait has to close it by hand.
        const int descriptor = PrivateSettingsFile::openValidatedLock(lockFile_);
        try {
            PrivateSettingsFile::waitToAcquire(descriptor, true);
        } catch (...) {
            ::close(descriptor);
            throw;
        }
        // Gives the lock back however activateLocked ends, after a return or an exception, so it
        // also covers the writes made there.
        struct Release {
            int descriptor;
            ~Release() { PrivateSettingsFile::release(descriptor); }
        } release{descriptor};
        return activateLocked();
    });
}

// Chooses the folder this run works with. A usable pending folder is made active; otherwise the
// active one is tried, then the managed default, and last a folder that can only be viewed. The
// recovery state carries the reason for falling back into the result.
ActivatedProjectLibraryLocation FileProjectLibraryLocationStore::activateLocked() const {
    const Document document = readDocument();
    std::optional<ProjectLibraryAccessState> recovery;
    if (document.pending) {
        const ResolvedProjectLibraryLocation resolved = checks_.resolve(*document.pending);
        if (resolved.accessState == ProjectLibraryAccessState::accessible && resolved.directory) {
            ProjectLibraryLocation location =
                resolved.refreshed ? *resolved.refreshed : *document.pending;
            // The document as read stays unchanged, so its pending location and known list can
            // still be consulted while this copy is edited.
            Document activated = document;
            if (resolved.refreshed) {
                activated = replacing(*document.pending, location, std::move(activated));
            }
            // Only the place of the location changes. The revision stays, because the choice was
            // already counted when it became pending.
            activated.formatVersion = 2;
            activated.active = location;
            activated.pending.reset();
            const std::string fingerprint = ProjectLibraryFolderChecks::selectionFingerprint(
                location.source, resolved.directory);
            // The known list has the last word on the ID. If the pending record says library-b but
            // the list has library-a for the same fingerprint, the folder starts as library-a.
            for (const KnownLibrary& library : document.knownLibraries) {
                if (library.selectionFingerprint == fingerprint) {
                    if (library.libraryID != location.libraryID) {
                        ProjectLibraryLocation known = location;
                        known.libraryID = library.libraryID;
                        // Runs after the new active location is set, so active and the matching
                        // receipts take the listed ID together.
                        activated = replacing(location, known, std::move(activated));
                        location = known;
                    }
                    break;
                }
            }
            // The new state is stored before the folder is handed out. If writing fails, start-up
            // fails too and does not run on a folder the file still calls pending.
            writeDocument(activated);
            auto lease = std::make_shared<ProjectLibrarySecurityScopeLease>(
                *resolved.directory, location.source == ProjectLibraryLocationSource::userSelected);
            return ActivatedProjectLibraryLocation{location.libraryID, location.source,
                                                   lease->directory(), lease, std::nullopt};
        }
        // The pending record is left in the document, so the next start tries it again; only the
        // reason is carried on.
        recovery = resolved.accessState;
    }
    try {
        return resolveActiveLocked(recovery, document);
    } catch (const Failure& failure) {
        // Only an unusable active folder leads to another choice. A store that cannot be written,
        // for example, ends activation with its own failure.
        if (failure.code != LocationFailureCode::activeDirectoryUnavailable) {
            throw;
        }
        if (document.active.source != ProjectLibraryLocationSource::userSelected) {
            // No start ends for a managed folder that can be read but not written.
            if (auto viewable = viewableActivation(recovery, document)) {
                return std::move(*viewable);
            }
            throw;
        }
        // The user's active folder cannot be used, so the managed default is tried, and viewing is
        // considered only if that is not accessible either.
        const ResolvedProjectLibraryLocation managed = checks_.resolve(checks_.managedLocation());
        if (managed.accessState != ProjectLibraryAccessState::accessible || !managed.directory) {
            if (auto viewable = viewableActivation(recovery, document)) {
                return std::move(*viewable);
            }
            throw activeUnavailable(managed.accessState, managed.directory.has_value());
        }
        // A failed pending folder was the user's latest choice, so its reason goes first; the
        // active folder's state is used only when nothing was pending.
        if (!recovery) {
            recovery = checks_.resolve(document.active).accessState;
        }
        auto lease =
            std::make_shared<ProjectLibrarySecurityScopeLease>(checks_.managedDefault(), false);
        // This choice holds for the current run only. Nothing is written, so the user's folder
        // stays active in the document and is tried again at the next start.
        return ActivatedProjectLibraryLocation{
            std::string(ProjectLibraryFolderChecks::kManagedLibraryID),
            ProjectLibraryLocationSource::managedDefault, lease->directory(), lease, recovery};
    }
}

// Looks for a folder to open without write access, the user's active folder before the managed
// one. An empty result leaves it to the caller to throw.
std::optional<ActivatedProjectLibraryLocation> FileProjectLibraryLocationStore::viewableActivation(
    std::optional<ProjectLibraryAccessState> pendingFailure, const Document& document) const {
    // Only a folder that was found and refused writing is viewed; a missing or replaced one is
    // not the library any more.
    if (document.active.source == ProjectLibraryLocationSource::userSelected) {
        const ResolvedProjectLibraryLocation active = checks_.resolve(document.active);
        // The directory must be tested first, as isViewable is given the dereferenced value.
        if (active.directory &&
            active.accessState == ProjectLibraryAccessState::permissionRequired &&
            checks_.isViewable(*active.directory)) {
            auto lease =
                std::make_shared<ProjectLibrarySecurityScopeLease>(*active.directory, true);
            return ActivatedProjectLibraryLocation{document.active.libraryID,
                                                   document.active.source,
                                                   lease->directory(),
                                                   lease,
                                                   pendingFailure,
                                                   true};
        }
    }
    if (checks_.accessState(checks_.managedDefault()) ==
            ProjectLibraryAccessState::permissionRequired &&
        checks_.isViewable(checks_.managedDefault())) {
        auto lease =
            std::make_shared<ProjectLibrarySecurityScopeLease>(checks_.managedDefault(), false);
        // The user's own folder that could not be used is the reason shown in the settings.
        if (!pendingFailure &&
            document.active.source == ProjectLibraryLocationSource::userSelected) {
            pendingFailure = checks_.resolve(document.active).accessState;
        }
        return ActivatedProjectLibraryLocation{
            std::string(ProjectLibraryFolderChecks::kManagedLibraryID),
            ProjectLibraryLocationSource::managedDefault,
            lease->directory(),
            lease,
            pendingFailure,
            true};
    }
    return std::nullopt;
}

// Opens the active folder or throws the one failure that activateLocked answers with a fallback.
ActivatedProjectLibraryLocation FileProjectLibraryLocationStore::resolveActiveLocked(
    std::optional<ProjectLibraryAccessState> pendingFailure, const Document& document) const {
    const ResolvedProjectLibraryLocation resolved = checks_.resolve(document.active);
    if (resolved.accessState != ProjectLibraryAccessState::accessible || !resolved.directory) {
        throw activeUnavailable(resolved.accessState, resolved.directory.has_value());
    }
    ProjectLibraryLocation location = document.active;
    if (resolved.refreshed) {
        // The refreshed record goes into a copy of the whole document, so a pending folder that
        // failed stays stored beside it.
        writeDocument(replacing(document.active, *resolved.refreshed, document));
        location = *resolved.refreshed;
    }
    auto lease = std::make_shared<ProjectLibrarySecurityScopeLease>(
        *resolved.directory, location.source == ProjectLibraryLocationSource::userSelected);
    // The pending folder's failure goes along even though this start succeeded, so the settings
    // can tell why the newly chosen folder is not in use.
    return ActivatedProjectLibraryLocation{location.libraryID, location.source, lease->directory(),
                                           lease, pendingFailure};
}

}  // namespace mirel::settings

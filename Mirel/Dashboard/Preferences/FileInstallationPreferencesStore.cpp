/*
 * Keeps one revisioned preferences snapshot in a JSON file and makes each change a
 * compare-and-swap on its revision. A public call takes the instance mutex, prepares the folders,
 * takes the file lock and then works on the whole document, which is read, decoded and validated
 * afresh. A change first looks for its request identifier among the stored receipts, then compares
 * revisions, and finally appends a receipt and replaces the file, so a repeated request gets its
 * stored answer instead of a second change. The same validation runs after decoding and before
 * writing.
 */
#include "Mirel/Dashboard/Preferences/FileInstallationPreferencesStore.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

#include "Mirel/Dashboard/Preferences/InstallationPreferencesContract.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Dashboard/Preferences/PrivateSettingsFile.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::dashboard {

namespace {

using PreferencesFailureCode = InstallationPreferencesFailure::Code;
using Store = FileInstallationPreferencesStore;

constexpr std::string_view kDocumentName = "installation-preferences.json";
constexpr std::string_view kLockName = ".installation-preferences.lock";
constexpr std::string_view kTemporaryPrefix = ".installation-preferences-";

constexpr std::string_view kCorruptMessage = "本机设置文件损坏或格式不受支持。";
constexpr std::string_view kCorruptAction = "移走设置文件并重新启动 Mirel。";
constexpr std::string_view kUnsafeMessage = "本机设置文件损坏或权限不安全。";
constexpr std::string_view kUnavailableMessage = "Mirel 无法访问本机设置。";
constexpr std::string_view kUnavailableAction = "检查磁盘空间和文件权限后重试。";
constexpr std::string_view kBusyMessage = "本机设置正被其他进程使用。";
constexpr std::string_view kBusyAction = "稍后重试。";
constexpr std::string_view kReusedMessage = "请求标识已用于不同的设置内容。";
constexpr std::string_view kReusedAction = "为新的设置更改生成新的请求标识。";
constexpr std::string_view kConflictMessage = "本机设置已在其他操作中更改。";
constexpr std::string_view kConflictAction = "重新加载设置后再次保存。";
constexpr std::string_view kUnknownMessage = "设置可能已经保存，但无法确认已安全写入磁盘。";
constexpr std::string_view kUnknownAction = "重新加载设置，核对当前内容后再决定是否重试。";
constexpr std::string_view kCancelledMessage = "设置操作已取消。";
constexpr std::string_view kCancelledAction = "需要时重新操作。";

InstallationPreferencesFailure corrupt() {
    return {PreferencesFailureCode::storeCorrupt,
            std::string(kCorruptMessage),
            false,
            true,
            std::nullopt,
            std::string(kCorruptAction)};
}
InstallationPreferencesFailure unavailable() {
    return {PreferencesFailureCode::storeUnavailable,
            std::string(kUnavailableMessage),
            true,
            true,
            std::nullopt,
            std::string(kUnavailableAction)};
}
InstallationPreferencesFailure cancelled() {
    return {
        PreferencesFailureCode::cancelled, std::string(kCancelledMessage), true, true, std::nullopt,
        std::string(kCancelledAction)};
}
InstallationPreferencesFailure reused() {
    return {PreferencesFailureCode::requestIDReused,
            std::string(kReusedMessage),
            false,
            true,
            std::nullopt,
            std::string(kReusedAction)};
}

// A corrupt fault keeps the storeCorrupt code but uses the text that also mentions unsafe
// permissions, unlike corrupt(), whose text speaks of the format.
InstallationPreferencesFailure translate(const PrivateSettingsFileFault& fault) {
    switch (fault.kind) {
        case PrivateSettingsFileFault::Kind::corrupt:
            return {PreferencesFailureCode::storeCorrupt,
                    std::string(kUnsafeMessage),
                    false,
                    true,
                    std::nullopt,
                    std::string(kCorruptAction)};
        case PrivateSettingsFileFault::Kind::busy:
            return {PreferencesFailureCode::storeBusy,
                    std::string(kBusyMessage),
                    true,
                    true,
                    std::nullopt,
                    std::string(kBusyAction)};
        case PrivateSettingsFileFault::Kind::unavailable:
            break;
    }
    // Standing after the switch, this also covers a kind value that none of the cases lists.
    return unavailable();
}

// Runs one operation and maps what escapes it to the store's failures.
template <typename Body>
auto mappedToStoreFailures(Body&& body) {
    // The order of the handlers matters: a failure that is already in the store's own type leaves
    // unchanged. Without that first handler the catch-all would turn a revision conflict into
    // storeUnavailable and lose the stored revision it carries.
    try {
        return body();
    } catch (const InstallationPreferencesFailure&) {
        throw;
    } catch (const PrivateSettingsFileFault& fault) {
        throw translate(fault);
    } catch (const support::OperationCancelled&) {
        throw cancelled();
    } catch (...) {
        // Whatever else escapes ends here, such as a std::filesystem::filesystem_error from
        // creating the data folder.
        throw unavailable();
    }
}

// Two spellings of one text count as the same identifier: "é" as a single code point equals "e"
// followed by a combining acute accent. Equal bytes settle the question without the Unicode
// comparison.
bool sameRequestID(std::string_view lhs, std::string_view rhs) {
    return lhs == rhs || support::canonicallyEquivalent(lhs, rhs);
}

template <typename Receipts>
bool containsRequestID(const Receipts& receipts, std::string_view requestID) {
    return std::any_of(receipts.begin(), receipts.end(), [&](const auto& receipt) {
        return sameRequestID(receipt.requestID, requestID);
    });
}

// ---- JSON ----

scene::JSONValue resultJSON(const InstallationPreferencesSnapshot& snapshot, bool changed) {
    return scene::JSONObject{{"changed", changed}, {"snapshot", snapshot.toJSON()}};
}

// Serves all three result types because each is brace-initialised from a snapshot followed by the
// changed flag.
template <typename Result>
Result resultFromJSON(const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    return {InstallationPreferencesSnapshot::fromJSON(reader.value("snapshot"),
                                                      reader.pathFor("snapshot")),
            reader.boolean("changed")};
}

template <typename Receipt, typename Decode>
std::vector<Receipt> receiptsFromJSON(const scene::JSONRecordReader& reader, std::string_view key,
                                      bool required, Decode decode) {
    // A null array, possible only for an optional list, decodes to an empty list. A required list
    // is taken by reference and has no such way out.
    std::vector<Receipt> receipts;
    const scene::JSONArray* array = required ? &reader.array(key) : reader.optionalArray(key);
    if (array == nullptr) {
        return receipts;
    }
    // Checked before any element is decoded, so an oversized list costs no work per receipt. 512
    // entries pass and 513 are corrupt.
    if (array->size() > Store::kMaximumReceipts) {
        throw corrupt();
    }
    std::size_t index = 0;
    for (const scene::JSONValue& element : *array) {
        scene::JSONCodingPath path = reader.pathFor(key);
        path.push_back(std::to_string(index++));
        receipts.push_back(decode(scene::JSONRecordReader(element, path)));
    }
    return receipts;
}

}  // namespace

std::filesystem::path FileInstallationPreferencesStore::defaultFile() {
    return support::applicationSupportDirectory() / "Settings" / std::string(kDocumentName);
}

// The lock path is built from file_, not from the parameter, which works because file_ is declared
// before lockFile_ and so is initialised first. Both are normalised as text because
// prepareDirectories compares their parent folders by value.
FileInstallationPreferencesStore::FileInstallationPreferencesStore(std::filesystem::path file)
    : file_(file.lexically_normal()),
      lockFile_((file_.parent_path() / std::string(kLockName)).lexically_normal()) {}

Store::Document FileInstallationPreferencesStore::decodeDocument(std::string_view bytes) {
    Document document;
    try {
        const scene::JSONValue root = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONRecordReader reader(root);
        // The version is only read here and is compared with 1 in validate, after everything else
        // has been decoded. A document with a different layout therefore usually fails on a field
        // before its version is looked at.
        document.formatVersion = reader.int64("formatVersion");
        document.snapshot = InstallationPreferencesSnapshot::fromJSON(reader.value("snapshot"),
                                                                      reader.pathFor("snapshot"));
        // This list is required, while the two below are optional and may come back empty.
        document.receipts = receiptsFromJSON<Receipt>(reader, "receipts", true, [](const auto& r) {
            return Receipt{
                r.string("requestID"), r.int64("expectedRevision"),
                InstallationPreferences::fromJSON(r.value("preferences"), r.pathFor("preferences")),
                resultFromJSON<UpdateInstallationPreferencesResult>(r.value("result"),
                                                                    r.pathFor("result"))};
        });
        document.supportedReceipts = receiptsFromJSON<SupportedReceipt>(
            reader, "supportedReceipts", false, [](const auto& r) {
                return SupportedReceipt{
                    r.string("requestID"), r.int64("expectedRevision"),
                    SupportedInstallationPreferencesUpdate::fromJSON(r.value("update"),
                                                                     r.pathFor("update")),
                    resultFromJSON<UpdateSupportedInstallationPreferencesResult>(
                        r.value("result"), r.pathFor("result"))};
            });
        document.keyboardShortcutsReceipts = receiptsFromJSON<KeyboardShortcutsReceipt>(
            reader, "keyboardShortcutsReceipts", false, [](const auto& r) {
                return KeyboardShortcutsReceipt{
                    r.string("requestID"), r.int64("expectedRevision"),
                    installationKeyboardShortcutsFromJSON(r.value("shortcuts"),
                                                          r.pathFor("shortcuts")),
                    resultFromJSON<ReplaceInstallationKeyboardShortcutsResult>(
                        r.value("result"), r.pathFor("result"))};
            });
    } catch (const InstallationPreferencesFailure&) {
        // Lets the storeCorrupt failure of the receipt limit pass as it is, while decoding errors
        // are converted by the next handler.
        throw;
    } catch (const std::exception&) {
        throw corrupt();
    }
    // Decoding proves only the shape of the document. The rules that tie receipts and snapshot
    // together are checked here, before a caller gets to see it.
    validate(document);
    return document;
}

// Does not check the document itself, so writeDocument validates first. All three lists are
// written even when empty, and each list keeps its order, on which appendCapped relies to find the
// oldest receipt at the front.
std::string FileInstallationPreferencesStore::encodeDocument(const Document& document) {
    scene::JSONArray receipts;
    for (const Receipt& receipt : document.receipts) {
        receipts.push_back(scene::JSONObject{
            {"expectedRevision", scene::jsonInteger(receipt.expectedRevision)},
            {"preferences", receipt.preferences.toJSON()},
            {"requestID", receipt.requestID},
            {"result", resultJSON(receipt.result.snapshot, receipt.result.changed)}});
    }
    // Neither change method in this class adds to this list. It is carried over from the document
    // that was read, so its identifiers stay taken and its revisions stay part of the history.
    scene::JSONArray supported;
    for (const SupportedReceipt& receipt : document.supportedReceipts) {
        supported.push_back(scene::JSONObject{
            {"expectedRevision", scene::jsonInteger(receipt.expectedRevision)},
            {"requestID", receipt.requestID},
            {"result", resultJSON(receipt.result.snapshot, receipt.result.changed)},
            {"update", receipt.update.toJSON()}});
    }
    scene::JSONArray shortcuts;
    for (const KeyboardShortcutsReceipt& receipt : document.keyboardShortcutsReceipts) {
        shortcuts.push_back(scene::JSONObject{
            {"expectedRevision", scene::jsonInteger(receipt.expectedRevision)},
            {"requestID", receipt.requestID},
            {"result", resultJSON(receipt.result.snapshot, receipt.result.changed)},
            {"shortcuts", installationKeyboardShortcutsToJSON(receipt.shortcuts)}});
    }
    const scene::JSONValue root =
        scene::JSONObject{{"formatVersion", scene::jsonInteger(document.formatVersion)},
                          {"keyboardShortcutsReceipts", std::move(shortcuts)},
                          {"receipts", std::move(receipts)},
                          {"snapshot", document.snapshot.toJSON()},
                          {"supportedReceipts", std::move(supported)}};
    return scene::LosslessJSONValueCodec::encode(root, true);
}

// Accepts a document only if its receipts, merged from the three lists, form one history of
// revisions that ends in the stored snapshot. A new kind of receipt has to join both the
// identifier check and the history, or valid documents could be refused.
void FileInstallationPreferencesStore::validate(const Document& document) {
    InstallationPreferencesContract::validate(document.snapshot);
    if (document.formatVersion != 1 || document.receipts.size() > kMaximumReceipts ||
        document.supportedReceipts.size() > kMaximumReceipts ||
        document.keyboardShortcutsReceipts.size() > kMaximumReceipts) {
        throw corrupt();
    }
    // Identifiers unique within each list and across the lists (canonical equivalence).
    std::set<std::string> seen;
    // The set compares bytes, so the composed form is stored. This gives the same notion of
    // equality as sameRequestID, and two spellings of one identifier collide.
    const auto record = [&](const std::string& requestID) {
        if (!seen.insert(support::canonicalComposition(requestID)).second) {
            throw corrupt();
        }
    };
    for (const auto& receipt : document.receipts)
        record(receipt.requestID);
    for (const auto& receipt : document.supportedReceipts)
        record(receipt.requestID);
    for (const auto& receipt : document.keyboardShortcutsReceipts)
        record(receipt.requestID);

    // One history: (expected revision, result snapshot) of every receipt.
    std::vector<std::pair<std::int64_t, InstallationPreferencesSnapshot>> history;
    // Ties a receipt's revisions together: with expected revision 4, a changed result must hold
    // revision 5 and an unchanged one must hold 4.
    const auto checkArithmetic = [&](std::string_view requestID, std::int64_t expected,
                                     const InstallationPreferencesSnapshot& snapshot,
                                     bool changed) {
        InstallationPreferencesContract::validateRequestID(requestID);
        if (expected < 0) {
            throw corrupt();
        }
        if (changed) {
            // The maximum is tested first because expected + 1 would overflow a signed integer,
            // which is undefined behaviour.
            if (expected == std::numeric_limits<std::int64_t>::max() ||
                snapshot.revision != expected + 1) {
                throw corrupt();
            }
        } else if (snapshot.revision != expected) {
            throw corrupt();
        }
        history.emplace_back(expected, snapshot);
    };
    for (const auto& receipt : document.receipts) {
        checkArithmetic(receipt.requestID, receipt.expectedRevision, receipt.result.snapshot,
                        receipt.result.changed);
        // A full update replaces all preferences, so the result must equal the requested ones
        // whether or not anything changed.
        if (receipt.result.snapshot.preferences != receipt.preferences) {
            throw corrupt();
        }
    }
    for (const auto& receipt : document.supportedReceipts) {
        checkArithmetic(receipt.requestID, receipt.expectedRevision, receipt.result.snapshot,
                        receipt.result.changed);
        // Only the appearance is tied to the update here; the other preferences in the snapshot
        // may have any valid value.
        if (receipt.result.snapshot.preferences.appearance != receipt.update.appearance) {
            throw corrupt();
        }
    }
    for (const auto& receipt : document.keyboardShortcutsReceipts) {
        MirelCommandCatalog::validate(receipt.shortcuts);
        checkArithmetic(receipt.requestID, receipt.expectedRevision, receipt.result.snapshot,
                        receipt.result.changed);
        // Only the shortcuts must match, since this kind of change carries the other preferences
        // over from the snapshot before it.
        if (receipt.result.snapshot.preferences.keyboardShortcuts != receipt.shortcuts) {
            throw corrupt();
        }
    }
    // Each committed change leaves a receipt, and the cap never removes the one just added. A
    // document without receipts can therefore only hold the defaults.
    if (history.empty()) {
        if (document.snapshot != InstallationPreferencesSnapshot::defaults()) {
            throw corrupt();
        }
        return;
    }
    // The second sort key puts unchanged requests before the change made at the same revision.
    // Receipts 4 to 4 and 4 to 5 pass in that order; reversed, the second would start at 4, below
    // the 5 already reached, and be refused.
    std::stable_sort(history.begin(), history.end(), [](const auto& lhs, const auto& rhs) {
        return std::tie(lhs.first, lhs.second.revision) < std::tie(rhs.first, rhs.second.revision);
    });
    // Gaps are allowed because each list drops its oldest receipts on its own: 3 to 4 followed by
    // 7 to 8 passes. Two changes that both go from 4 to 5 fail, since 4 is less than 5.
    for (std::size_t index = 1; index < history.size(); ++index) {
        if (history[index].first < history[index - 1].second.revision) {
            throw corrupt();
        }
    }
    // The newest result must be the current snapshot in full, not just in its revision number.
    if (history.back().second != document.snapshot) {
        throw corrupt();
    }
}

// Accepts only a file that lies in a direct subfolder of the application support directory, and
// tests this before creating anything. The subfolder's own name is not checked.
void FileInstallationPreferencesStore::prepareDirectories() const {
    const std::filesystem::path root = support::applicationSupportDirectory().lexically_normal();
    const std::filesystem::path settings = file_.parent_path();
    if (settings.parent_path() != root || lockFile_.parent_path() != settings ||
        !file_.has_filename()) {
        throw unavailable();
    }
    // The user's data folder itself may not exist yet on a fresh desktop account.
    std::filesystem::create_directories(root.parent_path());
    // The root comes first because the settings folder lies inside it.
    PrivateSettingsFile::prepareDirectory(root);
    PrivateSettingsFile::prepareDirectory(settings);
}

// Must run under the file lock, as its callers arrange. A missing file is not an error: it gives a
// document with version 1, no receipts and a default-constructed snapshot, and nothing is written,
// so loading alone does not create the settings file.
Store::Document FileInstallationPreferencesStore::readDocument() const {
    const std::optional<std::string> bytes =
        PrivateSettingsFile::read(file_, kMaximumDocumentBytes);
    if (!bytes) {
        return Document{};
    }
    return decodeDocument(*bytes);
}

void FileInstallationPreferencesStore::writeDocument(const Document& document,
                                                     std::stop_token stop) const {
    // Validating before encoding keeps a document that decodeDocument would refuse from replacing
    // a good one.
    validate(document);
    const std::string bytes = encodeDocument(document);
    // The limit is the one readDocument passes when reading, so a document that grows past it is
    // refused here instead of becoming unreadable later.
    if (bytes.empty() || bytes.size() > kMaximumDocumentBytes) {
        throw corrupt();
    }
    // An unconfirmed outcome means the new content may already be in place, so it gets its own
    // failure code. Sending the same request again is then answered from its receipt if the write
    // took hold, and otherwise goes through the revision check.
    if (PrivateSettingsFile::replace(file_, bytes, kMaximumDocumentBytes, kTemporaryPrefix, stop) ==
        PrivateFileReplacementOutcome::durabilityUnconfirmed) {
        throw InstallationPreferencesFailure(PreferencesFailureCode::commitOutcomeUnknown,
                                             std::string(kUnknownMessage), true, false,
                                             std::nullopt, std::string(kUnknownAction));
    }
}

InstallationPreferencesSnapshot FileInstallationPreferencesStore::load(std::stop_token stop) {
    // Each public operation takes the mutex before the file lock, so calls on one instance queue
    // here. A stop request is noticed only once the mutex is held.
    const std::lock_guard guard(mutex_);
    return mappedToStoreFailures([&] {
        support::throwIfCancelled(stop);
        prepareDirectories();
        // False asks for the shared mode; the change methods pass true for the exclusive one. The
        // folders are prepared first because the lock file lives in the settings folder.
        const PrivateSettingsFile::Lock lock(lockFile_, false, stop);
        Document document = readDocument();
        support::throwIfCancelled(stop);
        return document.snapshot;
    });
}

UpdateInstallationPreferencesResult FileInstallationPreferencesStore::compareAndSwap(
    const UpdateInstallationPreferencesRequest& request, std::stop_token stop) {
    const std::lock_guard guard(mutex_);
    return mappedToStoreFailures([&] {
        // The request is checked before any disk access, so a malformed one creates no folder and
        // takes no lock.
        InstallationPreferencesContract::validateExpectedRevision(request.expectedRevision);
        InstallationPreferencesContract::validateRequestID(request.requestID);
        support::throwIfCancelled(stop);
        prepareDirectories();
        // Held across reading, comparing and writing. If it covered less, two processes could both
        // read revision 4 and both commit a revision 5, and one change would be lost.
        const PrivateSettingsFile::Lock lock(lockFile_, true, stop);
        // Checked again because the stop request may have come while waiting for the lock.
        support::throwIfCancelled(stop);
        return compareAndSwapLocked(request, stop);
    });
}

ReplaceInstallationKeyboardShortcutsResult
FileInstallationPreferencesStore::compareAndSwapKeyboardShortcuts(
    const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) {
    const std::lock_guard guard(mutex_);
    return mappedToStoreFailures([&] {
        InstallationPreferencesContract::validateExpectedRevision(request.expectedRevision);
        InstallationPreferencesContract::validateRequestID(request.requestID);
        // The same catalog check runs on every stored shortcuts receipt in validate, so a set
        // refused here could not have been written either.
        MirelCommandCatalog::validate(request.shortcuts);
        support::throwIfCancelled(stop);
        prepareDirectories();
        const PrivateSettingsFile::Lock lock(lockFile_, true, stop);
        support::throwIfCancelled(stop);
        return compareAndSwapKeyboardShortcutsLocked(request, stop);
    });
}

namespace {

// The revision after a request: one more when it changes something.
std::int64_t nextRevision(std::int64_t current, bool changed) {
    if (!changed) {
        return current;
    }
    // At the largest revision an unchanged request still succeeds, while a real change is refused
    // rather than overflowing. validate sets the same bound on receipts.
    if (current == std::numeric_limits<std::int64_t>::max()) {
        throw corrupt();
    }
    return current + 1;
}

// The failure carries the stored revision: a request expecting 4 against a document at 6 reports
// 6.
void checkRevision(const Store::Document& document, std::int64_t expected) {
    if (document.snapshot.revision != expected) {
        throw InstallationPreferencesFailure(
            PreferencesFailureCode::revisionConflict, std::string(kConflictMessage), true, true,
            document.snapshot.revision, std::string(kConflictAction));
    }
}

// Makes room by dropping the oldest receipt of this list only, so a full list stays at 512. A
// request whose receipt was dropped is no longer recognised, and a late repeat of it meets the
// revision check instead.
template <typename Receipts>
void appendCapped(Receipts& receipts, typename Receipts::value_type receipt) {
    if (receipts.size() >= Store::kMaximumReceipts) {
        receipts.erase(receipts.begin());
    }
    receipts.push_back(std::move(receipt));
}

}  // namespace

// The caller must hold the exclusive file lock and have checked the request.
UpdateInstallationPreferencesResult FileInstallationPreferencesStore::compareAndSwapLocked(
    const UpdateInstallationPreferencesRequest& request, std::stop_token stop) const {
    Document document = readDocument();
    for (const Receipt& receipt : document.receipts) {
        if (sameRequestID(receipt.requestID, request.requestID)) {
            // Revision and content must both match for a replay. The stored result is returned
            // without writing and may be older than the current state: a repeat of the change from
            // 4 to 5 still gets revision 5 when the document is at 9.
            if (receipt.expectedRevision == request.expectedRevision &&
                receipt.preferences == request.preferences) {
                return receipt.result;
            }
            throw reused();
        }
    }
    // An identifier used by another kind of change is refused whatever its content, which keeps
    // identifiers unique across the lists as validate demands.
    if (containsRequestID(document.supportedReceipts, request.requestID) ||
        containsRequestID(document.keyboardShortcutsReceipts, request.requestID)) {
        throw reused();
    }
    // Comes after the receipt search on purpose. A repeat of a committed change still expects the
    // old revision and would otherwise be reported as a conflict.
    checkRevision(document, request.expectedRevision);
    const bool changed = request.preferences != document.snapshot.preferences;
    const UpdateInstallationPreferencesResult result{
        {nextRevision(document.snapshot.revision, changed), request.preferences}, changed};
    // A receipt is added even when nothing changed, so such a request also rewrites the file and
    // can be replayed. Receipt and snapshot must be updated together, because validate compares
    // the newest receipt with the snapshot.
    appendCapped(document.receipts,
                 Receipt{request.requestID, request.expectedRevision, request.preferences, result});
    document.formatVersion = 1;
    document.snapshot = result.snapshot;
    writeDocument(document, stop);
    return result;
}

// Follows the same steps as compareAndSwapLocked and needs the same lock, but replaces only the
// shortcuts and keeps its receipts in their own list.
ReplaceInstallationKeyboardShortcutsResult
FileInstallationPreferencesStore::compareAndSwapKeyboardShortcutsLocked(
    const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) const {
    Document document = readDocument();
    for (const KeyboardShortcutsReceipt& receipt : document.keyboardShortcutsReceipts) {
        if (sameRequestID(receipt.requestID, request.requestID)) {
            if (receipt.expectedRevision == request.expectedRevision &&
                receipt.shortcuts == request.shortcuts) {
                return receipt.result;
            }
            throw reused();
        }
    }
    if (containsRequestID(document.receipts, request.requestID) ||
        containsRequestID(document.supportedReceipts, request.requestID)) {
        throw reused();
    }
    checkRevision(document, request.expectedRevision);
    // Starting from a copy of the current preferences keeps every other setting as it is.
    InstallationPreferences preferences = document.snapshot.preferences;
    // Must be computed before the assignment below, after which the two sides would always be
    // equal.
    const bool changed = preferences.keyboardShortcuts != request.shortcuts;
    preferences.keyboardShortcuts = request.shortcuts;
    const ReplaceInstallationKeyboardShortcutsResult result{
        {nextRevision(document.snapshot.revision, changed), preferences}, changed};
    appendCapped(document.keyboardShortcutsReceipts,
                 KeyboardShortcutsReceipt{request.requestID, request.expectedRevision,
                                          request.shortcuts, result});
    document.formatVersion = 1;
    document.snapshot = result.snapshot;
    // The result is returned only after the replacement is confirmed; a failed or unconfirmed
    // write throws instead.
    writeDocument(document, stop);
    return result;
}

}  // namespace mirel::dashboard

/*
 * Keeps a login session in two parts: a secret, whose JSON form is built and parsed here while its
 * store is passed in, and a metadata file that this code reads and writes itself. The file store
 * runs each save, load and delete inside one holding of the folder's lock.
 * loadStoredAccountSession joins the parts and lets the secret decide which session counts, so
 * metadata can be lost and rebuilt without ending the session. persistAccountSessionRefresh stores
 * a rotated token by compare-and-replace, so a change made elsewhere is not overwritten.
 */
#include "Mirel/Account/Service/AccountSessionStorage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account {

namespace {

AccountFailure lockFailure() {
    return AccountFailure(AccountFailure::Code::keychainUnavailable, "无法安全协调登录状态。", true,
                          true, std::nullopt, "关闭其他 Mirel 进程后重试。");
}

// Works from the top down: the recursion makes sure of the parent, then this level is created.
// With only /a present, /a/b/c creates /a/b and then /a/b/c. An existing folder is accepted with
// whatever mode it has; preparePrivateFolder enforces 0700.
bool createPrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    // The root is its own parent and a bare relative name has an empty one; these two tests end
    // the recursion.
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !createPrivateFolder(parent)) {
        return false;
    }
    // EEXIST counts as success because another process may create the folder between the check
    // above and this call.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

const scene::JSONValue* member(const scene::JSONObject& object, std::string_view key) {
    return object.find(key);
}

}  // namespace

AccountSessionFileLock::AccountSessionFileLock(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

void AccountSessionFileLock::withExclusiveLock(const std::function<void()>& body) const {
    if (!createPrivateFolder(folder_)) {
        throw lockFailure();
    }
    // Declared outside the try so that the lock is still held while body runs. body itself stays
    // outside too, so its exceptions reach the caller unchanged instead of turning into
    // lockFailure.
    std::optional<support::FileLock> lock;
    try {
        lock = support::FileLock::acquireExclusive(folder_ / "AccountSession.lock");
    } catch (const support::FileOperationFailure&) {
        throw lockFailure();
    }
    body();
}

std::string encodeSessionSecret(const StoredAccountSessionSecret& secret) {
    return scene::LosslessJSONValueCodec::encode(scene::JSONValue(scene::JSONObject{
        {"refreshToken", scene::JSONValue(secret.refreshToken)},
        {"sessionID", scene::JSONValue(secret.sessionID)},
    }));
}

// Separates two outcomes: bytes of the wrong shape raise keychainUnavailable, a well-formed secret
// with an empty token raises sessionExpired. The shape is checked first, so an empty token beside
// a non-canonical session ID counts as unreadable.
StoredAccountSessionSecret decodeSessionSecret(std::string_view bytes) {
    const AccountFailure unreadable(AccountFailure::Code::keychainUnavailable,
                                    "无法读取安全保存的登录状态。", false, true, std::nullopt,
                                    "退出并重新登录。");
    scene::JSONValue value;
    try {
        value = scene::LosslessJSONValueCodec::decode(bytes);
    } catch (const std::exception&) {
        throw unreadable;
    }
    const scene::JSONObject* object = value.object();
    const scene::JSONValue* token = object ? member(*object, "refreshToken") : nullptr;
    const scene::JSONValue* session = object ? member(*object, "sessionID") : nullptr;
    if (token == nullptr || session == nullptr || token->string() == nullptr ||
        session->string() == nullptr || !support::isCanonicalUUID(*session->string())) {
        throw unreadable;
    }
    if (token->string()->empty()) {
        throw AccountFailure(AccountFailure::Code::sessionExpired, "登录状态已失效，请重新登录。",
                             false, true, std::nullopt, "重新使用邮箱验证码登录。");
    }
    return {*token->string(), *session->string()};
}

std::string encodeSessionMetadata(const StoredAccountSessionMetadata& metadata) {
    scene::JSONObject object{
        {"formatVersion", scene::JSONValue::integer(metadata.formatVersion)},
        {"sessionID", scene::JSONValue(metadata.sessionID)},
    };
    // Absent fields are left out and not written as null; the decoder reads both forms as absent.
    if (metadata.accountID) {
        object.set("accountID", scene::JSONValue(*metadata.accountID));
    }
    if (metadata.email) {
        object.set("email", scene::JSONValue(*metadata.email));
    }
    if (metadata.displayName) {
        object.set("displayName", scene::JSONValue(*metadata.displayName));
    }
    return scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(object)));
}

// Malformed JSON leaves as the codec's own exception, while JSON of the wrong shape or outside the
// limits becomes a corrupt AccountSessionFileError. loadStoredAccountSession catches
// std::exception to cover both.
StoredAccountSessionMetadata decodeSessionMetadata(std::string_view bytes) {
    const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes);
    auto corrupt = [] {
        return AccountSessionFileError(AccountSessionFileError::Kind::corrupt,
                                       "the session metadata file is corrupt");
    };
    const scene::JSONObject* object = value.object();
    if (object == nullptr) {
        throw corrupt();
    }
    const scene::JSONValue* version = member(*object, "formatVersion");
    const scene::JSONValue* session = member(*object, "sessionID");
    if (version == nullptr || session == nullptr || !version->int64Value() ||
        session->string() == nullptr || !support::isCanonicalUUID(*session->string())) {
        throw corrupt();
    }
    StoredAccountSessionMetadata metadata;
    metadata.formatVersion = *version->int64Value();
    metadata.sessionID = *session->string();
    auto optionalText = [&](std::string_view key) -> std::optional<std::string> {
        const scene::JSONValue* field = member(*object, key);
        if (field == nullptr || field->isNull()) {
            return std::nullopt;
        }
        // A value of another type, such as the number 5, is not taken as absent but makes the
        // whole file corrupt.
        if (field->string() == nullptr) {
            throw corrupt();
        }
        return *field->string();
    };
    metadata.accountID = optionalText("accountID");
    metadata.email = optionalText("email");
    metadata.displayName = optionalText("displayName");
    // The limits use different units: the e-mail is capped at 254 bytes, the display name at 100
    // grapheme clusters. Writing another formatVersion without changing this test would make the
    // new files corrupt on reading.
    if (metadata.formatVersion != 1 ||
        (metadata.accountID && !AccountTextRules::isCanonicalSnowflake(*metadata.accountID)) ||
        (metadata.email && (metadata.email->empty() || metadata.email->size() > 254)) ||
        (metadata.displayName && support::graphemeClusterCount(*metadata.displayName) > 100)) {
        throw corrupt();
    }
    return metadata;
}

// The folder should be absolute: canonical() yields an absolute path, so with a relative folder
// existingFileIsTrusted refuses the file once it exists.
FileAccountSessionMetadataStore::FileAccountSessionMetadataStore(std::filesystem::path folder)
    : lock_(folder), file_((folder / kFileName).lexically_normal()) {}

namespace {

// Nothing at the path is fine; otherwise a regular file of ours, reached without links.
bool existingFileIsTrusted(const std::filesystem::path& file) {
    // Returns true or throws, never false, so callers can ignore the result.
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        throw AccountSessionFileError(AccountSessionFileError::Kind::noPermission,
                                      "cannot inspect the session metadata file");
    }
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    // lstat describes a link and not its target, so a link at the path itself is not a regular
    // file. canonical() also resolves links in the parent folders; a path that changes under it is
    // refused.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid() || error ||
        resolved != file.lexically_normal()) {
        throw AccountSessionFileError(AccountSessionFileError::Kind::noPermission,
                                      "the session metadata file is not a private regular file");
    }
    return true;
}

void preparePrivateFolder(const std::filesystem::path& folder) {
    if (!createPrivateFolder(folder) || ::chmod(folder.c_str(), 0700) != 0) {
        throw AccountSessionFileError(AccountSessionFileError::Kind::noPermission,
                                      "cannot prepare the account folder");
    }
    struct stat status {};
    // The mask 07777 takes in the setuid, setgid and sticky bits, so 02700 is refused just as 0750
    // is.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 07777) != 0700) {
        throw AccountSessionFileError(AccountSessionFileError::Kind::noPermission,
                                      "the account folder is not private");
    }
}

}  // namespace

void FileAccountSessionMetadataStore::save(const StoredAccountSessionMetadata& metadata) {
    lock_.withExclusiveLock([&] {
        preparePrivateFolder(file_.parent_path());
        const std::string bytes = encodeSessionMetadata(metadata);
        // Checked before the write, so a refusal leaves the previous file as it was. loadUnlocked
        // applies the same cap: 65536 bytes pass in both, 65537 in neither.
        if (bytes.size() > kMaximumBytes) {
            throw AccountSessionFileError(AccountSessionFileError::Kind::writeFailed,
                                          "the session metadata is too large");
        }
        existingFileIsTrusted(file_);
        support::writeFileAtomically(file_, bytes, 0600);
        if (::chmod(file_.c_str(), 0600) != 0) {
            throw AccountSessionFileError(AccountSessionFileError::Kind::writeFailed,
                                          "cannot set the session metadata file's mode");
        }
    });
}

// The caller must hold lock_. loadCurrent and deleteIfSessionID share this body because the lock
// is not re-entrant, so neither may call the other from inside its own holding.
std::optional<StoredAccountSessionMetadata> FileAccountSessionMetadataStore::loadUnlocked() const {
    struct stat status {};
    if (::lstat(file_.c_str(), &status) != 0 && errno == ENOENT) {
        return std::nullopt;
    }
    existingFileIsTrusted(file_);
    // O_NOFOLLOW makes the open fail if a link took the file's place after the check; fstat then
    // measures the opened file and not the path.
    support::FileDescriptor descriptor(::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor || ::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw AccountSessionFileError(AccountSessionFileError::Kind::noPermission,
                                      "cannot open the session metadata file");
    }
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > kMaximumBytes) {
        throw AccountSessionFileError(AccountSessionFileError::Kind::tooLarge,
                                      "the session metadata file is too large");
    }
    // One spare byte reveals growth after fstat: a file measured at 65536 bytes gets a buffer of
    // 65537, and filling it puts total over the cap below.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(descriptor.get(), bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    if (total > kMaximumBytes) {
        throw AccountSessionFileError(AccountSessionFileError::Kind::tooLarge,
                                      "the session metadata file is too large");
    }
    bytes.resize(total);
    return decodeSessionMetadata(bytes);
}

std::optional<StoredAccountSessionMetadata> FileAccountSessionMetadataStore::loadCurrent() {
    std::optional<StoredAccountSessionMetadata> result;
    lock_.withExclusiveLock([&] { result = loadUnlocked(); });
    return result;
}

void FileAccountSessionMetadataStore::deleteIfSessionID(const std::string& sessionID) {
    lock_.withExclusiveLock([&] {
        // Comparison and unlink share one holding of the lock, so a newer session that another
        // process saves through this store cannot slip in between and be deleted.
        std::optional<StoredAccountSessionMetadata> current = loadUnlocked();
        if (current && current->sessionID == sessionID) {
            if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
                throw AccountSessionFileError(AccountSessionFileError::Kind::writeFailed,
                                              "cannot remove the session metadata file");
            }
        }
    });
}

std::optional<StoredAccountSessionSnapshot> loadStoredAccountSession(
    AccountSessionSecretStoring& secrets, AccountSessionMetadataStoring& metadataStore) {
    std::optional<StoredAccountSessionSecret> secret = secrets.load();
    if (!secret) {
        return std::nullopt;
    }
    std::optional<StoredAccountSessionMetadata> read;
    try {
        read = metadataStore.loadCurrent();
    } catch (const std::exception&) {
        read.reset();
    }
    // Metadata counts only when it names the secret's session. With a secret for session A and a
    // file naming B, the file's account ID, e-mail and display name are dropped and minimal(A) is
    // used.
    StoredAccountSessionMetadata chosen =
        read && read->sessionID == secret->sessionID
            ? *read
            : StoredAccountSessionMetadata::minimal(secret->sessionID);
    // Matching metadata is left alone; a missing, unreadable or mismatched file leads to a save.
    if (!read || *read != chosen) {
        try {
            metadataStore.save(chosen);
        } catch (const std::exception&) {
            // The session stands without its metadata file.
        }
    }
    return StoredAccountSessionSnapshot{*secret, chosen};
}

StoredAccountSessionSecret persistAccountSessionRefresh(const MirelOAuthTokenPayload& payload,
                                                        const StoredAccountSessionSecret& current,
                                                        AccountSessionSecretStoring& secrets) {
    // A reply without a refresh token keeps the current one. An empty token in the reply is not
    // absent, so it is taken over and fails the next test.
    const std::string refreshToken = payload.refreshToken.value_or(current.refreshToken);
    if (payload.accessToken.empty() || refreshToken.empty()) {
        throw AccountFailure::invalidResponse("登录服务没有返回可持续使用的会话。");
    }
    const StoredAccountSessionSecret next{refreshToken, current.sessionID};
    if (next == current) {
        return current;
    }
    if (secrets.replaceIfCurrent(next, current)) {
        return next;
    }
    // The stored secret was no longer current. If it already equals next, the same rotation has
    // been stored and counts as success; a different or deleted secret ends in cancelled.
    std::optional<StoredAccountSessionSecret> stored = secrets.load();
    if (stored && *stored == next) {
        return next;
    }
    throw AccountFailure::cancelled();
}

}  // namespace mirel::account

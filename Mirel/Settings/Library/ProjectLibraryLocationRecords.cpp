/*
 * Gives the location records their stored texts, JSON form, fixed failures and checks. Enum values
 * become text by indexing a table and come back by searching the same table, so both directions
 * share one source. Reading a selection from JSON checks only its shape and URL scheme; the
 * validate overloads then judge revisions, identifiers and paths, and throw
 * ProjectLibraryLocationFailure when a rule is broken. Everything works on values in memory, and
 * no check here looks at the disk.
 */
#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"

#include <array>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::settings {

namespace {

// The tables below are indexed by the enumerator's number, so their entries must keep the
// declaration order of the enums: kAccessTexts[1] is "permission_required" because
// permissionRequired is the second enumerator. A new enumerator needs its text at the same
// position, or the texts after it change meaning.
constexpr std::array<std::string_view, 2> kSourceTexts = {"managed_default", "user_selected"};
constexpr std::array<std::string_view, 4> kAccessTexts = {"accessible", "permission_required",
                                                          "missing", "invalid"};
constexpr std::array<std::string_view, 2> kEffectiveTexts = {"active", "requires_relaunch"};
// These texts also become the "code" member of the failure's JSON, so renaming one changes that
// format too.
constexpr std::array<std::string_view, 12> kLocationFailureCodeTexts = {
    "invalid_argument",
    "unsafe_directory",
    "directory_unavailable",
    "permission_denied",
    "active_directory_unavailable",
    "revision_conflict",
    "request_id_reused",
    "store_busy",
    "store_unavailable",
    "store_corrupt",
    "commit_outcome_unknown",
    "cancelled"};

// Turns the position of the matching text into the enumerator, which works because the enums count
// from 0 without gaps. "missing" is found at index 2 and becomes
// ProjectLibraryAccessState::missing. The match is exact, including case, and an unknown text
// gives nullopt rather than a default.
template <typename Enumeration, std::size_t Count>
std::optional<Enumeration> fromText(const std::array<std::string_view, Count>& texts,
                                    std::string_view text) {
    for (std::size_t index = 0; index < Count; ++index) {
        if (texts[index] == text) {
            return static_cast<Enumeration>(index);
        }
    }
    return std::nullopt;
}

// Compares plain ASCII ranges, so the answer does not depend on the locale, and the bytes of a
// multibyte UTF-8 character are refused.
bool isIdentifierByte(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '.' || byte == ':' || byte == '_';
}

// Both bounds are inclusive and count bytes. With 8 and 96, "abc-1234" passes at exactly 8 bytes,
// while "abc 1234" fails on the space.
bool isIdentifier(std::string_view text, std::size_t minimum, std::size_t maximum) {
    if (text.size() < minimum || text.size() > maximum) {
        return false;
    }
    for (const char byte : text) {
        if (!isIdentifierByte(byte)) {
            return false;
        }
    }
    return true;
}

// Shared by the chosen folder of a request and the display path of a snapshot.
constexpr std::size_t kMaximumPathBytes = 16'384;

}  // namespace

std::string_view toString(ProjectLibraryLocationSource value) {
    return kSourceTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(ProjectLibraryAccessState value) {
    return kAccessTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(ProjectLibraryEffectiveState value) {
    return kEffectiveTexts[static_cast<std::size_t>(value)];
}
std::optional<ProjectLibraryLocationSource> projectLibraryLocationSourceFromString(
    std::string_view text) {
    return fromText<ProjectLibraryLocationSource>(kSourceTexts, text);
}
std::optional<ProjectLibraryAccessState> projectLibraryAccessStateFromString(
    std::string_view text) {
    return fromText<ProjectLibraryAccessState>(kAccessTexts, text);
}
std::optional<ProjectLibraryEffectiveState> projectLibraryEffectiveStateFromString(
    std::string_view text) {
    return fromText<ProjectLibraryEffectiveState>(kEffectiveTexts, text);
}
std::string_view toString(ProjectLibraryLocationFailure::Code code) {
    return kLocationFailureCodeTexts[static_cast<std::size_t>(code)];
}
std::optional<ProjectLibraryLocationFailure::Code> projectLibraryLocationFailureCodeFromString(
    std::string_view text) {
    return fromText<ProjectLibraryLocationFailure::Code>(kLocationFailureCodeTexts, text);
}

ProjectLibraryLocationSelection ProjectLibraryLocationSelection::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONObject& object = scene::decodeJSONObject(value, {});
    // This must come before the first entry is read, since an empty object has none. It also
    // refuses an object that names both cases at once.
    if (object.size() != 1) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::typeMismatch, {},
                                         "Invalid number of keys found, expected one.");
    }
    const auto& [key, payload] = *object.begin();
    const scene::JSONRecordReader reader(payload, {key});
    if (key == "managedDefault") {
        return managedDefault();
    }
    if (key == "userSelected") {
        std::string url = reader.string("directoryURL");
        constexpr std::string_view kScheme = "file://";
        if (!url.starts_with(kScheme)) {
            throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                             reader.pathFor("directoryURL"),
                                             "The directory is not a file URL.");
        }
        return userSelected(url.substr(kScheme.size()));
    }
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::keyNotFound, {key},
                                     "Unknown selection case.");
}

scene::JSONValue ProjectLibraryLocationSelection::toJSON() const {
    if (const std::filesystem::path* directory = userDirectory()) {
        return scene::JSONObject{
            {"userSelected", scene::JSONObject{{"directoryURL", "file://" + directory->string()}}}};
    }
    return scene::JSONObject{{"managedDefault", scene::JSONObject{}}};
}

ProjectLibraryLocationFailure::ProjectLibraryLocationFailure(
    Code code, std::string message, bool retryable, bool installationUnchanged,
    std::optional<std::int64_t> currentRevision, std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      installationUnchanged(installationUnchanged),
      currentRevision(currentRevision),
      suggestedAction(std::move(suggestedAction)) {}

// Written out by hand because the base class std::exception has no equality, which a defaulted
// comparison would need.
bool operator==(const ProjectLibraryLocationFailure& lhs,
                const ProjectLibraryLocationFailure& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.installationUnchanged == rhs.installationUnchanged &&
           lhs.currentRevision == rhs.currentRevision && lhs.suggestedAction == rhs.suggestedAction;
}

scene::JSONValue ProjectLibraryLocationFailure::toJSON() const {
    scene::JSONObject object{{"code", toString(code)},
                             {"installationUnchanged", installationUnchanged},
                             {"message", message},
                             {"retryable", retryable}};
    // An absent optional leaves its key out instead of writing null, so a reader has to test for
    // the key.
    if (currentRevision) {
        object.set("currentRevision", scene::jsonInteger(*currentRevision));
    }
    if (suggestedAction) {
        object.set("suggestedAction", *suggestedAction);
    }
    return object;
}

// In this and the following factories the two flags are retryable, then installationUnchanged. All
// of them pass true for the second, so they fit only where the stored setting is known to be
// untouched.
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::invalidRequestID() {
    return {Code::invalidArgument, "请求标识无效，请重试。", false, true};
}
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::storeUnavailable() {
    return {Code::storeUnavailable, "Mirel 无法读取项目文件夹设置。",    true, true,
            std::nullopt,           "检查磁盘空间和设置文件权限后重试。"};
}
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::storeCorrupt() {
    return {Code::storeCorrupt, "项目文件夹设置文件损坏或格式不受支持。", false, true,
            std::nullopt,       "移走该设置文件并重新启动 Mirel。"};
}
// Carries the same code as storeCorrupt(), so the two differ only in message and suggested action;
// code that branches on the code treats them alike.
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::settingsInvalid() {
    return {Code::storeCorrupt, "项目文件夹设置无效或已损坏。", false, true,
            std::nullopt,       "重新选择项目文件夹。"};
}
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::cancelled() {
    return {Code::cancelled, "项目文件夹操作已取消。", true, true,
            std::nullopt,    "需要时重新操作。"};
}
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::directoryUnavailable() {
    return {Code::directoryUnavailable,      "所选项目文件夹不存在。", true, true, std::nullopt,
            "连接对应磁盘或重新选择文件夹。"};
}
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::permissionDenied() {
    return {Code::permissionDenied, "Mirel 无法读写所选项目文件夹。",      true, true,
            std::nullopt,           "确认文件夹可读写，或重新选择文件夹。"};
}
ProjectLibraryLocationFailure ProjectLibraryLocationFailure::unsafeDirectory() {
    return {Code::unsafeDirectory,   "所选项目文件夹不安全或格式无效。", false, true, std::nullopt,
            "选择普通的本地文件夹。"};
}

// A default-constructed stop token never reports a request, so callers that pass none run without
// interruption.
void ProjectLibraryLocationFailure::throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw cancelled();
    }
}

// Derives the message from the code alone. Only unavailable sets a suggested action; for the other
// codes it stays empty.
ApplicationRelaunchFailure::ApplicationRelaunchFailure(Code code) : code(code) {
    switch (code) {
        case Code::invalidArgument:
            message = "自动重新打开请求无效。";
            break;
        case Code::unavailable:
            message = "Mirel 无法自动重新打开。项目文件夹已经保存。";
            suggestedAction = "请手动退出并重新打开 Mirel。";
            break;
        case Code::cancelled:
            message = "自动重新打开已取消。";
            break;
    }
}

namespace ProjectLibraryLocationContract {

void validateRequestID(std::string_view requestID) {
    if (!isIdentifier(requestID, 8, 96)) {
        throw ProjectLibraryLocationFailure::invalidRequestID();
    }
}

// The checks run in a fixed order and the first breach is the one reported: revision -1 with a bad
// identifier gives the revision message. A managed default selection has no path, so it passes
// after the first two checks.
void validate(const UpdateProjectLibraryLocationRequest& request) {
    if (request.expectedRevision < 0) {
        throw ProjectLibraryLocationFailure(ProjectLibraryLocationFailure::Code::invalidArgument,
                                            "项目文件夹版本无效，请重新加载。", false, true);
    }
    validateRequestID(request.requestID);
    if (const std::filesystem::path* directory = request.selection.userDirectory()) {
        const std::string& path = directory->native();
        if (path.empty() || !directory->is_absolute() || path.size() > kMaximumPathBytes) {
            throw ProjectLibraryLocationFailure(
                ProjectLibraryLocationFailure::Code::invalidArgument, "所选项目文件夹无效。", false,
                true);
        }
    }
}

// Answers a bool instead of throwing, which lets the snapshot check report a bad library
// identifier with its own failure.
bool validateLibraryID(std::string_view libraryID) {
    return isIdentifier(libraryID, 3, 128);
}

// The last condition is an implication: an accessible state needs a configured folder, while a
// missing one may come without. All breaches give the same settingsInvalid() failure, which does
// not tell which condition failed.
void validate(const ProjectLibraryLocationSnapshot& snapshot) {
    const bool valid =
        snapshot.revision >= 0 && validateLibraryID(snapshot.libraryID) &&
        !snapshot.displayPath.empty() && snapshot.displayPath.size() <= kMaximumPathBytes &&
        snapshot.activeDirectory.is_absolute() &&
        (!snapshot.configuredDirectory || snapshot.configuredDirectory->is_absolute()) &&
        (snapshot.accessState != ProjectLibraryAccessState::accessible ||
         snapshot.configuredDirectory.has_value());
    if (!valid) {
        throw ProjectLibraryLocationFailure::settingsInvalid();
    }
}

}  // namespace ProjectLibraryLocationContract

// Works on the text of the path only: symbolic links are not followed and a relative path stays
// relative. Folders are compared in this form, so both sides of a comparison must pass through
// here.
std::filesystem::path standardizedDirectory(const std::filesystem::path& directory) {
    std::filesystem::path normal = directory.lexically_normal();
    // Normalizing keeps a trailing separator: "/srv/a/../lib/" becomes "/srv/lib/", which does not
    // compare equal to "/srv/lib". An empty file name reveals that separator, and taking the
    // parent removes it. The root "/" is left as it is.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace mirel::settings

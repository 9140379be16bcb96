/*
 * Translates the request and result records of the preferences use cases to and from JSON. Nested
 * snapshots and preferences are delegated to their own codecs with a path extended by the member's
 * key. The three commit results have the same two members and go through one pair of templates, so
 * a change there alters the format of all three. Decoding does not judge values such as a negative
 * expected revision or a malformed request ID; InstallationPreferencesContract has the checks for
 * those.
 */
#include "Mirel/Dashboard/Preferences/InstallationPreferencesRequests.h"

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

constexpr std::string_view kSnapshotKey = "snapshot";
constexpr std::string_view kChangedKey = "changed";
constexpr std::string_view kExpectedRevisionKey = "expectedRevision";
constexpr std::string_view kRequestIDKey = "requestID";

// Used by the load result and, through readCommitResult, by the commit results, so the snapshot
// sits under the same key and reports the same path in all of them.
InstallationPreferencesSnapshot readSnapshot(const scene::JSONRecordReader& reader) {
    return InstallationPreferencesSnapshot::fromJSON(reader.value(kSnapshotKey),
                                                     reader.pathFor(kSnapshotKey));
}

// The shape shared by the three commit results: the committed snapshot and whether it changed.
template <typename Result>
Result readCommitResult(const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    // Default-constructed and then filled by member name, so a Result type needs members called
    // `snapshot` and `changed` but no particular field order. The snapshot is read first, and its
    // failure hides one in "changed".
    Result result;
    result.snapshot = readSnapshot(reader);
    result.changed = reader.boolean(kChangedKey);
    return result;
}

// The counterpart of readCommitResult, using the same two keys. Result is deduced here from
// `*this`, whereas the reading side must name it because it appears only in the return type.
template <typename Result>
scene::JSONValue commitResultJSON(const Result& result) {
    return scene::JSONObject{{std::string(kSnapshotKey), result.snapshot.toJSON()},
                             {std::string(kChangedKey), result.changed}};
}

}  // namespace

// The decoded object is discarded; the call is there only to reject a value that is not an object.
// Members inside the object are ignored.
LoadInstallationPreferencesRequest LoadInstallationPreferencesRequest::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    (void)scene::decodeJSONObject(value, path);
    return {};
}

scene::JSONValue LoadInstallationPreferencesRequest::toJSON() const {
    // An empty object and not null, so the output is accepted by fromJSON above.
    return scene::JSONObject{};
}

LoadInstallationPreferencesResult LoadInstallationPreferencesResult::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    // The temporary reader lives until the end of the full expression, long enough for
    // readSnapshot to use it by reference.
    return {readSnapshot(scene::JSONRecordReader(value, path))};
}

scene::JSONValue LoadInstallationPreferencesResult::toJSON() const {
    return scene::JSONObject{{std::string(kSnapshotKey), snapshot.toJSON()}};
}

UpdateInstallationPreferencesRequest UpdateInstallationPreferencesRequest::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    // The values must follow the field order of the struct. They are evaluated left to right, so a
    // bad expected revision is reported before bad preferences or a bad request ID.
    return {reader.int64(kExpectedRevisionKey),
            InstallationPreferences::fromJSON(reader.value(kPreferencesKey),
                                              reader.pathFor(kPreferencesKey)),
            reader.string(kRequestIDKey)};
}

scene::JSONValue UpdateInstallationPreferencesRequest::toJSON() const {
    return scene::JSONObject{
        {std::string(kExpectedRevisionKey), scene::jsonInteger(expectedRevision)},
        {std::string(kPreferencesKey), preferences.toJSON()},
        {std::string(kRequestIDKey), requestID}};
}

UpdateInstallationPreferencesResult UpdateInstallationPreferencesResult::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    return readCommitResult<UpdateInstallationPreferencesResult>(value, path);
}

scene::JSONValue UpdateInstallationPreferencesResult::toJSON() const {
    return commitResultJSON(*this);
}

ReplaceInstallationKeyboardShortcutsResult ReplaceInstallationKeyboardShortcutsResult::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    return readCommitResult<ReplaceInstallationKeyboardShortcutsResult>(value, path);
}

scene::JSONValue ReplaceInstallationKeyboardShortcutsResult::toJSON() const {
    return commitResultJSON(*this);
}

SupportedInstallationPreferencesUpdate SupportedInstallationPreferencesUpdate::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    const std::string text = reader.string(kAppearanceKey);
    const auto appearance = installationAppearanceFromString(text);
    // Handled like an enumeration inside the full preferences: "blue" is corrupted data at the
    // "appearance" path, never replaced by the struct's default of `system`.
    if (!appearance) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor(kAppearanceKey),
                                         "Cannot read appearance from \"" + text + "\".");
    }
    return {*appearance};
}

scene::JSONValue SupportedInstallationPreferencesUpdate::toJSON() const {
    // Writes the appearance alone, with no revision or request ID, so this record cannot be
    // decoded as UpdateInstallationPreferencesRequest.
    return scene::JSONObject{{std::string(kAppearanceKey), toString(appearance)}};
}

UpdateSupportedInstallationPreferencesResult UpdateSupportedInstallationPreferencesResult::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    return readCommitResult<UpdateSupportedInstallationPreferencesResult>(value, path);
}

scene::JSONValue UpdateSupportedInstallationPreferencesResult::toJSON() const {
    return commitResultJSON(*this);
}

}  // namespace mirel::dashboard

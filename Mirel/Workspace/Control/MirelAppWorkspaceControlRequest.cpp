/*
 * Converts a control request between its JSON record and a struct, and checks the struct against
 * the channel's rules. Decoding looks only at the presence and type of the keys, so a decoded
 * request can still break the rules until isWellFormed has been asked. Reading and writing share
 * the key constants, which keeps both directions on the same names.
 */
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"

#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlJSONKeys.h"

namespace mirel::workspace {

namespace {
using MirelAppWorkspaceControlJSONKeys::kIDKey;
using MirelAppWorkspaceControlJSONKeys::kProjectIDKey;
using MirelAppWorkspaceControlJSONKeys::kRequestIDKey;
constexpr std::string_view kKindKey = "kind";
constexpr std::string_view kExpectedRevisionKey = "expectedRevision";
constexpr std::string_view kValueKey = "value";
constexpr std::string_view kSessionKey = "session";
constexpr std::string_view kTurnIDKey = "turnID";
}  // namespace

MirelAppWorkspaceControlRequest MirelAppWorkspaceControlRequest::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    MirelAppWorkspaceControlRequest request;
    request.id = reader.string(kIDKey);
    request.projectID = reader.string(kProjectIDKey);
    request.requestID = reader.string(kRequestIDKey);
    request.kind = reader.string(kKindKey);
    request.expectedRevision = reader.int64(kExpectedRevisionKey);
    request.value = reader.string(kValueKey);
    // A missing key and an empty string both become "", and toJSON leaves the key out for either.
    request.session = reader.optionalString(kSessionKey).value_or("");
    request.turnID = reader.optionalString(kTurnIDKey).value_or("");
    return request;
}

scene::JSONValue MirelAppWorkspaceControlRequest::toJSON() const {
    scene::JSONObject object;
    object.set(std::string(kIDKey), id);
    object.set(std::string(kProjectIDKey), projectID);
    object.set(std::string(kRequestIDKey), requestID);
    object.set(std::string(kKindKey), kind);
    // The revision is written as a JSON integer, matching the int64 read in fromJSON.
    object.set(std::string(kExpectedRevisionKey), scene::jsonInteger(expectedRevision));
    object.set(std::string(kValueKey), value);
    if (!session.empty()) {
        object.set(std::string(kSessionKey), session);
    }
    if (!turnID.empty()) {
        object.set(std::string(kTurnIDKey), turnID);
    }
    return object;
}

bool MirelAppWorkspaceControlRequest::isValidIdentifier(std::string_view identifier) {
    // The length counts grapheme clusters rather than bytes; 160 pass and 161 fail.
    return !identifier.empty() && support::consistsOfAlphanumericsOr(identifier, "-._") &&
           support::graphemeClusterCount(identifier) <= kMaximumIdentifierCharacters;
}

// Looks at neither kind, session nor turnID, so true does not mean the request can be carried out.
// Revision 0 passes and -1 fails; an empty value passes.
bool MirelAppWorkspaceControlRequest::isWellFormed() const {
    return scene::SceneProjectIdentity::isValidLibraryProjectID(projectID) &&
           isValidIdentifier(requestID) && isValidIdentifier(id) && expectedRevision >= 0 &&
           support::isValidUTF8(value) &&
           support::graphemeClusterCount(value) <= kMaximumValueCharacters;
}

}  // namespace mirel::workspace

/*
 * Converts a window's ID to and from a JSON object with the project ID as its one field. Both
 * directions use the same key, so fromJSON reads what toJSON wrote.
 */
#include "Mirel/App/Session/WorkspaceWindowID.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::app {

namespace {
constexpr std::string_view kProjectIDKey = "projectID";
}

WorkspaceWindowID WorkspaceWindowID::fromJSON(const scene::JSONValue& value,
                                              const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    return {reader.string(kProjectIDKey)};
}

scene::JSONValue WorkspaceWindowID::toJSON() const {
    scene::JSONObject object;
    object.set(std::string(kProjectIDKey), projectID);
    return object;
}

}  // namespace mirel::app

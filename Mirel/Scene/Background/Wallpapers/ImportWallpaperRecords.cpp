#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperRecords.h"

#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaRecords.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

ImportWallpaperRequest ImportWallpaperRequest::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("projectID"), reader.int64("expectedRevision"),
            reader.string("requestID"),
            sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author")),
            reader.string("wallpaperID")};
}

JSONValue ImportWallpaperRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"wallpaperID", JSONValue(wallpaperID)}};
}

ImportWallpaperResult ImportWallpaperResult::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportWallpaperResult result;
    result.wallpaperID = reader.string("wallpaperID");
    if (const JSONValue* nested = reader.optionalValue("mediaImport")) {
        const ImportSceneBackgroundMediaResult media =
            ImportSceneBackgroundMediaResult::fromJSON(*nested, reader.pathFor("mediaImport"));
        result.projectID = media.projectID;
        result.previousRevision = media.previousRevision;
        result.revision = media.revision;
        result.requestID = media.requestID;
        result.changed = media.changed;
        result.updatedAt = media.updatedAt;
        result.settings = media.settings;
        result.importedByteCount = media.importedByteCount;
        result.sha256 = media.sha256;
        result.warnings = media.warnings;
        return result;
    }
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings = SceneBackgroundMediaSettings::fromJSON(reader.value("settings"),
                                                             reader.pathFor("settings"));
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue ImportWallpaperResult::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"wallpaperID", JSONValue(wallpaperID)},
                      {"settings", settings.toJSON()},
                      {"importedByteCount", jsonInteger(importedByteCount)},
                      {"sha256", JSONValue(sha256)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene

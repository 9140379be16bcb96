/*
 * Converts wallpaper import requests and results to and from JSON. A result can be read in two
 * shapes: with the import details nested under "mediaImport", or with the same details beside the
 * wallpaper identifier. Writing produces only the second shape, so a nested result that is read
 * and written again comes out flat.
 */
#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperRecords.h"

#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaRecords.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

ImportWallpaperRequest ImportWallpaperRequest::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportWallpaperRequest request;
    readSceneMutationRequestFields(reader, request);
    request.wallpaperID = reader.string("wallpaperID");
    return request;
}

JSONValue ImportWallpaperRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("wallpaperID", JSONValue(wallpaperID));
    return object;
}

ImportWallpaperResult ImportWallpaperResult::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportWallpaperResult result;
    // Read before the shapes part, because the identifier sits at the top level in both.
    result.wallpaperID = reader.string("wallpaperID");
    // A nested import that is present and not null decides the shape: its values fill the result,
    // and top-level revisions, settings or digest are not consulted. Null counts as missing and
    // leads to the flat read below.
    if (const JSONValue* nested = reader.optionalValue("mediaImport")) {
        const ImportSceneBackgroundMediaResult media =
            ImportSceneBackgroundMediaResult::fromJSON(*nested, reader.pathFor("mediaImport"));
        // Copies the shared mutation fields from the nested record; the four assignments that
        // follow cover what is specific to media imports. A field added to the result needs
        // handling in this branch and in the flat one.
        copySceneMutationResultFields(media, result);
        result.settings = media.settings;
        result.importedByteCount = media.importedByteCount;
        result.sha256 = media.sha256;
        result.warnings = media.warnings;
        return result;
    }
    readSceneMutationResultFields(reader, result);
    result.settings = SceneBackgroundMediaSettings::fromJSON(reader.value("settings"),
                                                             reader.pathFor("settings"));
    readImportedCopyFields(reader, result);
    return result;
}

JSONValue ImportWallpaperResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("wallpaperID", JSONValue(wallpaperID));
    object.set("settings", settings.toJSON());
    setImportedCopyFieldsJSON(*this, object);
    return object;
}

}  // namespace mirel::scene

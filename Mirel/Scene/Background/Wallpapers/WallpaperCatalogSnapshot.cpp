/*
 * Turns the catalog's attribution, category and wallpaper records into JSON and back. Reading goes
 * through a JSONRecordReader that carries the coding path, and a category hands its nested
 * attribution an extended path. Writing uses the same keys that reading asks for, so a key changed
 * on one side must change on the other. No range or display-order rule is checked here.
 */
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

WallpaperAttribution WallpaperAttribution::fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The braces fill the members by position. linkLabel and linkURL share a type, so swapping
    // them would still compile.
    return {reader.string("message"), reader.optionalString("linkLabel"),
            reader.optionalString("linkURL")};
}

JSONValue WallpaperAttribution::toJSON() const {
    JSONObject object{{"message", JSONValue(message)}};
    // Label and URL are tested separately: with only a label, the object gets the keys message and
    // linkLabel.
    if (linkLabel) {
        object.set("linkLabel", JSONValue(*linkLabel));
    }
    if (linkURL) {
        object.set("linkURL", JSONValue(*linkURL));
    }
    return object;
}

WallpaperCategorySummary WallpaperCategorySummary::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    WallpaperCategorySummary summary{reader.string("id"), reader.string("title"),
                                     reader.int64("displayOrder"), reader.int64("wallpaperCount"),
                                     std::nullopt};
    // Attribution stays none unless a value is found; a malformed one throws and is not treated as
    // absent.
    if (const JSONValue* attribution = reader.optionalValue("attribution")) {
        summary.attribution =
            WallpaperAttribution::fromJSON(*attribution, reader.pathFor("attribution"));
    }
    return summary;
}

JSONValue WallpaperCategorySummary::toJSON() const {
    JSONObject object{{"id", JSONValue(id)},
                      {"title", JSONValue(title)},
                      {"displayOrder", jsonInteger(displayOrder)},
                      {"wallpaperCount", jsonInteger(wallpaperCount)}};
    if (attribution) {
        object.set("attribution", attribution->toJSON());
    }
    return object;
}

WallpaperSummary WallpaperSummary::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("id"), reader.string("categoryID"), reader.string("title"),
            reader.int64("displayOrder")};
}

JSONValue WallpaperSummary::toJSON() const {
    return JSONObject{{"id", JSONValue(id)},
                      {"categoryID", JSONValue(categoryID)},
                      {"title", JSONValue(title)},
                      {"displayOrder", jsonInteger(displayOrder)}};
}

}  // namespace mirel::scene

/*
 * Converts choices, articulations, device summaries and catalog warnings to and from JSON values.
 * Each reader wraps its value in a JSONRecordReader, which supplies the fields and the path named
 * in an error, and each writer builds an object under the same keys. The summary functions reuse
 * the choice and articulation functions for nested records through readList and writeList. Kinds
 * and codes must be known and the year must fit an int, but text lengths, articulation limits and
 * duplicate identifiers are not compared here.
 */
#include "Mirel/Catalog/Devices/Records/DeviceResourceSummaryJSON.h"

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::catalog::DeviceResourceSummaryJSON {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// Ends decoding with a failure located at `key`, for a field that could be read but whose content
// is unusable. Because it never returns, callers may dereference their optional right after the
// check.
[[noreturn]] void corrupted(const JSONRecordReader& reader, std::string_view key,
                            std::string description) {
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                     reader.pathFor(key), std::move(description));
}

// A null array stands for an absent list and gives an empty vector, so the result of optionalArray
// can be passed straight in. One element that `read` rejects by throwing discards the whole list.
template <typename T, typename Read>
std::vector<T> readList(const JSONArray* array, Read read) {
    std::vector<T> result;
    if (array == nullptr)
        return result;
    result.reserve(array->size());
    for (const auto& element : *array)
        result.push_back(read(element));
    return result;
}

// The toJSON overloads are found through their declarations in the header. The record types are
// declared outside this namespace, so argument-dependent lookup would not search it, and an
// overload for a new element type must be declared above this template.
template <typename T>
JSONValue writeList(const std::vector<T>& values) {
    JSONArray array;
    array.reserve(values.size());
    for (const auto& value : values)
        array.push_back(toJSON(value));
    return array;
}

}  // namespace

DeviceCatalogChoiceSummary choiceFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    return {reader.string("id"), reader.string("name")};
}

JSONValue toJSON(const DeviceCatalogChoiceSummary& choice) {
    return JSONObject{{"id", choice.id}, {"name", choice.name}};
}

DeviceArticulationSummary articulationFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    DeviceArticulationSummary articulation;
    articulation.id = reader.string("id");
    articulation.name = reader.string("name");
    // An unknown kind fails the record instead of falling back to the default of the field.
    const auto kind = scene::deviceArticulationKindFromString(reader.string("kind"));
    if (!kind)
        corrupted(reader, "kind", "Unknown articulation kind.");
    articulation.kind = *kind;
    articulation.minimum = reader.number("minimum");
    articulation.maximum = reader.number("maximum");
    articulation.defaultValue = reader.number("defaultValue");
    return articulation;
}

JSONValue toJSON(const DeviceArticulationSummary& articulation) {
    return JSONObject{{"id", articulation.id},
                      {"name", articulation.name},
                      {"kind", std::string(scene::toString(articulation.kind))},
                      {"minimum", articulation.minimum},
                      {"maximum", articulation.maximum},
                      {"defaultValue", articulation.defaultValue}};
}

DeviceResourceSummary summaryFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    DeviceResourceSummary summary;
    summary.id = reader.string("id");
    summary.model = reader.string("model");
    summary.manufacturer = reader.string("manufacturer");
    summary.family = reader.string("family");
    if (const auto year = reader.optionalInt64("introducedYear")) {
        // The check comes before the cast so that narrowing cannot change the value: 3000000000
        // throws here. A year of 1700 decodes, although DeviceCatalogContractValidator refuses it.
        if (*year < -2147483647 || *year > 2147483647) {
            corrupted(reader, "introducedYear", "The year is out of range.");
        }
        summary.introducedYear = static_cast<int>(*year);
    }
    summary.previewURL = reader.optionalString("previewURL");
    // A default choice may be missing, but one that is present must decode in full, or the whole
    // summary fails.
    if (const auto* choice = reader.optionalValue("defaultVariant")) {
        summary.defaultVariant = choiceFromJSON(*choice);
    }
    if (const auto* choice = reader.optionalValue("defaultColor")) {
        summary.defaultColor = choiceFromJSON(*choice);
    }
    summary.variants =
        readList<DeviceCatalogChoiceSummary>(reader.optionalArray("variants"), choiceFromJSON);
    // array gives a reference, so readList never sees null here: a record without "colors" throws
    // instead of getting an empty list.
    summary.colors = readList<DeviceCatalogChoiceSummary>(&reader.array("colors"), choiceFromJSON);
    summary.articulations = readList<DeviceArticulationSummary>(
        reader.optionalArray("articulations"), articulationFromJSON);
    return summary;
}

JSONValue toJSON(const DeviceResourceSummary& summary) {
    // An empty list is still written as an empty array; for "colors" this matters, because
    // summaryFromJSON refuses a record without that key.
    JSONObject object{{"id", summary.id},
                      {"model", summary.model},
                      {"manufacturer", summary.manufacturer},
                      {"family", summary.family},
                      {"variants", writeList(summary.variants)},
                      {"colors", writeList(summary.colors)},
                      {"articulations", writeList(summary.articulations)}};
    if (summary.introducedYear)
        object.set("introducedYear", *summary.introducedYear);
    if (summary.previewURL)
        object.set("previewURL", *summary.previewURL);
    if (summary.defaultVariant)
        object.set("defaultVariant", toJSON(*summary.defaultVariant));
    if (summary.defaultColor)
        object.set("defaultColor", toJSON(*summary.defaultColor));
    return object;
}

DeviceCatalogWarning warningFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    const auto code = deviceCatalogWarningCodeFromString(reader.string("code"));
    if (!code)
        corrupted(reader, "code", "Unknown catalog warning code.");
    // The values fill DeviceCatalogWarning by position. The last two are both strings, so swapping
    // them, or the fields of the struct, would compile and exchange folder and message.
    return {*code, reader.string("resourceFolder"), reader.string("message")};
}

JSONValue toJSON(const DeviceCatalogWarning& warning) {
    // toString returns a view, which is copied into a string for the JSON value. Its texts must
    // stay the ones deviceCatalogWarningCodeFromString accepts, or written warnings could not be
    // read back.
    return JSONObject{{"code", std::string(toString(warning.code))},
                      {"resourceFolder", warning.resourceFolder},
                      {"message", warning.message}};
}

}  // namespace mirel::catalog::DeviceResourceSummaryJSON

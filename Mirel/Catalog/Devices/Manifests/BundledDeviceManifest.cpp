/*
 * Decodes a device folder's manifest and license record from JSON and checks them against the
 * catalog rules. The work is split in two: the fromJSON functions settle the shape of the data and
 * fail with decoding errors, while validateForCatalog and validate test ranges, identifiers and
 * rights on the decoded values. The license record is checked against a manifest, so the manifest
 * has to be decoded first. The screen surface validator both checks and converts, and
 * validateForCatalog uses it for the checks alone.
 */
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceManifest.h"

#include <cmath>
#include <set>

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {
namespace {

using scene::JSONRecordReader;
using scene::JSONValue;

// Unicode canonical equivalence, not byte equality: "é" as one code point matches "e" followed by
// a combining accent.
bool sameText(const std::string& lhs, const std::string& rhs) {
    return support::canonicallyEquivalent(lhs, rhs);
}

// Keeps an absent list apart from an empty one: no array gives nullopt, "[]" gives an engaged
// empty vector. The index is added to each element's path, so an error in the third color is
// reported below "colors", "2".
template <typename T, typename Read>
std::optional<std::vector<T>> readOptionalList(const JSONRecordReader& reader, std::string_view key,
                                               Read read) {
    const auto* array = reader.optionalArray(key);
    if (array == nullptr)
        return std::nullopt;
    std::vector<T> result;
    for (std::size_t index = 0; index < array->size(); ++index) {
        auto path = reader.pathFor(key);
        path.push_back(std::to_string(index));
        result.push_back(read((*array)[index], path));
    }
    return result;
}

// Shared by colors and variants, so "color" is optional here; validateForCatalog later demands it
// for colors. When the object is present, all four components are read as required numbers.
BundledDeviceManifestChoice readChoice(const JSONValue& value, const scene::JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    BundledDeviceManifestChoice choice{reader.string("id"), reader.string("name"), std::nullopt};
    if (const auto color = reader.optionalObject("color")) {
        choice.color = BundledDeviceManifestColor{color->number("red"), color->number("green"),
                                                  color->number("blue"), color->number("alpha")};
    }
    return choice;
}

// Sizes and orientation stay 64-bit as read, so that an oversized number reaches the range check
// intact and is not cut down to a plausible int.
BundledDeviceManifestScreenSurface readSurface(const JSONValue& value,
                                               const scene::JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const auto size = reader.object("pixelSize");
    return {reader.string("id"), reader.string("materialName"), size.int64("width"),
            size.int64("height"), reader.int64("defaultOrientationDegrees")};
}

// An absent list is valid and more than 100 entries are not. Identifiers are compared in composed
// form, so two spellings of the same accented text count as a duplicate.
bool validChoices(const std::optional<std::vector<BundledDeviceManifestChoice>>& choices) {
    using namespace DeviceCatalogValueValidator;
    if (!choices)
        return true;
    if (choices->size() > 100)
        return false;
    std::set<std::string> seen;
    for (const auto& choice : *choices) {
        if (!seen.insert(support::canonicalComposition(choice.id)).second ||
            !isBoundedText(choice.id, 180) || !isBoundedText(choice.name, 160)) {
            return false;
        }
    }
    return true;
}

// Both ends are included: 0 and 1 pass, while 1.01, infinity and NaN fail.
bool unitInterval(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

}  // namespace

BundledDeviceSchemaVersion BundledDeviceSchemaVersion::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    return {reader.int64("major"), reader.int64("minor")};
}

// Copies values without judging their ranges, so a decoded manifest may still break catalog rules
// until validateForCatalog has run.
BundledDeviceManifest BundledDeviceManifest::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    BundledDeviceManifest manifest;
    manifest.schemaVersion = BundledDeviceSchemaVersion::fromJSON(reader.value("schemaVersion"));
    manifest.id = reader.string("id");
    manifest.manufacturer = reader.string("manufacturer");
    manifest.family = reader.string("family");
    manifest.model = reader.string("model");
    manifest.introducedYear = reader.optionalInt64("introducedYear");
    const auto license = reader.object("license");
    manifest.license = {license.string("status"), license.string("source"),
                        license.string("reference")};
    const auto model = reader.object("modelResource");
    manifest.modelResource = {model.string("uri"), model.string("format"), model.string("checksum"),
                              model.boolean("developmentOnly")};
    manifest.modelAssetID = reader.optionalString("modelAssetID");
    manifest.previewURI = reader.optionalString("previewURI");
    // The mode is checked but not stored, since a single value is accepted and the manifest would
    // have nothing to tell apart.
    if (reader.string("screenPlaceholderMode") != "embedded") {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor("screenPlaceholderMode"),
                                         "Unknown screen placeholder mode.");
    }
    manifest.intrinsicShadowOpacity = reader.optionalNumber("intrinsicShadowOpacity");
    manifest.colors = readOptionalList<BundledDeviceManifestChoice>(reader, "colors", readChoice);
    manifest.variants =
        readOptionalList<BundledDeviceManifestChoice>(reader, "variants", readChoice);
    manifest.screenSurfaces =
        readOptionalList<BundledDeviceManifestScreenSurface>(reader, "screenSurfaces", readSurface);
    manifest.articulations = readOptionalList<scene::BundledDeviceManifestArticulation>(
        reader, "articulations", [](const JSONValue& entry, const scene::JSONCodingPath& path) {
            return scene::BundledDeviceManifestArticulation::fromJSON(entry, path);
        });
    return manifest;
}

// Stops at the first broken rule by throwing. loadCandidate relies on it having passed before it
// builds file paths, narrows the year or copies colors.
void BundledDeviceManifest::validateForCatalog() const {
    using namespace DeviceCatalogValueValidator;
    // An exact match: 1.1 is refused just like 2.0.
    require(schemaVersion == BundledDeviceSchemaVersion{1, 0});
    require(isBoundedText(id, 240) && isBoundedText(model, 160) &&
            isBoundedText(manufacturer, 120) && isBoundedText(family, 80));
    require(!introducedYear || (*introducedYear >= 1800 && *introducedYear <= 3000));
    require(license.status == kRedistributable && isBoundedText(license.source, 240) &&
            isBoundedText(license.reference, 240));
    // A model marked as development only is refused even when its format, name and checksum are
    // all in order.
    require(modelResource.format == kModelFormat && !modelResource.developmentOnly &&
            isSafeComponent(modelResource.uri) && isChecksum(modelResource.checksum));
    require(!modelAssetID || isBoundedText(*modelAssetID, 180));
    require(!previewURI || isSafeComponent(*previewURI));
    require(!intrinsicShadowOpacity || unitInterval(*intrinsicShadowOpacity));
    // The surface validator accepts a missing list, so the need for at least one screen is
    // enforced here; absent and empty lists both fail.
    require(screenSurfaces && !screenSurfaces->empty());
    require(validChoices(variants));
    require(validChoices(colors));
    // Unlike variants, each color choice must carry its color value. That is why the scanner's
    // colors and colorValues lists end up with the same entries.
    if (colors) {
        for (const auto& color : *colors) {
            require(color.color && unitInterval(color.color->red) &&
                    unitInterval(color.color->green) && unitInterval(color.color->blue) &&
                    unitInterval(color.color->alpha));
        }
    }
    // Both calls are made for their exceptions; the converted lists are dropped.
    BundledDeviceScreenSurfaceValidator::validated(screenSurfaces);
    scene::BundledDeviceArticulationValidator::validated(articulations);
}

BundledDeviceLicenseRecord BundledDeviceLicenseRecord::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    return {BundledDeviceSchemaVersion::fromJSON(reader.value("schemaVersion")),
            reader.string("deviceID"),
            reader.string("status"),
            reader.string("source"),
            reader.string("reference"),
            reader.string("scope"),
            reader.string("recordedAt")};
}

// Ties the record to the manifest of its folder: identifier, status, source and reference must
// agree, so a license file copied from another device fails on its identifier.
void BundledDeviceLicenseRecord::validate(const BundledDeviceManifest& manifest) const {
    using namespace DeviceCatalogValueValidator;
    require(schemaVersion == BundledDeviceSchemaVersion{1, 0});
    require(sameText(deviceID, manifest.id));
    // The status must equal the constant byte for byte; matching the manifest alone would let two
    // files agree on some other status.
    require(status == BundledDeviceManifest::kRedistributable &&
            sameText(status, manifest.license.status));
    require(sameText(source, manifest.license.source) &&
            sameText(reference, manifest.license.reference));
    // Scope has no counterpart in the manifest, so only its text is bounded.
    require(isBoundedText(scope, 500));
    // An internet date-time with seconds and a zone, without fractional seconds.
    require(isBoundedText(recordedAt, 80) && recordedAt.find('.') == std::string::npos &&
            support::parseISO8601(recordedAt).has_value());
}

namespace BundledDeviceScreenSurfaceValidator {

// Converts surfaces in list order and throws at the first bad one, so a returned list is complete.
std::vector<ValidatedBundledDeviceScreenSurface> validated(
    const std::optional<std::vector<BundledDeviceManifestScreenSurface>>& surfaces) {
    using namespace DeviceCatalogValueValidator;
    std::vector<ValidatedBundledDeviceScreenSurface> result;
    if (!surfaces)
        return result;
    require(surfaces->size() <= 100);
    std::set<std::string> seen;
    for (const auto& surface : *surfaces) {
        // The insert stands last in the condition, so an identifier enters the set only after its
        // text has passed.
        require(isBoundedText(surface.id, 180) && isTrimmed(surface.id) &&
                seen.insert(support::canonicalComposition(surface.id)).second);
        require(isBoundedText(surface.materialName, 240) && isTrimmed(surface.materialName));
        // These bounds make the int casts below lossless: 1 and 16384 pass, 0 and 16385 fail.
        require(surface.pixelWidth >= 1 && surface.pixelWidth <= 16384 &&
                surface.pixelHeight >= 1 && surface.pixelHeight <= 16384);
        const auto orientation = surface.defaultOrientationDegrees;
        // Only quarter turns within one circle are accepted, so 360 and -90 fail although they
        // equal 0 and 270 as rotations.
        require(orientation == 0 || orientation == 90 || orientation == 180 || orientation == 270);
        result.push_back({surface.id, surface.materialName, static_cast<int>(surface.pixelWidth),
                          static_cast<int>(surface.pixelHeight), static_cast<int>(orientation)});
    }
    return result;
}

}  // namespace BundledDeviceScreenSurfaceValidator

}  // namespace mirel::catalog

/*
 * Decodes one manifest articulation and its axis, letting the first unreadable key end the
 * decoding with a failure. Apart from the kind text, values are taken as read: text bounds,
 * duplicate ids, axis length and the order of the limits are checked by
 * BundledDeviceArticulationValidator.
 */
#include "Mirel/Scene/Clips/Articulation/BundledDeviceManifestArticulation.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

BundledDeviceManifestArticulationAxis BundledDeviceManifestArticulationAxis::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    // Braced initializers are evaluated left to right, so with several bad components the failure
    // names the first, x before y before z.
    return {reader.number("x"), reader.number("y"), reader.number("z")};
}

BundledDeviceManifestArticulation BundledDeviceManifestArticulation::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    BundledDeviceManifestArticulation entry;
    entry.id = reader.string("id");
    entry.name = reader.string("name");
    entry.nodeName = reader.string("nodeName");
    const std::string kindText = reader.string("kind");
    const auto kind = deviceArticulationKindFromString(kindText);
    // An unknown kind must end the decoding here, or the entry would pass for its default,
    // rotationRadians.
    if (!kind) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("kind"),
                                  "Unsupported device articulation kind \"" + kindText + "\".");
    }
    entry.kind = *kind;
    entry.axis = BundledDeviceManifestArticulationAxis::fromJSON(reader.value("axis"),
                                                                 reader.pathFor("axis"));
    entry.minimum = reader.number("minimum");
    entry.maximum = reader.number("maximum");
    entry.defaultValue = reader.number("defaultValue");
    return entry;
}

}  // namespace mirel::scene

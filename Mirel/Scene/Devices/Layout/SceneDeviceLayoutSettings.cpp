/*
 * Converts the layout settings to and from JSON, with the mode and flow written as text. One table
 * per enum serves both directions: reading searches it by name, writing indexes it by enum value.
 * The nested groups convert themselves, and each receives the path of its key for use in failures.
 * Ranges are not tested here; SceneDeviceLayoutResolver enforces them when a layout is computed.
 */
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutSettings.h"

#include <array>
#include <string>
#include <utility>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

// Each entry must stand at the index equal to its enumerator's numeric value, because caseName()
// indexes the table directly. A new mode needs a row here as well as a case in the resolver's
// switch.
constexpr std::array<std::pair<SceneDeviceLayoutMode, std::string_view>, 4> kLayoutModes{{
    {SceneDeviceLayoutMode::across, "across"},
    {SceneDeviceLayoutMode::down, "down"},
    {SceneDeviceLayoutMode::grid, "grid"},
    {SceneDeviceLayoutMode::radial, "radial"},
}};
// The same index rule holds here, which is why grid comes first in this table but third among the
// modes.
constexpr std::array<std::pair<SceneDeviceGridFlow, std::string_view>, 3> kFlows{{
    {SceneDeviceGridFlow::grid, "grid"},
    {SceneDeviceGridFlow::across, "across"},
    {SceneDeviceGridFlow::down, "down"},
}};

// The match is exact, so "Grid" is refused although "grid" is accepted. Unknown text throws with
// the path of the offending key and does not fall back to a default.
template <class Enum, std::size_t Count>
Enum decodedCase(const std::array<std::pair<Enum, std::string_view>, Count>& cases,
                 const JSONRecordReader& reader, std::string_view key) {
    const std::string text = reader.string(key);
    for (const auto& [value, name] : cases) {
        if (name == text) {
            return value;
        }
    }
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                              "Cannot initialize from invalid string value " + text);
}

// There is no bounds check, so the value must be a listed enumerator. The returned view refers to
// a string literal and stays valid for the whole run.
template <class Enum, std::size_t Count>
std::string_view caseName(const std::array<std::pair<Enum, std::string_view>, Count>& cases,
                          Enum value) {
    return cases[static_cast<std::size_t>(value)].second;
}

// Extends the path with the key, so that a bad component can be traced to, say, "positionOffset"
// and not merely to the enclosing object.
SceneDeviceLayoutVector vector(const JSONRecordReader& reader, std::string_view key) {
    return SceneDeviceLayoutVector::fromJSON(reader.value(key), reader.pathFor(key));
}

}  // namespace

std::string_view toString(SceneDeviceLayoutMode mode) {
    return caseName(kLayoutModes, mode);
}

std::string_view toString(SceneDeviceGridFlow flow) {
    return caseName(kFlows, flow);
}

SceneDeviceLayoutVector SceneDeviceLayoutVector::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Braced initialisers are evaluated left to right, so when several components are bad, x is
    // reported first. The order must also match the order of the fields.
    return {reader.number("x"), reader.number("y"), reader.number("z")};
}

JSONValue SceneDeviceLayoutVector::toJSON() const {
    return JSONObject{{"x", JSONValue(x)}, {"y", JSONValue(y)}, {"z", JSONValue(z)}};
}

SceneDeviceCartesianLayoutSettings SceneDeviceCartesianLayoutSettings::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDeviceCartesianLayoutSettings settings;
    settings.flow = decodedCase(kFlows, reader, "flow");
    settings.spacing = reader.number("spacing");
    settings.rotationRadians = vector(reader, "rotationRadians");
    settings.rotationOffsetRadians = vector(reader, "rotationOffsetRadians");
    settings.positionOffset = vector(reader, "positionOffset");
    return settings;
}

// The keys must stay the same as those fromJSON reads, or written settings could not be read back.
JSONValue SceneDeviceCartesianLayoutSettings::toJSON() const {
    return JSONObject{{"flow", JSONValue(toString(flow))},
                      {"spacing", JSONValue(spacing)},
                      {"rotationRadians", rotationRadians.toJSON()},
                      {"rotationOffsetRadians", rotationOffsetRadians.toJSON()},
                      {"positionOffset", positionOffset.toJSON()}};
}

SceneDeviceRadialLayoutSettings SceneDeviceRadialLayoutSettings::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // This group has no flow, spacing or rotation offset: the resolver derives each device's place
    // and extra turn from its angle on the circle.
    SceneDeviceRadialLayoutSettings settings;
    settings.radius = reader.number("radius");
    settings.fullnessPercent = reader.number("fullnessPercent");
    settings.rotationRadians = vector(reader, "rotationRadians");
    settings.positionOffset = vector(reader, "positionOffset");
    return settings;
}

JSONValue SceneDeviceRadialLayoutSettings::toJSON() const {
    return JSONObject{{"radius", JSONValue(radius)},
                      {"fullnessPercent", JSONValue(fullnessPercent)},
                      {"rotationRadians", rotationRadians.toJSON()},
                      {"positionOffset", positionOffset.toJSON()}};
}

// Both groups are decoded whatever the mode says, so an across layout must still carry a readable
// "radial" object.
SceneDeviceLayoutSettings SceneDeviceLayoutSettings::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDeviceLayoutSettings settings;
    settings.mode = decodedCase(kLayoutModes, reader, "mode");
    settings.cartesian = SceneDeviceCartesianLayoutSettings::fromJSON(reader.value("cartesian"),
                                                                      reader.pathFor("cartesian"));
    settings.radial =
        SceneDeviceRadialLayoutSettings::fromJSON(reader.value("radial"), reader.pathFor("radial"));
    return settings;
}

// The group the mode does not use is written too, so its values survive a round trip and are still
// there when the mode is switched. Numbers should be finite by now, which hasOnlyFiniteNumbers()
// can confirm.
JSONValue SceneDeviceLayoutSettings::toJSON() const {
    return JSONObject{{"mode", JSONValue(toString(mode))},
                      {"cartesian", cartesian.toJSON()},
                      {"radial", radial.toJSON()}};
}

}  // namespace mirel::scene

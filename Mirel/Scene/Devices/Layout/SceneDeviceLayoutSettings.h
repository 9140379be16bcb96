#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// How an automatic layout places the devices of a scene.
enum class SceneDeviceLayoutMode { across, down, grid, radial };
// The arrangement the grid mode uses.
enum class SceneDeviceGridFlow { grid, across, down };

std::string_view toString(SceneDeviceLayoutMode mode);
std::string_view toString(SceneDeviceGridFlow flow);

// Three components, used both for angles (radians) and for offsets (layout units: a tenth of a
// scene unit).
struct SceneDeviceLayoutVector {
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const SceneDeviceLayoutVector&,
                           const SceneDeviceLayoutVector&) = default;
    static SceneDeviceLayoutVector fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The settings of the across, down and grid modes.
struct SceneDeviceCartesianLayoutSettings {
    SceneDeviceGridFlow flow = SceneDeviceGridFlow::grid;
    // Distance between neighbouring devices, layout units, 0 to 10,000.
    double spacing = 0;
    // Base rotation of the grid mode and the rotation added per step of the centred index.
    SceneDeviceLayoutVector rotationRadians;
    SceneDeviceLayoutVector rotationOffsetRadians;
    SceneDeviceLayoutVector positionOffset;

    friend bool operator==(const SceneDeviceCartesianLayoutSettings&,
                           const SceneDeviceCartesianLayoutSettings&) = default;
    static SceneDeviceCartesianLayoutSettings fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The settings of the ring.
struct SceneDeviceRadialLayoutSettings {
    // Layout units, 0 to 10,000.
    double radius = 0;
    // Share of the full circle the ring covers, 0 to 100.
    double fullnessPercent = 100;
    SceneDeviceLayoutVector rotationRadians;
    // Centre of the ring, layout units.
    SceneDeviceLayoutVector positionOffset;

    friend bool operator==(const SceneDeviceRadialLayoutSettings&,
                           const SceneDeviceRadialLayoutSettings&) = default;
    static SceneDeviceRadialLayoutSettings fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The layout chosen in the device inspector. Both sub-records are always present and validated,
// whatever the mode. Not stored in the scene: it travels as the intent of the layout transaction.
struct SceneDeviceLayoutSettings {
    SceneDeviceLayoutMode mode = SceneDeviceLayoutMode::across;
    SceneDeviceCartesianLayoutSettings cartesian;
    SceneDeviceRadialLayoutSettings radial;

    friend bool operator==(const SceneDeviceLayoutSettings&,
                           const SceneDeviceLayoutSettings&) = default;
    // Keys "mode", "cartesian", "radial", all required, the sub-records likewise under their
    // field names; an unknown mode or flow text fails. Throws JSONDecodingFailure.
    static SceneDeviceLayoutSettings fromJSON(const JSONValue& value,
                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

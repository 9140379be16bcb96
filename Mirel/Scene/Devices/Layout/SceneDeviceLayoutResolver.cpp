/*
 * Computes new device transforms from a list of participants and the layout settings. updates()
 * first checks the participants and settings, then derives a position for each index, and in grid
 * and radial mode a rotation too. Positions are worked out in layout units and divided down to
 * scene units at the end. Each transform passes through SceneDeviceValidator twice, once as
 * received and once as placed. No state is kept between calls.
 */
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"

#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_set>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"

namespace mirel::scene {

namespace {

// A participant carries no catalog identifier, but the validator takes a whole device instance, so
// the probes use this fixed one.
constexpr const char* kParticipantDeviceID = "mirel.layout-participant";
constexpr const char* kDeviceLayoutSuggestedAction =
    "Choose finite layout values and explicit devices.";

SceneDomainFailure layoutFailure(const char* message) {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDeviceTransform, message, true, true,
                              std::nullopt, kDeviceLayoutSuggestedAction);
}

bool isWithin(double value, double lower, double upper) {
    return value >= lower && value <= upper;  // false for NaN
}

// The finite test cannot be dropped in favour of the magnitude test: NaN > magnitude is false, so
// NaN would pass. The limit itself is accepted.
bool vectorsAreValid(std::initializer_list<const SceneDeviceLayoutVector*> vectors,
                     double magnitude) {
    for (const SceneDeviceLayoutVector* vector : vectors) {
        for (const double component : {vector->x, vector->y, vector->z}) {
            if (!std::isfinite(component) || std::abs(component) > magnitude) {
                return false;
            }
        }
    }
    return true;
}

// Runs a transform through the device validator as the fixed layout participant device and
// returns the validator's version of it (unit quaternion, within the validator's bounds).
SceneDeviceTransform validatedTransform(SceneDeviceInstance& probe,
                                        SceneDeviceTransform transform) {
    // Only the transform is replaced; the caller must already have set the probe's id to the
    // device being checked.
    probe.transform = std::move(transform);
    return SceneDeviceValidator::validated(probe).transform;
}

// Rotation about the fixed x, then y, then z axes.
void setEulerRotation(SceneDeviceQuaternion& rotation, double x, double y, double z) {
    // Quaternions use half angles. With x = y = 0 and z = pi/2, cz and sz are both about 0.7071,
    // which gives (0, 0, 0.7071) and w = 0.7071, a quarter turn about z.
    const double cx = std::cos(x / 2);
    const double sx = std::sin(x / 2);
    const double cy = std::cos(y / 2);
    const double sy = std::sin(y / 2);
    const double cz = std::cos(z / 2);
    const double sz = std::sin(z / 2);
    rotation.x = sx * cy * cz - cx * sy * sz;
    rotation.y = cx * sy * cz + sx * cy * sz;
    rotation.z = cx * cy * sz - sx * sy * cz;
    rotation.w = cx * cy * cz + sx * sy * sz;
}

struct GridPoint {
    double x = 0;
    double y = 0;
};

// The centroid-centred cell offsets of a grid with ceil(sqrt(n)) columns, rows growing downwards.
class GridPlacement {
public:
    // Five devices give ceil(2.236) = 3 columns, so the second row holds two. The minimum of one
    // column keeps the modulo defined, but the means still divide by count, so count must be at
    // least 1; updates() ensures that by refusing an empty list first.
    explicit GridPlacement(std::size_t count)
        : columns_(std::max<std::size_t>(
              1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count)))))) {
        // The mean covers occupied cells only, so a partly filled last row shifts the centre. For
        // five devices the columns 0, 1, 2, 0, 1 average 0.8 and the rows 0, 0, 0, -1, -1 average
        // -0.4.
        double sumX = 0;
        double sumY = 0;
        for (std::size_t index = 0; index < count; ++index) {
            sumX += static_cast<double>(index % columns_);
            sumY -= static_cast<double>(index / columns_);
        }
        meanX_ = sumX / static_cast<double>(count);
        meanY_ = sumY / static_cast<double>(count);
    }

    // Rows are negated here exactly as in the constructor's sum; changing one sign alone would
    // move the group off centre. With five devices and spacing 100, index 0 lands at (-80, 40) and
    // index 4 at (20, -60).
    GridPoint point(std::size_t index, double spacing) const {
        return {spacing * (static_cast<double>(index % columns_) - meanX_),
                spacing * (-static_cast<double>(index / columns_) - meanY_)};
    }

private:
    std::size_t columns_;
    double meanX_ = 0;
    double meanY_ = 0;
};

GridPoint gridPoint(std::size_t index, double centredIndex, SceneDeviceGridFlow flow,
                    double spacing, const std::optional<GridPlacement>& grid) {
    switch (flow) {
        case SceneDeviceGridFlow::across:
            return {centredIndex * spacing, 0};
        case SceneDeviceGridFlow::down:
            return {0, -centredIndex * spacing};
        case SceneDeviceGridFlow::grid:
            break;
    }
    // Only the grid flow gets here, and it needs a filled optional: updates() creates the
    // placement under that same condition.
    return grid->point(index, spacing);
}

}  // namespace

SceneDomainFailure SceneDeviceLayoutResolver::invalidParametersFailure() {
    return layoutFailure("The device layout parameters are invalid.");
}

// Weaker than validate(): a spacing of -5 passes here and is refused there. Both groups are
// checked whatever the mode, because both are written to JSON.
bool SceneDeviceLayoutResolver::hasOnlyFiniteNumbers(const SceneDeviceLayoutSettings& settings) {
    const auto& c = settings.cartesian;
    const auto& r = settings.radial;
    return std::isfinite(c.spacing) && std::isfinite(r.radius) &&
           std::isfinite(r.fullnessPercent) &&
           vectorsAreValid({&c.rotationRadians, &c.rotationOffsetRadians, &c.positionOffset,
                            &r.rotationRadians, &r.positionOffset},
                           std::numeric_limits<double>::max());
}

// The result keeps the input order, so updates() can pair transforms[i] with participants[i].
std::vector<SceneDeviceTransform> SceneDeviceLayoutResolver::validated(
    const std::vector<SceneDeviceLayoutParticipant>& participants) {
    if (participants.empty() || participants.size() > kMaximumParticipants) {
        throw layoutFailure("A layout request must contain 1 to 1,024 devices.");
    }
    // The views point into the participants' own strings, which outlive this set, so no identifier
    // is copied.
    std::unordered_set<std::string_view> seen;
    seen.reserve(participants.size());
    SceneDeviceInstance probe;
    probe.deviceID = kParticipantDeviceID;
    std::vector<SceneDeviceTransform> transforms;
    transforms.reserve(participants.size());
    for (const SceneDeviceLayoutParticipant& participant : participants) {
        if (!seen.insert(participant.instanceID).second) {
            throw layoutFailure("A layout request contains a duplicate device.");
        }
        probe.id = participant.instanceID;
        transforms.push_back(validatedTransform(probe, participant.transform));
    }
    return transforms;
}

// Both groups must be in range even when the mode uses just one: a radius of -1 also refuses an
// across layout. Limits are inclusive, so spacing 0 is valid and puts all devices of a row in one
// place.
void SceneDeviceLayoutResolver::validate(const SceneDeviceLayoutSettings& settings) {
    const auto& c = settings.cartesian;
    const auto& r = settings.radial;
    if (!isWithin(c.spacing, 0, kMaximumSpacing) || !isWithin(r.radius, 0, kMaximumRadius) ||
        !isWithin(r.fullnessPercent, 0, kMaximumFullnessPercent) ||
        !vectorsAreValid({&c.rotationRadians, &c.rotationOffsetRadians, &r.rotationRadians},
                         kMaximumAngleMagnitude) ||
        !vectorsAreValid({&c.positionOffset, &r.positionOffset}, kMaximumOffsetMagnitude)) {
        throw invalidParametersFailure();
    }
}

std::vector<SceneDeviceTransformUpdate> SceneDeviceLayoutResolver::updates(
    const std::vector<SceneDeviceLayoutParticipant>& participants,
    const SceneDeviceLayoutSettings& settings) {
    // Must come before any arithmetic: it guarantees at least one participant, without which count
    // - 1 would wrap around and the grid means would divide by zero.
    std::vector<SceneDeviceTransform> transforms = validated(participants);
    validate(settings);

    const std::size_t count = participants.size();
    const auto& c = settings.cartesian;
    const auto& r = settings.radial;
    std::optional<GridPlacement> grid;
    if (settings.mode == SceneDeviceLayoutMode::grid && c.flow == SceneDeviceGridFlow::grid) {
        grid.emplace(count);
    }
    // The share of a full turn in radians: 50 percent gives pi.
    const double arc = r.fullnessPercent * 2 * std::numbers::pi / 100;

    SceneDeviceInstance probe;
    probe.deviceID = kParticipantDeviceID;
    std::vector<SceneDeviceTransformUpdate> updates;
    updates.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        SceneDeviceTransform& transform = transforms[index];
        // Position relative to the middle of the list, so the row is centred on the offset: four
        // devices get -1.5, -0.5, 0.5, 1.5 and three get -1, 0, 1. The cast before the division
        // keeps the halves.
        const double centredIndex = static_cast<double>(index) - static_cast<double>(count - 1) / 2;
        double x = 0;
        double y = 0;
        double z = 0;
        // Across and down leave the participant's rotation as it was; grid and radial overwrite
        // it.
        switch (settings.mode) {
            case SceneDeviceLayoutMode::across:
                x = centredIndex * c.spacing + c.positionOffset.x;
                y = c.positionOffset.y;
                z = c.positionOffset.z;
                break;
            case SceneDeviceLayoutMode::down:
                x = c.positionOffset.x;
                y = c.positionOffset.y - centredIndex * c.spacing;
                z = c.positionOffset.z;
                break;
            case SceneDeviceLayoutMode::grid: {
                const GridPoint point = gridPoint(index, centredIndex, c.flow, c.spacing, grid);
                x = c.positionOffset.x + point.x;
                y = c.positionOffset.y + point.y;
                z = c.positionOffset.z;
                // The rotation offset fans out from the middle of the list, whatever the flow.
                // With three devices and a y offset of 0.1, the y angles are the base minus 0.1,
                // the base, and the base plus 0.1.
                setEulerRotation(transform.rotation,
                                 c.rotationRadians.x + centredIndex * c.rotationOffsetRadians.x,
                                 c.rotationRadians.y + centredIndex * c.rotationOffsetRadians.y,
                                 c.rotationRadians.z + centredIndex * c.rotationOffsetRadians.z);
                break;
            }
            case SceneDeviceLayoutMode::radial:
                // A single device sits at the centre, not on the circle, and takes the plain
                // rotation. The partial arc below would divide by count - 1 = 0.
                if (count == 1) {
                    x = r.positionOffset.x;
                    y = r.positionOffset.y;
                    z = r.positionOffset.z;
                    setEulerRotation(transform.rotation, r.rotationRadians.x, r.rotationRadians.y,
                                     r.rotationRadians.z);
                } else {
                    // A full circle divides by count, so the last device does not land on the
                    // first: four devices stand at 0, pi/2, pi and 3pi/2. A partial arc divides by
                    // count - 1 to occupy both ends: three devices at 50 percent stand at -pi/2, 0
                    // and pi/2. Exact comparison works because validate() caps the value at 100.
                    const double angle =
                        r.fullnessPercent == kMaximumFullnessPercent
                            ? 2 * std::numbers::pi * static_cast<double>(index) /
                                  static_cast<double>(count)
                            : arc * static_cast<double>(index) / static_cast<double>(count - 1) -
                                  arc / 2;
                    x = r.positionOffset.x + r.radius * std::cos(angle);
                    y = r.positionOffset.y;
                    z = r.positionOffset.z + r.radius * std::sin(angle);
                    // With a zero base rotation, a turn of pi/2 - angle about y points the
                    // device's local z axis along (cos angle, 0, sin angle), straight out from the
                    // centre.
                    setEulerRotation(transform.rotation, r.rotationRadians.x,
                                     r.rotationRadians.y + std::numbers::pi / 2 - angle,
                                     r.rotationRadians.z);
                }
                break;
        }
        // The old position is replaced, not shifted, so repeating a layout does not accumulate
        // offsets. A layout x of 250 becomes 25.
        transform.position.x = x / kLayoutUnitsPerSceneUnit;
        transform.position.y = y / kLayoutUnitsPerSceneUnit;
        transform.position.z = z / kLayoutUnitsPerSceneUnit;
        probe.id = participants[index].instanceID;
        // Checked again because valid settings can still combine into a position beyond the
        // validator's bounds. The transform is moved from and must not be read afterwards.
        updates.push_back(SceneDeviceTransformUpdate{
            participants[index].instanceID, validatedTransform(probe, std::move(transform))});
    }
    return updates;
}

}  // namespace mirel::scene

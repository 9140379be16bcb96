/*
 * Checks a requested articulation value against the range in the device's validated descriptor and
 * returns it brought within that range. A non-finite value, an unknown device, an unknown
 * articulation and a value out of range share one failure, while cancellation and catalog errors
 * keep their own. The stop token is checked before the lookup, passed into it and checked again
 * before returning.
 */
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptorProviding.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

namespace {

void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace

BundledSceneDeviceArticulationValidator::BundledSceneDeviceArticulationValidator(
    catalog::ValidatedBundledDeviceDescriptorProviding& descriptors)
    : descriptors_(descriptors) {}

ProjectOperationFailure BundledSceneDeviceArticulationValidator::unsupportedFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::invalidDevice,
        "The requested device articulation is not supported by the installed resource.", true, true,
        std::nullopt, "Choose an installed device, its default variant, and a supported color.");
}

double BundledSceneDeviceArticulationValidator::validatedArticulationValue(
    double value, const std::string& articulationID, const std::string& deviceID,
    std::stop_token stop) const {
    checkCancellation(stop);
    // NaN has to be caught here: the range comparisons below are all false for it, so it would be
    // returned as a valid value.
    if (!std::isfinite(value)) {
        throw unsupportedFailure();
    }
    std::optional<catalog::ValidatedBundledDeviceDescriptor> descriptor;
    // The order of the handlers matters: the two specific ones come before the std::exception one,
    // which reports whatever it catches as an integrity failure.
    try {
        descriptor = descriptors_.validatedDescriptor(deviceID, stop);
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    } catch (const std::exception&) {
        throw catalog::BundledDeviceCatalogFailures::integrity();
    }
    if (!descriptor) {
        throw unsupportedFailure();
    }
    const auto articulation =
        std::find_if(descriptor->articulations.begin(), descriptor->articulations.end(),
                     [&articulationID](const auto& entry) { return entry.id == articulationID; });
    if (articulation == descriptor->articulations.end()) {
        throw unsupportedFailure();
    }
    const double minimum = articulation->minimum;
    const double maximum = articulation->maximum;
    // The tolerance grows with the larger bound and is at least 1e-9. For the range -2 to 3 it is
    // 3e-9, so 3.000000002 is accepted and returned as 3, while 3.00000001 is refused.
    const double tolerance = std::max({std::abs(minimum), std::abs(maximum), 1.0}) * 1e-9;
    if (value < minimum - tolerance || value > maximum + tolerance) {
        throw unsupportedFailure();
    }
    checkCancellation(stop);
    // Values accepted only through the tolerance are moved to the nearest bound, so the result
    // never lies outside the range.
    if (value <= minimum) {
        return minimum;
    }
    return value > maximum ? maximum : value;
}

}  // namespace mirel::scene

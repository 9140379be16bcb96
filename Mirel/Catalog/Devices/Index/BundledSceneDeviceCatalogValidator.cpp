/*
 * Looks up a device's descriptor and tests a request against it, refusing with an invalid-device
 * failure whose message names the aspect that did not match. Each public method passes its checks
 * as a lambda to validating(), which does the lookup and maps errors, so the lambdas can simply
 * throw. The screen check needs the descriptor alone, while the other two end by loading the model
 * and can therefore also fail on the model itself. Each call asks the index again and keeps
 * nothing for the next one.
 */
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {
namespace {

using scene::ProjectOperationFailure;

// Gives all refusals the same code and advice, so only the message differs. Because it does not
// return, code after a failed test can rely on that test having passed.
[[noreturn]] void invalidDevice(const char* message) {
    throw ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice, message, true, true,
                                  std::nullopt,
                                  "Choose an installed device, its default variant, and a "
                                  "supported color.");
}

constexpr const char* kNotInstalled = "The requested device is not installed in this Mirel build.";
constexpr const char* kVariant =
    "The requested device variant does not have a validated renderable model.";
constexpr const char* kColor =
    "The requested device color is not supported by the installed resource.";
constexpr const char* kModelAsset =
    "The requested model asset does not match the installed device resource.";
constexpr const char* kArticulation =
    "The requested device articulation is not supported by the installed resource.";
constexpr const char* kScreen = "The requested device does not contain that screen surface.";

// The common frame: the descriptor, or the "not installed" failure; every error leaves mapped.
template <typename Checks>
void validating(ValidatedBundledDeviceDescriptorProviding& index, const std::string& deviceID,
                std::stop_token stop, Checks checks) {
    try {
        support::throwIfCancelled(stop);
        // The descriptor lives in this frame while the checks run, so a lambda must not keep a
        // reference to it after returning.
        const auto descriptor = index.validatedDescriptor(deviceID, stop);
        if (!descriptor)
            invalidDevice(kNotInstalled);
        checks(*descriptor);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const ProjectOperationFailure&) {
        // Lets the refusals thrown by the checks through unchanged; the catch-all below would
        // otherwise hide their specific messages behind the integrity failure.
        throw;
    } catch (...) {
        throw BundledDeviceCatalogFailures::integrity();
    }
}

bool hasColor(const ValidatedBundledDeviceDescriptor& descriptor, const std::string& colorID) {
    return std::any_of(descriptor.colors.begin(), descriptor.colors.end(),
                       [&](const auto& color) { return color.id == colorID; });
}

}  // namespace

BundledSceneDeviceCatalogValidator::BundledSceneDeviceCatalogValidator(
    ValidatedBundledDeviceDescriptorProviding& index, DeviceModelLoading& models)
    : index_(index), models_(models) {}

void BundledSceneDeviceCatalogValidator::validateScreenSlot(const std::string& slotID,
                                                            const std::string& deviceID,
                                                            std::stop_token stop) const {
    validating(index_, deviceID, stop, [&](const ValidatedBundledDeviceDescriptor& descriptor) {
        const auto& surfaces = descriptor.screenSurfaces;
        if (std::none_of(surfaces.begin(), surfaces.end(),
                         [&](const auto& surface) { return surface.id == slotID; })) {
            invalidDevice(kScreen);
        }
        support::throwIfCancelled(stop);
    });
}

void BundledSceneDeviceCatalogValidator::validateCatalogIdentity(
    const scene::SceneDeviceInstance& device, std::stop_token stop) const {
    validating(
        index_, device.deviceID, stop, [&](const ValidatedBundledDeviceDescriptor& descriptor) {
            // Only the first variant in the descriptor is accepted: with variants "a" and "b", a
            // device naming "b" is refused although it is listed. A device that names no variant
            // passes, as it does below when it names no colour or model asset.
            if (device.variantID && (descriptor.variants.empty() ||
                                     descriptor.variants.front().id != *device.variantID)) {
                invalidDevice(kVariant);
            }
            if (device.colorID && !hasColor(descriptor, *device.colorID)) {
                invalidDevice(kColor);
            }
            if (device.modelAssetID && descriptor.modelAssetID != device.modelAssetID) {
                invalidDevice(kModelAsset);
            }
            for (const auto& entry : device.articulationValues) {
                const std::string& id = entry.first;
                const double value = entry.second;
                const auto& articulations = descriptor.articulations;
                const auto found =
                    std::find_if(articulations.begin(), articulations.end(),
                                 [&](const auto& articulation) { return articulation.id == id; });
                // Both tests must come before the range check. A NaN compares false with either
                // limit and would pass as in range, and an unknown identifier leaves nothing for
                // found to point at.
                if (!std::isfinite(value) || found == articulations.end()) {
                    invalidDevice(kArticulation);
                }
                // Allows for rounding in proportion to the larger limit, with a floor of 1.0 for
                // small ranges. For a range of 0 to 135 the tolerance is 1.35e-7, so 135.0000001
                // passes and 135.000001 does not; for 0 to 0.5 it is 1e-9.
                const double tolerance =
                    std::max({std::fabs(found->minimum), std::fabs(found->maximum), 1.0}) * 1e-9;
                if (value < found->minimum - tolerance || value > found->maximum + tolerance) {
                    invalidDevice(kArticulation);
                }
            }
            support::throwIfCancelled(stop);
            // Comes last so that a device refused by the checks above never starts a model load.
            models_.loadModel(descriptor.renderModelDescriptor(), stop);
            support::throwIfCancelled(stop);
        });
}

void BundledSceneDeviceCatalogValidator::validateColor(const std::optional<std::string>& colorID,
                                                       const std::string& deviceID,
                                                       std::stop_token stop) const {
    validating(index_, deviceID, stop, [&](const ValidatedBundledDeviceDescriptor& descriptor) {
        if (colorID && !hasColor(descriptor, *colorID))
            invalidDevice(kColor);
        // Runs even when no colour was given, so passing an empty optional still proves that the
        // device exists and its model loads.
        models_.loadModel(descriptor.renderModelDescriptor(), stop);
        support::throwIfCancelled(stop);
    });
}

}  // namespace mirel::catalog

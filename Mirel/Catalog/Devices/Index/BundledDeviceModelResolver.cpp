/*
 * Turns a device identifier into the descriptor a renderer needs, in one pass: check the text, ask
 * the index, convert the result, and map errors on the way out.
 */
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

BundledDeviceModelResolver::BundledDeviceModelResolver(
    ValidatedBundledDeviceDescriptorProviding& index)
    : index_(index) {}

ValidatedBundledDeviceModelDescriptor BundledDeviceModelResolver::resolveModel(
    const std::string& deviceID, std::stop_token stop) const {
    try {
        // Tested before the index is asked, so a malformed identifier never starts a lookup.
        if (!DeviceCatalogValueValidator::isBoundedText(deviceID, 240) ||
            !DeviceCatalogValueValidator::isTrimmed(deviceID)) {
            throw BundledDeviceCatalogFailures::integrity();
        }
        support::throwIfCancelled(stop);
        const auto descriptor = index_.validatedDescriptor(deviceID, stop);
        support::throwIfCancelled(stop);
        if (!descriptor)
            throw BundledDeviceCatalogFailures::integrity();
        return descriptor->renderModelDescriptor();
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        // Keeps a failure that already has its final form, such as the index's own; without this
        // clause the catch-all below would replace it with the integrity failure.
        throw;
    } catch (...) {
        throw BundledDeviceCatalogFailures::integrity();
    }
}

}  // namespace mirel::catalog

/*
 * Looks up device summaries by identifier, with one provider call per distinct identifier in order
 * of first appearance. The whole request is checked before the first load, and a summary is
 * checked before it is kept. An identifier the provider returns nothing for goes to the missing
 * list and does not fail the call. Whatever is thrown on the way leaves as a
 * ProjectOperationFailure.
 */
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"

#include <set>

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/UseCases/DeviceCatalogUseCaseFailures.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

DescribeDeviceResourcesUseCase::DescribeDeviceResourcesUseCase(
    DeviceResourceDescriptorProviding& provider)
    : provider_(provider) {}

DescribeDeviceResourcesResult DescribeDeviceResourcesUseCase::execute(
    const DescribeDeviceResourcesRequest& request, std::stop_token stop) const {
    try {
        // The bound counts entries before duplicates are dropped, so 101 copies of one identifier
        // are refused.
        if (request.deviceIDs.size() > 100) {
            throw DeviceCatalogUseCaseFailures::describeInvalidRequest();
        }
        std::vector<std::string> ids;
        std::set<std::string> seen;
        for (const auto& id : request.deviceIDs) {
            if (!DeviceCatalogValueValidator::isBoundedText(id, 240)) {
                throw DeviceCatalogUseCaseFailures::describeInvalidRequest();
            }
            if (seen.insert(id).second)
                ids.push_back(id);
        }
        DescribeDeviceResourcesResult result;
        for (const auto& id : ids) {
            support::throwIfCancelled(stop);
            auto summary = provider_.loadDeviceResource(id, stop);
            if (!summary) {
                result.missingDeviceIDs.push_back(id);
                continue;
            }
            // A summary filed under another identifier fails the whole call, and the summaries
            // collected so far are discarded with it.
            if (summary->id != id || !DeviceCatalogContractValidator::isSafe(*summary)) {
                throw DeviceCatalogUseCaseFailures::describeIntegrity();
            }
            result.resources.push_back(std::move(*summary));
        }
        support::throwIfCancelled(stop);
        return result;
    } catch (...) {
        throw DeviceCatalogUseCaseFailures::reported(
            std::current_exception(), DeviceCatalogUseCaseFailures::describeIntegrity);
    }
}

}  // namespace mirel::catalog

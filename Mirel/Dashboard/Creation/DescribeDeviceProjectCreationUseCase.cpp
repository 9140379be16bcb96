/*
 * Answers what a project made from a device would start with, and converts that answer to and from
 * JSON. execute asks one provider for the device and the other for its starting content, validates
 * both, and copies sizes, counts and clip lengths into the result. Nothing is kept between calls.
 * The stop token is looked at again after each provider call and after the seed is validated, so a
 * late answer is dropped and the call ends as cancelled.
 */
#include "Mirel/Dashboard/Creation/DescribeDeviceProjectCreationUseCase.h"

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceProjectCreationSeedValidator.h"
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::dashboard {

namespace {

using Failure = scene::ProjectOperationFailure;
using ProjectFailureCode = scene::ProjectOperationFailure::Code;
using DashboardCreationText::throwIfCancelled;

// Built on first use and shared by later calls; the language makes that first construction
// thread-safe. A throw copies the object, so a handler cannot alter the shared one. The two
// failures below work the same way.
const Failure& invalidDevice() {
    static const Failure failure(ProjectFailureCode::invalidDevice,
                                 "The selected device identifier is invalid.", true, true,
                                 std::nullopt, "Reload the device catalog and choose again.");
    return failure;
}

const Failure& deviceNotFound() {
    static const Failure failure(ProjectFailureCode::deviceNotFound,
                                 "The selected device is not installed in this Mirel build.", true,
                                 true, std::nullopt,
                                 "Reload the device catalog and choose another device.");
    return failure;
}

// Marked as not retryable, unlike the two failures above: the suggested action is to reinstall or
// update, not to choose again.
const Failure& deviceDescriptionIntegrityFailure() {
    static const Failure failure(ProjectFailureCode::resourceIntegrityFailed,
                                 "The selected device resource could not be validated.", false,
                                 true, std::nullopt, "Reinstall Mirel or update the application.");
    return failure;
}

}  // namespace

DeviceProjectCreationCanvasSummary DeviceProjectCreationCanvasSummary::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    // The values are matched to the fields by position, so this order must follow the declaration.
    // Swapping width and height would still compile, as both are 64-bit integers.
    return {reader.int64("width"), reader.int64("height"), reader.number("frameRate"),
            reader.number("duration"), reader.string("colorSpace")};
}

scene::JSONValue DeviceProjectCreationCanvasSummary::toJSON() const {
    return scene::JSONObject{{"width", scene::jsonInteger(width)},
                             {"height", scene::jsonInteger(height)},
                             {"frameRate", frameRate},
                             {"duration", duration},
                             {"colorSpace", colorSpace}};
}

DeviceProjectCreationSceneSummary DeviceProjectCreationSceneSummary::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    DeviceProjectCreationSceneSummary summary;
    summary.deviceCount = reader.int64("deviceCount");
    summary.hasAuthoredCamera = reader.boolean("hasAuthoredCamera");
    summary.cameraAnimationCount = reader.int64("cameraAnimationCount");
    summary.cameraAnimationDuration = reader.optionalNumber("cameraAnimationDuration");
    summary.deviceArticulationAnimationCount =
        reader.optionalInt64("deviceArticulationAnimationCount").value_or(0);
    summary.deviceScreenScrollAnimationCount =
        reader.optionalInt64("deviceScreenScrollAnimationCount").value_or(0);
    return summary;
}

scene::JSONValue DeviceProjectCreationSceneSummary::toJSON() const {
    scene::JSONObject object{{"deviceCount", scene::jsonInteger(deviceCount)},
                             {"hasAuthoredCamera", hasAuthoredCamera},
                             {"cameraAnimationCount", scene::jsonInteger(cameraAnimationCount)}};
    if (cameraAnimationDuration) {
        object.set("cameraAnimationDuration", *cameraAnimationDuration);
    }
    object.set("deviceArticulationAnimationCount",
               scene::jsonInteger(deviceArticulationAnimationCount));
    object.set("deviceScreenScrollAnimationCount",
               scene::jsonInteger(deviceScreenScrollAnimationCount));
    return object;
}

DescribeDeviceProjectCreationResult DescribeDeviceProjectCreationResult::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    return {reader.string("deviceID"),
            DeviceProjectCreationCanvasSummary::fromJSON(reader.value("canvas")),
            DeviceProjectCreationSceneSummary::fromJSON(reader.value("scene"))};
}

scene::JSONValue DescribeDeviceProjectCreationResult::toJSON() const {
    return scene::JSONObject{
        {"deviceID", deviceID}, {"canvas", canvas.toJSON()}, {"scene", scene.toJSON()}};
}

// Only references are stored, so both providers must outlive the use case.
DescribeDeviceProjectCreationUseCase::DescribeDeviceProjectCreationUseCase(
    catalog::DeviceResourceDescriptorProviding& descriptor,
    catalog::DeviceProjectCreationSeedProviding& seeds)
    : descriptor_(descriptor), seeds_(seeds) {}

DescribeDeviceProjectCreationResult DescribeDeviceProjectCreationUseCase::execute(
    const DescribeDeviceProjectCreationRequest& request, std::stop_token stop) const {
    // Checked before the stop token and outside the try: an unusable identifier is reported as
    // invalid even when a stop was already requested, and no provider is called with it.
    if (!DashboardCreationText::isUsableCatalogIdentifier(request.deviceID)) {
        throw invalidDevice();
    }
    try {
        throwIfCancelled(stop);
        const std::optional<catalog::DeviceResourceSummary> summary =
            descriptor_.loadDeviceResource(request.deviceID, stop);
        // Comes before the test for an empty answer, so a provider that returns nothing during a
        // stop is reported as cancelled and not as a missing device. The same order holds for the
        // seed.
        throwIfCancelled(stop);
        if (!summary) {
            throw deviceNotFound();
        }
        // A summary for another identifier is refused too, since the result would otherwise
        // describe a device that was not asked for.
        if (summary->id != request.deviceID ||
            !catalog::DeviceCatalogContractValidator::isSafe(*summary)) {
            throw deviceDescriptionIntegrityFailure();
        }
        const std::optional<repository::DeviceProjectCreationSeed> loaded =
            seeds_.loadDeviceProjectCreationSeed(request.deviceID, stop);
        throwIfCancelled(stop);
        // A device with a descriptor but no seed is reported like an unknown device.
        if (!loaded) {
            throw deviceNotFound();
        }
        // The result is filled from what the validator returns, not from the loaded value, so its
        // counts and lengths rest on validated data.
        const repository::DeviceProjectCreationSeed seed =
            catalog::DeviceProjectCreationSeedValidator::validated(*loaded);
        throwIfCancelled(stop);

        DescribeDeviceProjectCreationResult result;
        result.deviceID = summary->id;
        result.canvas = {seed.canvas.width, seed.canvas.height, seed.canvas.frameRate,
                         seed.canvas.duration, seed.canvas.colorSpace};
        // One device and an authored camera are fixed here; neither is read from the seed.
        result.scene.deviceCount = 1;
        result.scene.hasAuthoredCamera = true;
        result.scene.cameraAnimationCount = static_cast<std::int64_t>(seed.cameraAnimations.size());
        // Clip lengths are added and gaps between clips are not: clips from 0 to 1.5 and from 2 to
        // 3 give 1.5 + 1 = 2.5. Without clips the field stays absent, which differs from a total
        // of 0.
        if (!seed.cameraAnimations.empty()) {
            double duration = 0;
            for (const auto& clip : seed.cameraAnimations) {
                duration += clip.endTime - clip.startTime;
            }
            result.scene.cameraAnimationDuration = duration;
        }
        result.scene.deviceArticulationAnimationCount =
            static_cast<std::int64_t>(seed.deviceArticulationAnimations.size());
        result.scene.deviceScreenScrollAnimationCount =
            static_cast<std::int64_t>(seed.deviceScreenScrollAnimations.size());
        return result;
    } catch (const support::OperationCancelled&) {
        // Every other failure of a provider or the validator passes unchanged, even when the task
        // was cancelled meanwhile: the caller sees what actually went wrong.
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace mirel::dashboard

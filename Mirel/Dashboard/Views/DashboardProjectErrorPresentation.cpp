#include "Mirel/Dashboard/Views/DashboardProjectErrorPresentation.h"

namespace mirel::dashboard::DashboardProjectErrorPresentation {

const char* description(scene::ProjectOperationFailure::Code code) {
    using Code = scene::ProjectOperationFailure::Code;
    switch (code) {
        case Code::invalidProjectName:
            return "dashboard.error.invalidProjectName";
        case Code::invalidCanvas:
            return "dashboard.error.invalidCanvas";
        case Code::invalidCamera:
            return "dashboard.error.invalidCamera";
        case Code::invalidBackground:
        case Code::invalidAudio:
            return "dashboard.error.invalidBackground";
        case Code::invalidRequestID:
        case Code::requestIDReused:
            return "dashboard.error.invalidRequest";
        case Code::unsupportedFormat:
            return "dashboard.error.unsupportedFormat";
        case Code::projectUnreadable:
        case Code::invalidEnvironment:
        case Code::invalidDevice:
        case Code::invalidDeviceAppearance:
        case Code::invalidDeviceTransform:
        case Code::invalidDirectionalLabels:
        case Code::deviceNotFound:
        case Code::duplicateEntityID:
        case Code::targetDeviceRequired:
        case Code::invalidAnimationClip:
        case Code::animationClipNotFound:
        case Code::animationClipOverlap:
        case Code::invalidOperation:
        case Code::operationLimitExceeded:
            return "dashboard.error.projectUnreadable";
        case Code::resourceUnavailable:
        case Code::projectLibraryUnavailable:
        case Code::persistenceFailed:
        case Code::renderJobNotFound:
        case Code::renderJobInterrupted:
        case Code::renderJobStateConflict:
        case Code::internalError:
            return "dashboard.error.projectLibraryUnavailable";
        case Code::permissionDenied:
            return "dashboard.error.permissionDenied";
        case Code::resourceAccessDenied:
            return "dashboard.error.resourceAccessDenied";
        case Code::resourceIntegrityFailed:
            return "dashboard.error.resourceIntegrity";
        case Code::destinationConflict:
            return "dashboard.error.destinationConflict";
        case Code::projectNotFound:
            return "dashboard.error.projectNotFound";
        case Code::projectInUse:
            return "dashboard.error.projectInUse";
        case Code::revisionConflict:
            return "dashboard.error.revisionConflict";
        case Code::cancelled:
            return "dashboard.error.cancelled";
    }
    return "dashboard.error.projectLibraryUnavailable";
}

}  // namespace mirel::dashboard::DashboardProjectErrorPresentation

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace::WorkspaceDeviceFailurePresentation {

using Code = scene::ProjectOperationFailure::Code;

std::string messageKey(const scene::ProjectOperationFailure& failure) {
    // A project the repository cannot write refuses every edit with this code.
    if (failure.code == Code::permissionDenied) {
        return "workspace.device.error.readOnly";
    }
    // A full disk says so (a screen video import, a change too large for the room left).
    if (repository::RepositoryFailures::isNoSpaceLeft(failure)) {
        return "workspace.device.error.diskFull";
    }
    if (failure.code == Code::unsupportedFormat &&
        failure.message == WorkspaceScreenMediaFile::missingClipboardImageFailure().message) {
        return "workspace.device.error.clipboardEmpty";
    }
    if (failure.code == Code::unsupportedFormat &&
        failure.message == WorkspaceScreenMediaFile::misnamedFailure().message) {
        return "workspace.device.error.misnamed";
    }
    switch (failure.code) {
        case Code::invalidDevice:
        case Code::invalidDeviceTransform:
        case Code::duplicateEntityID:
            return "workspace.device.error.invalid";
        case Code::invalidDeviceAppearance:
            return "workspace.device.error.appearance";
        case Code::deviceNotFound:
            return "workspace.device.error.notFound";
        case Code::targetDeviceRequired:
            return "workspace.device.error.selectionRequired";
        case Code::operationLimitExceeded:
            return "workspace.device.error.capacity";
        case Code::unsupportedFormat:
            return "workspace.device.error.screenMedia";
        case Code::resourceIntegrityFailed:
            return "workspace.device.error.resources";
        case Code::revisionConflict:
            return "workspace.device.error.revision";
        default:
            return "workspace.device.error.generic";
    }
}

scene::ProjectOperationFailure internalFailure() {
    return scene::ProjectOperationFailure(
        Code::internalError, "The device operation could not be completed.", true, true,
        std::nullopt, "Reload the workspace and try again.");
}

QString message(const scene::ProjectOperationFailure& failure) {
    // A revision conflict carries its own sentence in the interface language: who changed the
    // project meanwhile, or that the setting was changed by another writer too.
    if (failure.code == Code::revisionConflict && !failure.message.empty())
        return QString::fromStdString(failure.message);
    return widgets::localized(messageKey(failure));
}

}  // namespace mirel::workspace::WorkspaceDeviceFailurePresentation

// Texts and failure mapping that the render model's sources share.

#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace::render_model_support {

using scene::ProjectOperationFailure;
namespace Mapper = render::RenderSceneOutputFailureMapper;

inline std::string text(std::string_view key) {
    return widgets::localized(key).toStdString();
}

// The error a failed call ended with, as the run sees it: a cancellation is none.
inline std::optional<ProjectOperationFailure> recordableFailure(const std::exception_ptr& error) {
    const ProjectOperationFailure failure = Mapper::map(error);
    if (failure.code == ProjectOperationFailure::Code::cancelled) {
        return std::nullopt;
    }
    return failure;
}

// Errors of steps run before the submission: failures as they are, a cancellation nothing,
// anything else the internal failure.
inline std::optional<ProjectOperationFailure> unmappedFailure(const std::exception_ptr& error) {
    return presentedProjectFailure(error, WorkspaceRenderModel::internalFailure());
}

}  // namespace mirel::workspace::render_model_support

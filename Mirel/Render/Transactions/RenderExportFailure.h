#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// Failures of the export path: their message and suggested action are the interface texts of
// "workspace.export.*" keys, looked up in the interface language when the failure is built.
namespace RenderExportFailure {
// The text of an export key in the current interface language: the simplified-Chinese text for
// "zh-Hans" where there is one, the English text otherwise (the key itself when neither has it).
std::string text(std::string_view key);
// A project-unchanged failure with no current revision.
scene::ProjectOperationFailure make(scene::ProjectOperationFailure::Code code,
                                    std::string_view messageKey, std::string_view actionKey,
                                    bool retryable);
}  // namespace RenderExportFailure

}  // namespace mirel::render

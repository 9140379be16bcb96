/*
 * Builds the export failures from text keys. Both keys are resolved to text while the failure is
 * made, so it carries finished wording that does not follow a later change of language.
 */
#include "Mirel/Render/Transactions/RenderExportFailure.h"

#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

namespace mirel::render::RenderExportFailure {

std::string text(std::string_view key) {
    return RenderOutputDisplayTexts::text(key);
}

scene::ProjectOperationFailure make(scene::ProjectOperationFailure::Code code,
                                    std::string_view messageKey, std::string_view actionKey,
                                    bool retryable) {
    return scene::ProjectOperationFailure(code, text(messageKey), retryable, true, std::nullopt,
                                          text(actionKey));
}

}  // namespace mirel::render::RenderExportFailure

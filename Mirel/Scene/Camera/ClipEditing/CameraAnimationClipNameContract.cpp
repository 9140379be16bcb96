/*
 * Trims a typed clip name and either returns it or throws a failure that tells the user the length
 * limit.
 */
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationClipNameContract.h"

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::CameraAnimationClipNameContract {

std::string normalizedUserName(std::string_view name) {
    // Trimming comes first so that outer spaces do not use up the limit: "  Main shot  " has 13
    // characters but passes with the 9 that remain.
    std::string trimmed = support::trimmingWhitespaceAndNewlines(name);
    if (!support::isBoundedText(trimmed, kMaximumCharacters, kMaximumBytes)) {
        throw ProjectOperationFailure(ProjectOperationFailure::Code::invalidAnimationClip,
                                      "Animation names must contain 1 to 10 characters.", true,
                                      true, std::nullopt,
                                      "Enter a name containing no more than 10 characters.");
    }
    return trimmed;
}

}  // namespace mirel::scene::CameraAnimationClipNameContract

/*
 * Implements the domain failure: its construction, its comparison and the conversion between codes
 * and their texts. Both conversions use one table indexed by the enum value, so text and code stay
 * each other's inverse as long as table and enum keep the same order.
 */
#include "Mirel/Scene/Common/SceneDomainFailure.h"

#include <array>
#include <utility>

namespace mirel::scene {
namespace {

// Position equals the enumerator's value: deviceNotFound is 9 and gives "device_not_found". A new
// code needs its enumerator, its text at the same position and a higher kCodeCount. Too many texts
// fail to compile, but too few leave empty entries at the end without an error.
constexpr std::array<std::string_view, SceneDomainFailure::kCodeCount> kDomainFailureCodeTexts = {
    "invalid_canvas",
    "invalid_camera",
    "invalid_background",
    "invalid_audio",
    "invalid_environment",
    "invalid_device",
    "invalid_device_appearance",
    "invalid_device_transform",
    "invalid_directional_labels",
    "device_not_found",
    "duplicate_entity_id",
    "target_device_required",
    "invalid_animation_clip",
    "animation_clip_not_found",
    "animation_clip_overlap",
    "operation_limit_exceeded",
    "project_unreadable",
    "resource_integrity_failed",
    "revision_conflict",
    "internal_error",
};

}  // namespace

SceneDomainFailure::SceneDomainFailure(Code code, std::string message, bool retryable,
                                       bool projectUnchanged,
                                       std::optional<std::int64_t> currentRevision,
                                       std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      projectUnchanged(projectUnchanged),
      currentRevision(currentRevision),
      suggestedAction(std::move(suggestedAction)) {}

// Compares all six fields, so two failures with the same code but different messages or revisions
// are not equal.
bool operator==(const SceneDomainFailure& lhs, const SceneDomainFailure& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.projectUnchanged == rhs.projectUnchanged &&
           lhs.currentRevision == rhs.currentRevision && lhs.suggestedAction == rhs.suggestedAction;
}

// The code indexes the table directly, so it must be one of the named enumerators. The returned
// view refers to static storage and stays valid.
std::string_view toString(SceneDomainFailure::Code code) {
    return kDomainFailureCodeTexts[static_cast<std::size_t>(code)];
}

// The texts are distinct, so the first match is the only one. Matching is exact: "Invalid_canvas"
// yields no code.
std::optional<SceneDomainFailure::Code> sceneDomainFailureCodeFromString(std::string_view text) {
    for (std::size_t index = 0; index < kDomainFailureCodeTexts.size(); ++index) {
        if (kDomainFailureCodeTexts[index] == text) {
            return static_cast<SceneDomainFailure::Code>(index);
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene

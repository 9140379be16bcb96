/*
 * Turns one pending timeline mutation into one call on the use case for its kind and hands back
 * that call's result. The variant's active alternative picks the handler, which packs the
 * mutation's fields together with the caller's project and request IDs. Presets take another path,
 * through a callable given at construction. Nothing is caught here, so a failure thrown on either
 * path reaches the caller of commit.
 */
#include "Mirel/Timeline/Model/SceneTimelineMutationCommitter.h"

#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/MoveCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/RemoveCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/RenameCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/ResizeCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateTimelineDurationUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::timeline {

namespace {
// Gathers the call operators of several lambdas into one overload set, so std::visit picks the
// handler by the alternative's type. There is no catch-all lambda, so an alternative without a
// matching handler fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
// Goes into the requests built in commit; the preset callable is not passed it.
constexpr scene::SceneOperationAuthor kAuthor = scene::SceneOperationAuthor::human;
}  // namespace

// An empty insertPreset is accepted here and matters only once a preset is committed; the other
// kinds work without it.
SceneTimelineMutationCommitter::SceneTimelineMutationCommitter(
    scene::SceneMutationIntentTransacting& transactor, PresetInsertion insertPreset)
    : transactor_(transactor), insertPreset_(std::move(insertPreset)) {}

// The expected revision comes from the mutation itself, not from a fresh read, so a use case is
// told which revision the edit was based on. The request ID is passed on unchanged.
scene::CameraAnimationMutationResult SceneTimelineMutationCommitter::commit(
    const WorkspaceTimelinePendingMutation& mutation, const std::string& projectID,
    const std::string& requestID, std::stop_token stop) {
    using namespace scene;
    // std::visit needs the same return type from every handler, so a new one must also return a
    // CameraAnimationMutationResult.
    return std::visit(
        Overloaded{
            [&](const PendingMutation::Create& m) {
                return CreateCameraAnimationAtTimeUseCase(transactor_)
                    .execute(
                        {projectID, m.expectedRevision, requestID, kAuthor, m.startTime, m.endTime},
                        stop);
            },
            [&](const PendingMutation::Endpoints& m) {
                return UpdateCameraAnimationEndpointsUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.updates}, stop);
            },
            [&](const PendingMutation::Move& m) {
                return MoveCameraAnimationClipUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.clipID,
                              m.targetCameraID, m.startTime},
                             stop);
            },
            [&](const PendingMutation::Resize& m) {
                // The request is filled by position, so the order must match its fields: two
                // swapped values of the same type, such as the start and end times, would still
                // compile.
                return ResizeCameraAnimationClipUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.clipID,
                              m.targetCameraID, m.startTime, m.endTime},
                             stop);
            },
            [&](const PendingMutation::Timing& m) {
                return UpdateCameraAnimationTimingUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.clipID,
                              m.targetCameraID, m.easing, m.durationSeconds, m.jumpCut},
                             stop);
            },
            [&](const PendingMutation::Rename& m) {
                return RenameCameraAnimationClipUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.clipID,
                              m.targetCameraID, m.name},
                             stop);
            },
            [&](const PendingMutation::Remove& m) {
                return RemoveCameraAnimationClipUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.clipID,
                              m.targetCameraID},
                             stop);
            },
            [&](const PendingMutation::Duration& m) {
                return UpdateTimelineDurationUseCase(transactor_)
                    .execute({projectID, m.expectedRevision, requestID, kAuthor, m.duration}, stop);
            },
            [&](const PendingMutation::Preset& m) {
                // Reports the missing callable as a project failure, like other refusals callers
                // can handle, before anything is invoked.
                if (!insertPreset_)
                    throw ProjectOperationFailure(
                        ProjectOperationFailure::Code::resourceUnavailable,
                        "The requested motion preset is not installed.", true, true, std::nullopt,
                        "Choose an installed motion preset.");
                // Receives the whole mutation rather than unpacked fields.
                return insertPreset_(m, projectID, requestID, stop);
            },
        },
        mutation);
}

}  // namespace mirel::timeline

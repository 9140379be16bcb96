/*
 * Turns a point or a dragged range on the timeline into a new clip of the active camera. The
 * checks that need no document come first, and the clip's identifier and name are fixed before the
 * commit. Placement, camera state and label state are worked out inside the callback that
 * commitAuthoredCamera gives the current document to, and a second callback builds the answer from
 * the committed one.
 */
#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeUseCase.h"

#include <cmath>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationInsertionPolicy.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::scene {

namespace {

// A request identifier of "abc" gives the clip identifier "camera_clip_abc".
constexpr const char* kClipPrefix = "camera_clip_";

// The motion of a new clip: the default ease-in-out curve with authored Euler turns.
SceneCameraMotionPayload defaultMotion() {
    SceneCameraMotionPayload motion;
    motion.schemaVersion = 2;
    // The control points (0.42, 0) and (0.58, 1) mirror each other, so half of the change is done
    // at half of the time.
    motion.timing = SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
    motion.rotationInterpolation = SceneCameraRotationInterpolation::authoredEulerTurns;
    motion.easingPreset = SceneCameraAnimationEasingPreset::defaultCurve;
    motion.jumpCut = false;
    return motion;
}

}  // namespace

// The transactor is kept by reference and must outlive this object. An empty locale function is
// allowed, because execute tests it before calling it.
CreateCameraAnimationAtTimeUseCase::CreateCameraAnimationAtTimeUseCase(
    SceneMutationIntentTransacting& transactor, std::function<std::string()> interfaceLocale)
    : transactor_(transactor), interfaceLocale_(std::move(interfaceLocale)) {}

// The match is exact: "zh-Hans" gives the Chinese name, while "zh" or "zh-Hans-CN" gives the
// English one.
std::string CreateCameraAnimationAtTimeUseCase::defaultClipName(
    const std::string& localeIdentifier) {
    return localeIdentifier == "zh-Hans" ? "动画" : "Animation";
}

ProjectOperationFailure CreateCameraAnimationAtTimeUseCase::noRoomFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidAnimationClip,
                                   "The requested timeline range cannot contain an animation.",
                                   true, true, std::nullopt,
                                   "Choose an empty timeline range and try again.");
}

CameraAnimationMutationResult CreateCameraAnimationAtTimeUseCase::execute(
    const CreateCameraAnimationAtTimeRequest& request, std::stop_token stop) const {
    SceneDeviceMutationExecutor::validateRequest(request.projectID, request.expectedRevision,
                                                 request.requestID);
    // Non-finite times get the same failure as a range the insertion policy turns down. The order
    // of the two times is not compared here.
    if (!std::isfinite(request.proposedStartTimeSeconds) ||
        (request.proposedEndTimeSeconds && !std::isfinite(*request.proposedEndTimeSeconds))) {
        throw noRoomFailure();
    }
    const std::string clipID = kClipPrefix + request.requestID;
    // The name is settled once per call and kept out of the intent, so a request repeated after a
    // language change still has the same intent.
    const std::string name =
        defaultClipName(interfaceLocale_ ? interfaceLocale_()
                                         : support::InterfaceLanguage::currentLocaleIdentifier());
    // The intent holds the proposed times, not the settled ones, so it does not depend on the
    // document. Leaving out an absent end keeps adding at 3 distinct from dragging from 3 to 3.
    JSONObject intent{{"proposedStartTimeSeconds", JSONValue(request.proposedStartTimeSeconds)}};
    if (request.proposedEndTimeSeconds) {
        intent.set("proposedEndTimeSeconds", JSONValue(*request.proposedEndTimeSeconds));
    }
    return commitAuthoredCamera<CameraAnimationMutationResult>(
        transactor_,
        {request.projectID, request.expectedRevision, request.requestID, request.author},
        kContractIdentifier, JSONValue(std::move(intent)),
        [&request, &clipID, &name](const SceneDocument& current) {
            // The presence of an end picks the rule: a start of 2 with an end of 5 goes to
            // validatedCandidate as the range {2, 5}, while a start of 2 alone goes to
            // defaultCandidate. Either may give nothing, which ends the commit with noRoomFailure.
            const auto candidate =
                request.proposedEndTimeSeconds
                    ? CameraAnimationInsertionPolicy::validatedCandidate(
                          {request.proposedStartTimeSeconds, *request.proposedEndTimeSeconds},
                          current)
                    : CameraAnimationInsertionPolicy::defaultCandidate(
                          current, request.proposedStartTimeSeconds);
            if (!candidate) {
                throw noRoomFailure();
            }
            // The camera and the labels are both evaluated at the settled start rather than the
            // proposed one, so the clip's states match the moment at which it really begins.
            const double start = candidate->startTime;
            const SceneCameraSettings camera =
                SceneCameraTimelineEvaluator::evaluate(current, start).settings;
            const SceneDirectionalLabelPosition labels =
                SceneDirectionalLabelTimelineEvaluator::evaluate(current, start);
            SceneCameraAnimationClip clip;
            clip.id = clipID;
            clip.targetCameraID = camera.id;
            clip.name = name;
            clip.startTime = start;
            clip.endTime = candidate->endTime;
            clip.startState = camera;
            clip.endState = camera;
            clip.startLabelsPosition = labels;
            clip.endLabelsPosition = labels;
            clip.motionPayload = defaultMotion();
            // The canvas duration comes from the same document that the placement was settled
            // against.
            return std::vector<SceneOperationPayload>{
                SceneOperationPayload::CreateCameraAnimationClip{std::move(clip),
                                                                 current.canvas.duration}};
        },
        [&clipID](const SceneDocument& committed,
                  const SceneMutationTransactionResult& transaction) {
            // The request names no camera, so the identifier is taken from the committed
            // document's camera settings. The new clip is also the single entry in the list of
            // updated clips.
            return CameraAnimationMutationResult::committed(
                committed, transaction, CameraAnimationMutationKind::create,
                SceneCameraProjection::settings(committed).id, clipID, {clipID});
        },
        std::move(stop));
}

}  // namespace mirel::scene

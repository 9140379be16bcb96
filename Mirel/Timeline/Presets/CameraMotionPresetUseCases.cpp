/*
 * Lists the motion presets, loads their preview images and inserts a preset into a scene as two
 * adjoining camera clips. An insertion finds the preset in the catalog and hands
 * commitAuthoredCamera a callback that runs prepare() on the current document. prepare() evaluates
 * the camera at the start time, fits the preset's poses to the devices through poseScales(), and
 * builds a short transition followed by the motion, whose inner poses come from keyframes(). A
 * second callback reads the motion clip back from the committed document to form the result.
 * CameraMotionPresetUseCases::make ties the use cases to the providers they share.
 */
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Mirel/Catalog/Devices/BundledDeviceFramingBounds.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Camera/SceneCameraFraming.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogProvider.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::timeline {

using scene::ProjectOperationFailure;

namespace {

// Clip identifiers derive from the request: "r1" gives "camera_preset_r1" for the motion and
// "camera_preset_r1_transition" for the lead-in. execute() and prepare() each build them, so both
// have to use the same pieces.
constexpr const char* kClipPrefix = "camera_preset_";
constexpr const char* kTransitionSuffix = "_transition";
// Preset positions and focus distances are in tenths of a scene unit.
constexpr double kPresetUnitsPerSceneUnit = 10;
// Slack in seconds for a start at the very end of the canvas, where the division in snapped() may
// land a hair past the stored duration.
constexpr double kCanvasTolerance = 0.000001;

// Rounds to the nearest frame boundary: 1.234 s at 30 fps is frame 37.02, so 37 / 30 = 1.2333 s.
// The rate must not be 0; prepare() passes at least 1.
double snapped(double time, double fps) {
    return std::round(time * fps) / fps;
}

using Vector3 = scene::SceneCameraSettings::Vector3;

// The smallest factor on a rig-local camera position that keeps every corner of `box` inside the
// frame (by the framing margin) of a camera posed there under `rotation` about `pivot`, looking
// down the rig's -Z axis. Each frame edge gives one linear bound on the factor. Absent when some
// edge can never hold a corner or the lens is unusable.
std::optional<double> presetPoseBoxScale(const Vector3& position,
                                         const scene::SceneCameraSettings::EulerAngles& rotation,
                                         const engine::Box& box, const Vector3& pivot,
                                         double fieldOfViewDegrees, double aspect) {
    const auto angles = scene::SceneCameraFraming::halfAngles(fieldOfViewDegrees, aspect);
    if (!angles)
        return std::nullopt;
    // The margin is folded into the tangents, so the edge bounds below need no term of their own
    // for it.
    const double verticalTangent = std::tan(angles->first) / scene::SceneCameraFraming::kMargin;
    const double horizontalTangent = std::tan(angles->second) / scene::SceneCameraFraming::kMargin;
    scene::SceneCameraOrientation inverse =
        scene::SceneCameraOrientation::fromEulerDegrees(rotation);
    // Negating the vector part of a unit quaternion inverts its rotation, which turns scene
    // offsets from the pivot into the rig's own frame.
    inverse.x = -inverse.x;
    inverse.y = -inverse.y;
    inverse.z = -inverse.z;
    double scale = 0;
    for (const auto& corner : box.corners()) {
        // The corner in the rig's frame; the camera sits at scale * position and sees it at
        // depth scale * z - q.z, off the axis by q - scale * position.
        const Vector3 q =
            inverse.rotating({corner.x - pivot.x, corner.y - pivot.y, corner.z - pivot.z});
        for (const auto& [offset, along, tangent] :
             {std::tuple{position.x, q.x, horizontalTangent},
              std::tuple{position.y, q.y, verticalTangent}}) {
            // The two sides are opposite frame edges. With position (0, 0, 2), tangent 0.5 and q =
            // (1, 0, 1), the horizontal coefficient is 1 and the bounds are 1.5 and -0.5, so the
            // factor becomes 1.5. Check: the depth is 1.5 * 2 - 1 = 2, the half width there is 1,
            // and the corner at 1 sits right on the edge.
            for (const double side : {1.0, -1.0}) {
                // side * (along - s * offset) <= (s * z - q.z) * tangent
                const double coefficient = position.z * tangent + side * offset;
                const double bound = side * along + q.z * tangent;
                // Dividing by the coefficient keeps the direction of the inequality just for a
                // positive one. At zero or below, moving the camera farther out never brings the
                // corner inside this edge. The negated comparison also catches NaN.
                if (!std::isfinite(coefficient) || !std::isfinite(bound) || !(coefficient > 0))
                    return std::nullopt;
                scale = std::max(scale, bound / coefficient);
            }
        }
    }
    // Bounds that are all zero or negative leave the factor at 0, which would put the camera on
    // the pivot, so that counts as no answer.
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    return scale;
}

std::string sharedLocalize(const std::string& key) {
    return widgets::Localization::shared().text(key).toStdString();
}

}  // namespace

// MARK: List and preview

std::vector<CameraMotionPresetSummary> ListCameraMotionPresetsUseCase::execute(
    std::stop_token stop) const {
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    CameraMotionPresetCatalogSnapshot snapshot;
    // A ProjectOperationFailure passes unchanged and a stop becomes the cancelled failure.
    // Whatever else the provider throws, such as a validation, decoding or read error, is reported
    // as an integrity failure, so callers see one failure type.
    try {
        snapshot = provider_.loadCameraMotionPresetCatalog(stop);
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (...) {
        throw CameraMotionPresetFailures::integrity();
    }
    // Checked again after the load, so that a stop the provider did not notice still ends in a
    // cancellation and not in a list.
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    std::vector<CameraMotionPresetDefinition> presets = std::move(snapshot.presets);
    // Sorted here as well, so the listing does not depend on the order a provider returns.
    sortByDisplayOrder(presets);
    std::vector<CameraMotionPresetSummary> summaries;
    summaries.reserve(presets.size());
    for (const CameraMotionPresetDefinition& preset : presets) {
        summaries.push_back(CameraMotionPresetSummary::from(preset));
    }
    return summaries;
}

LoadCameraMotionPresetPreviewResult LoadCameraMotionPresetPreviewUseCase::execute(
    const LoadCameraMotionPresetPreviewRequest& request, std::stop_token stop) const {
    // An unsafe identifier is answered like an unknown preset and never reaches the provider.
    if (!scene::SceneAnimationClipValidator::isSafeIdentifier(request.presetID)) {
        throw CameraMotionPresetFailures::notInstalled();
    }
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    std::string data;
    // Just the stop is translated here; a ProjectOperationFailure or a read error of the image
    // passes through as it is.
    try {
        data = provider_.loadCameraMotionPresetPreview(request.presetID, stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    return {request.presetID, std::move(data)};
}

// MARK: Insert

scene::JSONValue InsertCameraMotionPresetUseCase::Intent::toJSON() const {
    // The whole preset goes in, not just its identifier, so the intent differs when either the
    // preset's content or the start time differs.
    return scene::JSONObject{{"preset", preset.toJSON()}, {"startTimeSeconds", startTimeSeconds}};
}

InsertCameraMotionPresetUseCase::InsertCameraMotionPresetUseCase(
    scene::SceneMutationIntentTransacting& transactor,
    const CameraMotionPresetCatalogProviding& catalog, Localize localize,
    std::shared_ptr<const catalog::BundledDeviceFramingBounds> framingBounds)
    : transactor_(transactor),
      catalog_(catalog),
      localize_(std::move(localize)),
      framingBounds_(std::move(framingBounds)) {
    // An empty function is replaced, so prepare() can call the localizer without testing it.
    if (!localize_) {
        localize_ = sharedLocalize;
    }
}

ProjectOperationFailure InsertCameraMotionPresetUseCase::unsupportedTimeFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidAnimationClip,
                                   "The motion preset insertion time is unsupported.", true, true,
                                   std::nullopt, "Move the playhead to an empty timeline range.");
}

scene::CameraAnimationMutationResult InsertCameraMotionPresetUseCase::execute(
    const InsertCameraMotionPresetRequest& request, std::stop_token stop) const {
    scene::validateAuthoredCameraRequest(
        {request.projectID, request.expectedRevision, request.requestID, request.author});
    // The range check against the canvas has to wait for prepare(), which has the document; what
    // can be judged from the request alone is refused before the catalog is loaded.
    if (!std::isfinite(request.startTimeSeconds) ||
        !scene::SceneAnimationClipValidator::isSafeIdentifier(request.presetID)) {
        throw unsupportedTimeFailure();
    }
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    // Failures of the provider are not translated here, unlike in the list use case.
    const CameraMotionPresetCatalogSnapshot snapshot = catalog_.loadCameraMotionPresetCatalog(stop);
    const auto preset = std::find_if(
        snapshot.presets.begin(), snapshot.presets.end(),
        [&](const CameraMotionPresetDefinition& p) { return p.id == request.presetID; });
    if (preset == snapshot.presets.end()) {
        throw CameraMotionPresetFailures::notInstalled();
    }
    scene::SceneUseCaseChecks::throwIfCancelled(stop);

    const Intent intent{*preset, request.startTimeSeconds};
    const std::string motionID = kClipPrefix + request.requestID;
    const std::string transitionID = motionID + kTransitionSuffix;
    const Localize& localize = localize_;
    const catalog::BundledDeviceFramingBounds* framingBounds = framingBounds_.get();
    // The first callback turns the current document into one operation holding both clips and the
    // canvas length they need; the second builds the result from the committed document. The
    // starting pose is thus evaluated on the document the transaction supplies, not on one read
    // beforehand.
    return scene::commitAuthoredCamera<scene::CameraAnimationMutationResult>(
        transactor_,
        {request.projectID, request.expectedRevision, request.requestID, request.author},
        kContractIdentifier, intent.toJSON(),
        [&](const scene::SceneDocument& current) {
            Prepared prepared =
                prepare(intent, request.requestID, current, localize, framingBounds);
            return std::vector<scene::SceneOperationPayload>{
                scene::SceneOperationPayload::CreateCameraAnimationClips{
                    std::move(prepared.clips), prepared.minimumCanvasDuration}};
        },
        [&](const scene::SceneDocument& committed,
            const scene::SceneMutationTransactionResult& transaction) {
            // The target camera is read from the committed clip because prepare() picks it, as the
            // camera active in the evaluated settings at the start.
            const auto motion = scene::SceneCameraAnimationProjection::clip(motionID, committed);
            if (!motion) {
                throw CameraMotionPresetFailures::integrity();
            }
            return scene::CameraAnimationMutationResult::committed(
                committed, transaction, scene::CameraAnimationMutationKind::insertPreset,
                motion->targetCameraID, motionID, {motionID, transitionID});
        },
        std::move(stop));
}

InsertCameraMotionPresetUseCase::Prepared InsertCameraMotionPresetUseCase::prepare(
    const Intent& intent, const std::string& requestID, const scene::SceneDocument& document,
    const Localize& localize, const catalog::BundledDeviceFramingBounds* framingBounds) {
    // The lower limit of 1 keeps snapped() from dividing by zero, and a NaN rate also falls to 1
    // since the comparison fails.
    const double fps = document.canvas.frameRate > 1 ? document.canvas.frameRate : 1;
    const double start = snapped(intent.startTimeSeconds, fps);
    // The test applies to the snapped time: at 30 fps, -0.01 s rounds to frame 0 and passes, while
    // -0.02 s rounds to frame -1 and is refused. A start at the canvas end is allowed, since the
    // insertion can lengthen the canvas.
    if (!(start >= 0) || start > document.canvas.duration + kCanvasTolerance) {
        throw unsupportedTimeFailure();
    }
    // The evaluated camera serves twice: as the transition's first state, so that the view does
    // not jump at the start, and as the template for the preset poses, which keep its lens and
    // other settings.
    const scene::SceneCameraSettings base =
        scene::SceneCameraTimelineEvaluator::evaluate(document, start).settings;
    const scene::SceneDirectionalLabelPosition labels =
        scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document, start);
    const CameraMotionPresetDefinition& preset = intent.preset;
    if (preset.keyframes.empty()) {
        throw CameraMotionPresetFailures::integrity();
    }
    std::optional<PoseScales> scales;
    // Without bounds, or when no scale can be found, the poses get the unit conversion alone and
    // keep the camera's current pivot.
    if (framingBounds != nullptr)
        scales = poseScales(preset, document, base.fieldOfViewDegrees, *framingBounds);
    std::vector<scene::SceneCameraSettings> states;
    states.reserve(preset.keyframes.size());
    for (std::size_t k = 0; k < preset.keyframes.size(); ++k) {
        const CameraMotionPresetKeyframe& keyframe = preset.keyframes[k];
        scene::SceneCameraSettings state = base;
        const auto& p = keyframe.rigLocalPositionSceneUnits;
        // One factor joins the fit and the unit conversion. With a fit of 1.4, a preset position
        // of z = 50 becomes 50 * 0.14 = 7 scene units. The focus distance takes the same factor,
        // so it stays in proportion to the camera's distance.
        const double factor = (scales ? scales->factors[k] : 1) / kPresetUnitsPerSceneUnit;
        state.rig.cameraLocalPosition = {p.x * factor, p.y * factor, p.z * factor};
        // The factors were measured about this centre, so they frame the devices only if the rig
        // also orbits it.
        if (scales)
            state.rig.pivot = scales->pivot;
        state.rig.orbitRotationDegrees = keyframe.rigEulerDegrees;
        state.lensEffects.focusBlur.focusDistance = keyframe.focusDistanceSceneUnits * factor;
        states.push_back(scene::SceneCameraSettingsValidator::validated(state));
    }
    // The transition needs a first pose to end on and the motion a different entry to end on, so a
    // single keyframe is not enough.
    if (states.size() < 2) {
        throw CameraMotionPresetFailures::integrity();
    }
    const double motion = preset.motionDuration();
    if (!std::isfinite(motion) || motion <= 0) {
        throw CameraMotionPresetFailures::integrity();
    }
    // At 30 fps a start of 1 s ends the transition at 1.3 s, frame 39. At 1 fps the 0.3 s rounds
    // away and the end equals the start, so the next check refuses the insertion.
    const double transitionEnd =
        snapped(start + CameraMotionPresetSummary::kTransitionDuration, fps);
    if (start >= transitionEnd) {
        throw unsupportedTimeFailure();
    }
    // Measured from the snapped end of the transition, so the two clips share one boundary.
    // Continuing the example, a motion of 2.01 s ends at 3.31 s, which snaps to frame 99, or 3.3
    // s.
    const double motionEnd = snapped(transitionEnd + motion, fps);
    if (transitionEnd >= motionEnd) {
        throw unsupportedTimeFailure();
    }

    const std::string motionID = kClipPrefix + requestID;
    scene::SceneCameraAnimationClip transition;
    transition.id = motionID + kTransitionSuffix;
    transition.targetCameraID = base.id;
    transition.name = localize(kTransitionNameKey);
    transition.startTime = start;
    transition.endTime = transitionEnd;
    // The end state is also the motion clip's start state, so the camera passes from one clip to
    // the next without a jump. The label position stays the same through both clips.
    transition.startState = base;
    transition.endState = states.front();
    transition.startLabelsPosition = labels;
    transition.endLabelsPosition = labels;
    transition.motionPayload.schemaVersion = 2;
    // An ease-in, ease-out curve: slow at both ends and fastest in the middle.
    transition.motionPayload.timing = scene::SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
    transition.motionPayload.rotationInterpolation =
        scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    transition.motionPayload.easingPreset = scene::SceneCameraAnimationEasingPreset::defaultCurve;
    transition.motionPayload.jumpCut = false;
    transition.sourcePresetID = preset.id;

    scene::SceneCameraAnimationClip clip;
    clip.id = motionID;
    clip.targetCameraID = base.id;
    clip.name = localize(preset.nameLocalizationKey);
    clip.startTime = transitionEnd;
    clip.endTime = motionEnd;
    clip.startState = states.front();
    clip.endState = states.back();
    clip.startLabelsPosition = labels;
    clip.endLabelsPosition = labels;
    // The motion clip carries keyframes and uses payload version 3; the transition has none and
    // uses 2.
    clip.motionPayload.schemaVersion = 3;
    // Equal to the timing of the first entry that keyframes() returns, as both come from the
    // preset's first keyframe.
    clip.motionPayload.timing = preset.keyframes.front().outgoingTiming;
    clip.motionPayload.rotationInterpolation =
        scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    clip.motionPayload.keyframes = keyframes(preset, states, labels);
    clip.sourcePresetID = preset.id;

    // The canvas can grow but never shrink: with a motion end of 12.3 s a 10 s canvas needs 12.3,
    // while with an end of 3.3 s it stays at 10.
    return {{std::move(transition), std::move(clip)},
            std::max(document.canvas.duration, motionEnd)};
}

// Finds one factor per keyframe, in keyframe order, for positions already converted to scene
// units. The first pose sets a reference that acts as a floor for the whole motion, so the
// authored distances keep their proportions except where a pose must move farther out to hold the
// devices. Absent when there is no sphere, box or usable reference.
std::optional<InsertCameraMotionPresetUseCase::PoseScales>
InsertCameraMotionPresetUseCase::poseScales(
    const CameraMotionPresetDefinition& preset, const scene::SceneDocument& document,
    double fieldOfViewDegrees, const catalog::BundledDeviceFramingBounds& framingBounds) {
    const auto sphere = framingBounds.framingSphere(document);
    const auto box = framingBounds.framingBox(document);
    if (!sphere || !box || preset.keyframes.empty())
        return std::nullopt;
    const double aspect = scene::SceneCameraFraming::aspect(document);
    std::vector<Vector3> positions;
    for (const CameraMotionPresetKeyframe& keyframe : preset.keyframes) {
        const auto& p = keyframe.rigLocalPositionSceneUnits;
        positions.push_back({p.x / kPresetUnitsPerSceneUnit, p.y / kPresetUnitsPerSceneUnit,
                             p.z / kPresetUnitsPerSceneUnit});
    }
    // A first pose that looks away from the scene leaves the whole motion to frame the sphere.
    auto reference = scene::SceneCameraFraming::positionScale({positions.front()}, *sphere,
                                                              fieldOfViewDegrees, aspect);
    if (!reference)
        reference = scene::SceneCameraFraming::positionScale(positions, *sphere, fieldOfViewDegrees,
                                                             aspect);
    if (!reference)
        return std::nullopt;
    PoseScales result{sphere->center, {}};
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // The box is measured about the sphere's centre, which is the box's own centre.
        const auto nearest = presetPoseBoxScale(positions[k], preset.keyframes[k].rigEulerDegrees,
                                                *box, sphere->center, fieldOfViewDegrees, aspect);
        // A pose for which no box fit exists falls back to fitting the sphere from that position
        // alone, and failing that to the reference.
        const auto whole = nearest ? nearest
                                   : scene::SceneCameraFraming::positionScale(
                                         {positions[k]}, *sphere, fieldOfViewDegrees, aspect);
        // With a reference of 1.2, a pose that needs 1.5 gets 1.5 and one that needs 0.9 gets 1.2.
        // An entry is added in each case, since prepare() indexes the factors by keyframe.
        result.factors.push_back(std::max(*reference, whole.value_or(*reference)));
    }
    return result;
}

std::vector<scene::SceneCameraMotionKeyframe> InsertCameraMotionPresetUseCase::keyframes(
    const CameraMotionPresetDefinition& preset,
    const std::vector<scene::SceneCameraSettings>& sourceStates,
    const scene::SceneDirectionalLabelPosition& labelsPosition) {
    const double total = preset.motionDuration();
    // The states are indexed by the preset's keyframes, so the counts must match, and a total
    // above 0 is needed for the division below.
    if (!std::isfinite(total) || total <= 0 || sourceStates.size() != preset.keyframes.size()) {
        throw CameraMotionPresetFailures::integrity();
    }
    std::vector<scene::SceneCameraMotionKeyframe> result;
    double elapsed = 0;
    // Starts at 1 because the first pose is already the clip's start state. Each entry takes the
    // duration and timing of the keyframe before it, which describe the way into this pose.
    // Durations 1, 3 and 5 give a total of 4 and entries at 0.25 and 1; the last duration goes
    // unused.
    for (std::size_t k = 1; k < preset.keyframes.size(); ++k) {
        elapsed += preset.keyframes[k - 1].outgoingDuration;
        // The cap keeps a fraction from passing 1, the end of the clip.
        result.push_back({std::min(elapsed / total, 1.0), sourceStates[k], labelsPosition,
                          preset.keyframes[k - 1].outgoingTiming});
    }
    return result;
}

// MARK: The set of a workspace

std::unique_ptr<CameraMotionPresetUseCases> CameraMotionPresetUseCases::make(
    scene::SceneMutationIntentTransacting& transactor) {
    // One provider object serves as both catalog and preview source.
    auto provider = std::make_shared<const BundledCameraMotionPresetCatalogProvider>();
    return make(transactor, provider, provider);
}

std::unique_ptr<CameraMotionPresetUseCases> CameraMotionPresetUseCases::make(
    scene::SceneMutationIntentTransacting& transactor,
    std::shared_ptr<const CameraMotionPresetCatalogProviding> catalog,
    std::shared_ptr<const CameraMotionPresetPreviewProviding> previews,
    InsertCameraMotionPresetUseCase::Localize localize) {
    // Taken before the moves below, which may leave the parameters null. Moving a shared_ptr does
    // not move its object, so the references stay valid for as long as the returned set holds the
    // pointers. Neither pointer may be null.
    const CameraMotionPresetCatalogProviding& catalogRef = *catalog;
    const CameraMotionPresetPreviewProviding& previewRef = *previews;
    return std::unique_ptr<CameraMotionPresetUseCases>(new CameraMotionPresetUseCases{
        std::move(catalog), std::move(previews), ListCameraMotionPresetsUseCase(catalogRef),
        LoadCameraMotionPresetPreviewUseCase(previewRef),
        InsertCameraMotionPresetUseCase(transactor, catalogRef, std::move(localize),
                                        catalog::BundledDeviceFramingBounds::shared())});
}

}  // namespace mirel::timeline

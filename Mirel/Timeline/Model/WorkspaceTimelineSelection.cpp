// Keyframe resolution and selection of the timeline model: the selected keyframe is the clip
// endpoint nearest the playhead, unless the user picked a linked endpoint lying exactly at it;
// each endpoint is linked to the adjoining endpoint of the neighbouring clip.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"

namespace mirel::timeline {

namespace {

using Endpoint = scene::SceneCameraAnimationEndpoint;
using Clip = scene::SceneCameraAnimationClip;

double endpointTime(const Clip& clip, Endpoint endpoint) {
    return endpoint == Endpoint::start ? clip.startTime : clip.endTime;
}

// Picks at most one endpoint per clip and keeps the closest, returning nullopt for an empty list.
// Equal distances keep the clip that comes first in `clips`: with clips 0–2 and 2–4 and x = 2, the
// end of the first clip wins over the start of the second.
std::optional<WorkspaceTimelineEndpointReference> nearestEndpoint(double x,
                                                                  const std::vector<Clip>& clips) {
    std::optional<WorkspaceTimelineEndpointReference> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Clip& clip : clips) {
        // The midpoint decides which end stands for the clip: for a clip 2–6, x = 4 gives the
        // start and x = 4.1 the end.
        double mid = (clip.startTime + clip.endTime) * 0.5;
        Endpoint candidate = x <= mid ? Endpoint::start : Endpoint::end;
        double d = std::fabs(endpointTime(clip, candidate) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = WorkspaceTimelineEndpointReference{clip.id, clip.targetCameraID, candidate};
        }
    }
    return best;
}

// Needs `clips` in timeline order, because the neighbour is found by walking outwards from the
// referenced clip. The result is in timeline order too, an end before the start that follows it.
// An unknown clip ID yields just `ref`.
std::vector<WorkspaceTimelineEndpointReference> linkedEndpoints(
    const WorkspaceTimelineEndpointReference& ref, const std::vector<Clip>& clips) {
    auto it =
        std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == ref.clipID; });
    if (it == clips.end())
        return {ref};
    std::vector<WorkspaceTimelineEndpointReference> result;
    if (ref.endpoint == Endpoint::end) {
        result.push_back(ref);
        // The neighbour need not touch: with clips 0–2 and 5–7, the end at 2 links to the start at
        // 5. Clips that begin before this one ends, beyond the tolerance, are passed over.
        for (auto next = it + 1; next != clips.end(); ++next)
            if (next->startTime >= it->endTime - kTimelineTolerance) {
                result.push_back({next->id, next->targetCameraID, Endpoint::start});
                break;
            }
    } else {
        // A reverse iterator made from `it` dereferences to the element before it, so the walk
        // begins at the preceding clip and is empty for the first one.
        for (auto previous = std::make_reverse_iterator(it); previous != clips.rend(); ++previous)
            if (previous->endTime <= it->startTime + kTimelineTolerance) {
                result.push_back({previous->id, previous->targetCameraID, Endpoint::end});
                break;
            }
        result.push_back(ref);
    }
    std::vector<WorkspaceTimelineEndpointReference> unique;
    for (const WorkspaceTimelineEndpointReference& r : result)
        if (std::find(unique.begin(), unique.end(), r) == unique.end())
            unique.push_back(r);
    return unique;
}

}  // namespace

// Sorts a copy. Ties on start time fall back to end time and then ID, so clips with distinct IDs
// come out in the same order however they are stored.
std::vector<scene::SceneCameraAnimationClip> WorkspaceTimelineModel::orderedClips() const {
    std::vector<Clip> ordered = clips();
    std::stable_sort(ordered.begin(), ordered.end(), [](const Clip& a, const Clip& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        if (a.endTime != b.endTime)
            return a.endTime < b.endTime;
        return a.id < b.id;
    });
    return ordered;
}

std::optional<WorkspaceTimelineKeyframeSelection> WorkspaceTimelineModel::resolvedKeyframeSelection(
    double x) const {
    if (hasUnsupportedAnimationData())
        return std::nullopt;
    std::vector<Clip> ordered = orderedClips();
    // An infinite or NaN x would give no distance below infinity, so nearestEndpoint would find
    // nothing even when clips exist.
    if (!std::isfinite(x))
        x = 0;
    std::optional<WorkspaceTimelineEndpointReference> nearest = nearestEndpoint(x, ordered);
    if (!nearest)
        return std::nullopt;
    std::vector<WorkspaceTimelineEndpointReference> targets = linkedEndpoints(*nearest, ordered);
    WorkspaceTimelineEndpointReference primary = *nearest;
    // The explicit pick only changes which target is primary, never the set of targets. With clips
    // 0–2 and 2–4 and x = 2, the nearest endpoint is the first clip's end; a pick of the second
    // clip's start is among the linked targets and within tolerance, so it becomes primary. Once x
    // moves away from 2 the pick has no effect.
    if (explicitSelection_ && explicitSelection_->endpoint) {
        for (const WorkspaceTimelineEndpointReference& target : targets) {
            if (target.clipID != explicitSelection_->clipID ||
                target.endpoint != *explicitSelection_->endpoint)
                continue;
            auto clip = std::find_if(ordered.begin(), ordered.end(),
                                     [&](const Clip& c) { return c.id == target.clipID; });
            if (clip != ordered.end() &&
                std::fabs(endpointTime(*clip, target.endpoint) - x) <= kTimelineTolerance)
                primary = target;
            break;
        }
    }
    return WorkspaceTimelineKeyframeSelection{primary, std::move(targets)};
}

std::optional<scene::SceneCameraSettings> WorkspaceTimelineModel::selectedKeyframeSettings() const {
    // While an end is being resized, its camera comes from the selection itself and not from the
    // endpoint nearest the playhead. If the clip is not found, the normal resolution below
    // applies.
    if (dragPreview_ && dragPreview_->kind != WorkspaceTimelineClipDragKind::move && selection_ &&
        selection_->clipID == dragPreview_->clipID && selection_->endpoint) {
        if (std::optional<Clip> dragged = clip(dragPreview_->clipID))
            return *selection_->endpoint == Endpoint::start ? dragged->startState
                                                            : dragged->endState;
    }
    std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        resolvedKeyframeSelection(currentTime_);
    if (!resolved)
        return std::nullopt;
    std::optional<Clip> primary = clip(resolved->primary.clipID);
    if (!primary)
        return std::nullopt;
    return resolved->primary.endpoint == Endpoint::start ? primary->startState : primary->endState;
}

bool WorkspaceTimelineModel::isSelectedEndpoint(Endpoint endpoint,
                                                const std::string& clipID) const {
    // During a drag only the selected endpoint counts; otherwise linked neighbours count as
    // selected too.
    if (dragPreview_)
        return selection_ && selection_->clipID == clipID && selection_->endpoint == endpoint;
    std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        resolvedKeyframeSelection(currentTime_);
    if (!resolved)
        return false;
    return std::any_of(resolved->targets.begin(), resolved->targets.end(),
                       [&](const WorkspaceTimelineEndpointReference& target) {
                           return target.clipID == clipID && target.endpoint == endpoint;
                       });
}

// Ignored during a drag or while an edit is pending. The explicit pick is dropped and the time set
// before rederiveSelection, since keyframe resolution depends on both.
void WorkspaceTimelineModel::scrub(double time) {
    if (hasPendingTimelineMutation() || dragPreview_)
        return;
    pause();
    assign(skimmerTime_, std::optional<double>());
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    assign(focusedClipID_, std::optional<std::string>());
    setCurrentTime(snappedTime(time));
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    rederiveSelection();
    presentCurrentContext();
}

// An unknown ID still pauses playback but changes nothing else.
void WorkspaceTimelineModel::selectClip(const std::string& clipID) {
    pause();
    std::optional<Clip> selected = clip(clipID);
    if (!selected)
        return;
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    assign(focusedClipID_, std::optional<std::string>(clipID));
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    // A playhead already within the clip, ends included, stays put: for a clip 2–6, time 4 is kept
    // while 7 goes to 2.
    if (currentTime_ < selected->startTime || currentTime_ > selected->endTime)
        setCurrentTime(selected->startTime);
    rederiveSelection();
    presentCurrentContext();
}

void WorkspaceTimelineModel::selectEndpoint(Endpoint endpoint, const std::string& clipID) {
    pause();
    std::optional<Clip> selected = clip(clipID);
    if (!selected)
        return;
    assign(focusedClipID_, std::optional<std::string>(clipID));
    // The pick is stored as explicit because at a joint of two clips the playhead alone would
    // resolve to the earlier clip's end.
    std::optional<WorkspaceTimelineSelection> pick = WorkspaceTimelineSelection{clipID, endpoint};
    assign(selection_, pick);
    assign(explicitSelection_, pick);
    // Resolution honours the pick only within tolerance of the playhead, so the time passed is the
    // endpoint's own, not one put through snappedTime.
    setCurrentTime(endpointTime(*selected, endpoint));
    assign(context_, WorkspaceTimelinePresentationContext::selectedKeyframe);
    rederiveSelection();
    presentCurrentContext();
}

// Leaves the playhead where it is and does not call rederiveSelection. resolvedKeyframeSelection
// can still return a keyframe afterwards, as it reads the explicit pick and not `selection_`.
void WorkspaceTimelineModel::clearSelection() {
    assign(selection_, std::optional<WorkspaceTimelineSelection>());
    assign(explicitSelection_, std::optional<WorkspaceTimelineSelection>());
    assign(focusedClipID_, std::optional<std::string>());
    assign(context_, WorkspaceTimelinePresentationContext::playhead);
    presentCurrentContext();
}

}  // namespace mirel::timeline

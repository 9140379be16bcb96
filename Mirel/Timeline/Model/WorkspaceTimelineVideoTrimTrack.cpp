/*
 * Presents and edits the trim range and sound volume of the selected screen video. When the
 * selection changes, sourceChanged restarts the duration inspection, and its answer in loadState_
 * is what loadedDuration, presentedTrim, availability and the waveform request rest on. An edit
 * reaches the editing port first as a preview and then as a commit; until the commit's callback,
 * preview_ or audioPreview_ overrides the stored value. Answers that arrive later are checked
 * against a run number, an identity or a stop source before they change any state.
 */
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"

namespace mirel::timeline {

namespace {
using Track = WorkspaceTimelineVideoTrimTrack;

// Rounds to the nearest multiple of 1/600 s: 1.001 s is 600.6 steps, so it becomes 601 steps,
// about 1.00167 s.
double onGrid(double seconds) {
    return std::round(seconds / Track::kGrid) * Track::kGrid;
}
}  // namespace

// MARK: Source identity

bool WorkspaceTimelineScreenVideoSource::matches(
    const WorkspaceTimelineScreenVideoSource& other) const {
    // Trim, volume, url and playback are left out on purpose of the comparison, so a preview still
    // belongs to its video after one of those has changed.
    return instanceID == other.instanceID && expectedDeviceID == other.expectedDeviceID &&
           screenSlotID == other.screenSlotID && mediaAssetID == other.mediaAssetID;
}

// The separator keeps the fields apart: without it "ab" + "c" and "a" + "bc" would give the same
// identity. Unlike matches, this leaves out expectedDeviceID, so a change of that alone does not
// reload the duration.
std::string WorkspaceTimelineScreenVideoSource::identity() const {
    return instanceID + '\x1f' + screenSlotID + '\x1f' + mediaAssetID;
}

// MARK: Track

WorkspaceTimelineVideoTrimTrack::WorkspaceTimelineVideoTrimTrack(
    WorkspaceTimelineModel& model, WorkspaceTimelineScreenVideoEditing& editing, QObject* parent,
    workspace::WorkspaceTimelineAudioWaveformCache* cache)
    : QObject(parent),
      model_(model),
      editing_(editing),
      cache_(cache != nullptr ? *cache : workspace::WorkspaceTimelineAudioWaveformCache::shared()) {
    editing_.observeScreenVideo(this, [this] { sourceChanged(); });
    // Relayed without touching ownChanges_, because presentationVersion already adds the model's
    // own count.
    connect(&model_, &WorkspaceTimelineModel::changed, this,
            &WorkspaceTimelineVideoTrimTrack::changed);
    // Picks up a video that is already selected. With none, the identity equals the empty
    // lastIdentity_ and the load state stays Idle.
    sourceChanged();
}

std::int64_t WorkspaceTimelineVideoTrimTrack::presentationVersion() const {
    return ownChanges_ + model_.presentationVersion();
}

void WorkspaceTimelineVideoTrimTrack::notifyChanged() {
    // Counted before the signal, so a slot that reads presentationVersion sees the new number.
    ++ownChanges_;
    Q_EMIT changed();
}

WorkspaceTimelineVideoTrimTrack::~WorkspaceTimelineVideoTrimTrack() {
    // The background task shares ownership of the stop source, so the request still reaches it
    // after this object is gone.
    if (waveformStop_)
        waveformStop_->request_stop();
    clearPreview();
}

std::optional<WorkspaceTimelineScreenVideoSource> WorkspaceTimelineVideoTrimTrack::source() const {
    return editing_.selectedScreenVideoSource();
}

std::optional<std::string> WorkspaceTimelineVideoTrimTrack::sourceIdentity() const {
    const auto current = source();
    return current ? std::optional<std::string>(current->identity()) : std::nullopt;
}

// Runs on every report of the port, also when only the trim or volume of the same video changed;
// the load and the volume preview start over only for a new identity. The track stays selected
// when one video replaces another and loses its selection when none is left.
void WorkspaceTimelineVideoTrimTrack::sourceChanged() {
    const auto identity = sourceIdentity();
    if (identity != lastIdentity_) {
        lastIdentity_ = identity;
        audioPreview_.reset();
        if (!identity)
            selected_ = false;
        loadSourceDuration();
    }
    // Needed for an unchanged identity too, since the request also depends on the url and the
    // asset record.
    refreshAudioWaveform();
    notifyChanged();
}

void WorkspaceTimelineVideoTrimTrack::loadSourceDuration() {
    // Comes first so that the port drops the preview of the earlier video, whose ids are kept in
    // preview_.
    clearPreview();
    hasAudioTrack_ = false;
    const auto current = source();
    // Raised even when there is no video, so that an inspection still running for the earlier one
    // finds its number outdated.
    const std::uint64_t run = ++loadRun_;
    if (!current) {
        loadState_ = Idle{};
        notifyChanged();
        return;
    }
    const std::string identity = current->identity();
    // Set before the inspection starts; an answer delivered within that call would otherwise be
    // overwritten by Loading.
    loadState_ = Loading{identity};
    notifyChanged();
    QPointer<WorkspaceTimelineVideoTrimTrack> guard(this);
    editing_.inspectScreenVideo(
        *current, [guard, run,
                   identity](support::Outcome<scene::InspectSceneDeviceScreenVideoResult> outcome) {
            // A superseded run, or one for a video no longer selected, changes nothing.
            if (!guard || run != guard->loadRun_ || guard->sourceIdentity() != identity)
                return;
            if (outcome.succeeded()) {
                const auto& result = outcome.get();
                const double d = result.sourceDurationSeconds;
                // Accepts 1/600 s to 86400 s, both included. A shorter video could not hold even
                // one grid step, which presentedTrim needs for its smallest range.
                if (std::isfinite(d) && d >= Track::kGrid && d <= kLongestSource) {
                    guard->loadState_ = Loaded{identity, result};
                    guard->hasAudioTrack_ = result.hasAudioTrack;
                } else {
                    guard->loadState_ = Failed{identity};
                }
            } else {
                guard->loadState_ = Failed{identity};
                guard->hasAudioTrack_ = false;
            }
            // Must follow the change of loadState_, because a waveform request exists only in the
            // Loaded state.
            guard->refreshAudioWaveform();
            guard->notifyChanged();
        });
}

std::optional<workspace::WorkspaceTimelineVideoAudioWaveformRequest>
WorkspaceTimelineVideoTrimTrack::videoAudioWaveformRequest() const {
    const auto current = source();
    const auto* loaded = std::get_if<Loaded>(&loadState_);
    // source() is read live while loadState_ may still describe the earlier video, so both
    // identities have to agree before the inspection is used.
    if (!current || !loaded || current->identity() != loaded->identity)
        return std::nullopt;
    const auto& inspection = loaded->inspection;
    return workspace::WorkspaceTimelineVideoAudioWaveformRequest::make(
        current->url, current->mediaAssetID, editing_.screenAssetRecord(current->mediaAssetID),
        inspection.sourceStartSeconds, inspection.sourceDurationSeconds, inspection.hasAudioTrack);
}

void WorkspaceTimelineVideoTrimTrack::refreshAudioWaveform() {
    auto request = videoAudioWaveformRequest();
    // An equal request keeps its samples or its running decode. This also means that a failed
    // decode is not tried again until the request changes, as waveformRequest_ stays set after a
    // failure.
    if (request == waveformRequest_)
        return;
    if (waveformStop_) {
        waveformStop_->request_stop();
        waveformStop_.reset();
    }
    waveformRequest_ = request;
    waveformSamples_.clear();
    if (!request)
        return;
    if (auto stored = cache_.cachedSamples(request->cacheKey)) {
        // No signal here: both callers, sourceChanged and the inspection's callback, call
        // notifyChanged right afterwards.
        waveformSamples_ = std::move(*stored);
        return;
    }
    auto stop = std::make_shared<std::stop_source>();
    // Serves as the loading flag, as the means to cancel, and as the mark by which the callback
    // knows its own decode.
    waveformStop_ = stop;
    // The worker gets the cache's address and not the track, whose members belong to the main
    // thread. The cache has to outlive the decode.
    workspace::WorkspaceTimelineAudioWaveformCache* cache = &cache_;
    support::runInBackground(
        this,
        [cache, request = *request, stop] { return cache->samples(request, stop->get_token()); },
        [this, stop, request = *request](support::Outcome<std::vector<double>> outcome) {
            // A later refresh has cancelled or replaced this decode, and the state now belongs to
            // that refresh.
            if (waveformStop_ != stop)
                return;
            // Cleared before the outcome is looked at, so that loading also ends after a failure.
            waveformStop_.reset();
            // Kept only while it is still the waveform of the video shown.
            if (!outcome.succeeded() || videoAudioWaveformRequest() != request)
                return;
            waveformSamples_ = std::move(outcome.get());
            notifyChanged();
        });
}

std::optional<double> WorkspaceTimelineVideoTrimTrack::loadedDuration() const {
    const auto* loaded = std::get_if<Loaded>(&loadState_);
    // With no video selected the left side is empty and never equals a string, so that case
    // returns nothing as well.
    if (!loaded || sourceIdentity() != loaded->identity)
        return std::nullopt;
    return loaded->inspection.sourceDurationSeconds;
}

bool WorkspaceTimelineVideoTrimTrack::durationFailed() const {
    const auto identity = sourceIdentity();
    // Having no video counts as failed, while a failure recorded for an earlier video does not.
    if (!identity)
        return true;
    const auto* failed = std::get_if<Failed>(&loadState_);
    return failed && failed->identity == *identity;
}

std::optional<scene::SceneVideoTrimRange> WorkspaceTimelineVideoTrimTrack::presentedTrim() const {
    const auto current = source();
    const auto duration = loadedDuration();
    if (!current || !duration || !std::isfinite(*duration) || *duration < Track::kGrid)
        return std::nullopt;
    const double d = *duration;
    std::optional<scene::SceneVideoTrimRange> wanted = current->trim;
    // A matching preview wins even when its trim is absent: that stands for the full video and
    // hides the stored trim.
    if (preview_ && preview_->source.matches(*current))
        wanted = preview_->trim;
    // The limits below keep a stale range usable. With d = 10 and a stored range of 12 to 15, the
    // start becomes 10 - 1/600 and the end 10, one grid step long.
    const scene::SceneVideoTrimRange range = wanted.value_or(scene::SceneVideoTrimRange{0, d});
    double start =
        range.sourceStartSeconds <= 0 ? 0 : std::min(range.sourceStartSeconds, d - Track::kGrid);
    if (d - Track::kGrid <= 0)
        start = 0;
    const double end = std::min(d, std::max(range.sourceEndSeconds, start + Track::kGrid));
    return scene::SceneVideoTrimRange{start, end};
}

// Maps the playhead to a time in the source file. For an effective range that starts at 2 with
// length 4, a video placed at 1 on the timeline, no source offset and no loop, t = 4 gives
// requested = 3 and source time 5. From t = 5 on it stays at 6 - 1/600, the last grid step inside
// the range.
double WorkspaceTimelineVideoTrimTrack::playheadSourceTime(
    const WorkspaceTimelineScreenVideoSource& source, double d,
    const scene::SceneVideoTrimRange& range) const {
    const double t = std::isfinite(model_.currentTime()) ? model_.currentTime() : 0;
    const auto effective =
        scene::SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(&range, {0, d});
    const double r0 = effective.startSeconds;
    const double length = effective.durationSeconds;
    const double requested = source.playback.sourceTimeOffsetSeconds +
                             std::max(t - source.playback.timelineStartSeconds, 0.0);
    double q = 0;
    if (source.playback.loops && length > 0)
        q = r0 + scene::SceneVideoPlaybackTimelineEvaluator::loopPosition(requested, length)
                     .sourceOffset;
    else
        q = std::min(std::max(r0, r0 + length - Track::kGrid), r0 + requested);
    // A NaN or infinite result falls back to 0 here, before it can reach the rounding.
    const double position = q > 0 && std::isfinite(q) ? std::min(q, d) : 0;
    return onGrid(position);
}

WorkspaceTimelineVideoTrimActionAvailability WorkspaceTimelineVideoTrimTrack::availability() const {
    const auto current = source();
    const auto duration = loadedDuration();
    const auto range = presentedTrim();
    if (!current || !duration || !range)
        return {};
    return availability(*current, *duration, *range);
}

WorkspaceTimelineVideoTrimActionAvailability WorkspaceTimelineVideoTrimTrack::availability(
    const WorkspaceTimelineScreenVideoSource& source, double d,
    const scene::SceneVideoTrimRange& range) const {
    const double s = range.sourceStartSeconds;
    const double e = range.sourceEndSeconds;
    // One grid step is the shortest piece a cut may leave, and half of it is the distance below
    // which two times count as equal. A source shorter than a step scales both down.
    const double m = std::min(d, Track::kGrid);
    const double tolerance = m / 2;
    WorkspaceTimelineVideoTrimActionAvailability result;
    // Worked out before the early returns, so the trimmed state is still reported while the device
    // is being changed.
    result.isTrimmed = std::max(std::fabs(s), std::fabs(e - d)) >= tolerance;
    if (editing_.isMutating())
        return result;
    // Depends on the trim alone and is set before the playhead checks, so restoring is offered
    // wherever the playhead stands.
    result.canRestoreFullVideo = result.isTrimmed;
    const double t = std::isfinite(model_.currentTime()) ? model_.currentTime() : 0;
    if (t < source.playback.timelineStartSeconds)
        return result;
    const auto effective =
        scene::SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(&range, {0, d});
    const double requested = source.playback.sourceTimeOffsetSeconds +
                             std::max(t - source.playback.timelineStartSeconds, 0.0);
    const double length = effective.durationSeconds;
    // A video that does not loop has played out once requested reaches its length; the playhead
    // then shows no place to cut at.
    if (!(source.playback.loops && length > 0) && (length <= 0 || length <= requested))
        return result;
    const double p = playheadSourceTime(source, d, range);
    // Each cut has to remove more than half a step and keep at least a whole one. With a range of
    // 0 to 10, p = 5 allows both cuts and p = 0 allows neither.
    result.canDiscardBeforePlayhead = p > s + tolerance && e - p >= m;
    result.canDiscardAfterPlayhead = p < e - tolerance && p - s >= m;
    return result;
}

void WorkspaceTimelineVideoTrimTrack::setSelected(bool selected) {
    // Only selecting needs a video; deselecting works without one.
    if (selected && !source())
        return;
    if (selected_ == selected)
        return;
    selected_ = selected;
    notifyChanged();
}

// Moves the playhead to the timeline time at which the edited edge is shown, the reverse of
// playheadSourceTime. For a range of 2 to 6, no source offset and a video placed at 1, the start
// edge gives 1 and the end edge 5 - 1/600. The end is taken one step early because the range's end
// itself is no longer inside it.
void WorkspaceTimelineVideoTrimTrack::presentBoundary(
    WorkspaceTimelineVideoTrimHandle handle, const scene::SceneVideoTrimRange& range,
    const WorkspaceTimelineScreenVideoSource& source) {
    const double length = std::max(range.sourceEndSeconds - range.sourceStartSeconds, 0.0);
    const double offset = (handle == WorkspaceTimelineVideoTrimHandle::sourceEnd
                               ? std::max(length - Track::kGrid, 0.0)
                               : 0.0) -
                          source.playback.sourceTimeOffsetSeconds;
    double position = 0;
    if (source.playback.loops && length > 0) {
        // fmod keeps the sign of its first argument: an offset of -1 with length 4 gives -1, and
        // adding the length turns it into 3, the same place in the loop.
        position = std::fmod(offset, length);
        if (position < 0)
            position += length;
    } else {
        position = std::max(offset, 0.0);
    }
    model_.scrub(std::min(model_.canvasDuration(),
                          std::max(position + source.playback.timelineStartSeconds, 0.0)));
}

// The part shared by previewTrim and commitTrim. On false the range was rejected, any earlier
// preview is withdrawn and trim is left as it was; on true, trim holds what a commit has to save,
// empty for the full video.
bool WorkspaceTimelineVideoTrimTrack::previewSteps(
    const scene::SceneVideoTrimRange& range, WorkspaceTimelineVideoTrimHandle handle,
    const WorkspaceTimelineScreenVideoSource& source, double d,
    std::optional<scene::SceneVideoTrimRange>& trim) {
    // Playback would otherwise carry the playhead away from the boundary shown below.
    model_.pause();
    scene::SceneVideoTrimRange normalized;
    try {
        normalized = scene::SceneVideoTrimRangeValidator::normalized(range, d);
    } catch (...) {
        clearPreview();
        return false;
    }
    // A range that covers the whole video within half a grid step is no trim at all.
    const double tolerance = Track::kGrid / 2;
    if (std::fabs(range.sourceStartSeconds) < tolerance &&
        std::fabs(range.sourceEndSeconds - d) < tolerance)
        trim.reset();
    else
        trim = normalized;
    // Stored before the port and the scrub run, so a listener woken by either reads the new range
    // from presentedTrim.
    preview_ = Preview{source, trim};
    editing_.previewScreenVideoTrim(trim, source);
    presentBoundary(handle, range, source);
    notifyChanged();
    return true;
}

void WorkspaceTimelineVideoTrimTrack::previewTrim(const scene::SceneVideoTrimRange& range,
                                                  WorkspaceTimelineVideoTrimHandle handle) {
    const auto current = source();
    const auto duration = loadedDuration();
    if (!current || !duration)
        return;
    std::optional<scene::SceneVideoTrimRange> trim;
    previewSteps(range, handle, *current, *duration, trim);
}

void WorkspaceTimelineVideoTrimTrack::commitTrim(const scene::SceneVideoTrimRange& range,
                                                 WorkspaceTimelineVideoTrimHandle handle) {
    const auto current = source();
    const auto duration = loadedDuration();
    if (!current || !duration)
        return;
    std::optional<scene::SceneVideoTrimRange> trim;
    if (!previewSteps(range, handle, *current, *duration, trim))
        return;
    QPointer<WorkspaceTimelineVideoTrimTrack> guard(this);
    // The preview stays until the callback, so the bar does not jump back to the old trim while
    // the save runs. It is dropped whatever the result, and after a failure the stored trim shows
    // again.
    editing_.commitScreenVideoTrim(trim, *current, [guard](bool) {
        if (!guard)
            return;
        // The device editor drops its own preview when it finishes.
        guard->preview_.reset();
        guard->notifyChanged();
    });
}

void WorkspaceTimelineVideoTrimTrack::clearPreview() {
    if (!preview_)
        return;
    // Uses the ids saved with the preview, because the selection may have moved to another video
    // by now.
    editing_.clearScreenVideoTrimPreview(preview_->source.instanceID,
                                         preview_->source.screenSlotID);
    preview_.reset();
    notifyChanged();
}

void WorkspaceTimelineVideoTrimTrack::applyCommand(WorkspaceTimelineVideoTrimCommandKind kind) {
    if (!selected_ || editing_.isMutating())
        return;
    const auto current = source();
    const auto duration = loadedDuration();
    const auto range = presentedTrim();
    if (!current || !duration || !range)
        return;
    model_.pause();
    // Checked again here, after the pause, so the command does not depend on what a button showed
    // earlier. With a range of 0 to 10 and p = 4, discarding before commits 4 to 10 and discarding
    // after commits 0 to 4.
    const auto offered = availability(*current, *duration, *range);
    const double p = playheadSourceTime(*current, *duration, *range);
    switch (kind) {
        case WorkspaceTimelineVideoTrimCommandKind::discardBeforePlayhead:
            if (offered.canDiscardBeforePlayhead)
                commitTrim({p, range->sourceEndSeconds},
                           WorkspaceTimelineVideoTrimHandle::sourceStart);
            break;
        case WorkspaceTimelineVideoTrimCommandKind::discardAfterPlayhead:
            if (offered.canDiscardAfterPlayhead)
                commitTrim({range->sourceStartSeconds, p},
                           WorkspaceTimelineVideoTrimHandle::sourceEnd);
            break;
        case WorkspaceTimelineVideoTrimCommandKind::restoreFullVideo: {
            if (!offered.canRestoreFullVideo)
                break;
            // Skips previewSteps: there is no range to normalize, and the playhead stays where it
            // is.
            preview_ = Preview{*current, std::nullopt};
            editing_.previewScreenVideoTrim(std::nullopt, *current);
            notifyChanged();
            QPointer<WorkspaceTimelineVideoTrimTrack> guard(this);
            editing_.commitScreenVideoTrim(std::nullopt, *current, [guard](bool) {
                if (!guard)
                    return;
                guard->preview_.reset();
                guard->notifyChanged();
            });
            break;
        }
    }
}

double WorkspaceTimelineVideoTrimTrack::presentedAudioVolume() const {
    const auto current = source();
    if (!current)
        return 1;
    if (audioPreview_ && audioPreview_->first.matches(*current))
        return audioPreview_->second;
    return current->audioVolume;
}

void WorkspaceTimelineVideoTrimTrack::previewAudioVolume(double volume) {
    const auto current = source();
    if (!current)
        return;
    if (!std::isfinite(volume) || volume < 0 || volume > 1) {
        // commitAudioVolume relies on this reset: with no preview left it saves nothing for an
        // invalid volume.
        audioPreview_.reset();
        return;
    }
    // Keeps six decimals, so 0.12345678 becomes 0.123457.
    const double normalized = std::round(volume * 1e6) / 1e6;
    audioPreview_ = std::pair{*current, normalized};
    editing_.previewScreenVideoAudioVolume(normalized, *current);
    notifyChanged();
}

void WorkspaceTimelineVideoTrimTrack::commitAudioVolume(double volume) {
    previewAudioVolume(volume);
    if (!audioPreview_)
        return;
    // Copied because audioPreview_ may be reset or belong to another video when the callback runs;
    // a preview of another video is then left alone.
    const WorkspaceTimelineScreenVideoSource committed = audioPreview_->first;
    QPointer<WorkspaceTimelineVideoTrimTrack> guard(this);
    editing_.commitScreenVideoAudioVolume(
        audioPreview_->second, committed, [guard, committed](bool) {
            if (!guard || !guard->audioPreview_ || !guard->audioPreview_->first.matches(committed))
                return;
            guard->audioPreview_.reset();
            guard->notifyChanged();
        });
}

}  // namespace mirel::timeline

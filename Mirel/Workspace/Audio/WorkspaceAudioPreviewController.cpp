/*
 * Owns two looping players over one audio file and decides which of them sounds. install() fills
 * both slots or neither, and uninstall() empties them. play() and stop() drive the preview player,
 * while synchronizeTimeline() steers the other one and stops a running preview once the timeline
 * plays. isPlaying_ describes the preview player alone, and changed() follows a change of that
 * flag or of the source path.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioPreviewController.h"

#include <cmath>
#include <limits>

#include "Mirel/Canvas/Audio/AudioPCMFormat.h"
#include "Mirel/Canvas/Audio/AudioPlaybackClock.h"
#include "Mirel/Canvas/Audio/AudioPlayer.h"

namespace mirel::workspace {

namespace {
// A timeline player further than this from the timeline's time is moved back in line.
constexpr double kDriftTolerance = 0.18;
}  // namespace

WorkspaceAudioPreviewController::WorkspaceAudioPreviewController(PlayerFactory makePlayer,
                                                                 QObject* parent)
    : QObject(parent), makePlayer_(std::move(makePlayer)) {
    if (!makePlayer_)
        makePlayer_ = [] { return std::make_unique<canvas::AudioPlayer>(); };
}

WorkspaceAudioPreviewController::~WorkspaceAudioPreviewController() = default;

bool WorkspaceAudioPreviewController::install(const std::filesystem::path& file,
                                              const std::filesystem::path& root,
                                              double durationSeconds) {
    uninstall();
    std::unique_ptr<canvas::AudioPlayer> preview;
    std::unique_ptr<canvas::AudioPlayer> timeline;
    try {
        preview = makePlayer_();
        timeline = makePlayer_();
    } catch (...) {
        return false;
    }
    if (!preview || !timeline)
        return false;
    for (auto* player : {preview.get(), timeline.get()}) {
        player->setSource(canvas::AudioPlayer::Source{file, root});
        player->setRange(0, std::numeric_limits<double>::infinity(), true);
    }
    // The slots are filled before changed() goes out, so a listener that asks hasPlayers() during
    // the signal sees the new players.
    previewPlayer_ = std::move(preview);
    timelinePlayer_ = std::move(timeline);
    duration_ = durationSeconds;
    if (sourceURL_ != file) {
        sourceURL_ = file;
        Q_EMIT changed();
    }
    return true;
}

void WorkspaceAudioPreviewController::uninstall() {
    setPlaying(false);
    if (sourceURL_) {
        sourceURL_.reset();
        Q_EMIT changed();
    }
    if (previewPlayer_)
        previewPlayer_->pause();
    if (timelinePlayer_)
        timelinePlayer_->pause();
    previewPlayer_.reset();
    timelinePlayer_.reset();
    duration_ = 0;
}

void WorkspaceAudioPreviewController::play() {
    if (!previewPlayer_)
        return;
    previewPlayer_->play(0);
    // The flag is read back from the player, so a start that did not take leaves isPlaying_ false.
    setPlaying(previewPlayer_->isPlaying());
}

void WorkspaceAudioPreviewController::stop() {
    if (previewPlayer_) {
        previewPlayer_->pause();
        previewPlayer_->seek(0);
    }
    setPlaying(false);
}

void WorkspaceAudioPreviewController::setVolume(double volume) {
    for (auto* player : {previewPlayer_.get(), timelinePlayer_.get()})
        if (player)
            player->setVolume(static_cast<float>(volume));
}

double WorkspaceAudioPreviewController::timelineTarget(double seconds, double duration) {
    if (std::isfinite(duration) && duration > 0) {
        // fmod keeps the sign of its first argument, so a negative remainder is shifted up by one
        // length: with a duration of 10, 23 gives 3 and -3 gives 7.
        double target = std::fmod(seconds, duration);
        if (target < 0)
            target += duration;
        return target;
    }
    return seconds > 0 ? seconds : 0;
}

void WorkspaceAudioPreviewController::synchronizeTimeline(double seconds, bool isPlaying,
                                                          bool forceSeek) {
    if (!timelinePlayer_ || !std::isfinite(seconds))
        return;
    const double target = timelineTarget(seconds, duration_);
    // A paused timeline is followed exactly (scrubbing); a playing one only beyond the tolerance.
    if (forceSeek || !isPlaying) {
        timelinePlayer_->seek(target);
    } else {
        const double current = timelinePlayer_->clock().sourceTime(canvas::audioHostTimeNow());
        const double drift = std::abs(current - target);
        // The distance is measured around the loop. In a 10 s file, a player at 9.95 and a target
        // of 0.05 are 9.9 apart directly but 0.1 across the seam, which is within the tolerance
        // and causes no seek.
        double circular = drift;
        if (std::isfinite(duration_) && duration_ > 0) {
            const double around = duration_ - drift;
            circular = around <= 0 ? 0 : std::min(drift, around);
        }
        if (circular > kDriftTolerance)
            timelinePlayer_->seek(target);
    }
    if (isPlaying) {
        // This flag is the preview's, not the isPlaying argument. The preview stops before the
        // timeline player starts, so the two do not sound together.
        if (isPlaying_)
            stop();
        if (!timelinePlayer_->isPlaying())
            timelinePlayer_->play(target);
    } else if (timelinePlayer_->isPlaying()) {
        timelinePlayer_->pause();
    }
}

void WorkspaceAudioPreviewController::setPlaying(bool playing) {
    // Repeated calls with the same state emit nothing, so changed() marks real transitions.
    if (isPlaying_ == playing)
        return;
    isPlaying_ = playing;
    Q_EMIT changed();
}

}  // namespace mirel::workspace

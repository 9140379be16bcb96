#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace mirel::canvas {
class AudioPlayer;
}

namespace mirel::workspace {

// The two players of the project's background track: the preview player behind the audio
// section's play button and the timeline player that follows the timeline's clock. Both play the
// same file, loop without end and carry the track's volume. Main thread only.
class WorkspaceAudioPreviewController final : public QObject {
    Q_OBJECT
public:
    // Makes one player; tests give players with their own output.
    using PlayerFactory = std::function<std::unique_ptr<canvas::AudioPlayer>()>;

    explicit WorkspaceAudioPreviewController(PlayerFactory makePlayer = {},
                                             QObject* parent = nullptr);
    ~WorkspaceAudioPreviewController() override;

    // Installs both players over `file` (inside `root`), `durationSeconds` long; false when a
    // player cannot be made (the controller then stays empty).
    bool install(const std::filesystem::path& file, const std::filesystem::path& root,
                 double durationSeconds);
    // Stops both players and empties both slots.
    void uninstall();
    // Plays the preview player from its start.
    void play();
    // Stops and rewinds the preview player.
    void stop();
    // Applies one player volume (0 when muted) to both players.
    void setVolume(double volume);
    // Keeps the timeline player at the timeline's time `seconds` (wrapped into the file's length)
    // and playing while the timeline plays; a running preview stops when the timeline starts.
    void synchronizeTimeline(double seconds, bool isPlaying, bool forceSeek);

    bool isPlaying() const { return isPlaying_; }
    const std::optional<std::filesystem::path>& sourceURL() const { return sourceURL_; }
    bool hasPlayers() const { return previewPlayer_ != nullptr; }
    const canvas::AudioPlayer* previewPlayer() const { return previewPlayer_.get(); }
    const canvas::AudioPlayer* timelinePlayer() const { return timelinePlayer_.get(); }

    // The position a timeline time maps to in a file `duration` seconds long.
    static double timelineTarget(double seconds, double duration);

Q_SIGNALS:
    void changed();

private:
    void setPlaying(bool playing);

    PlayerFactory makePlayer_;
    std::unique_ptr<canvas::AudioPlayer> previewPlayer_;
    std::unique_ptr<canvas::AudioPlayer> timelinePlayer_;
    std::optional<std::filesystem::path> sourceURL_;
    double duration_ = 0;
    bool isPlaying_ = false;
};

}  // namespace mirel::workspace

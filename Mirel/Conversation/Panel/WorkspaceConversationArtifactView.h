#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

class QDialog;
class QLabel;
class QMediaPlayer;
class QStackedWidget;
class QAbstractButton;
class QToolButton;

namespace mirel::conversation {

class ProjectConversationArtifactResolving;

// One file a tool produced, inside an open tool card: the resolver finds the local file (off the
// main thread), then an image shows as a thumbnail that enlarges in a sheet, a video as an inline
// player and an audio track as a play/pause row. Nothing found shows a warning symbol.
class WorkspaceConversationArtifactView final : public QWidget {
    Q_OBJECT
public:
    enum class Resolved { loading, image, video, audio, unavailable };

    WorkspaceConversationArtifactView(
        agent::ProjectConversationArtifact artifact, std::string projectID,
        std::shared_ptr<ProjectConversationArtifactResolving> resolver, QWidget* parent = nullptr);
    ~WorkspaceConversationArtifactView() override;

    Resolved resolved() const { return resolved_; }
    bool isPlaying() const { return isPlaying_; }
    void toggleAudioPlayback();
    void presentImage();
    // "%d:%02d" of the rounded seconds (negative as 0).
    static QString durationText(double seconds);
    // The name shown for the artifact: a preview frame's stored name ("Preview 2") in the
    // interface language, any other name as stored.
    static QString shownName(const agent::ProjectConversationArtifact& artifact);
    // The media surface's height for a width: the artifact's aspect (16:9 without one), capped.
    static int surfaceHeight(const agent::ProjectConversationArtifact& artifact, int width,
                             int maximumHeight);
    // The media surface's size in `availableWidth`: the full width at the artifact's aspect, or
    // narrower at that aspect where the height would pass `maximumHeight`.
    static QSize surfaceSize(const agent::ProjectConversationArtifact& artifact, int availableWidth,
                             int maximumHeight);
    // The enlarged picture while it shows (null otherwise).
    QDialog* imageSheet() const;
    QWidget* mediaSurface() const;

    // The button of a resolved audio or video artifact (null otherwise): "pause.fill" while
    // playing, "play.fill" otherwise.
    QAbstractButton* playbackButton() const;

protected:
    // Each showing looks for the file again; hiding pauses the player, shows its button as
    // paused and drops a resolution still running.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resolveArtifact();
    void showUnavailable();
    void showPlaybackButtons();
    void retranslate();
    void fitSurface();

    const agent::ProjectConversationArtifact artifact_;
    const std::string projectID_;
    const std::shared_ptr<ProjectConversationArtifactResolving> resolver_;
    Resolved resolved_ = Resolved::loading;
    bool isPlaying_ = false;
    QImage image_;
    // Counts resolutions; a result of an older one (or of one the view was hidden during) is
    // dropped.
    std::uint64_t resolution_ = 0;
    bool resolveOnShow_ = false;
    QLabel* caption_ = nullptr;
    QStackedWidget* surface_ = nullptr;
    // The resolved picture button or video pane inside the surface.
    QWidget* content_ = nullptr;
    QToolButton* enlarge_ = nullptr;
    QToolButton* videoPlay_ = nullptr;
    // The audio row's control slot: resolving indicator or `control_`.
    QStackedWidget* controlSlot_ = nullptr;
    QAbstractButton* control_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    QPointer<QDialog> sheet_;
};

}  // namespace mirel::conversation

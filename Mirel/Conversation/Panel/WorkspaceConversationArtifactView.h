#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

class QLabel;
class QMediaPlayer;
class QStackedWidget;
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

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void resolveArtifact();

    const agent::ProjectConversationArtifact artifact_;
    const std::string projectID_;
    const std::shared_ptr<ProjectConversationArtifactResolving> resolver_;
    Resolved resolved_ = Resolved::loading;
    bool isPlaying_ = false;
    QImage image_;
    QStackedWidget* surface_ = nullptr;
    QToolButton* control_ = nullptr;
    QMediaPlayer* player_ = nullptr;
};

}  // namespace mirel::conversation

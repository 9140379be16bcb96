#pragma once

#include <QWidget>
#include <vector>

#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

class QLabel;
class QTimer;

namespace mirel::conversation {

// The geometry of the working orb: three tilted rings of dots spinning about one axis.
namespace WorkspaceConversationWorkingOrbRenderer {
struct Dot {
    double x = 0, y = 0, z = 0, radius = 0, white = 0, opacity = 0;
    int order = 0;
};
// The dots to draw for a square of `side` at animation time `time`, in drawing order.
std::vector<Dot> frame(double side, double time);
}  // namespace WorkspaceConversationWorkingOrbRenderer

// The animated dot sphere of the activity line and of running tool cards (30 frames a second
// while shown; one still frame with reduced motion).
class WorkspaceConversationWorkingOrb final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationWorkingOrb(int side = 20, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int side_;
    QTimer* timer_;
};

// A title in the callout style whose fill is a highlight sweeping left to right once every 1.8 s
// (secondary, primary, secondary text colours; 30 frames a second while shown); plain secondary
// text with reduced motion.
class WorkspaceConversationWorkingText final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationWorkingText(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the highlight stands at `seconds` since 1 January 2001 (0 to 1).
    static double phase(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString title_;
    QTimer* timer_;
};

// The working status: the orb and the shimmering title in a capsule (elevated panel at 0.78, a
// faint separator outline), kept at its own size.
class WorkspaceConversationWorkingIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationWorkingIndicator(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    WorkspaceConversationWorkingText* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceConversationWorkingText* text_;
};

// The status line of the transcript: history loading, the agent working or streaming, a tool in
// use, an approval awaited or being sent, a cancellation, or the outcome of the last turn.
class WorkspaceConversationActivityView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationActivityView(QWidget* parent = nullptr);
    void setActivity(const WorkspaceConversationActivity& activity);
    static QString title(const WorkspaceConversationActivity& activity);
    // "1m 5s", "12s": minutes and seconds, zero units dropped, at least one second.
    static QString formattedDuration(double seconds);

    WorkspaceConversationWorkingIndicator* workingIndicator() const { return working_; }
    QLabel* titleLabel() const { return title_; }

private:
    WorkspaceConversationWorkingIndicator* working_;
    QLabel* symbol_;
    QWidget* spinner_;
    QLabel* title_;
    std::optional<WorkspaceConversationActivity> activity_;
};

}  // namespace mirel::conversation

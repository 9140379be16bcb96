#pragma once

#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

class QHBoxLayout;
class QImage;
class QLabel;
class QPixmap;

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::conversation {

class WorkspaceConversationModel;
class WorkspaceConversationModelPicker;

// The prompt editor: plain text; Return sends when sending is possible, Shift-, Control- or
// Option-Return (and Return while an input method composes) insert a line break.
class WorkspaceConversationTextEditor final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit WorkspaceConversationTextEditor(QWidget* parent = nullptr);
    std::function<bool()> canSend;
    std::function<void()> send;
    // Replaces the text from the model, keeping a selection that still fits.
    void setDraft(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool composing_ = false;
};

// The composer's send, steer and stop button: its symbol at 10 points in a 24-point rounded
// square (radius 7) inside a 28-point hit square. The square is filled and outlined by whether the
// button is enabled, prominent (the accent) and hovered; while pressed the symbol shrinks to 0.92
// and is drawn at 0.78 opacity. Hover eases over 0.16 s, the press over 0.1 s.
class WorkspaceConversationActionButton final : public QToolButton {
    Q_OBJECT
public:
    WorkspaceConversationActionButton(std::string symbol, bool prominent,
                                      QWidget* parent = nullptr);
    bool isProminent() const { return prominent_; }
    bool isHovering() const { return hovering_; }
    // The rounded square's fill and outline now.
    QColor backgroundColor() const;
    QColor borderColor() const;
    // How far the pressed look has come: 0 at rest, 1 fully pressed.
    qreal pressProgress() const;
    static constexpr qreal kPressedScale = 0.92;
    static constexpr qreal kPressedOpacity = 0.78;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    std::string symbol_;
    bool prominent_;
    bool hovering_ = false;
    widgets::InteractionAnimation* hover_;
    widgets::InteractionAnimation* press_;
};

// The message box at the bottom of the panel: the attachment strip, the prompt editor with its
// placeholder, and a footer with the attachment menu, the model picker and send, steer or stop.
class WorkspaceConversationComposer final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationComposer(WorkspaceConversationModel& model,
                                           QWidget* parent = nullptr);
    WorkspaceConversationTextEditor* editor() const { return editor_; }
    WorkspaceConversationActionButton* sendButton() const { return send_; }
    WorkspaceConversationActionButton* stopButton() const { return stop_; }
    QToolButton* attachmentButton() const { return attach_; }
    QWidget* attachmentStrip() const { return strip_; }
    // The picture of one attachment tile: the preview filling a 54-point square without changing
    // its proportions (the middle of a wide or tall picture), clipped to rounded corners.
    static QPixmap attachmentTile(const QImage& preview, qreal devicePixelRatio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildStrip();

    WorkspaceConversationModel& model_;
    QWidget* strip_;
    QHBoxLayout* stripLayout_;
    std::vector<std::string> stripIDs_;
    WorkspaceConversationTextEditor* editor_;
    QLabel* placeholder_;
    QToolButton* attach_;
    QWidget* attachSpinner_;
    WorkspaceConversationModelPicker* picker_;
    QWidget* cancelSpinner_;
    WorkspaceConversationActionButton* stop_;
    WorkspaceConversationActionButton* send_;
};

}  // namespace mirel::conversation

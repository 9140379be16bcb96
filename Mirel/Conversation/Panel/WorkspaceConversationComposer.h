#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QImage;
class QLabel;
class QPixmap;
class QToolButton;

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

// The message box at the bottom of the panel: the attachment strip, the prompt editor with its
// placeholder, and a footer with the attachment menu, the model picker and send, steer or stop.
class WorkspaceConversationComposer final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceConversationComposer(WorkspaceConversationModel& model,
                                           QWidget* parent = nullptr);
    WorkspaceConversationTextEditor* editor() const { return editor_; }
    QToolButton* sendButton() const { return send_; }
    QToolButton* stopButton() const { return stop_; }
    QToolButton* attachmentButton() const { return attach_; }
    QWidget* attachmentStrip() const { return strip_; }
    // The picture of one attachment tile: the preview filling a 54-point square without changing
    // its proportions (the middle of a wide or tall picture), clipped to rounded corners.
    static QPixmap attachmentTile(const QImage& preview, qreal devicePixelRatio);

protected:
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
    QToolButton* stop_;
    QToolButton* send_;
};

}  // namespace mirel::conversation

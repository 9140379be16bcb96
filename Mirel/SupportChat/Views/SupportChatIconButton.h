#pragma once

#include <QAbstractButton>
#include <QColor>
#include <string>

class QTimer;

namespace mirel::supportchat {

// A round or rounded icon button of the support page: a fill, a tinted symbol (or a small
// spinner while busy), a hover wash in its tone and 0.82 opacity while pressed; a disabled one
// shows at the given disabled opacity.
class SupportChatIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tone { standard, inverted };

    SupportChatIconButton(std::string symbol, QSize size, qreal cornerRadius, int iconSize,
                          QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    void setTint(const QColor& tint);
    void setTone(Tone tone);
    // Without a hover wash, as a plain platform button (the press dim stays).
    void setHoverHighlight(bool highlight);
    void setBusy(bool busy);
    void setDisabledOpacity(qreal opacity) { disabledOpacity_ = opacity; }
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QSize size_;
    qreal radius_;
    int iconSize_;
    QColor fill_ = Qt::transparent;
    QColor tint_;
    bool busy_ = false;
    QTimer* spinnerFrames_ = nullptr;  // turns the spinner while busy
    qreal disabledOpacity_ = 0.45;
};

}  // namespace mirel::supportchat

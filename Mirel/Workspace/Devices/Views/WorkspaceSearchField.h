#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::workspace {

// The search box of the workspace panels: a rounded field with a magnifying glass whose text is
// the caller's query (every keystroke reported through `textChanged`, no debounce, no clear
// button). A click anywhere on it focuses the text. Focused: full control fill, 2-pixel selection
// border, accent icon; hovered: full fill, faint border; otherwise a dimmer fill. Focus and hover
// changes ease over 0.16 s each (at once while motion is reduced).
class WorkspaceSearchField final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSearchField(std::string promptKey, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit& lineEdit() const { return *edit_; }
    bool isHovering() const { return isHovering_; }
    bool isFocused() const;

    struct Look {
        QColor fill;
        QColor border;
        qreal borderWidth = 0.5;
        QColor icon;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(bool focused, bool hovered);
    Look currentLook() const { return look(isFocused(), isHovering_); }
    // The look as drawn now: between the looks of the states while their changes ease.
    Look presentedLook() const;
    static Look blended(qreal focus, qreal hover);
    bool isAnimating() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateIcon();

    std::string promptKey_;
    QLabel* icon_ = nullptr;
    QLineEdit* edit_ = nullptr;
    bool isHovering_ = false;
    widgets::InteractionAnimation* focusProgress_ = nullptr;
    widgets::InteractionAnimation* hoverProgress_ = nullptr;
};

}  // namespace mirel::workspace

#pragma once

#include <QAbstractButton>

namespace mirel::widgets {

class WorkspaceInspectorHoverState;

// The inspectors' square icon button: its icon (or, without one, its text) centred in a
// `side` × `side` square that is wholly clickable, on the kit's hover surface (selected look
// while `isSelected`, never scaled), drawn at 72 % opacity while pressed. It adds no dimming of
// its own when disabled: a disabled button just shows no hover look. The icon is drawn at
// `iconSize()`, in the colour it was made with (Icons::icon). An icon-only button needs an
// accessible name (setAccessibleName), since it shows no text.
class WorkspaceInspectorIconButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkspaceInspectorIconButton(int side = 28, QWidget* parent = nullptr);

    int side() const { return side_; }
    void setSide(int side);
    bool isSelected() const { return isSelected_; }
    // A button whose selection is ever set is a toggle for assistive technologies: pressed
    // (checked) while selected, as Bold or an alignment is.
    void setSelected(bool selected);
    bool hasSelectionState() const { return hasSelectionState_; }
    bool isHovering() const;
    // The opacity the button is drawn at now: 0.72 while pressed, else 1.
    qreal currentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr qreal kPressedOpacity = 0.72;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    bool isSelected_ = false;
    bool hasSelectionState_ = false;
    WorkspaceInspectorHoverState* hover_;
};

}  // namespace mirel::widgets

#pragma once

#include <QAbstractButton>

namespace mirel::widgets {

class WorkspaceInspectorHoverState;

// The button of an inspector header's actions: its icon and text (either may be absent, 6 pixels
// apart) padded by 8 pixels on the leading and trailing sides, at least 28 pixels high, wholly
// clickable, on the kit's hover surface (never selected, never scaled), at 72 % opacity while
// pressed. Like the icon button it adds no dimming of its own when disabled.
class WorkspaceInspectorHeaderActionButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkspaceInspectorHeaderActionButton(QWidget* parent = nullptr);
    explicit WorkspaceInspectorHeaderActionButton(const QString& text, QWidget* parent = nullptr);

    bool isHovering() const;
    qreal currentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHorizontalPadding = 8;
    static constexpr int kMinimumHeight = 28;
    static constexpr int kIconSpacing = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceInspectorHoverState* hover_;
};

}  // namespace mirel::widgets

#pragma once

#include <QColor>
#include <QObject>
#include <QWidget>
#include <optional>

class QPainter;

namespace mirel::widgets {

class HoverScaleEffect;
class InteractionAnimation;

// The hover state of one control of the inspector kit. The pointer entering sets it only while
// the control is enabled, leaving clears it; so a disabled control never shows the hover look,
// and one enabled under a resting pointer shows it only after the pointer leaves and comes
// back. Changes ease over 0.16 s (at once while motion is reduced).
class WorkspaceInspectorHoverState : public QObject {
    Q_OBJECT

public:
    // Follows the pointer over `widget` and repaints it on every change; owned by `widget`.
    explicit WorkspaceInspectorHoverState(QWidget* widget);

    bool isHovering() const { return isHovering_; }
    // 0 … 1: how far the hover look is shown now.
    qreal progress() const;

    void pointerEntered();
    void pointerLeft();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);

    QWidget* widget_;
    InteractionAnimation* animation_;
    bool isHovering_ = false;
};

// The rounded highlight every clickable surface of the inspectors shares: corner radius 8; the
// accent at 18 % with a 0.5-pixel outline in the selection colour at 68 % while selected
// (whatever the pointer does); otherwise the control colour at 92 % while hovered; otherwise
// nothing. With `scales` a hovered surface also grows to 1.035 about its centre without
// moving its neighbours.
//
// As a widget it wraps `content` (any widget) and draws the highlight behind it; the kit's
// buttons paint the same look themselves through `paint`.
class WorkspaceInspectorHoverSurface : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceInspectorHoverSurface(QWidget* content, QWidget* parent = nullptr);
    // The compact-control surface: `content` padded by 4 on every side, at least 28 × 28,
    // centred, its whole rectangle hoverable, never selected, never scaled.
    static WorkspaceInspectorHoverSurface* compact(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool scales() const { return scales_; }
    void setScales(bool scales);
    bool isHovering() const { return hover_->isHovering(); }
    // The scale the surface is drawn at now (1 unless it scales and is hovered).
    qreal currentScale() const;

    struct Look {
        QColor fill;                    // transparent when there is nothing to draw
        std::optional<QColor> outline;  // 0.5 pixels, centred on the edge
        friend bool operator==(const Look&, const Look&) = default;
    };
    // The look for a state; `hoverProgress` is 0 (not hovered) … 1 (hovered).
    static Look look(bool isSelected, qreal hoverProgress);
    static void paint(QPainter& painter, const QRectF& rect, bool isSelected, qreal hoverProgress);

    static constexpr qreal kCornerRadius = 8;
    static constexpr qreal kHoverScale = 1.035;
    static constexpr qreal kOutlineWidth = 0.5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateScaleEffect();

    QWidget* content_;
    WorkspaceInspectorHoverState* hover_;
    bool isSelected_ = false;
    bool scales_ = false;
    HoverScaleEffect* scaleEffect_ = nullptr;
};

}  // namespace mirel::widgets

#pragma once

#include <QSizeF>
#include <QWidget>

namespace mirel::widgets {

// A horizontal track with a round thumb for relative dragging: the edited value has no position
// on the track. The thumb rests at the centre; the owner moves it by `setVisualOffset` (clamped to
// the track for drawing only) and shows the active finish with `setDragging`. A press anywhere on
// the control starts a drag, which is reported only once it has moved at least 1 pixel
// horizontally: from then on every move reports the translation since the press
// (`dragChanged`), the release reports the final one (`dragEnded`), and Escape ends it with
// `dragCancelled` instead. A press that never passes the threshold reports nothing. Disabled, it
// is drawn at 42 % and forwards no changes, though a drag that moved still ends: being disabled
// mid-drag ends it where it was (a disabled widget hears no release). The pointer shows the
// horizontal resize cursor over it.
class WorkspaceRelativeSliderThumbControl : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRelativeSliderThumbControl(QWidget* parent = nullptr);

    double visualOffset() const { return visualOffset_; }
    void setVisualOffset(double offset);
    bool isDragging() const { return isDragging_; }
    void setDragging(bool dragging);
    bool isPressed() const { return isPressed_; }

    // Geometry for a control `width` wide: the track's width, the thumb centre and the fill width.
    static double trackWidth(double width);
    static double thumbCentre(double width, double visualOffset);
    static double fillWidth(double width, double visualOffset);

    static constexpr double kThumbDiameter = 20;

Q_SIGNALS:
    void dragChanged(QSizeF translation);
    void dragEnded(QSizeF translation);
    void dragCancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double visualOffset_ = 0;
    bool isDragging_ = false;
    bool isPressed_ = false;
    bool didMove_ = false;
    // Where the press was; the control does not move during a drag.
    QPointF pressGlobal_;
    // The translation the drag last reported.
    QSizeF lastTranslation_;
};

}  // namespace mirel::widgets

#pragma once

#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

namespace mirel::widgets {

class WorkspaceRelativeSliderThumbControl;

// The thin drag strip under a numeric inspector field: dragging it changes the field's value
// relative to where the drag began. It holds no value; it reports the thumb's translations
// (`dragChanged`, `dragEnded`, `dragCancelled` on Escape) to the owner, nudges the thumb
// 0.1056 pixels per pixel of drag (at most 8 either way) and springs it back when the drag ends
// (at once while motion is reduced). Always 28 high: a hidden strip (`setStripVisible(false)`)
// is transparent and lets the pointer through but keeps its space, so the field above keeps its
// height. Hidden from assistive technologies; the owning field is the accessible element.
class WorkspaceRelativeValueScrubber : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRelativeValueScrubber(QWidget* parent = nullptr);

    bool isStripVisible() const { return isStripVisible_; }
    void setStripVisible(bool visible);
    void setDragging(bool dragging);
    void setHelp(const QString& help);
    double handleOffset() const;
    WorkspaceRelativeSliderThumbControl& thumb() const { return *thumb_; }

    // The thumb's offset for a drag of `dx` pixels.
    static double handleOffsetFor(double dx, bool reduceMotion);

    static constexpr int kHeight = 28;

Q_SIGNALS:
    void dragChanged(QSizeF translation);
    void dragEnded(QSizeF translation);
    void dragCancelled();

private:
    void springBack();

    WorkspaceRelativeSliderThumbControl* thumb_;
    QVariantAnimation* spring_ = nullptr;
    bool isStripVisible_ = true;
};

}  // namespace mirel::widgets

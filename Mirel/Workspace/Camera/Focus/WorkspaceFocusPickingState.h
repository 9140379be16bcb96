#pragma once

#include <QObject>
#include <QPointF>

namespace mirel::workspace {

// The click-to-focus state of one open workspace, shared by the canvas, the camera inspector and
// its focus blur section: whether picking runs on the canvas, whether the focus help panel is
// still shown, where the on-canvas focus control stands (fractions of the canvas width and
// height from its top-left corner) and the f-number its slider shows (0.001 … 5.6). Writes
// notify `changed` only when a value differs. Main thread only.
class WorkspaceFocusPickingState final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceFocusPickingState(QObject* parent = nullptr);

    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);
    bool showsHelp() const { return showsHelp_; }
    void setShowsHelp(bool showsHelp);
    QPointF normalizedPoint() const { return normalizedPoint_; }
    double displayedFocus() const { return displayedFocus_; }

    // Moves the control to a picked point (normalised as above) while picking is presented;
    // a non-finite coordinate puts it at the centre, others are clamped to 0 … 1.
    void placeControl(QPointF point);
    // The control back at the centre showing 5.6.
    void resetControls();
    // Ignores a non-finite value; clamps others to 0.001 … 5.6.
    void updateDisplayedFocus(double value);

    static constexpr double kMinimumFocus = 0.001;
    static constexpr double kMaximumFocus = 5.6;

Q_SIGNALS:
    void changed();

private:
    void setNormalizedPoint(QPointF point);

    bool isPresented_ = false;
    bool showsHelp_ = true;
    QPointF normalizedPoint_{0.5, 0.5};
    double displayedFocus_ = kMaximumFocus;
};

}  // namespace mirel::workspace

#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "Mirel/Widgets/WidgetsAccessibility.h"

class QKeyEvent;

namespace mirel::widgets {

class WorkspaceInspectorResetButton;
class InteractionAnimation;

// The arithmetic of the inspector slider, shared by its views and tests.
struct WorkspaceSliderMath {
    // (value − lower) / (upper − lower) clamped to 0 … 1; 0 when the bounds meet.
    static double fraction(double value, double lower, double upper);
    // One key or accessibility step: `step` when given, else a hundredth of the range but at
    // least 0.001.
    static double keyStep(std::optional<double> step, double lower, double upper);
    // `value` clamped to the range, then, with a positive step, snapped to lower + n · step
    // (halves away from zero) and clamped again.
    static double snapped(double value, double lower, double upper, std::optional<double> step);
    // The centre of the value bubble for a control `width` wide: over the knob (whose travel is
    // the width less 10 at each end), kept 28 from either edge.
    static double bubbleCentre(double width, double fraction);
};

// The bare slider track of the workspace: a thin capsule in the secondary text colour, filled
// with the accent up to a round knob. A press anywhere on it (on the knob or beside it) moves the
// knob there and starts a drag. It reports `editingChanged(true)` when a drag starts, `valueMoved`
// at every move and `editingChanged(false)` when the drag ends; Escape during a drag puts the
// value back where the drag began and ends it. It never snaps: callers snap in their `valueMoved`
// handler and set the value back.
//
// Used on its own (outside an inspector row) it is given a step size: each wheel notch and arrow
// key then moves the value one step, Page Up and Page Down ten, Home and End to the bounds, each
// move a complete edit of its own (`editingChanged(true)`, `valueMoved`, `editingChanged(false)`
// in one turn, nothing when the value stays); assistive technologies see it as one adjustable
// element; it takes the focus when clicked, and its keys come before the window's shortcuts.
// Without a step size, wheel and keys go to the parent, as the inspector row wants.
class WorkspaceSliderControl : public QWidget, public AccessibleAdjustable {
    Q_OBJECT
public:
    explicit WorkspaceSliderControl(QWidget* parent = nullptr);

    void setStepSize(double step);
    double stepSize() const { return step_; }
    // The value as assistive technologies read it (the caller's formatted text).
    void setAccessibleValueText(const QString& text) { accessibleValue_ = text; }
    // Without a text from the caller, the number itself.
    QString accessibleValueText() const override;
    void accessibleAdjust(int direction) override;
    std::optional<NumericValue> accessibleNumericValue() const override;
    void accessibleSetNumericValue(double value) override;

    double value() const { return value_; }
    void setValue(double value);
    double minimum() const { return lower_; }
    double maximum() const { return upper_; }
    void setRange(double lower, double upper);
    bool isDragging() const { return isDragging_; }
    // The value under horizontal position `x`.
    double valueAt(double x) const;

    QSize sizeHint() const override;

    static constexpr double kKnobInset = 10;
    static constexpr int kHeight = 36;

Q_SIGNALS:
    void valueMoved(double value);
    void editingChanged(bool editing);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool handlesKey(const QKeyEvent& event) const;
    void endDrag();
    // One complete edit to `target` (clamped to the range); nothing when the value stays.
    void stepTo(double target);

    double value_ = 0;
    double lower_ = 0;
    double upper_ = 1;
    double step_ = 0;
    bool isDragging_ = false;
    double dragStartValue_ = 0;
    int wheelRemainder_ = 0;
    QString accessibleValue_;
};

// The continuous-value row of every inspector: a 60-pixel focusable area holding the slider
// track and, while hovered or dragged, a bubble with `formattedValue` under the knob; optionally
// a reset button beside it. It draws no title: callers put a WorkspaceInspectorTitleDescription
// above it. Left and right arrows, and each notch of the wheel, step the value by
// `WorkspaceSliderMath::keyStep` while the area has focus (a drag or Tab gives it focus, and it
// keeps it across the save its edit starts); without focus the wheel passes on to the scroll area
// around the row. The arrows come before the window's shortcuts. Assistive technologies see one
// adjustable element named `labelKey`'s text whose value is `formattedValue`.
//
// The caller owns the value: the row reports every write through `valueEdited` (already clamped
// and snapped) and shows what `setValue` gives it. Callback order: a drag is
// `editingChanged(true)`, writes, `editingChanged(false)`; a key or accessibility step is all
// three in one turn, or nothing when the stepped value equals the current one; the reset button
// ends a drag in progress (`editingChanged(false)`) before `resetRequested`; the row hiding
// during a drag ends it.
class WorkspaceInspectorSlider : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double lower = 0;
        double upper = 1;
        std::optional<double> step;
        std::string labelKey;
        bool hasReset = false;
        bool usesTextReset = false;
    };

    explicit WorkspaceInspectorSlider(Options options, QWidget* parent = nullptr);
    ~WorkspaceInspectorSlider() override;

    double value() const { return value_; }
    void setValue(double value);
    void setFormattedValue(const QString& text);
    QString formattedValue() const { return formattedValue_; }
    void setResetDisabled(bool disabled);
    void setRange(double lower, double upper, std::optional<double> step);
    const Options& options() const { return options_; }

    // One key or accessibility step (+1 or −1).
    void adjustValue(int direction);
    // A value an assistive technology set, snapped into the range, as one complete edit.
    void editTo(double target);
    bool isDragging() const { return isDragging_; }
    bool showsBubble() const;
    double bubbleCentreX() const;

    WorkspaceSliderControl& track() const { return *track_; }
    QWidget& controlArea() const { return *area_; }
    // Null when the row has no reset.
    WorkspaceInspectorResetButton* resetButton() const { return reset_; }

    static constexpr int kControlHeight = 60;

Q_SIGNALS:
    void valueEdited(double value);
    void editingChanged(bool editing);
    void resetRequested();

private:
    friend class WorkspaceInspectorSliderArea;
    void trackEditingChanged(bool editing);
    void trackMoved(double normalized);
    void setHovering(bool hovering);
    void endDragIfNeeded();

    Options options_;
    double value_ = 0;
    QString formattedValue_;
    bool isDragging_ = false;
    bool isHovering_ = false;
    QWidget* area_ = nullptr;
    WorkspaceSliderControl* track_ = nullptr;
    WorkspaceInspectorResetButton* reset_ = nullptr;
    InteractionAnimation* bubble_ = nullptr;
};

}  // namespace mirel::widgets

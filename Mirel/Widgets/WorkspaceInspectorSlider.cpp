/*
 * Draws and drives a slider in two layers: a bare track that turns mouse, wheel and key input into
 * reported values, and an inspector row that puts such a track in a focusable area with a value
 * bubble and an optional reset button. Inside the row the track runs from 0 to 1; its moves are
 * scaled to the row's range and snapped there, and the result goes back to the track as a
 * fraction. The value setters emit no edit signal, so an owner can call them from its own handlers
 * without a loop. Steps and drags put their values between editingChanged(true) and
 * editingChanged(false).
 */
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorResetButton.h"

namespace mirel::widgets {

double WorkspaceSliderMath::fraction(double value, double lower, double upper) {
    // Written as a negated comparison so that a NaN bound also gives 0, as equal or reversed
    // bounds do. With bounds 2 and 6, a value of 3 gives 0.25.
    if (!(lower < upper))
        return 0;
    return std::clamp((value - lower) / (upper - lower), 0.0, 1.0);
}

double WorkspaceSliderMath::keyStep(std::optional<double> step, double lower, double upper) {
    if (step)
        return *step;
    // A range of 0 to 1 steps by 0.01; a range of 0 to 0.05 would step by 0.0005 and is raised to
    // 0.001.
    return std::max((upper - lower) / 100.0, 0.001);
}

double WorkspaceSliderMath::snapped(double value, double lower, double upper,
                                    std::optional<double> step) {
    // std::clamp needs an upper bound not below the lower one, so reversed bounds collapse to
    // `lower`.
    double result = std::clamp(value, lower, std::max(lower, upper));
    if (step && *step > 0 && std::isfinite(*step)) {
        // std::round rounds halves away from zero.
        result = lower + std::round((result - lower) / *step) * *step;
        // Rounding can step past the top: with 0 to 10 and a step of 4, the value 10 rounds to
        // three steps, 12, and comes back to 10. With a step of 3 it rounds to 9, so the upper
        // bound need not be on the grid.
        result = std::clamp(result, lower, std::max(lower, upper));
    }
    return result;
}

namespace {
// Whole wheel notches (120 eighths of a degree, summed in `remainder` from finer trackpad
// deltas) in the event; forward or rightward counts up.
int sliderWheelNotches(const QWheelEvent& event, int& remainder) {
    constexpr int kNotch = 120;
    const QPoint delta = event.angleDelta();
    // Only the larger axis counts, the vertical one on a tie, so a diagonal swipe is not counted
    // twice.
    int amount = std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : -delta.x();
    // Undoes the reversal of natural scrolling, so the sign follows the physical movement.
    if (event.inverted())
        amount = -amount;
    remainder += amount;
    // Division truncates towards zero, so the rest keeps its sign: 100 left over plus 50 gives one
    // notch and leaves 30, while -50 alone gives none and stays -50.
    const int notches = remainder / kNotch;
    remainder -= notches * kNotch;
    return notches;
}
}  // namespace

double WorkspaceSliderMath::bubbleCentre(double width, double fraction) {
    // At width 200 the knob centre runs from 10 to 190, while the bubble centre stays within 28 to
    // 172. Below a width of 56 both limits meet at 28.
    const double knob = 10 + std::max(width - 20, 0.0) * fraction;
    return std::min(std::max(knob, 28.0), std::max(width - 28, 28.0));
}

// MARK: - Track

WorkspaceSliderControl::WorkspaceSliderControl(QWidget* parent) : QWidget(parent) {
    installWidgetsAccessibility();
    // The track takes no focus until setStepSize gives it a step; in an inspector row the
    // surrounding area holds the focus instead.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

// Stores the value as given, even outside the range; only the painted position is clamped.
// valueMoved is not emitted, so a handler of that signal can set the value back from within it.
void WorkspaceSliderControl::setValue(double value) {
    if (value == value_)
        return;
    value_ = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, value_);
        QAccessible::updateAccessibility(&changed);
    }
}

void WorkspaceSliderControl::setRange(double lower, double upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

// The inverse of the knob position in paintEvent: at width 220 the travel is 200, so x = 60 lies a
// quarter of the way along the range. Positions beyond the ends give the bounds, which lets a drag
// run past the widget.
double WorkspaceSliderControl::valueAt(double x) const {
    // At least 1, so a track no wider than its two insets does not divide by zero.
    const double travel = std::max(width() - 2 * kKnobInset, 1.0);
    const double n = std::clamp((x - kKnobInset) / travel, 0.0, 1.0);
    return lower_ + n * (upper_ - lower_);
}

QSize WorkspaceSliderControl::sizeHint() const {
    return QSize(160, kHeight);
}

void WorkspaceSliderControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double f = WorkspaceSliderMath::fraction(value_, lower_, upper_);
    const double travel = std::max(width() - 2 * kKnobInset, 0.0);
    const double y = height() / 2.0;
    // The capsule reaches 2 past the knob's travel at each end.
    const QRectF track(kKnobInset - 2, y - 2, travel + 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::textSecondary(), 0.24));
    painter.drawRoundedRect(track, 2, 2);
    const double knobX = kKnobInset + travel * f;
    painter.setBrush(isEnabled() ? Palette::workspaceAccent()
                                 : withOpacity(Palette::workspaceAccent(), 0.42));
    // The fill ends at the knob's centre, under the knob drawn next.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), knobX - track.left(), 4), 2, 2);
    painter.setBrush(isEnabled() ? Palette::switchThumb()
                                 : withOpacity(Palette::switchThumb(), 0.6));
    painter.setPen(QPen(withOpacity(Qt::black, 0.18), 0.5));
    painter.drawEllipse(QPointF(knobX, y), 8, 8);
    // A slider that takes the focus itself shows it round its band.
    paintFocusRing(painter, *this, QRectF(rect()), height() / 2.0);
}

void WorkspaceSliderControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    isDragging_ = true;
    // Kept before anything is emitted, because a handler of the first move may already change
    // value_; Escape returns to this number.
    dragStartValue_ = value_;
    // The edit opens before its first value, so a listener can start its session before it has to
    // write.
    Q_EMIT editingChanged(true);
    Q_EMIT valueMoved(valueAt(event->position().x()));
}

void WorkspaceSliderControl::mouseMoveEvent(QMouseEvent* event) {
    if (isDragging_)
        Q_EMIT valueMoved(valueAt(event->position().x()));
}

void WorkspaceSliderControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isDragging_) {
        // The release position is reported while the drag is still open, so the last value belongs
        // to the same edit.
        Q_EMIT valueMoved(valueAt(event->position().x()));
        endDrag();
    }
}

void WorkspaceSliderControl::setStepSize(double step) {
    // Zero, negative, infinite and NaN steps all become 0, which turns stepping by keys and wheel
    // off.
    step_ = std::isfinite(step) && step > 0 ? step : 0;
    // A stepping slider takes the focus when clicked, so its keys work right after.
    if (step_ > 0 && focusPolicy() == Qt::NoFocus)
        setFocusPolicy(Qt::StrongFocus);
}

bool WorkspaceSliderControl::handlesKey(const QKeyEvent& event) const {
    // Escape is claimed only during a drag; at other times it stays free for the window's own use.
    if (event.key() == Qt::Key_Escape)
        return isDragging_;
    if (step_ <= 0 || !isEnabled() || isDragging_)
        return false;
    switch (event.key()) {
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

bool WorkspaceSliderControl::event(QEvent* event) {
    // The keys the slider steps by come to it before the window's shortcuts (the arrows also
    // move the playhead).
    if (event->type() == QEvent::ShortcutOverride && handlesKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of firing a shortcut.
        event->accept();
        return true;
    }
    // The focus ring is part of the painting, so a change of focus needs a repaint.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::event(event);
}

QString WorkspaceSliderControl::accessibleValueText() const {
    return accessibleValue_.isEmpty() ? QLocale().toString(value_, 'g', 6) : accessibleValue_;
}

std::optional<AccessibleAdjustable::NumericValue> WorkspaceSliderControl::accessibleNumericValue()
    const {
    // The maximum is kept from falling below the minimum. Without a step size the reported step is
    // a hundredth of the range, at least 0.001.
    return NumericValue{value_, lower_, std::max(lower_, upper_),
                        WorkspaceSliderMath::keyStep(
                            step_ > 0 ? std::optional(step_) : std::nullopt, lower_, upper_)};
}

// Works without a step size, unlike accessibleAdjust. It is refused during a drag so that a second
// edit does not open inside the first.
void WorkspaceSliderControl::accessibleSetNumericValue(double value) {
    if (isEnabled() && !isDragging_ && std::isfinite(value))
        stepTo(value);
}

void WorkspaceSliderControl::accessibleAdjust(int direction) {
    if (step_ > 0 && isEnabled() && !isDragging_)
        stepTo(value_ + direction * step_);
}

// value_ is not written here: the valueMoved handler is expected to call setValue, otherwise the
// next step starts from the same number again. With an upper bound of 1 and a step of 0.1, a step
// up from 0.95 gives 1, and another from there emits nothing.
void WorkspaceSliderControl::stepTo(double target) {
    const double next = std::clamp(target, lower_, std::max(lower_, upper_));
    if (next == value_)
        return;
    Q_EMIT editingChanged(true);
    Q_EMIT valueMoved(next);
    Q_EMIT editingChanged(false);
}

void WorkspaceSliderControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isDragging_) {
        // Cancelling is reported as one more move, back to the starting value, and then as a
        // normal end of the edit. Listeners get no separate cancel signal.
        Q_EMIT valueMoved(dragStartValue_);
        endDrag();
        return;
    }
    if (step_ > 0 && isEnabled() && !isDragging_) {
        switch (event->key()) {
            case Qt::Key_Right:
            case Qt::Key_Up:
                stepTo(value_ + step_);
                return;
            case Qt::Key_Left:
            case Qt::Key_Down:
                stepTo(value_ - step_);
                return;
            case Qt::Key_PageUp:
                stepTo(value_ + 10 * step_);
                return;
            case Qt::Key_PageDown:
                stepTo(value_ - 10 * step_);
                return;
            case Qt::Key_Home:
                stepTo(lower_);
                return;
            case Qt::Key_End:
                stepTo(upper_);
                return;
            default:
                break;
        }
    }
    // The base class ignores the key, which passes it on to the parent.
    QWidget::keyPressEvent(event);
}

void WorkspaceSliderControl::wheelEvent(QWheelEvent* event) {
    if (step_ <= 0 || !isEnabled() || isDragging_) {
        // Drops a partial notch, so it cannot complete a step later when the wheel works again.
        wheelRemainder_ = 0;
        event->ignore();
        return;
    }
    const int steps = sliderWheelNotches(*event, wheelRemainder_);
    // Several notches in one event make a single edit: three notches at a step of 0.1 move the
    // value by 0.3 at once.
    if (steps != 0)
        stepTo(value_ + steps * step_);
    // Accepted even when the notch is not complete yet, so a surrounding scroll area does not move
    // along with the slider.
    event->accept();
}

void WorkspaceSliderControl::focusOutEvent(QFocusEvent* event) {
    wheelRemainder_ = 0;
    QWidget::focusOutEvent(event);
}

// A hidden widget may not get the mouse release, so the drag is closed here. The value reached so
// far stays; it is not put back as with Escape.
void WorkspaceSliderControl::hideEvent(QHideEvent* event) {
    if (isDragging_)
        endDrag();
    QWidget::hideEvent(event);
}

void WorkspaceSliderControl::endDrag() {
    // Cleared before the signal, so a handler that asks isDragging() already sees the drag as
    // over.
    isDragging_ = false;
    Q_EMIT editingChanged(false);
}

// MARK: - Row

// The 60-pixel focusable area of the row: track, bubble, arrow keys, hover and accessibility.
class WorkspaceInspectorSliderArea : public QWidget, public AccessibleAdjustable {
public:
    explicit WorkspaceInspectorSliderArea(WorkspaceInspectorSlider* row) : QWidget(row), row_(row) {
        installWidgetsAccessibility();
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(WorkspaceInspectorSlider::kControlHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString accessibleValueText() const override { return row_->formattedValue(); }
    void accessibleAdjust(int direction) override { row_->adjustValue(direction); }
    // The row's own number and range, as the reader sets them.
    std::optional<NumericValue> accessibleNumericValue() const override {
        const WorkspaceInspectorSlider::Options& options = row_->options();
        return NumericValue{
            row_->value(), options.lower, std::max(options.lower, options.upper),
            WorkspaceSliderMath::keyStep(options.step, options.lower, options.upper)};
    }
    void accessibleSetNumericValue(double value) override { row_->editTo(value); }

protected:
    void enterEvent(QEnterEvent* event) override {
        row_->setHovering(true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        row_->setHovering(false);
        QWidget::leaveEvent(event);
    }
    bool event(QEvent* event) override {
        // The arrows step the slider before the window's shortcuts take them (they also move the
        // playhead), and Escape ends a drag.
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Up and Down are not claimed here, unlike in a stepping track, so window shortcuts on
            // them keep working.
            if (((key == Qt::Key_Left || key == Qt::Key_Right) && isEnabled()) ||
                (key == Qt::Key_Escape && row_->track().isDragging())) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    // Inspectors disable their controls while a change saves, which takes the focus away: the
    // row takes it back when enabled again if nothing else has it meanwhile, so the keys and the
    // wheel go on stepping the slider just used.
    void focusOutEvent(QFocusEvent* event) override {
        // Being still enabled when the focus goes means the user moved it away, and then the row
        // must not pull it back later.
        reclaimsFocus_ = !isEnabled();
        wheelRemainder_ = 0;
        update();
        QWidget::focusOutEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        reclaimsFocus_ = false;
        update();
        QWidget::focusInEvent(event);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && isEnabled() && reclaimsFocus_) {
            // Cleared before the check, so each loss of focus leads to one attempt at most.
            reclaimsFocus_ = false;
            if (isVisible() && window()->focusWidget() == nullptr)
                setFocus(Qt::OtherFocusReason);
        }
        QWidget::changeEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
        if (!arrow || !isEnabled()) {
            // The track has no focus of its own in the row, yet it holds the drag and its starting
            // value, so Escape is handed down to it.
            if (event->key() == Qt::Key_Escape && row_->track().isDragging()) {
                forwardToTrack(event);
                return;
            }
            event->ignore();
            return;
        }
        row_->adjustValue(event->key() == Qt::Key_Right ? 1 : -1);
        event->accept();
    }
    // The wheel belongs to the scroll area around the inspector unless the row has keyboard
    // focus: scrolling past a slider must not change its value. With focus, each notch is one
    // key step.
    void wheelEvent(QWheelEvent* event) override {
        if (!hasFocus() || !isEnabled() || row_->track().isDragging()) {
            wheelRemainder_ = 0;
            event->ignore();
            return;
        }
        const int steps = sliderWheelNotches(*event, wheelRemainder_);
        // Each notch is a complete edit of its own, starting from the value the one before left in
        // the row.
        for (int i = 0; i < std::abs(steps); ++i)
            row_->adjustValue(steps > 0 ? 1 : -1);
        event->accept();
    }
    void resizeEvent(QResizeEvent*) override {
        // The track is in no layout and is placed by hand in the top 36 of the 60 pixels; the
        // bubble uses the band below.
        row_->track().setGeometry(0, 0, width(), WorkspaceSliderControl::kHeight);
    }
    void paintEvent(QPaintEvent*) override;

private:
    void forwardToTrack(QKeyEvent* event) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers());
        QCoreApplication::sendEvent(&row_->track(), &copy);
    }

    // The row is this widget's parent and owns it, so the pointer stays valid for the area's
    // working life.
    WorkspaceInspectorSlider* row_;
    int wheelRemainder_ = 0;
    bool reclaimsFocus_ = false;
};

void WorkspaceInspectorSliderArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The keyboard focus rings the track's band.
    paintFocusRing(painter, *this, QRectF(0, 0, width(), WorkspaceSliderControl::kHeight),
                   WorkspaceSliderControl::kHeight / 2.0);
    const qreal shown = row_->bubble_->value();
    // Disabling the row does not start the fade-out, so a bubble that is still up is left out
    // here.
    if (shown <= 0 || !isEnabled())
        return;
    painter.setOpacity(shown);
    const QFont font = Typography::font(11);
    const QString text = row_->formattedValue();
    // Text 40 wide gives a bubble of 52; text 20 wide gives the minimum of 36.
    const double width = std::max(QFontMetricsF(font).horizontalAdvance(text) + 12, 36.0);
    // At a height of 22 the bubble spans 36 to 58, directly under the track's band.
    const QPointF centre(row_->bubbleCentreX(), 47);
    const double scale = 0.94 + 0.06 * shown;
    // Moving the origin to the centre first makes the bubble grow about its own middle. Half
    // shown, it is drawn at 0.97 of its size.
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF bubble(-width / 2, -11, width, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::black, 0.26 * 0.5));
    // The shadow is 1 larger on each side and 2 lower than the bubble, and is drawn first so that
    // it shows only round the edges.
    painter.drawRoundedRect(bubble.translated(0, 2).adjusted(-1, -1, 1, 1), 7, 7);
    painter.setBrush(Palette::elevatedPanel());
    painter.setPen(QPen(withOpacity(Palette::separator(), 0.34), 0.5));
    // The outline is 0.5 wide and centred on its path, so an inset of 0.25 keeps it inside the
    // bubble.
    painter.drawRoundedRect(bubble.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    painter.setPen(Palette::textPrimary());
    QFont digits = font;
    painter.setFont(digits);
    painter.drawText(bubble, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// options_ is declared before value_, so it is already filled when value_ takes its lower bound.
WorkspaceInspectorSlider::WorkspaceInspectorSlider(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), value_(options_.lower) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop);
    bubble_ = new InteractionAnimation(0, this);
    area_ = new WorkspaceInspectorSliderArea(this);
    track_ = new WorkspaceSliderControl(area_);
    // The track works in fractions whatever the row's range is; setValue and trackMoved convert
    // between the two.
    track_->setRange(0, 1);
    layout->addWidget(area_, 1, Qt::AlignTop);
    if (options_.hasReset) {
        reset_ = new WorkspaceInspectorResetButton(options_.usesTextReset, this);
        layout->addWidget(reset_, 0, Qt::AlignTop);
        connect(reset_, &QAbstractButton::clicked, this, [this] {
            endDragIfNeeded();
            Q_EMIT resetRequested();
        });
    }
    connect(track_, &WorkspaceSliderControl::editingChanged, this,
            &WorkspaceInspectorSlider::trackEditingChanged);
    connect(track_, &WorkspaceSliderControl::valueMoved, this,
            &WorkspaceInspectorSlider::trackMoved);
    connect(bubble_, &InteractionAnimation::valueChanged, area_, qOverload<>(&QWidget::update));
    Localization::shared().track(
        this, [this] { area_->setAccessibleName(localized(options_.labelKey)); });
}

WorkspaceInspectorSlider::~WorkspaceInspectorSlider() = default;

// Keeps the caller's number unclamped, while the track gets its fraction: 30 in a range of 20 to
// 60 puts the knob at 0.25.
void WorkspaceInspectorSlider::setValue(double value) {
    const bool changed = value != value_;
    value_ = value;
    track_->setValue(WorkspaceSliderMath::fraction(value, options_.lower, options_.upper));
    area_->update();
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(area_, value_);
        QAccessible::updateAccessibility(&event);
    }
}

void WorkspaceInspectorSlider::setFormattedValue(const QString& text) {
    if (text == formattedValue_)
        return;
    formattedValue_ = text;
    area_->update();
}

void WorkspaceInspectorSlider::setResetDisabled(bool disabled) {
    if (reset_)
        reset_->setDisabled(disabled);
}

void WorkspaceInspectorSlider::setRange(double lower, double upper, std::optional<double> step) {
    options_.lower = lower;
    options_.upper = upper;
    options_.step = step;
    // The same value lies elsewhere in the new range: 5 is at 0.5 of 0 to 10 but at 0.25 of 0 to
    // 20. It is neither clamped nor reported as an edit.
    setValue(value_);
}

bool WorkspaceInspectorSlider::showsBubble() const {
    return (isHovering_ || isDragging_) && isEnabled();
}

double WorkspaceInspectorSlider::bubbleCentreX() const {
    return WorkspaceSliderMath::bubbleCentre(
        area_->width(), WorkspaceSliderMath::fraction(value_, options_.lower, options_.upper));
}

void WorkspaceInspectorSlider::adjustValue(int direction) {
    if (!isEnabled())
        return;
    const double step = WorkspaceSliderMath::keyStep(options_.step, options_.lower, options_.upper);
    // A value off the grid can move by less than a step: from 0.3 with a step of 0.25, going up
    // gives 0.55, which snaps to 0.5.
    const double candidate = WorkspaceSliderMath::snapped(value_ + direction * step, options_.lower,
                                                          options_.upper, options_.step);
    if (candidate == value_)
        return;
    Q_EMIT editingChanged(true);
    // Set before valueEdited goes out, so an owner that answers with another value has the last
    // word.
    setValue(candidate);
    Q_EMIT valueEdited(candidate);
    Q_EMIT editingChanged(false);
}

void WorkspaceInspectorSlider::editTo(double target) {
    // An edit during a drag would announce its end while the drag is still running, and a NaN
    // would pass through the clamping.
    if (!isEnabled() || isDragging_ || !std::isfinite(target))
        return;
    const double candidate =
        WorkspaceSliderMath::snapped(target, options_.lower, options_.upper, options_.step);
    if (candidate == value_)
        return;
    Q_EMIT editingChanged(true);
    setValue(candidate);
    Q_EMIT valueEdited(candidate);
    Q_EMIT editingChanged(false);
}

void WorkspaceInspectorSlider::trackEditingChanged(bool editing) {
    if (!isEnabled())
        return;
    if (editing) {
        if (isDragging_)
            return;
        // The track refuses the focus, so the area takes it and the arrows and the wheel work
        // right after the click.
        area_->setFocus(Qt::MouseFocusReason);
        isDragging_ = true;
        bubble_->animateTo(showsBubble() ? 1 : 0);
        Q_EMIT editingChanged(true);
        return;
    }
    // The reset button may have closed the edit already; the track's own end of the drag then
    // arrives here and is dropped.
    if (!isDragging_)
        return;
    // showsBubble() reads this flag, so it changes before the animation target is chosen. A row
    // still under the pointer keeps its bubble.
    isDragging_ = false;
    bubble_->animateTo(showsBubble() ? 1 : 0);
    Q_EMIT editingChanged(false);
}

void WorkspaceInspectorSlider::trackMoved(double normalized) {
    if (!isEnabled())
        return;
    const double n = std::clamp(normalized, 0.0, 1.0);
    const double raw = options_.lower + n * (options_.upper - options_.lower);
    const double v =
        WorkspaceSliderMath::snapped(raw, options_.lower, options_.upper, options_.step);
    // Sends the snapped value back to the track: in 20 to 60 with a step of 5, a move to 0.3 is
    // 32, snaps to 30 and puts the knob at 0.25. valueEdited follows even when the snapped value
    // is unchanged.
    setValue(v);
    Q_EMIT valueEdited(v);
}

void WorkspaceInspectorSlider::setHovering(bool hovering) {
    isHovering_ = hovering;
    bubble_->animateTo(showsBubble() ? 1 : 0);
}

void WorkspaceInspectorSlider::endDragIfNeeded() {
    if (!isDragging_)
        return;
    isDragging_ = false;
    bubble_->animateTo(showsBubble() ? 1 : 0);
    Q_EMIT editingChanged(false);
}

}  // namespace mirel::widgets

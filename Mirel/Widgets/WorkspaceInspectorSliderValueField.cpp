/*
 * Puts a title above an inspector slider and turns the slider's writes into edit sessions made of
 * begin, preview and commit callbacks. A slider write is mapped from a logarithmic position where
 * needed, snapped and previewed; value_ itself changes only through setValue, which the owner
 * calls. After each preview the slider is set again from value_, so a refused value springs back.
 * At most one slider session is open at a time, and the end of the edit, a reset or hiding the
 * field commits it.
 */
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

namespace mirel::widgets {

WorkspaceInspectorSliderValueField::WorkspaceInspectorSliderValueField(
    Options options, WorkspaceInspectorEditSessionCallbacks callbacks, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), callbacks_(std::move(callbacks)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    header_ = new WorkspaceInspectorTitleDescription(
        options_.labelKey, options_.descriptionKey.value_or(options_.helpKey), {},
        Typography::font(14), Palette::textPrimary(), this);
    layout->addWidget(header_);

    WorkspaceInspectorSlider::Options sliderOptions;
    // With logarithmic mapping the slider works in positions from 0 to 1 and gets no step, because
    // equal steps in value are not equal distances on the track. snapped() applies sliderStep to
    // the value afterwards.
    if (usesLogarithmicMapping()) {
        sliderOptions.lower = 0;
        sliderOptions.upper = 1;
    } else {
        sliderOptions.lower = options_.lower;
        sliderOptions.upper = options_.upper;
        // A logarithmic scale whose lower bound is not positive runs linearly but still gives the
        // slider no step; its writes are snapped in sliderWrote all the same.
        if (!options_.usesLogarithmicScale && options_.sliderStep > 0 &&
            std::isfinite(options_.sliderStep))
            sliderOptions.step = options_.sliderStep;
    }
    sliderOptions.labelKey = options_.labelKey;
    sliderOptions.hasReset = options_.resetValue.has_value();
    slider_ = new WorkspaceInspectorSlider(sliderOptions, this);
    layout->addWidget(slider_);

    connect(slider_, &WorkspaceInspectorSlider::valueEdited, this,
            &WorkspaceInspectorSliderValueField::sliderWrote);
    connect(slider_, &WorkspaceInspectorSlider::editingChanged, this,
            &WorkspaceInspectorSliderValueField::sliderEditingChanged);
    connect(slider_, &WorkspaceInspectorSlider::resetRequested, this,
            &WorkspaceInspectorSliderValueField::reset);
    Localization::shared().track(this, [this] {
        setAccessibleDescription(localized(options_.helpKey));
        updateSlider();
    });
    updateSlider();
}

WorkspaceInspectorSliderValueField::~WorkspaceInspectorSliderValueField() = default;

// The logarithm of zero or a negative number is not finite, so such a range falls back to the
// linear mapping.
bool WorkspaceInspectorSliderValueField::usesLogarithmicMapping() const {
    return options_.usesLogarithmicScale && options_.lower > 0;
}

double WorkspaceInspectorSliderValueField::sliderPosition(double value) const {
    const double lo = std::log(options_.lower);
    const double hi = std::log(options_.upper);
    // Equal bounds would divide by zero, and reversed ones would break std::clamp below.
    if (!(hi > lo))
        return 0;
    // In a range of 1 to 100 the value 10 sits at 0.5; valueForSliderPosition turns 0.5 back into
    // 10.
    return (std::log(std::clamp(value, options_.lower, options_.upper)) - lo) / (hi - lo);
}

double WorkspaceInspectorSliderValueField::valueForSliderPosition(double position) const {
    const double lo = std::log(options_.lower);
    const double hi = std::log(options_.upper);
    return std::exp(lo + position * (hi - lo));
}

double WorkspaceInspectorSliderValueField::snapped(double value) const {
    const double lo = options_.lower;
    const double hi = options_.upper;
    const double step = options_.sliderStep;
    if (step > 0 && std::isfinite(step))
        return std::clamp(lo + step * std::round((value - lo) / step), lo, hi);
    return std::clamp(value, lo, hi);
}

bool WorkspaceInspectorSliderValueField::isResetDisabled() const {
    if (!options_.resetValue)
        return true;
    const double reset = *options_.resetValue;
    // The tolerance grows with the reset value, 5e-6 for 5 and 1e-6 for 0, so rounding errors do
    // not leave the button enabled on a value that is already reset.
    return std::abs(value_ - reset) <= std::max(1e-6, std::abs(reset) * 1e-6);
}

QString WorkspaceInspectorSliderValueField::formattedValue() const {
    return WorkspaceInspectorNumberFormat{options_.minimumFractionDigits,
                                          options_.maximumFractionDigits, std::nullopt}
        .format(value_);
}

void WorkspaceInspectorSliderValueField::setValue(double value) {
    value_ = value;
    updateSlider();
}

void WorkspaceInspectorSliderValueField::updateSlider() {
    slider_->setValue(usesLogarithmicMapping() ? sliderPosition(value_) : value_);
    slider_->setFormattedValue(formattedValue());
    slider_->setResetDisabled(isResetDisabled());
}

void WorkspaceInspectorSliderValueField::sliderWrote(double sliderValue) {
    const double value =
        snapped(usesLogarithmicMapping() ? valueForSliderPosition(sliderValue) : sliderValue);
    // A write that arrives with no session open starts its own, so preview has a session to work
    // on.
    if (!session_)
        session_ = callbacks_.begin();
    callbacks_.preview(std::clamp(value, options_.lower, options_.upper), &*session_);
    // The slider shows the owner's value, which the preview may have refused.
    updateSlider();
}

void WorkspaceInspectorSliderValueField::sliderEditingChanged(bool editing) {
    if (editing) {
        if (!session_)
            session_ = callbacks_.begin();
        return;
    }
    finishSliderEdit();
}

void WorkspaceInspectorSliderValueField::finishSliderEdit() {
    // The end of an edit, a reset and hiding can all lead here for the same edit; the first one
    // commits and the others find nothing.
    if (!session_)
        return;
    const std::any session = std::move(*session_);
    // Emptied before the callback runs, so a commit that hides the field or ends the edit again
    // cannot commit twice.
    session_.reset();
    callbacks_.commit(&session);
}

void WorkspaceInspectorSliderValueField::reset() {
    if (!options_.resetValue || isResetDisabled())
        return;
    // Closes a slider edit still open, so the reset becomes a session of its own.
    finishSliderEdit();
    const std::any session = callbacks_.begin();
    // The reset value goes out exactly as configured, without snapping to the grid.
    callbacks_.preview(*options_.resetValue, &session);
    callbacks_.commit(&session);
}

void WorkspaceInspectorSliderValueField::hideEvent(QHideEvent* event) {
    // An edit cut short by hiding is committed with what was previewed so far, not left open.
    finishSliderEdit();
    QWidget::hideEvent(event);
}

}  // namespace mirel::widgets

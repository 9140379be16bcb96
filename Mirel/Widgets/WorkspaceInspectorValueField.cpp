#include "Mirel/Widgets/WorkspaceInspectorValueField.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/LineEditText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceRelativeValueScrubber.h"

namespace mirel::widgets {

namespace {

// The focus taken from the box by no act of the person's: a gate or a section holding the keys
// while a save runs (which hold it with no reason), another window, a popup.
bool takenByNoActOfThePerson(Qt::FocusReason reason) {
    return reason == Qt::NoFocusReason || reason == Qt::ActiveWindowFocusReason ||
           reason == Qt::PopupFocusReason;
}

}  // namespace

WorkspaceInspectorValueField::WorkspaceInspectorValueField(
    Options options, WorkspaceInspectorEditSessionCallbacks callbacks, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), callbacks_(std::move(callbacks)) {
    installWidgetsAccessibility();
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    box_ = new QLineEdit(this);
    box_->setAlignment(Qt::AlignCenter);
    box_->setFont(Typography::font(12, QFont::Medium));
    box_->setFixedHeight(30);
    box_->setFrame(false);
    box_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 0.5px solid %2; border-radius: 7px;"
                       " padding: 0 6px; color: %3; }")
            .arg(withOpacity(Palette::control(), 0.78).name(QColor::HexArgb),
                 withOpacity(Palette::separator(), 0.42).name(QColor::HexArgb),
                 Palette::textPrimary().name(QColor::HexArgb)));
    box_->installEventFilter(this);
    layout->addWidget(box_);

    scrubber_ = new WorkspaceRelativeValueScrubber(this);
    layout->addWidget(scrubber_);

    if (options_.showsLabel) {
        caption_ = new QLabel(this);
        caption_->setFont(Typography::font(10, QFont::Medium));
        caption_->setAlignment(Qt::AlignHCenter);
        QPalette palette = caption_->palette();
        palette.setColor(QPalette::WindowText, Palette::textSecondary());
        caption_->setPalette(palette);
        caption_->setContentsMargins(0, 2, 0, 0);
        layout->addWidget(caption_);
    }

    connect(box_, &QLineEdit::textEdited, this, &WorkspaceInspectorValueField::textEdited);
    connect(scrubber_, &WorkspaceRelativeValueScrubber::dragChanged, this,
            [this](QSizeF t) { updateDrag(t.width()); });
    connect(scrubber_, &WorkspaceRelativeValueScrubber::dragEnded, this,
            [this](QSizeF t) { endDrag(t.width()); });
    connect(scrubber_, &WorkspaceRelativeValueScrubber::dragCancelled, this,
            &WorkspaceInspectorValueField::cancelDrag);

    Localization::shared().track(this, [this] {
        const QString label = localized(options_.labelKey);
        if (caption_)
            caption_->setText(label);
        setAccessibleName(label);
        setAccessibleDescription(localized(options_.helpKey));
        // The text box takes the focus, and is what a screen reader announces then.
        box_->setAccessibleName(label);
        scrubber_->setHelp(localized(options_.helpKey));
    });
    showValue();
    updateScrubber();
}

WorkspaceInspectorValueField::~WorkspaceInspectorValueField() = default;

WorkspaceInspectorNumberFormat WorkspaceInspectorValueField::numberFormat() const {
    return {options_.minimumFractionDigits, options_.maximumFractionDigits, std::nullopt};
}

QString WorkspaceInspectorValueField::text() const {
    return box_->text();
}

double WorkspaceInspectorValueField::dragSensitivity(std::optional<double> override, double lower,
                                                     double upper) {
    if (override)
        return *override;
    const double span = upper - lower;
    if (span <= 2)
        return 0.01;
    if (span <= 200)
        return 0.1;
    return 0.25;
}

double WorkspaceInspectorValueField::dragSensitivity() const {
    return dragSensitivity(options_.dragSensitivityOverride, options_.lower, options_.upper);
}

double WorkspaceInspectorValueField::clamped(double value) const {
    return std::min(std::max(value, options_.lower), options_.upper);
}

double WorkspaceInspectorValueField::scrubbedValue(double translationWidth) const {
    return clamped(dragBaseline_.value_or(value_) +
                   translationWidth * dragSensitivity() * kDragGain);
}

void WorkspaceInspectorValueField::setValue(double value) {
    // Only a change refreshes the box (an owner may repeat the value it shows).
    if (value == value_ && !box_->text().isEmpty())
        return;
    value_ = value;
    // Outside updates refresh the box, but never over a draft (focused or kept while the focus is
    // away), nor under the cursor of a focused box (typing there would join the new text into a
    // value nobody typed). A focused box whose whole text is selected takes the new text
    // selected: typing replaces it.
    if (hasEdited_)
        return;
    if (!box_->hasFocus() || (box_->hasSelectedText() && box_->selectedText() == box_->text()))
        showValue();
}

void WorkspaceInspectorValueField::takeOverDraft(const QString& text) {
    endTextSessionUnchanged();
    typedSession_.reset();
    hasEdited_ = true;
    box_->setText(text);
}

void WorkspaceInspectorValueField::showOwnChange() {
    // A drag or a step of the person's own shows in the box as it goes, text not being typed.
    if (!hasEdited_)
        showValue();
}

void WorkspaceInspectorValueField::showValue() {
    showTextKeepingSelection(*box_, numberFormat().format(value_));
}

bool WorkspaceInspectorValueField::showsScrubber() const {
    return isHovering_ || box_->hasFocus() || dragBaseline_.has_value();
}

void WorkspaceInspectorValueField::updateScrubber() {
    scrubber_->setStripVisible(showsScrubber());
    scrubber_->setDragging(dragBaseline_.has_value());
}

void WorkspaceInspectorValueField::enterEvent(QEnterEvent* event) {
    isHovering_ = true;
    updateScrubber();
    QWidget::enterEvent(event);
}

void WorkspaceInspectorValueField::leaveEvent(QEvent* event) {
    isHovering_ = false;
    updateScrubber();
    QWidget::leaveEvent(event);
}

void WorkspaceInspectorValueField::textEdited(const QString& text) {
    if (!box_->hasFocus() || text == numberFormat().format(value_))
        return;
    if (!hasEdited_) {
        // Marked first: beginning the session may make the owner show its value again, which
        // must not replace the text being typed.
        hasEdited_ = true;
        textSession_ = callbacks_.begin();
    }
}

void WorkspaceInspectorValueField::commitText() {
    if (hasEdited_) {
        const std::optional<double> parsed = numberFormat().parse(box_->text());
        if (!parsed) {
            hasEdited_ = false;
            typedSession_.reset();
            endTextSessionUnchanged();
            showValue();
        } else {
            const double v = clamped(*parsed);
            box_->setText(numberFormat().format(v));
            // A draft kept while the focus was away ended its session then; it saves in a new
            // one, only if that edits what the draft was typed for (the owner's target may have
            // changed meanwhile: another keyframe, the clip removed): otherwise it is dropped.
            if (!textSession_) {
                textSession_ = callbacks_.begin();
                if (typedSession_ && callbacks_.sameTarget &&
                    !callbacks_.sameTarget(*typedSession_, *textSession_)) {
                    revertText();
                    return;
                }
            }
            typedSession_.reset();
            const std::optional<std::any> session = std::move(textSession_);
            textSession_.reset();
            hasEdited_ = false;
            callbacks_.preview(v, session ? &*session : nullptr);
            callbacks_.commit(session ? &*session : nullptr);
        }
    } else {
        showValue();
    }
    textSession_.reset();
    typedSession_.reset();
}

void WorkspaceInspectorValueField::revertText() {
    hasEdited_ = false;
    typedSession_.reset();
    endTextSessionUnchanged();
    showValue();
}

void WorkspaceInspectorValueField::endTextSessionUnchanged() {
    // The owner's session is committed with nothing previewed, so it stores nothing: left open,
    // it would stand for an edit still under way (and hold the history back) until the next edit.
    if (!textSession_)
        return;
    const std::any session = std::move(*textSession_);
    textSession_.reset();
    callbacks_.commit(&session);
}

bool WorkspaceInspectorValueField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        switch (event->type()) {
            case QEvent::FocusIn:
                // A draft kept while the focus was away is still the person's to go on with.
                if (!hasEdited_)
                    textSession_.reset();
                // The focus given back (by a gate, or once a disabling save ends) finds the text
                // wholly selected as the person left it, the next keys replacing it.
                if (selectsWholeTextOnReturn_ &&
                    static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                    box_->selectAll();
                selectsWholeTextOnReturn_ = false;
                focusEntered_ = true;
                updateScrubber();
                break;
            case QEvent::FocusOut: {
                // A focus that left before it came in was taken in the middle of its move here
                // (the save of the field left by Tab disabling this one): it was coming by key.
                const bool wholeSelected = !focusEntered_ || (box_->hasSelectedText() &&
                                                              box_->selectedText() == box_->text());
                focusEntered_ = false;
                selectsWholeTextOnReturn_ = false;
                // The person moving on (Tab, a click elsewhere, another row chosen) confirms
                // the draft; a box disabled by another save keeps it, as does a focus taken by
                // no act of the person's or by the box being hidden under them (its section
                // rebuilt or put away: the focus moves on with a Tab reason then).
                if (!takenByNoActOfThePerson(static_cast<QFocusEvent*>(event)->reason()) &&
                    box_->isEnabled() && box_->isVisible()) {
                    commitText();
                } else if (hasEdited_) {
                    selectsWholeTextOnReturn_ = wholeSelected;
                    // The focus taken by no act of the person's (a gate holding the keys, another
                    // save disabling the box, another window or a popup): the typed text stays
                    // as it is, unsaved, and its session ends storing nothing meanwhile (kept to
                    // tell what the draft was typed for).
                    if (textSession_ && !typedSession_)
                        typedSession_ = *textSession_;
                    endTextSessionUnchanged();
                } else {
                    selectsWholeTextOnReturn_ = wholeSelected;
                    showValue();
                }
                updateScrubber();
                break;
            }
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    // The edit ends, the focus stays: the next Tab goes on from this field, and
                    // the next typing replaces the committed value.
                    commitText();
                    box_->selectAll();
                    return true;
                }
                if (key->key() == Qt::Key_Escape && hasEdited_) {
                    revertText();
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceInspectorValueField::updateDrag(double translationWidth) {
    if (!dragBaseline_) {
        dragSession_ = callbacks_.begin();
        dragBaseline_ = callbacks_.valueAtStart(*dragSession_);
        updateScrubber();
    }
    if (dragSession_)
        callbacks_.preview(scrubbedValue(translationWidth), &*dragSession_);
    showOwnChange();
}

void WorkspaceInspectorValueField::endDrag(double translationWidth) {
    if (!dragSession_)
        return;
    const std::any session = std::move(*dragSession_);
    callbacks_.preview(scrubbedValue(translationWidth), &session);
    dragBaseline_.reset();
    dragSession_.reset();
    updateScrubber();
    callbacks_.commit(&session);
    showOwnChange();
}

void WorkspaceInspectorValueField::cancelDrag() {
    if (!dragSession_)
        return;
    // The start value again, committed: the session then stores nothing.
    const std::any session = std::move(*dragSession_);
    const double start = *dragBaseline_;
    dragBaseline_.reset();
    dragSession_.reset();
    updateScrubber();
    callbacks_.preview(start, &session);
    if (onDragCancelled_)
        onDragCancelled_(&session);
    else
        callbacks_.commit(&session);
    showOwnChange();
}

QString WorkspaceInspectorValueField::accessibleValueText() const {
    return numberFormat().format(value_);
}

void WorkspaceInspectorValueField::accessibleAdjust(int direction) {
    if (direction != 1 && direction != -1)
        return;
    const std::any session = callbacks_.begin();
    const double v = clamped(callbacks_.valueAtStart(session) +
                             direction * options_.accessibilityStepFactor * dragSensitivity());
    callbacks_.preview(v, &session);
    callbacks_.commit(&session);
    showOwnChange();
}

std::optional<AccessibleAdjustable::NumericValue>
WorkspaceInspectorValueField::accessibleNumericValue() const {
    return NumericValue{value_, options_.lower, std::max(options_.lower, options_.upper),
                        options_.accessibilityStepFactor * dragSensitivity()};
}

void WorkspaceInspectorValueField::accessibleSetNumericValue(double value) {
    if (!std::isfinite(value))
        return;
    const std::any session = callbacks_.begin();
    callbacks_.preview(clamped(value), &session);
    callbacks_.commit(&session);
    showOwnChange();
}

}  // namespace mirel::widgets

#include "Mirel/Workspace/Background/WorkspaceSkyParameterControl.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Mirel/Widgets/LineEditText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

namespace mirel::workspace {

WorkspaceSkyParameterControl::WorkspaceSkyParameterControl(Options options, double value,
                                                           Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      callbacks_(std::move(callbacks)),
      value_(value) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(18);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(new widgets::WorkspaceInspectorTitleDescription(
                            options_.label, options_.description, {}, widgets::Typography::font(13),
                            widgets::Palette::textPrimary(), this),
                        1, Qt::AlignTop);
    field_ = new QLineEdit(this);
    field_->setFixedWidth(72);
    field_->setFixedHeight(28);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFont(widgets::Typography::font(13));
    field_->setTextMargins(4, 0, 4, 0);
    // A rounded, bordered field on the control fill, outlined in the selection colour while
    // focused.
    QColor fill = widgets::Palette::control();
    fill.setAlphaF(0.96F);
    QColor border = widgets::Palette::separator();
    border.setAlphaF(0.6F);
    QColor focusBorder = widgets::Palette::workspaceSelectionBorder();
    focusBorder.setAlphaF(0.52F);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 6px; border: "
                                         "1px solid %2; color: %3; }"
                                         "QLineEdit:focus { border: 1px solid %4; }")
                              .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                   widgets::Palette::textPrimary().name(),
                                   focusBorder.name(QColor::HexArgb)));
    field_->installEventFilter(this);
    widgets::Localization::shared().track(field_, [this] {
        const QString title = widgets::localized(options_.label);
        const QString help = widgets::localized(options_.description);
        setAccessibleDescription(help);
        field_->setPlaceholderText(title);
        field_->setAccessibleName(title);
        field_->setAccessibleDescription(help);
    });
    connect(field_, &QLineEdit::textEdited, this, &WorkspaceSkyParameterControl::previewTypedText);
    connect(field_, &QLineEdit::returnPressed, this, [this] { field_->clearFocus(); });
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        commitTypedText();
        updateViews();
    });
    titleRow->addWidget(field_, 0, Qt::AlignTop);
    layout->addLayout(titleRow);
    widgets::WorkspaceInspectorSlider::Options sliderOptions;
    sliderOptions.lower = options_.lower;
    sliderOptions.upper = options_.upper;
    sliderOptions.step = options_.step;
    sliderOptions.labelKey = options_.label;
    sliderOptions.hasReset = true;
    slider_ = new widgets::WorkspaceInspectorSlider(sliderOptions, this);
    connect(slider_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            [this](bool editing) {
                if (editing && callbacks_.onInteractionBegan)
                    callbacks_.onInteractionBegan();
                if (!editing && callbacks_.onInteractionEnded)
                    callbacks_.onInteractionEnded();
            });
    connect(slider_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            [this](double edited) { write(edited); });
    connect(slider_, &widgets::WorkspaceInspectorSlider::resetRequested, this, [this] { reset(); });
    layout->addWidget(slider_);
    updateViews();
}

double WorkspaceSkyParameterControl::clamped(double value) const {
    if (!(value > options_.lower))
        return options_.lower;
    return std::min(value, options_.upper);
}

QString WorkspaceSkyParameterControl::formattedValue(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 3);
    const QChar point = locale.decimalPoint().front();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

bool WorkspaceSkyParameterControl::isResetDisabled() const {
    const double tolerance = std::max(std::abs(options_.resetValue) * 1e-6, 1e-6);
    return std::abs(value_ - options_.resetValue) <= tolerance;
}

void WorkspaceSkyParameterControl::setValue(double value) {
    value_ = value;
    updateViews();
}

void WorkspaceSkyParameterControl::write(double value) {
    if (callbacks_.onPreview)
        callbacks_.onPreview(clamped(value));
}

void WorkspaceSkyParameterControl::reset() {
    if (isResetDisabled())
        return;
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(options_.resetValue);
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

void WorkspaceSkyParameterControl::updateViews() {
    slider_->setValue(clamped(value_));
    slider_->setFormattedValue(formattedValue(value_));
    slider_->setResetDisabled(isResetDisabled());
    // The field with the focus keeps the person's text from their first keystroke to its commit:
    // a value written from outside then would change what they type. Until they type, it shows
    // the value as it changes (a write adopted from another writer too), so that what they type
    // begins on the value the project holds, the base their typing saves from; a selection or a
    // cursor at the end stays where it was. A composition begun is typing already.
    if (field_->hasFocus() && (typingFrom_ || field_->isModified() || isComposing_))
        return;
    shownText_ = formattedValue(clamped(value_));
    const bool cursorAtEnd = field_->hasFocus() && !field_->hasSelectedText() &&
                             field_->cursorPosition() == field_->text().size();
    widgets::showTextKeepingSelection(*field_, shownText_);
    if (cursorAtEnd)
        field_->end(false);
    field_->setModified(false);
}

void WorkspaceSkyParameterControl::previewTypedText(const QString& text) {
    if (!field_->hasFocus())
        return;
    // Each keystroke shows what the text reads as, so the interaction carries the person's change
    // from its first keystroke: a write of this field adopted meanwhile meets it and is told at
    // the commit. Text that reads as no number shows the value the typing began on.
    if (!typingFrom_)
        typingFrom_ = value_;
    bool ok = false;
    const double typed = QLocale().toDouble(text, &ok);
    write(ok ? typed : *typingFrom_);
}

void WorkspaceSkyParameterControl::commitTypedText() {
    // Only text the person changed is written: the shown text is rounded and clamped, and the
    // value may have changed from outside since it was shown.
    const bool edited = field_->isModified() || field_->text() != shownText_;
    field_->setModified(false);
    const std::optional<double> typingFrom = std::exchange(typingFrom_, std::nullopt);
    if (!edited)
        return;
    bool ok = false;
    const double typed = QLocale().toDouble(field_->text(), &ok);
    if (ok)
        write(typed);
    else if (typingFrom)
        write(*typingFrom);  // The keystrokes' preview is taken back.
}

bool WorkspaceSkyParameterControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::InputMethod)
            isComposing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (event->type() == QEvent::FocusIn && callbacks_.onInteractionBegan)
            callbacks_.onInteractionBegan();
        if (event->type() == QEvent::FocusOut) {
            isComposing_ = false;
            commitTypedText();
            if (callbacks_.onInteractionEnded)
                callbacks_.onInteractionEnded();
            updateViews();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirel::workspace

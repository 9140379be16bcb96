/*
 * Draws the device action buttons and lays them out in two rows, one for adding and replacing, one
 * for duplicating and deleting. A button keeps its state in a few fields and two animations;
 * `look` turns state into colours, `paintedLook` blends them by hover progress, and `paintEvent`
 * adds the press effect. The rows pass clicks on as their own signals, and their `update` methods
 * push enabled, expanded and help state down to the buttons.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceActionRows.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

WorkspaceDeviceActionButton::WorkspaceDeviceActionButton(std::string titleKey,
                                                         std::string symbolName,
                                                         std::string helpKey, bool isDestructive,
                                                         QWidget* parent)
    : QAbstractButton(parent),
      titleKey_(std::move(titleKey)),
      symbolName_(std::move(symbolName)),
      helpKey_(std::move(helpKey)),
      isDestructive_(isDestructive) {
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(widgets::Typography::font(widgets::TextStyle::callout));
    hover_ = new widgets::InteractionAnimation(0, this);
    press_ = new widgets::InteractionAnimation(0, 100, widgets::Motion::easeOut(), this);
    // Each animation step only asks for a repaint; `paintEvent` then reads the current values.
    for (auto* animation : {hover_, press_})
        connect(animation, &widgets::InteractionAnimation::valueChanged, this,
                [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { press_->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { press_->animateTo(0); });
    // The constructor does not call `updateTexts` itself; the texts are looked up from the stored
    // keys through this callback, so the keys must already be set.
    widgets::Localization::shared().track(this, [this] { updateTexts(); });
}

// Looks both keys up again, so it serves a change of help key as well as a change of language. The
// accessible name and description follow the visible title and tooltip.
void WorkspaceDeviceActionButton::updateTexts() {
    setText(widgets::localized(titleKey_));
    setAccessibleName(text());
    setToolTip(widgets::localized(helpKey_));
    setAccessibleDescription(widgets::localized(helpKey_));
    update();
}

// Three states: no value is a plain button without a chevron, false is a closed one with the
// chevron down, true an open one with it up.
void WorkspaceDeviceActionButton::setExpanded(std::optional<bool> expanded) {
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    // Must come before `setChecked`, which does nothing on a button that is not checkable.
    setCheckable(expanded.has_value());
    setChecked(expanded.value_or(false));
    update();
}

void WorkspaceDeviceActionButton::setHelpKey(std::string helpKey) {
    if (helpKey_ == helpKey)
        return;
    helpKey_ = std::move(helpKey);
    updateTexts();
}

std::optional<std::string> WorkspaceDeviceActionButton::chevronSymbol() const {
    if (!expanded_)
        return std::nullopt;
    return *expanded_ ? "chevron.up" : "chevron.down";
}

// A pure function of the four flags, so the same rules give both ends of the hover blend. Disabled
// overrides the other colours, though an expanded button keeps its wider border even then.
WorkspaceDeviceActionButton::Look WorkspaceDeviceActionButton::look(bool enabled, bool destructive,
                                                                    bool expanded, bool hovered) {
    Look look;
    look.borderWidth = expanded ? 1 : 0.5;
    if (!enabled) {
        look.foreground = Palette::textDisabled();
        look.background = withOpacity(Palette::control(), 0.24);
        look.border = withOpacity(Qt::white, 0.025);
        return look;
    }
    if (destructive)
        look.foreground = withOpacity(Palette::destructive(), hovered ? 1.0 : 0.82);
    else if (expanded || hovered)
        look.foreground = Palette::workspaceAccentEmphasis();
    else
        look.foreground = Palette::textPrimary();
    // A destructive button shows its colour in the fill and border only under the pointer. At
    // rest, and not expanded, it has the ordinary 0.54 control fill, with just the foreground in
    // the destructive colour at 0.82.
    if (destructive && hovered)
        look.background = withOpacity(Palette::destructive(), 0.1);
    else if (expanded)
        look.background = withOpacity(Palette::workspaceAccent(), hovered ? 0.2 : 0.14);
    else
        look.background = withOpacity(Palette::control(), hovered ? 0.94 : 0.54);
    if (destructive && hovered)
        look.border = withOpacity(Palette::destructive(), 0.42);
    else if (expanded)
        look.border = withOpacity(Palette::workspaceSelectionBorder(), 0.78);
    else if (hovered)
        look.border = withOpacity(Palette::workspaceSelectionBorder(), 0.48);
    else
        look.border = withOpacity(Qt::white, 0.07);
    return look;
}

WorkspaceDeviceActionButton::Look WorkspaceDeviceActionButton::currentLook() const {
    // The look the state calls for, without the animation in between; `paintedLook` gives what is
    // on screen during a fade.
    return look(isEnabled(), isDestructive_, expanded_.value_or(false), isHovering_ && isEnabled());
}

WorkspaceDeviceActionButton::Look WorkspaceDeviceActionButton::paintedLook() const {
    const bool enabled = isEnabled();
    const bool expanded = expanded_.value_or(false);
    // A disabled button counts as not hovered, whatever the animation still holds.
    const qreal hover = enabled ? hover_->value() : 0;
    const Look plain = look(enabled, isDestructive_, expanded, false);
    // The two ends return early, so the blend below runs only for progress strictly between 0 and
    // 1 and cannot push a colour channel out of range.
    if (hover <= 0)
        return plain;
    const Look hovered = look(enabled, isDestructive_, expanded, true);
    if (hover >= 1)
        return hovered;
    // Blends channel by channel, alpha included. Halfway through, a plain button's fill opacity is
    // about 0.54 + (0.94 - 0.54) * 0.5 = 0.74.
    const auto mix = [hover](const QColor& from, const QColor& to) {
        const auto channel = [hover](float a, float b) { return a + (b - a) * float(hover); };
        QColor result;
        result.setRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                       channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
        return result;
    };
    // The border width can be taken from either end, because it depends on expansion and not on
    // hover.
    Look between = plain;
    between.foreground = mix(plain.foreground, hovered.foreground);
    between.background = mix(plain.background, hovered.background);
    between.border = mix(plain.border, hovered.border);
    return between;
}

qreal WorkspaceDeviceActionButton::pressProgress() const {
    return press_->value();
}

QSize WorkspaceDeviceActionButton::sizeHint() const {
    return {12 + 18 + 8 + fontMetrics().horizontalAdvance(text()) + 8 + 10 + 12, 40};
}

void WorkspaceDeviceActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look current = paintedLook();
    if (const qreal pressed = press_->value(); pressed > 0) {
        // Fully pressed gives a scale of 0.985 and an opacity of 0.78; half pressed gives 0.9925
        // and 0.89.
        const qreal scale = 1 - (1 - 0.985) * pressed;
        painter.setOpacity(1 - (1 - 0.78) * pressed);
        // Moving the origin to the centre and back makes the button shrink around its middle
        // instead of its top left corner. The transform stays on for everything drawn below, the
        // focus ring included.
        painter.translate(QRectF(rect()).center());
        painter.scale(scale, scale);
        painter.translate(-QRectF(rect()).center());
    }
    // The pen is centred on the path, so half its width would fall outside the widget; a border of
    // 1 moves the path in by 0.5.
    const qreal inset = current.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    painter.fillPath(shape, current.background);
    painter.setPen(QPen(current.border, current.borderWidth));
    painter.drawPath(shape);
    const QRect symbol(12, (height() - 18) / 2, 18, 18);
    widgets::Icons::icon(symbolName_, current.foreground)
        .paint(&painter, symbol.adjusted(2, 2, -2, -2));
    painter.setPen(current.foreground);
    painter.setFont(font());
    // `QRect::right()` is the last pixel inside the box, here 12 + 18 - 1 = 29, so adding 9 starts
    // the text at 38, a gap of 8 after the symbol box.
    const int textLeft = symbol.right() + 9;
    int textRight = width() - 12;
    // The chevron takes its room from the text. In a button 200 wide the text ends at 188 without
    // one; with one, the chevron starts at 176 and the text ends at 168.
    if (const auto chevron = chevronSymbol()) {
        const QColor colour = expanded_.value_or(false) ? Palette::workspaceAccentEmphasis()
                                                        : Palette::textSecondary();
        const QRect chevronRect(width() - 12 - 12, (height() - 12) / 2, 12, 12);
        widgets::Icons::icon(*chevron, colour).paint(&painter, chevronRect);
        textRight = chevronRect.left() - 8;
    }
    // Clamped so that a very narrow button gets an empty text area instead of a negative width.
    const QRect textRect(textLeft, 0, std::max(0, textRight - textLeft), height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    widgets::paintFocusRing(painter, *this, QRectF(rect()), 8);
}

void WorkspaceDeviceActionButton::enterEvent(QEnterEvent* event) {
    // Entering a disabled button starts no highlight.
    isHovering_ = isEnabled();
    hover_->animateTo(isHovering_ ? 1 : 0);
    update();
    QAbstractButton::enterEvent(event);
}

void WorkspaceDeviceActionButton::leaveEvent(QEvent* event) {
    isHovering_ = false;
    hover_->animateTo(0);
    update();
    QAbstractButton::leaveEvent(event);
}

void WorkspaceDeviceActionButton::changeEvent(QEvent* event) {
    // Jumps instead of fading, as the disabled look has no hover variant. Without the reset, a
    // button disabled under the pointer could come back highlighted after the pointer had left.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        isHovering_ = false;
        hover_->jumpTo(0);
    }
    QAbstractButton::changeEvent(event);
}

namespace {

// Installs the grid on `row`. Equal stretch keeps the columns the same width whatever the titles:
// a row 308 wide gives (308 - 8) / 2 = 150 to each.
QGridLayout* twoColumns(QWidget* row, QWidget* first, QWidget* second) {
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->addWidget(first, 0, 0);
    layout->addWidget(second, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return layout;
}

}  // namespace

WorkspaceDevicePrimaryActionRow::WorkspaceDevicePrimaryActionRow(QWidget* parent)
    : QWidget(parent) {
    add_ = new WorkspaceDeviceActionButton("workspace.device.add", "plus",
                                           "workspace.inspector.help.addDevice", false, this);
    replace_ =
        new WorkspaceDeviceActionButton("workspace.device.replace", "arrow.triangle.2.circlepath",
                                        "workspace.inspector.help.replaceDevice", false, this);
    twoColumns(this, add_, replace_);
    connect(add_, &QAbstractButton::clicked, this, &WorkspaceDevicePrimaryActionRow::addClicked);
    connect(replace_, &QAbstractButton::clicked, this,
            &WorkspaceDevicePrimaryActionRow::replaceClicked);
}

void WorkspaceDevicePrimaryActionRow::update(
    bool canAdd, bool canReplace, std::optional<WorkspaceDeviceLibraryIntent> activeLibraryIntent) {
    // An absent intent equals neither value, so both buttons are then closed; they still get false
    // rather than no value, which keeps their chevrons.
    const bool addOpen = activeLibraryIntent == WorkspaceDeviceLibraryIntent::add;
    const bool replaceOpen = activeLibraryIntent == WorkspaceDeviceLibraryIntent::replace;
    // The button of the open library stays enabled even when its action is not available, so with
    // `canAdd` false and the intent `add` it still takes clicks and shows the expanded look.
    add_->setEnabled(canAdd || addOpen);
    add_->setExpanded(addOpen);
    replace_->setEnabled(canReplace || replaceOpen);
    replace_->setExpanded(replaceOpen);
}

WorkspaceDeviceMaintenanceActionRow::WorkspaceDeviceMaintenanceActionRow(QWidget* parent)
    : QWidget(parent) {
    duplicate_ =
        new WorkspaceDeviceActionButton("workspace.device.duplicate", "plus.square.on.square",
                                        "workspace.inspector.help.duplicateDevice", false, this);
    delete_ = new WorkspaceDeviceActionButton("workspace.device.delete", "trash",
                                              "workspace.inspector.help.deleteDevice", true, this);
    // Neither button here is ever given an expanded state, so they carry no chevron.
    twoColumns(this, duplicate_, delete_);
    connect(duplicate_, &QAbstractButton::clicked, this,
            &WorkspaceDeviceMaintenanceActionRow::duplicateClicked);
    connect(delete_, &QAbstractButton::clicked, this,
            &WorkspaceDeviceMaintenanceActionRow::removeClicked);
}

void WorkspaceDeviceMaintenanceActionRow::update(bool canDuplicate, bool canRemove,
                                                 int deviceCount) {
    duplicate_->setEnabled(canDuplicate);
    delete_->setEnabled(canRemove);
    // The count picks only the explanation: with one device the tooltip is the minimum text, with
    // two the usual one. Whether the button is enabled rests on `canRemove` alone, so the caller
    // must keep the two in step.
    delete_->setHelpKey(deviceCount < 2 ? "workspace.inspector.help.deleteDeviceMinimum"
                                        : "workspace.inspector.help.deleteDevice");
}

}  // namespace mirel::workspace

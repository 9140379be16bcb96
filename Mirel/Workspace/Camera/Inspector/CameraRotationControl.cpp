/*
 * Shows the rotation step and offers a pair of buttons for each of yaw, pitch and roll, plus a
 * reset. It does not rotate anything itself: each click goes through apply, which hands the
 * command to the onSelect callback given by the owner. If a text field has the focus, apply first
 * makes it give that up and sends the command on a later turn of the event loop, so typed text is
 * stored before the camera turns. The buttons are collected in buttons_ while the rows are built,
 * so the order of the axisRow calls matters.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraRotationControl.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"

namespace mirel::workspace {

using scene::SceneCameraRotationCommand;
using widgets::localized;

namespace {

// Name of the dynamic property that holds a button's command as an int, so a button can be
// identified by its command instead of by its translated text.
constexpr const char* kCommandProperty = "rotationCommand";

// Recognises line edits, text edits and spin boxes, including subclasses, as widgets that may hold
// uncommitted typing. A null widget gives false, as qobject_cast passes null through.
bool takesTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

CameraRotationControl::CameraRotationControl(OnSelect onSelect, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* stepRow = new QWidget(this);
    auto* stepLayout = new QHBoxLayout(stepRow);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->setSpacing(8);
    auto* title = new QLabel(stepRow);
    widgets::markAccessibleHeading(title);
    title->setFont(widgets::Typography::inspectorGroupTitle());
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg(widgets::Palette::textPrimary().name(QColor::HexArgb)));
    step_ = new QLabel(stepRow);
    QFont stepFont = widgets::Typography::font(11, QFont::Medium);
    stepFont.setStyleHint(QFont::Monospace);
    step_->setFont(stepFont);
    step_->setStyleSheet(
        QStringLiteral("color: %1;").arg(widgets::Palette::textSecondary().name(QColor::HexArgb)));
    stepLayout->addWidget(title);
    stepLayout->addStretch(1);
    stepLayout->addWidget(step_);
    column->addWidget(stepRow);
    // Created with empty text; the tracked callback at the end of the constructor fills it in.
    auto* stepHelp = widgets::WorkspaceImmediateHelp::whileHovered(stepRow, {});

    auto* group = new widgets::WorkspaceInspectorChildGroup(this);
    group->contentLayout()->setSpacing(8);
    // Each axisRow call appends its two buttons to buttons_, negative command first, so the calls
    // are made in the order the rows appear.
    group->addWidget(axisRow("workspace.camera.yaw", SceneCameraRotationCommand::yawLeft,
                             "arrow.left", "workspace.camera.yawLeft",
                             SceneCameraRotationCommand::yawRight, "arrow.right",
                             "workspace.camera.yawRight"));
    group->addWidget(axisRow("workspace.camera.pitch", SceneCameraRotationCommand::pitchDown,
                             "arrow.down", "workspace.camera.pitchDown",
                             SceneCameraRotationCommand::pitchUp, "arrow.up",
                             "workspace.camera.pitchUp"));
    group->addWidget(axisRow("workspace.camera.roll", SceneCameraRotationCommand::rollLeft,
                             "arrow.counterclockwise", "workspace.camera.rollLeft",
                             SceneCameraRotationCommand::rollRight, "arrow.clockwise",
                             "workspace.camera.rollRight"));

    auto* reset = new widgets::WorkspaceInspectorHeaderActionButton(group);
    reset->setFont(widgets::Typography::font(11, QFont::Medium));
    reset->setIcon(widgets::Icons::icon("arrow.counterclockwise", widgets::Palette::textPrimary()));
    reset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    reset->setMinimumHeight(30);
    reset->setProperty(kCommandProperty, static_cast<int>(SceneCameraRotationCommand::reset));
    connect(reset, &QAbstractButton::clicked, this,
            [this] { apply(SceneCameraRotationCommand::reset); });
    group->addWidget(reset);
    auto* resetHelp = widgets::WorkspaceImmediateHelp::whileHovered(reset, {});
    column->addWidget(group);

    // Arrow buttons first, in their rows' order, then the reset.
    std::vector<QAbstractButton*> ordered = buttons_;
    // After this, buttons_ holds seven entries: yaw left, yaw right, pitch down, pitch up, roll
    // left, roll right and reset. The reset has to be appended after the axisRow calls to keep the
    // last place.
    ordered.push_back(reset);
    buttons_ = std::move(ordered);

    // Sets the texts in one place so that they change together with the language. The captured
    // widgets belong to this control, and tracking is tied to the control as well. The step label
    // is rebuilt too, because its number is formatted and not a fixed string.
    widgets::Localization::shared().track(this, [this, title, stepHelp, reset, resetHelp] {
        title->setText(localized("workspace.camera.rotationStep"));
        title->setAccessibleName(title->text());
        step_->setText(stepText());
        stepHelp->setHelpText(localized("workspace.camera.help.rotationStep"));
        reset->setText(localized("workspace.camera.resetRotation"));
        reset->setAccessibleName(reset->text());
        resetHelp->setHelpText(localized("workspace.camera.help.resetRotation"));
    });
}

QWidget* CameraRotationControl::axisRow(const char* titleKey, SceneCameraRotationCommand negative,
                                        const char* negativeSymbol, const char* negativeLabel,
                                        SceneCameraRotationCommand positive,
                                        const char* positiveSymbol, const char* positiveLabel) {
    auto* row = new QWidget(this);
    row->setMinimumHeight(32);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(row);
    title->setFont(widgets::Typography::font(11, QFont::Medium));
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg(widgets::Palette::textSecondary().name(QColor::HexArgb)));
    layout->addWidget(title);
    layout->addStretch(1);
    // Takes the label key as a std::string so that the tracked callback owns a copy. The click
    // handler likewise captures the command by value, since both run after axisRow has returned
    // and its locals are gone.
    const auto addButton = [&](SceneCameraRotationCommand command, const char* symbol,
                               std::string labelKey) {
        auto* button = new widgets::WorkspaceInspectorIconButton(32, row);
        button->setIcon(widgets::Icons::icon(symbol, widgets::Palette::textPrimary()));
        button->setIconSize(QSize(14, 14));
        button->setProperty(kCommandProperty, static_cast<int>(command));
        connect(button, &QAbstractButton::clicked, this, [this, command] { apply(command); });
        auto* help = widgets::WorkspaceImmediateHelp::whileHovered(button, {});
        widgets::Localization::shared().track(button, [button, help, labelKey] {
            // An icon button has no text to read out, so the same translated label serves as its
            // accessible name and its hover help.
            button->setAccessibleName(localized(labelKey));
            help->setHelpText(localized(labelKey));
        });
        layout->addWidget(button);
        buttons_.push_back(button);
    };
    addButton(negative, negativeSymbol, negativeLabel);
    addButton(positive, positiveSymbol, positiveLabel);
    // Keeps titleKey as a bare pointer, unlike the button labels, so it has to point to lasting
    // storage such as the literals passed by the constructor.
    widgets::Localization::shared().track(
        title, [title, titleKey] { title->setText(localized(titleKey)); });
    return row;
}

QString CameraRotationControl::stepText() const {
    widgets::WorkspaceInspectorNumberFormat format;
    // Equal minimum and maximum digits fix the number at one decimal, so a whole step still shows
    // a zero after the separator.
    format.minimumFractionDigits = 1;
    format.maximumFractionDigits = 1;
    return format.format(kStepDegrees) + QStringLiteral("°");
}

void CameraRotationControl::apply(SceneCameraRotationCommand command) {
    // Looks at the focus of the whole application, so a half-typed number in another section is
    // committed too, not only one near this control.
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && takesTextInput(focused)) {
        // Ending the edit commits the typed text (the field commits when it loses focus); the
        // command follows once that commit has been handled.
        focused->clearFocus();
        // Goes the deferred way only if the field really gave up the focus. If it kept it, no
        // commit was triggered to wait for, and the command is sent at once below.
        if (!focused->hasFocus()) {
            QPointer<CameraRotationControl> guard(this);
            // A zero delay runs the command after control returns to the event loop. Sent
            // directly, it could turn the camera before the typed value arrives, and that value
            // could then overwrite the rotation. Both the control and the callback are checked
            // again, since either may have changed by then.
            QTimer::singleShot(0, this, [guard, command] {
                if (guard && guard->onSelect_)
                    guard->onSelect_(command);
            });
            // Without this return the command would be sent twice, turning the camera by two steps
            // for one click.
            return;
        }
    }
    if (onSelect_)
        onSelect_(command);
}

}  // namespace mirel::workspace

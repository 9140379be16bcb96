/*
 * Wires one header button to the camera model and the focus picking state. A click runs reset(),
 * while the timeline, when there is one, reports changes that lead to updateAvailability(), which
 * sets the gate around the button. Texts are set only in the localization callback, so the button,
 * its wrappers and the help change together.
 */
#include "Mirel/Workspace/Camera/Inspector/WorkspaceCameraResetButton.h"

#include <QVBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"

namespace mirel::workspace {

// The gate is built around the button, so button_ must stay declared before gate_: members are
// initialised in declaration order.
WorkspaceCameraResetButton::WorkspaceCameraResetButton(WorkspaceCameraModel& model,
                                                       WorkspaceFocusPickingState& focusPicking,
                                                       WorkspaceCameraTimelineEditing* timeline,
                                                       QWidget* parent)
    : QWidget(parent),
      model_(&model),
      focusPicking_(&focusPicking),
      timeline_(timeline),
      button_(new widgets::WorkspaceInspectorHeaderActionButton),
      gate_(new widgets::WorkspaceInspectorInputGate(button_, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate_);
    button_->setFont(widgets::Typography::font(11, QFont::Medium));
    QPalette colours = button_->palette();
    colours.setColor(QPalette::ButtonText, widgets::Palette::textSecondary());
    button_->setPalette(colours);
    // The help starts with no text; the localization callback below fills it in.
    auto* help = widgets::WorkspaceImmediateHelp::whileHovered(button_, {});
    widgets::Localization::shared().track(this, [this, help] {
        button_->setText(widgets::localized("workspace.camera.reset"));
        // Read back from the button, so its text must be set first.
        button_->setAccessibleName(button_->text());
        // The wrappers a reader passes through on the way to the button are named as it is.
        setAccessibleName(button_->text());
        gate_->setAccessibleName(button_->text());
        help->setHelpText(widgets::localized("workspace.camera.help.reset"));
        updateGeometry();
    });
    connect(button_, &QAbstractButton::clicked, this, &WorkspaceCameraResetButton::reset);
    if (timeline_)
        timeline_->observe(this, [this] { updateAvailability(); });
    updateAvailability();
}

void WorkspaceCameraResetButton::reset() {
    // Picking ends first, so it is no longer presented when the model changes the camera.
    if (focusPicking_)
        focusPicking_->setPresented(false);
    if (model_)
        model_->reset();
}

void WorkspaceCameraResetButton::updateAvailability() {
    const WorkspaceCameraEditAvailability availability =
        timeline_ ? timeline_->cameraEditAvailability()
                  : WorkspaceCameraEditAvailability::available;
    // Two separate switches: unsupported animation data turns off both, any other state than
    // available turns off input alone. Without a timeline both are on.
    gate_->setContentEnabled(availability !=
                             WorkspaceCameraEditAvailability::unsupportedAnimationData);
    gate_->setAcceptsInput(availability == WorkspaceCameraEditAvailability::available);
}

}  // namespace mirel::workspace

/*
 * Binds two switches and three sliders to the HDR part of the camera settings. Data travels in a
 * loop: a row edits the model through CameraInspectorEditing, the model's changed signal calls
 * refresh, and refresh writes the model's values back into the rows. The constructor has to create
 * the rows before its first refresh, because refresh uses their pointers without checking them.
 * The model is held weakly, so once it is gone the section stays on screen but neither edits nor
 * updates.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraHDRSection.h"

#include <QVBoxLayout>

#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"

namespace mirel::workspace {

using scene::SceneCameraSettings;
using widgets::WorkspaceInspectorSliderValueField;

CameraHDRSection::CameraHDRSection(WorkspaceCameraModel& model, QWidget* parent)
    : QWidget(parent), model_(&model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    enabled_ = new CameraSwitchRow("workspace.camera.hdr", "workspace.camera.help.hdr",
                                   "workspace.camera.enable",
                                   widgets::Typography::inspectorGroupTitle(), this);
    widgets::markAccessibleHeading(&enabled_->header());
    column->addWidget(enabled_);

    details_ = new widgets::WorkspaceInspectorChildGroup(this);
    details_->contentLayout()->setSpacing(32);
    automatic_ =
        new CameraSwitchRow("workspace.camera.hdrAuto", "workspace.camera.help.hdrAuto",
                            "workspace.camera.hdrAuto", widgets::Typography::font(13), details_);
    details_->addWidget(automatic_);

    // Makes one slider row and adds it to the indented group. The pointer to member picks the HDR
    // number, so a single pair of read and write functions serves the three rows, and a further
    // double in HDR needs only one more call.
    const auto slider = [this](std::string label, std::string help,
                               std::optional<std::string> description, double lower, double upper,
                               double step, int maximumDigits, double reset,
                               double SceneCameraSettings::HDR::*field) {
        WorkspaceInspectorSliderValueField::Options options;
        options.labelKey = std::move(label);
        options.helpKey = std::move(help);
        options.descriptionKey = std::move(description);
        options.lower = lower;
        options.upper = upper;
        options.sliderStep = step;
        options.minimumFractionDigits = 0;
        options.maximumFractionDigits = maximumDigits;
        options.resetValue = reset;
        auto* row = new WorkspaceInspectorSliderValueField(
            std::move(options),
            CameraInspectorEditing::numberCallbacks(
                model_, [field](const SceneCameraSettings& s) { return s.lensEffects.hdr.*field; },
                [field](SceneCameraSettings& s, double v) { s.lensEffects.hdr.*field = v; }),
            details_);
        details_->addWidget(row);
        return row;
    };
    exposure_ = slider("workspace.camera.hdrExposure", "workspace.camera.help.hdrExposure",
                       std::nullopt, 0, 3, 0.1, 1, 0, &SceneCameraSettings::HDR::exposureOffset);
    // Moves in steps of 0.01 and shows up to two digits, so each step is visible: one step up from
    // the reset value 0.18 reads 0.19. The help key is passed a second time as the description.
    gray_ = slider("workspace.camera.hdrGray", "workspace.camera.help.hdrGray",
                   "workspace.camera.help.hdrGray", 0, 1, 0.01, 2, 0.18,
                   &SceneCameraSettings::HDR::averageGray);
    white_ = slider("workspace.camera.hdrWhite", "workspace.camera.help.hdrWhite",
                    "workspace.camera.help.hdrWhite", 0, 1, 0.01, 2, 1,
                    &SceneCameraSettings::HDR::whitePoint);
    column->addWidget(details_);

    connect(enabled_, &CameraSwitchRow::switched, this, [this](bool on) {
        if (model_)
            CameraInspectorEditing::applyOneShot(
                *model_, [on](SceneCameraSettings& s) { s.lensEffects.hdr.enabled = on; });
        // Reads the model again even if it did not take the change, so the switch ends up showing
        // the stored value and not merely the click.
        refresh();
    });
    connect(automatic_, &CameraSwitchRow::switched, this, [this](bool on) {
        if (model_)
            CameraInspectorEditing::applyOneShot(*model_, [on](SceneCameraSettings& s) {
                s.lensEffects.hdr.exposureAdaptationEnabled = on;
            });
        refresh();
    });
    connect(&model, &WorkspaceCameraModel::changed, this, &CameraHDRSection::refresh);
    // The signal reports later changes only, so the rows get their first values here.
    refresh();
}

bool CameraHDRSection::showsDetails() const {
    // Asks for the explicit hidden flag, not for isVisible, which would be false as long as a
    // parent is not on screen, even with HDR on.
    return !details_->isHidden();
}

void CameraHDRSection::refresh() {
    if (!model_)
        return;
    const SceneCameraSettings::HDR& hdr = model_->settings().lensEffects.hdr;
    enabled_->setOn(hdr.enabled);
    // Hiding the group hides its four rows together. Their values are still set below, so they are
    // current when HDR is turned on again.
    details_->setVisible(hdr.enabled);
    automatic_->setOn(hdr.exposureAdaptationEnabled);
    exposure_->setValue(hdr.exposureOffset);
    gray_->setValue(hdr.averageGray);
    white_->setValue(hdr.whitePoint);
}

}  // namespace mirel::workspace

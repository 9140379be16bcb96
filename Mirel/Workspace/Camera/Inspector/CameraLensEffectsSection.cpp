/*
 * Assembles the lens effects as a column of blocks and keeps their rows in step with the camera
 * model. Each slider made here is stored in fields_ under its label key, and refresh uses those
 * keys to push the model's values into the rows. Blocks wrapped by gate are collected in gates_,
 * which setEndpointEditing walks to enable or disable them together. Focus blur and HDR are
 * sections of their own: they are built here but are not filled by refresh. An edit returns
 * through the model's changed signal, which runs refresh.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraLensEffectsSection.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>

#include "Mirel/Scene/Camera/SceneCameraFramingProjection.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Camera/Inspector/CameraHDRSection.h"
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"

namespace mirel::workspace {

using scene::SceneCameraSettings;
using widgets::Palette;
using widgets::WorkspaceInspectorSliderValueField;

namespace {

QFrame* lensEffectsDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // HexArgb writes the alpha into the style sheet colour, so a translucent separator stays
    // translucent.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(Palette::separator().name(QColor::HexArgb)));
    return line;
}

QLabel* blockTitle(const char* key, QWidget* parent) {
    auto* label = new QLabel(parent);
    widgets::markAccessibleHeading(label);
    label->setFont(widgets::Typography::inspectorGroupTitle());
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(Palette::textPrimary().name(QColor::HexArgb)));
    // The text is set only inside the tracked callback, so a change of language can run it again.
    // It stores the key as a bare pointer, which therefore has to outlive the label; the callers
    // pass string literals.
    widgets::Localization::shared().track(label, [label, key] {
        label->setText(widgets::localized(key));
        label->setAccessibleName(label->text());
    });
    return label;
}

widgets::WorkspaceInspectorTitleDescription* groupHeader(const char* title, const char* description,
                                                         QWidget* parent) {
    return new widgets::WorkspaceInspectorTitleDescription(
        title, description, {}, widgets::Typography::inspectorGroupTitle(), Palette::textPrimary(),
        parent);
}

// Gives the widget a vertical layout without margins, so the distance between blocks comes from
// the spacing argument alone and nested columns do not add to the indent.
QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

CameraLensEffectsSection::CameraLensEffectsSection(WorkspaceCameraModel& model,
                                                   WorkspaceFocusPickingState& focusPicking,
                                                   CameraFocusBlurSection::SurfaceProvider surface,
                                                   QWidget* parent)
    : QWidget(parent), model_(&model) {
    // Source of the reset values for contrast, saturation, perspective and vignette. Motion blur
    // and colour fringe pass literal reset values instead.
    const SceneCameraSettings& defaults = SceneCameraSettings::workspaceDefault();
    // One slider row: linear, 0 … 2 fraction digits, with a reset value.
    const auto field = [this](QWidget* parent, std::string label, std::string help,
                              std::optional<std::string> description, double lower, double upper,
                              double step, double reset, CameraInspectorEditing::Read read,
                              CameraInspectorEditing::Write write) {
        WorkspaceInspectorSliderValueField::Options options;
        // Copied, not moved, because the same label is needed again below as the lookup key in
        // fields_.
        options.labelKey = label;
        options.helpKey = std::move(help);
        options.descriptionKey = std::move(description);
        options.lower = lower;
        options.upper = upper;
        options.sliderStep = step;
        options.minimumFractionDigits = 0;
        options.maximumFractionDigits = 2;
        options.resetValue = reset;
        auto* row = new WorkspaceInspectorSliderValueField(
            std::move(options),
            CameraInspectorEditing::numberCallbacks(model_, std::move(read), std::move(write)),
            parent);
        // Registers the row for refresh and for the public lookup. Keys have to be unique, as the
        // lookup returns the first match: a second row labelled "workspace.camera.intensity" would
        // never be found. Inside this constructor the name field means this lambda and hides the
        // member function.
        fields_.emplace_back(std::move(label), row);
        return row;
    };
    // Wraps a block in an input gate and records it, so that setEndpointEditing reaches it. The
    // caller adds the returned gate to the layout, not the bare content.
    const auto gate = [this](QWidget* content, QWidget* parent) {
        auto* gated = new widgets::WorkspaceInspectorInputGate(content, parent);
        gates_.push_back(gated);
        return gated;
    };

    auto* body = column(this, 12);

    // Blurs.
    auto* blurs = new QWidget(this);
    auto* blursColumn = column(blurs, 18);
    blursColumn->addWidget(blockTitle("workspace.camera.blurs", blurs));
    focusBlur_ = new CameraFocusBlurSection(model, focusPicking, std::move(surface), blurs);
    // Added without a gate, since setEndpointEditing passes the state on to this section directly.
    // Only the motion blur half of the blurs block is gated.
    blursColumn->addWidget(focusBlur_);
    auto* motion = new QWidget(blurs);
    auto* motionColumn = column(motion, 0);
    motionBlur_ = new CameraSwitchRow(
        "workspace.camera.motionBlur", "workspace.camera.help.motionBlur",
        "workspace.camera.motionBlur", widgets::Typography::inspectorGroupTitle(), motion);
    motionColumn->addWidget(motionBlur_);
    motionBlurDetails_ = new widgets::WorkspaceInspectorChildGroup(motion);
    // The row goes into the child group and not beside the switch, so refresh can hide it by
    // hiding the group. Its value runs from 0 to 1 and resets to 0.
    motionBlurDetails_->addWidget(field(
        motionBlurDetails_, "workspace.camera.intensity",
        "workspace.camera.help.motionBlurIntensity", std::nullopt, 0, 1, 0.01, 0,
        [](const SceneCameraSettings& s) { return s.lensEffects.motionBlur.intensity; },
        [](SceneCameraSettings& s, double v) { s.lensEffects.motionBlur.intensity = v; }));
    motionColumn->addWidget(motionBlurDetails_);
    // The gate takes the switch and the intensity together, so neither can be edited while
    // endpoint editing is off.
    blursColumn->addWidget(gate(motion, blurs));
    body->addWidget(blurs);
    body->addWidget(lensEffectsDivider(this));

    // General image adjustments.
    auto* general = new QWidget(this);
    auto* generalColumn = column(general, 18);
    generalColumn->addWidget(blockTitle("workspace.camera.general", general));
    auto* adjustments = new QWidget(general);
    auto* adjustmentsColumn = column(adjustments, 32);
    adjustmentsColumn->addWidget(field(
        adjustments, "workspace.camera.contrast", "workspace.camera.help.contrast", std::nullopt, 0,
        1, 0.01, defaults.imageAdjustments.contrast,
        [](const SceneCameraSettings& s) { return s.imageAdjustments.contrast; },
        [](SceneCameraSettings& s, double v) { s.imageAdjustments.contrast = v; }));
    adjustmentsColumn->addWidget(field(
        adjustments, "workspace.camera.saturation", "workspace.camera.help.saturation",
        std::nullopt, 0, 1, 0.01, defaults.imageAdjustments.saturation,
        [](const SceneCameraSettings& s) { return s.imageAdjustments.saturation; },
        [](SceneCameraSettings& s, double v) { s.imageAdjustments.saturation = v; }));
    // The one slider here whose range is not 0 to 1: it covers 5 to 150 degrees in steps of 0.1.
    // The help key is used twice, for the help and for the visible description.
    adjustmentsColumn->addWidget(field(
        adjustments, "workspace.camera.perspective", "workspace.camera.help.perspective",
        "workspace.camera.help.perspective", 5, 150, 0.1, defaults.fieldOfViewDegrees,
        [](const SceneCameraSettings& s) { return s.fieldOfViewDegrees; },
        [](SceneCameraSettings& s, double v) {
            // Replaces the whole settings value instead of setting fieldOfViewDegrees alone,
            // because the camera distance has to change with the angle. Writing only the angle
            // would make the subject grow or shrink in the frame.
            s = scene::SceneCameraFramingProjection::changingFieldOfView(s, v);
        }));
    generalColumn->addWidget(adjustments);
    auto* vignette = new QWidget(general);
    auto* vignetteColumn = column(vignette, 18);
    vignetteColumn->addWidget(
        groupHeader("workspace.camera.vignette", "workspace.camera.help.vignette", vignette));
    auto* vignetteGroup = new widgets::WorkspaceInspectorChildGroup(vignette);
    vignetteGroup->contentLayout()->setSpacing(32);
    vignetteGroup->addWidget(field(
        vignetteGroup, "workspace.camera.vignettePower", "workspace.camera.help.vignettePower",
        std::nullopt, 0, 1, 0.01, defaults.imageAdjustments.vignettePower,
        [](const SceneCameraSettings& s) { return s.imageAdjustments.vignettePower; },
        [](SceneCameraSettings& s, double v) { s.imageAdjustments.vignettePower = v; }));
    vignetteGroup->addWidget(field(
        vignetteGroup, "workspace.camera.vignetteIntensity",
        "workspace.camera.help.vignetteIntensity", std::nullopt, 0, 1, 0.01,
        defaults.imageAdjustments.vignetteIntensity,
        [](const SceneCameraSettings& s) { return s.imageAdjustments.vignetteIntensity; },
        [](SceneCameraSettings& s, double v) { s.imageAdjustments.vignetteIntensity = v; }));
    vignetteColumn->addWidget(vignetteGroup);
    generalColumn->addWidget(vignette);
    // Puts the vignette help on the block that holds the header and both sliders, so assistive
    // tools can read it for the group as a whole. Tracking it keeps the text in the current
    // language.
    widgets::Localization::shared().track(vignette, [vignette] {
        vignette->setAccessibleDescription(widgets::localized("workspace.camera.help.vignette"));
    });
    // One gate covers the adjustments and the vignette, so the block is disabled as a unit and
    // shows a single hint.
    body->addWidget(gate(general, this));
    body->addWidget(lensEffectsDivider(this));

    // High dynamic range.
    hdr_ = new CameraHDRSection(model, this);
    body->addWidget(gate(hdr_, this));
    body->addWidget(lensEffectsDivider(this));

    // Colour fringe.
    auto* fringe = new QWidget(this);
    auto* fringeColumn = column(fringe, 18);
    fringeColumn->addWidget(
        groupHeader("workspace.camera.colorFringe", "workspace.camera.help.colorFringe", fringe));
    auto* fringeGroup = new widgets::WorkspaceInspectorChildGroup(fringe);
    fringeGroup->contentLayout()->setSpacing(32);
    // The two fringe sliders share a range but not a reset value: strength goes back to 0 and
    // intensity to 1.
    fringeGroup->addWidget(field(
        fringeGroup, "workspace.camera.colorFringeStrength",
        "workspace.camera.help.colorFringeStrength", "workspace.camera.help.colorFringeStrength", 0,
        1, 0.01, 0, [](const SceneCameraSettings& s) { return s.lensEffects.colorFringe.strength; },
        [](SceneCameraSettings& s, double v) { s.lensEffects.colorFringe.strength = v; }));
    fringeGroup->addWidget(field(
        fringeGroup, "workspace.camera.colorFringeIntensity",
        "workspace.camera.help.colorFringeIntensity", "workspace.camera.help.colorFringeIntensity",
        0, 1, 0.01, 1,
        [](const SceneCameraSettings& s) { return s.lensEffects.colorFringe.intensity; },
        [](SceneCameraSettings& s, double v) { s.lensEffects.colorFringe.intensity = v; }));
    fringeColumn->addWidget(fringeGroup);
    body->addWidget(gate(fringe, this));

    // The handler ends with refresh so that the switch and the intensity group follow the model's
    // stored state, even if the edit was not taken. With the model gone, both steps do nothing.
    connect(motionBlur_, &CameraSwitchRow::switched, this, [this](bool on) {
        if (model_)
            CameraInspectorEditing::applyOneShot(
                *model_, [on](SceneCameraSettings& s) { s.lensEffects.motionBlur.enabled = on; });
        refresh();
    });
    // Connected after the rows exist, because refresh uses motionBlur_ and motionBlurDetails_
    // unchecked. Naming this as the receiver ends the connection when the section is destroyed.
    connect(&model, &WorkspaceCameraModel::changed, this, &CameraLensEffectsSection::refresh);
    refresh();
}

void CameraLensEffectsSection::setEndpointEditing(bool enabled,
                                                  std::optional<std::string> hintKey) {
    // The gates take finished text while focus blur takes the key, so the key is translated here
    // first. Without a key the hint is empty, and passing that on clears an earlier hint from the
    // gates.
    const std::optional<QString> hint =
        hintKey ? std::optional<QString>(widgets::localized(*hintKey)) : std::nullopt;
    for (widgets::WorkspaceInspectorInputGate* gated : gates_) {
        gated->setContentEnabled(enabled);
        gated->setHint(hint);
    }
    // Has to stay last, since it moves hintKey away after the translation above has read it.
    focusBlur_->setEndpointEditing(enabled, std::move(hintKey));
}

bool CameraLensEffectsSection::showsMotionBlurIntensity() const {
    // Reads the explicit hidden flag, so the answer follows the motion blur switch even before the
    // inspector is on screen.
    return !motionBlurDetails_->isHidden();
}

WorkspaceInspectorSliderValueField* CameraLensEffectsSection::field(
    const std::string& labelKey) const {
    // A linear search by exact key, which is enough for the few rows. An unknown key gives null,
    // so callers have to check the result.
    for (const auto& [key, row] : fields_)
        if (key == labelKey)
            return row;
    return nullptr;
}

void CameraLensEffectsSection::refresh() {
    if (!model_)
        return;
    const SceneCameraSettings& settings = model_->settings();
    motionBlur_->setOn(settings.lensEffects.motionBlur.enabled);
    // The group is hidden, not removed, so the intensity row stays in fields_ and still receives
    // its value below.
    motionBlurDetails_->setVisible(settings.lensEffects.motionBlur.enabled);
    // Pairs each label key with the model's value. With a stored saturation of 0.4, the loop finds
    // the row under "workspace.camera.saturation" and sets it to 0.4. A new slider needs an entry
    // here as well as its field call, or it will not follow the model; the keys have to match
    // exactly.
    const std::pair<const char*, double> values[] = {
        {"workspace.camera.intensity", settings.lensEffects.motionBlur.intensity},
        {"workspace.camera.contrast", settings.imageAdjustments.contrast},
        {"workspace.camera.saturation", settings.imageAdjustments.saturation},
        {"workspace.camera.perspective", settings.fieldOfViewDegrees},
        {"workspace.camera.vignettePower", settings.imageAdjustments.vignettePower},
        {"workspace.camera.vignetteIntensity", settings.imageAdjustments.vignetteIntensity},
        {"workspace.camera.colorFringeStrength", settings.lensEffects.colorFringe.strength},
        {"workspace.camera.colorFringeIntensity", settings.lensEffects.colorFringe.intensity},
    };
    for (const auto& [key, value] : values)
        if (WorkspaceInspectorSliderValueField* row = field(key))
            row->setValue(value);
}

}  // namespace mirel::workspace

/*
 * Builds the focus blur controls and keeps them in step with two shared objects, the camera model
 * and the picking state. User actions write to those objects, and `refresh` copies their values
 * back into the widgets whenever either one reports a change, so the widgets hold no settings of
 * their own. The canvas is reached through a provider function that is asked at the moment of use.
 * Both objects are held by `QPointer`, hence the null checks before they are used after
 * construction.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraFocusBlurSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"
#include "Mirel/Workspace/Camera/CameraInteractionSurface.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/Inspector/CameraFocusTargetButton.h"
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"

namespace mirel::workspace {

using scene::SceneCameraFocusTarget;
using scene::SceneCameraSettings;
using widgets::localized;
using widgets::Palette;

namespace {

// The one-time help panel: a rounded card of the control colour.
class FocusHelpPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::withOpacity(Palette::control(), 0.72));
        painter.drawRoundedRect(QRectF(rect()), 11, 11);
    }
};

// The eight-digit form keeps the alpha channel, which the plain colour name would drop; the help
// text relies on it for its 82 % opacity.
QString colourStyle(const QColor& colour) {
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

}  // namespace

// Nests the widgets as the switch, then `details_` with the help panel, the gated controls and the
// shortcut hint. Hiding `details_` therefore hides all but the switch. The signals are connected
// last, followed by one `refresh` that loads the current state.
CameraFocusBlurSection::CameraFocusBlurSection(WorkspaceCameraModel& model,
                                               WorkspaceFocusPickingState& focusPicking,
                                               SurfaceProvider surface, QWidget* parent)
    : QWidget(parent), model_(&model), focusPicking_(&focusPicking), surface_(std::move(surface)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    enabled_ = new CameraSwitchRow("workspace.camera.focusBlur", "workspace.camera.help.focusBlur",
                                   "workspace.camera.focusBlur",
                                   widgets::Typography::inspectorGroupTitle(), this);
    column->addWidget(enabled_);

    details_ = new widgets::WorkspaceInspectorChildGroup(this);
    details_->contentLayout()->setSpacing(18);

    helpPanel_ = new FocusHelpPanel(details_);
    auto* helpRow = new QHBoxLayout(helpPanel_);
    helpRow->setContentsMargins(14, 14, 14, 14);
    helpRow->setSpacing(14);
    auto* helpText = new QLabel(helpPanel_);
    helpText->setWordWrap(true);
    helpText->setFont(widgets::Typography::font(11, QFont::Medium));
    helpText->setStyleSheet(colourStyle(widgets::withOpacity(Palette::textPrimary(), 0.82)));
    auto* dismiss = new widgets::WorkspaceInspectorIconButton(28, helpPanel_);
    dismiss->setIcon(widgets::Icons::icon("xmark.circle.fill", Palette::textSecondary()));
    dismiss->setIconSize(QSize(14, 14));
    helpRow->addWidget(helpText, 1, Qt::AlignTop);
    helpRow->addWidget(dismiss, 0, Qt::AlignTop);
    details_->addWidget(helpPanel_);

    auto* controls = new QWidget(details_);
    auto* controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(0, 0, 0, 0);
    controlsColumn->setSpacing(18);
    auto* targets = new QWidget(controls);
    auto* targetsRow = new QHBoxLayout(targets);
    targetsRow->setContentsMargins(0, 0, 0, 0);
    targetsRow->setSpacing(8);
    center_ = new CameraFocusTargetButton("workspace.camera.focusCenter",
                                          "workspace.camera.help.focusCenter", "plus.viewfinder",
                                          targets);
    custom_ = new CameraFocusTargetButton("workspace.camera.focusCustom",
                                          "workspace.camera.help.focusCustom", "scope", targets);
    targetsRow->addWidget(center_, 1);
    targetsRow->addWidget(custom_, 1);
    controlsColumn->addWidget(targets);

    widgets::WorkspaceInspectorSliderValueField::Options options;
    options.labelKey = "workspace.camera.focus";
    options.helpKey = "workspace.camera.help.focusAmount";
    options.descriptionKey = "workspace.camera.help.focusAmount";
    // The limits come from the picking state, so slider and picking share one range. The reset
    // value is the upper limit, not the middle.
    options.lower = WorkspaceFocusPickingState::kMinimumFocus;
    options.upper = WorkspaceFocusPickingState::kMaximumFocus;
    options.sliderStep = 0.001;
    options.minimumFractionDigits = 0;
    options.maximumFractionDigits = 3;
    options.usesLogarithmicScale = true;
    options.resetValue = WorkspaceFocusPickingState::kMaximumFocus;
    focus_ = new widgets::WorkspaceInspectorSliderValueField(
        std::move(options),
        CameraInspectorEditing::numberCallbacks(
            model_, [](const SceneCameraSettings& s) { return s.lensEffects.focusBlur.focus; },
            [](SceneCameraSettings& s, double v) { s.lensEffects.focusBlur.focus = v; }),
        controls);
    controlsColumn->addWidget(focus_);
    // Only the target buttons and the f-number sit inside the gate. The switch, the help panel and
    // the shortcut hint stay usable while endpoint editing is off.
    gate_ = new widgets::WorkspaceInspectorInputGate(controls, details_);
    details_->addWidget(gate_);

    auto* shortcut = new QLabel(details_);
    shortcut->setWordWrap(true);
    shortcut->setFont(widgets::Typography::font(10, QFont::Medium));
    shortcut->setStyleSheet(colourStyle(Palette::textSecondary()));
    details_->addWidget(shortcut);
    column->addWidget(details_);

    widgets::Localization::shared().track(this, [helpText, dismiss, shortcut] {
        helpText->setText(localized("workspace.camera.focusHelp"));
        dismiss->setAccessibleName(localized("workspace.camera.dismissFocusHelp"));
        shortcut->setText(localized("workspace.camera.focusShortcut"));
    });

    connect(enabled_, &CameraSwitchRow::switched, this,
            &CameraFocusBlurSection::setFocusBlurEnabled);
    // Only the shared state is changed here; the panel itself is shown or hidden by `refresh`,
    // which reads `showsHelp` back.
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        if (focusPicking_)
            focusPicking_->setShowsHelp(false);
    });
    connect(center_, &QAbstractButton::clicked, this,
            [this] { chooseTarget(SceneCameraFocusTarget::center); });
    connect(custom_, &QAbstractButton::clicked, this,
            [this] { chooseTarget(SceneCameraFocusTarget::custom); });
    connect(&model, &WorkspaceCameraModel::changed, this, &CameraFocusBlurSection::refresh);
    connect(&focusPicking, &WorkspaceFocusPickingState::changed, this,
            &CameraFocusBlurSection::refresh);
    refresh();
}

// The flag is kept besides the gate because `chooseTarget` is public and can be called without
// going through a button. Without a hint key, the gate's hint is cleared.
void CameraFocusBlurSection::setEndpointEditing(bool enabled, std::optional<std::string> hintKey) {
    isEndpointEditingEnabled_ = enabled;
    gate_->setContentEnabled(enabled);
    gate_->setHint(hintKey ? std::optional<QString>(localized(*hintKey)) : std::nullopt);
}

// Ends with an explicit `refresh`, so the switch shows what the model really holds even if the
// write changed nothing and no signal came.
void CameraFocusBlurSection::setFocusBlurEnabled(bool enabled) {
    if (focusPicking_)
        focusPicking_->resetControls();
    if (model_)
        model_->setFocusBlurEnabled(enabled);
    refresh();
}

void CameraFocusBlurSection::chooseTarget(SceneCameraFocusTarget target) {
    if (!isEndpointEditingEnabled_ || !model_ || !focusPicking_)
        return;
    // The custom target passes no distance and doesn't ask for the surface: the point is still to
    // be picked on the canvas, so this branch starts picking and returns before the code below
    // that ends it.
    if (target == SceneCameraFocusTarget::custom) {
        model_->beginCustomFocus();
        focusPicking_->setPresented(true);
        focusPicking_->resetControls();
        return;
    }
    // Covers both an empty provider and one that returns null, as when there is no canvas to ask.
    if (CameraInteractionSurface* surface = surface_ ? surface_() : nullptr) {
        const QSizeF size = surface->viewSize();
        // A view without an area has no meaningful middle to test. For a view of 800 × 600 the
        // tested point is (400, 300).
        if (size.width() > 0 && size.height() > 0) {
            const std::optional<double> distance =
                surface->hitTest(QPointF(size.width() / 2, size.height() / 2));
            // The target and its distance are written together or not at all. When the ray hits
            // nothing or the distance is infinite or NaN, the model keeps its former target.
            if (distance && std::isfinite(*distance))
                model_->setFocusTarget(SceneCameraFocusTarget::center, *distance);
        }
    }
    // Runs whether or not a distance was found, so choosing the centre leaves picking even over
    // empty space.
    focusPicking_->setPresented(false);
}

// Asks for the widget's own hidden flag, not `isVisible`, which would also be false whenever the
// inspector itself is off screen.
bool CameraFocusBlurSection::showsDetails() const {
    return !details_->isHidden();
}

// Reports the panel's own flag too, so it can be true while focus blur is off and the surrounding
// details are hidden.
bool CameraFocusBlurSection::showsHelpPanel() const {
    return !helpPanel_->isHidden();
}

// One-way copy from the model and the picking state to the widgets. It can be called at any time
// and as often as needed; once the model is gone it leaves the widgets as they were.
void CameraFocusBlurSection::refresh() {
    if (!model_)
        return;
    const SceneCameraSettings::FocusBlur& focusBlur = model_->settings().lensEffects.focusBlur;
    enabled_->setOn(focusBlur.enabled);
    details_->setVisible(focusBlur.enabled);
    // A picking state that no longer exists counts as having no help to show.
    helpPanel_->setVisible(focusPicking_ && focusPicking_->showsHelp());
    center_->setSelected(focusBlur.target == SceneCameraFocusTarget::center);
    custom_->setSelected(focusBlur.target == SceneCameraFocusTarget::custom);
    focus_->setValue(focusBlur.focus);
}

}  // namespace mirel::workspace

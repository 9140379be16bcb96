/*
 * Builds the sky inspector and reports edits to its owner as changed copies of the whole settings.
 * settings_ itself changes only through setSettings, so an edit becomes the base of the next one
 * once the owner passes it back. Sliders and the colour well forward their own began, preview and
 * ended calls, while the switches and the reset button send all three at once through oneShot.
 * update() then brings every control in line with settings_. The ground colour is also remembered
 * apart from the settings, so that it survives being switched off.
 */
#include "Mirel/Workspace/Background/WorkspaceSkyBackgroundControls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <numbers>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Background/WorkspaceSkyParameterControl.h"

namespace mirel::workspace {

using scene::SceneSkyBackgroundSettings;
namespace Rows = WorkspaceBackgroundControlRows;

namespace {
// The horizon is stored in radians but edited in degrees; this factor links the two.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
}

// Serves three purposes that have to agree: the reference value of each slider, the state resetSky
// restores, and the state in which the reset button is disabled. No ground colour means the ground
// group starts hidden after a reset.
SceneSkyBackgroundSettings WorkspaceSkyBackgroundControls::defaultSky() {
    SceneSkyBackgroundSettings sky;
    sky.horizonElevation = 0;
    sky.turbidity = 0.5;
    sky.sunAzimuth = 0;
    sky.sunElevation = 0.5;
    sky.upperAtmosphereScattering = 0.5;
    sky.groundAlbedo = 0.5;
    sky.groundColor = std::nullopt;
    sky.gamma = 0.45;
    sky.exposure = 0;
    sky.brightness = 0;
    sky.contrast = 0;
    sky.saturation = 0;
    sky.useAsBackground = true;
    sky.backgroundIntensity = 1;
    sky.useAsLighting = false;
    sky.lightingIntensity = 1;
    return sky;
}

// Needs a seed even when the settings carry no ground colour, so the first switch-on has something
// to use: opaque white.
WorkspaceSkyBackgroundControls::WorkspaceSkyBackgroundControls(
    const SceneSkyBackgroundSettings& settings, Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      callbacks_(std::move(callbacks)),
      groundColorSeed_(settings.groundColor ? settings.groundColor
                                            : scene::SceneBackgroundColor{1, 1, 1, 1}) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const SceneSkyBackgroundSettings reference = defaultSky();
    // Builds one slider, places it in its group and records it for update(). The scale is the
    // number of stored units in one displayed unit, so values are divided by it on the way in and
    // multiplied on the way out: 10 degrees on the horizon slider is sent as about 0.1745 radians.
    // A scale of 1 leaves the value alone.
    const auto parameter = [&](QWidget* parentWidget, const char* label, const char* description,
                               double SceneSkyBackgroundSettings::*field, double lower,
                               double upper, double step, double scale) {
        auto* control = new WorkspaceSkyParameterControl(
            {label, description, reference.*field / scale, lower, upper, step},
            settings_.*field / scale,
            {[this] {
                 if (callbacks_.onInteractionBegan)
                     callbacks_.onInteractionBegan();
             },
             [this, field, scale](double value) {
                 // field and scale are captured by value because this runs long after the
                 // constructor's locals are gone. The copy starts from the current settings_, so
                 // every other field travels along unchanged.
                 auto copy = settings_;
                 copy.*field = value * scale;
                 if (callbacks_.onPreview)
                     callbacks_.onPreview(copy);
             },
             [this] {
                 if (callbacks_.onInteractionEnded)
                     callbacks_.onInteractionEnded();
             }},
            parentWidget);
        parentWidget->layout()->addWidget(control);
        // The pairing of control and field is what lets update() refresh all the sliders in one
        // loop.
        parameters_.emplace_back(control, field);
        return control;
    };

    QWidget* atmosphere = Rows::stack(18, this);
    atmosphere->layout()->addWidget(
        Rows::sectionTitle("workspace.background.sky.atmosphereSection", atmosphere));
    auto* atmosphereChild = new widgets::WorkspaceInspectorChildGroup(atmosphere);
    atmosphereChild->contentLayout()->setSpacing(14);
    parameter(atmosphereChild, "workspace.background.sky.blur",
              "workspace.inspector.help.skyTurbidity", &SceneSkyBackgroundSettings::turbidity, 0, 1,
              0.01, 1);
    // The azimuth stays in radians on the slider as well, from 0 to a full turn of about 6.28.
    parameter(atmosphereChild, "workspace.background.sky.azimuth",
              "workspace.inspector.help.skySunAzimuth", &SceneSkyBackgroundSettings::sunAzimuth, 0,
              2 * std::numbers::pi, 0.01, 1);
    parameter(atmosphereChild, "workspace.background.sky.elevation",
              "workspace.inspector.help.skySunElevation", &SceneSkyBackgroundSettings::sunElevation,
              0, 1, 0.01, 1);
    parameter(atmosphereChild, "workspace.background.sky.atmosphere",
              "workspace.inspector.help.skyAtmosphereScattering",
              &SceneSkyBackgroundSettings::upperAtmosphereScattering, 0, 1, 0.01, 1);
    parameter(atmosphereChild, "workspace.background.sky.albedo",
              "workspace.inspector.help.skyGroundAlbedo", &SceneSkyBackgroundSettings::groundAlbedo,
              0, 1, 0.01, 1);
    atmosphere->layout()->addWidget(atmosphereChild);

    QWidget* ground = Rows::stack(8, atmosphere);
    groundToggle_ = new widgets::SwitchToggle(ground);
    groundToggle_->setCheckable(true);
    groundToggle_->setFont(widgets::Typography::inspectorGroupTitle());
    connect(groundToggle_, &widgets::SwitchToggle::clicked, this,
            [this](bool on) { setGroundColorEnabled(on); });
    ground->layout()->addWidget(groundToggle_);
    auto* groundChild = new widgets::WorkspaceInspectorChildGroup(ground);
    groundChild->contentLayout()->setSpacing(14);
    groundChild_ = groundChild;
    // Starts without a colour, which the well shows as read-only; update() supplies the real one
    // before the group is made visible to the user. Alpha is off, so a typed value always comes
    // back opaque.
    groundWell_ =
        new WorkspaceNativeColorWell(std::nullopt, false, WorkspaceNativeColorWellLayout::flexible,
                                     {[this] {
                                          if (callbacks_.onInteractionBegan)
                                              callbacks_.onInteractionBegan();
                                      },
                                      [this](const QColor& color) {
                                          const QColor c = color.toRgb();
                                          // The seed follows each preview at once, without waiting
                                          // for setSettings, so switching the ground off and on
                                          // again brings back the last picked colour.
                                          groundColorSeed_ = scene::SceneBackgroundColor{
                                              c.redF(), c.greenF(), c.blueF(), c.alphaF()};
                                          auto copy = settings_;
                                          copy.groundColor = groundColorSeed_;
                                          if (callbacks_.onPreview)
                                              callbacks_.onPreview(copy);
                                      },
                                      [this] {
                                          if (callbacks_.onInteractionEnded)
                                              callbacks_.onInteractionEnded();
                                      }},
                                     groundChild);
    groundChild->addWidget(groundWell_);
    // The only slider with a scale other than 1. Its pointer is kept because update() has to
    // recognise it and convert, and the limits are divided by the same factor to give degrees.
    horizon_ = parameter(
        groundChild, "workspace.background.sky.horizon", "workspace.inspector.help.skyHorizon",
        &SceneSkyBackgroundSettings::horizonElevation,
        scene::SceneSkyBackgroundLimits::editorHorizonElevation.lowerBound / kRadiansPerDegree,
        scene::SceneSkyBackgroundLimits::editorHorizonElevation.upperBound / kRadiansPerDegree, 1,
        kRadiansPerDegree);
    ground->layout()->addWidget(groundChild);
    atmosphere->layout()->addWidget(ground);
    layout->addWidget(atmosphere);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    QWidget* tone = Rows::stack(18, this);
    tone->layout()->addWidget(Rows::sectionTitle("workspace.background.sky.toneSection", tone));
    auto* toneChild = new widgets::WorkspaceInspectorChildGroup(tone);
    toneChild->contentLayout()->setSpacing(14);
    parameter(toneChild, "workspace.background.sky.gamma", "workspace.inspector.help.skyGamma",
              &SceneSkyBackgroundSettings::gamma, 0, 1, 0.01, 1);
    parameter(toneChild, "workspace.background.sky.exposure",
              "workspace.inspector.help.skyExposure", &SceneSkyBackgroundSettings::exposure, 0, 1,
              0.01, 1);
    parameter(toneChild, "workspace.background.sky.brightness",
              "workspace.inspector.help.skyBrightness", &SceneSkyBackgroundSettings::brightness, 0,
              1, 0.01, 1);
    // The one slider that runs to 10, so its step is 0.1 where the tone sliders above use 0.01.
    parameter(toneChild, "workspace.background.sky.saturation",
              "workspace.inspector.help.skySaturation", &SceneSkyBackgroundSettings::saturation, 0,
              10, 0.1, 1);
    tone->layout()->addWidget(toneChild);
    layout->addWidget(tone);

    auto* divider2 = new QFrame(this);
    divider2->setFrameShape(QFrame::HLine);
    layout->addWidget(divider2);
    QWidget* output = Rows::stack(18, this);
    auto* switches = new QWidget(output);
    auto* switchesLayout = new QHBoxLayout(switches);
    switchesLayout->setContentsMargins(0, 0, 0, 0);
    switchesLayout->setSpacing(14);
    useAsBackground_ = new widgets::SwitchToggle(switches);
    useAsLighting_ = new widgets::SwitchToggle(switches);
    for (auto* toggle : {useAsBackground_, useAsLighting_})
        toggle->setCheckable(true);
    connect(useAsBackground_, &widgets::SwitchToggle::clicked, this,
            [this](bool on) { setFlag(&SceneSkyBackgroundSettings::useAsBackground, on); });
    connect(useAsLighting_, &widgets::SwitchToggle::clicked, this,
            [this](bool on) { setFlag(&SceneSkyBackgroundSettings::useAsLighting, on); });
    switchesLayout->addWidget(useAsBackground_);
    switchesLayout->addWidget(useAsLighting_);
    switchesLayout->addStretch(1);
    output->layout()->addWidget(switches);
    reset_ = new QPushButton(output);
    connect(reset_, &QPushButton::clicked, this, [this] { resetSky(); });
    output->layout()->addWidget(reset_);
    layout->addWidget(output);

    // Every text set here is looked up again by the callback, which therefore needs the widgets
    // above to exist already.
    widgets::Localization::shared().track(this, [this] {
        groundToggle_->setText(widgets::localized("workspace.background.sky.groundColor"));
        groundWell_->setAccessibleName(widgets::localized("workspace.background.sky.groundColor"));
        useAsBackground_->setText(widgets::localized("workspace.background.sky.useAsBackground"));
        useAsLighting_->setText(widgets::localized("workspace.background.sky.useAsLighting"));
        reset_->setText(widgets::localized("workspace.background.sky.reset"));
    });
    // Has to come last: it touches all the controls, and without horizon_ set the horizon slider
    // would be given radians as if they were degrees.
    update();
}

// The owner's way in, both for outside changes and for handing back a previewed edit. It calls no
// callback. Settings without a ground colour leave the seed alone, so the last colour is still
// there for the next switch-on.
void WorkspaceSkyBackgroundControls::setSettings(const SceneSkyBackgroundSettings& settings) {
    settings_ = settings;
    if (settings_.groundColor)
        groundColorSeed_ = settings_.groundColor;
    update();
}

// Hides QWidget::update(), so a plain update() in this class refreshes the controls from settings_
// and does not ask for a repaint.
void WorkspaceSkyBackgroundControls::update() {
    // The sliders do not tell their scale here, so the horizon is singled out: a stored 0.1745 is
    // shown as about 10. Another slider with a scale other than 1 would need its own conversion in
    // this loop.
    for (auto& [control, field] : parameters_)
        control->setValue(control == horizon_ ? settings_.*field / kRadiansPerDegree
                                              : settings_.*field);
    groundToggle_->setChecked(settings_.groundColor.has_value());
    groundChild_->setVisible(settings_.groundColor.has_value());
    // Without a ground colour the well keeps its previous one, which does not show because its
    // group is hidden.
    if (settings_.groundColor) {
        const auto& c = *settings_.groundColor;
        groundWell_->setColor(
            QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                             static_cast<float>(c.blue), static_cast<float>(c.alpha)));
    }
    useAsBackground_->setChecked(settings_.useAsBackground);
    useAsLighting_->setChecked(settings_.useAsLighting);
    // resetSky keeps the extension fields, so they must not count here; otherwise the button would
    // stay enabled after a reset. The other fields all count, also those without a slider: a
    // contrast of 0.2 enables the button although every visible control is at its default.
    auto withoutExtensions = settings_;
    withoutExtensions.extensionFields = {};
    reset_->setEnabled(!(withoutExtensions == defaultSky()));
}

// Sends a finished change as a full bracket, for controls that have no drag to begin or end.
// settings_ is left alone here and waits for the owner's setSettings.
void WorkspaceSkyBackgroundControls::oneShot(const SceneSkyBackgroundSettings& changed) {
    // Nothing to report, but a clicked switch may have changed its own look already, so the
    // controls are set back to settings_.
    if (changed == settings_) {
        update();
        return;
    }
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(changed);
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

// Switching on restores the remembered colour; switching off drops only the colour and leaves the
// horizon elevation as it is.
void WorkspaceSkyBackgroundControls::setGroundColorEnabled(bool enabled) {
    auto copy = settings_;
    if (enabled) {
        if (!groundColorSeed_)
            return;
        copy.groundColor = groundColorSeed_;
        // The horizon slider appears together with the ground colour and covers only the editor's
        // range. A stored elevation outside that range becomes 0 in the same change, so the owner
        // gets one bracket for both.
        if (!scene::SceneSkyBackgroundLimits::editorHorizonElevation.contains(
                copy.horizonElevation))
            copy.horizonElevation = 0;
    } else {
        copy.groundColor = std::nullopt;
    }
    oneShot(copy);
}

// The member pointer lets both output switches share this path. The two flags are independent:
// setting one leaves the other as it was, so the sky can serve as background, as lighting, as both
// or as neither.
void WorkspaceSkyBackgroundControls::setFlag(bool SceneSkyBackgroundSettings::*flag, bool value) {
    auto copy = settings_;
    copy.*flag = value;
    oneShot(copy);
}

void WorkspaceSkyBackgroundControls::resetSky() {
    auto reset = defaultSky();
    // Carried over so that a reset changes only the fields defaultSky sets. The seed is not
    // touched either, so switching the ground on after a reset brings back the last colour, not
    // white.
    reset.extensionFields = settings_.extensionFields;
    oneShot(reset);
}

}  // namespace mirel::workspace

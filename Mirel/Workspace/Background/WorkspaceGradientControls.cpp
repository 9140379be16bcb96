/*
 * Builds the editing panels for linear and radial gradient backgrounds and turns what the user
 * does into edit callbacks. A panel holds its current value in settings_, which the edit handlers
 * copy but do not write; setSettings replaces it and update() pushes it into the child controls.
 * Colour wells and pads report an interaction as began, previews and ended, with whole settings in
 * the preview. One-shot controls such as the swap button, switches and easing choices go through
 * discreteEdit, which wraps a single preview in its own began and ended pair. An owner that wants
 * an edit to stay visible has to hand the accepted settings back through setSettings.
 */
#include "Mirel/Workspace/Background/WorkspaceGradientControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPads.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"

namespace mirel::workspace {

using scene::SceneBackgroundColor;
namespace Rows = WorkspaceBackgroundControlRows;

namespace {

// The way from stored settings to a colour well. QColor keeps ordinary RGB channels as 16-bit
// integers, so a round trip with sceneColor is not exact: 0.5 becomes 32768 of 65535 and comes
// back as about 0.500008. Don't expect a colour that went through a well to equal the stored one
// bit for bit.
QColor gradientControlColor(const SceneBackgroundColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The way back from a well to stored settings. Converting to RGB once up front means a colour
// picked in another model, such as HSV, is not converted again by the four channel reads.
SceneBackgroundColor sceneColor(const QColor& color) {
    const QColor c = color.toRgb();
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// Maps an easing to the localization key of its label; the caller does the lookup, so the text can
// follow a language change.
const char* easingKey(scene::SceneBackgroundGradientEasing easing) {
    using E = scene::SceneBackgroundGradientEasing;
    // There is no default case, so compilers that check enum switches can warn when an enumerator
    // is added without a key.
    switch (easing) {
        case E::linear:
            return "workspace.background.easing.linear";
        case E::easeInCubic:
            return "workspace.background.easing.easeInCubic";
        case E::easeOutCubic:
            return "workspace.background.easing.easeOutCubic";
        case E::easeInOutCubic:
            return "workspace.background.easing.easeInOutCubic";
        case E::easeInSine:
            return "workspace.background.easing.easeInSine";
        case E::easeOutSine:
            return "workspace.background.easing.easeOutSine";
        case E::easeInOutSine:
            return "workspace.background.easing.easeInOutSine";
    }
    // Reached just for a value outside the enumerators, for example one cast from a stray integer;
    // it is then labelled as linear instead of leaving the function without a result.
    return "workspace.background.easing.linear";
}

// The easings the picker offers, in display order. A new enumerator needs an entry here as well as
// a key in easingKey: without the entry it can't be chosen, and settings that already use it match
// no choice in the picker.
constexpr scene::SceneBackgroundGradientEasing kEasings[] = {
    scene::SceneBackgroundGradientEasing::linear,
    scene::SceneBackgroundGradientEasing::easeInCubic,
    scene::SceneBackgroundGradientEasing::easeOutCubic,
    scene::SceneBackgroundGradientEasing::easeInOutCubic,
    scene::SceneBackgroundGradientEasing::easeInSine,
    scene::SceneBackgroundGradientEasing::easeOutSine,
    scene::SceneBackgroundGradientEasing::easeInOutSine};

// The colour heading, then the start well, the swap button and the end well, indented.
QWidget* colorRow(QWidget* parent, WorkspaceNativeColorWell*& start, WorkspaceNativeColorWell*& end,
                  WorkspaceNativeColorWell::Callbacks startCallbacks,
                  WorkspaceNativeColorWell::Callbacks endCallbacks, std::function<void()> swap) {
    // Shared by both panels. The two wells are handed back through the reference parameters so
    // that the panel can recolour them in update(); the returned group is the parent of the whole
    // row, and the caller still has to add it to a layout.
    QWidget* group = Rows::stack(8, parent);
    group->layout()->addWidget(Rows::sectionTitle("workspace.background.gradient.heading", group));
    auto* child = new widgets::WorkspaceInspectorChildGroup(group);
    auto* row = new QWidget(child);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // This assignment has to come before the tracking lambda below, which captures start by copy.
    // Capturing a reference parameter that way copies the pointer it refers to at that moment, so
    // an earlier capture would keep the panel's old null pointer.
    start = new WorkspaceNativeColorWell(std::nullopt, true,
                                         WorkspaceNativeColorWellLayout::compactBackground,
                                         std::move(startCallbacks), row);
    auto* swapButton = new widgets::WorkspaceInspectorIconButton(28, row);
    swapButton->setIcon(
        widgets::Icons::icon("arrow.up.arrow.down", widgets::Palette::textPrimary()));
    // The button is also the context object of the connection, so the handler, which reaches into
    // the panel, is dropped together with the button.
    QObject::connect(swapButton, &QAbstractButton::clicked, swapButton, std::move(swap));
    // The texts are set inside the tracked callback and not at construction, so that they can be
    // set again for another language. The start well's name is handled here too, while the end
    // well, which doesn't exist yet, gets its own callback below.
    widgets::Localization::shared().track(swapButton, [swapButton, start] {
        swapButton->setAccessibleName(widgets::localized("workspace.background.swapColors"));
        swapButton->setToolTip(widgets::localized("workspace.inspector.help.swapColors"));
        swapButton->setAccessibleDescription(
            widgets::localized("workspace.inspector.help.swapColors"));
        start->setAccessibleName(widgets::localized("workspace.background.startColor"));
    });
    end = new WorkspaceNativeColorWell(std::nullopt, true,
                                       WorkspaceNativeColorWellLayout::compactBackground,
                                       std::move(endCallbacks), row);
    widgets::Localization::shared().track(end, [end] {
        end->setAccessibleName(widgets::localized("workspace.background.endColor"));
    });
    layout->addWidget(start);
    layout->addWidget(swapButton);
    layout->addWidget(end);
    layout->addStretch(1);
    child->addWidget(row);
    group->layout()->addWidget(child);
    return group;
}

}  // namespace

// MARK: - Linear

WorkspaceLinearBackgroundControls::WorkspaceLinearBackgroundControls(
    const scene::SceneLinearBackgroundSettings& settings, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), settings_(settings), callbacks_(std::move(callbacks)) {
    // The child controls are built first and filled by update() at the end, so the values given to
    // them on construction are placeholders until then.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // Makes the three callbacks of one well in the order began, preview, ended; isStart picks
    // which colour the preview replaces. The checks matter because calling an empty std::function
    // throws, and they let an owner leave out callbacks it doesn't need.
    const auto wellCallbacks = [this](bool isStart) {
        return WorkspaceNativeColorWell::Callbacks{[this] {
                                                       if (callbacks_.onInteractionBegan)
                                                           callbacks_.onInteractionBegan();
                                                   },
                                                   [this, isStart](const QColor& color) {
                                                       // The copy is taken on each report, not when the
                                                       // callback is made, so a preview carries the latest
                                                       // direction, easing and switches along with the new
                                                       // colour. settings_ itself stays as it was.
                                                       auto copy = settings_;
                                                       (isStart ? copy.startColor : copy.endColor) =
                                                           sceneColor(color);
                                                       if (callbacks_.onPreview)
                                                           callbacks_.onPreview(copy);
                                                   },
                                                   [this] {
                                                       if (callbacks_.onInteractionEnded)
                                                           callbacks_.onInteractionEnded();
                                                   }};
    };
    layout->addWidget(colorRow(this, startWell_, endWell_, wellCallbacks(true),
                               wellCallbacks(false), [this] { swapColors(); }));

    QWidget* direction = Rows::stack(8, this);
    direction->layout()->addWidget(Rows::sectionTitle("workspace.background.direction", direction));
    auto* directionChild = new widgets::WorkspaceInspectorChildGroup(direction);
    auto* padRow = new QWidget(directionChild);
    auto* padRowLayout = new QHBoxLayout(padRow);
    padRowLayout->setContentsMargins(0, 0, 0, 0);
    padRowLayout->setSpacing(14);
    directionPad_ =
        new WorkspaceGradientDirectionControl({[this] {
                                                   if (callbacks_.onInteractionBegan)
                                                       callbacks_.onInteractionBegan();
                                               },
                                               [this](QPointF start, QPointF end) {
                                                   // Both points go out in one preview, so the owner
                                                   // does not see a new start paired with an old end.
                                                   auto copy = settings_;
                                                   copy.startPoint = {start.x(), start.y()};
                                                   copy.endPoint = {end.x(), end.y()};
                                                   if (callbacks_.onPreview)
                                                       callbacks_.onPreview(copy);
                                               },
                                               [this] {
                                                   if (callbacks_.onInteractionEnded)
                                                       callbacks_.onInteractionEnded();
                                               }},
                                              padRow);
    directionPad_->setFixedSize(72, 72);
    padRowLayout->addWidget(directionPad_);
    auto* buttons = new QWidget(padRow);
    auto* buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(8);
    // Created without text; the tracked callback below fills in the label, tooltip and description
    // of both buttons.
    vertical_ = new widgets::WorkspaceInspectorChoiceButton({}, "arrow.down", buttons);
    horizontal_ = new widgets::WorkspaceInspectorChoiceButton({}, "arrow.right", buttons);
    connect(vertical_, &QAbstractButton::clicked, this, [this] {
        // Points are in unit coordinates with y growing downwards: x stays at 0.5 while y runs
        // from 0 to 1, a gradient from the top edge to the bottom. These numbers must match the
        // ones update() compares with, or the button would not show as selected after its own
        // click.
        setDirection({0.5, 0}, {0.5, 1});
    });
    connect(horizontal_, &QAbstractButton::clicked, this, [this] {
        // The same idea along x: from the middle of the left edge (0, 0.5) to the middle of the
        // right edge (1, 0.5).
        setDirection({0, 0.5}, {1, 0.5});
    });
    widgets::Localization::shared().track(this, [this] {
        vertical_->setText(widgets::localized("workspace.background.directionVertical"));
        vertical_->setToolTip(widgets::localized("workspace.background.directionDown"));
        // Reads back the tooltip set on the line above, so it must stay after it to pick up the
        // new language.
        vertical_->setAccessibleDescription(vertical_->toolTip());
        horizontal_->setText(widgets::localized("workspace.background.directionHorizontal"));
        horizontal_->setToolTip(widgets::localized("workspace.background.directionRight"));
        horizontal_->setAccessibleDescription(horizontal_->toolTip());
    });
    buttonsLayout->addWidget(vertical_);
    buttonsLayout->addWidget(horizontal_);
    // The stretch of 1 gives the button column the width left over beside the fixed 72 by 72 pad.
    padRowLayout->addWidget(buttons, 1, Qt::AlignVCenter);
    directionChild->addWidget(padRow);
    direction->layout()->addWidget(directionChild);
    layout->addWidget(direction);

    QWidget* effects = Rows::stack(8, this);
    auto three = Rows::describedToggle(
        "workspace.background.threeDimensional", "workspace.inspector.help.background3D", false,
        [this](bool on) { setThreeDimensional(on); }, effects);
    auto noise = Rows::describedToggle(
        "workspace.background.noise", "workspace.inspector.help.backgroundNoise", false,
        [this](bool on) { setNoise(on); }, effects);
    // The row goes into the layout, while the toggle inside it is kept so that update() can set
    // its state.
    threeDimensional_ = three.toggle;
    noise_ = noise.toggle;
    effects->layout()->addWidget(three.row);
    effects->layout()->addWidget(noise.row);
    layout->addWidget(effects);

    QWidget* easing = Rows::stack(8, this);
    easing->layout()->addWidget(new widgets::WorkspaceInspectorTitleDescription(
        "workspace.background.easing", "workspace.inspector.help.backgroundEasing", {},
        widgets::Typography::font(13), widgets::Palette::textPrimary(), easing));
    easing_ = new widgets::WorkspaceInspectorChoicePicker(easing);
    // This callback ends in update(), which touches every control of the panel. It is therefore
    // registered last, after the wells, pad, buttons, switches and easing_ have been assigned;
    // registering it earlier would risk a null pointer if it ran before they exist.
    widgets::Localization::shared().track(easing_, [this] {
        std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
        // A choice's id is the enumerator's integer value as decimal text. update() builds the
        // same text to select a choice and selectionChanged turns it back with toInt, so the three
        // places have to agree.
        for (auto value : kEasings)
            choices.push_back({QString::number(static_cast<int>(value)),
                               widgets::localized(easingKey(value)),
                               {}});
        easing_->setChoices(choices);
        // The hint reaches assistive technologies on the picker and on each of its choices.
        const QString hint = widgets::localized("workspace.inspector.help.backgroundEasing");
        easing_->setAccessibleDescription(hint);
        // Runs after setChoices so that the hint lands on the buttons of the new choices.
        for (auto* button : easing_->buttons())
            button->setAccessibleDescription(hint);
        // Selects the current easing again, since the choices have just been set anew.
        update();
    });
    // If the reported id is the easing already held, discreteEdit takes its unchanged branch and
    // no preview goes out.
    connect(easing_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                setEasing(static_cast<scene::SceneBackgroundGradientEasing>(id.toInt()));
            });
    easing->layout()->addWidget(easing_);
    layout->addWidget(easing);
    update();
}

void WorkspaceLinearBackgroundControls::setSettings(
    const scene::SceneLinearBackgroundSettings& settings) {
    // Replaces the value without calling any callback directly; this is how the owner's accepted
    // state reaches the panel.
    settings_ = settings;
    update();
}

void WorkspaceLinearBackgroundControls::update() {
    startWell_->setColor(gradientControlColor(settings_.startColor));
    endWell_->setColor(gradientControlColor(settings_.endColor));
    directionPad_->setGradient(settings_.startPoint, settings_.endPoint, settings_.startColor,
                               settings_.endColor);
    // The comparison is exact and needs both points. A gradient dragged to end at (0.5, 0.99), or
    // one running upwards from (0.5, 1) to (0.5, 0), leaves both direction buttons unselected.
    vertical_->setSelected(settings_.startPoint == scene::SceneBackgroundPoint{0.5, 0} &&
                           settings_.endPoint == scene::SceneBackgroundPoint{0.5, 1});
    horizontal_->setSelected(settings_.startPoint == scene::SceneBackgroundPoint{0, 0.5} &&
                             settings_.endPoint == scene::SceneBackgroundPoint{1, 0.5});
    threeDimensional_->setChecked(settings_.isThreeDimensional);
    noise_->setChecked(settings_.noiseEnabled);
    easing_->setSelection(QString::number(static_cast<int>(settings_.easing)));
}

void WorkspaceLinearBackgroundControls::discreteEdit(
    const scene::SceneLinearBackgroundSettings& changed) {
    // Closes an interaction that may still be open, such as a colour drag, so that this edit gets
    // a pair of its own. A plain click on swap with nothing open thus sends ended, began, preview,
    // ended, and the owner must accept an ended that has no began before it.
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
    // Swapping two equal colours or clicking the direction already in use ends here: no preview is
    // sent, and update() puts back the look of a control that changed itself on the click.
    if (changed == settings_) {
        update();
        return;
    }
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    // There is no update() after this branch, so the controls show the new value once setSettings
    // brings it in.
    if (callbacks_.onPreview)
        callbacks_.onPreview(changed);
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

void WorkspaceLinearBackgroundControls::swapColors() {
    // The changed value lives in a local copy that discreteEdit takes by reference. It stays
    // intact even if a callback calls setSettings and replaces settings_ in the middle of the
    // edit; the other setters here work the same way.
    auto copy = settings_;
    std::swap(copy.startColor, copy.endColor);
    discreteEdit(copy);
}

void WorkspaceLinearBackgroundControls::setDirection(scene::SceneBackgroundPoint start,
                                                     scene::SceneBackgroundPoint end) {
    auto copy = settings_;
    // Both ends change in one edit, so a click on a direction button gives one preview and not
    // two.
    copy.startPoint = start;
    copy.endPoint = end;
    discreteEdit(copy);
}

void WorkspaceLinearBackgroundControls::setEasing(scene::SceneBackgroundGradientEasing easing) {
    auto copy = settings_;
    copy.easing = easing;
    discreteEdit(copy);
}

void WorkspaceLinearBackgroundControls::setThreeDimensional(bool on) {
    auto copy = settings_;
    copy.isThreeDimensional = on;
    discreteEdit(copy);
}

void WorkspaceLinearBackgroundControls::setNoise(bool on) {
    auto copy = settings_;
    copy.noiseEnabled = on;
    discreteEdit(copy);
}

// MARK: - Radial

WorkspaceRadialBackgroundControls::WorkspaceRadialBackgroundControls(
    const scene::SceneRadialBackgroundSettings& settings, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), settings_(settings), callbacks_(std::move(callbacks)) {
    // Same scheme as the linear panel, with a geometry pad in place of the direction pad and
    // buttons, and without an easing picker. The texts set up here don't call update() on a
    // language change, as there are no choices to select again.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    const auto wellCallbacks = [this](bool isStart) {
        return WorkspaceNativeColorWell::Callbacks{[this] {
                                                       if (callbacks_.onInteractionBegan)
                                                           callbacks_.onInteractionBegan();
                                                   },
                                                   [this, isStart](const QColor& color) {
                                                       // As in the linear panel, the copy is made when the
                                                       // well reports, so the current geometry and switches
                                                       // go out with the new colour.
                                                       auto copy = settings_;
                                                       (isStart ? copy.startColor : copy.endColor) =
                                                           sceneColor(color);
                                                       if (callbacks_.onPreview)
                                                           callbacks_.onPreview(copy);
                                                   },
                                                   [this] {
                                                       if (callbacks_.onInteractionEnded)
                                                           callbacks_.onInteractionEnded();
                                                   }};
    };
    layout->addWidget(colorRow(this, startWell_, endWell_, wellCallbacks(true),
                               wellCallbacks(false), [this] { swapColors(); }));

    QWidget* geometry = Rows::stack(8, this);
    geometry->layout()->addWidget(
        Rows::sectionTitle("workspace.background.radialGeometry", geometry));
    auto* geometryChild = new widgets::WorkspaceInspectorChildGroup(geometry);
    geometryPad_ =
        new WorkspaceRadialGeometryControl({[this] {
                                                if (callbacks_.onInteractionBegan)
                                                    callbacks_.onInteractionBegan();
                                            },
                                            [this](QPointF centre, QPointF radius) {
                                                auto copy = settings_;
                                                // The settings have no separate radius field here:
                                                // startPoint takes the centre and endPoint the
                                                // second point the pad reports. Exchanging them
                                                // would move the centre to the radius handle.
                                                copy.startPoint = {centre.x(), centre.y()};
                                                copy.endPoint = {radius.x(), radius.y()};
                                                if (callbacks_.onPreview)
                                                    callbacks_.onPreview(copy);
                                            },
                                            [this] {
                                                if (callbacks_.onInteractionEnded)
                                                    callbacks_.onInteractionEnded();
                                            }},
                                           geometryChild);
    // Just the height is fixed; the width is left to the group's layout.
    geometryPad_->setFixedHeight(112);
    geometryChild->addWidget(geometryPad_);
    geometry->layout()->addWidget(geometryChild);
    layout->addWidget(geometry);

    QWidget* effects = Rows::stack(8, this);
    auto three = Rows::describedToggle(
        "workspace.background.threeDimensional", "workspace.inspector.help.background3D", false,
        [this](bool on) { setThreeDimensional(on); }, effects);
    auto noise = Rows::describedToggle(
        "workspace.background.noise", "workspace.inspector.help.backgroundNoise", false,
        [this](bool on) { setNoise(on); }, effects);
    threeDimensional_ = three.toggle;
    noise_ = noise.toggle;
    effects->layout()->addWidget(three.row);
    effects->layout()->addWidget(noise.row);
    layout->addWidget(effects);
    // Comes last because update() uses the wells, the pad and both switches, which must all exist
    // by then.
    update();
}

void WorkspaceRadialBackgroundControls::setSettings(
    const scene::SceneRadialBackgroundSettings& settings) {
    settings_ = settings;
    update();
}

void WorkspaceRadialBackgroundControls::update() {
    startWell_->setColor(gradientControlColor(settings_.startColor));
    endWell_->setColor(gradientControlColor(settings_.endColor));
    // The points are passed in the order the pad reports them, centre first, so that a drag and
    // the redraw after it agree.
    geometryPad_->setGradient(settings_.startPoint, settings_.endPoint, settings_.startColor,
                              settings_.endColor);
    threeDimensional_->setChecked(settings_.isThreeDimensional);
    noise_->setChecked(settings_.noiseEnabled);
}

void WorkspaceRadialBackgroundControls::discreteEdit(
    const scene::SceneRadialBackgroundSettings& changed) {
    // The swap and the switches send the edit even when nothing changes; the model then saves
    // nothing.
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(changed);
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
    // Shows settings_, not the edited value. If the callbacks led to setSettings, the controls
    // show the new state; if the owner did not take the edit over, a switch that was just flipped
    // goes back to the stored state.
    update();
}

void WorkspaceRadialBackgroundControls::swapColors() {
    // Only the colours trade places; the centre and the radius point stay, so the gradient is
    // turned inside out on the same geometry.
    auto copy = settings_;
    std::swap(copy.startColor, copy.endColor);
    discreteEdit(copy);
}

void WorkspaceRadialBackgroundControls::setThreeDimensional(bool on) {
    auto copy = settings_;
    copy.isThreeDimensional = on;
    discreteEdit(copy);
}

void WorkspaceRadialBackgroundControls::setNoise(bool on) {
    auto copy = settings_;
    copy.noiseEnabled = on;
    discreteEdit(copy);
}

}  // namespace mirel::workspace

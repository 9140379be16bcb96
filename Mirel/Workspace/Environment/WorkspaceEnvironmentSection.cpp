/*
 * Builds the inspector section for the environment: a mode picker, the controls of the chosen
 * mode, the lighting switches with the reflection intensity, and a progress spinner. Data runs in
 * a circle: a widget's callback calls the model, the model emits `changed`, and modelChanged()
 * writes the settings back into the widgets. The mode's controls are replaced when the mode
 * differs from the one they were built for and are otherwise updated in place. The image controls
 * and the preset picker read the model themselves in refresh(), which the section calls after a
 * change and their own language callbacks call too.
 */
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"
#include "Mirel/Workspace/Background/WorkspaceGradientControls.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetControls.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Background/WorkspaceSkyParameterControl.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"

namespace mirel::workspace {

using scene::SceneEnvironmentMode;
using widgets::Palette;
namespace Rows = WorkspaceBackgroundControlRows;

namespace {

// The order in which the picker offers the modes. The picker's IDs come from the enum values and
// not from the position here, so reordering this list changes the display alone.
constexpr SceneEnvironmentMode kModes[] = {
    SceneEnvironmentMode::linear, SceneEnvironmentMode::gradientPreset, SceneEnvironmentMode::image,
    SceneEnvironmentMode::environmentPreset, SceneEnvironmentMode::transparent};

// The switch has no default and names the modes one by one. The last return serves a value that
// matches none of them and falls back to the linear title.
const char* modeKey(SceneEnvironmentMode mode) {
    switch (mode) {
        case SceneEnvironmentMode::linear:
            return "workspace.environment.linear";
        case SceneEnvironmentMode::gradientPreset:
            return "workspace.environment.gradientPreset";
        case SceneEnvironmentMode::image:
            return "workspace.environment.image";
        case SceneEnvironmentMode::environmentPreset:
            return "workspace.environment.environmentPreset";
        case SceneEnvironmentMode::transparent:
            return "workspace.environment.transparent";
    }
    return "workspace.environment.linear";
}

// The value the slider's reset goes back to, and the one that replaces an intensity that is not
// finite. It lies on the slider's scale of 0 to 500.
constexpr double kDefaultIntensity = 200;
// The preset identifier a card stands for.
constexpr const char* kPresetIDProperty = "mirelEnvironmentPresetID";

// One preset card: the preview picture (or a placeholder) and the name, framed as selected. The
// picker keeps its cards across model changes and tells each what changed: the preview is
// decoded once, when its bytes first arrive, and scaled once per screen ratio.
class EnvironmentPresetCard final : public QAbstractButton {
public:
    explicit EnvironmentPresetCard(QWidget* parent) : QAbstractButton(parent) {
        // EnvironmentPresetCardGrid places cards by the same 112 by 84, and paintEvent() uses
        // fixed rectangles inside it, so the three must change together.
        setFixedSize(112, 84);
        // Checked when it is the chosen preset, so assistive technology reads the selection.
        setCheckable(true);
        // Runs between 0 and 1. paintEvent() reads the current value for its fill and border, so a
        // step shows only through the repaint requested below.
        hover_ = new widgets::InteractionAnimation(0, this);
        connect(hover_, &widgets::InteractionAnimation::valueChanged, this, [this] { update(); });
    }

    void setName(const QString& name) {
        if (name == name_)
            return;
        name_ = name;
        setToolTip(name_);
        setAccessibleName(name_);
        update();
    }
    void setSelected(bool selected) {
        // Skips the repaint only when both the painted flag and the button's checked state already
        // agree with the request. refresh() calls this for every card on every model change.
        if (selected == selected_ && isChecked() == selected)
            return;
        selected_ = selected;
        setChecked(selected);
        update();
    }
    void setPreview(const std::optional<std::string>& preview) {
        // Compares the bytes themselves, so repeated calls with the same picture keep the decoded
        // image. No bytes, or bytes that do not decode, leave the image null and the card paints
        // its placeholder.
        if (preview == previewBytes_)
            return;
        previewBytes_ = preview;
        // Both must be cleared: scaledPreview() looks at its own pixmap and the pixel ratio but
        // not at the source, and would go on returning the old picture.
        image_ = QImage();
        scaled_ = QPixmap();
        if (preview)
            image_.loadFromData(reinterpret_cast<const uchar*>(preview->data()),
                                static_cast<int>(preview->size()));
        update();
    }

protected:
    // A click asks the model to choose the preset; the checked state follows the model only.
    void nextCheckState() override {}
    // The hover fill and border ease in and out over 0.16 s.
    void enterEvent(QEnterEvent*) override { hover_->animateTo(1); }
    void leaveEvent(QEvent*) override { hover_->animateTo(0); }
    void paintEvent(QPaintEvent*) override {
        // Paints from back to front: plate, clipped picture, name, border, focus ring. Later
        // layers lie over earlier ones, so the order matters for the ring on a selected card.
        const auto hover = static_cast<float>(hover_->value());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel in from the edge on each side, 1 to 111 across and 1 to 83 down, so the
        // border's stroke is not cut off by the widget's bounds.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(frame, 8, 8);
        QColor fill = selected_ ? Palette::workspaceAccent() : Palette::control();
        // A selected card keeps a fixed accent tint whatever the hover. Otherwise the opacity goes
        // from 0.58 at rest to 0.94 under the pointer, for example 0.58 + 0.36 * 0.5 = 0.76
        // halfway.
        fill.setAlphaF(selected_ ? 0.14F : 0.58F + 0.36F * hover);
        painter.fillPath(path, fill);
        // Leaves a margin of 8 at the left, right and top of the 112 wide card (8 + 96 + 8). The
        // name takes the strip from 60 to 78 below it.
        const QRectF picture(8, 8, 96, 48);
        QPainterPath pictureClip;
        pictureClip.addRoundedRect(picture, 6, 6);
        // Saves the state so the clip ends with the picture. Without the matching restore() the
        // name below and the border around it would be clipped away.
        painter.save();
        painter.setClipPath(pictureClip);
        if (!image_.isNull()) {
            // The pixmap covers the area and may stick out on one axis, so it is centred and the
            // clip cuts the rest. A 400 by 100 picture becomes 192 by 48 and is drawn from x = 56
            // - 96 = -40, which hides 48 at either side.
            const QPixmap& scaled = scaledPreview(picture.size().toSize());
            const QSizeF size = scaled.deviceIndependentSize();
            painter.drawPixmap(QPointF(picture.center().x() - size.width() / 2.0,
                                       picture.center().y() - size.height() / 2.0),
                               scaled);
        } else {
            QColor placeholder = Palette::textSecondary();
            placeholder.setAlphaF(0.16F);
            painter.fillRect(picture, placeholder);
            // Centres the 16 by 16 symbol on the picture area, whose middle is at (56, 32).
            widgets::Icons::icon("photo", Palette::textSecondary())
                .paint(&painter, QRect(48, 24, 16, 16));
        }
        painter.restore();
        painter.setPen(Palette::textPrimary());
        painter.setFont(widgets::Typography::font(widgets::TextStyle::caption2));
        painter.drawText(QRectF(8, 60, 96, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name_, Qt::ElideRight, 96));
        // The selected border is 2 wide and drawn one further pixel in, so its thicker stroke
        // stays within the widget. The plain border follows the plate's own outline and grows from
        // 0.22 to 0.42 opacity with the hover.
        if (selected_) {
            painter.setPen(QPen(Palette::workspaceSelectionBorder(), 2));
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 8, 8);
        } else {
            QColor border = Palette::textSecondary();
            border.setAlphaF(0.22F + 0.2F * hover);
            painter.setPen(QPen(border, 1));
            painter.drawPath(path);
        }
        // The keyboard focus: a thin ring inside the frame, seen on a chosen card too.
        if (hasFocus()) {
            // Sits 3 inside the frame, clear of the selection border, which is drawn 1 inside it,
            // so a focused and selected card shows both lines.
            painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 6, 6);
        }
    }

private:
    // The preview filling `size` (keeping its proportions), at the screen's pixel ratio.
    const QPixmap& scaledPreview(QSize size) {
        const qreal ratio = devicePixelRatioF();
        // The cached pixmap is keyed by pixel ratio alone. That holds because paintEvent() asks
        // for one size, 96 by 48; a caller with another size would need the size in this test as
        // well. Moving the window to a screen of another ratio scales again.
        if (scaled_.isNull() || scaled_.devicePixelRatio() != ratio) {
            // Scales in device pixels: at a ratio of 2 the picture must cover 192 by 96. Tagging
            // the result with the ratio makes its size in widget units cover 96 by 48 again, which
            // the centring in paintEvent() relies on.
            scaled_ = QPixmap::fromImage(image_.scaled(size * ratio, Qt::KeepAspectRatioByExpanding,
                                                       Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(ratio);
        }
        return scaled_;
    }

    QString name_;
    bool selected_ = false;
    widgets::InteractionAnimation* hover_ = nullptr;
    // Held to tell a repeated preview from a new one; painting uses the decoded image and its
    // scaled copy.
    std::optional<std::string> previewBytes_;
    QImage image_;
    QPixmap scaled_;
};

}  // namespace

// MARK: - Section

WorkspaceEnvironmentSection::WorkspaceEnvironmentSection(WorkspaceEnvironmentModel& model,
                                                         bool showsHeader, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The section's body: the source, the lighting and the progress indicator, 24 apart.
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    QWidget* source = Rows::stack(12, body);
    QWidget* modeGroup = Rows::stack(8, source);
    modeGroup->layout()->addWidget(new widgets::WorkspaceInspectorTitleDescription(
        "workspace.environment.mode", "workspace.inspector.help.environmentMode", {},
        widgets::Typography::font(13), Palette::textPrimary(), modeGroup));
    picker_ = new widgets::WorkspaceInspectorChoicePicker(modeGroup);
    connect(picker_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // The IDs are the enum's integers written as text. The same conversion is used
                // when the choices are filled and when modelChanged() sets the selection, so the
                // three must stay in step.
                model_.setMode(static_cast<SceneEnvironmentMode>(id.toInt()));
            });
    modeGroup->layout()->addWidget(picker_);
    source->layout()->addWidget(modeGroup);
    auto* divider = new QFrame(source);
    divider->setFrameShape(QFrame::HLine);
    source->layout()->addWidget(divider);
    // A host that stays in place while its content changes: rebuildControls() swaps the mode's
    // widget inside it, so the controls keep their position between the divider and the lighting.
    auto* controlsHost = new QWidget(source);
    controlsLayout_ = new QVBoxLayout(controlsHost);
    controlsLayout_->setContentsMargins(0, 0, 0, 0);
    source->layout()->addWidget(controlsHost);
    layout->addWidget(source);

    lighting_ = Rows::stack(14, body);
    // The callback sends the wish to the model. What the switch shows afterwards comes from
    // modelChanged(), as with the reflection switch below.
    auto simple = Rows::describedToggle(
        "workspace.environment.simpleLighting", "workspace.inspector.help.simpleLighting", false,
        [this](bool on) { model_.setSimpleLightingEnabled(on); }, lighting_, 8);
    simpleLighting_ = simple.toggle;
    lighting_->layout()->addWidget(simple.row);
    QWidget* reflectGroup = Rows::stack(18, lighting_);
    auto reflect = Rows::describedToggle(
        "workspace.environment.reflectBackground", "workspace.inspector.help.reflectBackground",
        true, [this](bool on) { model_.setReflectionProbeEnabled(on); }, reflectGroup, 8);
    reflect_ = reflect.toggle;
    reflectGroup->layout()->addWidget(reflect.row);
    // Nests the intensity under the reflection switch it depends on. modelChanged() disables the
    // row while reflections are off, but keeps it in view.
    auto* child = new widgets::WorkspaceInspectorChildGroup(reflectGroup);
    intensityGroup_ = Rows::stack(18, child);
    intensityGroup_->layout()->setContentsMargins(0, 12, 0, 12);
    // The title with the intensity at the trailing edge, as the slider's value reads.
    auto* intensityRow = new QWidget(intensityGroup_);
    auto* intensityRowLayout = new QHBoxLayout(intensityRow);
    intensityRowLayout->setContentsMargins(0, 0, 0, 0);
    intensityRowLayout->setSpacing(8);
    intensityRowLayout->addWidget(new widgets::WorkspaceInspectorTitleDescription(
        "workspace.environment.splash", "workspace.inspector.help.reflectionIntensity", {},
        widgets::Typography::font(13), Palette::textPrimary(), intensityRow));
    intensityRowLayout->addStretch(1);
    intensityValue_ = new widgets::TabularDigitsLabel(intensityRow);
    intensityValue_->setObjectName(QStringLiteral("workspace.environment.intensityValue"));
    intensityValue_->setFont(widgets::Typography::font(11, QFont::Medium));
    intensityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as the widest value, so the title does not shift while the value changes.
    intensityValue_->setMinimumWidth(
        widgets::tabularDigitsTextWidth(intensityValue_->font(), QStringLiteral("000.0")));
    {
        QPalette valuePalette = intensityValue_->palette();
        valuePalette.setColor(QPalette::WindowText, Palette::textSecondary());
        intensityValue_->setPalette(valuePalette);
    }
    intensityRowLayout->addWidget(intensityValue_, 0, Qt::AlignVCenter);
    intensityGroup_->layout()->addWidget(intensityRow);
    widgets::WorkspaceInspectorSlider::Options options;
    options.lower = 0;
    // The same limit that intensityValue() clamps to, so the slider's end and the highest value
    // sent to the model agree.
    options.upper = WorkspaceEnvironmentModel::kMaximumEditorReflectionIntensity;
    options.labelKey = "workspace.environment.splash";
    options.hasReset = true;
    intensity_ = new widgets::WorkspaceInspectorSlider(options, intensityGroup_);
    // Brackets a drag as one interaction: the values that valueEdited previews between begin and
    // commit lead to one save at the end.
    connect(intensity_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            [this](bool editing) {
                if (editing)
                    model_.beginInteraction();
                else
                    model_.commitInteraction();
            });
    connect(intensity_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            [this](double value) {
                // preview() takes the whole settings, so the change is made on a copy of those
                // shown now and the other fields pass through as they are.
                auto copy = model_.settings();
                copy.reflectionProbeIntensity = intensityValue(value);
                model_.preview(copy);
            });
    // A reset is a single step without a drag around it, so it uses the model's immediate setter
    // instead of the begin, preview and commit calls.
    connect(intensity_, &widgets::WorkspaceInspectorSlider::resetRequested, this,
            [this] { model_.setReflectionProbeIntensity(kDefaultIntensity); });
    intensityGroup_->layout()->addWidget(intensity_);
    child->addWidget(intensityGroup_);
    reflectGroup->layout()->addWidget(child);
    lighting_->layout()->addWidget(reflectGroup);
    layout->addWidget(lighting_);

    progress_ = new widgets::ActivitySpinner(16, body);
    layout->addWidget(progress_);
    // Standing alone, the body is a collapsible group under its own title, open at first.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without the header the body goes straight into the outer layout and no disclosure group is
    // made, so code that uses group_ has to allow for its absence.
    if (showsHeader) {
        auto* title = new widgets::WorkspaceInspectorTitleDescription(
            "workspace.environment.title", {}, "globe.americas",
            widgets::Typography::sectionTitle(), Palette::textPrimary());
        group_ = new widgets::WorkspaceInspectorDisclosureGroup(title, body, true, this);
        outer->addWidget(group_);
    } else {
        outer->addWidget(body);
    }
    outer->addStretch(1);

    widgets::Localization::shared().track(this, [this] {
        std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
        for (auto mode : kModes)
            choices.push_back(
                {QString::number(static_cast<int>(mode)), widgets::localized(modeKey(mode)), {}});
        picker_->setChoices(choices);
        picker_->setAccessibleDescription(
            widgets::localized("workspace.inspector.help.environmentMode"));
        progress_->setAccessibleName(widgets::localized("workspace.environment.saving"));
        // Runs after the new choices are in, so the selection is applied to them, and it formats
        // the intensity again for the current locale.
        modelChanged();
    });
    connect(&model_, &WorkspaceEnvironmentModel::changed, this,
            &WorkspaceEnvironmentSection::modelChanged);
}

// Brings an edited value into the editor's range: -3 gives 0, 650 gives 500, and NaN or infinity
// gives 200. The finite test must come first, because std::clamp hands a NaN back unchanged.
double WorkspaceEnvironmentSection::intensityValue(double value) {
    if (!std::isfinite(value))
        return kDefaultIntensity;
    return std::clamp(value, 0.0, WorkspaceEnvironmentModel::kMaximumEditorReflectionIntensity);
}

// Rounds to one decimal and drops a decimal that is zero: 200 gives "200", 12.34 gives "12.3", and
// 499.96 rounds to "500.0" and reads "500".
QString WorkspaceEnvironmentSection::formattedIntensity(double value) {
    QLocale locale;
    QString text = locale.toString(value, 'f', 1);
    // Built with the locale's own decimal point, so "200,0" is shortened just like "200.0".
    // Chopping a bare "0" instead would turn 200 into "200.".
    const QString zero = locale.decimalPoint() + QStringLiteral("0");
    if (text.endsWith(zero))
        text.chop(zero.size());
    return text;
}

// isHidden() tells whether the spinner itself was hidden. isVisible() would also be false while
// the window or a parent is not on screen.
bool WorkspaceEnvironmentSection::showsProgress() const {
    return !progress_->isHidden();
}

// Copies the model's state into the widgets and keeps none of its own beyond the mode the controls
// were built for. It also runs for each previewed value of a drag, so it has to stay cheap and
// leave the widget in use alive.
void WorkspaceEnvironmentSection::modelChanged() {
    const auto& settings = model_.settings();
    picker_->setSelection(QString::number(static_cast<int>(settings.mode)));
    // While an image is imported the mode and the lighting cannot be changed from here. The import
    // sets the mode itself, and a change made meanwhile would compete with it.
    picker_->setEnabled(!model_.isImporting());
    lighting_->setEnabled(!model_.isImporting());
    simpleLighting_->setChecked(settings.simpleLightingEnabled);
    reflect_->setChecked(settings.reflectionProbeEnabled);
    intensityGroup_->setEnabled(settings.reflectionProbeEnabled);
    intensity_->setValue(settings.reflectionProbeIntensity);
    intensity_->setFormattedValue(formattedIntensity(settings.reflectionProbeIntensity));
    intensityValue_->setText(formattedIntensity(settings.reflectionProbeIntensity));
    // Compares with a tolerance of max(200 * 1e-6, 1e-6) = 0.0002, so 200.0001 counts as the
    // default and disables the reset, while 200.001 does not.
    intensity_->setResetDisabled(std::abs(settings.reflectionProbeIntensity - kDefaultIntensity) <=
                                 std::max(kDefaultIntensity * 1e-6, 1e-6));
    // Loading the preset list counts as progress only in the mode that shows the presets; a save
    // shows in any mode.
    progress_->setVisible(
        model_.isSavingEnvironment() ||
        (settings.mode == SceneEnvironmentMode::environmentPreset && model_.isLoadingPresets()));
    // Rebuilds for another mode only. Replacing the widget on every change would destroy a slider
    // in the middle of its drag, since the drag's own previews arrive here.
    if (controlsMode_ != static_cast<int>(settings.mode))
        rebuildControls();
    // The casts rely on controls_ being the widget rebuildControls() made for this mode, which is
    // why the rebuild comes first. A new mode needs matching cases in both switches. Transparent
    // has no widget, so controls_ is null there and must not be used.
    switch (settings.mode) {
        case SceneEnvironmentMode::linear:
            static_cast<WorkspaceLinearBackgroundControls*>(controls_)->setSettings(
                settings.linear);
            break;
        case SceneEnvironmentMode::gradientPreset:
            static_cast<WorkspaceGradientPresetControls*>(controls_)->setSettings(
                settings.gradientPreset);
            break;
        case SceneEnvironmentMode::image:
            static_cast<WorkspaceEnvironmentImageControls*>(controls_)->refresh();
            break;
        case SceneEnvironmentMode::environmentPreset:
            static_cast<WorkspaceEnvironmentPresetPicker*>(controls_)->refresh();
            break;
        case SceneEnvironmentMode::transparent:
            break;
    }
}

void WorkspaceEnvironmentSection::rebuildControls() {
    if (controls_) {
        // Hiding takes the old widget off the screen and out of the layout at once. deleteLater()
        // puts the deletion off until the event loop runs again, so a handler of that widget still
        // on the call stack does not lose its object.
        controls_->hide();
        controls_->deleteLater();
        controls_ = nullptr;
    }
    const auto& settings = model_.settings();
    // Recorded for transparent too, which builds nothing. Judging by a null controls_ instead
    // would bring each later change in that mode back here.
    controlsMode_ = static_cast<int>(settings.mode);
    QWidget* host = controlsLayout_->parentWidget();
    // The callbacks below copy this pointer and do not refer to the section. The model has to
    // outlive the controls that hold it.
    WorkspaceEnvironmentModel* model = &model_;
    switch (settings.mode) {
        case SceneEnvironmentMode::linear:
            controls_ = new WorkspaceLinearBackgroundControls(
                settings.linear,
                {[model] { model->beginInteraction(); },
                 [model](const scene::SceneLinearBackgroundSettings& linear) {
                     model->previewLinear(linear);
                 },
                 [model] { model->commitInteraction(); }},
                host);
            break;
        case SceneEnvironmentMode::gradientPreset:
            // Unlike the linear controls these also get a cancel callback, so a preset that was
            // only previewed can be given up without being saved.
            controls_ = new WorkspaceGradientPresetControls(
                settings.gradientPreset, model_.gradientPresetCatalog(),
                {[model] { model->beginInteraction(); },
                 [model](const scene::SceneGradientPresetBackgroundSettings& preset) {
                     model->previewGradientPreset(preset);
                 },
                 [model] { model->commitInteraction(); }, [model] { model->cancelInteraction(); }},
                host);
            break;
        case SceneEnvironmentMode::image:
            controls_ = new WorkspaceEnvironmentImageControls(model_, host);
            break;
        case SceneEnvironmentMode::environmentPreset:
            controls_ = new WorkspaceEnvironmentPresetPicker(model_, host);
            break;
        case SceneEnvironmentMode::transparent:
            break;
    }
    if (controls_)
        controlsLayout_->addWidget(controls_);
}

// MARK: - Image controls

struct WorkspaceEnvironmentImageControls::Parts {
    WorkspaceMediaDropZone* dropZone = nullptr;
    WorkspaceInspectorImportStatus* status = nullptr;
    // The warning that the settings name an image for which the model has no file URL. refresh()
    // decides when it shows.
    QWidget* missing = nullptr;
    QLabel* missingText = nullptr;
    // Holds the content mode, blur, saturation and scale, which apply to an image that is present,
    // so it is shown and hidden as one block.
    QWidget* presentation = nullptr;
    widgets::WorkspaceInspectorChoicePicker* contentMode = nullptr;
    WorkspaceSkyParameterControl* blur = nullptr;
    WorkspaceSkyParameterControl* saturation = nullptr;
    WorkspaceSkyParameterControl* scale = nullptr;
};

WorkspaceEnvironmentImageControls::WorkspaceEnvironmentImageControls(
    WorkspaceEnvironmentModel& model, QWidget* parent)
    : QWidget(parent), model_(model), parts_(new Parts) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    WorkspaceMediaDropZone::Options options;
    options.acceptedKinds = {scene::SceneBackgroundMediaKind::image};
    options.titleKey = "workspace.environment.image.source";
    // Passes the file on together with the flag that says whether the source is to be removed once
    // the import is finished. The model is held by reference and so must outlive the drop zone.
    options.onImport = [&model](const std::filesystem::path& file, bool removes) {
        model.importImage(file, removes);
    };
    // This call belongs to a dialog whose zone has gone away, so it must not use `this`. The
    // QPointer becomes null when the model is destroyed, and the message is then dropped.
    options.onDialogClosedWithZone = [model = QPointer<WorkspaceEnvironmentModel>(&model)] {
        if (model)
            model->tellDialogClosedWithItsControls();
    };
    parts_->dropZone = new WorkspaceMediaDropZone(std::move(options), this);
    layout->addWidget(parts_->dropZone);
    parts_->status = new WorkspaceInspectorImportStatus(
        "workspace.environment.image.importing", [&model] { model.cancelImport(); }, this);
    layout->addWidget(parts_->status);
    parts_->missing = Rows::warningRow(&parts_->missingText, this);
    layout->addWidget(parts_->missing);
    parts_->presentation = Rows::stack(18, this);
    QWidget* modeGroup = Rows::stack(8, parts_->presentation);
    auto* modeLabel = new QLabel(modeGroup);
    modeLabel->setFont(widgets::Typography::inspectorFieldLabel());
    modeGroup->layout()->addWidget(modeLabel);
    parts_->contentMode = new widgets::WorkspaceInspectorChoicePicker(modeGroup);
    // A choice is complete with one click, so the three interaction calls follow each other
    // directly. The preview changes what is shown and the commit has it saved.
    connect(parts_->contentMode, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                if (!model_.settings().image)
                    return;
                // Starts from the current presentation, so blur, saturation and scale keep their
                // values when the content mode changes.
                auto presentation = model_.settings().image->presentation;
                presentation.contentMode =
                    static_cast<scene::SceneBackgroundMediaContentMode>(id.toInt());
                model_.beginInteraction();
                model_.previewImagePresentation(presentation);
                model_.commitInteraction();
            });
    modeGroup->layout()->addWidget(parts_->contentMode);
    parts_->presentation->layout()->addWidget(modeGroup);
    QWidget* parameters = Rows::stack(14, parts_->presentation);
    // Makes one slider row and wires it to one field of the presentation: 0 is the blur radius, 1
    // the saturation, and any other number the scale. The numbers passed below must match the
    // choice made in the value callback.
    const auto parameter = [&](const char* label, const char* description, double reset,
                               double upper, double step, int field) {
        auto* control = new WorkspaceSkyParameterControl(
            {label, description, reset, 0, upper, step}, reset,
            {[this] { model_.beginInteraction(); },
             [this, field](double value) {
                 // The image can be gone by the time a value arrives, for example after the
                 // settings were reloaded during a drag. There is then no presentation to change,
                 // and reading it would access an empty optional.
                 if (!model_.settings().image)
                     return;
                 // Read again for each value and not kept from the start of the drag, so a change
                 // to another field in the meantime is not overwritten with an old value.
                 auto presentation = model_.settings().image->presentation;
                 (field == 0   ? presentation.blurRadius
                  : field == 1 ? presentation.saturation
                               : presentation.scale) = value;
                 model_.previewImagePresentation(presentation);
             },
             [this] { model_.commitInteraction(); }},
            parameters);
        parameters->layout()->addWidget(control);
        return control;
    };
    // Blur resets to 0 and goes up to 300 in steps of 1. Saturation and scale both reset to 1, the
    // unchanged picture, and move in steps of 0.01 up to 1 and 10.
    parts_->blur = parameter("workspace.background.media.blur",
                             "workspace.inspector.help.backgroundMediaBlur", 0, 300, 1, 0);
    parts_->saturation =
        parameter("workspace.background.media.saturation",
                  "workspace.inspector.help.backgroundMediaSaturation", 1, 1, 0.01, 1);
    parts_->scale = parameter("workspace.background.media.scale",
                              "workspace.inspector.help.backgroundMediaScale", 1, 10, 0.01, 2);
    parts_->presentation->layout()->addWidget(parameters);
    layout->addWidget(parts_->presentation);
    widgets::Localization::shared().track(this, [this, modeLabel] {
        modeLabel->setText(widgets::localized("workspace.background.media.contentMode"));
        // The IDs must equal the integers of SceneBackgroundMediaContentMode: the selection
        // handler casts them back to that enum, and refresh() selects by the same number.
        // refresh() follows below so that the selection is applied to the new choices.
        parts_->contentMode->setChoices(
            {{QStringLiteral("0"), widgets::localized("workspace.background.media.fit"), {}},
             {QStringLiteral("1"), widgets::localized("workspace.background.media.fill"), {}},
             {QStringLiteral("2"), widgets::localized("workspace.background.media.stretch"), {}}});
        parts_->missingText->setText(widgets::localized("workspace.environment.imageMissing"));
        refresh();
    });
    // Frees the struct alone; the widgets it points to are children of this one and are deleted by
    // Qt. The lambda captures the pointer and not `this`, because the signal is sent from a base
    // class destructor, when this class's own members are already gone.
    connect(this, &QObject::destroyed, [parts = parts_] { delete parts; });
}

// Chooses what shows from three facts: whether an import runs, whether the settings hold an image,
// and whether its file has a URL. With an image but no URL the warning shows; once an import
// starts, the status row takes its place. With no image and no import, the drop zone stands alone.
void WorkspaceEnvironmentImageControls::refresh() {
    const auto& image = model_.settings().image;
    parts_->dropZone->setSource(model_.activeImageURL(), scene::SceneBackgroundMediaKind::image);
    parts_->dropZone->setImporting(model_.isImporting());
    parts_->status->setVisible(model_.isImporting());
    parts_->missing->setVisible(!model_.isImporting() && image && !model_.activeImageURL());
    // Needs the file as well as the setting, as there is nothing to adjust on a picture that
    // cannot be shown. During an import the block stays in view but is disabled.
    parts_->presentation->setVisible(image && model_.activeImageURL());
    parts_->presentation->setEnabled(!model_.isImporting());
    // Without an image the sliders keep their last values, which nobody sees because the block
    // around them is hidden.
    if (image) {
        parts_->contentMode->setSelection(
            QString::number(static_cast<int>(image->presentation.contentMode)));
        parts_->blur->setValue(image->presentation.blurRadius);
        parts_->saturation->setValue(image->presentation.saturation);
        parts_->scale->setValue(image->presentation.scale);
    }
}

// MARK: - Preset picker

namespace {
// One row of preset cards: a card's height.
constexpr int kPresetRowHeight = 84;
}  // namespace

// Sets up the title and two of the three states, loading and empty. The third, the strip of cards,
// is made by refresh() when there are presets, so strip_ can be null at any time before and after
// that.
WorkspaceEnvironmentPresetPicker::WorkspaceEnvironmentPresetPicker(WorkspaceEnvironmentModel& model,
                                                                   QWidget* parent)
    : QWidget(parent), model_(model) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    layout_->addWidget(new widgets::WorkspaceInspectorTitleDescription(
        "workspace.environment.preset", "workspace.inspector.help.environmentPreset", {},
        widgets::Typography::font(13), Palette::textPrimary(), this));
    // The loading and empty states are as tall as a row of preset cards, so the section keeps
    // its height when the list arrives.
    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("workspace.environment.preset.loading"));
    loading_->setFixedHeight(kPresetRowHeight);
    auto* busyLayout = new QHBoxLayout(loading_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto* busy = new widgets::ActivitySpinner(16, loading_);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    empty_ = new QLabel(this);
    empty_->setFixedHeight(kPresetRowHeight);
    static_cast<QLabel*>(empty_)->setAlignment(Qt::AlignCenter);
    // The empty state: the symbol on a rounded plate of the control colour.
    QColor plate = Palette::control();
    plate.setAlphaF(0.55F);
    empty_->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 8px;")
                              .arg(plate.red())
                              .arg(plate.green())
                              .arg(plate.blue())
                              .arg(plate.alphaF()));
    static_cast<QLabel*>(empty_)->setPixmap(
        widgets::Icons::icon("photo.on.rectangle.angled", Palette::textSecondary()).pixmap(24, 24));
    // Both stay in the layout, and refresh() shows at most one of them: each requires an empty
    // list, and they differ in whether a load is running.
    layout_->addWidget(loading_);
    layout_->addWidget(empty_);
    // The preset names read in the interface language, also after a live switch.
    widgets::Localization::shared().track(this, [this] {
        loading_->setAccessibleName(widgets::localized("workspace.environment.preset"));
        empty_->setAccessibleName(widgets::localized("workspace.environment.preset"));
        refresh();
    });
}

// The preset that the workspace default names gets a title of its own. Any other is looked up by
// its ID, with the preset's own name passed along.
QString WorkspaceEnvironmentPresetPicker::displayName(const std::string& presetID,
                                                      const std::string& name) {
    if (presetID == scene::SceneEnvironmentSettings::workspaceDefault().presetID)
        return widgets::localized("workspace.environment.preset.simpleRoom");
    return widgets::localizedEnvironmentPreset(presetID, name);
}

// Names the state on show, tested in the order loading, strip, empty. isHidden() reports what
// refresh() set, even while the picker is not on screen.
QString WorkspaceEnvironmentPresetPicker::state() const {
    if (!loading_->isHidden())
        return QStringLiteral("loading");
    if (strip_ && !strip_->isHidden())
        return QStringLiteral("strip");
    return QStringLiteral("empty");
}

namespace {

// The preset cards in rows that wrap at the column's width (12 apart), so every preset stays in
// view and nothing scrolls under the pointer.
class EnvironmentPresetCardGrid final : public QWidget {
public:
    // Takes the full width of the column and declares that its height follows from the width,
    // which heightForWidth() computes with the same code that places the cards.
    explicit EnvironmentPresetCardGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Setting the parent changes nothing for a card already created as a child of this grid, as
    // refresh() does. The cards are placed again at once, and updateGeometry() tells the layout
    // that the needed height may have grown.
    void addCard(QAbstractButton* card) {
        card->setParent(this);
        cards_.push_back(card);
        placeCards(width(), true);
        updateGeometry();
    }

    // In the order they were added, which refresh() relies on to match cards with presets by
    // index.
    const std::vector<QAbstractButton*>& cards() const { return cards_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return placeCards(width, false); }
    QSize sizeHint() const override {
        // Asks for two columns, 112 * 2 + 12 = 236 wide, but gives the height needed at the
        // present width.
        return {kEnvironmentCardWidth * 2 + kEnvironmentCardGap, heightForWidth(width())};
    }
    QSize minimumSizeHint() const override {
        // One card, so a narrow column can shrink the grid to a single row of cards stacked
        // downwards instead of forcing the inspector wider.
        return {kEnvironmentCardWidth, kEnvironmentCardHeight};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeCards(width(), true);
        // Asks for a new layout only when the height given does not fit the new width. Once the
        // two agree no further request is made, so the resize settles.
        if (heightForWidth(width()) != height())
            updateGeometry();
    }

private:
    static constexpr int kEnvironmentCardWidth = 112;
    static constexpr int kEnvironmentCardHeight = kPresetRowHeight;
    static constexpr int kEnvironmentCardGap = 12;

    // Computes the wrapped layout and returns its height; with `apply` it also moves the cards.
    // Measuring and placing share this code so that they cannot disagree. For five cards at a
    // width of 360 there are (360 + 12) / 124 = 3 columns and 2 rows, which need 2 * 96 - 12 =
    // 180.
    int placeCards(int width, bool apply) const {
        // The added gap makes up for the last column, which needs none after it: 360 holds three
        // cards and 359 only two. The lower bound of 1 keeps the divisions below valid when the
        // width is less than a card.
        const int columns = std::max(
            1, (width + kEnvironmentCardGap) / (kEnvironmentCardWidth + kEnvironmentCardGap));
        int index = 0;
        for (QAbstractButton* card : cards_) {
            const int row = index / columns;
            const int column = index % columns;
            // With three columns the fifth card, index 4, is in row 1 and column 1 and goes to
            // (124, 96). Layout queries pass false and must leave the cards where they are.
            if (apply)
                card->move(column * (kEnvironmentCardWidth + kEnvironmentCardGap),
                           row * (kEnvironmentCardHeight + kEnvironmentCardGap));
            ++index;
        }
        // Division rounded up, so a partly filled row counts. With no cards there are 0 rows, and
        // the maximum turns 0 - 12 into a height of 0.
        const int rows = (static_cast<int>(cards_.size()) + columns - 1) / columns;
        return std::max(
            0, rows * (kEnvironmentCardHeight + kEnvironmentCardGap) - kEnvironmentCardGap);
    }

    std::vector<QAbstractButton*> cards_;
};

}  // namespace

void WorkspaceEnvironmentPresetPicker::refresh() {
    const auto& presets = model_.presets();
    // A reload while cards are on show changes neither placeholder, because both require an empty
    // list. The old cards stay until the list itself differs.
    loading_->setVisible(model_.isLoadingPresets() && presets.empty());
    empty_->setVisible(!model_.isLoadingPresets() && presets.empty());
    // Compared in order with the IDs the cards were built for, so the same presets in another
    // sequence also lead to new cards. Names are left out, as a changed name is written into the
    // existing card.
    std::vector<std::string> ids;
    ids.reserve(presets.size());
    for (const auto& preset : presets)
        ids.push_back(preset.id);
    // The cards are built again only for another list of presets; any other change (a slider's
    // tick, a selection, a preview arriving, the language) updates the cards in place.
    if (ids != cardPresetIDs_) {
        // The card that has the keyboard focus keeps it across the rebuild.
        std::optional<QString> focusedPresetID;
        if (strip_) {
            // Read before the strip is hidden, because hiding a widget moves the focus away from
            // its children. Only a direct child of the strip counts, and the cards are such
            // children.
            if (QWidget* focused = QApplication::focusWidget();
                focused != nullptr && focused->parentWidget() == strip_)
                focusedPresetID = focused->property(kPresetIDProperty).toString();
            strip_->hide();
            // A click on a card can lead here through selectPreset() and the model's `changed`, so
            // the card may still be running its click handler; its deletion has to wait for the
            // event loop.
            strip_->deleteLater();
            strip_ = nullptr;
        }
        // Stored before the return for an empty list, so a later call with a list that is still
        // empty skips this branch and stops at the test for a null strip_.
        cardPresetIDs_ = ids;
        if (presets.empty())
            return;
        auto* grid = new EnvironmentPresetCardGrid(this);
        for (const auto& id : ids) {
            auto* card = new EnvironmentPresetCard(grid);
            card->setProperty(kPresetIDProperty, QString::fromStdString(id));
            // The ID is copied into the handler, as the vector it comes from ends with this call.
            connect(card, &QAbstractButton::clicked, this, [this, id] { model_.selectPreset(id); });
            grid->addCard(card);
            // An unset optional equals no string, so without an earlier focus no card takes it. If
            // the focused preset is no longer in the list, the focus is not restored either.
            if (focusedPresetID == QString::fromStdString(id))
                card->setFocus(Qt::OtherFocusReason);
        }
        strip_ = grid;
        layout_->addWidget(strip_);
    }
    if (!strip_)
        return;
    strip_->setAccessibleName(widgets::localized("workspace.environment.preset"));
    // The cards stand for the presets in their order.
    const auto& cards = static_cast<EnvironmentPresetCardGrid*>(strip_)->cards();
    // The IDs matched or the cards were just built from them, so both lists have the same length
    // and order; the double bound still keeps either index in range. The cast holds because the
    // cards in the grid are those created above.
    for (std::size_t index = 0; index < cards.size() && index < presets.size(); ++index) {
        auto* card = static_cast<EnvironmentPresetCard*>(cards[index]);
        const auto& preset = presets[index];
        card->setName(displayName(preset.id, preset.name));
        card->setSelected(preset.id == model_.settings().presetID);
        // Empty until the preset's picture has been loaded, which leaves the placeholder in place.
        // This and the two setters before it return early on an unchanged value, so running
        // through the cards on each tick of a slider repaints none of them.
        card->setPreview(model_.previewData(preset.id));
    }
}

}  // namespace mirel::workspace

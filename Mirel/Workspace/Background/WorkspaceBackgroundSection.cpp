/*
 * Builds the inspector section that chooses a background mode and edits that mode's settings.
 * Controls open an interaction on the model, preview values and commit; when the model emits
 * changed, modelChanged writes its settings back into the picker and the controls. Controls exist
 * for one mode at a time, and rebuildControls replaces them when the mode differs from the one
 * they were built for. controls_ and controlsMode_ have to change together, because modelChanged
 * casts the controls to a type chosen by the mode.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceDesktopWallpaperControls.h"
#include "Mirel/Workspace/Background/WorkspaceGradientControls.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetControls.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Background/WorkspaceSkyBackgroundControls.h"
#include "Mirel/Workspace/Background/WorkspaceSkyParameterControl.h"
#include "Mirel/Workspace/Sync/WorkspaceGivenUpCopyText.h"

namespace mirel::workspace {

using scene::SceneBackgroundMode;
namespace Rows = WorkspaceBackgroundControlRows;

namespace {

// Sets the order in which the picker offers the modes. A new mode needs an entry here and a case
// in titleKey, modelChanged and rebuildControls.
constexpr SceneBackgroundMode kModeChoices[] = {
    SceneBackgroundMode::desktopImage, SceneBackgroundMode::linear,
    SceneBackgroundMode::color,        SceneBackgroundMode::image,
    SceneBackgroundMode::radial,       SceneBackgroundMode::gradientPreset,
    SceneBackgroundMode::video,        SceneBackgroundMode::sky,
    SceneBackgroundMode::transparent};

const char* titleKey(SceneBackgroundMode mode) {
    switch (mode) {
        case SceneBackgroundMode::color:
            return "workspace.background.color";
        case SceneBackgroundMode::linear:
            return "workspace.background.linear";
        case SceneBackgroundMode::radial:
            return "workspace.background.radial";
        case SceneBackgroundMode::gradientPreset:
            return "workspace.background.gradientPreset";
        case SceneBackgroundMode::image:
            return "workspace.background.image";
        case SceneBackgroundMode::desktopImage:
            return "workspace.background.desktopImage";
        case SceneBackgroundMode::video:
            return "workspace.background.video";
        case SceneBackgroundMode::sky:
            return "workspace.background.sky";
        case SceneBackgroundMode::transparent:
            return "workspace.background.transparent";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new mode lacks its title.
    return "workspace.background.color";
}

// The components are narrowed to float for QColor, so a colour read back from it can differ from
// the settings in the last digits.
QColor backgroundSectionColor(const scene::SceneBackgroundColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The media slot of the model's current settings.
std::optional<scene::SceneBackgroundMediaSettings> selectedMediaSettings(
    const scene::SceneBackgroundSettings& s) {
    // Returns a copy of the slot, or nothing for a mode without media. Callers use the empty
    // result to ignore an edit that arrives after the mode has changed.
    switch (s.mode) {
        case SceneBackgroundMode::image:
            return s.image;
        case SceneBackgroundMode::desktopImage:
            return s.desktopImage;
        case SceneBackgroundMode::video:
            return s.video;
        default:
            return std::nullopt;
    }
}

// The media modes: drop zone, import status or missing-media warning, and the presentation.
class MediaControls final : public QWidget {
public:
    // Serves both the image and the video mode. The accepted kind and the title are fixed from the
    // mode at construction, so a switch between the two needs a new instance, which the section
    // creates because the modes differ.
    explicit MediaControls(WorkspaceBackgroundModel& model, QWidget* parent)
        : QWidget(parent), model_(model) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(24);
        const bool video = model.settings().mode == SceneBackgroundMode::video;
        WorkspaceMediaDropZone::Options options;
        options.acceptedKinds = {video ? scene::SceneBackgroundMediaKind::video
                                       : scene::SceneBackgroundMediaKind::image};
        options.titleKey =
            video ? "workspace.background.video.source" : "workspace.background.image.source";
        // The kind is taken from the mode at the time of the import, not from the value computed
        // at construction.
        options.onImport = [&model](const std::filesystem::path& file, bool removes) {
            const bool isVideo = model.settings().mode == SceneBackgroundMode::video;
            model.importMedia(file,
                              isVideo ? scene::SceneBackgroundMediaKind::video
                                      : scene::SceneBackgroundMediaKind::image,
                              scene::SceneBackgroundMediaOrigin::importedFile, removes);
        };
        // This is called for a dialog that closes along with the zone, when the model may be gone
        // too. The QPointer turns null in that case and the call is skipped.
        options.onDialogClosedWithZone = [model = QPointer<WorkspaceBackgroundModel>(&model)] {
            if (model)
                model->tellDialogClosedWithItsControls();
        };
        dropZone_ = new WorkspaceMediaDropZone(std::move(options), this);
        layout_->addWidget(dropZone_);
        status_ = new WorkspaceInspectorImportStatus(
            "workspace.background.media.importing", [&model] { model.cancelImport(); }, this);
        layout_->addWidget(status_);
        // The row hands back its label through missingText_, which refresh fills later.
        missing_ = Rows::warningRow(&missingText_, this);
        layout_->addWidget(missing_);
        presentation_ = Rows::stack(18, this);
        auto* modeGroup = Rows::stack(8, presentation_);
        auto* modeLabel = new QLabel(modeGroup);
        modeLabel->setFont(widgets::Typography::inspectorFieldLabel());
        modeGroup->layout()->addWidget(modeLabel);
        contentMode_ = new widgets::WorkspaceInspectorChoicePicker(modeGroup);
        modeGroup->layout()->addWidget(contentMode_);
        presentation_->layout()->addWidget(modeGroup);
        connect(contentMode_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
                [this](const QString& id) {
                    // The slot is read afresh at each selection, so blur, saturation and scale
                    // keep their latest values while the content mode changes.
                    const auto slot = selectedMediaSettings(model_.settings());
                    if (!slot)
                        return;
                    auto presentation = slot->presentation;
                    // The choice IDs are the enumeration's numeric values as text, so "0", "1" and
                    // "2" below must stay in step with its fit, fill and stretch values.
                    presentation.contentMode =
                        static_cast<scene::SceneBackgroundMediaContentMode>(id.toInt());
                    // A choice has no drag phase, so the interaction is opened, previewed and
                    // committed in one go.
                    model_.beginInteraction();
                    model_.previewMediaPresentation(presentation);
                    model_.commitInteraction();
                });
        auto* parameters = Rows::stack(14, presentation_);
        // Builds one slider-like control and wires it to a field of the presentation: 0 is the
        // blur radius, 1 the saturation and any other number the scale. The reset value doubles as
        // the starting value until refresh supplies the real one.
        const auto parameter = [&](const char* label, const char* description, double reset,
                                   double lower, double upper, double step, int field) {
            auto* control = new WorkspaceSkyParameterControl(
                {label, description, reset, lower, upper, step}, reset,
                {[this] { model_.beginInteraction(); },
                 [this, field](double value) {
                     const auto slot = selectedMediaSettings(model_.settings());
                     if (!slot)
                         return;
                     // The conditional below selects the field itself, not its value, so the
                     // assignment writes into the copy: with field 1 the saturation changes and
                     // the other members stay as they are.
                     auto presentation = slot->presentation;
                     (field == 0   ? presentation.blurRadius
                      : field == 1 ? presentation.saturation
                                   : presentation.scale) = value;
                     model_.previewMediaPresentation(presentation);
                 },
                 [this] { model_.commitInteraction(); }},
                parameters);
            parameters->layout()->addWidget(control);
            return control;
        };
        blur_ = parameter("workspace.background.media.blur",
                          "workspace.inspector.help.backgroundMediaBlur", 0, 0, 512, 1, 0);
        saturation_ =
            parameter("workspace.background.media.saturation",
                      "workspace.inspector.help.backgroundMediaSaturation", 1, 0, 3, 0.01, 1);
        // The lower bound of 0.05 keeps the control from asking for a scale of zero, at which the
        // media would have no size.
        scale_ = parameter("workspace.background.media.scale",
                           "workspace.inspector.help.backgroundMediaScale", 1, 0.05, 20, 0.01, 2);
        presentation_->layout()->addWidget(parameters);
        layout_->addWidget(presentation_);
        videoNote_ = new QLabel(this);
        videoNote_->setFont(widgets::Typography::metadata());
        videoNote_->setWordWrap(true);
        QPalette noteColours = videoNote_->palette();
        noteColours.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
        videoNote_->setPalette(noteColours);
        layout_->addWidget(videoNote_);
        // The texts are set inside the tracked callback so that they can be set again for another
        // language. It ends with refresh, because the missing-media message is put together there
        // from localized text.
        widgets::Localization::shared().track(this, [this, modeLabel] {
            modeLabel->setText(widgets::localized("workspace.background.media.contentMode"));
            contentMode_->setChoices(
                {{QStringLiteral("0"), widgets::localized("workspace.background.media.fit"), {}},
                 {QStringLiteral("1"), widgets::localized("workspace.background.media.fill"), {}},
                 {QStringLiteral("2"),
                  widgets::localized("workspace.background.media.stretch"),
                  {}}});
            videoNote_->setText(widgets::localized("workspace.background.video.loopsWithTimeline"));
            refresh();
        });
    }

    // Copies the model's state into the widgets and edits nothing. Both modelChanged and the
    // localization callback call it, so it must be possible to run it at any time and repeatedly.
    void refresh() {
        const auto& settings = model_.settings();
        const bool video = settings.mode == SceneBackgroundMode::video;
        dropZone_->setSource(model_.renderMediaURL(), video
                                                          ? scene::SceneBackgroundMediaKind::video
                                                          : scene::SceneBackgroundMediaKind::image);
        dropZone_->setImporting(model_.isImporting());
        const auto slot = selectedMediaSettings(settings);
        status_->setVisible(model_.isImporting());
        // The warning and the import status exclude each other: while an import runs, the status
        // row is shown even if no media is there yet.
        missing_->setVisible(!model_.isImporting() && slot && !model_.activeMediaURL());
        // A copy the import gave up is named missing with why.
        QString missingText = widgets::localized("workspace.background.media.missing");
        // The reason goes on a second line below the general message.
        if (const auto& reason = model_.activeMediaGivenUpReason()) {
            missingText += QLatin1Char('\n') + givenUpCopyText(*reason);
        }
        missingText_->setText(missingText);
        // Without media there is nothing to present, so the content mode and the three parameters
        // stay hidden.
        const bool presents = slot && model_.activeMediaURL();
        presentation_->setVisible(presents);
        // During the import of a replacement the controls of the current media stay visible but
        // take no input.
        presentation_->setEnabled(!model_.isImporting());
        // Replaced controls live on until their deferred deletion, and by then the model may be in
        // a mode without media. The widgets then keep their last values.
        if (slot) {
            contentMode_->setSelection(
                QString::number(static_cast<int>(slot->presentation.contentMode)));
            blur_->setValue(slot->presentation.blurRadius);
            saturation_->setValue(slot->presentation.saturation);
            scale_->setValue(slot->presentation.scale);
        }
        videoNote_->setVisible(video && presents);
    }

private:
    // Held by reference and used from callbacks, so the model has to outlive these controls.
    WorkspaceBackgroundModel& model_;
    // The pointers from here on refer to objects in this widget's Qt parent tree, which deletes
    // them.
    QVBoxLayout* layout_;
    WorkspaceMediaDropZone* dropZone_;
    WorkspaceInspectorImportStatus* status_;
    QWidget* missing_;
    QLabel* missingText_;
    QWidget* presentation_;
    widgets::WorkspaceInspectorChoicePicker* contentMode_;
    WorkspaceSkyParameterControl* blur_;
    WorkspaceSkyParameterControl* saturation_;
    WorkspaceSkyParameterControl* scale_;
    QLabel* videoNote_;
};

}  // namespace

// Builds the body first and then places it either inside a titled group or directly in the
// section. The mode's controls are not created here but by the first modelChanged.
WorkspaceBackgroundSection::WorkspaceBackgroundSection(WorkspaceBackgroundModel& model,
                                                       bool showsHeader, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The section's body: the controls, then the saving indicator, 24 apart.
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    QWidget* content = Rows::stack(12, body);
    QWidget* modeGroup = Rows::stack(8, content);
    modeGroup->layout()->addWidget(new widgets::WorkspaceInspectorTitleDescription(
        "workspace.background.mode", "workspace.inspector.help.backgroundMode", {},
        widgets::Typography::font(13), widgets::Palette::textPrimary(), modeGroup));
    picker_ = new widgets::WorkspaceInspectorChoicePicker(modeGroup);
    modeGroup->layout()->addWidget(picker_);
    content->layout()->addWidget(modeGroup);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    content->layout()->addWidget(divider);
    // A permanent host for the controls of the current mode. Swapping its content leaves the
    // picker and divider above and the saving indicator below in place.
    auto* controlsHost = new QWidget(content);
    controlsLayout_ = new QVBoxLayout(controlsHost);
    controlsLayout_->setContentsMargins(0, 0, 0, 0);
    content->layout()->addWidget(controlsHost);
    layout->addWidget(content);
    saving_ = new widgets::ActivitySpinner(16, body);
    layout->addWidget(saving_);
    // Standing alone, the body is a collapsible group under its own title, open at first.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (showsHeader) {
        auto* title = new widgets::WorkspaceInspectorTitleDescription(
            "workspace.background.title", {}, "square.3.layers.3d.down.right",
            widgets::Typography::sectionTitle(), widgets::Palette::textPrimary());
        group_ = new widgets::WorkspaceInspectorDisclosureGroup(title, body, true, this);
        outer->addWidget(group_);
    } else {
        outer->addWidget(body);
    }
    // Takes up spare height so that the content stays at the top of a taller section.
    outer->addStretch(1);

    connect(picker_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // An edit still open in the old mode's controls is closed before the mode changes,
                // so the two do not end up in one interaction.
                model_.commitInteraction();
                model_.setMode(static_cast<SceneBackgroundMode>(id.toInt()));
            });
    // Replacing the choices can disturb the picker's selection, so modelChanged runs after them
    // and selects the current mode again.
    widgets::Localization::shared().track(this, [this] {
        std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
        for (auto mode : kModeChoices)
            choices.push_back(
                {QString::number(static_cast<int>(mode)), widgets::localized(titleKey(mode)), {}});
        picker_->setChoices(choices);
        picker_->setAccessibleName(widgets::localized("workspace.background.mode"));
        picker_->setAccessibleDescription(
            widgets::localized("workspace.inspector.help.backgroundMode"));
        saving_->setAccessibleName(widgets::localized("workspace.background.saving"));
        modelChanged();
    });
    // Connected at the end, when the picker, the spinner and the controls' layout that
    // modelChanged uses all exist.
    connect(&model_, &WorkspaceBackgroundModel::changed, this,
            &WorkspaceBackgroundSection::modelChanged);
}

bool WorkspaceBackgroundSection::showsSavingIndicator() const {
    // isHidden reports whether the spinner itself was hidden. isVisible would also be false while
    // the group is collapsed or the window is not shown yet.
    return !saving_->isHidden();
}

// Brings the whole section in line with the model. The order matters: the controls are rebuilt for
// the mode first, and only then filled with its settings.
void WorkspaceBackgroundSection::modelChanged() {
    const auto& settings = model_.settings();
    picker_->setSelection(QString::number(static_cast<int>(settings.mode)));
    // The mode cannot be switched from the picker while an import for the current mode is running.
    picker_->setEnabled(!model_.isImporting());
    saving_->setVisible(model_.isSavingBackground());
    // Changes within one mode keep the existing widgets, so a drag that previews values is not cut
    // off by its own updates.
    if (controlsMode_ != static_cast<int>(settings.mode))
        rebuildControls();
    // The transparent mode has no controls.
    if (!controls_)
        return;
    // The media modes are left out because a disabled parent disables its children too, and
    // MediaControls contains the button that cancels the import. Its refresh disables the parts
    // that need it.
    if (settings.mode != SceneBackgroundMode::image &&
        settings.mode != SceneBackgroundMode::video &&
        settings.mode != SceneBackgroundMode::desktopImage)
        controls_->setEnabled(!model_.isImporting());
    switch (settings.mode) {
        case SceneBackgroundMode::color:
            // The colour controls are a plain stack and not a class of their own, so the well is
            // looked up among the children.
            controls_->findChild<WorkspaceNativeColorWell*>()->setColor(
                backgroundSectionColor(settings.color));
            break;
        case SceneBackgroundMode::linear:
            // The casts here are unchecked. They hold because rebuildControls has just made sure
            // that controls_ was built for this very mode, so the cases of both switches must
            // match.
            static_cast<WorkspaceLinearBackgroundControls*>(controls_)->setSettings(
                settings.linear);
            break;
        case SceneBackgroundMode::radial:
            static_cast<WorkspaceRadialBackgroundControls*>(controls_)->setSettings(
                settings.radial);
            break;
        case SceneBackgroundMode::gradientPreset:
            static_cast<WorkspaceGradientPresetControls*>(controls_)->setSettings(
                settings.gradientPreset);
            break;
        case SceneBackgroundMode::sky:
            static_cast<WorkspaceSkyBackgroundControls*>(controls_)->setSettings(settings.sky);
            break;
        case SceneBackgroundMode::image:
        case SceneBackgroundMode::video:
            static_cast<MediaControls*>(controls_)->refresh();
            break;
        case SceneBackgroundMode::desktopImage:
            static_cast<WorkspaceDesktopWallpaperControls*>(controls_)->refresh();
            break;
        // Not reached in practice, since this mode leaves controls_ null and the function has
        // returned above. The case keeps the switch complete.
        case SceneBackgroundMode::transparent:
            break;
    }
}

void WorkspaceBackgroundSection::rebuildControls() {
    if (controls_) {
        // The rebuild can be set off by a signal from within the old controls, so deleting them at
        // once could destroy an object still running its own code. Hiding them keeps old and new
        // from showing together until the event loop deletes them.
        controls_->hide();
        controls_->deleteLater();
        controls_ = nullptr;
    }
    const auto& settings = model_.settings();
    // Recorded even for the transparent mode, which builds nothing; otherwise every later change
    // of the model would rebuild again.
    controlsMode_ = static_cast<int>(settings.mode);
    QWidget* host = controlsLayout_->parentWidget();
    // The callbacks capture this pointer instead of the section, so they depend on the model's
    // lifetime alone.
    WorkspaceBackgroundModel* model = &model_;
    switch (settings.mode) {
        case SceneBackgroundMode::color: {
            QWidget* group = Rows::stack(8, host);
            group->layout()->addWidget(
                Rows::sectionTitle("workspace.background.color.heading", group));
            auto* well = new WorkspaceNativeColorWell(
                backgroundSectionColor(settings.color), true,
                WorkspaceNativeColorWellLayout::compactBackground,
                {[model] { model->beginInteraction(); },
                 [model](const QColor& color) {
                     // The well may deliver a colour in another form such as HSV, so it is
                     // converted to RGB once before its components are read.
                     const QColor c = color.toRgb();
                     model->previewColor({c.redF(), c.greenF(), c.blueF(), c.alphaF()});
                 },
                 [model] { model->commitInteraction(); }},
                group);
            // Tracked for the well and not for the section, because the well is replaced with the
            // mode while the section stays.
            widgets::Localization::shared().track(well, [well] {
                well->setAccessibleName(widgets::localized("workspace.background.color"));
            });
            group->layout()->addWidget(well);
            controls_ = group;
            break;
        }
        case SceneBackgroundMode::linear:
            controls_ = new WorkspaceLinearBackgroundControls(
                settings.linear,
                {[model] { model->beginInteraction(); },
                 [model](const scene::SceneLinearBackgroundSettings& linear) {
                     model->previewLinear(linear);
                 },
                 [model] { model->commitInteraction(); }},
                host);
            break;
        case SceneBackgroundMode::radial:
            controls_ = new WorkspaceRadialBackgroundControls(
                settings.radial,
                {[model] { model->beginInteraction(); },
                 [model](const scene::SceneRadialBackgroundSettings& radial) {
                     // Starts from the model's settings at the moment of the edit, not from those
                     // at construction, and replaces the radial part alone. The values kept for
                     // other modes therefore survive; the preset and sky callbacks work the same
                     // way.
                     auto copy = model->settings();
                     copy.radial = radial;
                     model->previewSettings(copy);
                 },
                 [model] { model->commitInteraction(); }},
                host);
            break;
        case SceneBackgroundMode::gradientPreset:
            // Takes the preset catalog and a fourth callback that cancels the interaction, so a
            // previewed preset can be abandoned as well as committed.
            controls_ = new WorkspaceGradientPresetControls(
                settings.gradientPreset, model_.gradientPresetCatalog(),
                {[model] { model->beginInteraction(); },
                 [model](const scene::SceneGradientPresetBackgroundSettings& preset) {
                     auto copy = model->settings();
                     copy.gradientPreset = preset;
                     model->previewSettings(copy);
                 },
                 [model] { model->commitInteraction(); }, [model] { model->cancelInteraction(); }},
                host);
            break;
        case SceneBackgroundMode::sky:
            controls_ = new WorkspaceSkyBackgroundControls(
                settings.sky,
                {[model] { model->beginInteraction(); },
                 [model](const scene::SceneSkyBackgroundSettings& sky) {
                     auto copy = model->settings();
                     copy.sky = sky;
                     model->previewSettings(copy);
                 },
                 [model] { model->commitInteraction(); }},
                host);
            break;
        case SceneBackgroundMode::image:
        case SceneBackgroundMode::video:
            // Receives the model itself instead of callbacks, since it also shows import progress
            // and missing media. Later changes reach it through refresh.
            controls_ = new MediaControls(model_, host);
            break;
        case SceneBackgroundMode::desktopImage:
            controls_ = new WorkspaceDesktopWallpaperControls(model_, host);
            break;
        case SceneBackgroundMode::transparent:
            break;
    }
    // Null after the transparent case, which leaves the host empty.
    if (controls_)
        controlsLayout_->addWidget(controls_);
}

}  // namespace mirel::workspace

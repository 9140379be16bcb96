/*
 * Shows the settings that belong to the current output mode as a heading, two strips of controls
 * and a line of detail. refresh() drives it all: it reads the mode, names the parts, has both
 * strips brought up to date and sets the detail text last. Each strip keeps a text key of what it
 * was built from and is refilled only when that key changes, while the selected state of its
 * buttons is set on every pass. Format and codec buttons write to the configuration and then
 * synchronise the model; the antialiasing and jittering toggles only write to it. The private
 * steps rely on refresh() having checked that the model still exists.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedSettings.h"
#include "Mirel/Workspace/Export/WorkspaceRenderConfiguration.h"

#include <QVBoxLayout>

#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

using render::RenderImageSequenceFormat;
using render::RenderMovieCodec;
using render::RenderStillImageFormat;
using widgets::localized;
namespace Format = WorkspaceExportFormatting;

namespace {

// With alpha, JPG is left out because it has no alpha channel, and GIF because its pixels can only
// be fully transparent or opaque. The order of the list is the order of the buttons.
std::vector<RenderStillImageFormat> offeredStillFormats(bool alpha) {
    if (alpha) {
        return {RenderStillImageFormat::png, RenderStillImageFormat::tiff};
    }
    return {RenderStillImageFormat::jpg, RenderStillImageFormat::png, RenderStillImageFormat::gif,
            RenderStillImageFormat::tiff};
}

// H264 is offered only without alpha. HEVC depends on the configuration: if asking for its
// transparent counterpart gives HEVC back, it is offered beside ProRes 4444, otherwise ProRes 4444
// is the only choice.
std::vector<RenderMovieCodec> offeredCodecs(bool alpha) {
    if (alpha) {
        // Only the codecs that keep the alpha channel on this machine.
        if (WorkspaceRenderConfiguration::transparentMovieCodec(RenderMovieCodec::hevc) ==
            RenderMovieCodec::hevc) {
            return {RenderMovieCodec::hevc, RenderMovieCodec::proRes4444};
        }
        return {RenderMovieCodec::proRes4444};
    }
    return {RenderMovieCodec::h264, RenderMovieCodec::hevc, RenderMovieCodec::proRes4444};
}

// JPG cannot hold alpha, so a transparent sequence leaves a single PNG button.
std::vector<RenderImageSequenceFormat> offeredSequenceFormats(bool alpha) {
    if (alpha) {
        return {RenderImageSequenceFormat::png};
    }
    return {RenderImageSequenceFormat::png, RenderImageSequenceFormat::jpg};
}

}  // namespace

WorkspaceRenderAdvancedSettings::WorkspaceRenderAdvancedSettings(WorkspaceRenderModel& model,
                                                                 QWidget* parent)
    : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("workspace.export.advancedSettings"));
    auto* column = WorkspaceExportStyle::makeColumn(this, 0);
    // The empty title and the photo symbol are only starting values; refresh() sets both for the
    // current mode.
    header_ = new WorkspaceExportSectionHeader(QString(), "photo", this);
    // The column has no spacing of its own, so each gap is added by hand. Gaps and strips take 8 +
    // 38 + 10 + 38 + 8 = 102, which leaves 54 of the 156 the advanced panel gives this widget for
    // the header and the detail label.
    primary_ = new WorkspaceExportScrollingRow(8, this);
    primary_->setFixedHeight(38);
    secondary_ = new WorkspaceExportScrollingRow(8, this);
    secondary_->setFixedHeight(38);
    detail_ = WorkspaceExportStyle::makeElidedLabel(widgets::Typography::metadata(),
                                                    widgets::Palette::textSecondary(), 2, this);
    column->addWidget(header_);
    column->addSpacing(8);
    column->addWidget(primary_);
    column->addSpacing(10);
    column->addWidget(secondary_);
    column->addSpacing(8);
    column->addWidget(detail_);
    column->addStretch(1);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

bool WorkspaceRenderAdvancedSettings::alphaRequired() const {
    return model_->requiresAlphaPreservation();
}

// Used both as the hint of a format button and as the detail line for the chosen format, so the
// two always agree. A format without a case gives an empty string.
QString WorkspaceRenderAdvancedSettings::stillImageFormatHelp(RenderStillImageFormat format) {
    switch (format) {
        case RenderStillImageFormat::jpg:
            return localized("workspace.export.stillImageFormat.jpgHelp");
        case RenderStillImageFormat::png:
            return localized("workspace.export.stillImageFormat.pngHelp");
        case RenderStillImageFormat::gif:
            return localized("workspace.export.stillImageFormat.gifHelp");
        case RenderStillImageFormat::tiff:
            return localized("workspace.export.stillImageFormat.tiffHelp");
    }
    return {};
}

// ProRes 4444 uses the same text as its detail line, since detailText() shows that text alone for
// this codec.
QString WorkspaceRenderAdvancedSettings::codecHelp(RenderMovieCodec codec) {
    switch (codec) {
        case RenderMovieCodec::h264:
            return localized("workspace.export.codec.h264Description");
        case RenderMovieCodec::hevc:
            return localized("workspace.export.codec.hevcDescription");
        case RenderMovieCodec::proRes4444:
            return localized("workspace.export.quality.proResDescription");
    }
    return {};
}

// Any format other than PNG gets the JPG text, so a further sequence format would need its own
// branch here.
QString WorkspaceRenderAdvancedSettings::imageFormatHelp(RenderImageSequenceFormat format) {
    return format == RenderImageSequenceFormat::png
               ? localized("workspace.export.imageFormat.pngHelp")
               : localized("workspace.export.imageFormat.jpgHelp");
}

QString WorkspaceRenderAdvancedSettings::sectionTitle() const {
    switch (model_->configuration().mode()) {
        case WorkspaceRenderMode::image:
            return localized("workspace.export.group.imageFormat");
        case WorkspaceRenderMode::movie:
            return localized("workspace.export.group.videoEncoding");
        case WorkspaceRenderMode::imageSequence:
            return localized("workspace.export.group.sequenceFormat");
        case WorkspaceRenderMode::web:
            return localized("workspace.export.group.webSettings");
    }
    return {};
}

// Tells whether the web quality control has any effect. Outside web mode the answer is simply
// true, even for PNG or ProRes 4444; whether those modes show a quality control is decided in
// rebuildSecondary().
bool WorkspaceRenderAdvancedSettings::qualityIsEffective() const {
    if (model_->configuration().mode() != WorkspaceRenderMode::web) {
        return true;
    }
    // For the web quality a background whose transparency cannot be read counts as keeping alpha.
    try {
        // Asks the current document directly instead of going through alphaRequired(), so that a
        // failure to read the background can be caught here.
        return !scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(
            model_->currentDocument());
    } catch (...) {
        // Answering false leaves the web quality control out and keeps the exception from escaping
        // through refresh().
        return false;
    }
}

// Names the choice that the second strip depends on. It is shown as the caption there and also
// opens that strip's key, so picking another format or codec rebuilds the strip.
QString WorkspaceRenderAdvancedSettings::dependentOptionTitle() const {
    const auto& configuration = model_->configuration();
    switch (configuration.mode()) {
        case WorkspaceRenderMode::image:
            return Format::formatName(configuration.stillImageFormat());
        case WorkspaceRenderMode::movie:
            return Format::codecName(configuration.movieCodec());
        case WorkspaceRenderMode::imageSequence:
            return Format::formatName(configuration.imageSequenceFormat());
        case WorkspaceRenderMode::web:
            return localized("workspace.export.mode.web");
    }
    return {};
}

QString WorkspaceRenderAdvancedSettings::detailText() const {
    const auto& configuration = model_->configuration();
    switch (configuration.mode()) {
        case WorkspaceRenderMode::image:
            return stillImageFormatHelp(configuration.stillImageFormat());
        case WorkspaceRenderMode::movie:
            // ProRes 4444 gets no quality control in the second strip, so neither the target rate
            // nor the general movie quality text is shown for it.
            if (configuration.movieCodec() == RenderMovieCodec::proRes4444) {
                return localized("workspace.export.quality.proResDescription");
            }
            // For H264 the line reads: the rate summary, a middle dot, the H264 description, a
            // space and the movie quality text. The dot is a UTF-16 string and has to be converted
            // before it can be joined.
            return model_->targetRateSummary() +
                   QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                   codecHelp(configuration.movieCodec()) + QLatin1Char(' ') +
                   localized("workspace.export.quality.movieDescription");
        case WorkspaceRenderMode::imageSequence:
            return configuration.imageSequenceFormat() == RenderImageSequenceFormat::jpg
                       ? localized("workspace.export.quality.numericDescription")
                       : localized("workspace.export.quality.framesDescription");
        case WorkspaceRenderMode::web:
            // The web line ends with the numeric quality text only when no alpha has to be kept;
            // otherwise it ends with the text that PNG sequences use.
            return localized("workspace.export.webDescription") + QLatin1Char(' ') +
                   (alphaRequired() ? localized("workspace.export.quality.framesDescription")
                                    : localized("workspace.export.quality.numericDescription"));
    }
    return {};
}

// Works in two passes: it refills the strip if the mode, the alpha requirement or another part of
// the key has changed, then sets the selection on whatever the strip holds. Alpha belongs in the
// key because the offered formats and codecs depend on it.
void WorkspaceRenderAdvancedSettings::rebuildPrimary() {
    const auto& configuration = model_->configuration();
    const WorkspaceRenderMode mode = configuration.mode();
    const bool alpha = alphaRequired();
    // The button actions capture this plain pointer and use it without a null test, so the model
    // has to be alive whenever a button is clicked.
    WorkspaceRenderModel* model = model_;
    // The buttons or the quality control this mode shows; rebuilt only when they change, so that
    // a drag of the quality slider is never interrupted.
    QString key = QString::number(static_cast<int>(mode)) + (alpha ? "a" : "o") +
                  (qualityIsEffective() ? "q" : "") +
                  QString::number(localized("workspace.export.group.codec").size());
    const auto button = [&](const QString& title, bool selected, const QString& hint,
                            std::function<void()> action) {
        auto* choice = new WorkspaceExportChoiceButton(title, title, std::nullopt, selected,
                                                       std::move(action));
        // The title doubles as the object name, by which the selection pass below finds the chosen
        // button. That pass compares it with the same formatName() or codecName() result, so both
        // sides must keep using the same function.
        choice->setObjectName(title);
        choice->setHint(hint);
        choice->setAccessibleDescription(hint);
        return choice;
    };
    if (key != primaryKey_) {
        primaryKey_ = key;
        primary_->clear();
        switch (mode) {
            case WorkspaceRenderMode::image:
                for (auto format : offeredStillFormats(alpha)) {
                    // Buttons start unselected; the loop after the switch marks the right one in
                    // the same call.
                    primary_->addItem(button(Format::formatName(format), false,
                                             stillImageFormatHelp(format), [model, format] {
                                                 model->configuration().setStillImageFormat(format);
                                                 model->synchronizeConfiguration();
                                             }));
                }
                break;
            case WorkspaceRenderMode::movie:
                primary_->addItem(
                    new WorkspaceExportInlineGroupLabel(localized("workspace.export.group.codec")));
                for (auto codec : offeredCodecs(alpha)) {
                    primary_->addItem(
                        button(Format::codecName(codec), false, codecHelp(codec), [model, codec] {
                            // A codec change reaches beyond this strip: with ProRes 4444 the
                            // advanced panel stops offering MP4.
                            model->configuration().setMovieCodec(codec);
                            model->synchronizeConfiguration();
                        }));
                }
                break;
            case WorkspaceRenderMode::imageSequence:
                for (auto format : offeredSequenceFormats(alpha)) {
                    primary_->addItem(button(Format::formatName(format), false,
                                             imageFormatHelp(format), [model, format] {
                                                 model->configuration().setImageSequenceFormat(
                                                     format);
                                                 model->synchronizeConfiguration();
                                             }));
                }
                break;
            case WorkspaceRenderMode::web:
                // With a background that needs alpha the web strip stays empty, as there is no
                // format to choose in this mode either.
                if (qualityIsEffective()) {
                    primary_->addItem(new WorkspaceExportQualityControl(
                        model->configuration(), "workspace.export.group.quality",
                        "workspace.export.quality.numericDescription"));
                }
                break;
        }
    }
    for (QWidget* item : primary_->items()) {
        auto* choice = qobject_cast<WorkspaceExportChoiceButton*>(item);
        // The codec caption and the web quality control are not choice buttons; the cast gives
        // null for them and they have no selection to set.
        if (choice == nullptr) {
            continue;
        }
        const QString name = choice->objectName();
        bool selected = false;
        switch (mode) {
            case WorkspaceRenderMode::image:
                selected = name == Format::formatName(configuration.stillImageFormat());
                break;
            case WorkspaceRenderMode::movie:
                selected = name == Format::codecName(configuration.movieCodec());
                break;
            case WorkspaceRenderMode::imageSequence:
                selected = name == Format::formatName(configuration.imageSequenceFormat());
                break;
            // Web mode puts no choice buttons into the strip, so nothing is selected here.
            case WorkspaceRenderMode::web:
                break;
        }
        choice->setSelected(selected);
    }
}

// First settles which controls the mode calls for, then refills the strip if that differs from
// last time, and finally sets the state of the toggles. The antialiasing toggle is present in
// every mode.
void WorkspaceRenderAdvancedSettings::rebuildSecondary() {
    const auto& configuration = model_->configuration();
    const WorkspaceRenderMode mode = configuration.mode();
    bool showsQuality = false;
    // Jittering is offered for movies, sequences and web output, but not for a single image.
    const bool showsJittering = mode != WorkspaceRenderMode::image;
    std::string qualityTitle = "workspace.export.group.quality";
    std::string qualityHelp = "workspace.export.quality.movieDescription";
    switch (mode) {
        case WorkspaceRenderMode::image:
            // Of the still formats only JPG gets a quality control. The titles set next go into
            // the key even when the control is not shown, which does no more than make the key
            // longer.
            showsQuality = configuration.stillImageFormat() == RenderStillImageFormat::jpg;
            qualityTitle = "workspace.export.jpegQuality";
            qualityHelp = "workspace.export.jpegQualityInfo";
            break;
        case WorkspaceRenderMode::movie:
            showsQuality = configuration.movieCodec() != RenderMovieCodec::proRes4444;
            break;
        case WorkspaceRenderMode::imageSequence:
            showsQuality = configuration.imageSequenceFormat() == RenderImageSequenceFormat::jpg;
            qualityTitle = "workspace.export.jpegQuality";
            qualityHelp = "workspace.export.jpegQualityInfo";
            break;
        // The web quality control sits in the first strip, so none is added here.
        case WorkspaceRenderMode::web:
            break;
    }
    const QString caption = dependentOptionTitle();
    // For a JPG still the key is the caption "JPG", then "q", the name of the JPEG quality text
    // and the translated antialiasing label, which brings in the language. The quality value and
    // the state of the toggles are left out on purpose: including them would rebuild the strip,
    // and with it the quality control, in the middle of a change.
    const QString key = caption + (showsQuality ? "q" : "") + (showsJittering ? "j" : "") +
                        QString::fromStdString(qualityTitle) +
                        localized("workspace.export.antialiasing");
    WorkspaceRenderModel* model = model_;
    if (key != secondaryKey_) {
        secondaryKey_ = key;
        secondary_->clear();
        secondary_->addItem(new WorkspaceExportDependentOptionLabel(caption));
        if (showsQuality) {
            secondary_->addItem(new WorkspaceExportQualityControl(model->configuration(),
                                                                  qualityTitle, qualityHelp));
            // The divider separates the quality control from the toggles, so it is added only
            // together with that control.
            secondary_->addDivider();
        }
        auto* antialiasing = new WorkspaceExportChoiceButton(
            localized("workspace.export.antialiasing"), localized("workspace.export.antialiasing"),
            "sparkles", false, [model] {
                // Flips the value stored at the moment of the click, not the state the button was
                // drawn with.
                auto& settings = model->configuration();
                settings.setAntialiasing(!settings.antialiasing());
            });
        // A fixed name instead of the translated title, so the loop below finds the toggle in any
        // language.
        antialiasing->setObjectName(QStringLiteral("workspace.export.antialiasing"));
        antialiasing->setHint(localized("workspace.export.antialiasingInfo"));
        secondary_->addItem(antialiasing);
        if (showsJittering) {
            auto* jittering = new WorkspaceExportChoiceButton(
                localized("workspace.export.jittering"), localized("workspace.export.jittering"),
                "waveform.path.ecg", false, [model] {
                    auto& settings = model->configuration();
                    settings.setJittering(!settings.jittering());
                });
            jittering->setObjectName(QStringLiteral("workspace.export.jittering"));
            jittering->setHint(localized("workspace.export.jitteringInfo"));
            secondary_->addItem(jittering);
        }
    }
    for (QWidget* item : secondary_->items()) {
        // This method gives these two names only to the choice buttons it creates, which is what
        // the static casts rely on. The caption, the quality control and the divider match neither
        // and are passed over.
        if (item->objectName() == QStringLiteral("workspace.export.antialiasing")) {
            static_cast<WorkspaceExportChoiceButton*>(item)->setSelected(
                configuration.antialiasing());
        } else if (item->objectName() == QStringLiteral("workspace.export.jittering")) {
            static_cast<WorkspaceExportChoiceButton*>(item)->setSelected(configuration.jittering());
        }
    }
}

// Does nothing once the model is gone, leaving the last state on screen. Everything called from
// here uses the model without testing it again.
void WorkspaceRenderAdvancedSettings::refresh() {
    if (!model_) {
        return;
    }
    const WorkspaceRenderMode mode = model_->configuration().mode();
    header_->setTitle(sectionTitle());
    // The settings and their two strips are named for a reader by what they set.
    setAccessibleName(sectionTitle());
    primary_->setAccessibleTitle(localized(mode == WorkspaceRenderMode::movie
                                               ? "workspace.export.codecOptions"
                                               : "workspace.export.formatOptions"));
    secondary_->setAccessibleTitle(localized("workspace.export.qualityOptions"));
    // Single images and image sequences share the photo symbol.
    header_->setSymbol(mode == WorkspaceRenderMode::movie ? "scribble.variable"
                       : mode == WorkspaceRenderMode::web ? "globe"
                                                          : "photo");
    // Both strips are visited on every refresh; with unchanged keys this only updates the selected
    // states.
    rebuildPrimary();
    rebuildSecondary();
    // Set on every refresh and outside the strips' keys, because the movie text contains the
    // target rate summary, which neither key covers.
    detail_->setText(detailText());
}

}  // namespace mirel::workspace

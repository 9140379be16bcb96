/*
 * Builds the advanced level of the export popover, and the read-only time shown for a still image,
 * on top of one render model. Control goes in a circle: a format button writes the mode, and for a
 * movie the container, into the model's configuration and asks the model to synchronise, and
 * refresh() reads the result back into the widgets. The button row is rebuilt only when the
 * offered titles change, while selection, description and timing page are set on every refresh.
 * Both widgets hand refresh() to a WorkspaceExportRefresher and also call it at the end of their
 * constructors, so the children it touches must exist by then.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedSettings.h"
#include "Mirel/Workspace/Export/WorkspaceRenderCanvasSettings.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFooter.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFrameRateControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

using render::RenderMovieContainer;
using widgets::localized;
using widgets::Palette;
using widgets::Typography;

namespace {

// The read-only time of the still: a clock and the timecode on a control surface.
class TimeChip final : public QWidget {
public:
    explicit TimeChip(QWidget* parent) : QWidget(parent) {
        // The same 38 as the format row in the other half of the panel. With the fixed policy the
        // chip is only as wide as its clock, its time and the margins of its layout ask for.
        setFixedHeight(38);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Only the rounded background is painted here; the clock and the time are child labels and
        // are drawn on top of it.
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, widgets::withOpacity(Palette::control(), 0.58));
    }
};

}  // namespace

WorkspaceRenderStillFrameControls::WorkspaceRenderStillFrameControls(WorkspaceRenderModel& model,
                                                                     QWidget* parent)
    : QWidget(parent), model_(&model) {
    auto* column = WorkspaceExportStyle::makeColumn(this, 8);
    // The title stays empty here, as does the help label below; refresh() sets neither, and their
    // text comes from the callback given to the localization tracker.
    auto* header = new WorkspaceExportSectionHeader(QString(), "photo", this);
    column->addWidget(header);
    auto* chip = new TimeChip(this);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(12, 0, 12, 0);
    chipLayout->setSpacing(8);
    // The chip holds the frame's time for a reader, named as the section is; its clock is
    // drawing only.
    WorkspaceExportStyle::nameForReader(*this, "workspace.export.currentFrame");
    WorkspaceExportStyle::nameForReader(*chip, "workspace.export.currentFrame");
    auto* clock = new QLabel(chip);
    widgets::markAccessibleHidden(clock);
    clock->setPixmap(WorkspaceExportStyle::symbolPixmap("clock", Palette::textPrimary(), 14,
                                                        devicePixelRatioF()));
    time_ = WorkspaceExportStyle::makeLabel(QString(), Typography::controlLabel(),
                                            Palette::textPrimary(), chip);
    chipLayout->addWidget(clock);
    chipLayout->addWidget(time_);
    column->addWidget(chip, 0, Qt::AlignLeft);
    auto* help = WorkspaceExportStyle::makeElidedLabel(Typography::metadata(),
                                                       Palette::textSecondary(), 1, this);
    column->addWidget(help);
    // The header, the chip's hint and the help line follow a live change of language.
    widgets::Localization::shared().track(this, [header, chip, help] {
        header->setTitle(localized("workspace.export.currentFrame"));
        chip->setAccessibleDescription(localized("workspace.export.currentFrameHelp"));
        help->setText(localized("workspace.export.currentFrameHelp"));
    });
    // Takes up the spare height, so the header, chip and help line stay together at the top of the
    // timing page.
    column->addStretch(1);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

// Returns what the label shows, so it is as old as the last refresh() and does not read the
// playhead again.
QString WorkspaceRenderStillFrameControls::timeText() const {
    return time_->text();
}

// The model is held through a QPointer, which turns null when the model is destroyed. The label
// then keeps its last time. A playhead at 65.5 seconds is shown as 1:05.50.
void WorkspaceRenderStillFrameControls::refresh() {
    if (model_) {
        time_->setText(WorkspaceExportFormatting::preciseTimecode(model_->currentPlayheadTime()));
    }
}

WorkspaceRenderAdvancedPanel::WorkspaceRenderAdvancedPanel(WorkspaceRenderModel& model,
                                                           std::function<void()> showQuick,
                                                           QWidget* parent)
    : QWidget(parent), model_(&model) {
    using namespace WorkspaceExportStyle;
    // The heights fixed below and the gaps between them add up to the panel's 370: 88 for the top
    // row, 12, 156 for the settings row, 24, and 90 for the footer. Whoever changes one of them
    // has to take the difference from another.
    auto* column = makeOptionPanel(*this, QStringLiteral("workspace.export.advanced"));
    nameForReader(*this, "workspace.export.advancedAccessibilityLabel");

    // Each group a reader passes through on the way to the choices is named.
    auto* top = new QWidget(this);
    nameForReader(*top, "workspace.export.formatAndTimingAccessibilityLabel");
    auto* topLayout = makeOptionRow(top, 88);
    auto* format = new QWidget(top);
    nameForReader(*format, "workspace.export.format");
    auto* formatColumn = makeOptionHalf(format, 8);
    formatHeader_ =
        new WorkspaceExportSectionHeader(localized("workspace.export.format"), "video", format);
    // The row is left empty here; the refresh() at the end of the constructor puts the first
    // buttons into it.
    formatRow_ = new QWidget(format);
    nameForReader(*formatRow_, "workspace.export.formatOptions");
    formatRow_->setFixedHeight(38);
    formatLayout_ = WorkspaceExportStyle::makeRow(formatRow_, 8);
    description_ = WorkspaceExportStyle::makeElidedLabel(Typography::metadata(),
                                                         Palette::textSecondary(), 1, format);
    formatColumn->addWidget(formatHeader_);
    formatColumn->addWidget(formatRow_);
    formatColumn->addWidget(description_);
    formatColumn->addStretch(1);
    // Both timing pages are created once and live as long as the stack. A change of mode only
    // switches the current page, so neither page is rebuilt.
    timing_ = new QStackedWidget(top);
    nameForReader(*timing_, "workspace.export.timingAccessibilityLabel");
    timing_->setFixedWidth(kOptionHalfWidth);
    still_ = new WorkspaceRenderStillFrameControls(model, timing_);
    frameRates_ = new WorkspaceRenderFrameRateControls(model, timing_);
    timing_->addWidget(still_);
    timing_->addWidget(frameRates_);
    topLayout->addWidget(format, 0, Qt::AlignTop);
    topLayout->addWidget(timing_, 0, Qt::AlignTop);
    column->addWidget(top);
    column->addSpacing(12);

    auto* settingsRow = new QWidget(this);
    nameForReader(*settingsRow, "workspace.export.outputSettingsAccessibilityLabel");
    auto* settingsLayout = makeOptionRow(settingsRow, 156);
    // The preset list is fetched once, at construction, and handed to the canvas settings;
    // refresh() does not fetch it again.
    canvas_ = new WorkspaceRenderCanvasSettings(
        model, render::ListRenderOutputPresetsUseCase().execute(), settingsRow);
    canvas_->setFixedSize(kOptionHalfWidth, 156);
    settings_ = new WorkspaceRenderAdvancedSettings(model, settingsRow);
    settings_->setFixedSize(kOptionHalfWidth, 156);
    settingsLayout->addWidget(canvas_, 0, Qt::AlignTop);
    settingsLayout->addWidget(settings_, 0, Qt::AlignTop);
    column->addWidget(settingsRow);
    column->addSpacing(24);
    // The callback is moved on to the footer, so showQuick must not be used after this statement.
    footer_ = new WorkspaceRenderFooter(model, WorkspaceRenderPanelLevel::advanced,
                                        std::move(showQuick), this);
    footer_->setFixedHeight(90);
    column->addWidget(footer_);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

// The container matters only for a movie. An empty optional never equals mp4, so a movie without a
// container gets the MOV text. A mode without a case here gives an empty string.
QString WorkspaceRenderAdvancedPanel::formatHelp(WorkspaceRenderMode mode,
                                                 std::optional<RenderMovieContainer> container) {
    switch (mode) {
        case WorkspaceRenderMode::image:
            return localized("workspace.export.format.imageHelp");
        case WorkspaceRenderMode::movie:
            return container == RenderMovieContainer::mp4
                       ? localized("workspace.export.format.mp4Help")
                       : localized("workspace.export.format.movHelp");
        case WorkspaceRenderMode::imageSequence:
            return localized("workspace.export.format.imageSequenceHelp");
        case WorkspaceRenderMode::web:
            return localized("workspace.export.format.webHelp");
    }
    return {};
}

// Passes the container on only in movie mode, because the configuration returns one in the other
// modes too. The model must be alive; refresh() tests that before it calls this.
QString WorkspaceRenderAdvancedPanel::selectedFormatDescription() const {
    const auto& configuration = model_->configuration();
    return formatHelp(configuration.mode(), configuration.mode() == WorkspaceRenderMode::movie
                                                ? std::optional(configuration.movieContainer())
                                                : std::nullopt);
}

void WorkspaceRenderAdvancedPanel::chooseFormat(WorkspaceRenderMode mode,
                                                std::optional<RenderMovieContainer> container) {
    if (!model_) {
        return;
    }
    auto& configuration = model_->configuration();
    configuration.setMode(mode);
    // The image, frames and web buttons carry no container, and this method then leaves the stored
    // one as it is.
    if (container) {
        configuration.setMovieContainer(*container);
    }
    // Called once, after both writes, so the model synchronises with the mode and the container
    // already in place.
    model_->synchronizeConfiguration();
}

QStringList WorkspaceRenderAdvancedPanel::formatTitles() const {
    QStringList titles;
    for (auto* button : formatRow_->findChildren<WorkspaceExportChoiceButton*>()) {
        // refresh() hides the buttons it replaces and leaves their deletion to the event loop, so
        // findChildren() can still return them for a while.
        if (!button->isHidden()) {
            titles << button->text();
        }
    }
    return titles;
}

// Compares the title exactly as shown, so for the image, frames and web buttons the caller has to
// pass the translated text. Gives null when no shown button matches.
QWidget* WorkspaceRenderAdvancedPanel::formatButton(const QString& title) const {
    for (auto* button : formatRow_->findChildren<WorkspaceExportChoiceButton*>()) {
        if (!button->isHidden() && button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

bool WorkspaceRenderAdvancedPanel::showsStillFrameControls() const {
    return timing_->currentWidget() == still_;
}

void WorkspaceRenderAdvancedPanel::refresh() {
    if (!model_) {
        return;
    }
    const auto& configuration = model_->configuration();
    const std::vector<WorkspaceRenderMode> modes = model_->availableModes();
    const auto offers = [&](WorkspaceRenderMode mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    // MP4 is offered only for an opaque background and a codec other than ProRes 4444.
    const bool offersMP4 = !model_->requiresAlphaPreservation() &&
                           configuration.movieCodec() != render::RenderMovieCodec::proRes4444;
    // One possible format button. An empty container marks a format that is chosen by its mode
    // alone.
    struct Entry {
        QString title;
        WorkspaceRenderMode mode;
        std::optional<RenderMovieContainer> container;
        bool shown;
    };
    // The order here is the order of the buttons. MP4 and MOV share the movie mode and differ by
    // container. MP4 has the extra condition, so with ProRes 4444 as codec it drops out while MOV
    // stays.
    const std::vector<Entry> entries{
        {QStringLiteral("MP4"), WorkspaceRenderMode::movie, RenderMovieContainer::mp4,
         offers(WorkspaceRenderMode::movie) && offersMP4},
        {QStringLiteral("MOV"), WorkspaceRenderMode::movie, RenderMovieContainer::mov,
         offers(WorkspaceRenderMode::movie)},
        {localized("workspace.export.mode.image"), WorkspaceRenderMode::image, std::nullopt,
         offers(WorkspaceRenderMode::image)},
        {localized("workspace.export.format.frames"), WorkspaceRenderMode::imageSequence,
         std::nullopt, offers(WorkspaceRenderMode::imageSequence)},
        {localized("workspace.export.mode.web"), WorkspaceRenderMode::web, std::nullopt,
         offers(WorkspaceRenderMode::web)},
    };
    // The shown titles joined by bars stand for the whole row. Losing MP4 turns a key that began
    // "MP4|MOV|" into one that begins "MOV|", and a language change alters it through the
    // translated titles. With an equal key the existing buttons are kept.
    QString key;
    for (const Entry& entry : entries) {
        if (entry.shown) {
            key += entry.title + '|';
        }
    }
    if (key != formatKey_) {
        formatKey_ = key;
        for (auto* button : formatRow_->findChildren<WorkspaceExportChoiceButton*>()) {
            button->hide();
            // deleteLater() keeps the old button alive until control is back in the event loop,
            // which matters when this refresh was set off by that button's own click.
            button->deleteLater();
        }
        // Deleting a layout item does not delete its widget; the buttons are already taken care of
        // above. This also removes the trailing stretch, which would otherwise pile up with each
        // rebuild.
        while (formatLayout_->count() > 0) {
            delete formatLayout_->takeAt(0);
        }
        for (const Entry& entry : entries) {
            if (!entry.shown) {
                continue;
            }
            // Copied so that the action can capture the values: the button outlives the local list
            // of entries.
            const auto mode = entry.mode;
            const auto container = entry.container;
            auto* button = new WorkspaceExportChoiceButton(
                entry.title, entry.title, std::nullopt, false,
                [this, mode, container] { chooseFormat(mode, container); }, formatRow_);
            const QString hint = formatHelp(mode, container);
            button->setHint(hint);
            button->setAccessibleDescription(hint);
            // The button carries its mode and container as numbers, with -1 for no container, so
            // the selection pass can identify it without comparing translated titles.
            button->setProperty("mirelMode", static_cast<int>(mode));
            button->setProperty("mirelContainer", container ? static_cast<int>(*container) : -1);
            formatLayout_->addWidget(button);
        }
        formatLayout_->addStretch(1);
    }
    for (auto* button : formatRow_->findChildren<WorkspaceExportChoiceButton*>()) {
        if (button->isHidden()) {
            continue;
        }
        const auto mode = static_cast<WorkspaceRenderMode>(button->property("mirelMode").toInt());
        const int container = button->property("mirelContainer").toInt();
        // A button without a container is matched by mode alone. With a MOV movie configured, the
        // MP4 button matches the mode but not the container, so only MOV is selected.
        const bool selected =
            configuration.mode() == mode &&
            (container < 0 || static_cast<int>(configuration.movieContainer()) == container);
        button->setSelected(selected);
    }
    // The member is declared as a plain QWidget; the cast holds because the constructor creates it
    // as a section header. Setting the title each time picks up a new language.
    static_cast<WorkspaceExportSectionHeader*>(formatHeader_)
        ->setTitle(localized("workspace.export.format"));
    description_->setText(selectedFormatDescription());
    // The two pages have different types, so both are cast to QWidget to give the conditional one
    // common type.
    timing_->setCurrentWidget(configuration.mode() == WorkspaceRenderMode::image
                                  ? static_cast<QWidget*>(still_)
                                  : static_cast<QWidget*>(frameRates_));
}

}  // namespace mirel::workspace

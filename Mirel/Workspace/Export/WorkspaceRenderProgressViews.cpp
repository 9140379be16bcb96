/*
 * Builds the two pages that follow the start of an export: a progress page that reads the model
 * live, and a success page that shows one finished export held by value. The progress page makes
 * its widgets with empty texts and fills them in refresh(), which is also handed to a refresher.
 * The success page gets its fixed texts in a language callback that ends in rebuild(), where the
 * icon, the names and the detail grid are derived from the stored export. A one-second timer
 * counts down in its closing line, and setCompletedExport() starts the count again when the output
 * path differs.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderProgressViews.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceExportPorts.h"

namespace mirel::workspace {

using render::RenderOutputJobPhaseV2;
using widgets::localized;
using widgets::Palette;
using widgets::Typography;
using WorkspaceExportStyle::makeLabel;
namespace Format = WorkspaceExportFormatting;

namespace {

// A circle of the success colour with a check mark.
class SuccessBadge final : public QWidget {
public:
    explicit SuccessBadge(QWidget* parent) : QWidget(parent) { setFixedSize(66, 66); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Both colours are read from the palette at each paint, so the badge keeps no colour of
        // its own that could go stale.
        painter.setBrush(widgets::withOpacity(Palette::success(), 0.16));
        painter.drawEllipse(rect());
        // Centres the 30 pixel mark in the 66 pixel badge: (66 - 30) / 2 = 18 from the left and
        // from the top.
        widgets::Icons::icon("checkmark", Palette::success())
            .paint(&painter, QRect((width() - 30) / 2, (height() - 30) / 2, 30, 30));
    }
};

// Reads the size from whichever payload the definition holds. A still carries its size directly,
// while the other payloads carry it in their frames.
render::RenderPixelSize pixelSize(const render::RenderOutputDefinitionV2& definition) {
    return std::visit(
        [](const auto& payload) -> render::RenderPixelSize {
            using Payload = std::decay_t<decltype(payload)>;
            // The choice has to be made at compile time: the visitor is instantiated for each
            // payload type, and the branch that names a field the type lacks must be discarded.
            if constexpr (std::is_same_v<Payload, render::RenderStillImageDefinitionV2>) {
                return payload.size;
            } else {
                return payload.frames.size;
            }
        },
        definition.payload);
}

}  // namespace

// ---- Progress ----

WorkspaceRenderProgressView::WorkspaceRenderProgressView(WorkspaceRenderModel& model,
                                                         QWidget* parent)
    : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("workspace.export.progress"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    title_ =
        makeLabel(QString(), Typography::font(18, QFont::DemiBold), Palette::textPrimary(), this);
    bar_ = new QProgressBar(this);
    // Thousandths rather than percent: on a bar 320 pixels wide one percent would be a jump of 3.2
    // pixels, one thousandth is about a third of a pixel.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedSize(320, 6);
    // The groove is translucent, so its colour is written with HexArgb to keep the alpha; plain
    // name(), as used for the chunk, leaves the alpha out.
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: "
                       "3px; } QProgressBar::chunk { background: %2; "
                       "border-radius: 3px; }")
            .arg(widgets::withOpacity(Palette::control(), 0.9).name(QColor::HexArgb),
                 Palette::workspaceAccent().name()));
    phase_ = makeLabel(QString(), Typography::supporting(), Palette::textSecondary(), this);
    WorkspaceRenderModel* m = &model;
    // Made without a title: refresh() sets it, so the button's text is looked up again together
    // with the others.
    stop_ = new WorkspaceExportChoiceButton(
        QString(), QString(), std::nullopt, false, [m] { m->cancelExport(); }, this);
    stop_->setObjectName(QStringLiteral("workspace.export.stop"));
    stop_->setActionButton();
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    column->addWidget(phase_, 0, Qt::AlignHCenter);
    column->addSpacing(40);
    column->addWidget(stop_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    // Fills the texts left empty above at once, without relying on a first call from the
    // refresher.
    refresh();
}

// Joins the name and a whole percentage: a progress of 0.424 gives the name, a bullet and 42%. A
// progress that is not finite counts as 0, because converting NaN or infinity to an integer is
// undefined.
QString WorkspaceRenderProgressView::progressTitle() const {
    const double progress = model_->progress();
    const long long percent =
        std::isfinite(progress) ? static_cast<long long>(std::round(progress * 100)) : 0;
    return progressName() + QStringLiteral(" \u2022 ") + QString::number(percent) +
           QLatin1Char('%');
}

// Kept apart from progressTitle() so that accessible names can use it without the percentage,
// which would otherwise change the name at every step.
QString WorkspaceRenderProgressView::progressName() const {
    std::string_view key;
    switch (model_->configuration().mode()) {
        case WorkspaceRenderMode::image:
            key = "workspace.export.progress.image";
            break;
        case WorkspaceRenderMode::movie:
            key = "workspace.export.progress.movie";
            break;
        case WorkspaceRenderMode::imageSequence:
            key = "workspace.export.progress.frames";
            break;
        case WorkspaceRenderMode::web:
            key = "workspace.export.progress.web";
            break;
    }
    return localized(key);
}

QString WorkspaceRenderProgressView::phaseTitle() const {
    switch (model_->phase()) {
        case RenderOutputJobPhaseV2::preparing:
            return localized("workspace.export.phase.preparing");
        case RenderOutputJobPhaseV2::snapshotting:
            return localized("workspace.export.phase.snapshotting");
        // Encoding, validating and committing share one text, so the line does not change while
        // the job passes through these three phases.
        case RenderOutputJobPhaseV2::encoding:
        case RenderOutputJobPhaseV2::validating:
        case RenderOutputJobPhaseV2::committing:
            return localized("workspace.export.phase.encoding");
        case RenderOutputJobPhaseV2::succeeded:
            return localized("workspace.export.phase.completed");
        case RenderOutputJobPhaseV2::failed:
            return localized("workspace.export.phase.failed");
        case RenderOutputJobPhaseV2::cancelled:
            return localized("workspace.export.phase.cancelled");
    }
    // Reached only by a value outside the enumerators above; the phase line is then empty. With no
    // default case, a compiler can warn when a new phase is not handled.
    return {};
}

void WorkspaceRenderProgressView::refresh() {
    // The title, name and phase helpers use the model without a test of their own, so this check
    // has to come before them. Without a model the last texts stay.
    if (!model_) {
        return;
    }
    title_->setText(progressTitle());
    // The page and its bar are named by what is being exported; the bar's value is the progress.
    setAccessibleName(progressName());
    bar_->setAccessibleName(progressName());
    const double progress = model_->progress();
    // The finite test comes first because clamp does not remove NaN. The clamp then keeps the
    // value within the bar's range: 0.4237 becomes 424, and 1.2 becomes 1000. QProgressBar ignores
    // a value outside its range, which would leave the old one showing.
    bar_->setValue(std::isfinite(progress)
                       ? static_cast<int>(std::round(std::clamp(progress, 0.0, 1.0) * 1000))
                       : 0);
    phase_->setText(phaseTitle());
    stop_->setTitle(localized("workspace.export.stop"), localized("workspace.export.stop"));
    stop_->setAccessibleDescription(localized("workspace.export.action.stopHelp"));
}

// ---- Success ----

WorkspaceRenderSuccessView::WorkspaceRenderSuccessView(
    WorkspaceRenderModel::CompletedExport completedExport, WorkspaceExportFileRevealing* revealer,
    QWidget* parent)
    : QWidget(parent), completed_(std::move(completedExport)), revealer_(revealer) {
    setObjectName(QStringLiteral("workspace.export.success"));
    // The width is fixed, and the elision widths of 540 and 440 pixels in rebuild() are chosen as
    // constants against it; change them together.
    setFixedWidth(570);
    auto* column = WorkspaceExportStyle::makeColumn(this, 24);
    auto* badge = new SuccessBadge(this);
    // The badge, the lines and the icons repeat what the texts say: they are no elements.
    widgets::markAccessibleHidden(badge);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* title =
        makeLabel(QString(), Typography::font(22, QFont::DemiBold), Palette::textPrimary(), this);
    auto* subtitle = makeLabel(QString(), Typography::supporting(), Palette::textSecondary(), this);
    titles->addWidget(title, 0, Qt::AlignHCenter);
    titles->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addLayout(titles);

    auto* details = new QVBoxLayout();
    details->setSpacing(16);
    auto* fileRow = new QHBoxLayout();
    fileRow->setSpacing(6);
    fileIcon_ = new QLabel(this);
    widgets::markAccessibleHidden(fileIcon_);
    fileLabel_ = makeLabel(QString(), Typography::controlLabel(), Palette::textPrimary(), this);
    fileRow->addWidget(fileIcon_);
    fileRow->addWidget(fileLabel_, 1);
    details->addLayout(fileRow);
    grid_ = new QGridLayout();
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(12);
    // Three equal columns, set once: rebuild() takes the cells out of the grid but leaves these
    // column settings in place. Inside the loop the name column means the index, and after it the
    // page's layout again.
    for (int column = 0; column < 3; ++column) {
        grid_->setColumnStretch(column, 1);
        grid_->setColumnMinimumWidth(column, 10);
    }
    details->addLayout(grid_);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    // A plain QWidget paints its Window colour only when it fills its own background; without this
    // the line would not show.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, widgets::withOpacity(Palette::separator(), 0.48));
    divider->setPalette(palette);
    widgets::markAccessibleHidden(divider);
    details->addWidget(divider);
    auto* locationRow = new QHBoxLayout();
    auto* location = new QVBoxLayout();
    location->setSpacing(3);
    auto* locationTitle =
        makeLabel(QString(), Typography::metadata(), Palette::textSecondary(), this);
    location->addWidget(locationTitle);
    folder_ = makeLabel(QString(), Typography::supporting(), Palette::textSecondary(), this);
    location->addWidget(folder_);
    locationRow->addLayout(location, 1);
    // The callback reads completed_ when it is clicked, so after setCompletedExport() it reveals
    // the new file and not the one the page was built with.
    auto* reveal = new WorkspaceExportChoiceButton(
        QString(), QString(), "folder", false,
        [this] {
            if (revealer_ != nullptr) {
                revealer_->reveal(completed_.outputURL);
            }
        },
        this);
    reveal->setObjectName(QStringLiteral("workspace.export.success.reveal"));
    reveal->setActionButton();
    // With no revealer the button is hidden, since a click would do nothing.
    reveal->setVisible(revealer_ != nullptr);
    locationRow->addWidget(reveal, 0, Qt::AlignVCenter);
    details->addLayout(locationRow);
    column->addLayout(details);

    auto* closingRow = new QHBoxLayout();
    closingRow->setSpacing(6);
    auto* clock = new QLabel(this);
    widgets::markAccessibleHidden(clock);
    clock->setPixmap(WorkspaceExportStyle::symbolPixmap("clock", Palette::textTertiary(), 12,
                                                        devicePixelRatioF()));
    closing_ = makeLabel(QString(), Typography::metadata(), Palette::textSecondary(), this);
    closingRow->addStretch(1);
    closingRow->addWidget(clock);
    closingRow->addWidget(closing_);
    closingRow->addStretch(1);
    column->addLayout(closingRow);

    countdown_ = new QTimer(this);
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &WorkspaceRenderSuccessView::tick);
    // Every text follows the interface language while the page shows.
    widgets::Localization::shared().track(this, [this, title, subtitle, locationTitle, reveal] {
        title->setText(localized("workspace.export.success.title"));
        setAccessibleName(title->text());
        subtitle->setText(localized("workspace.export.success.subtitle"));
        locationTitle->setText(localized("workspace.export.success.location"));
        reveal->setTitle(localized("workspace.export.success.reveal"),
                         localized("workspace.export.success.reveal"));
        reveal->setAccessibleDescription(localized("workspace.export.success.revealHelp"));
        // The detail titles, some detail values and the closing line are localized strings too, so
        // a change of language needs the whole rebuild.
        rebuild();
    });
    countdown_->start();
}

void WorkspaceRenderSuccessView::setCompletedExport(
    WorkspaceRenderModel::CompletedExport completedExport) {
    // Compared before the move below, which replaces the stored path. The same path means the same
    // export: its details are updated, but the running countdown goes on.
    const bool restart = completedExport.outputURL != completed_.outputURL;
    completed_ = std::move(completedExport);
    if (restart) {
        remainingSeconds_ = 5;
        // Starting a QTimer that is already running begins its interval anew, so the first of the
        // five seconds is a full one. It also wakes a timer that tick() has stopped.
        countdown_->start();
    }
    rebuild();
}

// Counts down to 0 and no further. From 5, the fifth tick reaches 0, stops the timer and still
// writes the closing line, so the last number shown is 0. Reaching 0 does nothing else here.
void WorkspaceRenderSuccessView::tick() {
    if (remainingSeconds_ > 0) {
        --remainingSeconds_;
    }
    if (remainingSeconds_ == 0) {
        countdown_->stop();
    }
    closing_->setText(closingMessage());
}

QString WorkspaceRenderSuccessView::closingMessage() const {
    return localized("workspace.export.success.closing",
                     QStringList{QString::number(remainingSeconds_)});
}

// A movie gives its container and codec, a still its format alone, and an image sequence its
// format and the word for frames. The last branch takes every remaining payload type as web, so a
// new type would be named web until it gets a branch.
QString WorkspaceRenderSuccessView::formatSummary(
    const render::RenderOutputDefinitionV2& definition) {
    return std::visit(
        [](const auto& payload) -> QString {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, render::RenderStillImageDefinitionV2>) {
                return Format::formatName(payload.format);
            } else if constexpr (std::is_same_v<Payload, render::RenderMovieDefinitionV2>) {
                return Format::containerName(payload.container) +
                       QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                       Format::codecName(payload.codec);
            } else if constexpr (std::is_same_v<Payload, render::RenderImageSequenceDefinitionV2>) {
                return Format::formatName(payload.format) +
                       QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                       localized("workspace.export.format.frames");
            } else {
                return localized("workspace.export.mode.web");
            }
        },
        definition.payload);
}

// Gives the pixel size for every export and adds the frame rate when the definition is not a
// still.
QString WorkspaceRenderSuccessView::dimensionsSummary(
    const render::RenderOutputDefinitionV2& definition) {
    const render::RenderPixelSize size = pixelSize(definition);
    QString text = Format::pixelSize(size.widthPixels, size.heightPixels);
    if (const auto* still = definition.stillImage(); still == nullptr) {
        const double rate = std::visit(
            [](const auto& payload) -> double {
                using Payload = std::decay_t<decltype(payload)>;
                // Needed only so that the visitor compiles for the still payload, which has no
                // frames; the test on stillImage() is there to keep stills from getting this far.
                if constexpr (std::is_same_v<Payload, render::RenderStillImageDefinitionV2>) {
                    return 0;
                } else {
                    return payload.frames.frameRateFPS;
                }
            },
            definition.payload);
        text += QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                widgets::localized("workspace.export.completedFrameRate",
                                   {{"rate", Format::frameRate(rate)}});
    }
    return text;
}

QString WorkspaceRenderSuccessView::destinationFolder(const std::filesystem::path& outputURL) {
    return Format::abbreviatedFolder(outputURL);
}

// Lists the details in the order the grid shows them. Titles are passed as localization keys and
// values as finished text, and the id becomes the end of the cell's object name.
std::vector<WorkspaceRenderSuccessView::Detail> WorkspaceRenderSuccessView::details(
    const WorkspaceRenderModel::CompletedExport& completed) {
    std::vector<Detail> result{
        {"format", "workspace.export.success.format", formatSummary(completed.definition)},
        {"dimensions", "workspace.export.success.dimensions",
         dimensionsSummary(completed.definition)},
        {"size", "workspace.export.success.size", Format::byteCount(completed.byteCount)},
    };
    // The first three details are given for every export; the duration is added only for kinds
    // that isAnimated() accepts.
    if (render::isAnimated(completed.definition.legacyKind())) {
        result.push_back({"duration", "workspace.export.success.duration",
                          Format::preciseTimecode(completed.durationSeconds)});
    }
    // A count of 1 says nothing beyond the file name, so it is left out; an animated export of 120
    // items ends up with five details.
    if (completed.itemCount > 1) {
        result.push_back({"items", "workspace.export.success.items",
                          Format::groupedInteger(completed.itemCount)});
    }
    return result;
}

// Derives everything that depends on the stored export, and may be called any number of times:
// texts and pixmaps are overwritten, and the grid is emptied before it is filled.
void WorkspaceRenderSuccessView::rebuild() {
    const render::RenderOutputKind kind = completed_.definition.legacyKind();
    const std::string symbol = kind == render::RenderOutputKind::movie           ? "film"
                               : kind == render::RenderOutputKind::imageSequence ? "folder"
                               : kind == render::RenderOutputKind::web           ? "globe"
                                                                                 : "photo";
    fileIcon_->setPixmap(WorkspaceExportStyle::symbolPixmap(symbol, Palette::textPrimary(), 15,
                                                            devicePixelRatioF()));
    const QString name = QString::fromStdString(completed_.outputURL.filename().string());
    // Elided in the middle, so both the start of the name and its extension stay readable; the
    // tooltip keeps the full name. Of the page's 570 pixels, 30 are left for the icon and the gap
    // of 6.
    fileLabel_->setText(QFontMetrics(fileLabel_->font()).elidedText(name, Qt::ElideMiddle, 540));
    fileLabel_->setToolTip(name);
    // takeAt() hands over the layout item but not the widget in it, so each is disposed of
    // separately, and the widget is read before its item is deleted. Taking index 0 until nothing
    // is left avoids skipping items as the rest move up.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The old cell lives on until control returns to the event loop, so for a moment old
            // and new cells with the same object name are both children of the page.
            widget->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const Detail& detail : details(completed_)) {
        auto* cell = new QWidget(this);
        cell->setObjectName(QString::fromStdString("workspace.export.success.detail." + detail.id));
        // The cell holds the detail's title and value: a reader hears it named by the title.
        cell->setAccessibleName(localized(detail.titleKey));
        auto* cellLayout = WorkspaceExportStyle::makeColumn(cell, 3);
        cellLayout->addWidget(makeLabel(localized(detail.titleKey), Typography::metadata(),
                                        Palette::textSecondary(), cell));
        cellLayout->addWidget(
            makeLabel(detail.value, Typography::controlLabel(), Palette::textPrimary(), cell));
        // Fills row by row, three to a row: index 4, the fifth detail, goes to row 4 / 3 = 1 and
        // column 4 % 3 = 1.
        grid_->addWidget(cell, index / 3, index % 3, Qt::AlignLeft | Qt::AlignTop);
        ++index;
    }
    const QString folder = destinationFolder(completed_.outputURL);
    // Narrower than the file name's limit because the reveal button shares this row.
    folder_->setText(QFontMetrics(folder_->font()).elidedText(folder, Qt::ElideMiddle, 440));
    folder_->setToolTip(folder);
    // Uses the seconds left as they are, so a rebuild in the middle of the countdown does not
    // reset it.
    closing_->setText(closingMessage());
}

}  // namespace mirel::workspace

/*
 * Drives the quick export page: a panel of delivery choices beside a preview of the composition.
 * Button clicks only call the model; `refresh()` and `modelChanged()` then read the selection back
 * from it, so the widgets never decide for themselves what is selected. While visible, the panel
 * asks the model for a new still through a cancellable task when the preview selection changes.
 * The preview view watches the model's still file, decodes it in the background and paints it once
 * it still matches the model. Both views hold the model in a QPointer and test it in their update
 * and paint entry points; the query helpers rely on that test and read the model directly.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderQuickPanel.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundPreview.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFooter.h"
#include "Mirel/Workspace/Export/WorkspaceRenderFrameRateControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

using render::RenderDeliveryPresetSummary;
using widgets::localized;
using widgets::Palette;
using widgets::Typography;
using widgets::withOpacity;
namespace Format = WorkspaceExportFormatting;

namespace {

QColor orange() {
    return Palette::warning();
}

// The status capsule of the summary box.
class StatusBadge final : public QWidget {
public:
    // The fixed size policy makes `sizeHint()` the real size of the capsule, so the layout neither
    // stretches nor squeezes it.
    explicit StatusBadge(QWidget* parent) : QWidget(parent) {
        setFont(WorkspaceExportStyle::captionFont());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The capsule's width depends on the text, so the layout must be told to ask for the size
    // again. `update()` is still needed for a change of colour alone, which leaves the size as it
    // was.
    void setState(const QString& text, const QColor& colour) {
        text_ = text;
        colour_ = colour;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    // Leaves 7 pixels at each side of the text and 3 above and below. A text 60 wide in a font 14
    // high gives 74 × 20, and painting then rounds the ends with a radius of 10.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text_) + 14, metrics.height() + 6};
    }

protected:
    // Text and fill share one colour, the fill at 14 percent opacity, so a state needs no second
    // colour. A radius of half the height turns the short sides into half circles.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(path, withOpacity(colour_, 0.14));
        painter.setPen(colour_);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor colour_;
};

// The rounded box behind the delivery summary.
class SummaryBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the background only; the labels are child widgets, which Qt draws on top of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, withOpacity(Palette::control(), 0.42));
    }
};

// Runs on the background side of `loadPreview()`, so it touches no widget and works on the path
// alone. `read()` reports a missing or unreadable file as a null image, which the caller counts as
// a failed decode. The auto transform applies any orientation stored in the file.
QImage decodeStill(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

// ---- Composition preview ----

WorkspaceRenderCompositionPreview::WorkspaceRenderCompositionPreview(WorkspaceRenderModel& model,
                                                                     QWidget* parent)
    : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("workspace.export.compositionPreview"));
    auto* column = WorkspaceExportStyle::makeColumn(this, 8);
    header_ = new WorkspaceExportSectionHeader(localized("workspace.export.delivery.previewTitle"),
                                               "viewfinder", this);
    column->addWidget(header_);
    // The stretch keeps the header at the top; the space below has no widget, and `paintEvent()`
    // draws the picture there.
    column->addStretch(1);
    new WorkspaceExportRefresher(*this, model, [this] { modelChanged(); });
    // The refresher covers later changes of the model; this direct call fills in the state it has
    // now.
    modelChanged();
}

void WorkspaceRenderCompositionPreview::modelChanged() {
    if (!model_) {
        return;
    }
    static_cast<WorkspaceExportSectionHeader*>(header_)->setTitle(
        localized("workspace.export.delivery.previewTitle"));
    setAccessibleName(localized("workspace.export.delivery.previewTitle"));
    // Every change of the model may alter the status, the time or the target size, so the spoken
    // description is rebuilt even when the file stays the same.
    setAccessibleDescription(previewAccessibilityValue());
    // The decode task is keyed by the model's file: a new file starts a new one.
    if (model_->deliveryPreviewURL() != requestedURL_) {
        // Remembers the file asked for, not the one loaded. Comparing with `loadedURL_` instead
        // would start another decode of an unreadable file at each model change, as a failed
        // decode never sets it.
        requestedURL_ = model_->deliveryPreviewURL();
        loadPreview(requestedURL_);
    }
    update();
}

// Largest size of the delivery's aspect ratio that fits the given space. For a 1920 × 1080 target,
// 300 × 200 is narrower than 16:9 and gives 300 × 168.75, while 320 × 160 is wider and gives about
// 284.4 × 160. An empty space gives 0 × 0, which also keeps the division by the height valid. The
// model must be alive.
QSizeF WorkspaceRenderCompositionPreview::fittedSize(QSizeF available) const {
    const double w = available.width();
    const double h = available.height();
    if (w <= 0 || h <= 0) {
        return {0, 0};
    }
    const render::WorkspaceRenderSize target = model_->deliveryTargetSize();
    // Stands in while the target has no positive size. The lower bound of 0.01 below keeps the
    // later division by the ratio from growing without limit.
    double ratio = 16.0 / 9.0;
    if (target.width > 0 && target.height > 0) {
        ratio =
            std::max(static_cast<double>(target.width) / static_cast<double>(target.height), 0.01);
    }
    if (w / h <= ratio) {
        return {w, w / ratio};
    }
    return {h * ratio, h};
}

// Asks only whether the still has the right shape, not whether it is up to date. Moving the
// preview from 2 to 5 seconds keeps the old still on screen, while a change from 16:9 to 9:16
// units hides it at once. The units are compared as stored, not as a reduced ratio.
bool WorkspaceRenderCompositionPreview::canDisplayPreviewImage() const {
    // A still of a copy now missing or changed is not shown as the project's picture.
    if (previewImage_.isNull() || !loadedSelection_ || model_->missingProjectMedia()) {
        return false;
    }
    const WorkspaceRenderPreviewSelection current = model_->currentPreviewSelection();
    return loadedSelection_->aspectWidthUnits == current.aspectWidthUnits &&
           loadedSelection_->aspectHeightUnits == current.aspectHeightUnits;
}

// A new still passes through two stages: the model renders the file, then this view decodes it.
// Either one counts as an update in progress.
bool WorkspaceRenderCompositionPreview::isPreviewUpdateInProgress() const {
    return model_->isDeliveryPreviewLoading() || decodingAttemptID_.has_value();
}

// The strict counterpart of `canDisplayPreviewImage()`: the file and the whole selection, time
// included, must match the model. Without a loaded file the answer is false, even when the model
// has none either.
bool WorkspaceRenderCompositionPreview::isDisplayedPreviewCurrent() const {
    return loadedURL_ && loadedURL_ == model_->deliveryPreviewURL() && loadedSelection_ &&
           *loadedSelection_ == model_->currentPreviewSelection();
}

// The first matching case wins, so the order matters. Missing media comes before waiting because
// no still will arrive for it, and an update in progress hides an earlier failure that it may yet
// repair. The time and pixel size added at the end describe the model's current selection, even if
// an older still is on screen.
QString WorkspaceRenderCompositionPreview::previewAccessibilityValue() const {
    QString status;
    if (model_->missingProjectMedia()) {
        status = localized("workspace.export.delivery.previewMissingMedia");
    } else if (isPreviewUpdateInProgress()) {
        status = localized("workspace.export.delivery.previewWaiting");
    } else if (didDecodeFail_ || model_->didDeliveryPreviewFail()) {
        status = localized("workspace.export.delivery.previewUnavailable");
    } else if (isDisplayedPreviewCurrent()) {
        status = model_->deliverySelectionTitle();
    } else {
        status = localized("workspace.export.delivery.previewWaiting");
    }
    const render::WorkspaceRenderSize target = model_->deliveryTargetSize();
    return status + QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
           Format::preciseTimecode(model_->currentPreviewSelection().timeSeconds) +
           QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
           Format::pixelSize(target.width, target.height);
}

void WorkspaceRenderCompositionPreview::loadPreview(
    const std::optional<std::filesystem::path>& url) {
    // Without a file there is nothing to decode, and the loaded one is already in memory. The
    // image and its selection stay untouched, so a still of the right shape remains visible.
    if (!url || url == loadedURL_) {
        return;
    }
    // Taken now, together with the file, because the model may move on during the decode. The
    // image is later labelled with this selection, the one it was rendered for, which is what the
    // shape and currency checks compare.
    const auto selection = model_->renderedDeliveryPreviewSelection();
    if (!selection) {
        return;
    }
    // Each decode gets its own identifier and only the latest is kept. If file A is still decoding
    // when B starts, A's result finds B's identifier and is dropped, whichever finishes first.
    const std::string attempt = support::makeLowercaseUUIDString();
    decodingAttemptID_ = attempt;
    const std::filesystem::path file = *url;
    // The first function captures nothing but a copy of the path, so the background work shares no
    // state with the widget. All members are read and written in the second one, which handles the
    // result.
    support::runInBackground(
        this, [file] { return decodeStill(file); },
        [this, attempt, file, selection](support::Outcome<QImage> outcome) {
            if (decodingAttemptID_ != attempt) {
                return;  // a newer decode replaced this one
            }
            // Cleared before anything else: the description built below must no longer report an
            // update in progress, and an attempt started as a result of the call to the model
            // further down must keep its own identifier.
            decodingAttemptID_.reset();
            const bool decoded = outcome.succeeded() && !outcome.get().isNull();
            // The file or its selection may have changed during the decode without a newer decode
            // starting, for example when the model dropped its still. An image that decoded well
            // but is no longer current is discarded without being marked as a failure.
            const bool current = model_ && model_->deliveryPreviewURL() == file &&
                                 model_->renderedDeliveryPreviewSelection() == selection;
            if (decoded && current) {
                didDecodeFail_ = false;
                // Image, file and selection change together. `canDisplayPreviewImage()` and
                // `isDisplayedPreviewCurrent()` judge the image by the other two, so setting one
                // alone would label a picture with another's selection.
                previewImage_ = outcome.get();
                loadedURL_ = file;
                loadedSelection_ = selection;
            } else if (!decoded) {
                // The previous image is kept, so a still of the right shape stays visible with the
                // failure badge over it. The flag holds until a later decode succeeds and is still
                // current.
                didDecodeFail_ = true;
                // The still may have been removed from the cache: the model renders it again.
                if (model_) {
                    model_->deliveryPreviewFileWasUnreadable(file);
                }
            }
            setAccessibleDescription(previewAccessibilityValue());
            update();
        });
}

// The space under the header, in this widget's coordinates. `QRect::bottom()` is the last row
// inside the header, so one that is 20 high at the top ends at 19 and the area starts at 27,
// leaving 177 of a height of 204. A widget shorter than that gives a height of 0 instead of a
// negative one.
QRectF WorkspaceRenderCompositionPreview::previewArea() const {
    const int top = header_->geometry().bottom() + 8;
    return QRectF(0, top, width(), std::max(0, height() - top));
}

// Paints from back to front: the tile, the dark frame in the delivery's shape, the still or a
// placeholder, a badge over the still, and the outline.
void WorkspaceRenderCompositionPreview::paintEvent(QPaintEvent*) {
    if (!model_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = previewArea();
    QPainterPath tile;
    tile.addRoundedRect(area, 8, 8);
    painter.fillPath(tile, withOpacity(Palette::control(), 0.34));
    const QSizeF size = fittedSize(area.size());
    const QRectF frame(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                       size.width(), size.height());
    QPainterPath clip;
    clip.addRoundedRect(frame, 6, 6);
    painter.save();
    // Rounds the corners of everything drawn up to the matching `restore()`, the still and its
    // badges included.
    painter.setClipPath(clip);
    painter.fillRect(frame, QColor(0, 0, 0, static_cast<int>(0.82 * 255)));
    // A missing or changed copy makes no preview: the placeholder says so instead of waiting.
    const bool missingMedia = model_->missingProjectMedia().has_value();
    const bool failed = didDecodeFail_ || model_->didDeliveryPreviewFail() || missingMedia;
    if (canDisplayPreviewImage()) {
        // A still in the frame's own ratio fills it. Any other is fitted inside with bars: an 800
        // × 600 still in a 320 × 180 frame becomes 240 × 180, with 40 pixels of the dark fill at
        // each side.
        const QSizeF image = QSizeF(previewImage_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF imageRect(frame.center().x() - image.width() / 2,
                               frame.center().y() - image.height() / 2, image.width(),
                               image.height());
        // A still that keeps alpha shows the canvas's checkerboard through it, not the black
        // letterbox, which would read as an opaque black background.
        if (previewImage_.hasAlphaChannel()) {
            painter.save();
            // Intersecting keeps the rounded clip of the frame in force; the default operation
            // would replace it and let the grid reach into the corners. The inner save and restore
            // end this extra clip before the still is drawn.
            painter.setClipRect(imageRect, Qt::IntersectClip);
            WorkspaceTransparencyGrid::paint(painter, imageRect);
            painter.restore();
        }
        painter.drawImage(imageRect, previewImage_);
    } else {
        painter.setFont(Typography::metadata());
        painter.setPen(Palette::messageText());
        // Covers only the model's rendering, not this view's decode. During rendering the
        // placeholder is a clock without text; during a first decode it is the photo symbol with
        // the waiting text.
        const bool loading = model_->isDeliveryPreviewLoading() && !missingMedia;
        const std::string symbol =
            loading ? "clock" : (failed ? "exclamationmark.triangle" : "photo");
        const QString text = loading ? QString()
                             : missingMedia
                                 ? localized("workspace.export.delivery.previewMissingMedia")
                                 : localized(failed ? "workspace.export.delivery.previewUnavailable"
                                                    : "workspace.export.delivery.previewWaiting");
        // The icon covers the rows from 20 to 2 pixels above the frame's centre. The text is
        // centred in the frame less its top 20 pixels, which puts its middle 10 pixels below that
        // centre, clear of the icon.
        const QRect iconRect(static_cast<int>(frame.center().x() - 9),
                             static_cast<int>(frame.center().y() - 20), 18, 18);
        widgets::Icons::icon(symbol, Palette::textTertiary()).paint(&painter, iconRect);
        painter.drawText(frame.adjusted(8, 20, -8, 0).toRect(),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text);
    }
    if (canDisplayPreviewImage()) {
        // Progress takes precedence over failure, so a still being replaced shows the clock even
        // if the last attempt failed. With no update running, an outdated still gets the warning,
        // so it cannot pass for the current selection.
        if (isPreviewUpdateInProgress()) {
            const QRectF badge(frame.right() - 6 - 22, frame.top() + 6, 22, 22);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(Palette::elevatedPanel(), 0.7));
            painter.drawEllipse(badge);
            widgets::Icons::icon("clock", Palette::textSecondary())
                .paint(&painter, badge.adjusted(4, 4, -4, -4).toRect());
        } else if (failed || !isDisplayedPreviewCurrent()) {
            painter.setFont(Typography::metadata());
            const QString text = localized("workspace.export.delivery.previewUnavailable");
            const QFontMetrics metrics(painter.font());
            // The width holds 7 pixels of padding at each side and 20 for the icon and its gap.
            // For a text 100 wide the badge is 134: the icon spans 7 to 21, the text starts at 25
            // and has 102 pixels to draw in.
            const QRectF badge(frame.left() + 6, frame.bottom() - 6 - metrics.height() - 10,
                               metrics.horizontalAdvance(text) + 14 + 20, metrics.height() + 10);
            QPainterPath capsule;
            capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
            painter.fillPath(capsule, withOpacity(Palette::elevatedPanel(), 0.7));
            widgets::Icons::icon("exclamationmark.triangle.fill", orange())
                .paint(&painter, QRect(static_cast<int>(badge.left() + 7),
                                       static_cast<int>(badge.center().y() - 7), 14, 14));
            painter.setPen(orange());
            painter.drawText(badge.adjusted(7 + 18, 0, -7, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             text);
        }
    }
    // Ends the rounded clip before the outline is drawn. The stroke is centred on that same path,
    // so the clip would cut away its outer half.
    painter.restore();
    painter.setPen(QPen(withOpacity(Palette::separator(), 0.58), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
}

// ---- Quick panel ----

WorkspaceRenderQuickPanel::WorkspaceRenderQuickPanel(WorkspaceRenderModel& model,
                                                     std::function<void()> showAdvanced,
                                                     QWidget* parent)
    : QWidget(parent), model_(&model) {
    using namespace WorkspaceExportStyle;
    // The heights given to the rows and gaps below add up to the panel's 370 pixels: 64 + 8 + 204
    // + 8 + 86. A change to one has to be made up by another to keep that size.
    auto* column = makeOptionPanel(*this, QStringLiteral("workspace.export.quick"));
    nameForReader(*this, "workspace.export.quickAccessibilityLabel");

    // Each group a reader passes through on the way to the choices is named.
    auto* choices = new QWidget(this);
    nameForReader(*choices, "workspace.export.purposeAndRateAccessibilityLabel");
    auto* choicesLayout = makeOptionRow(choices, 64);
    auto* targetColumn = new QWidget(choices);
    nameForReader(*targetColumn, "workspace.export.delivery.publishingPurpose");
    auto* targetLayout = makeOptionHalf(targetColumn, 8);
    targetLayout->addWidget(new WorkspaceExportSectionHeader(
        localized("workspace.export.delivery.publishingPurpose"), "scope", targetColumn));
    targets_ = new WorkspaceExportScrollingRow(8, targetColumn);
    targets_->setFixedHeight(38);
    targetLayout->addWidget(targets_);
    auto* rateColumn = new QWidget(choices);
    nameForReader(*rateColumn, "workspace.export.frames");
    auto* rateLayout = makeOptionHalf(rateColumn, 8);
    rateLayout->addWidget(new WorkspaceExportSectionHeader(localized("workspace.export.frames"),
                                                           "camera.aperture", rateColumn));
    frameRates_ = new WorkspaceRenderFrameRateChoiceStrip(rateColumn);
    rateLayout->addWidget(frameRates_);
    choicesLayout->addWidget(targetColumn, 0, Qt::AlignTop);
    choicesLayout->addWidget(rateColumn, 0, Qt::AlignTop);
    column->addWidget(choices);
    column->addSpacing(8);

    auto* previewRow = new QWidget(this);
    nameForReader(*previewRow, "workspace.export.previewAndDeliveryAccessibilityLabel");
    auto* previewLayout = makeOptionRow(previewRow, 204);
    preview_ = new WorkspaceRenderCompositionPreview(model, previewRow);
    preview_->setFixedSize(kOptionHalfWidth, 204);
    auto* delivery = new QWidget(previewRow);
    nameForReader(*delivery, "workspace.export.deliveryAccessibilityLabel");
    // Same size as the preview, so the two halves line up. Inside, the clarity and layout rows
    // take 38 pixels each and three gaps take 4 each; the summary box, added with a stretch, gets
    // what remains below the layout header.
    delivery->setFixedSize(kOptionHalfWidth, 204);
    auto* deliveryLayout = WorkspaceExportStyle::makeColumn(delivery, 0);
    auto* clarityRow = new QWidget(delivery);
    nameForReader(*clarityRow, "workspace.export.delivery.clarity");
    clarityRow->setFixedHeight(38);
    auto* clarityLayout = WorkspaceExportStyle::makeRow(clarityRow, 8);
    clarityLayout->addWidget(new WorkspaceExportSectionHeader(
        localized("workspace.export.delivery.clarity"), "display", clarityRow));
    clarities_ = new WorkspaceExportScrollingRow(8, clarityRow);
    clarityLayout->addWidget(clarities_, 1);
    deliveryLayout->addWidget(clarityRow);
    deliveryLayout->addSpacing(4);
    deliveryLayout->addWidget(new WorkspaceExportSectionHeader(
        localized("workspace.export.delivery.layout"), "aspectratio", delivery));
    deliveryLayout->addSpacing(4);
    layouts_ = new WorkspaceExportScrollingRow(8, delivery);
    layouts_->setFixedHeight(38);
    deliveryLayout->addWidget(layouts_);
    deliveryLayout->addSpacing(4);
    auto* summary = new SummaryBox(delivery);
    nameForReader(*summary, "workspace.export.summaryAccessibilityLabel");
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(8, 8, 8, 8);
    summaryLayout->setSpacing(5);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    // Kept as a plain QWidget pointer because StatusBadge is local to this file; `refresh()` casts
    // it back, so nothing else may be stored here.
    badge_ = new StatusBadge(summary);
    selectionTitle_ = WorkspaceExportStyle::makeElidedLabel(
        Typography::font(widgets::TextStyle::body, QFont::Medium), Palette::textPrimary(), 1,
        summary);
    titleRow->addWidget(badge_);
    titleRow->addWidget(selectionTitle_, 1);
    summaryLayout->addLayout(titleRow);
    technical_ = WorkspaceExportStyle::makeElidedLabel(Typography::metadata(),
                                                       Palette::textSecondary(), 1, summary);
    summaryLayout->addWidget(technical_);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(5);
    statusIcon_ = new QLabel(summary);
    // The status's icon repeats what its text and colour say.
    widgets::markAccessibleHidden(statusIcon_);
    status_ = new WorkspaceExportElidedLabel(Qt::ElideRight, summary);
    status_->setFont(Typography::metadata());
    status_->setLines(2);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusRow->addWidget(status_, 1);
    summaryLayout->addLayout(statusRow);
    summaryLayout->addStretch(1);
    deliveryLayout->addWidget(summary, 1);
    previewLayout->addWidget(preview_, 0, Qt::AlignTop);
    previewLayout->addWidget(delivery, 0, Qt::AlignTop);
    column->addWidget(previewRow);
    column->addSpacing(8);
    footer_ = new WorkspaceRenderFooter(model, WorkspaceRenderPanelLevel::quick,
                                        std::move(showAdvanced), this);
    footer_->setFixedHeight(86);
    column->addWidget(footer_);

    // The targets and clarities come from the catalog the model was built with: listed once.
    WorkspaceRenderModel* m = &model;
    for (const auto& target : model.deliveryCatalog().targets) {
        const QString title = QString::fromStdString(target.displayName);
        // Copied so that the handler does not refer into the catalog, whose entries may be
        // replaced when it is read again.
        const auto id = target.id;
        auto* button = new WorkspaceExportChoiceButton(title, title, std::nullopt, false,
                                                       [m, id] { m->selectDeliveryTarget(id); });
        // The object name carries the entry's identifier. `refresh()` finds the catalog entry of a
        // button by it, so it must stay the same text as `render::toString()` gives, whatever
        // language the title is in.
        button->setObjectName(QString::fromUtf8(render::toString(id).data()));
        button->setHint(QString::fromStdString(target.helpText));
        button->setAccessibleDescription(QString::fromStdString(target.helpText));
        targets_->addItem(button);
    }
    for (const auto& clarity : model.deliveryCatalog().clarityChoices) {
        const QString title = QString::fromStdString(clarity.displayName);
        const auto id = clarity.id;
        auto* button = new WorkspaceExportChoiceButton(title, title, std::nullopt, false,
                                                       [m, id] { m->selectDeliveryClarity(id); });
        button->setObjectName(QString::fromUtf8(render::toString(id).data()));
        button->setHint(QString::fromStdString(clarity.helpText));
        button->setAccessibleDescription(QString::fromStdString(clarity.helpText));
        clarities_->addItem(button);
    }
    // Comes last because `refresh()` uses the strips, labels and badge created above. The panel is
    // not visible yet, so this first refresh requests no still; `showEvent()` does that.
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

WorkspaceRenderQuickPanel::~WorkspaceRenderQuickPanel() {
    // The model was handed the same task, so letting go of the handle here would not by itself
    // stop the work.
    if (previewTask_) {
        previewTask_->cancel();
    }
}

void WorkspaceRenderQuickPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (model_) {
        model_->refreshDeliverySessionForCurrentConfiguration();
    }
    // Forgetting the key makes each showing request a still, even for the selection that was asked
    // for last. It has to happen before `updatePreviewTask()`, which returns early when the key is
    // unchanged.
    previewKey_.reset();
    updatePreviewTask();
}

void WorkspaceRenderQuickPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden panel needs no still. Later model changes still reach `refresh()`, but the
    // visibility test in `updatePreviewTask()` keeps them from starting a new task.
    if (previewTask_) {
        previewTask_->cancel();
        previewTask_.reset();
    }
    previewKey_.reset();
}

// Requests a still once for each new selection. Many refreshes come from changes that leave the
// selection alone, such as a new status, and these must not cancel and restart the rendering in
// progress.
void WorkspaceRenderQuickPanel::updatePreviewTask() {
    if (!model_ || !isVisible()) {
        return;
    }
    const WorkspaceRenderPreviewSelection selection = model_->currentPreviewSelection();
    if (previewKey_ == selection) {
        return;
    }
    // Stored before the model is called: if the request itself leads to another `refresh()`, that
    // one finds the key equal and stops instead of requesting again.
    previewKey_ = selection;
    if (previewTask_) {
        previewTask_->cancel();
    }
    // Each request gets a fresh task, so a cancelled one is never reused and cancelling the old
    // request leaves the new one running.
    previewTask_ = std::make_shared<WorkspaceRenderTask>();
    model_->refreshDeliveryPreview(selection, previewTask_);
}

// A capability that has not been verified yet counts as supported, so the badge reads as
// recommended or custom until a check says otherwise. A failure or missing media overrides that,
// whatever the capability says.
QString WorkspaceRenderQuickPanel::deliveryBadgeTitle() const {
    if (model_->deliveryFailure() || model_->missingProjectMedia()) {
        return localized("workspace.export.delivery.unavailable");
    }
    const auto& capability = model_->verifiedCapability();
    if (!capability || capability->isSupported) {
        return localized(model_->isUsingCustomDeliverySettings()
                             ? "workspace.export.delivery.customSettings"
                             : "workspace.export.delivery.recommended");
    }
    return localized("workspace.export.delivery.unavailable");
}

// Wider than the unavailable state of the badge: custom settings, a composition to be reviewed and
// dimensions adjusted for encoding also warn. The badge can therefore read as recommended and
// still be orange.
bool WorkspaceRenderQuickPanel::deliveryStatusIsWarning() const {
    if (model_->deliveryFailure() || model_->isUsingCustomDeliverySettings() ||
        model_->missingProjectMedia()) {
        return true;
    }
    if (model_->verifiedCapability() && !model_->verifiedCapability()->isSupported) {
        return true;
    }
    const auto& resolved = model_->resolvedDeliveryPreset();
    if (resolved && resolved->requiresCompositionReview) {
        return true;
    }
    return resolved && resolved->didAdjustDimensionsForEncoding;
}

std::string WorkspaceRenderQuickPanel::deliveryStatusSymbol() const {
    if (deliveryStatusIsWarning()) {
        return "exclamationmark.triangle.fill";
    }
    // The check mark needs a verification of exactly the current selection. After a change of
    // frame rate that alters the capability selection, the earlier result no longer matches and
    // the clock shows until a new one arrives.
    if (model_->verifiedCapabilitySelection() &&
        *model_->verifiedCapabilitySelection() == model_->capabilitySelection()) {
        return "checkmark.circle.fill";
    }
    return "clock";
}

QString WorkspaceRenderQuickPanel::presetAccessibilityHint(
    const RenderDeliveryPresetSummary& preset) const {
    // Uses the size of the given preset, not of the selected one, so each layout button announces
    // what choosing it would give.
    const render::WorkspaceRenderSize size = model_->deliveryTargetSize(preset);
    return QString::fromStdString(preset.displayName) +
           QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
           Format::pixelSize(size.width, size.height);
}

void WorkspaceRenderQuickPanel::refresh() {
    if (!model_) {
        return;
    }
    WorkspaceRenderModel* m = model_;
    targets_->setAccessibleTitle(localized("workspace.export.delivery.targetOptions"));
    clarities_->setAccessibleTitle(localized("workspace.export.delivery.clarityOptions"));
    layouts_->setAccessibleTitle(localized("workspace.export.delivery.layoutOptions"));
    // The highlights follow the displayed preset and clarity, which may be empty; then no button
    // of that strip is selected.
    const auto displayedPreset = model_->displayedDeliveryPreset();
    const auto displayedClarity = model_->displayedDeliveryClarity();
    // Titles and hints follow the catalog, which the model reads again in a new language.
    const auto retitle = [](WorkspaceExportChoiceButton& button, const std::string& name,
                            const std::string& help) {
        const QString title = QString::fromStdString(name);
        button.setTitle(title, title);
        button.setHint(QString::fromStdString(help));
        button.setAccessibleDescription(QString::fromStdString(help));
    };
    for (QWidget* item : targets_->items()) {
        if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item)) {
            // Set on each button at every refresh, so the old choice is cleared in the same pass
            // that marks the new one.
            button->setSelected(
                displayedPreset &&
                button->objectName() ==
                    QString::fromUtf8(render::toString(displayedPreset->targetID).data()));
            for (const auto& target : model_->deliveryCatalog().targets) {
                if (button->objectName() == QString::fromUtf8(render::toString(target.id).data()))
                    retitle(*button, target.displayName, target.helpText);
            }
        }
    }
    for (QWidget* item : clarities_->items()) {
        if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item)) {
            button->setSelected(
                displayedClarity &&
                button->objectName() ==
                    QString::fromUtf8(render::toString(displayedClarity->id).data()));
            for (const auto& clarity : model_->deliveryCatalog().clarityChoices) {
                if (button->objectName() == QString::fromUtf8(render::toString(clarity.id).data()))
                    retitle(*button, clarity.displayName, clarity.helpText);
            }
        }
    }
    frameRates_->setState(model_->availableDeliveryFrameRates(),
                          model_->configuration().frameRate(),
                          [m](double rate) { m->selectDeliveryFrameRate(rate); });

    // The layouts of the target the selected preset belongs to.
    const render::RenderDeliveryTargetSummary* target = nullptr;
    // No selected preset, or an identifier the catalog does not know, leaves the target null and
    // the layout strip empty. The pointer leads into the catalog and is used only during this
    // refresh; just the identifier's text is kept.
    if (const auto& selected = model_->selectedDeliveryPresetID()) {
        if (const auto* preset = model_->deliveryCatalog().preset(*selected)) {
            target = model_->deliveryCatalog().target(preset->targetID);
        }
    }
    const QString key =
        target != nullptr ? QString::fromUtf8(render::toString(target->id).data()) : QString();
    // Builds the buttons anew only when the target changes. Choosing another layout of the same
    // target keeps the key, so the button just clicked is not replaced while its handler may still
    // be running.
    if (key != layoutKey_) {
        layoutKey_ = key;
        layouts_->clear();
        if (target != nullptr) {
            for (const auto& preset : target->presets) {
                const QString title = QString::fromStdString(preset.displayName);
                const auto id = preset.id;
                auto* button = new WorkspaceExportChoiceButton(
                    title, title, std::nullopt, false, [m, id] { m->selectDeliveryPreset(id); });
                button->setObjectName(QString::fromUtf8(render::toString(id).data()));
                layouts_->addItem(button);
            }
        }
    }
    // Runs even when the buttons were kept. The key holds only the target's identifier, so it does
    // not notice a new language, another selected layout or a changed pixel size; this pass brings
    // all three up to date.
    if (target != nullptr) {
        for (QWidget* item : layouts_->items()) {
            auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item);
            if (button == nullptr) {
                continue;
            }
            for (const auto& preset : target->presets) {
                if (button->objectName() == QString::fromUtf8(render::toString(preset.id).data())) {
                    const QString title = QString::fromStdString(preset.displayName);
                    button->setTitle(title, title);
                    button->setSelected(displayedPreset && displayedPreset->id == preset.id);
                    button->setAccessibleDescription(presetAccessibilityHint(preset));
                }
            }
        }
    }

    // One answer decides the colour of the badge, the text and the icon, so they cannot disagree
    // within a refresh.
    const bool warning = deliveryStatusIsWarning();
    const QColor statusColour = warning ? orange() : Palette::workspaceAccentEmphasis();
    static_cast<StatusBadge*>(badge_)->setState(deliveryBadgeTitle(), statusColour);
    selectionTitle_->setText(model_->deliverySelectionTitle());
    technical_->setText(model_->deliveryTechnicalSummary());
    status_->setText(model_->deliveryStatusMessage());
    status_->setTextColor(warning ? orange() : Palette::textSecondary());
    // The pixel ratio of the screen is passed along so that the symbol can be drawn at the
    // screen's density, not scaled up from 12 pixels.
    static_cast<QLabel*>(statusIcon_)
        ->setPixmap(WorkspaceExportStyle::symbolPixmap(deliveryStatusSymbol(),
                                                       warning ? orange() : Palette::textTertiary(),
                                                       12, devicePixelRatioF()));
    setAccessibleDescription(deliveryBadgeTitle() +
                             QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                             model_->deliverySelectionTitle() +
                             QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                             model_->deliveryStatusMessage());
    // Comes after the texts are set and does nothing if the preview selection is unchanged or the
    // panel is hidden. This ends the circle in which a preview request changes the model and the
    // model refreshes the panel.
    updatePreviewTask();
}

}  // namespace mirel::workspace

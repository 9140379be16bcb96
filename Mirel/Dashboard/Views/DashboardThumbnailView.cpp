/*
 * Shows one picture at a time, named either by a preview reference or by a device artwork URL;
 * setting one forgets the other. Both setters end in load(), which takes a cached image at once or
 * starts a background decode, and paintEvent() draws whatever state that leaves. A generation
 * counter ties each background result to the request that started it, so only the latest request
 * can change the picture. Radius, caption and fit affect the drawing alone and never reload.
 */
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Dashboard/Views/DashboardSpinner.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {
// One size for both the cache lookup and the decode, whatever size the widget has; painting scales
// the result to the frame.
constexpr int kPixelSize = DashboardThumbnailLoader::kCardPixelSize;
constexpr int kSpinnerDiameter = 16;
}  // namespace

DashboardThumbnailView::DashboardThumbnailView(DashboardThumbnailLoader* loader,
                                               std::string placeholderSymbol, QWidget* parent)
    : QWidget(parent), loader_(loader), placeholderSymbol_(std::move(placeholderSymbol)) {
    // Mouse events go to the widget underneath, so the picture does not take the clicks and hover
    // of the card it lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(48, 36);
    spinner_ = new DashboardSpinner(kSpinnerDiameter, this);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
}

void DashboardThumbnailView::setPreview(const std::optional<DashboardPreviewReference>& preview) {
    // The second test matters after a device URL was shown: preview_ is empty then, so setting an
    // empty preview would match and leave the device picture in place.
    if (preview_ == preview && !deviceURL_) {
        return;
    }
    preview_ = preview;
    deviceURL_.reset();
    load();
}

void DashboardThumbnailView::setDeviceURL(const std::optional<std::string>& url) {
    if (deviceURL_ == url && !preview_) {
        return;
    }
    deviceURL_ = url;
    preview_.reset();
    load();
}

void DashboardThumbnailView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void DashboardThumbnailView::setPlaceholderLabel(const std::optional<QString>& label) {
    placeholderLabel_ = label;
    update();
}

void DashboardThumbnailView::setFitsWholeImage(bool fits) {
    fitsWholeImage_ = fits;
    update();
}

void DashboardThumbnailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSpinner();
}

void DashboardThumbnailView::layoutSpinner() {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    // Visibility follows loading_, so load() calls this after each change of the flag, not just
    // when the size changes.
    spinner_->setVisible(loading_);
}

void DashboardThumbnailView::load() {
    // Counted up before anything else, so a result still on its way becomes stale even if this
    // call returns early with a cached image or with nothing to show.
    const unsigned generation = ++loadGeneration_;
    image_.reset();
    loading_ = false;
    layoutSpinner();
    update();
    if (loader_ == nullptr || (!preview_ && !deviceURL_)) {
        return;
    }
    image_ = preview_ ? loader_->cachedImage(*preview_, kPixelSize)
                      : loader_->cachedDeviceImage(*deviceURL_, kPixelSize);
    if (image_) {
        return;
    }
    loading_ = true;
    layoutSpinner();
    // The worker gets copies of the loader pointer and of both references, because the members may
    // change on the main thread while it runs.
    DashboardThumbnailLoader* loader = loader_;
    const auto preview = preview_;
    const auto url = deviceURL_;
    // The loader may be destroyed with the application while this runs: it waits for the work.
    support::runInBackground(this, loader->wrapWork([loader, preview, url] {
        return preview ? loader->image(*preview, kPixelSize, loader->stopToken())
                       : loader->deviceImage(*url, kPixelSize, loader->stopToken());
    }),
                             [this, generation](support::Outcome<std::optional<QImage>> outcome) {
                                 // If picture A starts as generation 1 and picture B as generation
                                 // 2, A's late result finds 1 against 2 and is dropped, leaving
                                 // B's spinner running.
                                 if (generation != loadGeneration_) {
                                     return;
                                 }
                                 loading_ = false;
                                 // A failure, or a success that brings no image, leaves image_
                                 // empty; with loading_ off, the next paint shows the placeholder.
                                 if (outcome.succeeded()) {
                                     image_ = outcome.get();
                                 }
                                 layoutSpinner();
                                 update();
                             });
}

void DashboardThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    painter.setClipPath(shape);
    if (deviceURL_) {
        painter.fillPath(shape, widgets::Palette::dashboardPreviewBackground());
    } else {
        // White at the top-leading corner to the highlight at the bottom-trailing one.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        QLinearGradient gradient(rightToLeft ? bounds.topRight() : bounds.topLeft(),
                                 rightToLeft ? bounds.bottomLeft() : bounds.bottomRight());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, widgets::Palette::dashboardHighlight());
        painter.fillPath(shape, gradient);
    }
    if (image_ && !image_->isNull()) {
        // Aspect fill (cropped) or fit (whole picture), centred.
        const QSizeF scaled =
            QSizeF(image_->size())
                .scaled(bounds.size(),
                        fitsWholeImage_ ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        // A 400 by 300 image in a 200 by 100 frame is drawn at 200 by 150 when filling, losing 25
        // points above and below to the clip, and at about 133 by 100 when fitting.
        const QRectF target(bounds.center().x() - scaled.width() / 2,
                            bounds.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, *image_);
        return;
    }
    if (loading_) {
        return;  // the spinner shows
    }
    // The symbol, with the caption 8 points under it; the pair is centred.
    const QColor tertiary = widgets::Palette::dashboardTextTertiary();
    // A third of the shorter side, held between 16 and 28: the minimum size of 48 by 36 gives 12,
    // raised to 16, and 120 by 90 gives 30, lowered to 28.
    const int side = std::clamp(std::min(width(), height()) / 3, 16, 28);
    const QFont& font = widgets::DashboardTypography::metadata();
    const QString caption = placeholderLabel_.value_or(QString());
    // Includes the 8-point gap, which the text rectangle below takes off again. In a 100 by 100
    // view with a font 14 high this is 22, so the 28-point symbol starts at (100 - 28 - 22) / 2 =
    // 25.
    const int captionHeight = caption.isEmpty() ? 0 : QFontMetrics(font).height() + 8;
    const int top = (height() - side - captionHeight) / 2;
    widgets::Icons::icon(placeholderSymbol_, tertiary)
        .paint(&painter, QRect((width() - side) / 2, top, side, side));
    if (!caption.isEmpty()) {
        painter.setFont(font);
        painter.setPen(tertiary);
        painter.drawText(QRect(0, top + side + 8, width(), captionHeight - 8),
                         Qt::AlignHCenter | Qt::AlignTop, caption);
    }
}

}  // namespace mirel::dashboard

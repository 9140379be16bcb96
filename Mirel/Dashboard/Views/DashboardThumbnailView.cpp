#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"

#include <QPainter>
#include <QPainterPath>

#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::dashboard {

namespace {
constexpr int kPixelSize = DashboardThumbnailLoader::kCardPixelSize;
}

DashboardThumbnailView::DashboardThumbnailView(DashboardThumbnailLoader* loader,
                                               std::string placeholderSymbol, QWidget* parent)
    : QWidget(parent), loader_(loader), placeholderSymbol_(std::move(placeholderSymbol)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(48, 36);
}

void DashboardThumbnailView::setPreview(const std::optional<DashboardPreviewReference>& preview) {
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

void DashboardThumbnailView::load() {
    const unsigned generation = ++loadGeneration_;
    image_.reset();
    update();
    if (loader_ == nullptr || (!preview_ && !deviceURL_)) {
        return;
    }
    image_ = preview_ ? loader_->cachedImage(*preview_, kPixelSize)
                      : loader_->cachedDeviceImage(*deviceURL_, kPixelSize);
    if (image_) {
        return;
    }
    DashboardThumbnailLoader* loader = loader_;
    const auto preview = preview_;
    const auto url = deviceURL_;
    // The loader may be destroyed with the application while this runs: it waits for the work.
    support::runInBackground(this, loader->wrapWork([loader, preview, url] {
        return preview ? loader->image(*preview, kPixelSize, loader->stopToken())
                       : loader->deviceImage(*url, kPixelSize, loader->stopToken());
    }),
                             [this, generation](support::Outcome<std::optional<QImage>> outcome) {
                                 if (generation != loadGeneration_ || !outcome.succeeded()) {
                                     return;
                                 }
                                 image_ = outcome.get();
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
    painter.fillPath(shape, widgets::Palette::dashboardPreviewBackground());
    if (image_ && !image_->isNull()) {
        // Aspect fill, centred.
        const QSizeF scaled =
            QSizeF(image_->size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(bounds.center().x() - scaled.width() / 2,
                            bounds.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, *image_);
        return;
    }
    const int side = std::max(16, std::min(width(), height()) / 3);
    const QIcon icon =
        widgets::Icons::icon(placeholderSymbol_, widgets::Palette::dashboardTextTertiary());
    icon.paint(&painter, QRect(QPoint(0, 0), QSize(side, side))
                             .translated((width() - side) / 2, (height() - side) / 2));
}

}  // namespace mirel::dashboard

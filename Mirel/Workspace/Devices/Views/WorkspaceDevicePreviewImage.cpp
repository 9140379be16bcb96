/*
 * Shows one preview picture and fetches it when the URL changes. A new URL drops the old picture,
 * then either takes the loader's cached image at once or decodes on a worker. Painting asks for
 * whatever can be shown at that moment, so it never waits for a load.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDevicePreviewImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <stop_token>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDevicePreviewImageLoading.h"

namespace mirel::workspace {

// The widget and the completion handler share this object. Its address identifies the load, and
// its stop source lets the widget ask the worker to give up.
struct WorkspaceDevicePreviewImage::Load {
    std::stop_source stop;
};

WorkspaceDevicePreviewImage::WorkspaceDevicePreviewImage(WorkspaceDevicePreviewImageLoading* loader,
                                                         QWidget* parent)
    : QWidget(parent), loader_(loader) {
    setMinimumHeight(88);
}

// This asks the worker to stop but does not wait for it. The worker captures no widget pointer,
// and the completion handler checks `self` first.
WorkspaceDevicePreviewImage::~WorkspaceDevicePreviewImage() {
    if (loading_)
        loading_->stop.request_stop();
}

void WorkspaceDevicePreviewImage::setURL(std::optional<std::string> url) {
    // The same URL is skipped only while its picture is held or loading. After a failed load both
    // are empty, so setting it again retries.
    if (url == url_ && (image_ || loading_))
        return;
    url_ = std::move(url);
    startLoad();
    update();
}

std::optional<QImage> WorkspaceDevicePreviewImage::displayedImage() const {
    if (imageURL_ == url_ && image_)
        return image_;
    if (!url_ || loader_ == nullptr)
        return std::nullopt;
    return loader_->cachedDeviceImage(*url_, kMaximumPixelSize);
}

void WorkspaceDevicePreviewImage::startLoad() {
    if (loading_)
        loading_->stop.request_stop();
    loading_.reset();
    image_.reset();
    imageURL_.reset();
    if (!url_ || loader_ == nullptr)
        return;
    if (auto cached = loader_->cachedDeviceImage(*url_, kMaximumPixelSize)) {
        image_ = std::move(cached);
        imageURL_ = url_;
        return;
    }
    auto load = std::make_shared<Load>();
    loading_ = load;
    WorkspaceDevicePreviewImageLoading* loader = loader_;
    const std::string url = *url_;
    auto result = std::make_shared<std::optional<QImage>>();
    const std::stop_token stop = load->stop.get_token();
    QPointer<WorkspaceDevicePreviewImage> self(this);
    // The decode runs on a worker; the loader outlives every workspace window.
    support::runInBackground(this, loader->trackingWork([loader, url, result, stop] {
        *result = loader->deviceImage(url, kMaximumPixelSize, stop);
    }),
                             [self, load, url, result](support::Outcome<void>) {
                                 // Comparing URLs alone is not enough: after A, B, A the first
                                 // load's URL matches again, yet it must not clear the newer
                                 // load's `loading_`.
                                 if (!self || self->loading_ != load)
                                     return;
                                 self->loading_.reset();
                                 if (load->stop.stop_requested() || !*result || self->url_ != url)
                                     return;
                                 self->image_ = *result;
                                 self->imageURL_ = url;
                                 self->update();
                             });
}

void WorkspaceDevicePreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(tile, widgets::Palette::control());
    if (const auto image = displayedImage(); image && !image->isNull()) {
        const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
        QSizeF size = image->size();
        // In a 216 by 116 widget the area is 200 by 100, so a 400 by 800 image becomes 50 by 100
        // with its left edge at 83. Smaller images are enlarged too.
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2,
                            area.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawImage(target, *image);
        return;
    }
    const QIcon icon = widgets::Icons::icon("iphone", widgets::Palette::textSecondary());
    const QRect symbol(QPoint(0, 0), QSize(42, 42));
    icon.paint(&painter, symbol.translated(rect().center() - symbol.center()));
}

}  // namespace mirel::workspace

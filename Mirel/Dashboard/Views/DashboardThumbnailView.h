#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"

namespace mirel::dashboard {

class DashboardThumbnailLoader;

// A card's picture: an image from the thumbnail loader drawn to fill a rounded rectangle, or a
// placeholder symbol while it loads or when there is none. A cached image shows at once; a miss
// is decoded on a worker thread and dropped if the view is gone by then.
class DashboardThumbnailView final : public QWidget {
    Q_OBJECT
public:
    DashboardThumbnailView(DashboardThumbnailLoader* loader, std::string placeholderSymbol,
                           QWidget* parent = nullptr);

    void setPreview(const std::optional<DashboardPreviewReference>& preview);
    // A device artwork URL ("file:" inside the bundle, or "mirel-resource-preview:").
    void setDeviceURL(const std::optional<std::string>& url);
    void setCornerRadius(double radius);

    bool hasImage() const { return image_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    DashboardThumbnailLoader* loader_;
    std::string placeholderSymbol_;
    std::optional<DashboardPreviewReference> preview_;
    std::optional<std::string> deviceURL_;
    std::optional<QImage> image_;
    double cornerRadius_ = 10;
    unsigned loadGeneration_ = 0;
};

}  // namespace mirel::dashboard

#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"

namespace mirel::dashboard {

class DashboardThumbnailLoader;

// A card's picture: an image from the thumbnail loader drawn to fill (or fit into) a rounded
// rectangle over a soft gradient, a small spinner while it loads, or a placeholder symbol with an
// optional caption when there is no picture or none could be loaded. A cached image shows at
// once; a miss is decoded on a worker thread and dropped if the view is gone by then. A failed
// picture is not retried until the reference changes.
class DashboardThumbnailView final : public QWidget {
    Q_OBJECT
public:
    DashboardThumbnailView(DashboardThumbnailLoader* loader, std::string placeholderSymbol,
                           QWidget* parent = nullptr);

    void setPreview(const std::optional<DashboardPreviewReference>& preview);
    // A device artwork URL ("file:" inside the bundle, or "mirel-resource-preview:").
    void setDeviceURL(const std::optional<std::string>& url);
    void setCornerRadius(double radius);
    // The caption under the placeholder symbol (a project's aspect ratio); none shows the symbol.
    void setPlaceholderLabel(const std::optional<QString>& label);
    const std::optional<QString>& placeholderLabel() const { return placeholderLabel_; }
    // Scales the whole picture into the frame instead of filling it and cropping.
    void setFitsWholeImage(bool fits);

    bool hasImage() const { return image_.has_value(); }
    bool isLoading() const { return loading_; }
    bool showsPlaceholder() const { return !image_ && !loading_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void layoutSpinner();
    void resizeEvent(QResizeEvent* event) override;

    DashboardThumbnailLoader* loader_;
    std::string placeholderSymbol_;
    std::optional<DashboardPreviewReference> preview_;
    std::optional<std::string> deviceURL_;
    std::optional<QImage> image_;
    std::optional<QString> placeholderLabel_;
    QWidget* spinner_ = nullptr;
    bool loading_ = false;
    bool fitsWholeImage_ = false;
    double cornerRadius_ = 10;
    unsigned loadGeneration_ = 0;
};

}  // namespace mirel::dashboard

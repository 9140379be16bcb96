#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

namespace mirel::workspace {

class WorkspaceDevicePreviewImageLoading;

// The picture area of a device library card: the preview of a catalog device or composition,
// decoded at 512 pixels off the main thread through the loader (an image already in its memory
// cache is drawn at once), fitted inside 8 pixels of inset on a rounded control-coloured tile;
// the "iphone" symbol while loading or when there is no picture. A result for an older URL is
// never shown for a newer one.
class WorkspaceDevicePreviewImage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumPixelSize = 512;

    explicit WorkspaceDevicePreviewImage(WorkspaceDevicePreviewImageLoading* loader,
                                         QWidget* parent = nullptr);
    ~WorkspaceDevicePreviewImage() override;

    void setURL(std::optional<std::string> url);
    const std::optional<std::string>& url() const { return url_; }
    // What is drawn now: the loaded image for the current URL, else a memory-cache hit.
    std::optional<QImage> displayedImage() const;
    bool isLoading() const { return loading_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Load;
    void startLoad();

    WorkspaceDevicePreviewImageLoading* loader_;
    std::optional<std::string> url_;
    std::optional<QImage> image_;
    std::optional<std::string> imageURL_;
    std::shared_ptr<Load> loading_;
};

}  // namespace mirel::workspace

#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QScrollArea;
class QAbstractButton;
class QStackedLayout;

namespace mirel::widgets {
class WorkspaceInspectorChoicePicker;
}

namespace mirel::workspace {

class WorkspaceBackgroundModel;
class WorkspaceInspectorImportStatus;

// A thumbnail of a bundled wallpaper preview: only a JPEG lying directly in a category folder of
// the shipped wallpaper image folder, decoded at most 256 pixels on its longer side. Blocking;
// nothing for anything else or when `stop` is requested.
namespace WallpaperThumbnailDecoder {
std::optional<QImage> decode(const std::filesystem::path& url,
                             const std::filesystem::path& imageRoot, std::stop_token stop = {});
}

// The desktop-image mode's panel: a strip with the favourites and one choice per category, the
// random button, the grid of wallpaper cards of the shown category (or the favourites), the
// category's credit line and, while a wallpaper is imported, the import status row.
class WorkspaceDesktopWallpaperControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceDesktopWallpaperControls(WorkspaceBackgroundModel& model,
                                               QWidget* parent = nullptr);
    ~WorkspaceDesktopWallpaperControls() override;
    void refresh();
    // The number of cards the grid shows.
    int cardCount() const;
    // "loading", "unavailable", "empty" or "grid".
    QString catalogState() const;
    // The sideways-scrolling row that holds the favourites and category pills.
    QScrollArea* categoryStrip() const { return strip_; }
    // Stopped once the shown cards are replaced (another category) or the panel goes: their
    // thumbnail decodes end.
    std::stop_token thumbnailDecodeToken() const { return thumbnailDecodes_.get_token(); }

private:
    void rebuildGrid();

    WorkspaceBackgroundModel& model_;
    QScrollArea* strip_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* categories_ = nullptr;
    QAbstractButton* random_ = nullptr;
    QStackedLayout* catalog_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QLabel* credit_ = nullptr;
    WorkspaceInspectorImportStatus* status_ = nullptr;
    std::vector<std::string> shownIDs_;
    std::optional<std::string> shownSelection_;
    std::vector<std::string> shownFavorites_;
    std::stop_source thumbnailDecodes_;
};

}  // namespace mirel::workspace

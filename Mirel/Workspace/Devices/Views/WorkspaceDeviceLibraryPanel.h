#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceLibraryIntent.h"

class QLabel;
class QProgressIndicator;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace mirel::widgets {
class WorkspaceInspectorChoicePicker;
}

namespace mirel::workspace {

class WorkspaceDeviceModel;
class WorkspaceDeviceResourceCard;
class WorkspaceCompositionResourceCard;
class WorkspaceSearchField;

// Which list the library grid shows while adding.
enum class WorkspaceDeviceLibraryCategory { device, composition };

// The device library drawn inline in the device inspector: search, category (when adding) and
// family (for devices) over a grid of cards for the model's catalog devices or compositions. A
// card adds or swaps in its device, or applies its composition; `selectionMade` follows a
// committed choice. It owns only its filters (empty query, all families, devices, each time it
// opens); every list and load belongs to the model, which debounces typing. The grid builds cards
// only for the rows in view (one row either side, and the first and last rows, where Tab enters the
// grid), so a long catalog filters and scrolls at
// the cost of what shows.
class WorkspaceDeviceLibraryPanel final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceLibraryPanel(WorkspaceDeviceModel& model, WorkspaceDeviceLibraryIntent intent,
                                QWidget* parent = nullptr);
    ~WorkspaceDeviceLibraryPanel() override;

    void setIntent(WorkspaceDeviceLibraryIntent intent);
    WorkspaceDeviceLibraryIntent intent() const { return intent_; }
    void setQuery(const QString& query);
    void setFamily(std::optional<std::string> family);
    void setCategory(WorkspaceDeviceLibraryCategory category);
    const QString& query() const { return query_; }
    const std::optional<std::string>& family() const { return family_; }
    WorkspaceDeviceLibraryCategory category() const { return category_; }

    bool showsCompositions() const;
    bool visibleCatalogIsEmpty() const;
    bool canChooseResource() const;
    // The installed fraction of a resource being installed.
    std::optional<double> progress(const std::string& resourceID) const;
    static std::optional<double> progressFraction(std::int64_t received, std::int64_t total);

    enum class ContentState { loading, empty, grid };
    ContentState contentState() const;
    // The cards built now, in list order: those of the rows in view and of the first and last.
    std::vector<WorkspaceDeviceResourceCard*> deviceCards() const;
    std::vector<WorkspaceCompositionResourceCard*> compositionCards() const;
    // How many entries the grid lists (built or not).
    std::size_t listedCount() const;
    QScrollArea& scrollArea() const { return *scroll_; }
    WorkspaceSearchField& searchField() const { return *search_; }
    widgets::WorkspaceInspectorChoicePicker& categoryPicker() const { return *categoryPicker_; }
    widgets::WorkspaceInspectorChoicePicker& familyPicker() const { return *familyPicker_; }
    QWidget& cornerIndicator() const { return *cornerIndicator_; }
    QPushButton& cancelLoadingButton() const { return *cancelLoading_; }
    // Shown while a resource downloads; stops the download.
    QPushButton& cancelDownloadButton() const { return *cancelDownload_; }

    void loadVisibleCatalog(bool debounced);

Q_SIGNALS:
    void selectionMade();
    void exitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshFilters();
    void refreshGrid();
    void layoutCards();
    QWidget* makeCard(std::size_t index);
    void updateCard(QWidget* card, std::size_t index) const;
    void familiesChanged();
    void choose(const std::string& resourceID);
    void apply(const std::string& compositionID);

    WorkspaceDeviceModel& model_;
    WorkspaceDeviceLibraryIntent intent_;
    QString query_;
    std::optional<std::string> family_;
    WorkspaceDeviceLibraryCategory category_ = WorkspaceDeviceLibraryCategory::device;
    std::vector<std::string> shownFamilies_;
    bool loadedOnShow_ = false;

    // The title and description above the filters, named by the title.
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    WorkspaceSearchField* search_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* categoryPicker_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* familyPicker_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* loadingState_ = nullptr;
    QPushButton* cancelLoading_ = nullptr;
    QWidget* downloadBar_ = nullptr;
    QPushButton* cancelDownload_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QWidget* cornerIndicator_ = nullptr;
    std::map<std::string, WorkspaceDeviceResourceCard*> deviceCards_;
    std::map<std::string, WorkspaceCompositionResourceCard*> compositionCards_;
    std::vector<QWidget*> shownCards_;
};

}  // namespace mirel::workspace

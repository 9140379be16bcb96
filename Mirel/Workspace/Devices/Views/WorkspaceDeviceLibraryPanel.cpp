/*
 * Shows a searchable, filtered grid of catalog devices or compositions and starts the add, replace
 * or apply that a click asks for. A filter change goes through its setter to a load in the model;
 * the model's changed signal comes back through familiesChanged and refresh, which picks the page
 * to show and ends in layoutCards. The grid is as high as the whole list, but holds cards just for
 * the rows around the view and for its two ends. Cards are kept in two maps by resource id, so a
 * card still in place is reused, not rebuilt. Showing the panel starts a load and hiding it
 * cancels catalog loading.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Mirel/Widgets/ContentTitles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryCards.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSearchField.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

namespace {

// The minimum decides how many columns fit; the maximum keeps a few columns from stretching across
// a wide panel.
constexpr int kMinimumColumnWidth = 126;
constexpr int kMaximumColumnWidth = 150;
// The picker id that stands for no family filter. The leading control character keeps it apart
// from a family that is itself called "all". The literal is in two pieces because a hex escape
// takes in every hex digit after it, and the "a" of "all" is one.
const QString kAllFamilies = QStringLiteral(
    "\x1f"
    "all");

QLabel* text(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

// The widgets are built first and the language trackers and connections follow, because their
// callbacks go through refreshFilters and refresh, which use the pickers, the pages and the grid.
WorkspaceDeviceLibraryPanel::WorkspaceDeviceLibraryPanel(WorkspaceDeviceModel& model,
                                                         WorkspaceDeviceLibraryIntent intent,
                                                         QWidget* parent)
    : QWidget(parent), model_(model), intent_(intent) {
    setFixedHeight(540);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header_ = header;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 8, 0, 8);
    headerLayout->setSpacing(3);
    title_ = text(widgets::Typography::sectionTitle(), Palette::textPrimary(), header);
    widgets::markAccessibleHeading(title_);
    auto* description = text(widgets::Typography::font(widgets::TextStyle::caption),
                             Palette::textSecondary(), header);
    description->setWordWrap(true);
    headerLayout->addWidget(title_);
    headerLayout->addWidget(description);
    outer->addWidget(header);
    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        widgets::markAccessibleHidden(line);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::separator().name()));
        return line;
    };
    outer->addWidget(divider());

    auto* filters = new QWidget(this);
    auto* filtersLayout = new QVBoxLayout(filters);
    filtersLayout->setContentsMargins(0, 12, 0, 12);
    filtersLayout->setSpacing(12);
    search_ = new WorkspaceSearchField("workspace.device.library.search", filters);
    categoryPicker_ = new widgets::WorkspaceInspectorChoicePicker(filters);
    familyPicker_ = new widgets::WorkspaceInspectorChoicePicker(filters);
    filtersLayout->addWidget(search_);
    filtersLayout->addWidget(categoryPicker_);
    filtersLayout->addWidget(familyPicker_);
    outer->addWidget(filters);
    outer->addWidget(divider());

    // One page shows at a time; refresh chooses it from contentState.
    content_ = new QStackedWidget(this);
    loadingState_ = new QWidget(content_);
    auto* loadingLayout = new QVBoxLayout(loadingState_);
    loadingLayout->setAlignment(Qt::AlignCenter);
    loadingLayout->setSpacing(12);
    loadingLayout->addWidget(new widgets::ActivitySpinner(32, loadingState_), 0, Qt::AlignHCenter);
    auto* loadingText =
        text(widgets::Typography::controlLabel(), Palette::textSecondary(), loadingState_);
    loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
    cancelLoading_ = new QPushButton(loadingState_);
    loadingLayout->addWidget(cancelLoading_, 0, Qt::AlignHCenter);
    emptyState_ = new QWidget(content_);
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->setAlignment(Qt::AlignCenter);
    emptyLayout->setSpacing(12);
    auto* emptySymbol = new QLabel(emptyState_);
    widgets::markAccessibleHidden(emptySymbol);
    // Rendered at the screen's pixel ratio, so the symbol stays sharp on a high-density display.
    emptySymbol->setPixmap(widgets::Icons::icon("iphone.slash", Palette::textTertiary())
                               .pixmap(QSize(32, 32), devicePixelRatioF()));
    auto* emptyText =
        text(widgets::Typography::font(16, QFont::Medium), Palette::textSecondary(), emptyState_);
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    scroll_ = new QScrollArea(content_);
    // The viewport gives the grid its width, while layoutCards fixes its height. The grid has no
    // layout of its own, so the cards stand where layoutCards puts them.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With the bar always there the viewport keeps its width when the list outgrows one screen,
    // and so the number of columns does not jump.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_ = new QWidget;
    scroll_->setWidget(grid_);
    // Set after setWidget, which turns the widget's background fill on.
    grid_->setAutoFillBackground(false);
    // The cards lie on the panel's own surface, not on the viewport's light base colour.
    scroll_->viewport()->setAutoFillBackground(false);
    widgets::applyScrollBarLook(*scroll_, widgets::Appearance::dark);
    // Scrolling has to lay the cards out again, since rows outside the view have no widgets yet.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { layoutCards(); });
    // A card that takes the keyboard focus from outside the grid (Tab from the filters,
    // Shift+Tab from below) scrolls into view, as one reached from another card does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The new focus widget is null when the application loses the focus. The scroll this
        // causes runs layoutCards, which builds the rows around the card reached.
        if (now != nullptr && grid_->isAncestorOf(now))
            scroll_->ensureWidgetVisible(now, 0, 8);
    });
    // A child of the scroll area, not of the grid, so it stays in its corner while the cards
    // scroll. It is seen with the grid page alone; a first load without cards has the loading
    // page's larger spinner.
    cornerIndicator_ = new widgets::ActivitySpinner(16, scroll_);
    content_->addWidget(loadingState_);
    content_->addWidget(emptyState_);
    content_->addWidget(scroll_);
    outer->addWidget(content_, 1);

    // While a resource downloads: what happens and how to stop it.
    downloadBar_ = new QWidget(this);
    auto* downloadLayout = new QHBoxLayout(downloadBar_);
    downloadLayout->setContentsMargins(0, 10, 0, 0);
    downloadLayout->setSpacing(8);
    auto* downloadText =
        text(widgets::Typography::controlLabel(), Palette::textSecondary(), downloadBar_);
    downloadLayout->addWidget(downloadText, 1);
    cancelDownload_ = new QPushButton(downloadBar_);
    cancelDownload_->setObjectName(QStringLiteral("workspace.device.library.cancelDownload"));
    cancelDownload_->setCursor(Qt::PointingHandCursor);
    cancelDownload_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 6px; padding: 4px 12px; }"
                       "QPushButton:hover { border-color: %2; }")
            .arg(Palette::control().name(), Palette::textPrimary().name(),
                 Palette::separator().name()));
    downloadLayout->addWidget(cancelDownload_);
    downloadBar_->hide();
    outer->addWidget(downloadBar_);
    // The button stops the installations as a whole, not the one of a single card.
    connect(cancelDownload_, &QPushButton::clicked, this,
            [this] { model_.cancelResourceInstallations(); });

    widgets::Localization::shared().track(this, [this, downloadText] {
        downloadText->setText(widgets::localized("workspace.device.library.downloading"));
        cancelDownload_->setText(widgets::localized("workspace.device.library.cancelDownload"));
        cancelDownload_->setAccessibleName(cancelDownload_->text());
    });

    widgets::Localization::shared().track(this, [this, filters, description, loadingText,
                                                 emptyText] {
        // The groups a reader passes through on the way to the cards are named.
        filters->setAccessibleName(
            widgets::localized("workspace.device.library.filtersAccessibilityLabel"));
        categoryPicker_->setAccessibleName(
            widgets::localized("workspace.device.library.categoryAccessibilityLabel"));
        familyPicker_->setAccessibleName(
            widgets::localized("workspace.device.library.familyAccessibilityLabel"));
        const QString results =
            widgets::localized("workspace.device.library.resultsAccessibilityLabel");
        for (QWidget* part :
             {static_cast<QWidget*>(content_), static_cast<QWidget*>(scroll_), scroll_->viewport(),
              grid_, static_cast<QWidget*>(scroll_->verticalScrollBar()),
              scroll_->verticalScrollBar()->parentWidget()})
            part->setAccessibleName(results);
        loadingState_->setAccessibleName(widgets::localized("workspace.device.library.loading"));
        emptyState_->setAccessibleName(widgets::localized("workspace.device.library.emptyTitle"));
        description->setText(widgets::localized("workspace.device.library.description"));
        loadingText->setText(widgets::localized("workspace.device.library.loading"));
        cancelLoading_->setText(widgets::localized("workspace.device.library.cancelLoading"));
        cancelLoading_->setAccessibleName(cancelLoading_->text());
        emptyText->setText(widgets::localized("workspace.device.library.emptyTitle"));
        // The choices hold translated titles, so they are set again before refresh, which reaches
        // the device cards and renews their texts.
        refreshFilters();
        refresh();
    });

    connect(search_, &WorkspaceSearchField::textChanged, this,
            &WorkspaceDeviceLibraryPanel::setQuery);
    // The search also matches the titles shown in the interface language, so a search runs
    // again in a new language.
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            [this] {
                // A query of blanks alone counts as no search, so a new language does not load for
                // it.
                if (!query_.trimmed().isEmpty())
                    loadVisibleCatalog(false);
            });
    connect(categoryPicker_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // These ids are the ones refreshFilters gives the picker; an id other than
                // "composition" selects the devices.
                setCategory(id == QLatin1String("composition")
                                ? WorkspaceDeviceLibraryCategory::composition
                                : WorkspaceDeviceLibraryCategory::device);
            });
    connect(familyPicker_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // Turns the picker's id back into the optional family; refreshFilters does the
                // reverse.
                setFamily(id == kAllFamilies ? std::nullopt
                                             : std::optional<std::string>(id.toStdString()));
            });
    connect(cancelLoading_, &QPushButton::clicked, this, [this] { model_.cancelCatalogLoading(); });
    connect(&model_, &WorkspaceDeviceModel::changed, this, [this] {
        // Runs before refresh because it may drop a family that is gone and start a new load;
        // refresh then shows the state after that.
        familiesChanged();
        refresh();
    });
}

WorkspaceDeviceLibraryPanel::~WorkspaceDeviceLibraryPanel() = default;

// The category counts only while adding. Replacing lists devices whatever the category is, and the
// category is kept, so a return to adding shows compositions again if they were chosen before.
bool WorkspaceDeviceLibraryPanel::showsCompositions() const {
    return intent_ == WorkspaceDeviceLibraryIntent::add &&
           category_ == WorkspaceDeviceLibraryCategory::composition;
}

bool WorkspaceDeviceLibraryPanel::visibleCatalogIsEmpty() const {
    return showsCompositions() ? model_.compositionResources().empty() : model_.resources().empty();
}

// Guards the device cards. Nothing can be chosen while a change runs; replacing needs a valid
// selected instance, and adding needs a free place below the maximum. Replacing does not ask about
// capacity, as it puts one device in the place of another.
bool WorkspaceDeviceLibraryPanel::canChooseResource() const {
    if (model_.isMutating())
        return false;
    if (intent_ == WorkspaceDeviceLibraryIntent::replace)
        return model_.validSelectedInstanceID().has_value();
    return model_.canonicalDevices().size() <
           scene::SceneProjectCapacityPolicy::kMaximumDeviceInstances;
}

std::optional<double> WorkspaceDeviceLibraryPanel::progressFraction(std::int64_t received,
                                                                    std::int64_t total) {
    // Without a known total the bar stays empty, and a division by zero is avoided.
    if (total <= 0)
        return 0.0;
    // The casts come before the division, as whole numbers would give 0 until the end: 512 of 2048
    // bytes is 0.25. More bytes than announced still give 1.
    return std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
}

// No entry means that the resource is not being installed, and the card then shows its action
// instead of a bar.
std::optional<double> WorkspaceDeviceLibraryPanel::progress(const std::string& resourceID) const {
    const auto& entries = model_.resourceInstallationProgress();
    const auto found = entries.find(resourceID);
    if (found == entries.end())
        return std::nullopt;
    return progressFraction(found->second.receivedByteCount, found->second.totalByteCount);
}

// The loading page is for an empty list only. When a new search runs over cards already listed,
// they stay in view and the corner indicator alone tells of the load.
WorkspaceDeviceLibraryPanel::ContentState WorkspaceDeviceLibraryPanel::contentState() const {
    if (model_.isLoadingCatalog() && visibleCatalogIsEmpty())
        return ContentState::loading;
    if (visibleCatalogIsEmpty())
        return ContentState::empty;
    return ContentState::grid;
}

// The family narrows devices, not compositions. Typing in the search asks for a debounced load;
// the other callers load at once.
void WorkspaceDeviceLibraryPanel::loadVisibleCatalog(bool debounced) {
    const std::string query = query_.toStdString();
    if (showsCompositions())
        model_.loadCompositions(query, debounced);
    else
        model_.loadCatalog(query, family_, debounced);
}

// Cards that stay are not rebuilt: refresh reaches updateCard, which hands them the new intent.
void WorkspaceDeviceLibraryPanel::setIntent(WorkspaceDeviceLibraryIntent intent) {
    if (intent_ == intent)
        return;
    intent_ = intent;
    refreshFilters();
    refresh();
}

void WorkspaceDeviceLibraryPanel::setQuery(const QString& query) {
    if (query_ == query)
        return;
    // Stored before the field is set, so that a textChanged sent by setText comes back to a query
    // that is already equal and ends at the check above.
    query_ = query;
    if (search_->text() != query)
        search_->setText(query);
    loadVisibleCatalog(true);
}

// With compositions on show the family is stored but nothing is loaded, because their load takes
// no family.
void WorkspaceDeviceLibraryPanel::setFamily(std::optional<std::string> family) {
    if (family_ == family)
        return;
    family_ = std::move(family);
    refreshFilters();
    if (!showsCompositions())
        model_.loadCatalog(query_.toStdString(), family_, false);
}

// The search text is carried over to the other category, while the family is not.
void WorkspaceDeviceLibraryPanel::setCategory(WorkspaceDeviceLibraryCategory category) {
    if (category_ == category)
        return;
    category_ = category;
    // Dropping the family loads nothing of its own: the load below already lists without one.
    family_.reset();
    refreshFilters();
    loadVisibleCatalog(false);
    // Shows at once what the model already holds for the new category, without waiting for its
    // next change.
    refresh();
}

// Runs on each change of the model, so it returns early while the list of families is the same.
void WorkspaceDeviceLibraryPanel::familiesChanged() {
    if (shownFamilies_ == model_.catalogFamilies())
        return;
    // Taken over before setFamily, whose load may make the model report a change again; the nested
    // call then finds equal lists and returns.
    shownFamilies_ = model_.catalogFamilies();
    // A chosen family that the catalog no longer has would leave a filter without a choice to show
    // it. With "tablet" chosen and a new list of "phone" and "watch", the filter falls back to all
    // families.
    if (family_ &&
        std::find(shownFamilies_.begin(), shownFamilies_.end(), *family_) == shownFamilies_.end())
        setFamily(std::nullopt);
    refreshFilters();
}

// Brings title, pickers and their visibility in line with the intent, category and family. It
// stores nothing itself: if setting a selection makes a picker report it, the setters find their
// value unchanged and return.
void WorkspaceDeviceLibraryPanel::refreshFilters() {
    title_->setText(widgets::localized(intent_ == WorkspaceDeviceLibraryIntent::add
                                           ? "workspace.device.library.addTitle"
                                           : "workspace.device.library.replaceTitle"));
    // The panel and its header are named by the title, in the language and for the intent shown.
    setAccessibleName(title_->text());
    if (header_ != nullptr)
        header_->setAccessibleName(title_->text());
    // Choices come before the selection in both pickers, since the selection names one of them.
    categoryPicker_->setChoices(
        {{QStringLiteral("device"), widgets::localized("workspace.device.library.devices"), {}},
         {QStringLiteral("composition"),
          widgets::localized("workspace.device.library.compositions"),
          {}}});
    categoryPicker_->setSelection(category_ == WorkspaceDeviceLibraryCategory::device
                                      ? QStringLiteral("device")
                                      : QStringLiteral("composition"));
    categoryPicker_->setVisible(intent_ == WorkspaceDeviceLibraryIntent::add);
    std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> families{
        {kAllFamilies, widgets::localized("workspace.device.library.all"), {}}};
    for (const auto& family : model_.catalogFamilies())
        families.push_back(
            {QString::fromStdString(family), widgets::localizedDeviceFamily(family), {}});
    // Set only when an id or a title differs, so a change that concerns other things leaves the
    // family picker as it is.
    if (familyPicker_->choices() != families)
        familyPicker_->setChoices(std::move(families));
    familyPicker_->setSelection(family_ ? QString::fromStdString(*family_) : kAllFamilies);
    familyPicker_->setVisible(!showsCompositions());
}

// The one way from the model's state to the screen: page, corner indicator, download bar, then
// cards. It may be called at any time and starts no load.
void WorkspaceDeviceLibraryPanel::refresh() {
    switch (contentState()) {
        case ContentState::loading:
            content_->setCurrentWidget(loadingState_);
            break;
        case ContentState::empty:
            content_->setCurrentWidget(emptyState_);
            break;
        case ContentState::grid:
            content_->setCurrentWidget(scroll_);
            break;
    }
    cornerIndicator_->setVisible(model_.isLoadingCatalog());
    // resizeEvent places the indicator with the same distance of 24 from the right edge; keep the
    // two alike.
    cornerIndicator_->move(scroll_->width() - cornerIndicator_->width() - 12 - 12, 12);
    downloadBar_->setVisible(!model_.resourceInstallationProgress().empty());
    refreshGrid();
}

std::size_t WorkspaceDeviceLibraryPanel::listedCount() const {
    return showsCompositions() ? model_.compositionResources().size() : model_.resources().size();
}

// Returns the card for an index of the list on show, building it if needed; the index must be
// below listedCount. Cards are found by id, so ids have to be unique within a list: two entries
// with one id would share a single card, which would end up in the later place.
QWidget* WorkspaceDeviceLibraryPanel::makeCard(std::size_t index) {
    if (showsCompositions()) {
        const auto& resource = model_.compositionResources()[index];
        // Looking up a new id puts a null pointer into the map, and the reference lets the new
        // card be stored straight into that entry.
        WorkspaceCompositionResourceCard*& card = compositionCards_[resource.id];
        if (card == nullptr) {
            card = new WorkspaceCompositionResourceCard(resource, model_.thumbnailLoader(), grid_);
            // The click handler keeps a copy of the id, because the record belongs to the model's
            // list and may be gone after a reload. The id is looked up again on the click.
            const std::string id = resource.id;
            connect(card, &QAbstractButton::clicked, this, [this, id] { apply(id); });
        }
        return card;
    }
    const auto& resource = model_.resources()[index];
    WorkspaceDeviceResourceCard*& card = deviceCards_[resource.id];
    if (card == nullptr) {
        card = new WorkspaceDeviceResourceCard(resource, model_.thumbnailLoader(), intent_, grid_);
        const std::string id = resource.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { choose(id); });
    }
    return card;
}

// The index must belong to the list the card was made from. A composition is disabled by a running
// change alone, while a device also depends on capacity or selection.
void WorkspaceDeviceLibraryPanel::updateCard(QWidget* widget, std::size_t index) const {
    if (auto* composition = qobject_cast<WorkspaceCompositionResourceCard*>(widget)) {
        composition->setEnabled(!model_.isMutating());
        composition->setProgress(progress(model_.compositionResources()[index].id));
    } else if (auto* device = qobject_cast<WorkspaceDeviceResourceCard*>(widget)) {
        device->setIntent(intent_);
        device->setEnabled(canChooseResource());
        device->setProgress(progress(model_.resources()[index].id));
    }
}

void WorkspaceDeviceLibraryPanel::refreshGrid() {
    // A card whose resource changed (or left the list) is built afresh when it shows again.
    const auto dropChanged = [](auto& cards, const auto& resources) {
        for (auto entry = cards.begin(); entry != cards.end();) {
            const auto found =
                std::find_if(resources.begin(), resources.end(),
                             [&](const auto& resource) { return resource.id == entry->first; });
            // The comparison is with the copy the card was built from, so a changed name or
            // picture under the same id also replaces the card.
            if (found == resources.end() || *found != entry->second->resource()) {
                // Hidden at once, but deleted later: the change may come from a click on this very
                // card, whose handler must be able to return first.
                entry->second->hide();
                entry->second->deleteLater();
                entry = cards.erase(entry);
            } else {
                ++entry;
            }
        }
    };
    dropChanged(deviceCards_, model_.resources());
    dropChanged(compositionCards_, model_.compositionResources());
    // Has to follow directly, as shownCards_ still lists the dropped cards until layoutCards
    // replaces it.
    layoutCards();
}

// Places the cards for the current width and scroll position, builds those that are missing and
// releases the rest. A viewport 300 wide leaves 284 after the insets; that gives two columns of
// 138 with a gap of 8, starting at 8. Outside the grid state the count is 0 and every card is
// released.
void WorkspaceDeviceLibraryPanel::layoutCards() {
    const std::size_t count = contentState() == ContentState::grid ? listedCount() : 0;
    const int available = std::max(kMinimumColumnWidth, scroll_->viewport()->width() - 16);
    // A row has one gap fewer than columns, so one gap is added to the width before dividing: (284
    // + 8) / 134 gives 2.
    const int columns = std::max(1, (available + 8) / (kMinimumColumnWidth + 8));
    const int columnWidth = std::clamp((available - (columns - 1) * 8) / columns,
                                       kMinimumColumnWidth, kMaximumColumnWidth);
    const int rowHeight = WorkspaceDeviceLibraryCardSurface::uniformHeight();
    // Rounded up, so that a last row that is not full counts: 7 cards in 2 columns take 4 rows.
    const int rows = static_cast<int>((count + static_cast<std::size_t>(columns) - 1) /
                                      static_cast<std::size_t>(columns));
    // Covers the whole list, built or not, so the scroll bar has its true range: 4 rows of 200
    // give 16 + 800 + 24 = 840. It comes before the scroll position is read, because a shorter
    // grid may move the scroll bar.
    grid_->setFixedHeight(rows == 0 ? 0 : 16 + rows * rowHeight + (rows - 1) * 8);
    const int rowWidth = columns * columnWidth + (columns - 1) * 8;
    // Centres the row when the columns have reached their maximum width, and never goes below the
    // inset of 8.
    const int left = std::max(8, (grid_->width() - rowWidth) / 2);

    // The rows in view, with one more on either side so that a scroll step finds them built.
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + scroll_->viewport()->height();
    const int pitch = rowHeight + 8;
    // With rows of 200 the pitch is 208. Scrolled to 500 in a viewport 300 high, rows 2 and 3 are
    // in view and rows 1 to 4 are built. At the top the result would be -1 and is held at 0; for
    // an empty list the last row is -1 and the loop below does not run.
    const int firstRow = std::max(0, (top - 8) / pitch - 1);
    const int lastRow = std::min(rows - 1, (bottom - 8) / pitch + 1);

    // The first and the last row are always built, so that Tab and Shift+Tab find a card to
    // enter the grid by wherever it is scrolled.
    std::vector<int> builtRows;
    // Added only when the range does not already hold it, and in ascending order, so no row is
    // built twice and the cards are collected in reading order.
    if (rows > 0 && firstRow > 0)
        builtRows.push_back(0);
    for (int row = firstRow; row <= lastRow; ++row)
        builtRows.push_back(row);
    if (rows > 0 && lastRow < rows - 1)
        builtRows.push_back(rows - 1);

    std::vector<QWidget*> shown;
    for (const int row : builtRows) {
        for (int column = 0; column < columns; ++column) {
            const std::size_t index = static_cast<std::size_t>(row * columns + column);
            // The last row may be short: with 7 cards in 2 columns, index 7 ends it.
            if (index >= count)
                break;
            QWidget* card = makeCard(index);
            card->setGeometry(left + column * (columnWidth + 8), 8 + row * pitch, columnWidth,
                              rowHeight);
            // Has to come after setGeometry, since a device card cuts its detail line to the width
            // it has now.
            updateCard(card, index);
            card->show();
            shown.push_back(card);
        }
    }
    // Cards that left the view go; they are built again when their row returns.
    const auto release = [&shown](auto& cards) {
        for (auto entry = cards.begin(); entry != cards.end();) {
            if (std::find(shown.begin(), shown.end(), entry->second) == shown.end()) {
                entry->second->hide();
                entry->second->deleteLater();
                entry = cards.erase(entry);
            } else {
                ++entry;
            }
        }
    };
    release(deviceCards_);
    release(compositionCards_);
    // Cards built as the grid fills or scrolls take their place in the Tab order, in reading order.
    if (shown != shownCards_)
        widgets::orderTabChain(*grid_);
    shownCards_ = std::move(shown);
}

// Gives the cards built at present, in reading order, not one for each listed resource.
std::vector<WorkspaceDeviceResourceCard*> WorkspaceDeviceLibraryPanel::deviceCards() const {
    std::vector<WorkspaceDeviceResourceCard*> cards;
    for (QWidget* card : shownCards_)
        if (auto* device = qobject_cast<WorkspaceDeviceResourceCard*>(card))
            cards.push_back(device);
    return cards;
}

std::vector<WorkspaceCompositionResourceCard*> WorkspaceDeviceLibraryPanel::compositionCards()
    const {
    std::vector<WorkspaceCompositionResourceCard*> cards;
    for (QWidget* card : shownCards_)
        if (auto* composition = qobject_cast<WorkspaceCompositionResourceCard*>(card))
            cards.push_back(composition);
    return cards;
}

// Both checks are made again at the click, since the list or the model's state may have changed
// after the card was last updated. A resource that is gone is ignored.
void WorkspaceDeviceLibraryPanel::choose(const std::string& resourceID) {
    const auto& resources = model_.resources();
    const auto found = std::find_if(resources.begin(), resources.end(), [&](const auto& resource) {
        return resource.id == resourceID;
    });
    if (found == resources.end() || !canChooseResource())
        return;
    // The model may finish after the panel has been destroyed; the guarded pointer is null then
    // and nothing is emitted. A failure emits nothing either.
    QPointer<WorkspaceDeviceLibraryPanel> self(this);
    const auto completion = [self](bool succeeded) {
        if (self && succeeded)
            Q_EMIT self->selectionMade();
    };
    if (intent_ == WorkspaceDeviceLibraryIntent::replace)
        model_.replaceSelected(*found, completion);
    else
        model_.add(*found, completion);
}

// Held back by a running change only, as in updateCard; neither capacity nor selection is asked
// here.
void WorkspaceDeviceLibraryPanel::apply(const std::string& compositionID) {
    const auto& resources = model_.compositionResources();
    const auto found = std::find_if(resources.begin(), resources.end(), [&](const auto& resource) {
        return resource.id == compositionID;
    });
    if (found == resources.end() || model_.isMutating())
        return;
    QPointer<WorkspaceDeviceLibraryPanel> self(this);
    model_.applyComposition(*found, [self](bool succeeded) {
        if (self && succeeded)
            Q_EMIT self->selectionMade();
    });
}

// The flag ties one load to one showing: a further show event before the panel is hidden does not
// load again.
void WorkspaceDeviceLibraryPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!loadedOnShow_) {
        loadedOnShow_ = true;
        loadVisibleCatalog(false);
    }
}

// Clearing the flag makes the next showing load anew, with the search and filters as they were
// left. Installations are not cancelled here.
void WorkspaceDeviceLibraryPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loadedOnShow_)
        model_.cancelCatalogLoading();
    loadedOnShow_ = false;
}

void WorkspaceDeviceLibraryPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half of the 0.5-wide pen, so the outline is not clipped at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
    painter.fillPath(shape, withOpacity(Palette::control(), 0.22));
    painter.setPen(QPen(withOpacity(Palette::separator(), 0.56), 0.5));
    painter.drawPath(shape);
}

// Escape ends here and does not travel on to the parent widgets, so the owner must act on
// exitRequested. Other keys take the usual way.
void WorkspaceDeviceLibraryPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT exitRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A new width can change the number of columns, and with it which rows are in view.
void WorkspaceDeviceLibraryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
    cornerIndicator_->move(scroll_->width() - cornerIndicator_->width() - 24, 12);
}

}  // namespace mirel::workspace

/*
 * Builds the device library page from the catalog model and the selected filter. Each refresh
 * starts from cleared content: it lays out the pills, then either stops at a loading, failure or
 * no-match state or goes on to the card grid. Choosing a pill stores the filter and refreshes, so
 * widgets are rebuilt rather than updated. The first show asks an idle catalog to load. Card
 * clicks are passed to the actions of the page environment.
 */
#include "Mirel/Dashboard/Views/DashboardDeviceLibraryView.h"

#include <initializer_list>
#include <string>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using CatalogKind = DashboardDeviceCatalogModel::Phase::Kind;

// Whether `family` is one of `names`, ignoring letter case. Each kind filter lists the family
// names catalogs have used: the shipped catalog's plain names ("Phone", "Tablet", "Laptop",
// "Watch") and the product-line names older or downloaded catalogs carry ("iPhone", "iPad",
// "macBook", "appleWatch").
bool isFamily(const std::string& family, std::initializer_list<std::string_view> names) {
    // Whole names are compared, unlike a substring search: "IPHONE" matches "iPhone", but "iPhone
    // Pro" does not.
    const QString folded = QString::fromStdString(family);
    for (std::string_view name : names) {
        if (folded.compare(QLatin1String(name.data(), static_cast<qsizetype>(name.size())),
                           Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The brand filters compare the manufacturer exactly, letter case included, while the kind filters
// go through isFamily. A device can therefore pass several filters: an Apple tablet is kept by
// all, apple and tablets.
bool keeps(DashboardDeviceFilter filter, const catalog::DeviceResourceSummary& device) {
    switch (filter) {
        case DashboardDeviceFilter::all:
            return true;
        case DashboardDeviceFilter::apple:
            return device.manufacturer == "Apple";
        case DashboardDeviceFilter::samsung:
            return device.manufacturer == "Samsung";
        case DashboardDeviceFilter::google:
            return device.manufacturer == "Google";
        case DashboardDeviceFilter::phones:
            // Devices whose family is "unknown" are listed among the phones, so they stay
            // reachable from a kind filter.
            return isFamily(device.family, {"Phone", "iPhone", "unknown"});
        case DashboardDeviceFilter::tablets:
            return isFamily(device.family, {"Tablet", "iPad"});
        case DashboardDeviceFilter::computers:
            return isFamily(device.family, {"Laptop", "macBook", "iMac", "display"});
        case DashboardDeviceFilter::wearables:
            return isFamily(device.family, {"Watch", "appleWatch"});
        case DashboardDeviceFilter::compositions:
            // Compositions are not devices. This filter empties the device list, and refresh adds
            // the compositions separately through showsCompositions.
            return false;
    }
    return false;
}

}  // namespace

std::string_view toString(DashboardDeviceFilter filter) {
    // Indexed by the enumerator's value, so the names must stay in the order of the enum:
    // wearables is 7 and gives "wearables". Inserting a filter in one place without the other
    // would shift the names after it. The names also form the pills' string keys and object names.
    static constexpr std::array<std::string_view, 9> kNames{
        "all",     "apple",     "samsung",   "google",      "phones",
        "tablets", "computers", "wearables", "compositions"};
    return kNames[static_cast<std::size_t>(filter)];
}

std::vector<catalog::DeviceResourceSummary> filteredDevices(
    DashboardDeviceFilter filter, const std::vector<catalog::DeviceResourceSummary>& devices) {
    std::vector<catalog::DeviceResourceSummary> kept;
    for (const catalog::DeviceResourceSummary& device : devices) {
        if (keeps(filter, device)) {
            // Copies the record, so the result does not depend on the catalog's vector staying
            // unchanged.
            kept.push_back(device);
        }
    }
    return kept;
}

bool showsCompositions(DashboardDeviceFilter filter) {
    return filter == DashboardDeviceFilter::all || filter == DashboardDeviceFilter::compositions;
}

DashboardDeviceLibraryView::DashboardDeviceLibraryView(const DashboardPageEnvironment& environment,
                                                       QWidget* parent)
    : DashboardPage(environment, parent) {
    setObjectName(QStringLiteral("dashboard.devices"));
}

void DashboardDeviceLibraryView::showEvent(QShowEvent* event) {
    DashboardPage::showEvent(event);
    // The first visit loads the catalog; later visits show what is loaded.
    QTimer::singleShot(0, this, [this] {
        // The phase is read when the timer fires, after the show event has been handled, so a load
        // begun in between is not started twice. Passing this as the context drops the call if the
        // page is destroyed first.
        if (environment_.catalog != nullptr &&
            environment_.catalog->phase().kind == CatalogKind::idle) {
            environment_.catalog->reload();
        }
    });
}

void DashboardDeviceLibraryView::setSelectedFilter(DashboardDeviceFilter filter) {
    // Stored before refreshing, because refresh reads it for the pills, the device list and the
    // section title. Choosing the current filter again still rebuilds the page.
    selectedFilter_ = filter;
    refresh();
}

void DashboardDeviceLibraryView::refresh() {
    clearContent();
    DashboardDeviceCatalogModel* catalog = environment_.catalog;
    // Without a catalog the page stays empty, with no filter bar either.
    if (catalog == nullptr) {
        return;
    }
    // The filter bar.
    auto* bar = new QScrollArea(this);
    bar->setFrameShape(QFrame::NoFrame);
    bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setFixedHeight(36);
    // Lets the strip of pills fill the bar's width; with both scroll bars off, the 36 pixel height
    // holds the 32 pixel pills plus the 2 pixel margins above and below.
    bar->setWidgetResizable(true);
    bar->setFocusPolicy(Qt::NoFocus);  // Tab goes from pill to pill

    auto* pills = new QWidget(bar);
    // The strip of filters a reader passes through on the way to the pills is named.
    const QString filters = localized("dashboard.filtersAccessibilityLabel");
    for (QWidget* part : {static_cast<QWidget*>(bar), bar->viewport(), pills})
        part->setAccessibleName(filters);
    auto* pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 2, 0, 2);
    pillRow->setSpacing(8);
    for (DashboardDeviceFilter filter : kDashboardDeviceFilters) {
        // A pill's selected state is fixed at construction, so the highlight moves by building new
        // pills and not by toggling the old ones.
        auto* pill = new DashboardFilterPill(
            localized("dashboard.devices.filter." + std::string(toString(filter))),
            filter == selectedFilter_, pills);
        // data() carries no length, which works because toString returns views of whole,
        // null-terminated literals.
        pill->setObjectName(QStringLiteral("dashboard.devices.filter.") +
                            QString::fromUtf8(toString(filter).data()));
        connect(pill, &DashboardFilterPill::clicked, this,
                [this, filter] { setSelectedFilter(filter); });
        pillRow->addWidget(pill);
    }
    // Takes up the spare width, so the pills keep their own size at the leading edge.
    pillRow->addStretch(1);
    bar->setWidget(pills);
    column()->addWidget(bar);

    const CatalogKind kind = catalog->phase().kind;
    // Looks at the whole catalog, not at the filtered list. The loading and failure states below
    // therefore replace the grid just when there is nothing to show: a reload over 20 loaded
    // devices keeps the cards on screen, and a filter that matches nothing ends in the no-match
    // state instead.
    const bool catalogIsEmpty = catalog->devices().empty() && catalog->compositions().empty();
    if (catalogIsEmpty && (kind == CatalogKind::idle || kind == CatalogKind::loading)) {
        column()->addWidget(new DashboardCenteredLoadingState(this));
        return;
    }
    if (catalogIsEmpty && kind == CatalogKind::failed) {
        // The retry action captures the catalog pointer itself, so the catalog must outlive this
        // widget.
        column()->addWidget(new DashboardCompactState(
            "exclamationmark.triangle", "dashboard.devices.unavailable",
            "dashboard.devices.unavailableDetail", false, [catalog] { catalog->reload(); }, this));
        column()->addStretch(1);
        return;
    }
    // Unlike the states above this one does not return: the notice sits over whatever the rest of
    // the method adds, be it the grid or the no-match state.
    if (catalog->isServiceUnavailable()) {
        // The shipped devices stand in for the service's: say why the downloadable ones are
        // missing.
        auto* offline = new DashboardCompactState(
            "exclamationmark.triangle", "dashboard.devices.serviceUnavailable",
            "dashboard.devices.serviceUnavailableDetail", false, [catalog] { catalog->reload(); },
            this);
        offline->setObjectName(QStringLiteral("dashboard.devices.serviceUnavailable"));
        column()->addWidget(offline);
    }
    // Filtering comes first and featured then orders what is left, so featured models lead within
    // each filter too.
    const auto devices =
        DashboardDevicePresentation::featured(filteredDevices(selectedFilter_, catalog->devices()));
    const bool compositions = showsCompositions(selectedFilter_);
    // Compositions count as a match just where the filter shows them. With no devices and 3
    // compositions, "all" goes on to the grid, while "phones" stops here.
    if (devices.empty() && (!compositions || catalog->compositions().empty())) {
        column()->addWidget(new DashboardLargeState(
            "magnifyingglass", localized("dashboard.devices.noMatch"),
            localized("dashboard.devices.noMatchDetail"),
            DashboardLargeState::Button{localized("dashboard.devices.viewAll"),
                                        [this] { setSelectedFilter(DashboardDeviceFilter::all); }},
            std::nullopt, this));
        return;
    }
    auto* section = new QWidget(this);
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(12);
    auto* title = new QLabel(selectedFilter_ == DashboardDeviceFilter::compositions
                                 ? localized("dashboard.devices.compositions")
                                 : localized("dashboard.devices.all"),
                             section);
    title->setFont(widgets::DashboardTypography::sectionTitle());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    title->setPalette(palette);
    sectionColumn->addWidget(title);
    // The grid is handed to the cards as their parent, so it has to exist before the loops below
    // run.
    auto* grid = new DashboardResponsiveGrid(section);
    grid->setObjectName(QStringLiteral("dashboard.devices.grid"));
    // The section and its grid are named by the section's title.
    section->setAccessibleName(title->text());
    grid->setAccessibleName(title->text());
    const DashboardCardContext context = environment_.cardContext();
    const auto& actions = environment_.actions;
    for (const DashboardDevicePresentation& presentation : devices) {
        // The click handler holds its own copies of the action and the device. The presentations
        // are local to this method and gone by the time a card is clicked, so capturing by
        // reference would dangle.
        grid->addItem(DashboardCards::device(
            presentation, context,
            [select = actions.selectDevice, device = presentation.device] {
                // An action that was never set makes the click do nothing.
                if (select) {
                    select(device);
                }
            },
            grid));
    }
    if (compositions) {
        // Compositions follow all device cards, in catalog order, and the featured ordering does
        // not touch them.
        for (const catalog::DeviceSceneResourceSummary& composition : catalog->compositions()) {
            grid->addItem(DashboardCards::composition(
                composition, context,
                [select = actions.selectComposition, composition] {
                    if (select) {
                        select(composition);
                    }
                },
                grid));
        }
    }
    sectionColumn->addWidget(grid);
    column()->addWidget(section);
    // Pushes the section to the top when the cards do not fill the page.
    column()->addStretch(1);
}

}  // namespace mirel::dashboard

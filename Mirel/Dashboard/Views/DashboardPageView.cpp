/*
 * Hosts one dashboard page at a time in a scroll area and keeps it in step with the models, the
 * destination and the search query. A new destination, or a query that switches the results on or
 * off, goes through `rebuild`, which makes a new frame and page. Other model changes are gathered
 * by `queueRefresh` and end in `refresh`, which keeps the page and refills it.
 * `pageShowsResults_`, `shownPhase_` and `shownDestination_` record what is on the screen, so
 * later changes can be compared with it. Before the first `rebuild` there is no page, and
 * `refresh` does nothing.
 */
#include "Mirel/Dashboard/Views/DashboardPageView.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardDeviceLibraryView.h"
#include "Mirel/Dashboard/Views/DashboardHomeView.h"
#include "Mirel/Dashboard/Views/DashboardProjectLibraryView.h"
#include "Mirel/Dashboard/Views/DashboardSearchResultsView.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Dashboard/Views/DashboardTemplateLibraryView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {

// The model's phase as a page shows it: only an empty list of recent projects or templates
// shows it (loading, failed or empty states).
std::optional<int> phaseAsPagesShowIt(const DashboardViewModel& model) {
    // With both lists filled, every phase maps to the same empty value, so a reload that goes from
    // loaded to loading and back compares equal and causes no refresh.
    if (!model.recentProjects().empty() && !model.templates().empty()) {
        return std::nullopt;
    }
    const DashboardViewModel::Phase phase = model.phase();
    // The added 1 keeps a failure whose code is 0 apart from "no failure".
    const int failure = phase.kind == DashboardViewModel::Phase::Kind::failed
                            ? static_cast<int>(phase.failureCode) + 1
                            : 0;
    // Packs both parts into one comparable number: kind 2 with failure code 4 gives 2 * 1000 + 5 =
    // 2005. A second failure with another code therefore counts as a change.
    return static_cast<int>(phase.kind) * 1000 + failure;
}

}  // namespace

// The page base class stores a reference to the environment it is given, so pages are built from
// the member `environment_`, which stays in place while they are shown, and not from the
// parameter.
DashboardPageView::DashboardPageView(DashboardPageEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboard.page.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The frame follows the viewport's width, and the horizontal bar is off, so pages have to fit
    // that width; only their height scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widgets::applyScrollBarLook(*scroll_, widgets::Appearance::light);
    outer->addWidget(scroll_);

    DashboardViewModel& model = environment_.model;
    // The phase goes through a filter before it queues a refresh; the list and warning signals
    // below queue one directly.
    connect(&model, &DashboardViewModel::phaseChanged, this, &DashboardPageView::phaseChanged);
    connect(&model, &DashboardViewModel::recentProjectsChanged, this,
            &DashboardPageView::queueRefresh);
    connect(&model, &DashboardViewModel::templatesChanged, this, &DashboardPageView::queueRefresh);
    connect(&model, &DashboardViewModel::warningsChanged, this, &DashboardPageView::queueRefresh);
    if (DashboardDeviceCatalogModel* catalog = environment_.catalog) {
        connect(catalog, &DashboardDeviceCatalogModel::phaseChanged, this,
                &DashboardPageView::queueRefresh);
        connect(catalog, &DashboardDeviceCatalogModel::devicesChanged, this,
                &DashboardPageView::queueRefresh);
        connect(catalog, &DashboardDeviceCatalogModel::compositionsChanged, this,
                &DashboardPageView::queueRefresh);
        connect(catalog, &DashboardDeviceCatalogModel::projectDevicesByIDChanged, this,
                &DashboardPageView::queueRefresh);
    }
    if (environment_.account != nullptr) {
        connect(environment_.account, &DashboardAccountPresenting::resourcesChanged, this,
                &DashboardPageView::queueRefresh);
    }
    // Texts are looked up when the intro and the page content are built, so a change of language
    // has to build them again.
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

// Also decides whether a query has any effect, through `showsResults`. For projects the answer
// changes with the model: when the last project goes, the search goes too, and the next `refresh`
// replaces a results page.
bool DashboardPageView::showsSearch() const {
    switch (destination_) {
        case DashboardDestination::home:
            return false;
        case DashboardDestination::projects:
            return !environment_.model.recentProjects().empty();
        case DashboardDestination::devices:
        case DashboardDestination::templates:
            return true;
    }
    return false;
}

QString DashboardPageView::searchPlaceholder() const {
    using widgets::localized;
    switch (destination_) {
        case DashboardDestination::devices: {
            std::size_t count = 0;
            // Without a catalog the placeholder counts 0 devices.
            if (const DashboardDeviceCatalogModel* catalog = environment_.catalog) {
                count = catalog->devices().size() + catalog->compositions().size();
            }
            return localized("dashboard.search.placeholder.devices",
                             {{"count", QString::number(count)}});
        }
        case DashboardDestination::templates:
            return localized("dashboard.search.placeholder.templates",
                             {{"count", QString::number(environment_.model.templates().size())}});
        // Home offers no search, but the function still has to return a text, so it shares the one
        // for projects.
        case DashboardDestination::home:
        case DashboardDestination::projects:
            break;
    }
    return localized("dashboard.search.placeholder.projects");
}

// The intro row: heading over description, then the page's action (Open Local Project on a
// listed project library without a query).
void DashboardPageView::updateIntro() {
    using widgets::localized;
    using widgets::Palette;
    if (intro_ != nullptr) {
        // Out of the page at once; deleted once any event from its button has been handled.
        intro_->hide();
        intro_->setParent(nullptr);
        intro_->deleteLater();
        intro_ = nullptr;
    }
    const bool hasProjects = !environment_.model.recentProjects().empty();
    // The old row is already gone at this point, so returning here leaves the page without an
    // intro and `intro_` null.
    if (frameLayout_ == nullptr || destination_ == DashboardDestination::home ||
        (destination_ == DashboardDestination::projects && !hasProjects)) {
        return;
    }
    const bool searching = showsResults();
    // The destination's string becomes part of the localization keys here and of the frame's
    // object name in `rebuild`, so changing what `toString` returns breaks those lookups.
    std::string page(toString(destination_));
    const QString heading = searching ? localized("dashboard.intro.searchResults")
                                      : localized("dashboard." + page + ".title");
    const QString description =
        localized("dashboard." + page + (searching ? ".searchSubtitle" : ".subtitle"));
    auto* intro = new QWidget();
    intro->setObjectName(QStringLiteral("dashboard.page.intro"));
    if (destination_ != DashboardDestination::templates) {
        intro->setMinimumHeight(65);
    }
    auto* row = new QHBoxLayout(intro);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    const auto label = [intro](const QString& text, const QFont& font, const QColor& colour) {
        auto* result = new QLabel(text, intro);
        result->setFont(font);
        result->setWordWrap(true);
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, colour);
        result->setPalette(palette);
        return result;
    };
    QLabel* title = label(heading, widgets::DashboardTypography::sectionTitle(),
                          Palette::dashboardTextPrimary());
    title->setObjectName(QStringLiteral("dashboard.page.intro.title"));
    title->setAccessibleName(heading);
    intro->setAccessibleName(heading);
    texts->addWidget(title);
    texts->addWidget(label(description, widgets::DashboardTypography::body(),
                           Palette::dashboardTextSecondary()));
    row->addLayout(texts, 1);
    if (destination_ == DashboardDestination::projects && !searching) {
        auto* open =
            new QPushButton(widgets::Icons::icon("folder", Palette::dashboardTextPrimary()),
                            localized("dashboard.projects.empty.open"), intro);
        open->setObjectName(QStringLiteral("dashboard.projects.open"));
        applyBorderedButtonStyle(*open);
        open->setFont(widgets::DashboardTypography::font(13));
        open->setIconSize(QSize(17, 17));
        open->setFixedHeight(40);
        connect(open, &QPushButton::clicked, this, [import = environment_.actions.importProject] {
            if (import) {
                import();
            }
        });
        row->addWidget(open, 0, Qt::AlignVCenter);
    }
    // Index 0 places the row above the page, which `rebuild` has already added. Inserting it also
    // gives the parentless widget to the frame, which deletes it along with the page.
    frameLayout_->insertWidget(0, intro);
    intro_ = intro;
}

// The one test for "results instead of the library". A query held while home is shown gives false
// here, but is kept and takes effect on a destination that has search.
bool DashboardPageView::showsResults() const {
    return !query_.isEmpty() && showsSearch();
}

void DashboardPageView::setDestination(DashboardDestination destination) {
    // `destination_` has a value before any page exists, so the check of `page_` lets the first
    // call build a page even when it asks for that same value.
    if (destination_ == destination && page_ != nullptr) {
        return;
    }
    destination_ = destination;
    rebuild();
}

void DashboardPageView::setSearchQuery(const QString& query) {
    // Surrounding spaces are dropped before the comparison, so typing a space after a word neither
    // rebuilds nor searches again.
    const QString trimmed = query.trimmed();
    if (query_ == trimmed) {
        return;
    }
    query_ = trimmed;
    // Going from an empty query to "a" swaps the library for a results page; going from "a" to
    // "ab" only hands the new text to the results page already there, which avoids building a new
    // frame for each keystroke.
    if (showsResults() != pageShowsResults_) {
        rebuild();
    } else if (auto* results = qobject_cast<DashboardSearchResultsView*>(page_)) {
        results->setQuery(query_);
    }
}

// Finds cards at any depth inside the current page. The pointers are good only until the next
// refresh or rebuild, which may delete the cards.
std::vector<DashboardCard*> DashboardPageView::cards() const {
    if (page_ == nullptr) {
        return {};
    }
    const QList<DashboardCard*> found = page_->findChildren<DashboardCard*>();
    return {found.begin(), found.end()};
}

void DashboardPageView::rebuild() {
    // Both records are taken before the page is built, so that `refresh` and `phaseChanged`
    // compare later states with the one this page was made for.
    pageShowsResults_ = showsResults();
    shownPhase_ = phaseAsPagesShowIt(environment_.model);
    DashboardPage* page = nullptr;
    if (pageShowsResults_) {
        auto* results = new DashboardSearchResultsView(environment_, destination_);
        // The query is set before the `refresh` below, so the first fill already knows it.
        results->setQuery(query_);
        page = results;
    } else {
        switch (destination_) {
            case DashboardDestination::home:
                page = new DashboardHomeView(environment_);
                break;
            case DashboardDestination::devices:
                page = new DashboardDeviceLibraryView(environment_);
                break;
            case DashboardDestination::templates:
                page = new DashboardTemplateLibraryView(environment_);
                break;
            case DashboardDestination::projects:
                page = new DashboardProjectLibraryView(environment_);
                break;
        }
    }
    // The frame has no parent until the scroll area takes it over further down.
    auto* frame = new QWidget();
    frame->setObjectName(QStringLiteral("dashboard.page.") +
                         QString::fromUtf8(toString(destination_).data()));
    auto* margins = new QVBoxLayout(frame);
    margins->setContentsMargins(40, 16, 40, 40);
    margins->setSpacing(24);
    margins->addWidget(page);
    // `page_` and `frameLayout_` must be set before `updateIntro`, which inserts its row into that
    // layout.
    page_ = page;
    frameLayout_ = margins;
    intro_ = nullptr;  // went with the previous frame
    updateIntro();
    // The page is filled before it enters the scroll area, so the previous one stays in place
    // until the new content is complete.
    page_->refresh();
    scroll_->setWidget(frame);  // deletes the previous page
    // Has to follow `setWidget`, because it also names the scroll area's current widget.
    nameForReader();
    scroll_->verticalScrollBar()->setValue(0);
    // Only a move between two destinations is animated. The first page, a switch between library
    // and results, and a rebuild while hidden appear at once.
    if (shownDestination_ && *shownDestination_ != destination_ && isVisible()) {
        presentTransition(frame);
    }
    shownDestination_ = destination_;
    Q_EMIT contentChanged();
}

// Fades the new page in while it rises 12 points to its resting place. One animated value from 0
// to 1 drives both the viewport's opacity and the frame's top margin.
void DashboardPageView::presentTransition(QWidget* frame) {
    constexpr int kRise = 12;
    // With reduced motion the fade still runs and only the rise is left out.
    const bool moves = !widgets::Motion::isReduced();
    // The fade is drawn on the scroll area's viewport, so each of its frames renders the part of
    // the page in sight: on the page itself, it rendered the whole page (every card of a long
    // list) on each frame of the fade.
    QWidget* viewport = scroll_->viewport();
    auto* effect = new QGraphicsOpacityEffect(viewport);
    effect->setOpacity(0);
    viewport->setGraphicsEffect(effect);
    // The viewport owns the effect and deletes it when another is set. The guarded pointer turns
    // null then, so handlers of an earlier transition cannot touch a dead effect or remove a newer
    // one.
    const QPointer<QGraphicsOpacityEffect> fading(effect);
    const auto endFade = [viewport, fading] {
        // Drawing through the effect costs every frame: it goes once the page has arrived (or
        // gone before that).
        if (fading && viewport->graphicsEffect() == fading) {
            viewport->setGraphicsEffect(nullptr);
        }
    };
    // The animation is a child of the frame, so if the frame is replaced midway, `finished` never
    // comes. Without this connection the viewport would stay half transparent for the next page.
    connect(frame, &QObject::destroyed, viewport, endFade);
    auto* layout = frame->layout();
    const QMargins resting = layout->contentsMargins();
    auto* progress = new DashboardAnimatedValue(DashboardAnimatedValue::kPageMilliseconds,
                                                QEasingCurve(QEasingCurve::InOutQuad), frame);
    progress->setKeepsMotionWhenReduced(true);
    connect(progress, &DashboardAnimatedValue::valueChanged, frame,
            [fading, layout, resting, moves](qreal value) {
                if (fading) {
                    fading->setOpacity(value);
                }
                if (moves) {
                    // The offset shrinks as the value grows: 0.25 gives 12 * 0.75 = 9, and 1 gives
                    // 0, which restores the resting margin exactly.
                    const int offset = static_cast<int>(std::lround(kRise * (1 - value)));
                    layout->setContentsMargins(resting.left(), resting.top() + offset,
                                               resting.right(), resting.bottom());
                }
            });
    connect(progress, &DashboardAnimatedValue::finished, frame, [endFade, progress] {
        endFade();
        // Deleted later, not at once, because this handler runs inside the object's own signal.
        progress->deleteLater();
    });
    // Sets the starting offset before the first value arrives; otherwise the page would be laid
    // out at rest and then jump down.
    if (moves) {
        layout->setContentsMargins(resting.left(), resting.top() + kRise, resting.right(),
                                   resting.bottom());
    }
    progress->animateTo(1);
}

// Skips phase changes that would leave the shown page as it is, sparing a full refill of its
// cards.
void DashboardPageView::phaseChanged() {
    if (phaseAsPagesShowIt(environment_.model) == shownPhase_) {
        return;
    }
    queueRefresh();
}

void DashboardPageView::queueRefresh() {
    // Changes arrive in bursts (a load publishes several lists): one refresh per turn.
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    // The timer is bound to this widget, so a queued refresh is dropped if the widget is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void DashboardPageView::refresh() {
    // Cleared before any work, so a change that arrives while the page is being refilled can queue
    // another refresh.
    refreshQueued_ = false;
    if (page_ == nullptr) {
        return;
    }
    // A model change can switch the results off or on by itself, for example when the first
    // project arrives while a query is held. The page is then of the wrong type and has to be
    // replaced, not refilled.
    if (showsResults() != pageShowsResults_) {
        rebuild();
        return;
    }
    // Refilling the page can move the scroll position, so it is read first and put back
    // afterwards. `rebuild` goes to the top instead.
    const int position = scroll_->verticalScrollBar()->value();
    shownPhase_ = phaseAsPagesShowIt(environment_.model);
    updateIntro();
    page_->refresh();
    // Repeated on each refresh because the language may be what changed.
    nameForReader();
    scroll_->verticalScrollBar()->setValue(position);
    Q_EMIT contentChanged();
}

void DashboardPageView::nameForReader() {
    // The page and the scrolling frames a reader passes through on the way to its content are
    // named by the page's title, in the language shown.
    const QString title = widgets::localized(titleKey(destination_));
    // The bar's parent is named as well, since the scroll area keeps its bar inside a container
    // widget of its own. Entries that are null, such as the page before the first build, are
    // skipped.
    QScrollBar* bar = scroll_->verticalScrollBar();
    for (QWidget* part : {static_cast<QWidget*>(this), static_cast<QWidget*>(scroll_),
                          scroll_->viewport(), scroll_->widget(), static_cast<QWidget*>(page_),
                          static_cast<QWidget*>(bar), bar->parentWidget()})
        if (part != nullptr)
            part->setAccessibleName(title);
}

}  // namespace mirel::dashboard

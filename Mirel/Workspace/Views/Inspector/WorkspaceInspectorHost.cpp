/*
 * Shows one inspector page at a time in a scrolling card beside a rail of destinations. Pages come
 * from the section registry, are created when first needed and stay hidden in built_ when another
 * is selected; nearly every change of state ends in showSelected, which creates, completes and
 * shows the right one. Creation can be deferred and spread over calls to buildNextContentPart, but
 * showing or focusing the panel completes the selected page at once. A click on the rail only
 * emits destinationSelected; the page changes when setSelectedDestination is called.
 */
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorScrollArea.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorContentParts.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorRail.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"

namespace mirel::workspace {

namespace {

// The panel's width less the right padding and the card leaves 412 - 16 - 340 = 56 for the rail,
// as the layout has no left margin and no spacing.
constexpr int kPanelWidth = 412;
constexpr int kCardWidth = 340;
constexpr int kPanelPadding = 16;
constexpr qreal kCardRadius = 16;
constexpr qreal kCardBorderOpacity = 0.62;
constexpr qreal kCardShadowOpacity = 0.28;
constexpr qreal kCardShadowBlur = 18;
constexpr qreal kCardShadowOffset = 8;
constexpr int kHeaderMinimumHeight = 72;

// The enumerator's value is the index into built_, so the values have to start at zero and stay
// below the array's size.
std::size_t indexOf(WorkspaceInspectorDestination destination) {
    return static_cast<std::size_t>(destination);
}

// The interface is not a QWidget, so a page inherits from both and the cast crosses between them.
// The result is null for a null page and for a page that is built in one go.
WorkspaceInspectorContentParts* inspectorContentParts(QWidget* content) {
    return dynamic_cast<WorkspaceInspectorContentParts*>(content);
}

}  // namespace

WorkspaceInspectorHost::WorkspaceInspectorHost(WorkspaceInspectorSectionRegistry& sections,
                                               QWidget* parent)
    : QWidget(parent), sections_(sections) {
    setObjectName(QStringLiteral("workspace.inspector"));
    setFixedWidth(kPanelWidth);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(0);

    rail_ = new WorkspaceInspectorRail(this);
    connect(rail_, &WorkspaceInspectorRail::destinationClicked, this,
            &WorkspaceInspectorHost::destinationSelected);
    layout->addWidget(rail_);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("workspace.inspector.card"));
    card_->setFixedWidth(kCardWidth);
    layout->addWidget(card_);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    auto* headerWidget = new QWidget(card_);
    headerWidget_ = headerWidget;
    headerWidget->setMinimumHeight(kHeaderMinimumHeight);
    headerRow_ = new QHBoxLayout(headerWidget);
    headerRow_->setContentsMargins(20, 16, 20, 16);
    headerRow_->setSpacing(8);
    header_ = new widgets::WorkspaceInspectorTitleDescription(
        std::string(titleKey(selected_)), std::string(helpKey(selected_)),
        std::string(railSymbolName(selected_)), widgets::Typography::inspectorPanelTitle(),
        widgets::Palette::textPrimary(), headerWidget);
    widgets::markAccessibleHeading(header_);  // the page's title, read with its description
    headerRow_->addWidget(header_, 1, Qt::AlignTop);
    // Holds the header accessories of all built sections; showSelected leaves only the selected
    // section's visible.
    accessories_ = new QVBoxLayout();
    accessories_->setSpacing(4);
    accessories_->setAlignment(Qt::AlignTop | Qt::AlignRight);
    headerRow_->addLayout(accessories_);
    cardLayout->addWidget(headerWidget);

    auto* divider = new QFrame(card_);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, widgets::Palette::separator());
    divider->setPalette(dividerPalette);
    divider->setAutoFillBackground(true);
    widgets::markAccessibleHidden(divider);
    cardLayout->addWidget(divider);

    scrollArea_ = new widgets::WorkspaceInspectorScrollArea(card_);
    scrollArea_->setObjectName(QStringLiteral("workspace.inspector.scroll"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why the horizontal bar can stay off.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport and the content leave their background unfilled, so the card colour drawn in
    // paintEvent shows through.
    scrollArea_->viewport()->setAutoFillBackground(false);
    widgets::applyScrollBarLook(*scrollArea_, widgets::Appearance::dark);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    contentLayout_ = new QVBoxLayout(content);
    contentLayout_->setContentsMargins(20, 24, 20, 24);
    contentLayout_->setSpacing(0);
    // This stretch stays the last item of the layout; showSelected counts on that when it inserts
    // a page.
    contentLayout_->addStretch(1);
    scrollArea_->setWidget(content);
    cardLayout->addWidget(scrollArea_, 1);
    scrollArea_->verticalScrollBar()->installEventFilter(this);

    connect(&sections_, &WorkspaceInspectorSectionRegistry::sectionChanged, this,
            &WorkspaceInspectorHost::sectionChanged);
    rail_->setShowsHistory(sections_.contains(WorkspaceInspectorDestination::history));
    // Reaches into the rail, the header and the scroll area, so it can run only after all of them
    // are created.
    showSelected();
    widgets::Localization::shared().track(this, [this] { nameForReader(); });
}

// The title depends on the selected page, so this runs from showSelected as well as from the
// localization callback.
void WorkspaceInspectorHost::nameForReader() {
    // The panel and its rail are named as what they are; the card and the scrolling frames a
    // reader passes through on the way to the page's controls by the page's title.
    setAccessibleName(widgets::localized("workspace.inspector.accessibilityLabel"));
    rail_->setAccessibleName(widgets::localized("workspace.inspector.railAccessibilityLabel"));
    const QString title = widgets::localized(std::string(titleKey(selected_)));
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    for (QWidget* part :
         {card_, headerWidget_, static_cast<QWidget*>(scrollArea_), scrollArea_->viewport(),
          scrollArea_->widget(), static_cast<QWidget*>(bar), bar->parentWidget()})
        if (part != nullptr)
            part->setAccessibleName(title);
}

WorkspaceInspectorHost::~WorkspaceInspectorHost() = default;

// Watches the scroll bar come and go, because that is when the room beside the content changes.
// The event itself is passed on.
bool WorkspaceInspectorHost::eventFilter(QObject* watched, QEvent* event) {
    if (scrollArea_ != nullptr && watched == scrollArea_->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        fitMarginsToScrollBar();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceInspectorHost::fitMarginsToScrollBar() {
    constexpr int kMargin = 20;
    const QScrollBar* bar = scrollArea_->verticalScrollBar();
    // The bar's width is taken out of the right margin, so the page keeps its width: with a bar 8
    // wide the margin is 12, and 12 + 8 = 20 as before. A bar wider than 20 leaves a margin of
    // zero. isVisibleTo() ignores whether the panel itself is shown, so hiding the whole panel
    // does not change the margins.
    const int gutter = bar->isVisibleTo(scrollArea_) ? bar->sizeHint().width() : 0;
    contentLayout_->setContentsMargins(kMargin, 24, std::max(0, kMargin - gutter), 24);
}

void WorkspaceInspectorHost::setSelectedDestination(WorkspaceInspectorDestination destination) {
    if (destination == selected_) {
        return;
    }
    selected_ = destination;
    showSelected();
}

void WorkspaceInspectorHost::focusSelectedPage() {
    // Keyboard focus needs the controls to exist, so a deferred or half-built page is completed
    // first, even if the panel is not visible.
    if (defersContent_ || contentPartsLeft() > 0) {
        finishContentParts();
    }
    QWidget* content = built_[indexOf(selected_)].content;
    // The page shows from its start, its first control in view, however it was scrolled.
    scrollArea_->verticalScrollBar()->setValue(scrollArea_->verticalScrollBar()->minimum());
    if (content != nullptr && widgets::focusFirstWithin(*content)) {
        return;
    }
    // Reached when the destination has no page or the page has nothing that takes the focus.
    widgets::focusFirstWithin(*rail_);
}

// Null until the page has been built, and again after it was released or its section changed.
QWidget* WorkspaceInspectorHost::sectionContent(WorkspaceInspectorDestination destination) const {
    return built_[indexOf(destination)].content;
}

// The old page was made by the previous registration, so it is deleted at once with its accessory.
// Only the selected destination goes on to showSelected; another one gets its new page when it is
// next selected.
void WorkspaceInspectorHost::sectionChanged(WorkspaceInspectorDestination destination) {
    auto& built = built_[indexOf(destination)];
    delete built.content.data();
    delete built.headerAccessory.data();
    built = {};
    if (destination == WorkspaceInspectorDestination::history) {
        rail_->setShowsHistory(sections_.contains(destination));
    }
    if (destination == selected_) {
        showSelected();
    }
}

// Turning the deferral on leaves pages that exist as they are and only stops new ones from being
// created. Turning it off creates the selected page immediately.
void WorkspaceInspectorHost::setDefersContent(bool defers) {
    if (defers == defersContent_) {
        return;
    }
    defersContent_ = defers;
    if (!defers) {
        showSelected();
    }
}

void WorkspaceInspectorHost::buildDeferredContent() {
    setDefersContent(false);
}

// A page not yet created counts as one part, whatever it will add. The number can therefore rise,
// for example from 1 to 3 once the page exists and reports its own parts, so callers should repeat
// until it is 0 rather than take the first answer as a total.
std::size_t WorkspaceInspectorHost::contentPartsLeft() const {
    const BuiltSection& built = built_[indexOf(selected_)];
    if (built.content.isNull()) {
        return defersContent_ && sections_.section(selected_) != nullptr ? 1 : 0;
    }
    const WorkspaceInspectorContentParts* parts = inspectorContentParts(built.content);
    return parts != nullptr ? parts->contentPartsLeft() : 0;
}

void WorkspaceInspectorHost::buildNextContentPart() {
    BuiltSection& built = built_[indexOf(selected_)];
    if (built.content.isNull()) {
        if (defersContent_) {
            // The first call creates the page itself. The deferral has to be cleared before
            // showSelected, which creates nothing while it is set, and false keeps it from
            // building the page's own parts in the same call.
            defersContent_ = false;
            showSelected(false);
        }
        return;
    }
    WorkspaceInspectorContentParts* parts = inspectorContentParts(built.content);
    if (parts == nullptr || parts->contentPartsLeft() == 0) {
        return;
    }
    parts->buildNextContentPart();
    // The new controls were chained last in the window: the page's controls go back after the
    // control it follows, in the order they show.
    if (built.tabAnchor) {
        widgets::placeInTabChain(*built.tabAnchor, *built.content);
    }
}

// Clears the deferral, then lets showSelected create the page if needed and run through all its
// parts.
void WorkspaceInspectorHost::finishContentParts() {
    defersContent_ = false;
    showSelected();
}

// Asks for size hints and drops the answers: layouts remember what they worked out, so a later
// layout pass has less to do. The work is split over calls with part from 0 to parts - 1; a part
// outside that range does nothing.
void WorkspaceInspectorHost::measureContentSizes(std::size_t part, std::size_t parts) const {
    QWidget* content = scrollArea_->widget();
    if (content == nullptr || part >= parts) {
        return;
    }
    // The last part measures the content as a whole, after the widgets in it. Returning here also
    // keeps shares from being zero below when there is only one part.
    if (part + 1 == parts) {
        content->sizeHint();
        content->minimumSizeHint();
        return;
    }
    // Deepest first, so that each widget finds what it holds measured; hidden ones take no room.
    QList<QWidget*> widgets = content->findChildren<QWidget*>();
    std::reverse(widgets.begin(), widgets.end());
    const auto count = static_cast<std::size_t>(widgets.size());
    const std::size_t shares = parts - 1;
    // Multiplying before dividing covers every widget once, without gaps: 10 widgets in 3 shares
    // give 0 to 2, 3 to 5 and 6 to 9. The list is gathered anew for each call, so the shares fit
    // together only while the page's widgets stay the same.
    for (std::size_t index = count * part / shares; index < count * (part + 1) / shares; ++index) {
        QWidget* widget = widgets[static_cast<qsizetype>(index)];
        if (!widget->isHidden()) {
            widget->sizeHint();
            widget->minimumSizeHint();
        }
    }
}

void WorkspaceInspectorHost::measureContentHeights() const {
    // The scroll area has no frame and the card a fixed width: the viewport is the card's width,
    // and narrower by the scroll bar once that shows (the content's margins then give the gutter
    // back, which the page is laid out without for one pass).
    QWidget* content = scrollArea_->widget();
    if (content == nullptr || !content->hasHeightForWidth()) {
        return;
    }
    content->heightForWidth(kCardWidth);
    const QScrollBar* bar = scrollArea_->verticalScrollBar();
    // While the bar is hidden, the narrower width it would leave is measured too: 340 and, for a
    // bar 8 wide, 332.
    if (!bar->isVisibleTo(scrollArea_)) {
        content->heightForWidth(kCardWidth - bar->sizeHint().width());
    }
}

// Deletes the pages and accessories of all destinations, the selected one included, and leaves the
// deferral on.
void WorkspaceInspectorHost::releaseBuiltContent() {
    while (releaseNextBuiltContent()) {
    }
}

// Frees one section per call, so the work can be spread out, and returns false once nothing is
// left. The deferral is switched on first, even if there is nothing to free, so that showSelected
// does not recreate a page in between.
bool WorkspaceInspectorHost::releaseNextBuiltContent() {
    defersContent_ = true;
    for (BuiltSection& built : built_) {
        if (built.content || built.headerAccessory) {
            delete built.content.data();
            delete built.headerAccessory.data();
            built = {};
            return true;
        }
    }
    return false;
}

// Completes the page before the base class handles the event, so the panel does not appear with a
// page still missing parts.
void WorkspaceInspectorHost::showEvent(QShowEvent* event) {
    if (defersContent_ || contentPartsLeft() > 0) {
        finishContentParts();
    }
    QWidget::showEvent(event);
}

QWidget* WorkspaceInspectorHost::placeInTabOrder(QWidget* page) {
    // A page is built when first shown, so it and its controls would come last in the window's
    // Tab order (after the timeline and the export button). They go after the rail and the header
    // accessory shown before them instead, in the order they show; the page itself moves too,
    // so that controls it builds later find their place after it.
    const auto takesTab = [](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) != 0;
    };
    QWidget* anchor = nullptr;
    // Walks backwards from the scroll area to the nearest widget of this panel that takes Tab and
    // does not lie within the page. The chain is a ring, so coming back to the scroll area ends
    // the search.
    for (QWidget* previous = scrollArea_->previousInFocusChain(); previous != scrollArea_;
         previous = previous->previousInFocusChain()) {
        if (isAncestorOf(previous) && takesTab(previous) && !page->isAncestorOf(previous)) {
            anchor = previous;
            break;
        }
        // Leaving the panel ends the search too; an anchor outside it would put the page's
        // controls among those of another part of the window.
        if (!isAncestorOf(previous)) {
            break;
        }
    }
    // Without an anchor the page keeps its place in the chain, and the null result tells
    // buildNextContentPart not to move later controls either.
    if (anchor == nullptr) {
        return nullptr;
    }
    widgets::placeInTabChain(*anchor, *page);
    return anchor;
}

// Brings the rail, the names, the header and the pages in line with selected_. While content is
// deferred and the page does not exist, the header already shows the new title above an empty
// card. With finishesParts false, a page built in parts is left incomplete.
void WorkspaceInspectorHost::showSelected(bool finishesParts) {
    rail_->setSelectedDestination(selected_);
    nameForReader();
    header_->setTexts(std::string(titleKey(selected_)), std::string(helpKey(selected_)),
                      std::string(railSymbolName(selected_)));

    auto& built = built_[indexOf(selected_)];
    if (built.content.isNull() && !defersContent_) {
        if (const auto* section = sections_.section(selected_)) {
            built.content = section->makeContent();
            if (built.content) {
                built.content->setParent(scrollArea_->widget());
                // Before the stretch that keeps the content at the top.
                contentLayout_->insertWidget(contentLayout_->count() - 1, built.content);
                built.tabAnchor = placeInTabOrder(built.content);
            }
            // The accessory is optional for a section, and its factory may also return null.
            if (section->makeHeaderAccessory) {
                built.headerAccessory = section->makeHeaderAccessory();
                if (built.headerAccessory) {
                    built.headerAccessory->setParent(card_);
                    accessories_->addWidget(built.headerAccessory, 0, Qt::AlignRight);
                    placeInTabOrder(built.headerAccessory);
                }
            }
        }
    }
    if (WorkspaceInspectorContentParts* parts = inspectorContentParts(built.content);
        finishesParts && parts != nullptr && parts->contentPartsLeft() > 0) {
        // The page is checked before each step because parts points into it and is valid only
        // while the page exists.
        while (built.content && parts->contentPartsLeft() > 0) {
            parts->buildNextContentPart();
        }
        // Building parts added controls at the end of the window's Tab chain, so the page is
        // placed after its anchor once more, a single time for all parts.
        if (built.content && built.tabAnchor) {
            widgets::placeInTabChain(*built.tabAnchor, *built.content);
        }
    }
    // A page that would already show with the panel is left as it is: showing it explicitly
    // while the panel is hidden would lay it out at once, at a size not yet its own.
    const auto showIf = [this](QWidget* widget, bool shows) {
        if (widget != nullptr && (!shows || !widget->isVisibleTo(this))) {
            widget->setVisible(shows);
        }
    };
    // Goes through all sections, as pages selected earlier still exist and have to be hidden.
    // Entries never built are null and are skipped by showIf.
    for (std::size_t index = 0; index < built_.size(); ++index) {
        const bool isSelected = index == indexOf(selected_);
        showIf(built_[index].content, isSelected);
        showIf(built_[index].headerAccessory, isSelected);
    }
    scrollArea_->verticalScrollBar()->setValue(0);
}

// The host paints the card for card_, because a shadow reaches beyond the card's rectangle and a
// child widget cannot draw outside its own. The order matters: the shadow lies below the fill, and
// the thin border goes over the fill's edge.
void WorkspaceInspectorHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), widgets::Palette::workspace());

    const QRectF card = QRectF(card_->geometry());
    widgets::paintRoundedRectShadow(painter, card, kCardRadius,
                                    widgets::withOpacity(QColor(Qt::black), kCardShadowOpacity),
                                    kCardShadowBlur, QPointF(0, kCardShadowOffset));
    QPainterPath path;
    path.addRoundedRect(card, kCardRadius, kCardRadius);
    painter.fillPath(path, widgets::Palette::panel());
    painter.setPen(
        QPen(widgets::withOpacity(widgets::Palette::separator(), kCardBorderOpacity), 0.5));
    painter.drawPath(path);
}

}  // namespace mirel::workspace

/*
 * Shows the export popover as a backdrop with one centred page: the option card, the progress of a
 * running export, or its result. The model decides which: refresh() reads its state and swaps the
 * page, while the card's keepCurrent() brings configuration, delivery session and capability check
 * into line with it. The card holds its first capability check back until it has been painted or a
 * time limit passes. While the popover is closed, the presentation builds the next card and paints
 * it off screen in small steps, and the next opening takes that card over.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderPresentation.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceRenderAdvancedPanel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderProgressViews.h"
#include "Mirel/Workspace/Export/WorkspaceRenderQuickPanel.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

namespace {

constexpr int kPadding = 34;
constexpr double kShadowBlur = 28;
constexpr double kShadowOffset = 12;

// Where `widget` sits under `root`: at each level, its class, its object name and its place among
// the siblings that share both. The same path finds the same control on a page built anew.
using WidgetPath = std::vector<std::pair<QString, int>>;

// `widget` must lie under `root`, because the climb ends only there. The second unnamed QLineEdit
// of its parent, for example, gives the step ("QLineEdit#", 1).
WidgetPath pathWithin(const QWidget& root, const QWidget& widget) {
    WidgetPath path;
    for (const QWidget* at = &widget; at != &root; at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        const QString kind =
            QString::fromLatin1(at->metaObject()->className()) + u'#' + at->objectName();
        int place = 0;
        for (const QObject* sibling : parent->children()) {
            if (sibling == at) {
                break;
            }
            // Only widgets of the same kind are counted, by the same test as in widgetAt(); if the
            // two differed, a path would lead to another control.
            if (sibling->isWidgetType() && QString::fromLatin1(sibling->metaObject()->className()) +
                                                   u'#' + sibling->objectName() ==
                                               kind) {
                ++place;
            }
        }
        path.emplace_back(kind, place);
    }
    // The steps were gathered from the widget upwards, but widgetAt() walks down from the root.
    std::reverse(path.begin(), path.end());
    return path;
}

// Follows a path from pathWithin() down from `root`. One step without a match gives null, as when
// the new page lacks that control; an empty path gives `root` itself.
QWidget* widgetAt(QWidget& root, const WidgetPath& path) {
    QWidget* at = &root;
    for (const auto& [kind, place] : path) {
        QWidget* found = nullptr;
        int seen = 0;
        for (QObject* child : at->children()) {
            // `seen` goes up only for children of the right kind, since && stops at the first
            // false test. For place 1 the first match compares 0 and is passed over, the second
            // compares 1 and is taken.
            if (child->isWidgetType() &&
                QString::fromLatin1(child->metaObject()->className()) + u'#' +
                        child->objectName() ==
                    kind &&
                seen++ == place) {
                found = static_cast<QWidget*>(child);
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        at = found;
    }
    return at;
}

}  // namespace

// ---- Option card ----

WorkspaceRenderPanel::WorkspaceRenderPanel(WorkspaceRenderModel& model, QWidget* parent)
    : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("workspace.export.settings"));
    WorkspaceExportStyle::nameForReader(*this, "workspace.export.settingsAccessibilityLabel");
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    setLevel(WorkspaceRenderPanelLevel::quick);
    // Built after the page. A model change that arrives while the card is hidden does nothing, as
    // keepCurrent() returns at once; showEvent() catches up.
    new WorkspaceExportRefresher(*this, model, [this] { keepCurrent(); });
    // The page's texts are made with it: a change of interface language makes it anew, at the
    // same level (a hidden card when it shows again).
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            [this] {
                if (isVisible()) {
                    rebuildPageKeepingFocus();
                } else {
                    pageInOldLanguage_ = true;
                }
            });
}

WorkspaceRenderPanel::~WorkspaceRenderPanel() {
    // Cancelled first and released second, so that a check still held back is already cancelled
    // when its hold ends.
    if (capabilityTask_) {
        capabilityTask_->cancel();
        capabilityTask_->releaseStart();
    }
}

void WorkspaceRenderPanel::setLevel(WorkspaceRenderPanelLevel level) {
    // The null test lets the constructor's first call through, which has no page yet, even if the
    // level is unchanged.
    if (page_ != nullptr && level == level_) {
        return;
    }
    level_ = level;
    buildPage();
}

// Replaces the page by a new one for the current level. A caller that wants to look after the
// focus itself passes false.
void WorkspaceRenderPanel::buildPage(bool focusFirst) {
    pageInOldLanguage_ = false;
    if (page_ != nullptr) {
        // The call can come from the old page's own level callback, so that page must outlive it:
        // it is hidden now and deleted once control is back in the event loop.
        page_->hide();
        page_->deleteLater();
    }
    WorkspaceRenderModel& model = *model_;
    if (level_ == WorkspaceRenderPanelLevel::quick) {
        page_ = new WorkspaceRenderQuickPanel(
            model, [this] { setLevel(WorkspaceRenderPanelLevel::advanced); }, this);
    } else {
        page_ = new WorkspaceRenderAdvancedPanel(
            model, [this] { setLevel(WorkspaceRenderPanelLevel::quick); }, this);
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(page_, 0, Qt::AlignLeft | Qt::AlignTop);
    // A child added to a parent that is already visible stays hidden until it is shown, and the
    // focus needs a visible page.
    page_->show();
    // The focus was on the page going away (its level button): it moves to the new page.
    if (focusFirst && isVisible()) {
        widgets::focusFirstWithin(*page_);
    }
}

// Makes the page anew in place and puts focus, typed text and caret back. The old controls are
// gone after that, so the focused one is found again by its path.
void WorkspaceRenderPanel::rebuildPageKeepingFocus() {
    QWidget* focused = window()->focusWidget();
    if (page_ == nullptr || focused == nullptr || !page_->isAncestorOf(focused)) {
        // The focus is elsewhere: the page is made anew without taking it.
        buildPage(false);
        return;
    }
    // Path, text and caret are read before buildPage(), which makes page_ point to the new page.
    const WidgetPath path = pathWithin(*page_, *focused);
    const auto* field = qobject_cast<QLineEdit*>(focused);
    const QString typed = field != nullptr ? field->text() : QString();
    const int caret = field != nullptr ? field->cursorPosition() : 0;
    buildPage(false);
    QWidget* same = widgetAt(*page_, path);
    // The control may be missing, hidden or disabled on the new page, or take no Tab focus; then
    // the first control that can take the focus gets it.
    if (same == nullptr || !(same->focusPolicy() & Qt::TabFocus) || !same->isVisible() ||
        !same->isEnabled()) {
        widgets::focusFirstWithin(*page_);
        return;
    }
    // Not a Tab focus: a field keeps its caret instead of selecting all it holds.
    same->setFocus(Qt::OtherFocusReason);
    if (auto* sameField = qobject_cast<QLineEdit*>(same);
        sameField != nullptr && field != nullptr) {
        // What was typed and does not parse yet is the person's still.
        if (sameField->text() != typed) {
            sameField->setText(typed);
        }
        // Comes after setText(), which moves the caret to the end of the text.
        sameField->setCursorPosition(caret);
    }
}

// Null while the advanced page is shown, as advancedPanel() is while the quick one is.
WorkspaceRenderQuickPanel* WorkspaceRenderPanel::quickPanel() const {
    return qobject_cast<WorkspaceRenderQuickPanel*>(page_);
}

WorkspaceRenderAdvancedPanel* WorkspaceRenderPanel::advancedPanel() const {
    return qobject_cast<WorkspaceRenderAdvancedPanel*>(page_);
}

void WorkspaceRenderPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!model_) {
        return;
    }
    // Before anything else, so that the steps below work with the page that stays.
    if (pageInOldLanguage_) {
        buildPage();
    }
    model_->synchronizeConfiguration();
    // Read after the synchronization, which may change them, so that keepCurrent() doesn't take
    // the result for a new choice and synchronize again.
    lastMode_ = model_->configuration().mode();
    lastCodec_ = model_->configuration().movieCodec();
    // Without the keys keepCurrent() finds both source and selection changed, so every showing
    // refreshes the session and starts a capability check.
    capabilityKey_.reset();
    sourceKey_.reset();
    // Must be set before keepCurrent(), which reads it to decide whether the new task is held.
    awaitingFirstPaint_ = true;
    keepCurrent();
    // The number ties the timer to this showing. If the card is hidden and shown again before the
    // time is up, the first timer carries 1 while showings_ is 2, and it leaves the second
    // showing's check alone.
    const int showing = ++showings_;
    QTimer::singleShot(kCheckStartLatestMs, this, [this, showing] {
        if (showing == showings_) {
            startHeldCheck();
        }
    });
}

// Reached from the first paint and from the timer, so it can run twice in one showing. Lowering
// the flag also lets later checks start without a hold.
void WorkspaceRenderPanel::startHeldCheck() {
    awaitingFirstPaint_ = false;
    if (capabilityTask_) {
        capabilityTask_->releaseStart();
    }
}

void WorkspaceRenderPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    awaitingFirstPaint_ = false;
    if (capabilityTask_) {
        capabilityTask_->cancel();
        capabilityTask_->releaseStart();
        capabilityTask_.reset();
    }
    // Forgotten together with the cancelled task; a key kept here would stand for a check that was
    // not finished.
    capabilityKey_.reset();
    sourceKey_.reset();
}

// Runs on showing and on model changes, so it must be cheap when nothing it follows has changed:
// each step compares with what it last saw and acts only on a difference. The configuration comes
// first, since source and selection are read from the model after it.
void WorkspaceRenderPanel::keepCurrent() {
    if (!model_ || !isVisible()) {
        return;
    }
    WorkspaceRenderConfiguration& configuration = model_->configuration();
    if (lastMode_ != configuration.mode() || lastCodec_ != configuration.movieCodec()) {
        // Stored before the call, so that a change signalled during it does not start the same
        // step again, and once more after it, because synchronizing may itself alter mode or
        // codec.
        lastMode_ = configuration.mode();
        lastCodec_ = configuration.movieCodec();
        model_->synchronizeConfiguration();
        lastMode_ = configuration.mode();
        lastCodec_ = configuration.movieCodec();
    }
    const WorkspaceRenderModel::DeliverySourceSnapshot source = model_->currentSourceSnapshot();
    if (sourceKey_ != source) {
        // The key is kept before the refresh, so that a model change during the refresh finds the
        // source already dealt with.
        sourceKey_ = source;
        model_->refreshDeliverySessionForCurrentSource();
    }
    const WorkspaceRenderModel::CapabilitySelection selection = model_->capabilitySelection();
    if (capabilityKey_ != selection) {
        capabilityKey_ = selection;
        // A new selection makes the running check pointless; its task is given up before
        // capabilityTask_ is replaced, since afterwards the card could no longer reach it.
        if (capabilityTask_) {
            capabilityTask_->cancel();
            capabilityTask_->releaseStart();
        }
        capabilityTask_ = std::make_shared<WorkspaceRenderTask>();
        if (awaitingFirstPaint_) {
            // The hold must be in place before the task is handed over in
            // refreshOutputCapability().
            capabilityTask_->holdStart();
        }
        model_->refreshOutputCapability(selection, capabilityTask_);
    }
}

void WorkspaceRenderPanel::paintEvent(QPaintEvent*) {
    if (awaitingFirstPaint_ && isVisible()) {
        // Painted on screen (not the hidden warm-up): the check starts on the next turn.
        awaitingFirstPaint_ = false;
        QTimer::singleShot(0, this, [this] { startHeldCheck(); });
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 0.5 wide and centred on this edge, so half of it, 0.25, falls outside; the
    // inset keeps it within the widget.
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(card, 8, 8);
    painter.fillPath(path, withOpacity(Palette::elevatedPanel(), 0.985));
    painter.setPen(QPen(withOpacity(Palette::separator(), 0.72), 0.5));
    painter.drawPath(path);
}

// ---- Presentation ----

WorkspaceRenderPresentation::WorkspaceRenderPresentation(WorkspaceRenderModel& model,
                                                         WorkspaceExportFileRevealing* revealer,
                                                         QWidget* parent)
    : QWidget(parent), model_(&model), revealer_(revealer) {
    setObjectName(QStringLiteral("workspace.export.presentation"));
    WorkspaceExportStyle::nameForReader(*this, "workspace.export.accessibilityLabel");
    setAttribute(Qt::WA_NoMousePropagation);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    // A card readied before a change of interface language holds the old texts: it is made anew.
    widgets::Localization::shared().track(this, [this] {
        if (!prepared_) {
            return;
        }
        prepared_->deleteLater();
        // Cleared at once, since the deletion comes later and schedulePreparedPanel() does nothing
        // while a card is set.
        prepared_ = nullptr;
        schedulePreparedPanel();
    });
    refresh();
}

double WorkspaceRenderPresentation::backdropOpacity() const {
    return page_ == Page::options ? 0.84 : 1;
}

// This and the two accessors below cast the one page on show, so at most one of the three gives a
// page and the others give null.
WorkspaceRenderPanel* WorkspaceRenderPresentation::panel() const {
    return qobject_cast<WorkspaceRenderPanel*>(content_);
}

WorkspaceRenderProgressView* WorkspaceRenderPresentation::progressView() const {
    return qobject_cast<WorkspaceRenderProgressView*>(content_);
}

WorkspaceRenderSuccessView* WorkspaceRenderPresentation::successView() const {
    return qobject_cast<WorkspaceRenderSuccessView*>(content_);
}

// Brings the page into line with the model and can be called at any time: it returns early when
// the page on show still fits.
void WorkspaceRenderPresentation::refresh() {
    if (!model_) {
        return;
    }
    // The page is built anew whenever it changes kind, and whenever the popover opens again: also
    // when it closed and opened within one turn, before this refresh ran.
    if (!model_->isExportPresented()) {
        if (content_ != nullptr) {
            content_->hide();
            content_->deleteLater();
            content_ = nullptr;
        }
        // Makes the next opening build its page even if it is of the same kind as the last.
        hasContent_ = false;
        schedulePreparedPanel();
        return;
    }
    // A completed export is looked at first, so its result is shown even if the model still counts
    // as rendering.
    const Page page = model_->completedExport() ? Page::success
                      : model_->isRendering()   ? Page::progress
                                                : Page::options;
    // The opening number catches a popover closed and reopened between two refreshes: the kind may
    // be the same, but the number differs and the page is replaced.
    if (hasContent_ && page == page_ && contentOpening_ == model_->exportOpening()) {
        if (page == Page::success) {
            // The page kind is success here, so the cast in successView() finds its view; it is
            // kept and given the current result.
            successView()->setCompletedExport(*model_->completedExport());
        }
        return;
    }
    page_ = page;
    hasContent_ = true;
    contentOpening_ = model_->exportOpening();
    if (content_ != nullptr) {
        content_->hide();
        content_->deleteLater();
    }
    switch (page) {
        case Page::success:
            content_ = new WorkspaceRenderSuccessView(*model_->completedExport(), revealer_, this);
            break;
        case Page::progress:
            content_ = new WorkspaceRenderProgressView(*model_, this);
            break;
        case Page::options:
            // The card prepared while closed (kept current by the model meanwhile), else a new one.
            content_ = prepared_ ? prepared_.data() : new WorkspaceRenderPanel(*model_, this);
            // The card now belongs to the page. Left in prepared_, it would be deleted on a change
            // of language while on screen, and no new card would be readied after closing.
            prepared_ = nullptr;
            break;
    }
    // Placed before it is shown, so that it does not appear at its old position first; a prepared
    // card was placed for the size the popover had at that time.
    placePage();
    content_->show();
    update();
    // While the popover itself is still hidden, showEvent() gives the focus later.
    if (isVisible()) {
        focusPage();
    }
}

void WorkspaceRenderPresentation::focusPage() {
    if (content_ == nullptr || widgets::focusFirstWithin(*content_)) {
        return;
    }
    // A page without controls holds the focus itself, so that none stays behind the popover.
    setFocus(Qt::OtherFocusReason);
}

bool WorkspaceRenderPresentation::focusNextPrevChild(bool next) {
    if (content_ != nullptr) {
        widgets::moveFocusWithin(*content_, next);
    }
    // Reported as handled even when nothing moved; otherwise Tab would carry the focus on to
    // widgets behind the popover.
    return true;
}

void WorkspaceRenderPresentation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusPage();
}

void WorkspaceRenderPresentation::schedulePreparedPanel() {
    // One card and one timer at most: refresh() comes here on every model change while the popover
    // is closed.
    if (prepared_ || preparationScheduled_) {
        return;
    }
    preparationScheduled_ = true;
    // The first card waits out the workspace's opening, whose turns are busy already; later ones
    // are readied as soon as the popover closes.
    const int delay = std::exchange(hasPreparedPanel_, true) ? 0 : kFirstPreparationDelayMs;
    QTimer::singleShot(delay, this, [this] {
        preparationScheduled_ = false;
        preparePanel();
    });
}

void WorkspaceRenderPresentation::preparePanel() {
    // Asked again, since the popover may have opened during the delay; refresh() has then built a
    // card of its own.
    if (prepared_ || !model_ || model_->isExportPresented()) {
        return;
    }
    prepared_ = new WorkspaceRenderPanel(*model_, this);
    // Hidden explicitly, so showing the presentation does not show it with the backdrop.
    prepared_->hide();
    // The card gets its final size now, so that the layout done while warming it still holds when
    // it is shown.
    prepared_->setGeometry((width() - WorkspaceRenderPanel::kWidth) / 2,
                           (height() - WorkspaceRenderPanel::kHeight) / 2,
                           WorkspaceRenderPanel::kWidth, WorkspaceRenderPanel::kHeight);
    warmPreparedPanel(0);
}

void WorkspaceRenderPresentation::warmPreparedPanel(int band) {
    // On later turns, one each: its layout (a one-pixel picture lays out the whole card), then
    // its first paint (styles, text shaping, glyphs, icons) in horizontal bands.
    QPointer<WorkspaceRenderPanel> card = prepared_;
    QTimer::singleShot(0, this, [this, card, band] {
        // The chain ends after the last band, or as soon as the card is deleted, replaced or taken
        // over by refresh(), which clears prepared_.
        if (!card || card != prepared_ || band > kWarmingBands) {
            return;
        }
        // Painted at the screen's pixel ratio, so that text and icons are prepared at the size
        // they are shown in. The picture itself is dropped.
        const qreal ratio = devicePixelRatioF();
        QPixmap scratch(card->size() * ratio);
        scratch.setDevicePixelRatio(ratio);
        scratch.fill(Qt::transparent);
        // Rounded up so that the bands reach the bottom edge. A height of 602 in 4 bands, say,
        // gives 151 each and 604 in all; rounded down, 150 each would leave two rows unpainted.
        const int bandHeight = (card->height() + kWarmingBands - 1) / kWarmingBands;
        const QRegion region = band == 0
                                   ? QRegion(0, 0, 1, 1)
                                   : QRegion(0, (band - 1) * bandHeight, card->width(), bandHeight);
        card->render(&scratch, QPoint(), region);
        warmPreparedPanel(band + 1);
    });
}

// Centres the page in the popover. The option card keeps its fixed size, so in a smaller window
// its position turns negative and both sides are cut off alike.
void WorkspaceRenderPresentation::placePage() {
    if (content_ == nullptr) {
        return;
    }
    QSize size = content_->sizeHint();
    if (page_ == Page::options) {
        size = QSize(WorkspaceRenderPanel::kWidth, WorkspaceRenderPanel::kHeight);
    } else if (page_ == Page::progress) {
        // At most 600 x 400, less in a small window: in one 1000 wide the page starts at (1000 -
        // 600) / 2 = 200.
        size = QSize(std::min(width(), 600), std::min(height(), 400));
    } else {
        // The height follows the view's content but does not go below 360.
        size = QSize(570, std::max(content_->sizeHint().height(), 360));
    }
    content_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2,
                          size.width(), size.height());
}

void WorkspaceRenderPresentation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePage();
}

void WorkspaceRenderPresentation::paintEvent(QPaintEvent*) {
    if (page_ == Page::options && support::PerformanceTrace::isEnabled()) {
        // The export panel on screen, for the benchmark that times its opening.
        support::PerformanceTrace::markOnce("export.panel.painted");
    }
    QPainter painter(this);
    // Opacity becomes an alpha of 0 to 255: 0.84 * 255 is 214.2, so 214 behind the options, and
    // 255, solid black, behind the other pages.
    painter.fillRect(rect(),
                     QColor(0, 0, 0, static_cast<int>(std::round(backdropOpacity() * 255))));
    // The shadow is painted here because it reaches beyond the card, and a child widget can't
    // paint outside its own rectangle.
    if (page_ == Page::options && content_ != nullptr) {
        painter.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedRectShadow(painter, QRectF(content_->geometry()), 8,
                                        withOpacity(Palette::shadow(), 0.42), kShadowBlur,
                                        QPointF(0, kShadowOffset));
    }
}

void WorkspaceRenderPresentation::mousePressEvent(QMouseEvent* event) {
    // The backdrop takes every click so that nothing behind the popover can be used.
    event->accept();
}

void WorkspaceRenderPresentation::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event would go on to the parent and scroll what lies behind the popover.
    event->accept();
}

}  // namespace mirel::workspace

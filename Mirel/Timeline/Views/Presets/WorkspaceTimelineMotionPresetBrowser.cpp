/*
 * Shows the motion presets as cards in a floating panel that draws its own shadow, and passes
 * clicks on to the owner's callbacks. A load pass fetches the preset list in the background,
 * builds the cards, then fetches the missing preview images one after another; its completions
 * update the members from which content() picks the visible page. A stop token and a pass number
 * mark superseded passes, whose results are dropped. Previews are kept by preset identifier and
 * outlive a rebuild of the cards. Availability is polled from the owner's callback, so
 * refreshAvailability has to run again when the answer may have changed.
 */
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetBrowser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetCard.h"
#include "Mirel/Timeline/Views/TimelineColorAlpha.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
using Kind = WorkspaceMotionPresetInsertionAvailability::Kind;

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::ButtonText, color);
    widget->setPalette(colors);
}
}  // namespace

WorkspaceTimelineMotionPresetBrowser::WorkspaceTimelineMotionPresetBrowser(
    std::shared_ptr<const CameraMotionPresetCatalogProviding> catalog,
    std::shared_ptr<const CameraMotionPresetPreviewProviding> previews, Availability availability,
    std::function<void(const CameraMotionPresetSummary&)> onInsert, std::function<void()> onClose,
    QWidget* parent)
    : QFrame(parent),
      catalog_(std::move(catalog)),
      previews_(std::move(previews)),
      availability_(std::move(availability)),
      onInsert_(std::move(onInsert)),
      onClose_(std::move(onClose)) {
    setObjectName("workspace.timeline.motionPresets.browser");
    // The widget is larger than the visible panel by the shadow's margins; the translucent
    // background keeps that rim see-through.
    setFixedSize(kSize.grownBy(kShadowMargins));
    setAttribute(Qt::WA_TranslucentBackground);

    auto* title = new QLabel(this);
    title->setFont(widgets::Typography::font(16, QFont::DemiBold));
    setTextColor(title, Palette::textPrimary());
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName("workspace.timeline.motionPresets.subtitle");
    subtitle_->setFont(widgets::Typography::font(12));
    subtitle_->setWordWrap(true);
    // Room for two wrapped lines plus 2 pixels: a line spacing of 15 gives 32.
    subtitle_->setMaximumHeight(QFontMetrics(subtitle_->font()).lineSpacing() * 2 + 2);
    auto* close = new QToolButton(this);
    close->setObjectName("workspace.timeline.motionPresets.close");
    close->setAutoRaise(true);
    close->setFixedSize(28, 28);
    close->setIconSize(QSize(12, 12));
    close->setIcon(widgets::Icons::icon("xmark", Palette::textPrimary()));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(12);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    titles->addWidget(title);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(close, 0, Qt::AlignTop);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerColors = divider->palette();
    dividerColors.setColor(QPalette::Window, withAlpha(Palette::separator(), 0.64));
    divider->setPalette(dividerColors);

    // updateContent uses the numeric value of Content as the page index, so the pages, added as
    // loading, failure and list, must keep matching that enum.
    stack_ = new QStackedWidget(this);
    // Loading.
    auto* loading = new QWidget(stack_);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(12);
    auto* busy = new widgets::ActivitySpinner(16, loading);
    busy->setObjectName("workspace.timeline.motionPresets.busy");
    auto* loadingText = new QLabel(loading);
    loadingText->setFont(widgets::Typography::metadata());
    setTextColor(loadingText, Palette::textSecondary());
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(busy, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    stack_->addWidget(loading);
    // Failure.
    auto* failure = new QWidget(stack_);
    auto* failureColumn = new QVBoxLayout(failure);
    failureColumn->setContentsMargins(24, 24, 24, 24);
    failureColumn->setSpacing(16);
    auto* failureIcon = new QLabel(failure);
    failureIcon->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle", Palette::textSecondary())
            .pixmap(QSize(24, 24)));
    failureMessage_ = new QLabel(failure);
    failureMessage_->setObjectName("workspace.timeline.motionPresets.failure");
    failureMessage_->setFont(widgets::Typography::supporting());
    failureMessage_->setWordWrap(true);
    // The failure's sentence is shown verbatim, never read as markup.
    failureMessage_->setTextFormat(Qt::PlainText);
    failureMessage_->setAlignment(Qt::AlignCenter);
    setTextColor(failureMessage_, Palette::textSecondary());
    retry_ = new QPushButton(failure);
    retry_->setObjectName("workspace.timeline.motionPresets.retry");
    connect(retry_, &QPushButton::clicked, this, &WorkspaceTimelineMotionPresetBrowser::retry);
    failureColumn->addStretch(1);
    failureColumn->addWidget(failureIcon, 0, Qt::AlignHCenter);
    failureColumn->addWidget(failureMessage_);
    failureColumn->addWidget(retry_, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    stack_->addWidget(failure);
    // List.
    auto* scroll = new QScrollArea(stack_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards are the list's Tab stops (a focused one scrolls into view): the area itself
    // would be a nameless stop between the close button and the first card.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Neither the viewport nor the list fills its background, so the panel drawn in paintEvent
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(12, 12, 12, 12);
    listLayout_->setSpacing(8);
    // Takes the spare height below the cards, so a short list stays at the top. rebuildCards must
    // insert ahead of it.
    listLayout_->addStretch(1);
    scroll->setWidget(list_);
    stack_->addWidget(scroll);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowMargins);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(divider);
    column->addWidget(stack_, 1);

    // Sets the texts left empty above. It comes after the widgets are built because
    // refreshAvailability reaches subtitle_ and listLayout_.
    widgets::Localization::shared().track(this, [this, title, close, loadingText] {
        title->setText(widgets::localized("workspace.timeline.motionPresets.title"));
        setAccessibleName(title->text());
        close->setAccessibleName(widgets::localized("workspace.timeline.motionPresets.close"));
        loadingText->setText(widgets::localized("workspace.timeline.motionPresets.loading"));
        retry_->setText(widgets::localized("workspace.timeline.motionPresets.retry"));
        refreshAvailability();
    });
    startLoadPass();
}

WorkspaceTimelineMotionPresetBrowser::~WorkspaceTimelineMotionPresetBrowser() {
    // Completions of a pass still running find their token stopped and return before touching
    // members.
    stop_.request_stop();
}

WorkspaceTimelineMotionPresetBrowser::Content WorkspaceTimelineMotionPresetBrowser::content()
    const {
    // Presets in hand win over both other states: with a list on screen, neither loading previews
    // nor a failed preview replaces it.
    if (isLoading_ && presets_.empty())
        return Content::loading;
    if (failure_ && presets_.empty())
        return Content::failure;
    return Content::list;
}

bool WorkspaceTimelineMotionPresetBrowser::showsPlayheadOccupiedWarning() const {
    // Without the empty check, an empty list would pass the loop below and report a warning with
    // no preset to justify it.
    if (presets_.empty() || !availability_)
        return false;
    // One preset of another kind is enough to keep the normal subtitle: with three presets, two
    // occupied and one not, the answer is false.
    for (const CameraMotionPresetSummary& preset : presets_) {
        if (availability_(preset).kind != Kind::playheadOccupied)
            return false;
    }
    return true;
}

std::vector<WorkspaceTimelineMotionPresetCard*> WorkspaceTimelineMotionPresetBrowser::cards()
    const {
    std::vector<WorkspaceTimelineMotionPresetCard*> cards;
    for (int index = 0; index < listLayout_->count(); ++index) {
        // The trailing stretch is a layout item without a widget; the cast of that null yields
        // null, which leaves it out.
        if (auto* card = qobject_cast<WorkspaceTimelineMotionPresetCard*>(
                listLayout_->itemAt(index)->widget()))
            cards.push_back(card);
    }
    return cards;
}

void WorkspaceTimelineMotionPresetBrowser::refreshAvailability() {
    const bool warning = showsPlayheadOccupiedWarning();
    subtitle_->setText(
        widgets::localized(warning ? "workspace.timeline.motionPresets.playheadOccupiedHint"
                                   : "workspace.timeline.motionPresets.subtitle"));
    setTextColor(subtitle_, warning ? Palette::warning() : Palette::textSecondary());
    if (!availability_)
        return;
    for (WorkspaceTimelineMotionPresetCard* card : cards())
        card->setAvailability(availability_(card->preset()));
}

void WorkspaceTimelineMotionPresetBrowser::retry() {
    // A new number makes the completions of earlier passes fail their comparison.
    ++loadToken_;
    startLoadPass();
}

void WorkspaceTimelineMotionPresetBrowser::startLoadPass() {
    // A new pass supersedes the one still running: its results are dropped.
    stop_.request_stop();
    // A stopped source cannot be reset, so the new pass needs a fresh one. The old source is
    // stopped before it is replaced, as the jobs of its pass hold tokens of that source only.
    stop_ = std::stop_source();
    isLoading_ = true;
    failure_.reset();
    updateContent();
    const int pass = loadToken_;
    const std::stop_token stop = stop_.get_token();
    // The job holds copies of the shared catalog and the token and no pointer to the browser, so
    // it can outlast it.
    support::runInBackground(
        this,
        [catalog = catalog_, stop] {
            return ListCameraMotionPresetsUseCase(*catalog).execute(stop);
        },
        [this, pass, stop](support::Outcome<std::vector<CameraMotionPresetSummary>> outcome) {
            // The token is tested first, so once the destructor has stopped it the member
            // loadToken_ is not read.
            if (stop.stop_requested() || pass != loadToken_)
                return;
            if (!outcome.succeeded()) {
                endPassWithFailure(pass, outcome.failure());
                return;
            }
            presets_ = std::move(outcome.get());
            rebuildCards();
            // The list appears now, before its missing previews have arrived; isLoading_ stays
            // true until loadPreview runs out of presets or the pass fails.
            updateContent();
            loadPreview(pass, stop, 0);
        });
}

// Each call starts at most one load, and its completion calls again with the next index. With
// three presets of which the second is held, it loads index 0, passes over 1, loads 2 and ends at
// 3. An empty catalog ends at once and shows an empty list.
void WorkspaceTimelineMotionPresetBrowser::loadPreview(int pass, std::stop_token stop,
                                                       std::size_t index) {
    // Previews already held are never loaded again; the rest come one at a time in list order.
    while (index < presets_.size() && previewData_.count(presets_[index].id))
        ++index;
    if (index >= presets_.size()) {
        isLoading_ = false;
        updateContent();
        return;
    }
    // Copied for the background job, which must not read presets_ while a later pass may replace
    // it.
    const std::string id = presets_[index].id;
    support::runInBackground(
        this,
        [previews = previews_, id, stop] {
            return LoadCameraMotionPresetPreviewUseCase(*previews).execute({id}, stop);
        },
        [this, pass, stop, index](support::Outcome<LoadCameraMotionPresetPreviewResult> outcome) {
            if (stop.stop_requested() || pass != loadToken_)
                return;
            if (!outcome.succeeded()) {
                endPassWithFailure(pass, outcome.failure());
                return;
            }
            LoadCameraMotionPresetPreviewResult& result = outcome.get();
            // The explicit size matters because PNG data contains zero bytes. The bytes are copied
            // because the outcome owns `result`.
            const QByteArray bytes(result.data.data(), static_cast<qsizetype>(result.data.size()));
            previewData_[result.presetID] = bytes;
            for (WorkspaceTimelineMotionPresetCard* card : cards()) {
                if (card->preset().id == result.presetID)
                    card->setPreviewData(bytes);
            }
            loadPreview(pass, stop, index + 1);
        });
}

void WorkspaceTimelineMotionPresetBrowser::endPassWithFailure(int, std::exception_ptr failure) {
    // A cancelled pass changes nothing.
    std::optional<scene::ProjectOperationFailure> shown =
        support::presentedFailure(failure, CameraMotionPresetFailures::integrity());
    if (!shown)
        return;
    // Ends the pass without trying the remaining previews; the message is visible only when no
    // preset is listed.
    failure_ = std::move(*shown);
    isLoading_ = false;
    updateContent();
}

void WorkspaceTimelineMotionPresetBrowser::rebuildCards() {
    // cards() returns a separate vector, so deleting a card, which also takes it out of the
    // layout, does not disturb the loop.
    for (WorkspaceTimelineMotionPresetCard* card : cards())
        delete card;
    int position = 0;
    for (const CameraMotionPresetSummary& preset : presets_) {
        auto* card = new WorkspaceTimelineMotionPresetCard(preset, list_);
        // Previews fetched earlier have to be handed over here, since loadPreview skips them and
        // would not give them to the new card.
        const auto held = previewData_.find(preset.id);
        if (held != previewData_.end())
            card->setPreviewData(held->second);
        // The captured card is the sender, and its connection goes with it, so the pointer is
        // valid whenever this runs.
        connect(card, &WorkspaceTimelineMotionPresetCard::clicked, this, [this, card] {
            if (onInsert_)
                onInsert_(card->preset());
        });
        // Positions count from 0, so two cards take 0 and 1 and the stretch moves to 2.
        listLayout_->insertWidget(position++, card);
    }
    refreshAvailability();
}

void WorkspaceTimelineMotionPresetBrowser::updateContent() {
    const Content shown = content();
    stack_->setCurrentIndex(static_cast<int>(shown));
    if (shown == Content::failure)
        failureMessage_->setText(widgets::localizedSentence(failure_->message));
}

void WorkspaceTimelineMotionPresetBrowser::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset lets the 1-pixel outline cover whole pixels: a left edge at 10 becomes
    // 10.5 and the stroke runs from 10 to 11.
    const QRectF panel = QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Painted first, so the panel covers the part of the shadow that lies beneath it.
    widgets::paintRoundedRectShadow(painter, panelRect(), 16, QColor(0, 0, 0, qRound(0.55 * 255)),
                                    22, QPointF(0, 10));
    QPainterPath shape;
    shape.addRoundedRect(panel, 16, 16);
    painter.fillPath(shape, withAlpha(Palette::elevatedPanel(), 0.995));
    painter.setPen(QPen(withAlpha(Qt::white, 0.2), 1));
    painter.drawPath(shape);
}

}  // namespace mirel::timeline

/*
 * Shows the gradient presets as a searchable grid of cards and turns hovering and clicking into a
 * preview protocol for the host. Entering a card reports began and a preview; leaving reports
 * cancelled one event-loop turn later unless another card was entered; a click reports began,
 * preview and ended. selectionBaselineID_ is set while a hover preview is open and holds the
 * preset that keeps the selection mark. No method here writes an edit into settings_: a choice
 * shows as selected once the host returns it through setSettings. Raising hoverExitGeneration_
 * voids a pending cancel.
 */
#include "Mirel/Workspace/Background/WorkspaceGradientPresetControls.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSearchField.h"

namespace mirel::workspace {

using scene::SceneGradientPresetID;
namespace Rows = WorkspaceBackgroundControlRows;

namespace {

constexpr int kPresetColumns = 5;

scene::SceneGradientPresetBackgroundSettings presetSettings(const SceneGradientPresetID& id,
                                                            bool noise) {
    scene::SceneGradientPresetBackgroundSettings settings;
    settings.presetID = id;
    settings.noiseEnabled = noise;
    return settings;
}

// One preset card: the thumbnail (a tinted placeholder until it arrives) cropped to fill the
// card at the thumbnail's 100 : 56 shape, the selection border and the preview look (a light
// veil and a thin white border, the card grown by 4.5 % over a soft shadow unless motion is
// reduced). Assistive technologies read the selection as the card's checked state. Hovering and
// clicking go back to the controls; the thumbnail is asked for when the card is first drawn, so
// only the cards scrolled into view render theirs.
class GradientPresetCard final : public QAbstractButton {
public:
    GradientPresetCard(WorkspaceGradientPresetControls& controls, SceneGradientPresetID id,
                       QString name,
                       std::shared_ptr<WorkspaceGradientPresetThumbnailCache> thumbnails,
                       QWidget* parent)
        : QAbstractButton(parent),
          controls_(controls),
          id_(std::move(id)),
          thumbnails_(std::move(thumbnails)),
          previewProgress_(new widgets::InteractionAnimation(0, this)) {
        setAccessibleName(name);
        setObjectName(QString::fromStdString(id_.rawValue));
        setCheckable(true);
        setMinimumSize(40, 24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] { controls_.select(id_); });
        connect(previewProgress_, &widgets::InteractionAnimation::valueChanged, this,
                [this] { update(); });
        // rebuildGrid makes new cards for each query, so a thumbnail rendered for an earlier card
        // is picked up here and shows from the first paint without a background request.
        if (auto cached = thumbnails_->cachedImage(id_))
            image_ = *cached;
    }

    const SceneGradientPresetID& presetID() const { return id_; }

    // The checked state is set before the early return, because a card can become selected while
    // its preview state stays the same. The return itself matters since refreshCards calls this on
    // every card for each hover change, and only the cards that change should animate.
    void setLook(bool selected, bool previewed) {
        setChecked(selected);
        if (previewed == previewed_)
            return;
        previewed_ = previewed;
        previewProgress_->animateTo(previewed ? 1 : 0);
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
    QSize sizeHint() const override { return {100, heightFor(100)}; }

protected:
    // The selection follows the host's settings, never a click.
    void nextCheckState() override {}
    // The grid decides the width and the card derives its height from it. The height depends on
    // the width alone, so the resize that setFixedHeight causes computes the same value and the
    // chain ends.
    void resizeEvent(QResizeEvent*) override { setFixedHeight(heightFor(width())); }
    void enterEvent(QEnterEvent*) override { controls_.hoverChanged(true, id_); }
    void leaveEvent(QEvent*) override { controls_.hoverChanged(false, id_); }
    void paintEvent(QPaintEvent*) override {
        requestThumbnail();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal progress = previewProgress_->value();
        // At full progress a base 100 wide grows to 104.5, or 2.25 on each side, which stays
        // within kMargin. Reduced motion fixes only the size; the shadow, veil and border still
        // mark the preview.
        const qreal scale = widgets::Motion::isReduced() ? 1 : 1 + 0.045 * progress;
        const QRectF base = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const QRectF frame(base.center().x() - base.width() * scale / 2,
                           base.center().y() - base.height() * scale / 2, base.width() * scale,
                           base.height() * scale);
        QPainterPath path;
        path.addRoundedRect(frame, 6, 6);
        if (progress > 0) {
            // A soft shadow below the card, two points down.
            for (int ring = 3; ring >= 1; --ring) {
                // The rings overlap, from the widest to the narrowest, so the darkness builds up
                // towards the card and fades outwards without a blur.
                QPainterPath shadow;
                shadow.addRoundedRect(frame.translated(0, 2).adjusted(-ring, -ring, ring, ring),
                                      6 + ring, 6 + ring);
                painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(27 * progress)));
            }
        }
        painter.save();
        painter.setClipPath(path);
        QColor placeholder = widgets::Palette::textSecondary();
        placeholder.setAlphaF(0.18F);
        painter.fillRect(frame, placeholder);
        if (!image_.isNull())
            painter.drawImage(frame, image_, filledSource(frame.size()));
        if (previewed_)
            painter.fillRect(frame, QColor(255, 255, 255, 20));
        painter.restore();
        // A selected card under the pointer shows just the selection border; the thin preview
        // border is for unselected cards. Each of the two is inset by half its pen width, so the
        // stroke ends at the frame's edge.
        if (isChecked()) {
            QColor border = widgets::Palette::workspaceSelectionBorder();
            border.setAlphaF(0.78F);
            painter.setPen(QPen(border, 2));
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 5, 5);
        } else if (previewed_) {
            painter.setPen(QPen(QColor(255, 255, 255, 133), 0.5));
            painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        }
        if (hasFocus()) {
            painter.setPen(QPen(widgets::Palette::workspaceSelectionBorder(), 1.5));
            painter.drawRoundedRect(frame.adjusted(-1.5, -1.5, 1.5, 1.5), 7, 7);
        }
    }

private:
    // Room around the card for its grown preview look and its shadow.
    static constexpr int kMargin = 3;

    static int heightFor(int width) {
        // The ratio applies to the area inside the margins: a width of 100 leaves 94, 94 × 56 /
        // 100 is 52.64, rounded to 53, and both margins make 59. The minimum of 1 covers widths
        // smaller than the margins.
        const double inner = std::max(width - 2 * kMargin, 1);
        return static_cast<int>(std::lround(inner * WorkspaceGradientPresetThumbnailCache::kHeight /
                                            WorkspaceGradientPresetThumbnailCache::kWidth)) +
               2 * kMargin;
    }

    // The part of the thumbnail that fills `target` at its shape, centred (what overflows is cut).
    QRectF filledSource(const QSizeF& target) const {
        const QSizeF source = image_.size();
        if (target.isEmpty() || source.isEmpty())
            return QRectF(QPointF(0, 0), source);
        // The larger ratio covers the target in both directions. A 50 × 56 target and a 100 × 56
        // image give max(0.5, 1) = 1, so a 50 × 56 part is shown and 25 is cut from each side.
        const qreal scale =
            std::max(target.width() / source.width(), target.height() / source.height());
        const QSizeF shown(target.width() / scale, target.height() / scale);
        return {
            QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
            shown};
    }

    void requestThumbnail() {
        if (requested_ || !image_.isNull())
            return;
        // The flag is set before the work starts, so repaints during the render queue no second
        // request. It stays set after a failure, so this card asks once at most.
        requested_ = true;
        support::runInBackground(
            this,
            [thumbnails = thumbnails_, presetID = id_] { return thumbnails->image(presetID); },
            [this](support::Outcome<std::optional<QImage>> outcome) {
                // A preset that could not be drawn keeps its placeholder; a later card asks again.
                if (outcome.succeeded() && outcome.get()) {
                    image_ = *outcome.get();
                    update();
                }
            });
    }

    WorkspaceGradientPresetControls& controls_;
    SceneGradientPresetID id_;
    std::shared_ptr<WorkspaceGradientPresetThumbnailCache> thumbnails_;
    widgets::InteractionAnimation* previewProgress_;
    bool previewed_ = false;
    bool requested_ = false;
    QImage image_;
};

}  // namespace

WorkspaceGradientPresetControls::WorkspaceGradientPresetControls(
    const scene::SceneGradientPresetBackgroundSettings& settings,
    const WorkspaceGradientPresetCatalog& catalog, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), settings_(settings), catalog_(catalog), callbacks_(std::move(callbacks)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    QWidget* top = Rows::stack(14, this);
    top->layout()->addWidget(Rows::sectionTitle("workspace.background.gradientPreset", top));
    // The hovered preset's name, for sighted users only (each card carries its own name); it
    // keeps its height when empty so the grid never moves.
    hoveredName_ = new QLabel(QStringLiteral(" "), top);
    widgets::markAccessibleHidden(hoveredName_);
    hoveredName_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    QPalette nameColours = hoveredName_->palette();
    nameColours.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    hoveredName_->setPalette(nameColours);
    hoveredName_->setMinimumHeight(32);
    hoveredName_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    hoveredName_->setWordWrap(true);
    top->layout()->addWidget(hoveredName_);
    auto* child = new widgets::WorkspaceInspectorChildGroup(top);
    child->contentLayout()->setSpacing(14);
    search_ = new WorkspaceSearchField("workspace.inspector.search", child);
    connect(search_, &WorkspaceSearchField::textChanged, this,
            &WorkspaceGradientPresetControls::setQuery);
    child->addWidget(search_);
    auto* scroll = new QScrollArea(child);
    scroll->setFixedHeight(240);
    scroll->setWidgetResizable(true);
    widgets::applyScrollBarLook(*scroll, widgets::Appearance::dark);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_ = new QWidget();
    gridLayout_ = new QGridLayout(grid_);
    // The cards keep a margin for their preview look, so the grid's own spacing is smaller by it.
    gridLayout_->setContentsMargins(0, 4 - 3, 0, 4 - 3);
    gridLayout_->setSpacing(8 - 2 * 3);
    scroll->setWidget(grid_);
    child->addWidget(scroll);
    top->layout()->addWidget(child);
    layout->addWidget(top);
    auto noise = Rows::describedToggle(
        "workspace.background.noise", "workspace.inspector.help.backgroundNoise", false,
        [this](bool on) { setNoise(on); }, this);
    noise_ = noise.toggle;
    noise_->setChecked(settings_.noiseEnabled);
    layout->addWidget(noise.row);
    // Card names depend on the language, so the callback rebuilds the cards instead of relabelling
    // them. The constructor has no other call that fills the grid.
    widgets::Localization::shared().track(this, [this] {
        rebuildGrid();
        updateHoveredName();
    });
}

WorkspaceGradientPresetControls::~WorkspaceGradientPresetControls() {
    ++hoverExitGeneration_;
    // A preview that is still open is reported as cancelled, so the host does not keep an
    // interaction without an end. cancelPreview is not used, as it would also refresh the cards of
    // a widget being destroyed.
    if (selectionBaselineID_ && callbacks_.onInteractionCancelled) {
        selectionBaselineID_.reset();
        callbacks_.onInteractionCancelled();
    }
}

QString WorkspaceGradientPresetControls::displayName(const SceneGradientPresetID& id,
                                                     const std::string& stored) {
    if (id.rawValue == "Warm Flame")
        return widgets::localized("workspace.background.gradientPreset.warmFlame");
    return QString::fromStdString(stored);
}

// An empty or blank query keeps everything. The IDs come out in catalog order, which rebuildGrid
// relies on, and the test runs on the displayed name, so a translated name is found by its
// translation.
std::vector<SceneGradientPresetID> WorkspaceGradientPresetControls::filteredPresetIDs() const {
    std::vector<SceneGradientPresetID> ids;
    const QString query = query_.trimmed();
    for (const auto& definition : catalog_.definitions())
        if (query.isEmpty() ||
            displayName(definition.id, definition.displayName).contains(query, Qt::CaseInsensitive))
            ids.push_back(definition.id);
    return ids;
}

void WorkspaceGradientPresetControls::setSettings(
    const scene::SceneGradientPresetBackgroundSettings& settings) {
    if (settings == settings_)
        return;
    // An open preview is left alone: the baseline keeps the selection mark even when the host
    // passes the previewed preset back.
    settings_ = settings;
    noise_->setChecked(settings_.noiseEnabled);
    refreshCards();
}

void WorkspaceGradientPresetControls::setQuery(const QString& query) {
    // This also stops the loop through the search field: setText below makes textChanged call
    // setQuery again, and by then query_ already holds the text.
    if (query == query_)
        return;
    ++hoverExitGeneration_;
    // The cards are about to be replaced, so hover and preview are closed first; the hover is
    // cleared before cancelPreview because that call refreshes the cards.
    hoveredPresetID_.reset();
    cancelPreview();
    query_ = query;
    if (search_->text() != query)
        search_->setText(query);
    updateHoveredName();
    rebuildGrid();
}

void WorkspaceGradientPresetControls::cancelPreview() {
    if (!selectionBaselineID_)
        return;
    // The baseline is cleared first, so refreshCards moves the mark to settings_.presetID and a
    // nested call from the callback returns at once.
    selectionBaselineID_.reset();
    refreshCards();
    if (callbacks_.onInteractionCancelled)
        callbacks_.onInteractionCancelled();
}

void WorkspaceGradientPresetControls::hideEvent(QHideEvent* event) {
    // A picker that goes out of view abandons its hover preview.
    ++hoverExitGeneration_;
    cancelPreview();
    QWidget::hideEvent(event);
}

void WorkspaceGradientPresetControls::hoverChanged(bool hovering, const SceneGradientPresetID& id) {
    if (hovering) {
        ++hoverExitGeneration_;
        // Only the first card entered sets the baseline. With A chosen, hovering B and then C
        // previews C while the baseline stays A, even if the host has passed B back into settings_
        // meanwhile.
        if (!selectionBaselineID_)
            selectionBaselineID_ = settings_.presetID;
        hoveredPresetID_ = id;
        updateHoveredName();
        refreshCards();
        if (callbacks_.onInteractionBegan)
            callbacks_.onInteractionBegan();
        if (callbacks_.onPreview)
            callbacks_.onPreview(presetSettings(id, settings_.noiseEnabled));
        return;
    }
    if (!hoveredPresetID_ || !(*hoveredPresetID_ == id))
        return;
    hoveredPresetID_.reset();
    updateHoveredName();
    refreshCards();
    // Example: leaving B stores 5; entering C before the timer fires raises the counter to 6, so
    // the timer sees a mismatch and returns.
    const int generation = ++hoverExitGeneration_;
    // The restore waits one turn, so moving straight onto the next card keeps the preview open.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != hoverExitGeneration_ || hoveredPresetID_)
            return;
        cancelPreview();
    });
}

void WorkspaceGradientPresetControls::select(const SceneGradientPresetID& id) {
    ++hoverExitGeneration_;
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(presetSettings(id, settings_.noiseEnabled));
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
    // Dropping the baseline without a cancelled report makes the choice final: when the pointer
    // later leaves, cancelPreview finds nothing open. The hovered ID is set as well, so a card
    // chosen by keyboard shows its name.
    selectionBaselineID_.reset();
    hoveredPresetID_ = id;
    updateHoveredName();
    refreshCards();
}

void WorkspaceGradientPresetControls::setNoise(bool on) {
    ++hoverExitGeneration_;
    // The baseline is copied because cancelPreview clears it. Noise applies to the chosen preset,
    // not the hovered one: with A chosen and B hovered, switching on reports cancelled, then
    // began, a preview of A with noise, and ended.
    const auto baseline = selectionBaselineID_;
    cancelPreview();
    hoveredPresetID_.reset();
    updateHoveredName();
    refreshCards();
    const SceneGradientPresetID preset = baseline ? *baseline : settings_.presetID;
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(presetSettings(preset, on));
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

QString WorkspaceGradientPresetControls::hoveredNameText() const {
    if (hoveredPresetID_)
        for (const auto& definition : catalog_.definitions())
            if (definition.id == *hoveredPresetID_)
                return displayName(definition.id, definition.displayName);
    return QStringLiteral(" ");
}

void WorkspaceGradientPresetControls::updateHoveredName() {
    hoveredName_->setText(hoveredNameText());
}

void WorkspaceGradientPresetControls::rebuildGrid() {
    // takeAt hands over the layout item but not the widget, so each needs its own disposal. The
    // widget is hidden at once and deleted later, because a card whose own event handler led here
    // must survive until that handler returns.
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto ids = filteredPresetIDs();
    auto next = ids.begin();
    int index = 0;
    // The filtered presets keep the catalog's order, so one pass over the catalog finds them.
    for (const auto& definition : catalog_.definitions()) {
        if (next == ids.end())
            break;
        // The iterator advances only on a match, so an ID out of catalog order would block the
        // ones after it.
        if (!(*next == definition.id))
            continue;
        ++next;
        auto* card = new GradientPresetCard(*this, definition.id,
                                            displayName(definition.id, definition.displayName),
                                            catalog_.sharedThumbnails(), grid_);
        gridLayout_->addWidget(card, index / kPresetColumns, index % kPresetColumns);
        ++index;
    }
    // Equal stretch for all five columns keeps the card width the same when a query leaves fewer
    // than five cards.
    for (int column = 0; column < kPresetColumns; ++column)
        gridLayout_->setColumnStretch(column, 1);
    gridLayout_->setRowStretch(index / kPresetColumns + 1, 1);
    refreshCards();
}

void WorkspaceGradientPresetControls::refreshCards() {
    // While a hover preview is open the preset chosen before keeps the selection mark.
    const SceneGradientPresetID selected =
        selectionBaselineID_ ? *selectionBaselineID_ : settings_.presetID;
    // Buttons placed directly in grid_ must be preset cards: the card class declares no Q_OBJECT,
    // so this search matches by QAbstractButton's meta-object. Cards waiting for deletion are
    // found too.
    for (auto* card : grid_->findChildren<GradientPresetCard*>(Qt::FindDirectChildrenOnly))
        card->setLook(card->presetID() == selected,
                      hoveredPresetID_ && *hoveredPresetID_ == card->presetID());
}

}  // namespace mirel::workspace

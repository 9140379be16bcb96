#include "Mirel/Workspace/Background/WorkspaceGradientPresetControls.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"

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

// One preset card: the thumbnail (placeholder until it arrives), the selection border and the
// hover look; hovering and clicking go back to the controls.
class GradientPresetCard final : public QAbstractButton {
public:
    GradientPresetCard(WorkspaceGradientPresetControls& controls, SceneGradientPresetID id,
                       QString name,
                       std::shared_ptr<WorkspaceGradientPresetThumbnailCache> thumbnails,
                       bool selected, bool previewed, QWidget* parent)
        : QAbstractButton(parent),
          controls_(controls),
          id_(std::move(id)),
          selected_(selected),
          previewed_(previewed) {
        setAccessibleName(name);
        setToolTip(name);
        setMinimumSize(40, 24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(34);
        connect(this, &QAbstractButton::clicked, this, [this] { controls_.select(id_); });
        if (auto cached = thumbnails->cachedImage(id_)) {
            image_ = *cached;
            return;
        }
        support::runInBackground(
            this, [thumbnails, presetID = id_] { return thumbnails->image(presetID); },
            [this](support::Outcome<std::optional<QImage>> outcome) {
                if (outcome.succeeded() && outcome.get()) {
                    image_ = *outcome.get();
                    update();
                }
            });
    }

protected:
    void enterEvent(QEnterEvent*) override { controls_.hoverChanged(true, id_); }
    void leaveEvent(QEvent*) override { controls_.hoverChanged(false, id_); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(frame, 6, 6);
        painter.save();
        painter.setClipPath(path);
        QColor placeholder = widgets::Palette::textSecondary();
        placeholder.setAlphaF(0.18F);
        painter.fillRect(frame, placeholder);
        if (!image_.isNull())
            painter.drawImage(frame, image_);
        if (previewed_)
            painter.fillRect(frame, QColor(255, 255, 255, 20));
        painter.restore();
        if (selected_) {
            QColor border = widgets::Palette::workspaceSelectionBorder();
            border.setAlphaF(0.78F);
            painter.setPen(QPen(border, 2));
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 6, 6);
        } else if (previewed_) {
            painter.setPen(QPen(QColor(255, 255, 255, 133), 0.5));
            painter.drawPath(path);
        }
    }

private:
    WorkspaceGradientPresetControls& controls_;
    SceneGradientPresetID id_;
    bool selected_;
    bool previewed_;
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
    hoveredName_ = new QLabel(QStringLiteral(" "), top);
    hoveredName_->setFont(widgets::Typography::metadata());
    hoveredName_->setMinimumHeight(32);
    hoveredName_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    hoveredName_->setWordWrap(true);
    top->layout()->addWidget(hoveredName_);
    search_ = new QLineEdit(top);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &WorkspaceGradientPresetControls::setQuery);
    top->layout()->addWidget(search_);
    auto* scroll = new QScrollArea(top);
    scroll->setFixedHeight(240);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget();
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 4, 0, 4);
    gridLayout_->setSpacing(8);
    scroll->setWidget(grid_);
    top->layout()->addWidget(scroll);
    layout->addWidget(top);
    auto noise = Rows::describedToggle(
        "workspace.background.noise", "workspace.inspector.help.backgroundNoise", false,
        [this](bool on) { setNoise(on); }, this);
    noise_ = noise.toggle;
    noise_->setChecked(settings_.noiseEnabled);
    layout->addWidget(noise.row);
    widgets::Localization::shared().track(this, [this] {
        search_->setPlaceholderText(widgets::localized("workspace.inspector.search"));
        rebuildGrid();
    });
}

WorkspaceGradientPresetControls::~WorkspaceGradientPresetControls() {
    ++hoverExitGeneration_;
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
    settings_ = settings;
    noise_->setChecked(settings_.noiseEnabled);
    rebuildGrid();
}

void WorkspaceGradientPresetControls::setQuery(const QString& query) {
    ++hoverExitGeneration_;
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
    selectionBaselineID_.reset();
    if (callbacks_.onInteractionCancelled)
        callbacks_.onInteractionCancelled();
}

void WorkspaceGradientPresetControls::hoverChanged(bool hovering, const SceneGradientPresetID& id) {
    if (hovering) {
        ++hoverExitGeneration_;
        if (!selectionBaselineID_)
            selectionBaselineID_ = settings_.presetID;
        hoveredPresetID_ = id;
        updateHoveredName();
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
    selectionBaselineID_.reset();
    hoveredPresetID_ = id;
    updateHoveredName();
}

void WorkspaceGradientPresetControls::setNoise(bool on) {
    ++hoverExitGeneration_;
    const auto baseline = selectionBaselineID_;
    cancelPreview();
    hoveredPresetID_.reset();
    updateHoveredName();
    const SceneGradientPresetID preset = baseline ? *baseline : settings_.presetID;
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(presetSettings(preset, on));
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

void WorkspaceGradientPresetControls::updateHoveredName() {
    QString name = QStringLiteral(" ");
    if (hoveredPresetID_)
        for (const auto& definition : catalog_.definitions())
            if (definition.id == *hoveredPresetID_) {
                name = displayName(definition.id, definition.displayName);
                break;
            }
    hoveredName_->setText(name);
}

void WorkspaceGradientPresetControls::rebuildGrid() {
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto ids = filteredPresetIDs();
    const SceneGradientPresetID selected =
        selectionBaselineID_ ? *selectionBaselineID_ : settings_.presetID;
    int index = 0;
    for (const auto& definition : catalog_.definitions()) {
        if (std::find(ids.begin(), ids.end(), definition.id) == ids.end())
            continue;
        auto* card = new GradientPresetCard(
            *this, definition.id, displayName(definition.id, definition.displayName),
            catalog_.sharedThumbnails(), definition.id == selected,
            hoveredPresetID_ && *hoveredPresetID_ == definition.id, grid_);
        gridLayout_->addWidget(card, index / kPresetColumns, index % kPresetColumns);
        ++index;
    }
    gridLayout_->setRowStretch(index / kPresetColumns + 1, 1);
}

}  // namespace mirel::workspace

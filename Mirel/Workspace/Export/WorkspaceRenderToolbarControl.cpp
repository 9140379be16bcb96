/*
 * Ties a toolbar button to a render model: the model's change signal leads to refresh, which sets
 * the enabled state, symbol and accessibility texts and asks for a repaint, and paintEvent then
 * reads the progress from the model to draw the ring. The model is held weakly, so these methods
 * test for null before using it.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderToolbarControl.h"

#include <QPainter>
#include <cmath>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

namespace {
constexpr const char* kSymbol = "square.and.arrow.up";
}

WorkspaceRenderToolbarControl::WorkspaceRenderToolbarControl(WorkspaceRenderModel& model,
                                                             QWidget* parent)
    : WorkspaceToolbarButton(kSymbol, "workspace.export.action", "workspace.export.help", parent),
      model_(&model) {
    setObjectName(QStringLiteral("workspace.export.toolbarControl"));
    setProminent(true);
    setLabelGeometry(36, 14, 6);
    setSymbolPixelSize(16);
    WorkspaceRenderModel* m = &model;
    connect(this, &QAbstractButton::clicked, this, [m] { m->presentExport(); });
    connect(&model, &WorkspaceRenderModel::changed, this, &WorkspaceRenderToolbarControl::refresh);
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

QString WorkspaceRenderToolbarControl::accessibilityValue() const {
    if (!model_ || !model_->isRendering()) {
        return {};
    }
    const double progress = model_->progress();
    // A progress that is not finite counts as 0, since casting NaN or infinity to an integer is
    // undefined. The cast drops the fraction, so 0.756 reads as 75%.
    const long long percent = std::isfinite(progress) ? static_cast<long long>(progress * 100) : 0;
    return QString::asprintf("%lld", percent) + QLatin1Char('%');
}

void WorkspaceRenderToolbarControl::refresh() {
    if (!model_) {
        return;
    }
    setEnabled(!model_->isExportPresented() && !model_->isRendering());
    setSymbolName(model_->isRendering() ? std::string() : std::string(kSymbol));
    setAccessibleName(widgets::localized("workspace.export.accessibilityLabel"));
    setAccessibleDescription(accessibilityValue());
    update();
}

void WorkspaceRenderToolbarControl::paintEvent(QPaintEvent* event) {
    WorkspaceToolbarButton::paintEvent(event);
    if (!model_ || !model_->isRendering()) {
        return;
    }
    // A determinate ring in the icon's frame.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = WorkspaceToolbarControlLabel::kIconFrame - 5;
    // The 2.5 is half of the 5 taken off the icon frame, which centres the ring in a frame that
    // starts at the padding; without a title it is centred in the button.
    const double x = label().showsTitle() ? label().horizontalPadding + 2.5 : (width() - side) / 2;
    const QRectF ring(x, (height() - side) / 2, side, side);
    painter.setPen(QPen(widgets::withOpacity(widgets::Palette::textSecondary(), 0.35), 2));
    painter.drawEllipse(ring);
    const double progress =
        std::clamp(std::isfinite(model_->progress()) ? model_->progress() : 0.0, 0.0, 1.0);
    painter.setPen(QPen(widgets::Palette::workspaceAccent(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: 90 * 16
    // starts at the top and the minus sign runs clockwise, so 0.25 gives -1440 and ends at three
    // o'clock.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::round(progress * 360 * 16)));
}

}  // namespace mirel::workspace

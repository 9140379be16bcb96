/*
 * Draws the click-to-focus banner and the focus control over the canvas, and turns slider movement
 * into camera edits. Changes of the picking state or the model lead to refresh(), which sets
 * visibility and values and then lets layoutContent() place the children and cut the widget's mask
 * to them. The slider works in positions from 0 to 1 on a logarithmic scale, and its value is
 * shown from the picking state's displayed focus. Its edits open one model session, preview into
 * it and commit it when editing ends.
 */
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingOverlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::workspace {

using widgets::Palette;

namespace {

// The span is computed from the lower bound, so the order of these two definitions matters. For
// the range 0.001 … 5.6 they are about -6.908 and 8.631.
const double kLogarithmicLowerBound = std::log(WorkspaceFocusPickingState::kMinimumFocus);
const double kLogarithmicSpan =
    std::log(WorkspaceFocusPickingState::kMaximumFocus) - kLogarithmicLowerBound;

// The banner's green capsule, 44 high, with its soft shadow (black at 18 %, blur 8, 3 down) in
// the margins around it, so that the shadow is never cut by the banner's own edges.
class Banner final : public QWidget {
public:
    static constexpr int kCapsuleHeight = 44;
    static constexpr qreal kShadowBlur = 8;
    static constexpr int kShadowOffset = 3;

    static int shadowMargin() {
        return static_cast<int>(std::ceil(widgets::shadowExtent(kShadowBlur)));
    }
    // The bottom margin is larger by the shadow's downward offset: an extent of 12 would give 12,
    // 12, 12 and 15. The row layout and layoutContent() use the same margins, which keeps the
    // children inside the capsule and the capsule exactly 44 high.
    static QMargins capsuleMargins() {
        const int margin = shadowMargin();
        return {margin, margin, margin, margin + kShadowOffset};
    }

    using QWidget::QWidget;

    QRectF capsule() const { return QRectF(rect()).marginsRemoved(capsuleMargins()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = capsule();
        const qreal radius = shape.height() / 2;
        widgets::paintRoundedRectShadow(painter, shape, radius,
                                        QColor(0, 0, 0, static_cast<int>(0.18 * 255)), kShadowBlur,
                                        QPointF(0, kShadowOffset));
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::withOpacity(Palette::success(), 0.88));
        painter.drawRoundedRect(shape, radius, radius);
    }
};

// Two circles and the viewfinder symbol; lets the pointer through.
class Reticle final : public QWidget {
public:
    explicit Reticle(QWidget* parent) : QWidget(parent) {
        setFixedSize(WorkspaceFocusPickingOverlay::kReticleSide,
                     WorkspaceFocusPickingOverlay::kReticleSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        // The widget has a fixed size, so the pixel ratio is the only thing that can make the
        // cached images stale, for example after a move to another screen.
        if (layer_.isNull() || layer_.devicePixelRatio() != ratio) {
            makeLayers(ratio);
        }
        QPainter painter(this);
        // The reticle as a whole casts a soft shadow, 1 point down.
        const qreal extent = widgets::shadowExtent(kShadowBlur);
        // The shadow image reaches beyond the layer by the extent on each side, so it is drawn
        // shifted back by that amount, and first, so that it lies underneath.
        painter.drawImage(QPointF(-extent, 1 - extent), shadow_);
        painter.drawImage(QPointF(0, 0), layer_);
    }

private:
    static constexpr qreal kShadowBlur = 3;
    static constexpr qreal kSymbolShadowBlur = 1;

    // The rings and the symbol with its own soft shadow, and the shadow of all of it, drawn
    // once per pixel ratio.
    void makeLayers(qreal ratio) {
        // Rounding up keeps the last partial pixel: 82 at a ratio of 1.25 is 102.5, which becomes
        // 103.
        const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                           static_cast<int>(std::ceil(height() * ratio)));
        const QRect symbol((width() - 13) / 2, (height() - 13) / 2, 13, 13);
        // The symbol gets an image of its own so that its small shadow is made from the symbol
        // alone, without the rings.
        QImage glyph(pixels, QImage::Format_ARGB32_Premultiplied);
        glyph.setDevicePixelRatio(ratio);
        glyph.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read to make a shadow; the
            // second scope below does the same for the layer.
            QPainter painter(&glyph);
            widgets::Icons::icon("viewfinder", Palette::workspaceAccentEmphasis())
                .paint(&painter, symbol);
        }
        layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(ratio);
        layer_.fill(Qt::transparent);
        {
            QPainter painter(&layer_);
            painter.setRenderHint(QPainter::Antialiasing);
            // The inset leaves room for the outer half of the 3-wide stroke, which would otherwise
            // be cut at the widget's edge.
            const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0, 0, 0, static_cast<int>(0.46 * 255)), 3));
            painter.drawEllipse(circle);
            // The white ring is 2 wide on a dark one of 3, which leaves half a point of dark edge
            // on both sides and keeps it readable on bright scenes.
            painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.96 * 255)), 2));
            painter.drawEllipse(circle);
            const qreal extent = widgets::shadowExtent(kSymbolShadowBlur);
            painter.drawImage(QPointF(-extent, -extent),
                              widgets::layerShadow(glyph, QColor(0, 0, 0, 89), kSymbolShadowBlur));
            painter.drawImage(QPointF(0, 0), glyph);
        }
        shadow_ = widgets::layerShadow(layer_, QColor(0, 0, 0, 71), kShadowBlur);
    }

    QImage layer_;
    QImage shadow_;
};

}  // namespace

WorkspaceFocusPickingOverlay::WorkspaceFocusPickingOverlay(WorkspaceFocusPickingState& state,
                                                           WorkspaceCameraModel& model,
                                                           QWidget* canvas)
    : QWidget(canvas), state_(&state), model_(&model) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);

    banner_ = new Banner(this);
    auto* bannerRow = new QHBoxLayout(banner_);
    const QMargins shadow = Banner::capsuleMargins();
    bannerRow->setContentsMargins(shadow.left() + 16, shadow.top(), shadow.right() + 10,
                                  shadow.bottom());
    bannerRow->setSpacing(10);
    bannerText_ = new QLabel(banner_);
    bannerText_->setFont(widgets::Typography::font(12, QFont::DemiBold));
    bannerText_->setStyleSheet(QStringLiteral("color: white;"));
    switch_ = new widgets::SwitchToggle(banner_);
    close_ = new widgets::WorkspaceInspectorIconButton(28, banner_);
    close_->setIcon(widgets::Icons::icon("xmark.circle.fill", Qt::white));
    close_->setIconSize(QSize(16, 16));
    bannerRow->addWidget(bannerText_);
    bannerRow->addWidget(switch_);
    bannerRow->addWidget(close_);

    control_ = new QWidget(this);
    control_->setFixedWidth(kControlWidth);
    reticle_ = new Reticle(control_);
    // The slider knows only positions from 0 to 1; sliderPosition() and focusForSliderPosition()
    // convert to and from the f-number.
    widgets::WorkspaceInspectorSlider::Options options;
    options.lower = 0;
    options.upper = 1;
    options.labelKey = "workspace.camera.focus";
    options.hasReset = false;
    slider_ = new widgets::WorkspaceInspectorSlider(options, control_);
    slider_->setFixedSize(kControlWidth, kSliderHeight);
    control_->setFixedHeight(kReticleSide + kSliderHeight);

    connect(slider_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            &WorkspaceFocusPickingOverlay::sliderWrote);
    connect(slider_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            &WorkspaceFocusPickingOverlay::sliderEditingChanged);
    // `clicked` comes from the user and not from setChecked(), so the update of the switch in
    // refresh() does not write back to the model. Resetting the controls can already trigger a
    // refresh that puts the switch back to the model's old value; the last refresh() brings it in
    // line with what the model holds after the change.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (state_)
            state_->resetControls();
        if (model_)
            model_->setFocusBlurEnabled(on);
        refresh();
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (state_)
            state_->setPresented(false);
    });
    connect(&state, &WorkspaceFocusPickingState::changed, this,
            &WorkspaceFocusPickingOverlay::refresh);
    connect(&model, &WorkspaceCameraModel::changed, this, &WorkspaceFocusPickingOverlay::refresh);
    // The new text changes the banner's width, so the language callback ends with refresh(), which
    // also lays out again.
    widgets::Localization::shared().track(this, [this] {
        bannerText_->setText(widgets::localized("workspace.camera.clickToFocus"));
        switch_->setAccessibleName(widgets::localized("workspace.camera.focusBlur"));
        close_->setAccessibleName(widgets::localized("workspace.camera.stopClickToFocus"));
        slider_->setAccessibleDescription(widgets::localized("workspace.camera.help.focusAmount"));
        refresh();
    });
    // A child widget does not follow its parent's size by itself; the filter reports when the
    // canvas is resized.
    if (canvas != nullptr)
        canvas->installEventFilter(this);
    refresh();
}

WorkspaceFocusPickingOverlay::~WorkspaceFocusPickingOverlay() {
    // An edit still open when the overlay goes is committed once.
    sliderEditingChanged(false);
}

QAbstractButton& WorkspaceFocusPickingOverlay::closeButton() const {
    return *close_;
}

void WorkspaceFocusPickingOverlay::setCanAdjustFocus(bool canAdjust) {
    canAdjustFocus_ = canAdjust;
    // With the attribute set, Qt delivers mouse events as if the slider were not there, and they
    // travel up the parents to the canvas.
    slider_->setAttribute(Qt::WA_TransparentForMouseEvents, !canAdjust);
}

bool WorkspaceFocusPickingOverlay::showsBanner() const {
    // isHidden() looks at the explicit hidden state, so the answer does not depend on whether the
    // window itself is on screen.
    return !isHidden() && !banner_->isHidden();
}

bool WorkspaceFocusPickingOverlay::showsControl() const {
    return !isHidden() && !control_->isHidden();
}

bool WorkspaceFocusPickingOverlay::isFlipped(double canvasHeight, double y) {
    // 41 is half the reticle, so the sum is the lower end of a slider placed below the point. On a
    // canvas 600 high, y = 499 ends at exactly 600 and stays below; y = 500 needs 601 and flips.
    return canvasHeight < y + 41 + kSliderHeight;
}

QPointF WorkspaceFocusPickingOverlay::controlCentre(QPointF point, double canvasHeight) {
    // The control is 82 + 60 = 142 high with its centre at 71, while the reticle's centre is at
    // 41, or at 101 when flipped. The difference of 30 either way, half the slider's height, puts
    // the reticle on the point.
    const double offset = isFlipped(canvasHeight, point.y()) ? -30 : 30;
    return {point.x(), point.y() + offset};
}

double WorkspaceFocusPickingOverlay::sliderPosition(double focus) {
    // Values at or below the minimum map to position 0 without a logarithm, which has no finite
    // value for zero or less. An f-number of 1 gives 6.908 / 8.631, about 0.8.
    const double l = focus <= WorkspaceFocusPickingState::kMinimumFocus
                         ? kLogarithmicLowerBound
                         : std::log(std::min(focus, WorkspaceFocusPickingState::kMaximumFocus));
    return (l - kLogarithmicLowerBound) / kLogarithmicSpan;
}

double WorkspaceFocusPickingOverlay::focusForSliderPosition(double position) {
    const double t = std::clamp(position, 0.0, 1.0);
    // The inverse of sliderPosition() up to the grid: position 0.5 gives about 0.0748, which snaps
    // to 0.075.
    const double raw = std::exp(kLogarithmicLowerBound + t * kLogarithmicSpan);
    // A grid of 0.001 anchored at 0.001, halves away from zero.
    const double snapped = std::round((raw - 0.001) / 0.001) * 0.001 + 0.001;
    // Snapping works in floating point and can land just outside the range, so the result is
    // clamped again.
    return std::clamp(snapped, WorkspaceFocusPickingState::kMinimumFocus,
                      WorkspaceFocusPickingState::kMaximumFocus);
}

QString WorkspaceFocusPickingOverlay::formattedFocus(double focus) {
    widgets::WorkspaceInspectorNumberFormat format;
    format.minimumFractionDigits = 0;
    format.maximumFractionDigits = 3;
    return format.format(focus);
}

void WorkspaceFocusPickingOverlay::sliderWrote(double position) {
    if (!model_ || !state_)
        return;
    // A write may arrive without a preceding editing flag. It then opens the session itself, which
    // stays open until editing is reported as ended.
    if (!sliderSession_)
        sliderSession_ = std::any(model_->beginInspectorEdit());
    const double focus = focusForSliderPosition(position);
    state_->updateDisplayedFocus(focus);
    // The session is kept in a std::any because the header only forward-declares the model and
    // cannot name its nested type. The pointer form of any_cast reaches the stored session itself,
    // so successive previews share it.
    const auto* session =
        std::any_cast<WorkspaceCameraModel::InspectorEditSession>(&*sliderSession_);
    model_->preview(
        session, [focus](scene::SceneCameraSettings& s) { s.lensEffects.focusBlur.focus = focus; });
}

void WorkspaceFocusPickingOverlay::sliderEditingChanged(bool editing) {
    if (editing) {
        if (!sliderSession_ && model_)
            sliderSession_ = std::any(model_->beginInspectorEdit());
        return;
    }
    if (!sliderSession_)
        return;
    // The session is taken out before the commit, so a repeated end of editing, including the one
    // from the destructor, finds nothing left to commit. If the model is gone, the session is
    // dropped.
    const std::any session = std::move(*sliderSession_);
    sliderSession_.reset();
    if (model_)
        model_->commit(std::any_cast<WorkspaceCameraModel::InspectorEditSession>(&session));
}

bool WorkspaceFocusPickingOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The canvas already has its new size when this event arrives, so its rectangle can be used at
    // once. The event is not consumed.
    if (watched == parent() && event->type() == QEvent::Resize)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

void WorkspaceFocusPickingOverlay::refresh() {
    const bool presented = state_ && state_->isPresented();
    const bool focusBlurOn = model_ && model_->settings().lensEffects.focusBlur.enabled;
    // Visibility is settled before layoutContent(), which checks whether the control is hidden to
    // decide if it belongs in the mask.
    setVisible(presented);
    banner_->setVisible(presented);
    control_->setVisible(presented && focusBlurOn);
    if (model_ && switch_->isChecked() != focusBlurOn)
        switch_->setChecked(focusBlurOn);
    if (state_) {
        slider_->setValue(sliderPosition(state_->displayedFocus()));
        slider_->setFormattedValue(formattedFocus(state_->displayedFocus()));
    }
    layoutContent();
}

void WorkspaceFocusPickingOverlay::layoutContent() {
    auto* canvas = parentWidget();
    if (canvas == nullptr || !state_)
        return;
    setGeometry(canvas->rect());
    raise();
    // The capsule sits 20 below the top edge; its shadow's margins reach around it.
    const QMargins shadow = Banner::capsuleMargins();
    // The size hint comes from the row layout and already includes the shadow margins at the
    // sides; the height is fixed and needs them added.
    const QSize bannerSize(banner_->sizeHint().width(),
                           Banner::kCapsuleHeight + shadow.top() + shadow.bottom());
    banner_->setGeometry((width() - bannerSize.width()) / 2, 20 - shadow.top(), bannerSize.width(),
                         bannerSize.height());
    // Outside the mask the overlay neither paints nor receives the pointer, so clicks there go to
    // the canvas.
    QRegion mask(banner_->geometry());
    if (!control_->isHidden()) {
        const QPointF point(state_->normalizedPoint().x() * width(),
                            state_->normalizedPoint().y() * height());
        const bool flipped = isFlipped(height(), point.y());
        const QPointF centre = controlCentre(point, height());
        // On a canvas of 800 × 600 with the point in the middle, the centre is (400, 330) and the
        // control goes to (344, 259). The reticle at x = 15 inside it is then centred on (400,
        // 300).
        control_->setGeometry(static_cast<int>(std::lround(centre.x() - kControlWidth / 2.0)),
                              static_cast<int>(std::lround(centre.y() - control_->height() / 2.0)),
                              kControlWidth, control_->height());
        const int reticleX = (kControlWidth - kReticleSide) / 2;
        reticle_->move(reticleX, flipped ? kSliderHeight : 0);
        slider_->move(0, flipped ? 0 : kReticleSide);
        mask += control_->geometry();
    }
    setMask(mask);
}

}  // namespace mirel::workspace

#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"

#include <QEasingCurve>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>

#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"

namespace mirel::workspace {

namespace {

constexpr int kTimelineMilliseconds = 480;

void fillStageWidget(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Puts `child` as the only content of `container`, deleting what was there.
void replaceContent(QWidget* container, QPointer<QWidget>& slot, QWidget* child) {
    if (slot == child) {
        return;
    }
    delete slot.data();
    slot = child;
    if (child != nullptr) {
        child->setParent(container);
        container->layout()->addWidget(child);
        child->show();
    }
}

}  // namespace

double WorkspaceEditorStageMetrics::timelineRegionHeight(bool tallTimeline) {
    return tallTimeline ? kTallTimelineHeight : kShortTimelineHeight;
}

double WorkspaceEditorStageMetrics::inspectorColumnHeight(double stageHeight, bool tallTimeline,
                                                          double timelineProgress) {
    const double covered =
        (timelineRegionHeight(tallTimeline) - kInspectorTimelineOverlap) * timelineProgress;
    return std::max(0.0, stageHeight - covered);
}

// The overlay over the stage while its initial resources load: the workspace colour and, in its
// middle, the loading indicator. It fades by painting itself at an opacity rather than through a
// graphics effect: an effect draws its widget into a new window-sized picture on every frame,
// and first delivers every pending move and resize of the whole window, tens of milliseconds
// on the window thread for each frame of the fade. While it fades, a picture of the indicator,
// taken once, is painted in the indicator's place.
class WorkspaceStageLoadingOverlay final : public QWidget {
public:
    explicit WorkspaceStageLoadingOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setIndicator(QWidget* indicator) {
        indicator_ = indicator;
        indicatorPicture_ = QPixmap();
    }

    void setOpacity(double opacity) {
        opacity = std::clamp(opacity, 0.0, 1.0);
        if (opacity == opacity_) {
            return;
        }
        opacity_ = opacity;
        QWidget* indicator = indicator_.data();
        if (opacity_ >= 1 || opacity_ <= 0) {
            // Taken anew for the next fade: the indicator's text follows the language.
            indicatorPicture_ = QPixmap();
        }
        if (indicator != nullptr) {
            if (opacity_ >= 1) {
                indicator->show();
            } else if (indicatorPicture_.isNull() && opacity_ > 0) {
                const bool laidOut = !indicator->isHidden();
                if (!laidOut) {
                    indicator->adjustSize();
                }
                indicatorPicture_ = indicator->grab();
                // The overlay's layout centres the indicator.
                indicatorPosition_ =
                    laidOut ? indicator->pos()
                            : rect().center() - QRect(QPoint(), indicator->size()).center();
                indicator->hide();
            } else {
                indicator->hide();
            }
        }
        // Wholly opaque, it hides the stage: what lies beneath it is not painted at all.
        setAttribute(Qt::WA_OpaquePaintEvent, opacity_ >= 1);
        setVisible(opacity_ > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.fillRect(event->rect(), widgets::Palette::workspace());
        if (!indicatorPicture_.isNull() && opacity_ < 1) {
            painter.drawPixmap(indicatorPosition_, indicatorPicture_);
        }
    }

private:
    QPointer<QWidget> indicator_;
    QPixmap indicatorPicture_;
    QPoint indicatorPosition_;
    double opacity_ = 0;
};

WorkspaceEditorStage::WorkspaceEditorStage(WorkspaceInspectorSectionRegistry& sections,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.editorStage"));
    fillStageWidget(this, widgets::Palette::workspace());

    canvasArea_ = new QWidget(this);
    canvasArea_->setObjectName(QStringLiteral("workspace.canvasArea"));
    auto* canvasLayout = new QVBoxLayout(canvasArea_);
    canvasLayout->setContentsMargins(0, 0, 0, 0);

    timelineRegion_ = new QWidget(this);
    timelineRegion_->setObjectName(QStringLiteral("workspace.timelineArea"));
    fillStageWidget(timelineRegion_, QColor(Qt::black));
    auto* timelineLayout = new QVBoxLayout(timelineRegion_);
    timelineLayout->setContentsMargins(0, 0, 0, 0);

    inspectorHost_ = new WorkspaceInspectorHost(sections, this);
    connect(inspectorHost_, &WorkspaceInspectorHost::destinationSelected, this,
            &WorkspaceEditorStage::inspectorSelected);

    loadingOverlay_ = new WorkspaceStageLoadingOverlay(this);
    loadingOverlay_->setObjectName(QStringLiteral("workspace.initialResources.loading"));
    auto* loadingLayout = new QVBoxLayout(loadingOverlay_);
    loadingLayout->setAlignment(Qt::AlignCenter);
    loadingOverlay_->hide();
    // The stage and its regions are named for a reader in the interface language.
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.editor.accessibilityLabel"));
        canvasArea_->setAccessibleName(widgets::localized("workspace.canvas.accessibilityLabel"));
        timelineRegion_->setAccessibleName(widgets::localized("workspace.timeline.title"));
        loadingOverlay_->setAccessibleName(widgets::localized("common.loading"));
    });

    timelineAnimation_ = new QVariantAnimation(this);
    timelineAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(timelineAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        timelineProgress_ = v.toDouble();
        layoutParts();
    });
    inspectorAnimation_ = new QVariantAnimation(this);
    inspectorAnimation_->setEasingCurve(widgets::Motion::easeOut());
    connect(inspectorAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        inspectorProgress_ = v.toDouble();
        layoutParts();
    });
    // The loading overlay fades even under reduced motion.
    loadingAnimation_ = new QVariantAnimation(this);
    loadingAnimation_->setEasingCurve(widgets::Motion::easeOut());
    connect(loadingAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        loadingOpacity_ = v.toDouble();
        loadingOverlay_->setOpacity(loadingOpacity_);
    });
    layoutParts();
}

WorkspaceEditorStage::~WorkspaceEditorStage() = default;

void WorkspaceEditorStage::setCanvas(QWidget* canvas) {
    replaceContent(canvasArea_, canvas_, canvas);
}

void WorkspaceEditorStage::setTimeline(QWidget* timeline) {
    replaceContent(timelineRegion_, timeline_, timeline);
    layoutParts();
}

void WorkspaceEditorStage::setLoadingIndicator(QWidget* indicator) {
    replaceContent(loadingOverlay_, loadingIndicator_, indicator);
    loadingOverlay_->setIndicator(indicator);
    if (indicator != nullptr && loadingOpacity_ < 1) {
        indicator->hide();  // shown once the overlay is wholly opaque
    }
}

void WorkspaceEditorStage::setShowsInspector(bool shows) {
    if (shows == showsInspector_) {
        return;
    }
    showsInspector_ = shows;
    inspectorHost_->setAttribute(Qt::WA_TransparentForMouseEvents, !shows);
    if (shows) {
        inspectorHost_->show();
    }
    animate(inspectorAnimation_, shows ? 1 : 0, widgets::Motion::kInteractionMilliseconds);
}

void WorkspaceEditorStage::setShowsEditorTimeline(bool shows) {
    if (shows == showsEditorTimeline_) {
        return;
    }
    showsEditorTimeline_ = shows;
    if (shows) {
        timelineRegion_->show();
    }
    animate(timelineAnimation_, shows ? 1 : 0, kTimelineMilliseconds);
    if (!shows) {
        Q_EMIT editorTimelineHidden();
    }
}

void WorkspaceEditorStage::setSelectedInspector(WorkspaceInspectorDestination destination) {
    inspectorHost_->setSelectedDestination(destination);
}

void WorkspaceEditorStage::setShowsAnimationTrack(bool shows) {
    if (shows == showsAnimationTrack_) {
        return;
    }
    showsAnimationTrack_ = shows;
    layoutParts();
    Q_EMIT showsAnimationTrackChanged(shows);
}

void WorkspaceEditorStage::setShowsScreenVideoTrack(bool shows) {
    if (shows == showsScreenVideoTrack_) {
        return;
    }
    showsScreenVideoTrack_ = shows;
    layoutParts();
}

void WorkspaceEditorStage::setPreparingInitialResources(bool preparing) {
    if (preparing == preparingInitialResources_) {
        return;
    }
    preparingInitialResources_ = preparing;
    loadingOverlay_->raise();
    loadingAnimation_->stop();
    ++loadingTransition_;
    if (preparing && !isVisible()) {
        // A window that opens loading shows the overlay from its first paint, never the
        // half-built canvas beneath it.
        loadingOpacity_ = 1;
        loadingOverlay_->setOpacity(1);
        return;
    }
    if (!preparing && isVisible() && loadingOpacity_ >= 1) {
        // From the next turn: the end of the loading comes with the canvas's picture, whose
        // turn is long enough already.
        QTimer::singleShot(0, this, [this, transition = loadingTransition_] {
            paintBeneathOverlayThenFade(transition, 0);
        });
        return;
    }
    fadeLoadingOverlay(preparing ? 1.0 : 0.0);
}

void WorkspaceEditorStage::paintBeneathOverlayThenFade(std::uint64_t transition, std::size_t part) {
    // Under the opaque overlay nothing beneath it was painted, and the first layouts and paints
    // of the inspector, the timeline and the canvas take tens of milliseconds together: each is
    // laid out on a turn (rendered over a pixel outside it: the render lays all of it out first),
    // then painted once into a scratch picture, its upper half on the next turn and its lower
    // half on the one after (a whole first paint of one is too long for one turn), before the
    // fade shows them.
    const std::array<QWidget*, 3> parts{inspectorHost_, timelineRegion_, canvasArea_};
    constexpr std::size_t kStepsPerPart = 3;
    if (transition != loadingTransition_) {
        return;  // loading again, or ended otherwise
    }
    if (part >= kStepsPerPart * parts.size() || !isVisible()) {
        fadeLoadingOverlay(0.0);
        return;
    }
    QWidget* widget = parts[part / kStepsPerPart];
    if (widget->isVisible() && !widget->size().isEmpty()) {
        const std::size_t step = part % kStepsPerPart;
        const bool laysOut = step == 0;
        const support::PerformanceTraceSpan traced(laysOut ? "workspace.stage.beneath.layout"
                                                           : "workspace.stage.beneath");
        const qreal ratio = widget->devicePixelRatioF();
        if (laysOut) {
            QPixmap scratch(QSize(1, 1));
            scratch.setDevicePixelRatio(ratio);
            widget->render(&scratch, QPoint(), QRegion(-1, -1, 1, 1));
        } else {
            const int upper = widget->height() / 2;
            const QRect band = step == 1
                                   ? QRect(0, 0, widget->width(), upper)
                                   : QRect(0, upper, widget->width(), widget->height() - upper);
            if (!band.isEmpty()) {
                QPixmap scratch(band.size() * ratio);
                scratch.setDevicePixelRatio(ratio);
                widget->render(&scratch, QPoint(), QRegion(band));
            }
        }
    }
    QTimer::singleShot(
        0, this, [this, transition, part] { paintBeneathOverlayThenFade(transition, part + 1); });
}

void WorkspaceEditorStage::fadeLoadingOverlay(double opacity) {
    loadingAnimation_->setDuration(widgets::Motion::kInteractionMilliseconds);
    loadingAnimation_->setStartValue(loadingOpacity_);
    loadingAnimation_->setEndValue(opacity);
    loadingAnimation_->start();
}

QRect WorkspaceEditorStage::canvasGeometry() const {
    return canvasArea_->geometry();
}

QRect WorkspaceEditorStage::timelineGeometry() const {
    return timelineRegion_->isVisible() ? timelineRegion_->geometry() : QRect();
}

QRect WorkspaceEditorStage::inspectorGeometry() const {
    return inspectorHost_->isVisible() ? inspectorHost_->geometry() : QRect();
}

void WorkspaceEditorStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void WorkspaceEditorStage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide is the window being minimised; the stage only goes away otherwise.
    if (!event->spontaneous()) {
        Q_EMIT disappeared();
    }
}

void WorkspaceEditorStage::animate(QVariantAnimation* animation, double target, int milliseconds) {
    animation->stop();
    double& progress = animation == timelineAnimation_ ? timelineProgress_ : inspectorProgress_;
    if (widgets::Motion::isReduced() || !isVisible()) {
        progress = target;
        layoutParts();
        return;
    }
    animation->setDuration(milliseconds);
    animation->setStartValue(progress);
    animation->setEndValue(target);
    animation->start();
}

void WorkspaceEditorStage::layoutParts() {
    const int stageWidth = width();
    const int stageHeight = height();
    const bool tall = isTimelineTall();
    const double regionHeight = WorkspaceEditorStageMetrics::timelineRegionHeight(tall);
    // Until a timeline is plugged in there is nothing to show in its region: the canvas and the
    // inspector take the whole height instead of leaving an empty band.
    const double timelineProgress = timeline_.isNull() ? 0 : timelineProgress_;
    const int shownTimeline = static_cast<int>(std::lround(regionHeight * timelineProgress));

    // The inspector's spacer: the canvas column ends where the inspector begins, so the canvas
    // card is fitted to the part of the stage nothing covers.
    const int inspectorWidth = static_cast<int>(WorkspaceEditorStageMetrics::kInspectorColumnWidth);
    const int inspectorOffset =
        static_cast<int>(std::lround(inspectorWidth * (1 - inspectorProgress_)));
    const int spacer = inspectorWidth - inspectorOffset;
    canvasArea_->setGeometry(0, 0, std::max(0, stageWidth - spacer),
                             std::max(0, stageHeight - shownTimeline));

    // The timeline keeps its full height and moves in from the bottom edge.
    timelineRegion_->setGeometry(0, stageHeight - shownTimeline, stageWidth,
                                 static_cast<int>(regionHeight));
    timelineRegion_->setVisible(timelineProgress > 0);

    const int inspectorHeight = static_cast<int>(std::lround(
        WorkspaceEditorStageMetrics::inspectorColumnHeight(stageHeight, tall, timelineProgress)));
    inspectorHost_->setGeometry(stageWidth - inspectorWidth + inspectorOffset, 0, inspectorWidth,
                                inspectorHeight);
    inspectorHost_->setVisible(inspectorProgress_ > 0);
    inspectorHost_->raise();

    loadingOverlay_->setGeometry(rect());
    loadingOverlay_->raise();
}

}  // namespace mirel::workspace

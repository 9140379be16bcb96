#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QPalette>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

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

    loadingOverlay_ = new QWidget(this);
    loadingOverlay_->setObjectName(QStringLiteral("workspace.initialResources.loading"));
    fillStageWidget(loadingOverlay_, widgets::Palette::workspace());
    auto* loadingLayout = new QVBoxLayout(loadingOverlay_);
    loadingLayout->setAlignment(Qt::AlignCenter);
    auto* loadingEffect = new QGraphicsOpacityEffect(loadingOverlay_);
    loadingEffect->setOpacity(0);
    loadingOverlay_->setGraphicsEffect(loadingEffect);
    loadingOverlay_->hide();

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
        static_cast<QGraphicsOpacityEffect*>(loadingOverlay_->graphicsEffect())
            ->setOpacity(loadingOpacity_);
        loadingOverlay_->setVisible(loadingOpacity_ > 0);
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
    if (preparing && !isVisible()) {
        // A window that opens loading shows the overlay from its first paint, never the
        // half-built canvas beneath it.
        loadingOpacity_ = 1;
        static_cast<QGraphicsOpacityEffect*>(loadingOverlay_->graphicsEffect())->setOpacity(1);
        loadingOverlay_->show();
        return;
    }
    loadingAnimation_->setDuration(widgets::Motion::kInteractionMilliseconds);
    loadingAnimation_->setStartValue(loadingOpacity_);
    loadingAnimation_->setEndValue(preparing ? 1.0 : 0.0);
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

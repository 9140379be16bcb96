/*
 * Builds the content of a workspace window and keeps its parts in step: a toolbar above a content
 * area where the conversation column, the editor stage, the export layer and a hairline are
 * positioned by hand. Visibility changes go through the presentation model, whose signals come
 * back here and update the stage and the column. Export changes arrive through an observer and end
 * in one method that compares them with the last known state. History, export and conversation are
 * held as weak targets and tested before use. A notification's target waits until the view has
 * been shown and, for a conversation, until no export renders.
 */
#include "Mirel/Workspace/Views/WorkspaceView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceHistoryInspector.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"
#include "Mirel/Workspace/Views/WorkspaceConversationPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceExportPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryPresenting.h"

namespace mirel::workspace {

namespace {

constexpr qreal kHairlineOpacity = 0.48;
constexpr qreal kHairlineWidth = 0.5;

// The separator under the toolbar, drawn over the content and transparent to the pointer.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(widgets::withOpacity(widgets::Palette::separator(), kHairlineOpacity),
                            kHairlineWidth));
        // The line is centred at half its width, y = 0.25, so the 0.5 stroke covers 0 to 0.5 and
        // is not clipped by the widget's top edge.
        painter.drawLine(QPointF(0, kHairlineWidth / 2), QPointF(width(), kHairlineWidth / 2));
    }
};

// The layout has no margins or spacing, so a widget added by placeIn fills the whole container.
QWidget* makeContainer(QWidget* parent, const char* objectName) {
    auto* container = new QWidget(parent);
    container->setObjectName(QString::fromUtf8(objectName));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return container;
}

// Puts `widget` into `container` in place of what `slot` held (deleted); a container without a
// layout leaves the widget's geometry to its owner.
void placeIn(QWidget* container, QPointer<QWidget>& slot, QWidget* widget) {
    // Deleting the old widget also takes it out of its parent and layout, so the container never
    // holds both. A null widget just empties the slot.
    delete slot.data();
    slot = widget;
    if (widget != nullptr) {
        widget->setParent(container);
        if (container->layout() != nullptr) {
            container->layout()->addWidget(widget);
        }
        // A widget given a new parent is hidden by Qt and needs an explicit show. Inside a hidden
        // container it still stays invisible until the container shows.
        widget->show();
    }
}

}  // namespace

// The creation order matters: the responder and the toolbar are given the presentation model, and
// the stage is given the section registry, so each of these must exist before its user. The models
// for playback, devices, export and conversation come later through their setters; only the
// history is taken from the parts here.
WorkspaceView::WorkspaceView(WorkspaceViewParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("workspace.root"));
    setPalette(widgets::paletteFor(widgets::Appearance::dark));
    setAutoFillBackground(true);
    // Read back after the dark palette is set, so that only the Window colour is replaced and the
    // other roles stay dark.
    QPalette background = palette();
    background.setColor(QPalette::Window, widgets::Palette::workspace());
    setPalette(background);

    presentation_ = new WorkspaceEditorPresentationModel(this);
    responder_ = new WorkspaceHistoryCommandResponder(this);
    responder_->setEditorPresentation(presentation_);
    // The stage does not exist yet at this point; the lambda reads stage_ only when the signal
    // fires.
    connect(responder_, &WorkspaceHistoryCommandResponder::inspectorDestinationChosen, this,
            [this] { stage_->inspectorHost().focusSelectedPage(); });
    sections_ = new WorkspaceInspectorSectionRegistry(this);

    toolbar_ = new WorkspaceToolbar(*presentation_, this);
    toolbar_->setProjectName(parts_.projectName);
    connect(toolbar_, &WorkspaceToolbar::labelStyleChosen, this,
            &WorkspaceView::toolbarLabelStyleChosen);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("workspace.content"));
    content_->installEventFilter(this);
    // Deliberately without a layout: placeIn then leaves the geometry alone, and layoutContent can
    // keep the content at full width while the column around it is narrower.
    conversationColumn_ = new QWidget(content_);
    conversationColumn_->setObjectName(QStringLiteral("workspace.conversationColumn"));
    conversationColumn_->hide();
    stage_ = new WorkspaceEditorStage(*sections_, content_);
    connect(stage_, &WorkspaceEditorStage::inspectorSelected, this,
            [this](WorkspaceInspectorDestination destination) {
                presentation_->selectInspectorDestination(destination,
                                                          /*historyIsAvailable=*/true);
            });
    exportLayer_ = makeContainer(content_, "workspace.exportLayer");
    exportLayer_->hide();
    // The export popover owns the window's keys while it shows, as every overlay does. What it
    // covers keeps its look (the toolbar dims itself), and a press beside it does nothing.
    (new widgets::OverlayModality(*exportLayer_))->setOutsidePress([] {});
    hairline_ = new Hairline(content_);
    widgets::markAccessibleHidden(hairline_);
    widgets::Localization::shared().track(this, [this] {
        const QString name = widgets::localized("workspace.accessibilityLabel");
        setAccessibleName(name);
        content_->setAccessibleName(name);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(content_, 1);

    conversationAnimation_ = new QVariantAnimation(this);
    conversationAnimation_->setEasingCurve(widgets::Motion::easeOut());
    connect(conversationAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                // Each animation step stores the open fraction of the column, from 0 (closed) to 1
                // (open), and lays the content out again from it.
                conversationProgress_ = value.toDouble();
                layoutContent();
            });

    connect(presentation_, &WorkspaceEditorPresentationModel::stateChanged, this,
            &WorkspaceView::presentationStateChanged);
    connect(presentation_, &WorkspaceEditorPresentationModel::conversationSidebarChanged, this,
            &WorkspaceView::conversationColumnChanged);
    connect(presentation_, &WorkspaceEditorPresentationModel::inspectorDestinationChanged, this,
            [this] { stage_->setSelectedInspector(presentation_->inspectorDestination()); });
    // The signal connected above reports changes only, so the initial destination has to be passed
    // on once by hand.
    stage_->setSelectedInspector(presentation_->inspectorDestination());

    history_ = WorkspaceWeakTarget<WorkspaceHistoryPresenting>(parts_.history, parts_.owner);
    responder_->setHistory(history_.get(), parts_.owner);
    registerHistoryInspector();

    alerts_ = new WorkspaceFailureAlerts(this);
    alerts_->setProjectName(parts_.projectName.toStdString());
    // The sources are moved out one by one; the list of emptied elements is then cleared so that
    // nothing uses them again.
    for (auto& source : parts_.failureAlerts) {
        alerts_->addSource(std::move(source));
    }
    parts_.failureAlerts.clear();
}

WorkspaceView::~WorkspaceView() {
    // The responder is a child object and would be deleted only in the base class destructor,
    // after this class's members are gone. Detaching here ends its link to the window while the
    // view is still whole.
    responder_->detach();
}

// Registers a factory for the history page, or nothing when there is no history. The factory
// captures the weak target by value and not the view, and every update tests it again, so a page
// that outlives the history keeps its last configuration instead of reaching a destroyed object.
void WorkspaceView::registerHistoryInspector() {
    if (!history_) {
        return;
    }
    WorkspaceInspectorSection section;
    section.makeContent = [history = history_]() -> QWidget* {
        auto* inspector = new WorkspaceHistoryInspector(/*showsHeader=*/false);
        const auto update = [inspector, history] {
            if (auto* presenting = history.get()) {
                inspector->setConfiguration(presenting->panelConfiguration());
            }
        };
        if (auto* presenting = history.get()) {
            // The inspector is the context of the observer, so the updates end when the page is
            // destroyed.
            presenting->observe(inspector, update);
        }
        // Entry titles follow the interface language.
        widgets::Localization::shared().track(inspector, update);
        // Returned without a parent; the caller has to place and own it.
        return inspector;
    };
    sections_->registerSection(WorkspaceInspectorDestination::history, std::move(section));
}

void WorkspaceView::setCanRemoveProject(bool canRemoveProject) {
    responder_->setCanRemoveProject(canRemoveProject);
}

// Disabling the toolbar and the content also disables every control inside them. Controls that
// were disabled on their own stay so when the removal ends.
void WorkspaceView::setRemovingProject(bool removing) {
    removingProject_ = removing;
    toolbar_->setEnabled(!removing);
    content_->setEnabled(!removing);
}

void WorkspaceView::setAgentsPresented(bool presented) {
    toolbar_->setAgentsPresented(presented);
}

// Stores the target a notification asks for and applies it at once if the view has already been
// shown; otherwise the first show event applies it. Setting the value that is still waiting does
// nothing. An applied value has been cleared, so setting it once more applies it again, and an
// empty value drops one that is waiting.
void WorkspaceView::setSystemNotificationPresentation(
    std::optional<MirelWorkspaceNotificationPresentation> presentation) {
    if (presentation == notificationPresentation_) {
        return;
    }
    notificationPresentation_ = std::move(presentation);
    if (hasAppeared_) {
        applySystemNotificationPresentation();
    }
}

void WorkspaceView::setOnConsumeSystemNotificationPresentation(
    std::function<void(const std::string&)> onConsume) {
    onConsumeNotificationPresentation_ = std::move(onConsume);
}

void WorkspaceView::setOnToggleDashboard(std::function<void()> onToggleDashboard) {
    toolbar_->setOnToggleDashboard(std::move(onToggleDashboard));
}

void WorkspaceView::setOnOpenAgents(std::function<void()> onOpenAgents) {
    toolbar_->setOnOpenAgents(std::move(onOpenAgents));
}

void WorkspaceView::setOnRequestProjectRemoval(std::function<void()> onRequestProjectRemoval) {
    responder_->setOnRequestProjectRemoval(std::move(onRequestProjectRemoval));
}

void WorkspaceView::setToolbarLabelStyle(WorkspaceToolbarLabelStyle style) {
    toolbar_->setLabelStyle(style);
}

void WorkspaceView::setPlayback(WorkspacePlaybackCommanding* playback, QObject* owner) {
    responder_->setPlayback(playback, owner);
}

void WorkspaceView::setDevices(WorkspaceDeviceCommanding* devices, QObject* owner) {
    responder_->setDevices(devices, owner);
}

void WorkspaceView::setExport(WorkspaceExportPresenting* exportPresenting, QObject* owner,
                              QWidget* panel, QWidget* toolbarControl) {
    export_ = WorkspaceWeakTarget<WorkspaceExportPresenting>(exportPresenting, owner);
    responder_->setExport(exportPresenting, owner);
    placeIn(exportLayer_, exportPanel_, panel);
    toolbar_->setExportControl(toolbarControl);
    exportToolbarControl_ = toolbarControl;
    // The current state is recorded before observing, so an export that is already open when it is
    // connected does not count as newly presented. The call at the end then only brings the
    // widgets in line and does not emit exportPresentationBegan.
    lastExportPresented_ = exportPresented();
    lastRendering_ = rendering();
    if (export_) {
        export_->observe(this, [this] { exportStateChanged(); });
    }
    exportStateChanged();
}

void WorkspaceView::setConversation(WorkspaceConversationPresenting* conversation, QObject* owner,
                                    QWidget* column, QWidget* toolbarControl) {
    conversation_ = WorkspaceWeakTarget<WorkspaceConversationPresenting>(conversation, owner);
    placeIn(conversationColumn_, conversationContent_, column);
    toolbar_->setConversationControl(toolbarControl);
    // The new content may prefer another width, and no layout of the column reacts to that, so the
    // geometry is computed again here.
    layoutContent();
}

// Shows or hides the screen video track and opens a closed timeline when there is a track to show.
// It never closes the timeline: deactivating the video removes the track only.
void WorkspaceView::deviceSelectionDidActivate(bool showsScreenVideo) {
    stage_->setShowsScreenVideoTrack(showsScreenVideo);
    if (showsScreenVideo && !presentation_->state().visibility.showsTimeline) {
        presentation_->apply(WorkspaceEditorPresentationAction::showTimeline);
    }
}

void WorkspaceView::selectedScreenVideoDidChange() {
    if (!presentation_->state().visibility.showsTimeline) {
        presentation_->apply(WorkspaceEditorPresentationAction::showTimeline);
    }
}

bool WorkspaceView::isExportPanelShown() const {
    return exportLayer_->isVisible();
}

// The width is tested as well as the visibility, and isVisible is also false while the window
// itself is hidden.
bool WorkspaceView::isConversationColumnShown() const {
    return conversationColumn_->isVisible() && conversationColumn_->width() > 0;
}

bool WorkspaceView::exportPresented() const {
    return export_ && export_->isExportPresented();
}

bool WorkspaceView::rendering() const {
    return export_ && export_->isRendering();
}

void WorkspaceView::presentationStateChanged() {
    // Takes the focus from the focused control before panels change, so that no field keeps it
    // while its panel is being hidden.
    endTextEditing();
    const auto& visibility = presentation_->state().visibility;
    // Read before the stage is updated, because inspectorHidden is emitted only on the step from
    // shown to hidden and not on every state change that finds the inspector closed.
    const bool inspectorWasShown = stage_->showsInspector();
    stage_->setShowsInspector(visibility.showsSidebar);
    if (inspectorWasShown && !visibility.showsSidebar) {
        Q_EMIT inspectorHidden();
    }
    stage_->setShowsEditorTimeline(visibility.showsTimeline);
}

void WorkspaceView::conversationColumnChanged() {
    endTextEditing();
    const double target = presentation_->showsConversationSidebar() ? 1 : 0;
    conversationAnimation_->stop();
    // A column that is streaming an answer opens and closes at once.
    const bool receiving = conversation_ && conversation_->isReceivingOutput();
    // With reduced motion, incoming output or a hidden view the column jumps to its end position,
    // since there is nothing to gain from a layout for every animation step.
    if (widgets::Motion::isReduced() || receiving || !isVisible()) {
        conversationProgress_ = target;
        layoutContent();
        return;
    }
    conversationAnimation_->setDuration(widgets::Motion::kInteractionMilliseconds);
    // Starts from the present fraction rather than from 0 or 1: a column reversed at 0.4 while
    // opening closes from 0.4 without a jump.
    conversationAnimation_->setStartValue(conversationProgress_);
    conversationAnimation_->setEndValue(target);
    conversationAnimation_->start();
}

// Brings the toolbar, the export layer and the accessibility tree in line with the export, then
// acts on what changed since the last call. It may be called when nothing changed; the steps that
// must happen once depend on the comparison with the last state.
void WorkspaceView::exportStateChanged() {
    const bool presented = exportPresented();
    const bool isRendering = rendering();
    // The focus has to be read before the layer is hidden, because Qt moves the focus away from a
    // widget that is being hidden.
    QWidget* focused = window()->focusWidget();
    const bool panelHadFocus = focused != nullptr && exportLayer_->isAncestorOf(focused);
    toolbar_->setExportPresented(presented);
    toolbar_->setRendering(isRendering);
    exportLayer_->setVisible(presented);
    // The editor row behind the popover is out of the accessibility tree while it shows.
    widgets::setAccessibleHidden(stage_, presented);
    widgets::setAccessibleHidden(conversationColumn_, presented);
    if (presented) {
        exportLayer_->raise();
        hairline_->raise();
    }
    const bool presentedChanged = presented != lastExportPresented_;
    const bool renderingEnded = lastRendering_ && !isRendering;
    // Stored before any signal or call that could lead back into this method, so that a nested
    // call compares with the new state and does not report the same change twice.
    lastExportPresented_ = presented;
    lastRendering_ = isRendering;
    if (presentedChanged && presented) {
        endTextEditing();
        Q_EMIT exportPresentationBegan();
    }
    // The focus the panel held goes back to the control that opened it, not to whatever control
    // of the workspace follows in the chain.
    if (presentedChanged && !presented && panelHadFocus && exportToolbarControl_ &&
        exportToolbarControl_->isVisible() && exportToolbarControl_->isEnabled()) {
        exportToolbarControl_->setFocus(Qt::OtherFocusReason);
    }
    // Gives a waiting notification target another chance. A conversation target that arrived
    // during rendering is applied when rendering goes from true to false; closing the panel while
    // the export still renders leaves it waiting.
    if ((presentedChanged && !presented) || renderingEnded) {
        applySystemNotificationPresentation();
    }
    updateOverwriteConfirmation();
}

// Keeps at most one confirmation open, and only while the export asks for one. When the need ends,
// the dialog is rejected and its finished handler clears the pointer.
void WorkspaceView::updateOverwriteConfirmation() {
    const bool required = export_ && export_->requiresOverwriteConfirmation();
    if (!required) {
        if (overwriteConfirmation_) {
            overwriteConfirmation_->reject();
        }
        return;
    }
    if (overwriteConfirmation_) {
        return;
    }
    auto* confirmation = new QMessageBox(window());
    confirmation->setObjectName(QStringLiteral("workspace.export.replaceConfirmation"));
    widgets::applyWindowAppearance(*confirmation, widgets::Appearance::dark);
    confirmation->setIcon(QMessageBox::Warning);
    confirmation->setWindowModality(Qt::WindowModal);
    const QString title = widgets::localized("workspace.export.replaceTitle");
    confirmation->setWindowTitle(title);
    confirmation->setTextFormat(Qt::RichText);
    // The text is shown as rich text for the bold title, so the localized title is escaped to keep
    // characters such as < or & literal.
    confirmation->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    confirmation->setInformativeText(widgets::localized("workspace.export.replaceMessage"));
    QPushButton* cancel = confirmation->addButton(widgets::localized("workspace.export.cancel"),
                                                  QMessageBox::RejectRole);
    QPushButton* replace = confirmation->addButton(widgets::localized("workspace.export.replace"),
                                                   QMessageBox::DestructiveRole);
    confirmation->setDefaultButton(cancel);
    confirmation->setEscapeButton(cancel);
    // Any dismissal cancels the waiting export; Replace starts it first, so that the
    // cancellation then finds nothing waiting.
    connect(confirmation, &QDialog::finished, this, [this, confirmation, replace] {
        // Cleared before the export is called: a state change reported during that call must not
        // find and reject a dialog that has already finished.
        if (overwriteConfirmation_ == confirmation) {
            overwriteConfirmation_ = nullptr;
        }
        // Deferred because this runs inside a signal of the dialog itself.
        confirmation->deleteLater();
        if (!export_) {
            return;
        }
        if (confirmation->clickedButton() == replace) {
            export_->confirmOverwrite();
        }
        export_->cancelOverwrite();
    });
    overwriteConfirmation_ = confirmation;
    // Returns at once, unlike exec; the answer arrives through the finished handler.
    confirmation->open();
}

// Applies the waiting target once and then reports its id as consumed, also when the export or
// conversation it needs is absent. An export target opens the panel unless it is open already; a
// conversation target closes the panel, opens the column and reveals the turn.
void WorkspaceView::applySystemNotificationPresentation() {
    if (!notificationPresentation_) {
        return;
    }
    // A copy, because the member is reset below while the target and the id are still needed.
    const MirelWorkspaceNotificationPresentation presentation = *notificationPresentation_;
    const bool isExport =
        presentation.target.kind == MirelWorkspaceNotificationTarget::Kind::exportPanel;
    // A conversation target is held while an export renders and applied when it ends.
    if (!isExport && rendering()) {
        return;
    }
    // Taken first: presenting or dismissing the export panel reports back here at once.
    notificationPresentation_.reset();
    if (isExport) {
        if (export_ && !export_->isExportPresented()) {
            export_->presentExport();
        }
    } else {
        if (exportPresented()) {
            export_->dismissExport();
        }
        presentation_->presentConversationSidebar();
        if (conversation_) {
            conversation_->revealTurn(presentation.target.identifier);
        }
    }
    if (onConsumeNotificationPresentation_) {
        onConsumeNotificationPresentation_(presentation.id);
    }
}

// Clears the focus of whichever control has it in the application's active window, text field or
// not. Without an active window nothing happens.
void WorkspaceView::endTextEditing() {
    if (QWidget* active = QApplication::activeWindow()) {
        if (QWidget* focus = active->focusWidget()) {
            focus->clearFocus();
        }
    }
}

// Runs on every show and parent change. Repeating it for the same window is harmless for the
// filter, since Qt keeps one installation per filter object. When the view is itself the window no
// filter is needed: event() receives the key.
void WorkspaceView::attachToWindow() {
    QWidget* window = this->window();
    responder_->attach(window);
    if (window != this) {
        // Escape that no control of the window took leaves preview mode.
        window->installEventFilter(this);
        widgets::applyWindowAppearance(*window, widgets::Appearance::dark);
    }
}

// Toggles only when preview mode is on, so a plain Escape can leave the mode but never enter it.
// Escape with a modifier is not taken.
bool WorkspaceView::leavesPreviewMode(const QKeyEvent& key) {
    if (key.key() != Qt::Key_Escape || key.modifiers() != Qt::NoModifier ||
        !presentation_->state().isPreviewMode()) {
        return false;
    }
    presentation_->togglePreviewMode();
    return true;
}

bool WorkspaceView::eventFilter(QObject* watched, QEvent* event) {
    // The children of the content area are not in a layout, so its resize is the moment to place
    // them again.
    if (watched == content_ && event->type() == QEvent::Resize) {
        layoutContent();
    }
    // A key press reaches the window after the focused control and its parents have ignored it, so
    // a field that uses Escape itself comes first.
    if (watched == window() && watched != this && event->type() == QEvent::KeyPress &&
        leavesPreviewMode(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool WorkspaceView::event(QEvent* event) {
    // Escape that no control inside took leaves preview mode.
    if (event->type() == QEvent::KeyPress && leavesPreviewMode(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // The base class handles the event first; the window is attached afterwards, when the new
    // parent or visibility is in effect.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::ParentChange:
            attachToWindow();
            break;
        // Attaches again on show, because Qt sends ParentChange only to the widget that was moved:
        // when an ancestor moves to another window, this view gets no such event.
        case QEvent::Show:
            attachToWindow();
            if (!hasAppeared_) {
                hasAppeared_ = true;
                applySystemNotificationPresentation();
            }
            break;
        default:
            break;
    }
    return handled;
}

// Places the children of the content area from its size and the column's open fraction. With a
// preferred column width of 320, a fraction of 0.25 and an area 1200 wide, the column is 80 wide,
// its content starts at 80 - 320 = -240, and the stage takes the remaining 1120 from x = 80.
// Without conversation content the column is 0 wide.
void WorkspaceView::layoutContent() {
    const int width = content_->width();
    const int height = content_->height();
    const int fullColumn =
        conversationContent_ ? std::max(conversationContent_->sizeHint().width(), 0) : 0;
    const int column = static_cast<int>(std::lround(fullColumn * conversationProgress_));
    // At width 0 the column is hidden, which also keeps its controls out of the tab order.
    conversationColumn_->setVisible(column > 0);
    conversationColumn_->setGeometry(0, 0, column, height);
    if (conversationContent_) {
        // The column slides in from the leading edge.
        conversationContent_->setGeometry(column - fullColumn, 0, fullColumn, height);
    }
    // The width is kept at 0 or more for an area narrower than the column.
    stage_->setGeometry(column, 0, std::max(0, width - column), height);
    exportLayer_->setGeometry(0, 0, width, height);
    hairline_->setGeometry(0, 0, width, 1);
    // Raised last so that the separator stays above the stage and the export layer.
    hairline_->raise();
}

}  // namespace mirel::workspace

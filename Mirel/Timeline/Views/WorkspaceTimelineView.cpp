/*
 * Joins the transport bar, the tracks and their floating overlays into one widget and routes input
 * between them. Requests from the transport arrive as signals and become calls on the model or on
 * the current trim track; the model's and the track's changed signals then come back through
 * refresh() and refreshVideoState(), which push the new state out to the child views. Whether the
 * track picker or the preset browser is open is kept by the transport, so closePopovers() and
 * refreshTapCatcher() ask it instead of holding a copy. The constructor creates the transport,
 * tracks, picker, tap catcher and zoom help before connecting signals, because the handlers use
 * these pointers without checking them.
 */
#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetButton.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTrackPicker.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;

// The panel's accessibility: one container whose adjust actions step the playhead by a frame.
class TimelinePanelAccessible final : public QAccessibleWidget {
public:
    // The interface keeps a reference to the model, so the model has to outlive it.
    TimelinePanelAccessible(WorkspaceTimelineView* view, WorkspaceTimelineModel& model)
        : QAccessibleWidget(view, QAccessible::Grouping), model_(model) {}
    QStringList actionNames() const override {
        // The base actions stay in the list, so a reader can still focus the panel; doAction()
        // likewise hands names it does not know back to the base.
        return QAccessibleWidget::actionNames() << QAccessibleActionInterface::increaseAction()
                                                << QAccessibleActionInterface::decreaseAction();
    }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::increaseAction())
            model_.stepPlayhead(1);
        else if (name == QAccessibleActionInterface::decreaseAction())
            model_.stepPlayhead(-1);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    WorkspaceTimelineModel& model_;
};

// Qt asks the installed factories in turn for an object's interface. Null for objects of other
// classes lets Qt go on to the next factory; a returned interface is then owned by Qt's
// accessibility cache.
QAccessibleInterface* timelinePanelAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<WorkspaceTimelineView*>(object))
        return new TimelinePanelAccessible(view, view->model());
    return nullptr;
}

// Covers the tracks while the track picker or the preset browser is open: a click closes them.
class TimelinePopoverTapCatcher final : public QWidget {
public:
    // Takes the callback by value and moves it into place. The owner decides when the catcher
    // shows and which area it covers.
    TimelinePopoverTapCatcher(QWidget* parent, std::function<void()> onTap)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName("workspace.timeline.popoverTapCatcher");
        // With no background painted, the tracks stay visible beneath the catcher.
        setAttribute(Qt::WA_NoSystemBackground);
        // An explicit hide() keeps this child hidden when its parent is first shown; otherwise it
        // would appear with the panel and swallow presses on the tracks.
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the press ends it here, so the click that closes a popover does not also
        // travel on to the panel.
        event->accept();
        onTap_();
    }

private:
    std::function<void()> onTap_;
};
}  // namespace

// Lays out the bar, the separator line and the tracks in a column, then adds the overlays outside
// the layout so that they can float over it. The signal handlers look at members such as
// trimTrack_ when they run, not when they are connected.
WorkspaceTimelineView::WorkspaceTimelineView(WorkspaceTimelineModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The static initializer runs once per process, so further panels do not install the factory
    // again.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(timelinePanelAccessibleFactory);
        return true;
    }();
    (void)accessibilityInstalled;
    setObjectName("workspace.timeline");
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("workspace.timeline.title")); });
    // The panel takes focus by Tab and by click; without a focus policy keyPressEvent() would not
    // get the timeline's keys in either way.
    setFocusPolicy(Qt::StrongFocus);
    // The palette's Window colour set below is painted only because the background is filled
    // automatically.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Palette::workspace());
    setPalette(colors);

    transport_ = new WorkspaceTimelineTransportView(model_, this);
    auto* separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    QColor separatorColor = Palette::separator();
    separatorColor.setAlphaF(0.48);
    line.setColor(QPalette::Window, separatorColor);
    separator->setPalette(line);
    widgets::markAccessibleHidden(separator);

    tracks_ = new WorkspaceTimelineTrackView(model_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(transport_);
    column->addWidget(separator);
    // The tracks end where the inspector column begins: nothing is drawn under it.
    tracksRow_ = new QHBoxLayout;
    tracksRow_->setContentsMargins(0, 0, 0, 0);
    tracksRow_->addWidget(tracks_);
    // Stretch 1 gives the tracks the height left over by the bar and the one-pixel separator.
    column->addLayout(tracksRow_, 1);

    picker_ = new WorkspaceTimelineTrackPicker(
        [this] {
            // Going through the setter keeps the transport, the tracks and the picker on the same
            // value and emits the change signal; flipping the field alone would do neither.
            setShowsAnimationTrack(!showsAnimationTrack_);
            transport_->setTrackPickerPresented(false);
        },
        this);
    picker_->hide();
    // The picker is the window's only part the keyboard and readers reach while it shows; Escape
    // or a press beside it closes it.
    auto* pickerModality = new widgets::OverlayModality(*picker_);
    pickerModality->setEscape([this] { transport_->setTrackPickerPresented(false); });
    pickerModality->setOutsidePress([this] { transport_->setTrackPickerPresented(false); });
    tapCatcher_ = new TimelinePopoverTapCatcher(this, [this] { closePopovers(); });
    // The help starts without text because the visible duration depends on zoom and width; it is
    // computed each time the help is presented.
    zoomHelp_ = new widgets::WorkspaceImmediateHelp(&transport_->zoomSlider(), QString());

    connect(transport_, &WorkspaceTimelineTransportView::trackPickerPresentedChanged, this,
            [this](bool presented) {
                // The clip count and the track states may have changed while the picker was
                // hidden, since updates reach it only while visible, so they are set afresh before
                // it appears.
                picker_->setState(static_cast<int>(model_.clips().size()), showsAnimationTrack_,
                                  trimTrack_ && trimTrack_->source());
                placeOverlays();
                // The picker grows from its top-leading corner, under the menu that opens it.
                if (presented) {
                    TimelinePanelTransition::present(picker_, TimelinePanelTransition::kTopLeading,
                                                     0.96);
                } else {
                    TimelinePanelTransition::dismiss(picker_, TimelinePanelTransition::kTopLeading,
                                                     0.96);
                    picker_->hide();
                }
                refreshTapCatcher();
            });
    connect(&transport_->motionPresetButton(),
            &WorkspaceTimelineMotionPresetButton::presentedChanged, this,
            [this] { refreshTapCatcher(); });
    connect(transport_, &WorkspaceTimelineTransportView::zoomHelpPresentedChanged, this,
            [this](bool presented) {
                // The text is set before the help is shown or hidden, so it never opens with the
                // figure from an earlier zoom.
                zoomHelp_->setHelpText(zoomHelpText());
                zoomHelp_->setPresented(presented);
            });
    connect(transport_, &WorkspaceTimelineTransportView::showsAnimationTrackRequested, this,
            &WorkspaceTimelineView::setShowsAnimationTrack);
    using Command = WorkspaceTimelineVideoTrimCommandKind;
    // Builds a handler for one trim command. It reads trimTrack_ when the signal fires, so
    // replacing the track needs no new connections, and without a track the request does nothing.
    const auto command = [this](Command kind) {
        return [this, kind] {
            if (trimTrack_)
                trimTrack_->applyCommand(kind);
        };
    };
    connect(transport_, &WorkspaceTimelineTransportView::discardBeforePlayheadRequested, this,
            command(Command::discardBeforePlayhead));
    connect(transport_, &WorkspaceTimelineTransportView::discardAfterPlayheadRequested, this,
            command(Command::discardAfterPlayhead));
    connect(transport_, &WorkspaceTimelineTransportView::restoreFullVideoRequested, this,
            command(Command::restoreFullVideo));
    connect(transport_, &WorkspaceTimelineTransportView::originalAudioPreviewed, this,
            [this](double volume) {
                if (trimTrack_)
                    trimTrack_->previewAudioVolume(volume);
            });
    connect(transport_, &WorkspaceTimelineTransportView::originalAudioCommitted, this,
            [this](double volume) {
                if (trimTrack_)
                    trimTrack_->commitAudioVolume(volume);
            });
    connect(&model_, &WorkspaceTimelineModel::changed, this, &WorkspaceTimelineView::refresh);
    // The focus window is null when no window of the application has focus. That differs from this
    // panel's window handle too, so popovers and gestures end in that case as well as when a
    // sibling window takes focus.
    connect(qApp, &QApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != this->window()->windowHandle()) {
            closePopovers();
            tracks_->abandonInteraction();
        }
    });
    // Switching to another application pauses playback and drops the skimmer.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Inactive, hidden and suspended are treated alike.
                if (state != Qt::ApplicationActive)
                    applicationDidDeactivate();
            });
    // Fills in the accessible time at once instead of waiting for the model's first change.
    refresh();
}

// No deletes are needed: the child widgets go with this widget through Qt's parent ownership, and
// the model and the trim track belong to others.
WorkspaceTimelineView::~WorkspaceTimelineView() = default;

// Both the picker and outside owners set the value here. The children are updated on each call,
// but the signal is emitted only on a real change, which stops two objects connected to each
// other's change signals from calling back and forth forever.
void WorkspaceTimelineView::setShowsAnimationTrack(bool shows) {
    const bool changed = showsAnimationTrack_ != shows;
    showsAnimationTrack_ = shows;
    transport_->setShowsAnimationTrack(shows);
    tracks_->setShowsAnimationTrack(shows);
    picker_->setState(static_cast<int>(model_.clips().size()), shows,
                      trimTrack_ && trimTrack_->source());
    if (changed)
        Q_EMIT showsAnimationTrackChanged(shows);
}

void WorkspaceTimelineView::setVideoTrimTrack(WorkspaceTimelineVideoTrimTrack* track) {
    // Drops both connections to the old track. If its destroyed handler stayed connected, the old
    // track's later deletion would clear the pointer to the new one.
    if (trimTrack_)
        disconnect(trimTrack_, nullptr, this, nullptr);
    trimTrack_ = track;
    tracks_->setVideoTrimTrack(track);
    if (trimTrack_) {
        connect(trimTrack_, &WorkspaceTimelineVideoTrimTrack::changed, this,
                &WorkspaceTimelineView::refreshVideoState);
        connect(trimTrack_, &QObject::destroyed, this, [this] {
            // The track is already being destroyed, so the pointer is cleared before
            // refreshVideoState() runs; that call then sees no track and publishes an empty state.
            trimTrack_ = nullptr;
            tracks_->setVideoTrimTrack(nullptr);
            refreshVideoState();
        });
    }
    refreshVideoState();
}

// Builds the transport's video state from scratch. Without a track, or with a track that has no
// source, the defaults stand and the trim tools see no video.
void WorkspaceTimelineView::refreshVideoState() {
    WorkspaceTimelineTransportVideoState state;
    if (trimTrack_ && trimTrack_->source()) {
        state.showsTrimTrack = true;
        state.isTrimTrackSelected = trimTrack_->isSelected();
        state.availability = trimTrack_->availability();
        state.showsOriginalAudio = trimTrack_->selectedVideoHasAudioTrack();
        state.originalAudioVolume = trimTrack_->presentedAudioVolume();
        state.canEditOriginalAudio = !trimTrack_->isMutatingDevice();
    }
    // Both comparisons read the transport's previous state, so they must come before
    // setVideoState() overwrites it.
    const bool videoChanged = transport_->videoState().showsTrimTrack != state.showsTrimTrack;
    // Selecting the trim track closes the popovers.
    const bool selectedNow =
        state.isTrimTrackSelected && !transport_->videoState().isTrimTrackSelected;
    // The new state is in place before the signal and closePopovers() run, so handlers that read
    // the transport see current values. Only the step from unselected to selected closes popovers;
    // one opened later, while the track stays selected, is left open by further refreshes.
    transport_->setVideoState(state);
    if (videoChanged)
        Q_EMIT showsVideoTrackChanged(state.showsTrimTrack);
    if (selectedNow)
        closePopovers();
    if (picker_->isVisible())
        picker_->setState(static_cast<int>(model_.clips().size()), showsAnimationTrack_,
                          state.showsTrimTrack);
}

void WorkspaceTimelineView::setShowsInspector(bool shows) {
    showsInspector_ = shows;
    transport_->setShowsInspector(shows);
    // The right margin keeps the tracks clear of the inspector: in a panel 1600 wide they get 1600
    // - 412 = 1188 while it shows, and the full width otherwise.
    tracksRow_->setContentsMargins(0, 0, shows ? static_cast<int>(kInspectorColumnWidth) : 0, 0);
}

QString WorkspaceTimelineView::zoomHelpText() const {
    // The width under the inspector does not count, and a panel narrower than the inspector gives
    // 0 instead of a negative width.
    const double viewport = std::max(0.0, width() - (showsInspector_ ? 412.0 : 0.0));
    const double pointsPerSecond = model_.zoom() * 150;
    // At zoom 1 a panel 1612 wide with the inspector shown has 1200 points of tracks, and 1200 /
    // 150 gives 8 seconds. The inner limit avoids dividing by a zoom near zero; the outer one
    // shows 1 where rounding would give 0.
    const auto seconds = std::max<long long>(
        1, static_cast<long long>(std::round(viewport / std::max(pointsPerSecond, 1.0))));
    return widgets::localized("workspace.timeline.zoomVisibleDurationFormat",
                              {{"seconds", QLocale().toString(seconds)}});
}

bool WorkspaceTimelineView::isZoomHelpPresented() const {
    return zoomHelp_->isPresented();
}

// The one way to close everything that floats over the tracks, used on Escape, hiding, focus loss
// and trim track selection. It may be called when nothing is open.
void WorkspaceTimelineView::closePopovers() {
    transport_->setTrackPickerPresented(false);
    transport_->motionPresetButton().setPresented(false);
    zoomHelp_->setPresented(false);
    refreshTapCatcher();
}

void WorkspaceTimelineView::refreshTapCatcher() {
    // The zoom help does not count here, so showing it alone leaves the tracks open to the mouse.
    const bool open =
        transport_->isTrackPickerPresented() || transport_->motionPresetButton().isPresented();
    tapCatcher_->setGeometry(tracks_->QWidget::geometry());
    tapCatcher_->setVisible(open);
    if (open) {
        // The order matters: the catcher goes above the tracks and then the picker above the
        // catcher, so presses inside the picker still reach it.
        tapCatcher_->raise();
        picker_->raise();
    }
}

void WorkspaceTimelineView::applicationDidDeactivate() {
    closePopovers();
    model_.pause();
    tracks_->abandonInteraction();
    model_.clearSkimmer();
}

// The overlays are outside the layout, so their positions are set by hand here, on each resize and
// when the picker opens or closes.
void WorkspaceTimelineView::placeOverlays() {
    picker_->move(16, 58);
    tapCatcher_->setGeometry(tracks_->QWidget::geometry());
}

void WorkspaceTimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Runs on each model change and on a language change. Text and picker state are recomputed only
// for overlays that are showing, since both are set again on opening.
void WorkspaceTimelineView::refresh() {
    if (trimTrack_)
        refreshVideoState();
    if (zoomHelp_->isPresented())
        zoomHelp_->setHelpText(zoomHelpText());
    if (picker_->isVisible())
        picker_->setState(static_cast<int>(model_.clips().size()), showsAnimationTrack_, false);
    setAccessibleDescription(
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(model_.currentTime())));
}

void WorkspaceTimelineView::keyPressEvent(QKeyEvent* event) {
    // event() tests the same two conditions, so an arrow key claimed there is also handled here.
    bool blocked = model_.hasPendingTimelineMutation() || model_.clipDragPreview().has_value();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // The base class ignores the key, which lets Qt offer it to the parent widget.
            if (blocked)
                return QWidget::keyPressEvent(event);
            bool forward = event->key() == Qt::Key_Right;
            // Control is tested first and wins over Shift. Otherwise the sign and the size
            // multiply: Shift+Left gives -1 * 10, ten frames back, and plain Right gives 1.
            if (event->modifiers() & Qt::ControlModifier)
                model_.scrub(forward ? model_.canvasDuration() : 0);
            else
                model_.stepPlayhead((forward ? 1 : -1) *
                                    ((event->modifiers() & Qt::ShiftModifier) ? 10 : 1));
            event->accept();
            return;
        }
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // With no focused clip the key falls through to the base class unaccepted, so a parent
            // can still use it.
            if (model_.focusedClipID()) {
                model_.removeClip(*model_.focusedClipID());
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            closePopovers();
            if (trimTrack_)
                trimTrack_->setSelected(false);
            tracks_->abandonInteraction();
            // Escape is accepted even if nothing was open, so it does not travel on to the parent.
            event->accept();
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

// Ends what depends on the pointer or on visible popovers. Playback is not paused here, unlike in
// applicationDidDeactivate().
void WorkspaceTimelineView::hideEvent(QHideEvent* event) {
    closePopovers();
    tracks_->abandonInteraction();
    model_.clearSkimmer();
    QWidget::hideEvent(event);
}

void WorkspaceTimelineView::changeEvent(QEvent* event) {
    // The zoom help's text is localized and holds a formatted number, so an open help has to be
    // rebuilt in the new language.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

bool WorkspaceTimelineView::event(QEvent* event) {
    // Arrow keys reach the panel before focus navigation takes them.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // matching it to a shortcut. While an edit is pending or a clip is dragged the arrows are
        // not claimed, so shortcuts may take them.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            !model_.hasPendingTimelineMutation() && !model_.clipDragPreview()) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace mirel::timeline

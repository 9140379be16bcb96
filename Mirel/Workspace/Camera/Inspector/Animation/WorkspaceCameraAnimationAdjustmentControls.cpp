#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraAnimationAdjustmentControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresetDescription.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresetPicker.h"
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"

namespace mirel::workspace {

using scene::SceneCameraAnimationClip;
using widgets::Palette;

namespace {

constexpr double kDurationTolerance = 0.000001;

// The duration box's typing session: whether a value was previewed in it, and the clip its timing
// edit began on (none when no clip was selected).
struct DurationSession {
    std::shared_ptr<bool> previewed;
    std::optional<std::string> clipID;
};

double storedDuration(const SceneCameraAnimationClip& clip) {
    return clip.endTime - clip.startTime;
}

widgets::WorkspaceInspectorTitleDescription* header(const char* title, const char* description,
                                                    QWidget* parent) {
    return new widgets::WorkspaceInspectorTitleDescription(
        title, description, {}, widgets::Typography::font(13), Palette::textPrimary(), parent);
}

}  // namespace

WorkspaceCameraAnimationAdjustmentControls::WorkspaceCameraAnimationAdjustmentControls(
    WorkspaceCameraTimelineEditing* timeline, QWidget* parent)
    : QWidget(parent), timeline_(timeline) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(0);

    noSelection_ = new QLabel(this);
    noSelection_->setWordWrap(true);
    noSelection_->setFont(widgets::Typography::metadata());
    noSelection_->setStyleSheet(
        QStringLiteral("color: %1;").arg(Palette::textSecondary().name(QColor::HexArgb)));
    column->addWidget(noSelection_);

    auto* controls = new QWidget(this);
    auto* stack = new QVBoxLayout(controls);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto* easing = new QWidget(controls);
    auto* easingColumn = new QVBoxLayout(easing);
    easingColumn->setContentsMargins(0, 0, 0, 0);
    easingColumn->setSpacing(8);
    easingColumn->addWidget(header("workspace.camera.animation.easing",
                                   "workspace.camera.help.animationEasing", easing));
    const auto all = scene::allSceneCameraAnimationEasingPresets();
    picker_ = new WorkspaceCameraEasingPresetPicker(
        std::vector(all.begin(), all.end()),
        [this](scene::SceneCameraAnimationEasingPreset preset) {
            changeTiming(preset, std::nullopt);
        },
        easing);
    easingColumn->addWidget(picker_);
    description_ = new WorkspaceCameraEasingPresetDescription(easing);
    easingColumn->addWidget(description_);
    stack->addWidget(easing);

    jumpCut_ = new CameraSwitchRow(
        "workspace.camera.animation.jumpCut", "workspace.camera.help.animationJumpCut",
        "workspace.camera.animation.jumpCut", widgets::Typography::font(13), controls);
    connect(jumpCut_, &CameraSwitchRow::switched, this,
            [this](bool on) { changeTiming(std::nullopt, on); });
    stack->addWidget(jumpCut_);

    auto* duration = new QWidget(controls);
    auto* durationColumn = new QVBoxLayout(duration);
    durationColumn->setContentsMargins(0, 0, 0, 0);
    durationColumn->setSpacing(24);
    durationColumn->addWidget(header("workspace.camera.animation.duration",
                                     "workspace.camera.help.animationDuration", duration));
    widgets::WorkspaceInspectorSlider::Options options;
    options.lower = 0.1;
    options.upper = 10;
    options.step = 0.01;
    options.labelKey = "workspace.camera.animation.duration";
    options.hasReset = true;
    options.usesTextReset = false;
    duration_ = new widgets::WorkspaceInspectorSlider(options, duration);
    // The seconds as a number beside the slider, typed as one edit of the duration.
    widgets::WorkspaceInspectorValueField::Options fieldOptions;
    fieldOptions.labelKey = "workspace.camera.animation.duration";
    fieldOptions.helpKey = "workspace.camera.help.animationDuration";
    fieldOptions.lower = options.lower;
    fieldOptions.upper = options.upper;
    fieldOptions.minimumFractionDigits = 1;
    fieldOptions.maximumFractionDigits = 2;
    fieldOptions.showsLabel = false;
    // Each typing, drag or step of the box is one timing edit of the timeline, from its first key
    // or move on. Its session knows whether a value was previewed in it: ended without one
    // (Escape, text that is no number), nothing is saved and the box shows the project's value.
    // The box outlives these controls' members while it is torn down (its focus goes then): the
    // callbacks run only while the controls are live.
    // The session names the clip it began on: a draft kept while the focus was away is saved
    // only onto that clip, never onto another selected since (or when its clip went).
    widgets::WorkspaceInspectorEditSessionCallbacks fieldCallbacks;
    const std::shared_ptr<bool> live = live_;
    fieldCallbacks.begin = [this, live]() -> std::any {
        if (!*live)
            return {};
        durationEditingChanged(true);
        return DurationSession{std::make_shared<bool>(false), timingEditClipID_};
    };
    fieldCallbacks.valueAtStart = [this](const std::any&) { return durationField_->value(); };
    fieldCallbacks.preview = [this, live](double value, const std::any* session) {
        if (!*live)
            return;
        if (const auto* typed =
                session != nullptr ? std::any_cast<DurationSession>(session) : nullptr)
            *typed->previewed = true;
        durationWritten(value);
    };
    fieldCallbacks.commit = [this, live](const std::any* session) {
        if (!*live)
            return;
        if (const auto* typed =
                session != nullptr ? std::any_cast<DurationSession>(session) : nullptr;
            typed && !*typed->previewed) {
            endDurationEditUnsaved();
            return;
        }
        durationEditingChanged(false);
    };
    fieldCallbacks.sameTarget = [](const std::any& earlier, const std::any& now) {
        const auto* before = std::any_cast<DurationSession>(&earlier);
        const auto* after = std::any_cast<DurationSession>(&now);
        return before == nullptr || after == nullptr ||
               (before->clipID && after->clipID && *before->clipID == *after->clipID);
    };
    durationField_ =
        new widgets::WorkspaceInspectorValueField(fieldOptions, fieldCallbacks, duration);
    durationField_->setFixedWidth(64);
    auto* durationRow = new QHBoxLayout();
    durationRow->setContentsMargins(0, 0, 0, 0);
    durationRow->setSpacing(8);
    durationRow->addWidget(duration_, 1);
    durationRow->addWidget(durationField_, 0, Qt::AlignTop);
    durationColumn->addLayout(durationRow);
    stack->addWidget(duration);
    connect(duration_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            &WorkspaceCameraAnimationAdjustmentControls::durationWritten);
    connect(duration_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            &WorkspaceCameraAnimationAdjustmentControls::durationEditingChanged);
    connect(duration_, &widgets::WorkspaceInspectorSlider::resetRequested, this,
            &WorkspaceCameraAnimationAdjustmentControls::resetDuration);

    gate_ = new widgets::WorkspaceInspectorInputGate(controls, this);
    column->addWidget(gate_);

    widgets::Localization::shared().track(this, [this] {
        noSelection_->setText(widgets::localized("workspace.camera.animation.noSelection"));
        duration_->setAccessibleDescription(
            widgets::localized("workspace.camera.help.animationDuration"));
        refresh();
    });
    if (timeline_) {
        lastFocusedClipID_ = timeline_->focusedClipID();
        lastPending_ = timeline_->hasPendingTimelineMutation();
        timeline_->observe(this, [this] { refresh(); });
    }
    refresh();
}

WorkspaceCameraAnimationAdjustmentControls::~WorkspaceCameraAnimationAdjustmentControls() {
    *live_ = false;
    if (timingEditClipID_ && timeline_)
        timeline_->endSelectedAnimationTimingEdit();
}

double WorkspaceCameraAnimationAdjustmentControls::resetTarget(std::pair<double, double> range) {
    return std::min(std::max(1.0, range.first), range.second);
}

bool WorkspaceCameraAnimationAdjustmentControls::jumpCutValue(
    const SceneCameraAnimationClip& clip) {
    if (clip.motionPayload.jumpCut)
        return *clip.motionPayload.jumpCut;
    const std::vector<scene::SceneMotionTiming> timings = clip.authoredTimings();
    return std::all_of(timings.begin(), timings.end(), [](const scene::SceneMotionTiming& timing) {
        return std::holds_alternative<scene::SceneMotionTiming::JumpCut>(timing.value);
    });
}

double WorkspaceCameraAnimationAdjustmentControls::displayedDuration(
    const SceneCameraAnimationClip& clip) const {
    if (durationPreview_ && durationEditClipID_ == clip.id)
        return *durationPreview_;
    return storedDuration(clip);
}

void WorkspaceCameraAnimationAdjustmentControls::clearPreview() {
    durationPreview_.reset();
    durationEditClipID_.reset();
}

void WorkspaceCameraAnimationAdjustmentControls::durationWritten(double value) {
    const std::optional<SceneCameraAnimationClip> clip =
        timeline_ ? timeline_->selectedClip() : std::nullopt;
    // A value of the timing edit begun on another clip is never shown on the one selected now;
    // it is kept for that edit's commit onto its own clip.
    if (timingEditClipID_ && (!clip || *timingEditClipID_ != clip->id)) {
        timingEditValue_ =
            std::min(std::max(value, timingEditRange_.first), timingEditRange_.second);
        return;
    }
    if (!clip)
        return;
    const auto [lower, upper] = timeline_->allowedTimingDurationRange(*clip);
    durationEditClipID_ = clip->id;
    durationPreview_ = std::min(std::max(value, lower), upper);
    if (timingEditClipID_)
        timingEditValue_ = durationPreview_;
    refresh();
}

void WorkspaceCameraAnimationAdjustmentControls::durationEditingChanged(bool editing) {
    const std::optional<SceneCameraAnimationClip> clip =
        timeline_ ? timeline_->selectedClip() : std::nullopt;
    // The clip the edit began on is no longer the one selected (the person or an adopted write
    // moved the selection on): a duration written is still saved onto the clip it began on,
    // never onto the one selected now; the timeline tells when that clip is gone.
    if (!editing && timingEditClipID_ && (!clip || *timingEditClipID_ != clip->id)) {
        commitOpenTimingEdit();
        clearPreview();
        refresh();
        return;
    }
    if (!clip) {
        endDurationEditUnsaved();
        return;
    }
    if (editing) {
        // An edit still open on another clip (the selection moved on under it) is committed
        // onto that clip first: its written value is saved there, or told gone, never lost.
        if (timingEditClipID_ && *timingEditClipID_ != clip->id) {
            commitOpenTimingEdit();
            clearPreview();
        }
        if (durationEditClipID_ != clip->id) {
            durationEditClipID_ = clip->id;
            durationPreview_ = storedDuration(*clip);
        }
        timeline_->beginSelectedAnimationTimingEdit();
        if (timingEditClipID_ != clip->id) {
            timingEditValue_.reset();
            timingEditRange_ = timeline_->allowedTimingDurationRange(*clip);
        }
        timingEditClipID_ = clip->id;
        return;
    }
    // Back on the clip the edit began on after another was selected: its value is shown again.
    if (timingEditClipID_ && timingEditValue_ && durationEditClipID_ != clip->id) {
        durationEditClipID_ = clip->id;
        durationPreview_ = timingEditValue_;
    }
    // The edit's commit: the value written in it; the preview stays until the change has been
    // saved, and goes at once when the timeline queued nothing.
    if (timingEditClipID_ && *timingEditClipID_ == clip->id &&
        timeline_->focusedClipID() == clip->id && durationEditClipID_ == clip->id &&
        timingEditValue_ &&
        std::abs(*timingEditValue_ - storedDuration(*clip)) > kDurationTolerance) {
        durationPreview_ = timingEditValue_;
        commitOpenTimingEdit();
        if (!timeline_->hasPendingTimelineMutation())
            clearPreview();
        refresh();
        return;
    }
    // An edit without a timing edit of its own (none could begin): saved onto the clip shown.
    if (!timingEditClipID_ && timeline_->focusedClipID() == clip->id &&
        durationEditClipID_ == clip->id && durationPreview_ &&
        std::abs(*durationPreview_ - storedDuration(*clip)) > kDurationTolerance) {
        timeline_->updateAnimationTiming(clip->id, std::nullopt, *durationPreview_, std::nullopt);
        if (!timeline_->hasPendingTimelineMutation())
            clearPreview();
        refresh();
        return;
    }
    endDurationEditUnsaved();
}

void WorkspaceCameraAnimationAdjustmentControls::commitOpenTimingEdit() {
    const std::optional<std::string> editClipID = std::exchange(timingEditClipID_, std::nullopt);
    if (!editClipID || !timeline_)
        return;
    if (const std::optional<double> value = std::exchange(timingEditValue_, std::nullopt))
        timeline_->commitAnimationTimingEdit(*editClipID, *value);
    else
        timeline_->endSelectedAnimationTimingEdit();
}

void WorkspaceCameraAnimationAdjustmentControls::changeTiming(
    std::optional<scene::SceneCameraAnimationEasingPreset> easing, std::optional<bool> jumpCut) {
    const std::optional<SceneCameraAnimationClip> clip =
        timeline_ ? timeline_->selectedClip() : std::nullopt;
    if (!clip)
        return;
    // A duration typed and not yet committed is committed first, onto the clip its edit began
    // on: the box gives up its focus, which commits its text. A value written in an edit still
    // open otherwise is committed too. Nothing written, the edit stays open: this change is made
    // outside it and neither takes nor ends it.
    if (QLineEdit& box = durationField_->textBox(); box.hasFocus())
        box.clearFocus();
    if (timingEditClipID_ && timingEditValue_) {
        const bool onShownClip = *timingEditClipID_ == clip->id;
        commitOpenTimingEdit();
        if (!onShownClip)
            clearPreview();
    }
    timeline_->updateAnimationTiming(clip->id, easing, std::nullopt, jumpCut);
    refresh();
}

void WorkspaceCameraAnimationAdjustmentControls::endDurationEditUnsaved() {
    timingEditValue_.reset();
    if (std::exchange(timingEditClipID_, std::nullopt) && timeline_)
        timeline_->endSelectedAnimationTimingEdit();
    clearPreview();
    refresh();
}

void WorkspaceCameraAnimationAdjustmentControls::resetDuration() {
    const std::optional<SceneCameraAnimationClip> clip =
        timeline_ ? timeline_->selectedClip() : std::nullopt;
    if (!clip || timeline_->focusedClipID() != clip->id)
        return;
    const double target = resetTarget(timeline_->allowedTimingDurationRange(*clip));
    durationEditClipID_ = clip->id;
    durationPreview_ = target;
    timeline_->updateAnimationTiming(clip->id, std::nullopt, target, std::nullopt);
    refresh();
}

bool WorkspaceCameraAnimationAdjustmentControls::showsNoSelection() const {
    return !noSelection_->isHidden();
}

void WorkspaceCameraAnimationAdjustmentControls::refresh() {
    if (timeline_) {
        // A new focused clip, or the end of the pending timeline edits, drops the preview.
        const std::optional<std::string> focused = timeline_->focusedClipID();
        const bool pending = timeline_->hasPendingTimelineMutation();
        if (focused != lastFocusedClipID_ || (lastPending_ && !pending))
            clearPreview();
        lastFocusedClipID_ = focused;
        lastPending_ = pending;
    }
    const std::optional<SceneCameraAnimationClip> clip =
        timeline_ ? timeline_->selectedClip() : std::nullopt;
    noSelection_->setVisible(!clip);
    gate_->setVisible(clip.has_value());
    if (!clip)
        return;
    const bool unsupported = timeline_->hasUnsupportedAnimationData();
    gate_->setContentEnabled(!unsupported);
    gate_->setAcceptsInput(!unsupported && !timeline_->hasPendingTimelineMutation());

    const std::optional<scene::SceneCameraAnimationEasingPreset> preset =
        clip->resolvedEasingPreset();
    picker_->setSelectedPreset(preset);
    description_->setPreset(preset);
    jumpCut_->setOn(jumpCutValue(*clip));

    const auto range = timeline_->allowedTimingDurationRange(*clip);
    duration_->setRange(range.first, range.second, 0.01);
    const double shown = displayedDuration(*clip);
    duration_->setValue(shown);
    durationField_->setValue(shown);
    widgets::WorkspaceInspectorNumberFormat format;
    format.minimumFractionDigits = 1;
    format.maximumFractionDigits = 2;
    duration_->setFormattedValue(format.format(shown));
    const double target = resetTarget(range);
    duration_->setResetDisabled(
        std::abs(shown - target) <=
        std::max(std::abs(target) * kDurationTolerance, kDurationTolerance));
}

}  // namespace mirel::workspace

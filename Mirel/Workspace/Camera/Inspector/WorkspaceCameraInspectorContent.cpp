/*
 * Assembles the camera inspector and connects it to the camera model and the timeline. Edits run
 * from a row or the rotation pad through guarded callbacks into the model, whose `changed` signal
 * brings the stored values back through `refresh`. A second path, `updateAvailability`, turns the
 * timeline's edit availability into the notice, the gates and their hints. The later parts are
 * inserted into the same column in a fixed order, animation adjustment first and lens effects
 * second, so code on the availability path has to cope with lens effects that don't exist yet.
 */
#include "Mirel/Workspace/Camera/Inspector/WorkspaceCameraInspectorContent.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraAnimationAdjustmentControls.h"
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"
#include "Mirel/Workspace/Camera/Inspector/CameraLensEffectsSection.h"
#include "Mirel/Workspace/Camera/Inspector/CameraRotationControl.h"
#include "Mirel/Workspace/Camera/Inspector/CameraVectorFieldRow.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"

namespace mirel::workspace {

using scene::SceneCameraSettings;
using widgets::Palette;

namespace {

// The notice on unsupported animation data: a symbol and wrapping text on a rounded tile.
class UnsupportedNotice final : public QWidget {
public:
    explicit UnsupportedNotice(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(
            widgets::Icons::icon("diamond.fill", Palette::textSecondary()).pixmap(12, 12));
        auto* text = new QLabel(this);
        text->setWordWrap(true);
        text->setFont(widgets::Typography::metadata());
        text->setStyleSheet(
            QStringLiteral("color: %1;").arg(Palette::textSecondary().name(QColor::HexArgb)));
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        // The label itself is registered as the owner of the translation callback, which captures
        // nothing but that label.
        widgets::Localization::shared().track(text, [text] {
            text->setText(widgets::localized("workspace.camera.timeline.unsupported"));
        });
    }

protected:
    // Paints the tile over the whole widget without an outline; the layout's margins of 12 keep
    // the symbol and text clear of the rounded corners.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::control());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QFrame* cameraInspectorDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(Palette::separator().name(QColor::HexArgb)));
    return line;
}

// `help` is kept as a raw pointer by the translation callback, so it must live as long as the
// group; the callers pass string literals.
widgets::WorkspaceInspectorDisclosureGroup* disclosure(const char* title, const char* help,
                                                       const char* symbol, QWidget* content,
                                                       QWidget* parent) {
    auto* label = new widgets::WorkspaceInspectorTitleDescription(
        title, help, symbol, widgets::Typography::font(13), Palette::textPrimary());
    auto* group = new widgets::WorkspaceInspectorDisclosureGroup(label, content, true, parent);
    widgets::Localization::shared().track(
        group, [group, help] { group->setAccessibleDescription(widgets::localized(help)); });
    return group;
}

}  // namespace

WorkspaceCameraInspectorContent::WorkspaceCameraInspectorContent(
    WorkspaceCameraModel& model, WorkspaceFocusPickingState& focusPicking,
    WorkspaceCameraTimelineEditing* timeline, CameraFocusBlurSection::SurfaceProvider surface,
    QWidget* parent, Build build)
    : QWidget(parent),
      model_(&model),
      focusPicking_(focusPicking),
      timeline_(timeline),
      surface_(std::move(surface)) {
    auto* column = new QVBoxLayout(this);
    // Kept because the later parts are inserted into this column after the constructor may have
    // returned.
    column_ = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    notice_ = new UnsupportedNotice(this);
    column->addWidget(notice_);

    // Transform controls.
    auto* transform = new QWidget(this);
    auto* transformColumn = new QVBoxLayout(transform);
    transformColumn->setContentsMargins(0, 0, 0, 0);
    transformColumn->setSpacing(18);
    // The callbacks capture this guarded pointer, which turns null when the model is destroyed, so
    // an edit that ends later does nothing instead of reaching a dead model.
    QPointer<WorkspaceCameraModel> guarded(&model);
    const auto begin = [guarded]() -> std::any {
        // An empty `std::any` stands for no session; the rows then base their preview on the
        // vector they show.
        if (!guarded)
            return {};
        return guarded->beginInspectorEdit();
    };
    const auto commit = [guarded](const std::any* session) {
        if (guarded)
            guarded->commit(CameraInspectorEditing::session(session));
    };
    // The row works in shown units and these callbacks convert on both ways. A stored 1.5 is shown
    // as 15, and entering 20 stores 2. The limit applies to the shown value, so ±100000 in the
    // field is ±10000 in the settings.
    position_ = new CameraVectorFieldRow(
        "workspace.camera.position", -kPositionLimit, kPositionLimit,
        {begin,
         [](const std::any& session) {
             SceneCameraSettings::Vector3 shown;
             if (const auto* edit = CameraInspectorEditing::session(&session)) {
                 const auto& stored = edit->baseline.rig.cameraLocalPosition;
                 shown = {stored.x * kPositionScale, stored.y * kPositionScale,
                          stored.z * kPositionScale};
             }
             return shown;
         },
         [guarded](const SceneCameraSettings::Vector3& values, const std::any* session) {
             if (!guarded)
                 return;
             guarded->preview(CameraInspectorEditing::session(session),
                              [values](SceneCameraSettings& s) {
                                  // Must divide by the same factor that `refresh` and the session
                                  // start multiply by, or the value would jump after each edit.
                                  s.rig.cameraLocalPosition = {values.x / kPositionScale,
                                                               values.y / kPositionScale,
                                                               values.z / kPositionScale};
                              });
         },
         commit},
        transform);
    transformColumn->addWidget(position_);
    rotation_ = new CameraEulerFieldRow(
        begin,
        [guarded](const SceneCameraSettings::EulerAngles& angles, const std::any* session) {
            if (guarded)
                guarded->preview(
                    CameraInspectorEditing::session(session),
                    [angles](SceneCameraSettings& s) { s.rig.orbitRotationDegrees = angles; });
        },
        commit, transform);
    transformColumn->addWidget(rotation_);
    // The casts give the list one element type. Both rows cancel through the same model call, as
    // both edit through the model's inspector session.
    for (CameraThreeFieldRow* row : {static_cast<CameraThreeFieldRow*>(position_),
                                     static_cast<CameraThreeFieldRow*>(rotation_)})
        row->setOnTypingCancelled([guarded] {
            if (guarded)
                guarded->cancelInspectorEdit();
        });
    // Reduced motion is read at each command, so a change of that setting applies to the next
    // click without rebuilding the pad.
    rotationPad_ = new CameraRotationControl(
        [guarded](scene::SceneCameraRotationCommand command) {
            if (guarded)
                guarded->applyRotationCommand(command, widgets::Motion::isReduced());
        },
        transform);
    transformColumn->addWidget(rotationPad_);
    // The column receives the gate and not `transform`, so that one gate covers both rows and the
    // pad.
    transformGate_ = new widgets::WorkspaceInspectorInputGate(transform, this);
    column->addWidget(transformGate_);
    column->addWidget(cameraInspectorDivider(this));
    // The parts built later go before the stretch.
    column->addStretch(1);

    connect(&model, &WorkspaceCameraModel::changed, this,
            &WorkspaceCameraInspectorContent::refresh);
    // `timeline_` may be null but is otherwise a plain pointer, so the timeline must stay valid
    // for as long as `updateAvailability` can run.
    if (timeline_)
        timeline_->observe(this, [this] { updateAvailability(); });
    // The hint handed to the gate is translated text, so it has to be looked up again when the
    // language changes.
    widgets::Localization::shared().track(this, [this] { updateAvailability(); });
    refresh();
    if (build == Build::atOnce) {
        // Ends after two rounds, since each call counts one part as built.
        while (contentPartsLeft() > 0)
            buildNextContentPart();
    }
}

// `partsBuilt_` is raised only after the check in `buildNextContentPart`, so it stays at or below
// `kParts` and the unsigned subtraction can't wrap.
std::size_t WorkspaceCameraInspectorContent::contentPartsLeft() const {
    constexpr std::size_t kParts = 2;
    return kParts - partsBuilt_;
}

void WorkspaceCameraInspectorContent::buildNextContentPart() {
    if (contentPartsLeft() == 0)
        return;
    // The part is counted before it is built. `buildLensEffects` may return early when the model
    // is gone, and the count must still go down or the loop in the constructor would not end.
    if (partsBuilt_++ == 0) {
        buildAnimationAdjustment();
    } else {
        buildLensEffects();
    }
}

void WorkspaceCameraInspectorContent::buildAnimationAdjustment() {
    animation_ = new WorkspaceCameraAnimationAdjustmentControls(timeline_, this);
    animationGroup_ = disclosure("workspace.camera.animationAdjustment",
                                 "workspace.camera.help.animationAdjustment", "waveform.path.ecg",
                                 animation_, this);
    // The last item is the stretch, so `count() - 1` inserts just before it. After the
    // constructor's own layout the column holds notice, gate, divider and stretch: the group goes
    // to index 3, the divider to index 4, and the stretch moves to 5. The count is read anew for
    // each insertion.
    column_->insertWidget(column_->count() - 1, animationGroup_);
    column_->insertWidget(column_->count() - 1, cameraInspectorDivider(this));
}

// If the model has been destroyed by the time this part is due, the lens pointers stay null and
// their accessors must still not be used.
void WorkspaceCameraInspectorContent::buildLensEffects() {
    if (!model_)
        return;
    lensEffects_ = new CameraLensEffectsSection(*model_, focusPicking_, surface_, this);
    lensGate_ = new widgets::WorkspaceInspectorInputGate(lensEffects_, this);
    lensGroup_ = disclosure("workspace.camera.lensEffects", "workspace.camera.help.lensEffects",
                            "camera.aperture", lensGate_, this);
    column_->insertWidget(column_->count() - 1, lensGroup_);
    // Earlier availability updates skipped the lens effects because they didn't exist, so the
    // current state has to be applied now.
    updateAvailability();
}

bool WorkspaceCameraInspectorContent::showsUnsupportedNotice() const {
    // `isHidden` tells whether the notice itself was hidden; `isVisible` would also be false while
    // the inspector as a whole is not on screen.
    return !notice_->isHidden();
}

// Copies the stored values into the two field rows and skips them if the model is gone. The
// rotation pad has no value to update.
void WorkspaceCameraInspectorContent::refresh() {
    if (!model_)
        return;
    const SceneCameraSettings& settings = model_->settings();
    const auto& stored = settings.rig.cameraLocalPosition;
    position_->setValues(
        {stored.x * kPositionScale, stored.y * kPositionScale, stored.z * kPositionScale});
    rotation_->setAngles(settings.rig.orbitRotationDegrees);
}

void WorkspaceCameraInspectorContent::updateAvailability() {
    const WorkspaceCameraEditAvailability availability =
        timeline_ ? timeline_->cameraEditAvailability()
                  : WorkspaceCameraEditAvailability::available;
    const bool unsupported =
        availability == WorkspaceCameraEditAvailability::unsupportedAnimationData;
    const bool available = availability == WorkspaceCameraEditAvailability::available;
    // The key is empty when `hintKey` has no reason to give, and the hint is then cleared. The
    // gate gets the translated text, the lens effects get the key.
    const std::optional<std::string> key = hintKey(availability);
    const std::optional<QString> hint =
        key ? std::optional<QString>(widgets::localized(*key)) : std::nullopt;

    notice_->setVisible(unsupported);
    // Drawing and input are set apart. Unsupported data draws the controls disabled and blocks
    // input; any other state that is not `available` leaves them drawn as enabled but still blocks
    // input; `available` allows both.
    transformGate_->setContentEnabled(!unsupported);
    transformGate_->setAcceptsInput(available);
    transformGate_->setHint(hint);
    // `buildLensEffects` sets `lensGate_` right after `lensEffects_` and before it calls this
    // method, so the one check covers both.
    if (lensEffects_ != nullptr) {
        lensEffects_->setEndpointEditing(!unsupported, key);
        lensGate_->setAcceptsInput(available);
    }
}

}  // namespace mirel::workspace

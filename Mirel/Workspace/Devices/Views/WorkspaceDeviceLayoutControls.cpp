/*
 * Builds the panel that edits how a scene's devices are arranged, and keeps it in step with the
 * model. The controls hold no settings of their own: a change copies the model's current layout
 * settings, alters one part and hands the whole copy back as a preview or a commit. The way back
 * is refresh, which reads the model and fills the controls, so it has to run after the model
 * changes for them to show the result. A vector is edited through three number fields that report
 * a complete vector whichever axis changed. Fields pass previews and commits along separately,
 * while the pickers only commit.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLayoutControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"

namespace mirel::workspace {

using scene::SceneDeviceLayoutSettings;
using scene::SceneDeviceLayoutVector;

namespace {

// The text is set only inside the tracked callback, so a change of language can run it again. The
// key is captured by copy because the callback outlives this call and its arguments.
QLabel* layoutCaption(const std::string& key, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    widgets::Localization::shared().track(
        label, [label, key] { label->setText(widgets::localized(key)); });
    return label;
}

// The parts that differ between fields are the arguments; two fraction digits and the scrubber
// help are the same for all the fields built here.
WorkspaceDeviceValueField::Options fieldOptions(const std::string& key, double lower, double upper,
                                                double sensitivity) {
    WorkspaceDeviceValueField::Options options;
    options.labelKey = key;
    options.lower = lower;
    options.upper = upper;
    options.maximumFractionDigits = 2;
    options.dragSensitivity = sensitivity;
    options.scrubberHelpKey = "workspace.camera.help.valueScrubber";
    return options;
}

// Only the pointer is passed on, so fromUtf8 reads up to a terminating zero: toString has to
// return text that ends in one. The result serves as the picker's choice ID, and the selection
// handler compares against it.
QString modeID(scene::SceneDeviceLayoutMode mode) {
    return QString::fromUtf8(scene::toString(mode).data());
}

}  // namespace

WorkspaceDeviceLayoutVectorFields::WorkspaceDeviceLayoutVectorFields(
    const std::string& titleKey, double lower, double upper, double dragSensitivity,
    Handler onPreview, Handler onCommit, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(layoutCaption(titleKey, widgets::Typography::inspectorFieldLabel(), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const char* labels[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        // Turns one axis's number into a full vector, based on value_ as it is when the edit
        // happens, not when the field was built. With value_ at (1, 2, 3), typing 5 in the Y field
        // reports (1, 5, 3). value_ itself stays as it was; setValue is what moves it on.
        const auto replaced = [this, axis](double value) {
            SceneDeviceLayoutVector vector = value_;
            (axis == 0 ? vector.x : axis == 1 ? vector.y : vector.z) = value;
            return vector;
        };
        // Both handlers are copied into each of the three fields, so they must not refer to
        // anything local to the caller's constructor.
        fields_[axis] = new WorkspaceDeviceValueField(
            fieldOptions(labels[axis], lower, upper, dragSensitivity),
            [onPreview, replaced](double value) { onPreview(replaced(value)); },
            [onCommit, replaced](double value) { onCommit(replaced(value)); }, this);
        row->addWidget(fields_[axis]);
    }
    layout->addLayout(row);
}

// Besides filling the fields, this replaces the base that the next edit of a single axis starts
// from. If it were skipped after a change in the model, editing X would send back the old Y and Z.
void WorkspaceDeviceLayoutVectorFields::setValue(const SceneDeviceLayoutVector& value) {
    value_ = value;
    fields_[0]->setValue(value.x);
    fields_[1]->setValue(value.y);
    fields_[2]->setValue(value.z);
}

WorkspaceDeviceLayoutControls::WorkspaceDeviceLayoutControls(WorkspaceDeviceModel& model,
                                                             QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    // Everything but the divider lives in this one widget, so that disabling it disables all the
    // controls at once.
    content_ = new QWidget(this);
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(18);
    inner->addWidget(layoutCaption("workspace.device.layout.title",
                                   widgets::Typography::inspectorGroupTitle(), content_));
    mode_ = new widgets::WorkspaceInspectorChoicePicker(content_);
    inner->addWidget(mode_);
    // Switching mode changes only the mode: the grid and radial values travel along in the copy
    // and are there again on switching back. An ID that matches no mode leaves the mode as it was,
    // yet the settings are still committed.
    connect(mode_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                SceneDeviceLayoutSettings settings = model_.layoutSettings();
                for (auto mode :
                     {scene::SceneDeviceLayoutMode::across, scene::SceneDeviceLayoutMode::down,
                      scene::SceneDeviceLayoutMode::grid, scene::SceneDeviceLayoutMode::radial})
                    if (modeID(mode) == id)
                        settings.mode = mode;
                model_.commitLayout(settings);
            });

    // The grid and radial blocks each get their own button, and both run the same reset of the
    // model. The across and down modes show neither block and so offer no reset.
    const auto resetButton = [this](QWidget* parent) {
        auto* button = new QPushButton(parent);
        widgets::Localization::shared().track(
            button, [button] { button->setText(widgets::localized("workspace.device.reset")); });
        connect(button, &QPushButton::clicked, this, [this] { model_.resetLayout(); });
        return button;
    };

    grid_ = new QWidget(content_);
    auto* gridLayout = new QVBoxLayout(grid_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(18);
    auto* flowBlock = new QVBoxLayout;
    flowBlock->setSpacing(8);
    flowBlock->addWidget(layoutCaption("workspace.device.layout.flow",
                                       widgets::Typography::inspectorFieldLabel(), grid_));
    flow_ = new widgets::WorkspaceInspectorChoicePicker(grid_);
    connect(flow_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // A picked flow has no preview stage and is committed at once. The flow is found
                // by comparing names, so an unknown ID commits the settings with the flow
                // unchanged.
                edit(
                    [id](SceneDeviceLayoutSettings& settings) {
                        for (auto flow :
                             {scene::SceneDeviceGridFlow::grid, scene::SceneDeviceGridFlow::across,
                              scene::SceneDeviceGridFlow::down})
                            if (QString::fromUtf8(scene::toString(flow).data()) == id)
                                settings.cartesian.flow = flow;
                    },
                    true);
            });
    flowBlock->addWidget(flow_);
    gridLayout->addLayout(flowBlock);
    spacing_ = new WorkspaceDeviceValueField(
        fieldOptions("workspace.device.layout.spacing", 0, 10000, 0.05),
        [this](double v) { edit([v](auto& s) { s.cartesian.spacing = v; }, false); },
        [this](double v) { edit([v](auto& s) { s.cartesian.spacing = v; }, true); }, grid_);
    spacing_->setMaximumWidth(92);
    gridLayout->addWidget(spacing_, 0, Qt::AlignLeft);
    // Makes the three fields for one vector of the settings, limited to -range up to range. The
    // handlers copy member because they outlive this constructor; the inner lambdas may capture by
    // reference because edit runs them before it returns.
    const auto vector = [this](const std::string& key, double range, auto member, QWidget* parent) {
        return new WorkspaceDeviceLayoutVectorFields(
            key, -range, range, 0.1,
            [this, member](const SceneDeviceLayoutVector& v) {
                edit([&](auto& s) { member(s) = v; }, false);
            },
            [this, member](const SceneDeviceLayoutVector& v) {
                edit([&](auto& s) { member(s) = v; }, true);
            },
            parent);
    };
    // The accessors spell out a reference as return type. Without it the lambda would return a
    // copy, and the assignment in the handlers would be lost.
    gridRotation_ = vector(
        "workspace.device.layout.rotation", 36000,
        [](SceneDeviceLayoutSettings& s) -> SceneDeviceLayoutVector& {
            return s.cartesian.rotationRadians;
        },
        grid_);
    rotationOffset_ = vector(
        "workspace.device.layout.rotationOffset", 36000,
        [](SceneDeviceLayoutSettings& s) -> SceneDeviceLayoutVector& {
            return s.cartesian.rotationOffsetRadians;
        },
        grid_);
    gridOffset_ = vector(
        "workspace.device.layout.positionOffset", 100000,
        [](SceneDeviceLayoutSettings& s) -> SceneDeviceLayoutVector& {
            return s.cartesian.positionOffset;
        },
        grid_);
    gridLayout->addWidget(gridRotation_);
    gridLayout->addWidget(rotationOffset_);
    gridLayout->addWidget(gridOffset_);
    gridLayout->addWidget(resetButton(grid_));
    inner->addWidget(grid_);

    // These fields write only to the radial part of the settings, so the position offset and
    // rotation here are separate from the grid's.
    radial_ = new QWidget(content_);
    auto* radialLayout = new QVBoxLayout(radial_);
    radialLayout->setContentsMargins(0, 0, 0, 0);
    radialLayout->setSpacing(18);
    auto* radialRow = new QHBoxLayout;
    radialRow->setSpacing(8);
    radius_ = new WorkspaceDeviceValueField(
        fieldOptions("workspace.device.layout.radius", 0, 10000, 0.1),
        [this](double v) { edit([v](auto& s) { s.radial.radius = v; }, false); },
        [this](double v) { edit([v](auto& s) { s.radial.radius = v; }, true); }, radial_);
    fullness_ = new WorkspaceDeviceValueField(
        fieldOptions("workspace.device.layout.fullness", 0, 100, 1.0),
        [this](double v) { edit([v](auto& s) { s.radial.fullnessPercent = v; }, false); },
        [this](double v) { edit([v](auto& s) { s.radial.fullnessPercent = v; }, true); }, radial_);
    radialRow->addWidget(radius_);
    radialRow->addWidget(fullness_);
    radialLayout->addLayout(radialRow);
    radialRotation_ = vector(
        "workspace.device.layout.rotation", 36000,
        [](SceneDeviceLayoutSettings& s) -> SceneDeviceLayoutVector& {
            return s.radial.rotationRadians;
        },
        radial_);
    radialOffset_ = vector(
        "workspace.device.layout.positionOffset", 100000,
        [](SceneDeviceLayoutSettings& s) -> SceneDeviceLayoutVector& {
            return s.radial.positionOffset;
        },
        radial_);
    radialLayout->addWidget(radialRotation_);
    radialLayout->addWidget(radialOffset_);
    radialLayout->addWidget(resetButton(radial_));
    inner->addWidget(radial_);
    outer->addWidget(content_);
    // Each drag or typing in a field is one layout interaction of the model: no history step is
    // taken under it, and an adopted write does not take its preview away.
    WorkspaceDeviceModel* devices = &model_;
    // The search is recursive and so also reaches the fields nested in the vector groups: ten in
    // the grid block and eight in the radial one. It must come after all of them are built, as a
    // field added later would get no interaction callbacks.
    for (auto* field : content_->findChildren<WorkspaceDeviceValueField*>())
        field->setOnInteraction(
            [devices] { devices->beginFieldInteraction(WorkspaceDeviceModel::FieldEdit::layout); },
            [devices] { devices->cancelFieldInteraction(); });

    // Registered last because the callback ends in refresh, which uses every control created
    // above.
    widgets::Localization::shared().track(this, [this] {
        mode_->setAccessibleName(widgets::localized("workspace.device.layout.title"));
        mode_->setChoices(
            {{modeID(scene::SceneDeviceLayoutMode::across),
              widgets::localized("workspace.device.layout.mode.across"), "rectangle.split.3x1"},
             {modeID(scene::SceneDeviceLayoutMode::down),
              widgets::localized("workspace.device.layout.mode.down"), "rectangle.split.1x2"},
             {modeID(scene::SceneDeviceLayoutMode::grid),
              widgets::localized("workspace.device.layout.mode.grid"), "square.grid.2x2"},
             {modeID(scene::SceneDeviceLayoutMode::radial),
              widgets::localized("workspace.device.layout.mode.radial"), "circle.grid.3x3"}});
        // These IDs are written out, while the flow handler and refresh use toString. The two must
        // stay equal, or a pick would not change the flow and the current flow would not be
        // selected.
        flow_->setChoices(
            {{QStringLiteral("grid"), widgets::localized("workspace.device.layout.flow.grid"), {}},
             {QStringLiteral("across"),
              widgets::localized("workspace.device.layout.flow.across"),
              {}},
             {QStringLiteral("down"),
              widgets::localized("workspace.device.layout.flow.down"),
              {}}});
        // Comes after both setChoices calls, so the current mode and flow are selected among the
        // choices just installed.
        refresh();
    });
}

// Starts from the model's settings on each call, so a change carries the latest values of
// everything it doesn't touch. Typing 12 as spacing, for example, sends settings with spacing 12
// and the radius the model already had. The change is run once, before returning, and is not kept.
void WorkspaceDeviceLayoutControls::edit(
    const std::function<void(SceneDeviceLayoutSettings&)>& change, bool commit) {
    SceneDeviceLayoutSettings settings = model_.layoutSettings();
    change(settings);
    if (commit)
        model_.commitLayout(settings);
    else
        model_.previewLayout(settings);
}

void WorkspaceDeviceLayoutControls::refresh() {
    // An arrangement needs at least two devices: with none or one the whole panel is hidden,
    // divider included.
    setVisible(model_.devices().size() >= 2);
    content_->setEnabled(!model_.isMutating());
    const SceneDeviceLayoutSettings& settings = model_.layoutSettings();
    mode_->setSelection(modeID(settings.mode));
    // At most one block shows, and across and down show neither. The fields of a hidden block are
    // still filled below, so they are current when its mode is chosen.
    grid_->setVisible(settings.mode == scene::SceneDeviceLayoutMode::grid);
    radial_->setVisible(settings.mode == scene::SceneDeviceLayoutMode::radial);
    flow_->setSelection(QString::fromUtf8(scene::toString(settings.cartesian.flow).data()));
    spacing_->setValue(settings.cartesian.spacing);
    gridRotation_->setValue(settings.cartesian.rotationRadians);
    rotationOffset_->setValue(settings.cartesian.rotationOffsetRadians);
    gridOffset_->setValue(settings.cartesian.positionOffset);
    radius_->setValue(settings.radial.radius);
    fullness_->setValue(settings.radial.fullnessPercent);
    radialRotation_->setValue(settings.radial.rotationRadians);
    radialOffset_->setValue(settings.radial.positionOffset);
}

}  // namespace mirel::workspace

/*
 * Builds and updates the inspector controls of the selected device and turns what is done in them
 * into calls on the device model. refresh() is the way in: it compares a key of the present
 * structure with the one last built, has rebuild() replace the controls where they differ, and
 * then writes the model's values into them. Edits go the other way, from a field or picker through
 * a closure into the model, numeric fields as previews first and a commit at the end. Nothing here
 * subscribes to the model, so the owner has to call refresh() after a change.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>
#include <utility>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Widgets/ElidedLabel.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceArticulationControl.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceEulerAngles.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

using widgets::Palette;

namespace {

// The text is set only inside the tracked closure, so a change of language goes through the same
// path as the first text. The closure holds its own copy of the key, since the caller's string is
// often a temporary that ends with the call.
QLabel* selectedDeviceCaption(const std::string& key, const QFont& font, QWidget* parent,
                              bool isHeading = false) {
    auto* label = new QLabel(parent);
    if (isHeading)
        widgets::markAccessibleHeading(label);
    label->setFont(font);
    widgets::Localization::shared().track(
        label, [label, key] { label->setText(widgets::localized(key)); });
    return label;
}

double component(const scene::SceneDevicePosition& position, WorkspaceDeviceTransformAxis axis) {
    switch (axis) {
        case WorkspaceDeviceTransformAxis::x:
            return position.x;
        case WorkspaceDeviceTransformAxis::y:
            return position.y;
        case WorkspaceDeviceTransformAxis::z:
            return position.z;
    }
    return 0;
}

// The pointer leads into the map of the device passed in, so it must not outlive that device.
// Callers keep the device in a local variable for as long as they use the result. Null means that
// the device has no "primary" entry.
const scene::SceneDeviceScreenPresentation* primary(const scene::SceneDeviceInstance& device) {
    const auto found = device.screenPresentations.find("primary");
    return found == device.screenPresentations.end() ? nullptr : &found->second;
}

}  // namespace

// The refresh at the end builds the first controls if a device is already selected. With none
// selected both the key and the content are empty, which refresh() takes as up to date. The
// timeline may be null.
WorkspaceSelectedDeviceControls::WorkspaceSelectedDeviceControls(
    WorkspaceDeviceModel& model, WorkspaceDeviceTimelineControlling* timeline, QWidget* parent)
    : QWidget(parent), model_(model), timeline_(timeline) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Names what decides which controls exist, not the values in them, so a moved or renamed device
// keeps its controls and an edit under way. Two devices "a" and "b" with "a" selected, of device
// "phone" with screen media and an articulation "hinge", give "a|phone|media|transform|hinge". No
// selection gives the empty key, which a device cannot give because of the separator.
std::string WorkspaceSelectedDeviceControls::structureKey() const {
    const auto device = model_.selectedDevice();
    if (!device)
        return {};
    std::string key = device->id + "|" + device->deviceID;
    if (const auto* presentation = primary(*device); presentation && presentation->media)
        key += "|media";
    // Must use the same threshold as the transform block in rebuild(). Going from one device to
    // two changes the key and brings the transform in; going from two to three leaves the key and
    // the controls alone.
    key += model_.devices().size() >= 2 ? "|transform" : "|single";
    // Resource summaries can differ from one refresh to the next. Having the articulation ids in
    // the key makes sliders appear or go when the summary of this device does.
    if (auto found = model_.currentResourceSummaries().find(device->deviceID);
        found != model_.currentResourceSummaries().end())
        for (const auto& articulation : found->second.articulations)
            key += "|" + articulation.id;
    return key;
}

// The scale field is built together with the rest of the transform block, so its pointer stands
// for the whole block.
bool WorkspaceSelectedDeviceControls::showsTransform() const {
    return scale_ != nullptr;
}

bool WorkspaceSelectedDeviceControls::showsScreenMedia() const {
    return dropZone_ != nullptr;
}

// Null while the transform block is not built. Otherwise the row holds three fields in the order
// of the axis enum, which makes the enum value the index: y is 1, the second field.
WorkspaceDeviceValueField* WorkspaceSelectedDeviceControls::positionField(
    WorkspaceDeviceTransformAxis axis) const {
    return position_.empty() ? nullptr : position_[static_cast<std::size_t>(axis)];
}

WorkspaceDeviceValueField* WorkspaceSelectedDeviceControls::rotationField(
    WorkspaceDeviceTransformAxis axis) const {
    return rotation_.empty() ? nullptr : rotation_[static_cast<std::size_t>(axis)];
}

// Works in a fixed order: read the typed drafts, forget and delete the old controls, build new
// ones for the selected device, then put the drafts back. It leaves the new controls without
// current values; refresh(), which calls it, fills them in right after.
void WorkspaceSelectedDeviceControls::rebuild() {
    // A field of the old controls still dragged or typed in saves or drops its edit as it goes,
    // and the model tells that at once: the old controls are let go of before they are deleted,
    // and a refresh of these controls asked for meanwhile is left to the one that rebuilds.
    const QScopedValueRollback<bool> rebuilding(rebuilding_, true);
    // Values typed and not confirmed in the old transform fields are the person's: they are
    // never saved by the rebuild. They go on in the new fields of the same device; where the
    // device or the field is gone they are dropped, and the person is told.
    struct Draft {
        // Points at the member vector rather than at the old field, which is deleted before the
        // draft is used. The vector is emptied and filled again in between, so a draft from the Y
        // position, index 1, finds the new Y field at the same place.
        std::vector<WorkspaceDeviceValueField*>* row;  // null: the scale
        std::size_t index;
        QString text;
        bool focused;
    };
    std::vector<Draft> drafts;
    // Takes a draft only from a field that has unconfirmed text. Focus is noted now, because the
    // old text box is gone by the time the new field could be given it.
    const auto keepDraft = [&](WorkspaceDeviceValueField* field,
                               std::vector<WorkspaceDeviceValueField*>* row, std::size_t index) {
        if (field == nullptr)
            return;
        if (const std::optional<QString> text = field->typedDraft())
            drafts.push_back({row, index, *text, field->box().textBox().hasFocus()});
    };
    for (std::size_t index = 0; index < position_.size(); ++index)
        keepDraft(position_[index], &position_, index);
    for (std::size_t index = 0; index < rotation_.size(); ++index)
        keepDraft(rotation_[index], &rotation_, index);
    keepDraft(scale_, nullptr, 0);
    QWidget* const old = std::exchange(content_, nullptr);
    // Counts the drafts in value fields anywhere below the old content, not just in the transform
    // rows. Compared later with the number carried over, this shows whether some typed text was
    // lost.
    std::size_t typedInOld = 0;
    if (old != nullptr)
        for (auto* field : old->findChildren<WorkspaceDeviceValueField*>()) {
            typedInOld += field->typedDraft().has_value() ? 1 : 0;
            // Comes after the drafts were read into the list above, so what the new fields are to
            // take over no longer depends on the old ones.
            field->dropDraftWhenGone();
        }
    // Kept aside to tell a rebuild for the same instance, where drafts go on, from one for another
    // selection, where they must not.
    const std::string oldInstanceID = std::exchange(builtInstanceID_, std::string());
    // From here to the deletion the accessors report no controls, so code called while the old
    // ones go cannot reach them through this object.
    name_ = nullptr;
    dropZone_ = nullptr;
    orientation_ = nullptr;
    contentMode_ = nullptr;
    articulations_.clear();
    position_.clear();
    rotation_.clear();
    scale_ = nullptr;
    reset_ = nullptr;
    if (old != nullptr) {
        // Out of the inspector's widget tree first: a refresh of the section meanwhile walks no
        // half-deleted control.
        old->hide();
        old->setParent(nullptr);
        // Deleted at once and not through the event loop, so that whatever the fields do as they
        // go happens while rebuilding_ is still set.
        delete old;
    }
    const auto device = model_.selectedDevice();
    // Typed text in two fields with one carried over gives 2 > 1 and a failure message; two
    // carried over gives none. With no old content the count is 0 and nothing is told.
    const auto tellDropped = [&](std::size_t carried) {
        if (typedInOld > carried)
            model_.setFailure(draftDroppedFailure());
    };
    // Without a selection content_ stays null, which matches the empty key, and every draft counts
    // as dropped.
    if (!device) {
        tellDropped(0);
        return;
    }
    builtInstanceID_ = device->id;
    // Runs once the new controls are built: the drafts go on in them, or are told dropped.
    const auto carryDrafts = [&] {
        // A draft belongs to the instance it was typed for. Put into the fields of another device,
        // it could be confirmed there by mistake.
        if (device->id != oldInstanceID) {
            tellDropped(0);
            return;
        }
        std::size_t carried = 0;
        for (const Draft& draft : drafts) {
            // Looks the new field up by row and index. When the device count fell below two, the
            // scale is null and the rows are empty, so the lookup gives null and the draft is left
            // uncounted, which makes it one of the dropped.
            WorkspaceDeviceValueField* field = draft.row == nullptr ? scale_
                                               : draft.index < draft.row->size()
                                                   ? (*draft.row)[draft.index]
                                                   : nullptr;
            if (field == nullptr)
                continue;
            // The text goes on as a draft and is not committed; confirming it is still up to the
            // person. Focus follows, so that typing can continue where it was.
            field->takeOverDraft(draft.text);
            if (draft.focused)
                field->box().textBox().setFocus(Qt::OtherFocusReason);
            ++carried;
        }
        tellDropped(carried);
    };
    // One parent for all the controls built below, so the next rebuild removes them with a single
    // delete.
    content_ = new QWidget(this);
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(18);
    outer->addLayout(inner);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new QLabel(content_);
    symbol->setPixmap(widgets::Icons::icon("iphone", Palette::textPrimary()).pixmap(16, 16));
    name_ = new widgets::ElidedLabel(content_);
    name_->setFont(widgets::Typography::sectionTitle());
    header->addWidget(symbol);
    header->addWidget(name_, 1);
    inner->addLayout(header);

    // The same condition that adds "|media" to the structure key. Media that arrives or is cleared
    // therefore changes the key, and this block comes or goes with the next refresh.
    if (const auto* presentation = primary(*device); presentation && presentation->media) {
        auto* media = new QVBoxLayout;
        media->setSpacing(24);
        dropZone_ = new WorkspaceDeviceScreenMediaDropZone(model_, timeline_, content_);
        media->addWidget(dropZone_);
        auto* modeBlock = new QVBoxLayout;
        modeBlock->setSpacing(8);
        modeBlock->addWidget(selectedDeviceCaption("workspace.background.media.contentMode",
                                                   widgets::Typography::inspectorFieldLabel(),
                                                   content_));
        contentMode_ = new widgets::WorkspaceInspectorChoicePicker(content_);
        // The closure holds the picker itself and not the member, which a later rebuild sets to
        // null or to another picker. The ids are fixed strings and only the titles are translated,
        // so the mapping below does not depend on the language.
        widgets::Localization::shared().track(contentMode_, [picker = contentMode_] {
            picker->setChoices(
                {{QStringLiteral("fit"), widgets::localized("workspace.background.media.fit"), {}},
                 {QStringLiteral("fill"),
                  widgets::localized("workspace.background.media.fill"),
                  {}},
                 {QStringLiteral("stretch"),
                  widgets::localized("workspace.background.media.stretch"),
                  {}}});
        });
        // Saves at once, with no preview. An id other than "fill" and "stretch" counts as fit, in
        // line with refresh(), which shows fit when the model has no mode.
        connect(contentMode_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
                [this](const QString& id) {
                    model_.updateSelectedScreenContentMode(
                        id == QLatin1String("fill") ? scene::SceneBackgroundMediaContentMode::fill
                        : id == QLatin1String("stretch")
                            ? scene::SceneBackgroundMediaContentMode::stretch
                            : scene::SceneBackgroundMediaContentMode::fit);
                });
        modeBlock->addWidget(contentMode_);
        media->addLayout(modeBlock);
        inner->addLayout(media);
    }

    // Built for a selected device with or without media, unlike the content mode above.
    auto* orientationBlock = new QVBoxLayout;
    orientationBlock->setSpacing(8);
    orientationBlock->addWidget(selectedDeviceCaption("workspace.device.screen.orientation",
                                                      widgets::Typography::inspectorFieldLabel(),
                                                      content_));
    orientation_ = new widgets::WorkspaceInspectorChoicePicker(content_);
    widgets::Localization::shared().track(orientation_, [picker = orientation_] {
        picker->setChoices({{QStringLiteral("automatic"),
                             widgets::localized("workspace.device.screen.orientation.automatic"),
                             {}},
                            {QStringLiteral("portrait"),
                             widgets::localized("workspace.device.screen.orientation.portrait"),
                             {}},
                            {QStringLiteral("landscape"),
                             widgets::localized("workspace.device.screen.orientation.landscape"),
                             {}}});
    });
    // The reverse of the switch in refresh(): a policy added to the choices has to be added in
    // both places, or its id ends up as automatic here.
    connect(orientation_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                model_.updateSelectedScreenOrientationPolicy(
                    id == QLatin1String("portrait")
                        ? scene::SceneDeviceScreenOrientationPolicy::portrait
                    : id == QLatin1String("landscape")
                        ? scene::SceneDeviceScreenOrientationPolicy::landscape
                        : scene::SceneDeviceScreenOrientationPolicy::automatic);
            });
    orientationBlock->addWidget(orientation_);
    inner->addLayout(orientationBlock);

    // Without a summary for this device there are no sliders yet. Their order is the order of the
    // summary, and the same ids are part of the structure key.
    if (auto found = model_.currentResourceSummaries().find(device->deviceID);
        found != model_.currentResourceSummaries().end()) {
        for (const auto& articulation : found->second.articulations) {
            auto* control =
                new WorkspaceDeviceArticulationControl(model_, timeline_, articulation, content_);
            articulations_.push_back(control);
            inner->addWidget(control);
        }
    }

    // Keep this in step with the threshold in structureKey(). With different numbers, a change in
    // the device count could leave the block missing or standing until something else changes the
    // key.
    if (model_.devices().size() >= 2) {
        auto* transform = new QVBoxLayout;
        transform->setSpacing(18);
        auto* transformHeader = new QHBoxLayout;
        transformHeader->addWidget(selectedDeviceCaption(
            "workspace.device.transform", widgets::Typography::inspectorGroupTitle(), content_,
            /*isHeading=*/true));
        transformHeader->addStretch(1);
        auto* reset = new widgets::WorkspaceInspectorHeaderActionButton(content_);
        widgets::Localization::shared().track(
            reset, [reset] { reset->setText(widgets::localized("workspace.device.reset")); });
        // Goes through a lambda because resetTransform is overloaded, and the clicked signal's own
        // argument is of no use to it.
        connect(reset, &QAbstractButton::clicked, this, [this] { resetTransform(); });
        reset_ = reset;
        transformHeader->addWidget(reset);
        transform->addLayout(transformHeader);
        // Builds one titled row of three fields for position or rotation. The reference to the
        // member vector is used only during the call, while the update function is copied into the
        // closures of each field.
        const auto vectorRow = [&](const std::string& title,
                                   std::vector<WorkspaceDeviceValueField*>& fields, auto update) {
            auto* block = new QVBoxLayout;
            block->setSpacing(8);
            block->addWidget(
                selectedDeviceCaption(title, widgets::Typography::inspectorGroupTitle(), content_,
                                      /*isHeading=*/true));
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            const char* labels[] = {"X", "Y", "Z"};
            for (int index = 0; index < 3; ++index) {
                // Relies on the enum running x, y, z from 0, the order of the labels and of the
                // fields pushed into the row.
                const auto axis = static_cast<WorkspaceDeviceTransformAxis>(index);
                WorkspaceDeviceValueField::Options options;
                options.labelKey = labels[index];
                // The limits are in the unit the field shows. For a position, shown at ten times
                // the stored value, 100000 stands for 10000 in the transform; for a rotation they
                // are degrees.
                options.lower = -100000;
                options.upper = 100000;
                options.maximumFractionDigits = 2;
                options.dragSensitivity = 0.1;
                options.scrubberHelpKey = "workspace.camera.help.valueScrubber";
                // The first closure runs as a preview and the second as a commit. Both reach the
                // same update method and differ only in the flag.
                auto* field = new WorkspaceDeviceValueField(
                    options, [update, axis](double value) { update(axis, value, false); },
                    [update, axis](double value) { update(axis, value, true); }, content_);
                fields.push_back(field);
                row->addWidget(field);
            }
            block->addLayout(row);
            transform->addLayout(block);
        };
        vectorRow("workspace.device.transform.position", position_,
                  [this](WorkspaceDeviceTransformAxis axis, double value, bool commit) {
                      updatePosition(axis, value, commit);
                  });
        vectorRow("workspace.device.transform.rotation", rotation_,
                  [this](WorkspaceDeviceTransformAxis axis, double value, bool commit) {
                      updateRotation(axis, value, commit);
                  });
        WorkspaceDeviceValueField::Options scaleOptions;
        scaleOptions.labelKey = "workspace.device.transform.scale";
        // The lower limit is above zero, so a scale of zero, which would flatten the device, and a
        // negative one, which would mirror it, lie outside the range.
        scaleOptions.lower = 0.0001;
        scaleOptions.upper = 1000;
        scaleOptions.maximumFractionDigits = 3;
        scaleOptions.dragSensitivity = 0.01;
        scaleOptions.scrubberHelpKey = "workspace.camera.help.valueScrubber";
        scale_ = new WorkspaceDeviceValueField(
            scaleOptions, [this](double value) { updateScale(value, false); },
            [this](double value) { updateScale(value, true); }, content_);
        scale_->setMaximumWidth(92);
        transform->addWidget(scale_, 0, Qt::AlignLeft);
        // Each drag or typing in a transform field is one interaction of the model: no history
        // step is taken under it, an adopted write does not take its preview away, and its
        // commit saves from the device as the person saw it when it began.
        WorkspaceDeviceModel* model = &model_;
        // The seven fields, three for position, three for rotation and the scale, are gathered in
        // a local list because they share one kind of interaction.
        std::vector<WorkspaceDeviceValueField*> fields = position_;
        fields.insert(fields.end(), rotation_.begin(), rotation_.end());
        fields.push_back(scale_);
        for (auto* field : fields)
            field->setOnInteraction(
                [model] {
                    model->beginFieldInteraction(WorkspaceDeviceModel::FieldEdit::transform);
                },
                [model] { model->cancelFieldInteraction(); });
        inner->addLayout(transform);
    }
    layout_->addWidget(content_);
    // Runs last, when the new fields exist and stand in the layout. rebuilding_ is still set here,
    // so a refresh set off by the failure message returns at once and does not start a second
    // rebuild.
    carryDrafts();
}

// Brings the controls up to date with the model and can be called at any time, also when nothing
// changed. The controls are replaced only if the structure differs; otherwise the same widgets get
// new values.
void WorkspaceSelectedDeviceControls::refresh() {
    if (rebuilding_)
        return;
    const std::string key = structureKey();
    // The second half catches a key that matches while the content does not: a device without
    // controls, or controls without a device.
    if (key != builtKey_ || (content_ == nullptr) != key.empty()) {
        // Stores the key read before the rebuild. If the structure changes while the old controls
        // go, the next refresh sees another key and builds again.
        builtKey_ = key;
        rebuild();
    }
    // Read again, because the rebuild may have led the model to change its selection meanwhile.
    const auto device = model_.selectedDevice();
    if (!device || content_ == nullptr)
        return;
    // While the model is saving, pickers, transform fields and the reset button are disabled, so
    // no second change starts on top of the first.
    const bool enabled = !model_.isMutating();
    name_->setFullText(QString::fromStdString(model_.displayName(*device)));
    orientation_->setEnabled(enabled);
    switch (model_.selectedScreenOrientationPolicy()) {
        case scene::SceneDeviceScreenOrientationPolicy::automatic:
            orientation_->setSelection(QStringLiteral("automatic"));
            break;
        case scene::SceneDeviceScreenOrientationPolicy::portrait:
            orientation_->setSelection(QStringLiteral("portrait"));
            break;
        case scene::SceneDeviceScreenOrientationPolicy::landscape:
            orientation_->setSelection(QStringLiteral("landscape"));
            break;
    }
    if (contentMode_ != nullptr) {
        contentMode_->setEnabled(enabled);
        const auto mode = model_.selectedScreenContentMode().value_or(
            scene::SceneBackgroundMediaContentMode::fit);
        contentMode_->setSelection(
            mode == scene::SceneBackgroundMediaContentMode::fill      ? QStringLiteral("fill")
            : mode == scene::SceneBackgroundMediaContentMode::stretch ? QStringLiteral("stretch")
                                                                      : QStringLiteral("fit"));
    }
    if (dropZone_ != nullptr)
        dropZone_->refresh();
    for (auto* control : articulations_)
        control->refresh();
    // A scale field means that both rows and the reset button exist too, so the indexes 0 to 2 and
    // reset_ can be used without a check of their own.
    if (scale_ != nullptr) {
        // The transform stores a quaternion, but the fields show one angle for each axis, so the
        // angles are worked out anew at each refresh.
        const WorkspaceDeviceEulerAngles angles(device->transform.rotation);
        const double positions[] = {device->transform.position.x, device->transform.position.y,
                                    device->transform.position.z};
        const double rotations[] = {angles.x, angles.y, angles.z};
        for (int index = 0; index < 3; ++index) {
            // Shown at ten times the stored value: 1.25 appears as 12.5. updatePosition() divides
            // by the same 10, and the two have to change together.
            position_[static_cast<std::size_t>(index)]->setValue(positions[index] * 10);
            position_[static_cast<std::size_t>(index)]->setEnabled(enabled);
            rotation_[static_cast<std::size_t>(index)]->setValue(rotations[index]);
            rotation_[static_cast<std::size_t>(index)]->setEnabled(enabled);
        }
        // One field stands for three scale components and shows x. A scale of (2, 1, 1) appears as
        // 2, and the next edit makes the three equal.
        scale_->setValue(device->transform.scale.x);
        scale_->setEnabled(enabled);
        reset_->setEnabled(enabled);
    }
}

// Copies the whole transform and replaces one component, because the model takes a complete
// transform. A value of 25 for y is stored as 2.5, while x, z, the rotation and the scale stay as
// they were.
void WorkspaceSelectedDeviceControls::updatePosition(WorkspaceDeviceTransformAxis axis,
                                                     double value, bool commit) {
    // The device the field's interaction began on, though another be selected now.
    const auto device = model_.transformFieldDevice();
    if (!device) {
        // The device is gone (removed by another writer): the field's interaction ends here.
        if (commit)
            model_.cancelFieldInteraction();
        // A preview just stops here and leaves the interaction open until its commit or cancel
        // arrives.
        return;
    }
    scene::SceneDeviceTransform transform = device->transform;
    (axis == WorkspaceDeviceTransformAxis::x   ? transform.position.x
     : axis == WorkspaceDeviceTransformAxis::y ? transform.position.y
                                               : transform.position.z) = value / 10;
    (void)component;
    if (commit)
        model_.commitSelectedTransform(transform);
    else
        model_.previewSelectedTransform(transform);
}

// Turns the stored quaternion into three angles, replaces the one that was edited and turns them
// back. The other two angles come from the device and not from what their fields show.
void WorkspaceSelectedDeviceControls::updateRotation(WorkspaceDeviceTransformAxis axis,
                                                     double value, bool commit) {
    // The device the field's interaction began on, though another be selected now.
    const auto device = model_.transformFieldDevice();
    if (!device) {
        // The device is gone (removed by another writer): the field's interaction ends here.
        if (commit)
            model_.cancelFieldInteraction();
        return;
    }
    scene::SceneDeviceTransform transform = device->transform;
    WorkspaceDeviceEulerAngles angles(transform.rotation);
    (axis == WorkspaceDeviceTransformAxis::x   ? angles.x
     : axis == WorkspaceDeviceTransformAxis::y ? angles.y
                                               : angles.z) = value;
    // The quaternion is made anew from the angles, so the extension fields of the old one are
    // handed over to be kept.
    transform.rotation = angles.quaternion(transform.rotation.extensionFields);
    if (commit)
        model_.commitSelectedTransform(transform);
    else
        model_.previewSelectedTransform(transform);
}

// Writes the same value into the three components, so an edit here always leaves a uniform scale,
// whatever it was before.
void WorkspaceSelectedDeviceControls::updateScale(double value, bool commit) {
    // The device the field's interaction began on, though another be selected now.
    const auto device = model_.transformFieldDevice();
    if (!device) {
        // The device is gone (removed by another writer): the field's interaction ends here.
        if (commit)
            model_.cancelFieldInteraction();
        return;
    }
    scene::SceneDeviceTransform transform = device->transform;
    transform.scale.x = value;
    transform.scale.y = value;
    transform.scale.z = value;
    if (commit)
        model_.commitSelectedTransform(transform);
    else
        model_.previewSelectedTransform(transform);
}

scene::SceneDeviceTransform WorkspaceSelectedDeviceControls::resetTransform(
    const scene::SceneDeviceTransform& current) {
    // The identity, keeping every extension field the stored transform carries: a reset changes
    // values, not data other writers put there.
    scene::SceneDeviceTransform reset = current;
    // With x, y and z at 0 and w at 1 the quaternion means no rotation. With w at 0 as well it
    // would not be a rotation at all.
    reset.position.x = reset.position.y = reset.position.z = 0;
    reset.rotation.x = reset.rotation.y = reset.rotation.z = 0;
    reset.rotation.w = 1;
    reset.scale.x = reset.scale.y = reset.scale.z = 1;
    return reset;
}

void WorkspaceSelectedDeviceControls::resetTransform() {
    // A button press belongs to no field interaction, so it starts from the model's canonical
    // device and not from transformFieldDevice(). The position, rotation and scale components are
    // overwritten anyway; what counts from this device is the rest, such as the extension fields.
    const auto device = model_.canonicalSelectedDevice();
    if (!device)
        return;
    model_.commitSelectedTransform(resetTransform(device->transform));
}

// ---- Drop zone ----

WorkspaceDeviceScreenMediaDropZone::WorkspaceDeviceScreenMediaDropZone(
    WorkspaceDeviceModel& model, WorkspaceDeviceTimelineControlling* timeline, QWidget* parent)
    : QWidget(parent), model_(model), timeline_(timeline) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    WorkspaceMediaDropZone::Options options;
    options.acceptedKinds = {scene::SceneBackgroundMediaKind::image,
                             scene::SceneBackgroundMediaKind::video};
    options.titleKey = "workspace.device.screen.media";
    options.showsTitle = false;
    options.showsHoverHelp = false;
    // The zone is a child of this widget and does not outlive it, so its callbacks may hold this.
    options.onClear = [this] { clear(); };
    options.onImport = [this](const std::filesystem::path& file, bool removesSource) {
        const auto device = model_.selectedDevice();
        if (device) {
            // The instance id goes with the call, so the import is tied to the device selected
            // when the file arrived, even if another one is selected before it ends.
            model_.importScreenMedia(file, device->id, removesSource);
            return;
        }
        // No device took it (the selection went while a paste was staged): a staged file the
        // import would have removed goes now.
        if (removesSource)
            WorkspaceDeviceClipboardMedia::removeStagedImage(file);
    };
    zone_ = new WorkspaceMediaDropZone(std::move(options), this);
    layout->addWidget(zone_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The chosen file's name, elided in the middle, whole as tooltip; never the copy's internal
    // name ("asset_screen_<digest>.mov"), which means nothing to the person.
    caption_ = new widgets::ElidedLabel(this);
    caption_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    // The palette is a copy; the new colour takes effect only once it is set back on the caption.
    QPalette captionColours = caption_->palette();
    captionColours.setColor(QPalette::WindowText, Palette::textSecondary());
    caption_->setPalette(captionColours);
    row->addWidget(caption_, 1);
    layout->addLayout(row);
}

// Shows the media of whichever device is selected at the time of the call. Without a device or
// media the kind falls back to image and the caption is hidden.
void WorkspaceDeviceScreenMediaDropZone::refresh() {
    const auto device = model_.selectedDevice();
    const scene::SceneDeviceScreenPresentation* presentation = device ? primary(*device) : nullptr;
    const bool isVideo =
        presentation && presentation->media &&
        presentation->media->reference.kind == scene::SceneBackgroundMediaKind::video;
    // A copy that is missing or changed (an undo back to it, a file removed) shows no picture:
    // the zone would keep the last picture it could decode, which the screen no longer shows.
    const auto url = device && model_.isScreenMediaMissing(device->id)
                         ? std::optional<std::filesystem::path>()
                         : model_.selectedScreenMediaURL();
    zone_->setSource(url, isVideo ? scene::SceneBackgroundMediaKind::video
                                  : scene::SceneBackgroundMediaKind::image);
    // Busy during any change of the model, not just an import started from this zone.
    zone_->setImporting(model_.isMutating());
    zone_->setAccessibleName(widgets::localized("workspace.device.screen.media"));
    zone_->setAccessibleDescription(widgets::localized(
        isVideo ? "workspace.device.screen.media.video" : "workspace.device.screen.media.image"));
    // Depends on the file as well as on the name: when the copy is missing, the name goes away
    // together with the picture.
    const std::optional<std::string> name =
        url ? model_.selectedScreenMediaOriginalName() : std::optional<std::string>();
    caption_->setFullText(name ? QString::fromStdString(*name) : QString());
    caption_->setVisible(name.has_value());
}

QAbstractButton& WorkspaceDeviceScreenMediaDropZone::clearButton() const {
    return *zone_->clearButton();
}

void WorkspaceDeviceScreenMediaDropZone::clear() {
    // Checked here too, because clear() is public and can be called without the zone's button.
    if (model_.isMutating())
        return;
    // Pauses before the media is removed, so playback is not running on a screen whose video has
    // just gone. There may be no timeline.
    if (timeline_ != nullptr)
        timeline_->pause();
    model_.clearSelectedScreenMedia();
}

}  // namespace mirel::workspace

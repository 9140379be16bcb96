/*
 * Builds three scrubbable number fields over one vector and turns an edit of one field into a
 * preview of the whole vector. Each field passes its begin, start value, preview and commit
 * through to the row's `Callbacks`, and the opaque session from `begin` travels back with the
 * later calls. The base row works in component numbers and leaves units and storage to its
 * callbacks. The two derived rows supply captions, field order, limits and, for the rotation, the
 * conversion between vectors and angles.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraVectorFieldRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"

namespace mirel::workspace {

namespace {

// Any number other than 0 or 1 selects z, so a wrong component in a `Field` goes unnoticed here.
double& componentOf(scene::SceneCameraSettings::Vector3& vector, int component) {
    return component == 0 ? vector.x : component == 1 ? vector.y : vector.z;
}

double componentOf(const scene::SceneCameraSettings::Vector3& vector, int component) {
    return component == 0 ? vector.x : component == 1 ? vector.y : vector.z;
}

}  // namespace

CameraThreeFieldRow::CameraThreeFieldRow(std::string titleKey, std::string descriptionKey,
                                         std::array<Field, 3> fields, double lower, double upper,
                                         double dragSensitivity, Callbacks callbacks,
                                         QWidget* parent)
    : QWidget(parent), layout_(std::move(fields)), callbacks_(std::move(callbacks)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    header_ = new widgets::WorkspaceInspectorTitleDescription(
        std::move(titleKey), descriptionKey, {}, widgets::Typography::inspectorGroupTitle(),
        widgets::Palette::textPrimary(), this);
    column->addWidget(header_);

    auto* group = new widgets::WorkspaceInspectorChildGroup(this);
    auto* strip = new QWidget(group);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (std::size_t index = 0; index < layout_.size(); ++index) {
        // The field's place and its component can differ: in the rotation row the field at index 0
        // edits component 1. The callbacks therefore capture the component, by value, and not the
        // index.
        const int component = layout_[index].component;
        widgets::WorkspaceInspectorValueField::Options options;
        options.labelKey = layout_[index].captionKey;
        options.helpKey = "workspace.camera.help.valueScrubber";
        options.lower = lower;
        options.upper = upper;
        options.minimumFractionDigits = 0;
        options.maximumFractionDigits = 2;
        options.dragSensitivityOverride = dragSensitivity;
        options.showsLabel = true;

        widgets::WorkspaceInspectorEditSessionCallbacks fieldCallbacks;
        fieldCallbacks.begin = [this] { return callbacks_.begin(); };
        fieldCallbacks.valueAtStart = [this, component](const std::any& session) {
            return componentOf(callbacks_.valuesAtSessionStart(session), component);
        };
        // The whole vector: the session's start vector (or the shown one) with this component
        // replaced.
        fieldCallbacks.preview = [this, component](double value, const std::any* session) {
            // A session pointer may be null or point to an empty `std::any`; both fall back to the
            // shown vector. Example: the session began at (1, 2, 3) and the row now shows (1, 5,
            // 3); entering 4 for x previews (4, 2, 3), not (4, 5, 3).
            Vector base = session != nullptr && session->has_value()
                              ? callbacks_.valuesAtSessionStart(*session)
                              : values_;
            componentOf(base, component) = value;
            callbacks_.preview(base, session);
        };
        fieldCallbacks.commit = [this](const std::any* session) { callbacks_.commit(session); };
        fieldCallbacks.sameTarget = CameraInspectorEditing::sameTarget;
        auto* field = new widgets::WorkspaceInspectorValueField(std::move(options),
                                                                std::move(fieldCallbacks), strip);
        // The handler is looked up when Escape is pressed, so the owner can set it after
        // construction, and a row without one simply skips the call.
        CameraInspectorEditing::cancelTypingOnEscape(*field, [this] {
            if (onTypingCancelled_)
                onTypingCancelled_();
        });
        fields_[index] = field;
        row->addWidget(field, 1);
    }
    group->addWidget(strip);
    column->addWidget(group);
    widgets::Localization::shared().track(this, [this, descriptionKey] {
        setAccessibleDescription(widgets::localized(descriptionKey));
    });
    // Must come after the loop, because `setValues` dereferences all three field pointers.
    setValues(values_);
}

CameraThreeFieldRow::~CameraThreeFieldRow() = default;

// Stores the vector before updating the fields, since `values_` is also the base for a later
// preview without a session. It calls none of the row's callbacks itself.
void CameraThreeFieldRow::setValues(const Vector& values) {
    values_ = values;
    for (std::size_t index = 0; index < fields_.size(); ++index)
        fields_[index]->setValue(componentOf(values_, layout_[index].component));
}

CameraVectorFieldRow::CameraVectorFieldRow(std::string titleKey, double lower, double upper,
                                           Callbacks callbacks, QWidget* parent)
    : CameraThreeFieldRow(std::move(titleKey), "workspace.camera.help.position",
                          {Field{"workspace.camera.positionHorizontal", 0},
                           Field{"workspace.camera.positionVertical", 1},
                           Field{"workspace.camera.positionDepth", 2}},
                          lower, upper, 0.05, std::move(callbacks), parent) {}

namespace {

CameraThreeFieldRow::Vector vectorOf(const scene::SceneCameraSettings::EulerAngles& angles) {
    return {angles.x, angles.y, angles.z};
}

}  // namespace

// Only the order on screen is changed: yaw comes first but still edits component 1. Typing 30 in
// the leftmost field gives a vector with y = 30, which becomes `Angles` with y = 30, so no swap is
// needed in the conversions.
CameraEulerFieldRow::CameraEulerFieldRow(
    std::function<std::any()> begin,
    std::function<void(const Angles& values, const std::any* session)> preview,
    std::function<void(const std::any* session)> commit, QWidget* parent)
    : CameraThreeFieldRow(
          "workspace.camera.rotation", "workspace.camera.help.rotation",
          {Field{"workspace.camera.yaw", 1}, Field{"workspace.camera.pitch", 0},
           Field{"workspace.camera.roll", 2}},
          -kLimit, kLimit, 0.1,
          Callbacks{std::move(begin),
                    [](const std::any& session) {
                        // The start angles come from the session's baseline, not from the live
                        // settings, which previews may have changed meanwhile. A session that is
                        // not recognised yields a default vector.
                        if (const auto* edit = CameraInspectorEditing::session(&session))
                            return vectorOf(edit->baseline.rig.orbitRotationDegrees);
                        return Vector{};
                    },
                    [preview = std::move(preview)](const Vector& values, const std::any* session) {
                        preview(Angles{values.x, values.y, values.z}, session);
                    },
                    std::move(commit)},
          parent) {}

void CameraEulerFieldRow::setAngles(const Angles& angles) {
    setValues(vectorOf(angles));
}

}  // namespace mirel::workspace

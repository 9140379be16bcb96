#pragma once

#include <QWidget>
#include <any>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::widgets {
class WorkspaceInspectorValueField;
class WorkspaceInspectorTitleDescription;
}  // namespace mirel::widgets

namespace mirel::workspace {

// A row of three value fields that edits one three-component camera quantity: a titled header
// over the fields side by side in a child group. Each field edits one component, but the row
// always previews the whole vector: the edited component replaces that component of the vector
// as it was when the edit session began (or of the shown vector without a session), so editing
// one component never carries a stale preview of the others along.
//
// CameraVectorFieldRow edits a position (captions horizontal, vertical, depth for x, y, z, 0.05
// per pixel of drag); CameraEulerFieldRow edits the orbit rotation (yaw, pitch, roll for y, x, z,
// 0.1 per pixel, ±1,000,000).
class CameraThreeFieldRow : public QWidget {
    Q_OBJECT
public:
    using Vector = scene::SceneCameraSettings::Vector3;
    struct Callbacks {
        std::function<std::any()> begin;
        // The vector in a session's baseline, in the unit the row shows.
        std::function<Vector(const std::any& session)> valuesAtSessionStart;
        std::function<void(const Vector& values, const std::any* session)> preview;
        std::function<void(const std::any* session)> commit;
    };
    struct Field {
        std::string captionKey;
        int component;  // 0 x, 1 y, 2 z
    };

    CameraThreeFieldRow(std::string titleKey, std::string descriptionKey,
                        std::array<Field, 3> fields, double lower, double upper,
                        double dragSensitivity, Callbacks callbacks, QWidget* parent = nullptr);
    ~CameraThreeFieldRow() override;

    const Vector& values() const { return values_; }
    void setValues(const Vector& values);
    // Escape in a field the person typed in: the owner ends the typed session, saving nothing,
    // before the field shows its value again.
    void setOnTypingCancelled(std::function<void()> onTypingCancelled) {
        onTypingCancelled_ = std::move(onTypingCancelled);
    }
    // The fields left to right.
    widgets::WorkspaceInspectorValueField& field(int index) const { return *fields_[index]; }
    widgets::WorkspaceInspectorTitleDescription& header() const { return *header_; }
    // The component the field at `index` edits (0 x, 1 y, 2 z).
    int component(int index) const { return layout_[index].component; }

private:
    std::array<Field, 3> layout_;
    Callbacks callbacks_;
    std::function<void()> onTypingCancelled_;
    Vector values_;
    std::array<widgets::WorkspaceInspectorValueField*, 3> fields_{};
    widgets::WorkspaceInspectorTitleDescription* header_ = nullptr;
};

class CameraVectorFieldRow final : public CameraThreeFieldRow {
    Q_OBJECT
public:
    CameraVectorFieldRow(std::string titleKey, double lower, double upper, Callbacks callbacks,
                         QWidget* parent = nullptr);
};

class CameraEulerFieldRow final : public CameraThreeFieldRow {
    Q_OBJECT
public:
    using Angles = scene::SceneCameraSettings::EulerAngles;
    // The start angles are read from the session's baseline (`rig.orbitRotationDegrees`); the
    // session is the camera model's inspector edit session.
    CameraEulerFieldRow(std::function<std::any()> begin,
                        std::function<void(const Angles& values, const std::any* session)> preview,
                        std::function<void(const std::any* session)> commit,
                        QWidget* parent = nullptr);
    void setAngles(const Angles& angles);

    static constexpr double kLimit = 1'000'000;
};

}  // namespace mirel::workspace

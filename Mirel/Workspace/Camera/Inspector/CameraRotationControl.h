#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraRotationCommand.h"

class QAbstractButton;
class QLabel;

namespace mirel::workspace {

// The rotation pad of the camera inspector: the rotation step (22.5°, written for the current
// locale), three rows of paired arrow buttons (yaw left/right, pitch down/up, roll left/right)
// and a full-width button that resets the rotation. Each button hands its command to `onSelect`.
// When a text field is being edited at the moment of the click, the click first ends that edit
// (which commits the typed value) and the command follows on a later turn of the event loop, so
// the rotation starts from the committed value. The pad keeps no state and never disables itself.
class CameraRotationControl final : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(scene::SceneCameraRotationCommand)>;

    explicit CameraRotationControl(OnSelect onSelect, QWidget* parent = nullptr);

    // The buttons in order: yaw left, yaw right, pitch down, pitch up, roll left, roll right,
    // reset; each carries its command in the "rotationCommand" property.
    const std::vector<QAbstractButton*>& buttons() const { return buttons_; }
    QString stepText() const;
    // Hands `command` to `onSelect`, ending a text edit first (see above).
    void apply(scene::SceneCameraRotationCommand command);

    static constexpr double kStepDegrees = 22.5;

private:
    QWidget* axisRow(const char* titleKey, scene::SceneCameraRotationCommand negative,
                     const char* negativeSymbol, const char* negativeLabel,
                     scene::SceneCameraRotationCommand positive, const char* positiveSymbol,
                     const char* positiveLabel);

    OnSelect onSelect_;
    std::vector<QAbstractButton*> buttons_;
    QLabel* step_ = nullptr;
};

}  // namespace mirel::workspace

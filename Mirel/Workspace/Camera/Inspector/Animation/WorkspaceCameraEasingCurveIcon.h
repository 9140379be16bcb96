#pragma once

#include <QWidget>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

namespace mirel::workspace {

// A 24 × 16 drawing of an easing preset's progress curve, stroked in the secondary text colour
// (1.7 wide, round caps). Hidden from assistive technologies.
class WorkspaceCameraEasingCurveIcon final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceCameraEasingCurveIcon(scene::SceneCameraAnimationEasingPreset preset,
                                            QWidget* parent = nullptr);

    scene::SceneCameraAnimationEasingPreset preset() const { return preset_; }
    QSize sizeHint() const override { return QSize(24, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    scene::SceneCameraAnimationEasingPreset preset_;
};

}  // namespace mirel::workspace

#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

class QLabel;
class QStackedLayout;

namespace mirel::workspace {

// The card that explains the chosen easing: a small drawing of its curve (or the custom-curve
// symbol), its name, what its direction does and, for the named families, what the family does.
// Rounded (radius 8) on the control colour at 48 %, outlined by the separator at 42 %. Another
// preset replaces the card with a 0.16 s cross-fade.
class WorkspaceCameraEasingPresetDescription final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceCameraEasingPresetDescription(QWidget* parent = nullptr);

    const std::optional<scene::SceneCameraAnimationEasingPreset>& preset() const { return preset_; }
    void setPreset(std::optional<scene::SceneCameraAnimationEasingPreset> preset);

    QString nameText() const;
    QString descriptionText() const;
    // Empty while no family line is shown.
    QString familyText() const;
    bool showsCustomSymbol() const;
    // The card of the previous preset is still fading out over this one.
    bool isReplacing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    std::optional<scene::SceneCameraAnimationEasingPreset> preset_;
    QWidget* preview_ = nullptr;
    QWidget* curve_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* family_ = nullptr;
    // The previous card's picture while it fades out.
    QPointer<QWidget> leaving_;
};

}  // namespace mirel::workspace

#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

class QHBoxLayout;
class QScrollArea;

namespace mirel::widgets {
class WorkspaceInspectorChoiceButton;
}

namespace mirel::workspace {

// A sideways-scrolling strip (38 high, no scroll bars) of one choice pill per easing preset, in
// the order given; the selected preset's pill is highlighted. A click hands its preset to
// `onSelect`, even when it is already selected, and neither selects nor scrolls by itself: the
// strip follows `setSelectedPreset`, centring the selected pill when first shown (at once) and on
// every change (a 0.16 s ease-out, at once while motion is reduced). A custom curve (none)
// selects nothing and scrolls nowhere.
class WorkspaceCameraEasingPresetPicker final : public QWidget {
    Q_OBJECT
public:
    using Preset = scene::SceneCameraAnimationEasingPreset;

    WorkspaceCameraEasingPresetPicker(std::vector<Preset> presets,
                                      std::function<void(Preset)> onSelect,
                                      QWidget* parent = nullptr);

    const std::optional<Preset>& selectedPreset() const { return selected_; }
    void setSelectedPreset(std::optional<Preset> preset);
    const std::vector<widgets::WorkspaceInspectorChoiceButton*>& buttons() const {
        return buttons_;
    }
    QScrollArea& scrollArea() const { return *scroll_; }
    // The scroll position that centres `preset`'s pill (clamped); the current one for a preset
    // that is absent or not offered.
    int revealPosition(std::optional<Preset> preset) const;

    static constexpr int kHeight = 38;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reveal(std::optional<Preset> preset, bool animated);

    std::vector<Preset> presets_;
    std::function<void(Preset)> onSelect_;
    std::optional<Preset> selected_;
    std::vector<widgets::WorkspaceInspectorChoiceButton*> buttons_;
    QScrollArea* scroll_;
    QWidget* strip_;
};

}  // namespace mirel::workspace

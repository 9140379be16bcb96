/*
 * Lays out one button per preset in a scroll area and brings the selected one to the middle of the
 * view. `presets_` and `buttons_` are filled in the same order, so one index finds both a preset
 * and its button. A click leaves through `onSelect_` only; the highlight and the scroll position
 * change when the owner answers with `setSelectedPreset`, which goes on to `reveal` and, for the
 * target, `revealPosition`.
 */
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresetPicker.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresets.h"

namespace mirel::workspace {

WorkspaceCameraEasingPresetPicker::WorkspaceCameraEasingPresetPicker(
    std::vector<Preset> presets, std::function<void(Preset)> onSelect, QWidget* parent)
    : QWidget(parent),
      presets_(std::move(presets)),
      onSelect_(std::move(onSelect)),
      scroll_(new QScrollArea(this)),
      strip_(new QWidget) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Holds the strip at its layout's size hint, so pills that don't fit run past the viewport and
    // scroll instead of being squeezed.
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (Preset preset : presets_) {
        auto* button = new widgets::WorkspaceInspectorChoiceButton({}, {}, strip_);
        row->addWidget(button);
        buttons_.push_back(button);
        connect(button, &QAbstractButton::clicked, this, [this, preset] {
            if (onSelect_)
                onSelect_(preset);
        });
        widgets::Localization::shared().track(button, [this, button, preset] {
            button->setText(
                widgets::localized(WorkspaceCameraEasingPresets::displayNameKey(preset)));
            button->setAccessibleDescription(
                widgets::localized(WorkspaceCameraEasingPresets::descriptionKey(preset)));
            // A name in another language can have another width, so the pill's size is measured
            // again and the strip refitted around it.
            button->updateGeometry();
            strip_->adjustSize();
        });
    }
    scroll_->setWidget(strip_);
    // Set after setWidget, which turns the widget's background fill on.
    strip_->setAutoFillBackground(false);
}

void WorkspaceCameraEasingPresetPicker::setSelectedPreset(std::optional<Preset> preset) {
    if (preset == selected_)
        return;
    selected_ = preset;
    // An empty `selected_` compares unequal to each preset, so a custom curve clears all
    // highlights here.
    for (std::size_t i = 0; i < presets_.size(); ++i)
        buttons_[i]->setSelected(selected_ == presets_[i]);
    reveal(selected_, !widgets::Motion::isReduced());
}

int WorkspaceCameraEasingPresetPicker::revealPosition(std::optional<Preset> preset) const {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const auto found =
        preset ? std::find(presets_.begin(), presets_.end(), *preset) : presets_.end();
    if (found == presets_.end())
        return bar->value();
    const QWidget* button = buttons_[static_cast<std::size_t>(found - presets_.begin())];
    // A pill centred at x = 300 in a viewport 200 wide gives 200. One centred at 40 gives -60,
    // which the clamp turns into 0, so the first pills stay at the left edge.
    const int target = button->geometry().center().x() - scroll_->viewport()->width() / 2;
    return std::clamp(target, 0, bar->maximum());
}

void WorkspaceCameraEasingPresetPicker::reveal(std::optional<Preset> preset, bool animated) {
    if (!preset || std::find(presets_.begin(), presets_.end(), *preset) == presets_.end())
        return;
    // Must come before `revealPosition`, which reads the pill's geometry and the bar's maximum;
    // both depend on the strip's size.
    strip_->adjustSize();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int target = revealPosition(preset);
    if (animated && isVisible()) {
        // Without a start value the animation sets off from the bar's current position, and it
        // deletes itself when it ends.
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(widgets::Motion::kInteractionMilliseconds);
        animation->setEasingCurve(widgets::Motion::easeOut());
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        bar->setValue(target);
    }
}

// The viewport may get its final width only when shown, so a position worked out earlier can be
// off; it is computed again here.
void WorkspaceCameraEasingPresetPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reveal(selected_, false);
}

}  // namespace mirel::workspace

#pragma once

#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace mirel::widgets {
class SwitchToggle;
class WorkspaceInspectorChoicePicker;
class WorkspaceInspectorSlider;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceDeviceAppearanceModel;
class WorkspaceDeviceModel;
class WorkspaceNativeColorWell;

// The appearance block of the device inspector: the custom device colour (the inspectors' colour
// well, previewing each picked colour and saving when its palette closes or a typed colour is
// committed, the no-override pattern while no colour is set, and a reset that also removes the
// selected device's colour variant), clay, the shadow style and
// weight, glass reflections, and the last save failure with a dismiss button. Typing a weight is
// one interaction of the model from its first key (based on the appearance the person saw then)
// to its commit, Return, the focus leaving or another appearance edit beginning, which saves the
// typed weight; Escape ends it saving nothing. A slider drag previews and saves once at its end. A
// weight drag or typing still open when the section hides or goes is saved then.
//
// Rows never move under the pointer for a change the person did not make here (another writer's
// appearance adopted, a save's outcome): the colour reset keeps its place while absent, and a
// block shown or hidden by such a change (the weight controls, the failure banner) waits while the
// pointer is over the column below its place (or over anything in view, when giving its space
// back would scroll the view): a block to hide goes at once but leaves its space empty, a block
// to show appears once the pointer has left, or at once when a key is pressed in the window (the
// keyboard reaches what the section says is there). The shown failure banner re-wording itself the
// same way or re-wrapped by a wider column keeps its height while it shrinks (the text at its
// top), and a longer message that needs more room waits as a block to show does. While an assistive
// technology is active nothing waits: a screen reader that navigates without keys reaching the
// application sees what the section says at once. The person's own edits lay out at once.
class WorkspaceDeviceAppearanceControls final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceAppearanceControls(WorkspaceDeviceAppearanceModel& model,
                                      WorkspaceDeviceModel& deviceModel, QWidget* parent = nullptr);
    ~WorkspaceDeviceAppearanceControls() override;

    void refresh();
    // The edits of the controls, public for tests.
    void setClayEnabled(bool enabled);
    void setShadowStyle(const QString& styleID);
    void setGlassReflections(bool enabled);
    void sliderEditingChanged(bool editing);
    void sliderMoved(double weight);
    void resetShadowWeight();
    void previewColor(const QColor& colour);
    void beginColorInteraction();
    void endColorInteraction();
    void resetCustomColor();
    static double clampedWeight(double weight);
    static bool isWeightResetDisabled(double weight);

    bool showsWeightControls() const;
    bool showsColorReset() const;
    bool showsFailure() const;
    widgets::WorkspaceInspectorSlider& weightSlider() const { return *weightSlider_; }
    widgets::WorkspaceInspectorChoicePicker& stylePicker() const { return *style_; }
    QAbstractButton& dismissButton() const { return *dismiss_; }
    QLabel& failureText() const { return *statusText_; }
    WorkspaceNativeColorWell& colorWell() const { return *colorWell_; }
    QAbstractButton& colorResetButton() const { return *colorReset_; }
    QLineEdit& weightField() const { return *weightField_; }
    widgets::SwitchToggle& glassSwitch() const { return *glass_; }

    // Whether a block's layout change waits for the pointer to leave (see above), for tests.
    bool holdsLayoutChange() const;

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A block the appearance shows or hides, and the widget right above it, whose bottom is the
    // top of what moves when the block comes or goes.
    struct ShownBlock {
        QWidget* widget = nullptr;
        QWidget* above = nullptr;
        bool wanted = false;
        bool held = false;
    };
    // Marks the controls' own edits, which lay out at once.
    class OwnEdit;

    void placeBlock(ShownBlock& block, bool wanted);
    // Lays the block out as it is wanted, unless the pointer may and does hold it.
    void settleBlock(ShownBlock& block, bool pointerMayHold = true);
    bool pointerHolds(const ShownBlock& block) const;
    // Whether the pointer rests where a change of the space between `above`'s bottom and what
    // follows moves what it is over; `givesSpaceBack`: the change frees space.
    bool pointerHoldsBelow(const QWidget& above, int blockHeight, bool givesSpaceBack) const;
    // Lays out the held blocks the pointer no longer holds (all of them, when it may not hold).
    void releaseHeldBlocks(bool pointerMayHold = true);
    // Shows the failure banner's message, keeping the banner's height while the pointer holds it.
    void showStatusText(const QString& text);
    // Ends the banner's held height and shows a message held back, unless the pointer (when it
    // may) still holds it.
    void settleStatusText(bool pointerMayHold);
    bool holdsStatusText() const { return heldStatusText_.has_value() || statusHeightPinned_; }
    void watchPointer();
    // An assistive technology turning active frees what is held.
    class AccessibilityActivation;
    void commitShadowWeightDrag();
    // The first key typed in the weight field opens the model's interaction.
    void weightTextEdited();
    // The typed weight previewed and the interaction committed; text that reads as no number
    // ends it saving nothing.
    void commitTypedWeight();
    // Another appearance edit ends an open typing first, saving it.
    void commitTypedWeightBeforeAnotherEdit();
    void cancelTypedWeight();

    WorkspaceDeviceAppearanceModel& model_;
    WorkspaceDeviceModel& deviceModel_;
    bool isEditingShadowWeight_ = false;
    // The person has typed in the weight field since its last commit.
    bool isTypingShadowWeight_ = false;
    WorkspaceNativeColorWell* colorWell_;
    QAbstractButton* colorReset_;
    widgets::SwitchToggle* clay_;
    widgets::WorkspaceInspectorChoicePicker* style_;
    QWidget* weightControls_;
    QLineEdit* weightField_;
    widgets::WorkspaceInspectorSlider* weightSlider_;
    widgets::SwitchToggle* glass_;
    QWidget* status_;
    QLabel* statusText_;
    QAbstractButton* dismiss_;
    ShownBlock weightBlock_;
    ShownBlock statusBlock_;
    // A longer message held back while the pointer holds the banner, and whether the banner
    // keeps its height for a shorter one.
    std::optional<QString> heldStatusText_;
    bool statusHeightPinned_ = false;
    std::unique_ptr<AccessibilityActivation> accessibilityActivation_;
    int ownEdits_ = 0;
    bool watchesPointer_ = false;
    bool releaseQueued_ = false;
};

}  // namespace mirel::workspace

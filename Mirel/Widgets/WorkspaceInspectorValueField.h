#pragma once

#include <QWidget>
#include <any>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorEditSessionCallbacks.h"
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"

class QLabel;
class QLineEdit;

namespace mirel::widgets {

class WorkspaceRelativeValueScrubber;

// The numeric input of the inspectors: a small rounded text box, a relative drag strip under it
// and an optional caption. The value can be typed (committed on Return, the focus staying in the
// box, or when the person moves on by Tab, Shift+Tab or a click elsewhere; Escape restores the
// shown value; a focus taken otherwise, by a gate, a disabling save, another window or a popup,
// keeps the typed text as it is, unsaved, until the person comes back), dragged relative to the
// value at the start of the drag (Escape during the drag puts the start value back), or stepped
// by assistive technologies (`accessibilityStepFactor` drag units per step, 10 by default).
// Every value is clamped into the range, never refused; text that is no number is replaced by the
// shown value. Each typed edit, drag and step is one session of the owner's callbacks: begin,
// previews, one commit. A value set from outside never rewrites the text of a focused box under
// its cursor; the box shows it once the focus leaves (or at once, selected, when the whole text
// is selected).
//
// The strip shows while the pointer is over the field, the box has focus or a drag runs.
class WorkspaceInspectorValueField : public QWidget, public AccessibleAdjustable {
    Q_OBJECT
public:
    struct Options {
        std::string labelKey;
        std::string helpKey;  // the strip's help and the accessibility hint
        double lower = 0;
        double upper = 1;
        int minimumFractionDigits = 0;
        int maximumFractionDigits = 2;
        // Value change per pixel of drag before the drag gain of 0.88; by the span when absent.
        std::optional<double> dragSensitivityOverride;
        bool showsLabel = true;
        double accessibilityStepFactor = 10;
    };

    WorkspaceInspectorValueField(Options options, WorkspaceInspectorEditSessionCallbacks callbacks,
                                 QWidget* parent = nullptr);
    ~WorkspaceInspectorValueField() override;

    // The value as the owner presents it now (previews included).
    double value() const { return value_; }
    void setValue(double value);
    // Ends a drag that Escape cancelled, after its start value was previewed again. Without it
    // the start value is committed, which stores nothing.
    void setOnDragCancelled(std::function<void(const std::any* session)> onDragCancelled) {
        onDragCancelled_ = std::move(onDragCancelled);
    }

    double dragSensitivity() const;
    static double dragSensitivity(std::optional<double> override, double lower, double upper);
    static constexpr double kDragGain = 0.88;
    double scrubbedValue(double translationWidth) const;

    bool showsScrubber() const;
    bool hasEdited() const { return hasEdited_; }
    // Shows `text` as a draft typed and not yet confirmed, as one kept while the focus was away:
    // no edit session is open for it; Return saves it in a new one. For a box built again in
    // place of one that held the draft.
    void takeOverDraft(const QString& text);
    bool isDragging() const { return dragBaseline_.has_value(); }
    QString text() const;
    QLineEdit& textBox() const { return *box_; }
    WorkspaceRelativeValueScrubber& scrubber() const { return *scrubber_; }
    WorkspaceInspectorNumberFormat numberFormat() const;

    QString accessibleValueText() const override;
    void accessibleAdjust(int direction) override;
    // The shown number and the range, read and set by readers (a set is one committed edit).
    std::optional<NumericValue> accessibleNumericValue() const override;
    void accessibleSetNumericValue(double value) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void textEdited(const QString& text);
    void commitText();
    void revertText();
    // Ends the session typing began when the typing ends without a value (Escape, a text that
    // reads as no number): committed with nothing previewed, so nothing is stored.
    void endTextSessionUnchanged();
    void updateScrubber();
    void updateDrag(double translationWidth);
    void endDrag(double translationWidth);
    void cancelDrag();
    void showValue();
    void showOwnChange();
    double clamped(double value) const;

    Options options_;
    WorkspaceInspectorEditSessionCallbacks callbacks_;
    std::function<void(const std::any* session)> onDragCancelled_;
    double value_ = 0;
    bool hasEdited_ = false;
    bool isHovering_ = false;
    // The focus went by no act of the person's while the whole text was selected (a field just
    // reached by Tab): it is selected again when the focus comes back.
    bool selectsWholeTextOnReturn_ = false;
    // The box had its focus-in event since its last focus-out.
    bool focusEntered_ = false;
    std::optional<std::any> textSession_;
    // The session a draft kept while the focus was away was typed in (ended since).
    std::optional<std::any> typedSession_;
    std::optional<double> dragBaseline_;
    std::optional<std::any> dragSession_;
    QLineEdit* box_ = nullptr;
    WorkspaceRelativeValueScrubber* scrubber_ = nullptr;
    QLabel* caption_ = nullptr;
};

}  // namespace mirel::widgets

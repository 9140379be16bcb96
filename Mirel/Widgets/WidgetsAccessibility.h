#pragma once

#include <QAccessible>
#include <QString>
#include <optional>

class QAbstractButton;
class QWidget;

namespace mirel::widgets {

// Registers how assistive technologies see the controls of this library (the switch as one
// checkable control named by its label, the help bubble not at all, adjustable controls as one
// element with a value and increase/decrease actions). Idempotent; the widgets call it when they
// are first built.
void installWidgetsAccessibility();

// Makes `widget` (a title label) a heading for assistive technologies, which announce the role
// in the reader's own language. May be called before or after the label gets its text (an
// element assistive technologies already have for it is replaced); the marks below likewise.
void markAccessibleHeading(QWidget* widget);

// Makes `widget` (a button standing for one entry of a list) a list item for assistive
// technologies: selectable, selected as `setAccessibleSelected` says, pressed by its action.
void markAccessibleListItem(QWidget* widget);
void setAccessibleSelected(QWidget* widget, bool selected);
// Makes `widget` (a container of such items, as a palette's colours) a list.
void markAccessibleList(QWidget* widget);

// Makes `window` (a window of dialog type that is no QDialog) a dialog for assistive
// technologies, named by its window title.
void markAccessibleDialog(QWidget* window);

// Makes `popup` (a popup window the person works in, as an editor panel, not a menu) a dialog
// for assistive technologies, named by its accessible name and listed with the application's
// windows while it shows (Qt lists no popup window).
void markAccessiblePopupWindow(QWidget* popup);

// Makes `button` (one showing a setting's value, as a menu button showing the chosen language)
// one element named by its accessible name whose value is the text it shows.
void markAccessibleValueButton(QAbstractButton* button);

// Hides `widget` (a line drawn for sighted users whose content assistive technologies reach
// elsewhere) from assistive technologies.
void markAccessibleHidden(QWidget* widget);

// Takes `widget` and everything inside it out of what assistive technologies reach while
// `hidden` holds (content a panel or window covers), and gives it back when it no longer does.
void setAccessibleHidden(QWidget* widget, bool hidden);

// `state` of `widget`'s element with the rules every element of this application keeps: a
// widget scrolled out of view reads as offscreen (not showing), and one that hands its focus to
// another reads as not focused. For elements a window library makes of its own.
QAccessible::State withWidgetAccessibilityRules(const QWidget* widget, QAccessible::State state);

// A control that assistive technologies see as one adjustable element: its accessible name (set
// with setAccessibleName), its value text, and the increase and decrease actions, which step the
// value as the control's own keys do. The control's children are not separate elements.
class AccessibleAdjustable {
public:
    virtual ~AccessibleAdjustable() = default;
    virtual QString accessibleValueText() const = 0;
    // +1 for increase, -1 for decrease.
    virtual void accessibleAdjust(int direction) = 0;

    // A control holding one number in a range also offers it through the value interface of
    // assistive technologies, which read and set it there.
    struct NumericValue {
        double current = 0;
        double minimum = 0;
        double maximum = 0;
        double step = 0;
    };
    virtual std::optional<NumericValue> accessibleNumericValue() const { return std::nullopt; }
    // Sets the value a reader asked for, as one complete edit (clamped to the range).
    virtual void accessibleSetNumericValue(double) {}
};

}  // namespace mirel::widgets

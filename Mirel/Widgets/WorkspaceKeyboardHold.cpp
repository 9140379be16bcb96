/*
 * Records on a holder widget, as two dynamic properties, which control it keeps the keyboard for
 * and whether that control edits text, and decides which keys a control takes ahead of the
 * shortcuts. One function writes both properties together and two others read one each, so a
 * caller needs nothing but the holder's QWidget.
 */
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace mirel::widgets {

namespace {

constexpr const char* kHeldControlProperty = "mirelHoldsKeyboardFor";
constexpr const char* kHeldTextProperty = "mirelHoldsKeyboardForText";

}  // namespace

bool controlEditsText(const QWidget& control) {
    if (qobject_cast<const QLineEdit*>(&control) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(&control) != nullptr ||
        qobject_cast<const QTextEdit*>(&control) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(&control) != nullptr)
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(&control);
    return combo != nullptr && combo->isEditable();
}

void setHoldsKeyboardFor(QWidget& holder, QWidget* control) {
    // The QPointer inside the variant turns null when the control is destroyed, so a later read
    // yields nullptr and no dangling pointer. Setting an invalid QVariant removes the dynamic
    // property.
    holder.setProperty(kHeldControlProperty, control != nullptr
                                                 ? QVariant::fromValue(QPointer<QWidget>(control))
                                                 : QVariant());
    // A plain bool worked out now, so it outlasts the control. A combo box made editable
    // afterwards does not change it until the next call.
    holder.setProperty(kHeldTextProperty, control != nullptr && controlEditsText(*control));
}

QWidget* keyboardHeldFor(const QWidget& holder) {
    const QVariant held = holder.property(kHeldControlProperty);
    return held.isValid() ? held.value<QPointer<QWidget>>().data() : nullptr;
}

bool holdsKeyboardForText(const QWidget& holder) {
    return holder.property(kHeldTextProperty).toBool();
}

bool keyTakenBeforeShortcuts(bool editsText, const QKeyEvent& key) {
    // Shift and the keypad flag are masked out, so Shift+Left in a text field still counts as
    // plain.
    const Qt::KeyboardModifiers command =
        key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = command == Qt::NoModifier;
    if (!editsText)
        return plain && (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return ||
                         key.key() == Qt::Key_Enter);
    if (plain)
        return key.key() < Qt::Key_F1 || key.key() > Qt::Key_F35;
    // Ctrl+Z and Ctrl+Shift+Z, which the window would take for the project's history.
    if (key.key() == Qt::Key_Z && command == Qt::ControlModifier)
        return true;
    // `matches` compares against the platform's own bindings, so one list serves every system. A
    // combination bound to none of these falls through to false and stays with the window.
    for (const QKeySequence::StandardKey editing :
         {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy,
          QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Deselect,
          QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
          QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteCompleteLine}) {
        if (key.matches(editing))
            return true;
    }
    return false;
}

}  // namespace mirel::widgets

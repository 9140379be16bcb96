/*
 * Records on a holder widget, as a dynamic property, which control it holds the keyboard for. The
 * QPointer inside makes a destroyed control read back as null.
 */
#include "Mirel/Workspace/Views/WorkspaceKeyboardHold.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace mirel::workspace {

namespace {

constexpr const char* kHeldControlProperty = "mirelHoldsKeyboardFor";

}  // namespace

void setHoldsKeyboardFor(QWidget& holder, QWidget* control) {
    // Setting an invalid QVariant removes the dynamic property, which ends the hold.
    holder.setProperty(kHeldControlProperty, control != nullptr
                                                 ? QVariant::fromValue(QPointer<QWidget>(control))
                                                 : QVariant());
}

QWidget* keyboardHeldFor(const QWidget& holder) {
    const QVariant held = holder.property(kHeldControlProperty);
    return held.isValid() ? held.value<QPointer<QWidget>>().data() : nullptr;
}

}  // namespace mirel::workspace

/*
 * Forwards the given duration and curve to the base animation, with 0 as the base constructor's
 * first argument.
 */
#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"

#include <QEasingCurve>

namespace mirel::dashboard {

DashboardAnimatedValue::DashboardAnimatedValue(int milliseconds, const QEasingCurve& curve,
                                               QObject* parent)
    : InteractionAnimation(0, milliseconds, curve, parent) {}

}  // namespace mirel::dashboard

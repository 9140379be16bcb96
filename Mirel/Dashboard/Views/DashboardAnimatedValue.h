#pragma once

#include <QObject>

#include "Mirel/Widgets/Motion.h"

class QEasingCurve;

namespace mirel::dashboard {

// A value between 0 and 1 that moves to its target over a fixed duration and curve (the dashboard's
// hover 120 ms ease-out, press 100 ms ease-out, page change 280 ms ease-in-out), or jumps there at
// once while motion is reduced and the value's motion is not kept. Main thread only.
class DashboardAnimatedValue final : public widgets::InteractionAnimation {
public:
    static constexpr int kHoverMilliseconds = 120;
    static constexpr int kPressMilliseconds = 100;
    static constexpr int kPageMilliseconds = 280;

    DashboardAnimatedValue(int milliseconds, const QEasingCurve& curve, QObject* parent = nullptr);
};

}  // namespace mirel::dashboard

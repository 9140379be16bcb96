/*
 * Holds what the canvas controller and the overlay share about click-to-focus: whether it is
 * presented, where the control sits and which focus it displays. Setters store the value before
 * emitting `changed`, and stay silent when nothing changes.
 */
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"

#include <cmath>

namespace mirel::workspace {

WorkspaceFocusPickingState::WorkspaceFocusPickingState(QObject* parent) : QObject(parent) {}

void WorkspaceFocusPickingState::setPresented(bool presented) {
    if (presented == isPresented_)
        return;
    isPresented_ = presented;
    Q_EMIT changed();
}

void WorkspaceFocusPickingState::setShowsHelp(bool showsHelp) {
    if (showsHelp == showsHelp_)
        return;
    showsHelp_ = showsHelp;
    Q_EMIT changed();
}

void WorkspaceFocusPickingState::setNormalizedPoint(QPointF point) {
    // The coordinates are compared one by one because QPointF's own comparison is fuzzy and could
    // swallow tiny moves.
    if (point.x() == normalizedPoint_.x() && point.y() == normalizedPoint_.y())
        return;
    normalizedPoint_ = point;
    Q_EMIT changed();
}

void WorkspaceFocusPickingState::placeControl(QPointF point) {
    if (!isPresented_)
        return;
    // NaN would pass through the comparisons in `unit`, so a point that is not finite goes to the
    // centre instead.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
        setNormalizedPoint({0.5, 0.5});
        return;
    }
    const auto unit = [](double value) { return value <= 0 ? 0.0 : value > 1 ? 1.0 : value; };
    setNormalizedPoint({unit(point.x()), unit(point.y())});
}

void WorkspaceFocusPickingState::resetControls() {
    setNormalizedPoint({0.5, 0.5});
    updateDisplayedFocus(kMaximumFocus);
}

void WorkspaceFocusPickingState::updateDisplayedFocus(double value) {
    if (!std::isfinite(value))
        return;
    // For a maximum of 5.6, a value of 8 is stored as 5.6, and repeating it emits nothing.
    const double clamped = value <= kMinimumFocus  ? kMinimumFocus
                           : value > kMaximumFocus ? kMaximumFocus
                                                   : value;
    if (clamped == displayedFocus_)
        return;
    displayedFocus_ = clamped;
    Q_EMIT changed();
}

}  // namespace mirel::workspace

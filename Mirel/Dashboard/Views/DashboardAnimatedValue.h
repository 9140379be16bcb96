#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;

namespace mirel::dashboard {

// A value between 0 and 1 that moves to its target over a fixed duration and curve (the dashboard's
// hover 120 ms ease-out, press 100 ms ease-out, page change 280 ms ease-in-out), or jumps there at
// once while motion is reduced and the value's motion is not kept. Main thread only.
class DashboardAnimatedValue final : public QObject {
    Q_OBJECT
public:
    static constexpr int kHoverMilliseconds = 120;
    static constexpr int kPressMilliseconds = 100;
    static constexpr int kPageMilliseconds = 280;

    DashboardAnimatedValue(int milliseconds, QEasingCurve curve, QObject* parent = nullptr);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    bool isRunning() const;
    // Animates also while motion is reduced (a fade, or a press dim, that stays).
    void setKeepsMotionWhenReduced(bool keeps) { keepsMotionWhenReduced_ = keeps; }

    void animateTo(qreal target);
    void jumpTo(qreal target);

Q_SIGNALS:
    void valueChanged(qreal value);
    void finished();

private:
    void setValue(qreal value);

    int milliseconds_;
    QEasingCurve curve_;
    bool keepsMotionWhenReduced_ = false;
    qreal value_ = 0;
    qreal target_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace mirel::dashboard

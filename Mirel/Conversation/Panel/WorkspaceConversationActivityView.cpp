/*
 * Shows what a conversation is doing as one line. setActivity turns an activity into a localized
 * title and one of three looks: a capsule with moving dots and shimmering text, a spinner beside
 * the title, or a tinted symbol beside it. The dots and the shimmer are computed from the wall
 * clock at each paint, so the widgets store no animation progress; their timers merely request
 * repaints and run between show and hide, unless motion is reduced. The last activity is kept so
 * that a language change can apply it again.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationActivityView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::conversation {

namespace WorkspaceConversationWorkingOrbRenderer {

// Computes the dots of one picture from the side and time alone, so equal inputs give equal
// pictures. Three tilted rings each carry ten faint dots that mark the ring and three brighter
// ones that travel along it, 39 in all. The result is sorted from back to front, and the caller
// must draw it in that order.
std::vector<Dot> frame(double side, double time) {
    const double c = side / 2;
    const double a = 0.12 * time;
    const double sa = std::sin(a);
    const double ca = std::cos(a);
    // Dot sizes shrink more slowly than the side, so small orbs stay legible. At side 20 the
    // factor is about 0.197 and a ring dot has a radius of about 0.43, where proportional scaling
    // would give 0.14.
    const double m = std::pow(side / 300.0, 0.6);
    // Cosine and sine of 0.3 radians, the fixed tilt of the whole figure towards the viewer.
    constexpr double cos03 = 0.955336489125606;
    constexpr double sin03 = 0.29552020666133955;
    std::vector<Dot> dots;
    dots.reserve(39);
    // Subtracting the floor keeps the result from 0 up to but not including 1 for negative input
    // as well: -0.25 gives 0.75. The sine products below can be negative.
    const auto fract = [](double v) { return v - std::floor(v); };
    for (int j = 0; j < 3; ++j) {
        // A hash of the ring number stands in for random numbers. Each ring gets the same three
        // values in every frame, so its plane, size and speed hold still without being stored.
        const double h1 = fract(std::sin(12.9898 * j + 78.233 * 1.7) * 43758.5453);
        const double h2 = fract(std::sin(12.9898 * j + 78.233 * 5.2) * 43758.5453);
        const double h3 = fract(std::sin(12.9898 * j + 78.233 * 8.9) * 43758.5453);
        // The arc cosine spreads the ring axes evenly over the sphere; using the hash directly as
        // an angle would crowd them around the poles.
        const double theta = std::acos(2 * h2 - 1);
        const double phi = 2 * M_PI * h1;
        const double nx = std::sin(theta) * std::cos(phi);
        const double ny = std::sin(theta) * std::sin(phi);
        const double nz = std::cos(theta);
        // From here to T, two perpendicular directions in the ring's plane are derived from its
        // axis. The lower bound avoids a division by zero when the axis has no x or z part.
        const double L = std::max(std::sqrt(nz * nz + nx * nx), 0.000001);
        const double u = nx / L;
        const double v = -nz / L;
        const double P = -ny * nx / L;
        const double Q = -ny * nz / L;
        const double T = nx * u - nz * v;
        // The ring radius runs from 0.369 to just under 0.796 of the half side. At side 20 that is
        // at most about 7.95, and the largest travelling dot adds about 1.32, so the figure stays
        // within the 10 available.
        const double R = c * 0.82 * (0.45 + 0.52 * h1);
        // Places a dot at an angle on the ring: the slow turn is applied first, then the fixed
        // tilt. The height is subtracted because y grows downwards in a widget. Returns the depth
        // as 0 for the far side to 1 for the near side, which the loops below use for opacity,
        // size and shade.
        const auto point = [&](double alpha, Dot& dot) {
            const double E = R * T * std::sin(alpha);
            const double F = R * (v * std::cos(alpha) + P * std::sin(alpha));
            const double G = R * (u * std::cos(alpha) + Q * std::sin(alpha));
            dot.x = c + sa * E + ca * F;
            const double E2 = ca * E - sa * F;
            dot.y = c - (G * cos03 - E2 * sin03);
            dot.z = G * sin03 + E2 * cos03;
            return (dot.z / R + 1) / 2;
        };
        for (int k = 0; k < 10; ++k) {
            Dot dot;
            const double d = point(2 * M_PI * k / 10, dot);
            dot.radius = 2.16 * m;
            dot.white = 0.72;
            // Ring dots fade from 0.5 in front to 0.2 at the back.
            dot.opacity = (0.4 + 0.6 * d) * 0.5;
            dot.order = static_cast<int>(dots.size());
            dots.push_back(dot);
        }
        double w = 0.55 * h3 + 0.25;
        // The same hash value sets speed and direction: 0.8 gives 0.69 forwards, 0.2 gives 0.36
        // backwards.
        if (!(h3 > 0.5)) {
            w = -w;
        }
        for (int k = 0; k < 3; ++k) {
            Dot dot;
            // The three travellers start at an offset of the ring's own and stay a third of a turn
            // apart. They grow and brighten as they come nearer.
            const double d = point(6 * h2 + w * time + 2 * M_PI * k / 3, dot);
            dot.radius = m * (3.84 * d + 2.88);
            dot.white = 0.3 - 0.22 * d;
            dot.opacity = 1;
            dot.order = static_cast<int>(dots.size());
            dots.push_back(dot);
        }
    }
    std::erase_if(dots, [](const Dot& dot) { return dot.opacity < 0.02; });
    for (auto& dot : dots) {
        // The floor takes effect for ring dots below a side of about 11, which would otherwise
        // become too fine to see.
        dot.radius = std::max(dot.radius, 0.3);
    }
    // Far dots come first so that nearer ones are painted over them. Equal depths fall back to
    // creation order, so overlapping dots do not swap places.
    std::stable_sort(dots.begin(), dots.end(), [](const Dot& l, const Dot& r) {
        return l.z < r.z || (l.z == r.z && l.order < r.order);
    });
    return dots;
}

}  // namespace WorkspaceConversationWorkingOrbRenderer

namespace {

// Seconds since 1 January 2001, the animations' clock.
double animationSeconds() {
    // The constant is the number of seconds between the start of 1970 and the start of 2001.
    // Because this is wall time, a widget that was hidden resumes where the animation would have
    // been, not where it stopped.
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

}  // namespace

WorkspaceConversationWorkingOrb::WorkspaceConversationWorkingOrb(int side, QWidget* parent)
    : QWidget(parent), side_(side), timer_(new QTimer(this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_->setInterval(33);
    // QWidget::update is overloaded, so the version without arguments has to be picked by hand.
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void WorkspaceConversationWorkingOrb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without the timer the orb is repainted just when Qt asks for it, and paintEvent then draws
    // its still frame.
    if (!widgets::Motion::isReduced()) {
        timer_->start();
    }
}

void WorkspaceConversationWorkingOrb::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void WorkspaceConversationWorkingOrb::paintEvent(QPaintEvent*) {
    const double seconds = animationSeconds();
    // Reduced motion uses one fixed moment, so each repaint gives the same picture. Otherwise time
    // runs at 3.9 units a second, which turns the figure by 0.468 radians a second, or once in
    // about 13.4 seconds.
    const double time = widgets::Motion::isReduced() ? 2.34 : 3.9 * seconds;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& dot :
         WorkspaceConversationWorkingOrbRenderer::frame(std::min(width(), height()), time)) {
        // The shade is inverted and rounded to a step of 1/255: 0.72 becomes 71/255, a dark grey,
        // and 0.08 becomes 235/255, nearly white. A negative value means full white, and values
        // above 1 are capped to black.
        const double g =
            dot.white < 0 ? 1.0 : std::round((1 - std::min(dot.white, 1.0)) * 255) / 255;
        QColor color = QColor::fromRgbF(g, g, g);
        color.setAlphaF(dot.opacity);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(dot.x, dot.y), dot.radius, dot.radius);
    }
}

WorkspaceConversationWorkingText::WorkspaceConversationWorkingText(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)) {
    setFont(widgets::Typography::font(widgets::TextStyle::callout));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void WorkspaceConversationWorkingText::setTitle(const QString& title) {
    // setActivity passes the title on every call, so an unchanged one returns before it costs a
    // new layout and repaint.
    if (title == title_) {
        return;
    }
    title_ = title;
    setAccessibleName(title);
    // The size policy is fixed, so the layout gives the text its new width after being told that
    // the size hint has changed.
    updateGeometry();
    update();
}

QSize WorkspaceConversationWorkingText::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(title_) + 1, metrics.height()};
}

double WorkspaceConversationWorkingText::phase(double seconds) {
    return std::fmod(seconds, 1.8) / 1.8;
}

void WorkspaceConversationWorkingText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!widgets::Motion::isReduced()) {
        timer_->start();
    }
}

void WorkspaceConversationWorkingText::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void WorkspaceConversationWorkingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QColor secondary = widgets::Palette::textSecondary();
    if (widgets::Motion::isReduced()) {
        painter.setPen(secondary);
    } else {
        // From the unit point (p - 0.55, 0.5) to (p + 0.25, 0.5) of the text's bounds.
        const double p = phase(animationSeconds());
        const qreal w = width();
        // The bright middle sits at p - 0.15 of the width, so it enters from beyond the left edge
        // and travels right. With a width of 100 and p at 0.5, the gradient runs from -5 to 75
        // with its peak at 35. Text outside that span takes the end colour, which is the secondary
        // one.
        QLinearGradient gradient(QPointF((p - 0.55) * w, height() / 2.0),
                                 QPointF((p + 0.25) * w, height() / 2.0));
        gradient.setColorAt(0, secondary);
        gradient.setColorAt(0.5, widgets::Palette::textPrimary());
        gradient.setColorAt(1, secondary);
        // Text is drawn with the pen, so the gradient has to be the pen's brush; the painter's own
        // brush would leave the text unchanged.
        painter.setPen(QPen(QBrush(gradient), 1));
    }
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

WorkspaceConversationWorkingIndicator::WorkspaceConversationWorkingIndicator(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 7, 12, 7);
    layout->setSpacing(8);
    auto* orb = new WorkspaceConversationWorkingOrb(20, this);
    widgets::markAccessibleHidden(orb);  // the indicator's name says what it shows
    text_ = new WorkspaceConversationWorkingText(this);
    layout->addWidget(orb, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WorkspaceConversationWorkingIndicator::setTitle(const QString& title) {
    text_->setTitle(title);
    setAccessibleName(title);
}

void WorkspaceConversationWorkingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half the pen's width, which keeps the outline inside the widget instead of
    // cutting it at the edge. Half the remaining height as radius gives fully round ends: a height
    // of 34 leaves 33.5 and a radius of 16.75.
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = area.height() / 2;
    QColor fill = widgets::Palette::elevatedPanel();
    // Multiplying keeps any transparency the palette colour already has: an alpha of 0.5 becomes
    // 0.39.
    fill.setAlphaF(fill.alphaF() * 0.78);
    QColor stroke = widgets::Palette::separator();
    stroke.setAlphaF(stroke.alphaF() * 0.32);
    painter.setPen(QPen(stroke, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
}

WorkspaceConversationActivityView::WorkspaceConversationActivityView(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    working_ = new WorkspaceConversationWorkingIndicator(this);
    symbol_ = new QLabel(this);
    symbol_->setTextFormat(Qt::PlainText);
    spinner_ = new widgets::ActivitySpinner(16, this);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
    title_->setWordWrap(true);  // an outcome with its reason may take more than one line
    layout->addWidget(working_);
    layout->addWidget(symbol_);
    layout->addWidget(spinner_);
    layout->addWidget(title_, 1);
    // Content leading: the working capsule keeps its size with the rest of the line empty.
    layout->addStretch(0);
    // The line's title follows a change of the interface language.
    widgets::Localization::shared().track(this, [this] {
        // Before the first setActivity there is nothing to translate again. The argument refers to
        // the stored activity itself, so setActivity must not clear activity_ while it still reads
        // its parameter.
        if (activity_) {
            setActivity(*activity_);
        }
    });
}

QString WorkspaceConversationActivityView::formattedDuration(double seconds) {
    // Fractions are dropped and anything under a second counts as one: 0.4 gives 1 second and
    // 125.7 gives 2 minutes 5 seconds. Hours are not split off, so 3600 gives 60 minutes.
    const auto total = static_cast<long long>(std::max(1.0, std::floor(seconds)));
    const long long minutes = total / 60;
    const long long rest = total % 60;
    // Minutes and seconds only, zero units dropped, in the interface language's abbreviations.
    const QString minuteText = QString::number(minutes);
    const QString secondText = QString::number(rest);
    if (minutes == 0) {
        return widgets::localized("workspace.conversation.activity.duration.seconds",
                                  {{"seconds", secondText}});
    }
    if (rest == 0) {
        return widgets::localized("workspace.conversation.activity.duration.minutes",
                                  {{"minutes", minuteText}});
    }
    return widgets::localized("workspace.conversation.activity.duration.minutesSeconds",
                              {{"minutes", minuteText}, {"seconds", secondText}});
}

QString WorkspaceConversationActivityView::title(const WorkspaceConversationActivity& activity) {
    using Kind = WorkspaceConversationActivity::Kind;
    switch (activity.kind) {
        case Kind::runningTool:
            return widgets::localized("workspace.conversation.activity.usingTools",
                                      {{"action", activity.toolTitle}});
        case Kind::completed:
            return widgets::localized("workspace.conversation.activity.completed",
                                      {{"duration", formattedDuration(activity.duration)}});
        case Kind::loadingHistory:
            return widgets::localized("workspace.conversation.activity.loadingHistory");
        case Kind::working:
            return widgets::localized("workspace.conversation.activity.working");
        case Kind::streaming:
            return widgets::localized("workspace.conversation.activity.streaming");
        case Kind::awaitingApproval:
            return widgets::localized("workspace.conversation.activity.awaitingApproval");
        case Kind::submittingApproval:
            return widgets::localized("workspace.conversation.activity.submittingApproval");
        case Kind::cancelling:
            // What the stop waits for, when the host said.
            if (activity.turnEndWait) {
                // Any wait other than projectSave gets the lock wording, so a further wait reason
                // would need its own branch here.
                return widgets::localized(*activity.turnEndWait ==
                                                  agent::RuntimeTurnEndWait::projectSave
                                              ? "workspace.conversation.activity.waitingForSave"
                                              : "workspace.conversation.activity.waitingForLock");
            }
            return widgets::localized("workspace.conversation.activity.cancelling");
        case Kind::stopNotYet:
            return widgets::localized("workspace.conversation.stop.notYet");
        case Kind::retrying:
            return widgets::localized("workspace.conversation.activity.retrying");
        case Kind::cancelled:
            return widgets::localized("workspace.conversation.activity.cancelled");
        case Kind::failed:
        case Kind::disconnected: {
            const QString outcome = widgets::localized(
                activity.kind == Kind::failed ? "workspace.conversation.activity.failed"
                                              : "workspace.conversation.activity.disconnected");
            // Without a reason the outcome stands alone, which avoids a combined sentence with a
            // blank in it. With one, both parts go into a localized pattern, so each language can
            // set their order.
            if (activity.reason.isEmpty()) {
                return outcome;
            }
            return widgets::localized("workspace.conversation.activity.outcomeWithReason",
                                      {{"outcome", outcome}, {"reason", activity.reason}});
        }
    }
    // Reached by a kind that has no case above; its line would have an empty title and accessible
    // name.
    return {};
}

// Sets every part of the line again on each call, so nothing of the previous activity stays
// visible. The kinds that spin and the kinds with a symbol must stay separate, or both marks would
// appear side by side. A kind in no group shows its title alone.
void WorkspaceConversationActivityView::setActivity(const WorkspaceConversationActivity& activity) {
    using Kind = WorkspaceConversationActivity::Kind;
    activity_ = activity;
    const bool working = activity.kind == Kind::working || activity.kind == Kind::streaming;
    const bool spins = activity.kind == Kind::runningTool ||
                       activity.kind == Kind::loadingHistory ||
                       activity.kind == Kind::submittingApproval ||
                       activity.kind == Kind::cancelling || activity.kind == Kind::retrying;
    // Hiding the capsule hides the orb and text inside it too, and their hide events stop the
    // repaint timers.
    working_->setVisible(working);
    title_->setVisible(!working);
    spinner_->setVisible(spins);
    std::string symbol;
    QColor tint = widgets::Palette::textTertiary();
    switch (activity.kind) {
        case Kind::completed:
            symbol = "checkmark";
            break;
        case Kind::awaitingApproval:
            symbol = "hand.raised.fill";
            tint = widgets::Palette::warning();
            break;
        case Kind::cancelled:
            symbol = "stop.fill";
            break;
        case Kind::stopNotYet:
            symbol = "exclamationmark.triangle";
            tint = widgets::Palette::warning();
            break;
        case Kind::failed:
        case Kind::disconnected:
            symbol = "exclamationmark.triangle";
            tint = widgets::Palette::warning();
            break;
        default:
            break;
    }
    symbol_->setVisible(!symbol.empty());
    if (!symbol.empty()) {
        // The tint is drawn into the pixmap, so a changed palette colour shows once the activity
        // is set again.
        symbol_->setPixmap(widgets::Icons::icon(symbol, tint).pixmap(12, 12));
    }
    const QString text = title(activity);
    // Both titles are updated, including the hidden one, so switching looks does not bring back
    // old text.
    working_->setTitle(text);
    title_->setText(text);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textTertiary());
    title_->setPalette(palette);
    setAccessibleName(text);
}

}  // namespace mirel::conversation

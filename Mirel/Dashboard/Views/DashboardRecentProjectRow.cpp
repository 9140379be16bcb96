/*
 * Builds a clickable row for one project and animates its hover and press looks. Two animated
 * values, one for hover and one for press, run from 0 to 1 as pointer and button events drive
 * them, and feedback() turns them into lift, scale, opacity and shadow figures. The graphics
 * effect stores none of these: each change merely asks it to redraw, and its draw() reads
 * feedback() afresh. The row's own painting covers just the fill and border, which the effect then
 * takes as a pixmap, together with the child widgets, and transforms.
 */
#include "Mirel/Dashboard/Views/DashboardRecentProjectRow.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {

// Has to agree with the radius that paintEvent gives the border, since the effect clips the
// painted row to this one.
constexpr qreal kRecentRowCornerRadius = 12;
constexpr int kRecentRowShadowRings = 6;

// Draws a recent-project row lifted, scaled and dimmed as its feedback says, over its soft shadow
// and under its focus ring. The drawing reaches past the row so that the lift and the shadow show.
class RecentProjectRowFeedbackEffect final : public QGraphicsEffect {
public:
    // The row is both the parent and the source of the feedback, so the reference stays valid as
    // long as the effect exists.
    explicit RecentProjectRowFeedbackEffect(DashboardRecentProjectRow& row)
        : QGraphicsEffect(&row), row_(row) {}

    // At a hover value of 1 the shadow reaches 5 to each side and 5 + 5 - 2 = 8 below, and the
    // lifted focus ring 2 + 1 = 3 above. Larger figures in feedback() must still fit these
    // margins, or the drawing is cut off.
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(-14, -6, 14, 20);
    }

protected:
    void draw(QPainter* painter) override {
        const DashboardRecentProjectRow::Feedback feedback = row_.feedback();
        QPoint offset;
        // NoPad keeps the pixmap to the row itself. With padding, the margins of boundingRectFor
        // would be part of it and the rounded surface would no longer lie on the row's edge.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        if (pixmap.isNull()) {
            return;
        }
        // The size is taken in logical units because on a high-density screen the pixmap holds
        // more pixels than the row has points.
        const QRectF bounds(QPointF(offset), QSizeF(pixmap.deviceIndependentSize()));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = bounds.center();
        // Scales about the row's centre, so it shrinks evenly on all sides. The lift sits outside
        // the scaling and keeps its full distance.
        painter->translate(centre.x(), centre.y() - feedback.lift);
        painter->scale(feedback.scale, feedback.scale);
        painter->translate(-centre);
        if (feedback.shadowOpacity > 0) {
            // A soft shadow from rings of falling opacity around the surface, moved down.
            painter->setPen(Qt::NoPen);
            const QRectF shadow = bounds.translated(0, feedback.shadowOffset);
            const qreal step = feedback.shadowRadius / kRecentRowShadowRings;
            for (int ring = kRecentRowShadowRings; ring >= 1; --ring) {
                // With a radius of 10 the step is about 1.67, so the spreads run from 5 for ring 6
                // down to about -3.3 for ring 1: half the radius outside the shadow's edge, the
                // rest inside it.
                const qreal spread = ring * step - feedback.shadowRadius / 2;
                QColor colour(Qt::black);
                // Each ring carries a sixth of the opacity. Where all six overlap they add up to
                // nearly the whole, and towards the rim fewer overlap, which gives the soft edge.
                colour.setAlphaF(
                    static_cast<float>(feedback.shadowOpacity / kRecentRowShadowRings));
                painter->setBrush(colour);
                painter->drawRoundedRect(shadow.adjusted(-spread, -spread, spread, spread),
                                         kRecentRowCornerRadius + spread,
                                         kRecentRowCornerRadius + spread);
            }
        }
        QPainterPath surface;
        surface.addRoundedRect(bounds, kRecentRowCornerRadius, kRecentRowCornerRadius);
        // Confines the clip and the dimming to the pixmap. The focus ring is stroked half outside
        // the surface, so a clip still in force would cut that half away, and the opacity would be
        // applied twice.
        painter->save();
        painter->setClipPath(surface);
        painter->setOpacity(painter->opacity() * feedback.opacity);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
        if (feedback.focusRing) {
            painter->setOpacity(painter->opacity() * feedback.opacity);
            painter->strokePath(surface, QPen(widgets::Palette::dashboardBlue(), 2));
        }
        painter->restore();
    }

private:
    DashboardRecentProjectRow& row_;
};

}  // namespace

DashboardRecentProjectRow::DashboardRecentProjectRow(const DashboardProjectSummary& project,
                                                     const DashboardCardContext& context,
                                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      hover_(new DashboardAnimatedValue(DashboardAnimatedValue::kHoverMilliseconds,
                                        widgets::Motion::easeOut(), this)),
      press_(new DashboardAnimatedValue(DashboardAnimatedValue::kPressMilliseconds,
                                        widgets::Motion::easeOut(), this)) {
    setObjectName(QStringLiteral("dashboard.recent.") + QString::fromStdString(project.id));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves. paintEvent picks its fill by
    // underMouse(), and updating the effect alone does not repaint its source.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kWidth, kHeight);
    // A square picture of the whole thumbnail, the name over the edit time, an arrow at the end.
    thumbnail_ =
        new DashboardThumbnailView(context.loader, DashboardCards::kProjectPlaceholderSymbol, this);
    thumbnail_->setCornerRadius(12);
    thumbnail_->setFixedSize(kHeight, kHeight);
    thumbnail_->setFitsWholeImage(true);
    DashboardCards::showProjectPicture(*thumbnail_, project, context);
    // The row is one element named by its project: its picture is no element of its own.
    widgets::markAccessibleHidden(thumbnail_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(12);
    row->addWidget(thumbnail_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    const QString name = QString::fromStdString(project.name);
    auto* title = new QLabel(this);
    title->setFont(widgets::DashboardTypography::font(12));
    title->setText(name);
    auto* subtitle = new QLabel(DashboardCards::relativeDate(project.updatedAt), this);
    subtitle->setFont(widgets::DashboardTypography::metadata());
    QPalette primary = title->palette();
    primary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    title->setPalette(primary);
    QPalette tertiary = subtitle->palette();
    tertiary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextTertiary());
    subtitle->setPalette(tertiary);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(
        widgets::Icons::icon("arrow.up.right", widgets::Palette::dashboardTextTertiary())
            .pixmap(QSize(10, 10), devicePixelRatioF()));
    widgets::markAccessibleHidden(arrow);
    // One line each: the texts are cut to what the fixed row leaves them.
    const int textWidth = kWidth - kHeight - 12 - 12 - 10 - 12;
    // The font must be set before this measurement. The width leaves out the square picture, the
    // spacing of 12 on both sides of the texts, the arrow's 10 and the right margin of 12, so a
    // change to any of these belongs in textWidth too.
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, textWidth));
    subtitle->setText(
        subtitle->fontMetrics().elidedText(subtitle->text(), Qt::ElideRight, textWidth));
    for (QLabel* label : {title, subtitle, arrow}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(arrow);
    setAccessibleDescription(widgets::localized("dashboard.recent.hint"));
    // Takes the full name, not the shortened title text, so a reader hears all of it.
    setAccessibleName(name);
    auto* effect = new RecentProjectRowFeedbackEffect(*this);
    setGraphicsEffect(effect);
    connect(hover_, &DashboardAnimatedValue::valueChanged, effect, &QGraphicsEffect::update);
    connect(press_, &DashboardAnimatedValue::valueChanged, effect, &QGraphicsEffect::update);
    // Space on the keyboard raises the same pressed and released signals, so it gets the same
    // feedback as the mouse.
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->animateTo(1); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->animateTo(0); });
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

// With both values at 1 the row is lifted by 2, scaled to 0.985 and drawn at 0.92 opacity. Reduced
// motion drops the lift and scale but keeps the dimming and the shadow, so hover and press still
// show.
DashboardRecentProjectRow::Feedback DashboardRecentProjectRow::feedback() const {
    const qreal hover = hover_->value();
    const qreal press = press_->value();
    const bool reduced = widgets::Motion::isReduced();
    Feedback feedback;
    feedback.lift = reduced ? 0 : 2 * hover;
    feedback.scale = reduced ? 1 : 1 - 0.015 * press;
    feedback.opacity = 1 - 0.08 * press;
    feedback.shadowOpacity = 0.11 * hover;
    feedback.shadowRadius = 10 * hover;
    feedback.shadowOffset = 5 * hover;
    feedback.focusRing = hasFocus();
    return feedback;
}

void DashboardRecentProjectRow::enterEvent(QEnterEvent* event) {
    hover_->animateTo(1);
    QAbstractButton::enterEvent(event);
}

void DashboardRecentProjectRow::leaveEvent(QEvent* event) {
    hover_->animateTo(0);
    QAbstractButton::leaveEvent(event);
}

void DashboardRecentProjectRow::mouseReleaseEvent(QMouseEvent* event) {
    // Runs first because it updates isDown(). Releasing another button while the left one is held
    // leaves the row down, and the pressed look stays.
    QAbstractButton::mouseReleaseEvent(event);
    // A release off the row lets it go without the released signal.
    if (!isDown()) {
        press_->animateTo(0);
    }
}

void DashboardRecentProjectRow::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // No animation runs on a focus change, so the effect has to be told to redraw for its ring to
    // appear. The constructor has installed the effect by then, which this call relies on.
    graphicsEffect()->update();
}

void DashboardRecentProjectRow::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    graphicsEffect()->update();
}

void DashboardRecentProjectRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = widgets::Palette::dashboardCardFooter();
    // Tested before hover, since the pointer is normally over the row while it is pressed.
    if (isDown()) {
        fill = widgets::Palette::dashboardSelected();
    } else if (underMouse()) {
        fill = widgets::Palette::dashboardHover();
    }
    painter.setBrush(fill);
    // The focus ring is drawn over the row by its feedback effect.
    painter.setPen(QPen(widgets::Palette::dashboardBorder(), 1.0));
    // The half-point inset keeps the border, 1 wide and centred on its path, wholly inside the
    // row.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace mirel::dashboard

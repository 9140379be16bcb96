/*
 * Draws one dashboard card and lays out its preview, texts and optional extras. Pointer and button
 * signals drive two animated values, hover and press; each change runs layoutContent and a
 * repaint, and both take their geometry from surfaceRect, so the child widgets and the painted
 * surface move together. Changing a text or an extra goes through resizeEvent, which lays out
 * first and then elides the title to the width it got. An accessible interface, registered by the
 * first card built, presents the card as a button.
 */
#include "Mirel/Dashboard/Views/DashboardCard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {
constexpr int kFooterPadding = 12;
// The hover and press amounts below apply at full progress; surfaceRect and paintEvent scale them
// by the animated values, so half a hover lifts the card by 1 point.
constexpr qreal kHoverLift = 2;
constexpr qreal kHoverGrowth = 0.008;
constexpr qreal kPressShrink = 0.015;
constexpr qreal kPressOpacity = 0.92;
// The hover shadow: black at 13 %, blurred over 12 points, 6 points down, approximated by rings.
constexpr qreal kShadowOpacity = 0.13;
constexpr int kShadowOffset = 6;
// Also the widest spread: ring n is n points larger on each side before the common 2-point inset,
// so a new count changes the shadow's size as well as its smoothness.
constexpr int kShadowRings = 6;

QEasingCurve easeOut() {
    return widgets::Motion::easeOut();
}

// A card as assistive technologies see it: a button named by its title that also reads its
// value (a composition's "Composition, 3 devices") when it has one.
class DashboardCardAccessible final : public QAccessibleWidget {
public:
    // The casts to DashboardCard in this class rely on this constructor, which accepts no other
    // widget.
    explicit DashboardCardAccessible(DashboardCard* card)
        : QAccessibleWidget(card, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        // The value comes from the card itself; other kinds of text, the name among them, are left
        // to the base class.
        if (kind == QAccessible::Value) {
            return static_cast<DashboardCard*>(widget())->accessibleValue();
        }
        return QAccessibleWidget::text(kind);
    }
    // Offscreen while its row or page has it scrolled out of view.
    QAccessible::State state() const override {
        return widgets::withWidgetAccessibilityRules(widget(), QAccessibleWidget::state());
    }
    // Press is the one action offered, and doAction ignores other names and disabled cards.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled()) {
            static_cast<DashboardCard*>(widget())->click();
        }
    }
};

// Qt asks factories by class name, so this string must match the card's full name, namespaces
// included; after a rename the card would silently lose its own interface. Null tells Qt to go on
// looking, which keeps other widgets unaffected.
QAccessibleInterface* dashboardCardAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("mirel::dashboard::DashboardCard")) {
        return new DashboardCardAccessible(static_cast<DashboardCard*>(object));
    }
    return nullptr;
}
}  // namespace

DashboardCard::DashboardCard(DashboardThumbnailLoader* loader, const std::string& placeholderSymbol,
                             QWidget* parent)
    : QAbstractButton(parent),
      hover_(
          new DashboardAnimatedValue(DashboardAnimatedValue::kHoverMilliseconds, easeOut(), this)),
      press_(
          new DashboardAnimatedValue(DashboardAnimatedValue::kPressMilliseconds, easeOut(), this)) {
    // The factory serves every card in the process, so one registration is enough however many
    // cards are built.
    static std::once_flag accessibility;
    std::call_once(accessibility,
                   [] { QAccessible::installFactory(dashboardCardAccessibleFactory); });
    // The press dim stays with reduced motion, arriving at once; only the shrink goes (see
    // surfaceRect).
    const auto moved = [this] {
        // Both steps are needed: the child widgets have to be moved, and the surface behind them
        // is painted at a new place.
        layoutContent();
        update();
    };
    connect(hover_, &DashboardAnimatedValue::valueChanged, this, moved);
    connect(press_, &DashboardAnimatedValue::valueChanged, this, moved);
    // Driven by the button's signals rather than mouse events, so keyboard and programmatic
    // presses dim the card too.
    connect(this, &QAbstractButton::pressed, this, [this] { press_->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { press_->animateTo(0); });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tells layouts to ask heightForWidth, which here gives the same height for any width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The preview's frame clips the picture, which zooms inside it while hovered.
    previewClip_ = new QWidget(this);
    // The preview and both labels let mouse events through; otherwise they would take the clicks
    // and the hover meant for the card.
    previewClip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumbnail_ = new DashboardThumbnailView(loader, placeholderSymbol, previewClip_);
    thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Square corners here, because the mask on previewClip_ does the rounding and must stay fixed
    // while the picture zooms.
    thumbnail_->setCornerRadius(0);
    // The picture shows what the card's name says: no element of its own.
    widgets::markAccessibleHidden(previewClip_);
    title_ = new QLabel(this);
    title_->setFont(widgets::DashboardTypography::font(13, QFont::Medium));
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_ = new QLabel(this);
    subtitle_->setFont(widgets::DashboardTypography::font(11));
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette primary = title_->palette();
    primary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    title_->setPalette(primary);
    QPalette secondary = subtitle_->palette();
    secondary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextSecondary());
    subtitle_->setPalette(secondary);
}

// The tool tip keeps the full title, since the label's own text may be cut with an ellipsis. The
// accessible name gets the full title as well.
void DashboardCard::setTitle(const QString& title) {
    title_->setText(title);
    title_->setToolTip(title);
    setAccessibleName(title);
    // The handler never reads its event, so null serves to run the layout and the elision again.
    resizeEvent(nullptr);
}

void DashboardCard::setAccessibleValue(const QString& value) {
    // An unchanged value sends no notice, so assistive technologies do not hear the same value
    // twice.
    if (value == accessibleValue_) {
        return;
    }
    // Stored before the notice goes out, so a client that reads the value in response finds the
    // new one.
    accessibleValue_ = value;
    QAccessibleValueChangeEvent notice(this, value);
    QAccessible::updateAccessibility(&notice);
}

void DashboardCard::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    resizeEvent(nullptr);
}

// Read from the tool tip because the label may hold only the elided form.
QString DashboardCard::title() const {
    return title_->toolTip();
}

QString DashboardCard::subtitle() const {
    return subtitle_->text();
}

// A second call reuses the button and replaces its symbol and label. The signal is connected only
// on creation, so a click emits trailingActionTriggered once however often this runs. The card
// owns the returned button.
QToolButton* DashboardCard::addTrailingAction(const std::string& symbol, const QString& label) {
    if (trailing_ == nullptr) {
        trailing_ = new QToolButton(this);
        trailing_->setAutoRaise(true);
        trailing_->setFixedSize(28, 28);
        trailing_->setCursor(Qt::PointingHandCursor);
        connect(trailing_, &QToolButton::clicked, this, &DashboardCard::trailingActionTriggered);
    }
    trailingSymbol_ = symbol;
    trailingLabel_ = label;
    trailing_->setIcon(widgets::Icons::icon(symbol, widgets::Palette::dashboardTextSecondary()));
    trailing_->setToolTip(label);
    trailing_->setAccessibleName(label);
    // Shown only while the pointer is on the card or the card has focus.
    trailing_->setVisible(hovered_ || hasFocus());
    resizeEvent(nullptr);
    return trailing_;
}

// Deletes the previous accessory and makes the card the parent of the new one. The argument must
// not be null, as it is used at once.
void DashboardCard::setAccessory(QWidget* accessory) {
    delete accessory_;
    accessory_ = accessory;
    accessory_->setParent(this);
    resizeEvent(nullptr);
}

// Same ownership as setAccessory: the old bar is deleted, the new one must not be null.
void DashboardCard::setBottomBar(QWidget* bar) {
    delete bottomBar_;
    bottomBar_ = bar;
    bottomBar_->setParent(this);
    resizeEvent(nullptr);
}

QSize DashboardCard::sizeHint() const {
    return {272, heightForWidth(272)};
}

// Independent of the width: 2 + 128 + 68 + 6 = 204 points.
int DashboardCard::heightForWidth(int) const {
    return kInsetTop + kPreviewHeight + kFooterHeight + kInsetBottom;
}

QRect DashboardCard::previewFrame() const {
    return previewClip_->geometry();
}

// The picture's geometry is relative to its clip, so the clip's position is added to get card
// coordinates. While zoomed, the result reaches beyond previewFrame.
QRect DashboardCard::previewPicture() const {
    return thumbnail_->geometry().translated(previewClip_->pos());
}

qreal DashboardCard::hoverProgress() const {
    return hover_->value();
}

qreal DashboardCard::pressProgress() const {
    return press_->value();
}

// Scales the resting surface around its centre and then raises that centre. A 272 by 204 card
// rests at 266 by 196; fully hovered the scale is 1.008, giving about 268.1 by 197.6 with the
// centre 2 points higher. Hovered and pressed together multiply to 1.008 * 0.985, about 0.993.
QRectF DashboardCard::surfaceRect() const {
    const QRectF base = QRectF(rect()).adjusted(kInsetX, kInsetTop, -kInsetX, -kInsetBottom);
    // Only the geometry ignores the progress here; the shadow and the dim still read it in
    // paintEvent.
    if (widgets::Motion::isReduced()) {
        return base;
    }
    const qreal scale = (1 + kHoverGrowth * hover_->value()) * (1 - kPressShrink * press_->value());
    const QSizeF size = base.size() * scale;
    const QPointF center = base.center() - QPointF(0, kHoverLift * hover_->value());
    return {center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(),
            size.height()};
}

// The layout must come first, because the elision needs the title's new width. It starts from the
// full title in the tool tip, so a card that grows wider regains the letters it had lost.
void DashboardCard::resizeEvent(QResizeEvent*) {
    layoutContent();
    title_->setText(
        title_->fontMetrics().elidedText(title_->toolTip(), Qt::ElideRight, title_->width()));
}

void DashboardCard::layoutContent() {
    // The content follows the surface as it lifts; its size stays that of the resting surface so
    // that text never reflows while the pointer moves.
    const QRectF surface = surfaceRect();
    const int left =
        kInsetX + static_cast<int>(std::lround(surface.center().x() - QRectF(rect()).center().x()));
    // Half of the surface's growth is added back, so the content follows the lift alone. On a card
    // 204 points high, top goes from 2 at rest to 0 at full hover.
    const int top = static_cast<int>(std::lround(
        surface.top() + (surface.height() - (height() - kInsetTop - kInsetBottom)) / 2));
    // Clamped at 0, so a card narrower or shorter than its insets yields no negative size.
    const int surfaceWidth = std::max(0, width() - 2 * kInsetX);
    const int surfaceHeight = std::max(0, height() - kInsetTop - kInsetBottom);

    // The preview spans the surface inside its 1-point border, rounded at the top like it.
    const QRect frame(left + 1, top + 1, std::max(0, surfaceWidth - 2), kPreviewHeight - 1);
    // The mask is in the clip's own coordinates and travels with it, so a lift needs no new mask;
    // only a new size does.
    if (previewClip_->size() != frame.size()) {
        QPainterPath outline;
        const qreal radius = kCornerRadius - 1;
        // Runs clockwise from the bottom left. Just the top corners are rounded, since the footer
        // continues straight below.
        outline.moveTo(0, frame.height());
        outline.lineTo(0, radius);
        outline.arcTo(0, 0, 2 * radius, 2 * radius, 180, -90);
        outline.lineTo(frame.width() - radius, 0);
        outline.arcTo(frame.width() - 2 * radius, 0, 2 * radius, 2 * radius, 90, -90);
        outline.lineTo(frame.width(), frame.height());
        outline.closeSubpath();
        previewClip_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
    previewClip_->setGeometry(frame);
    // The zoomed picture is centred in its frame, with the overflow cut off evenly by the clip.
    // For a 264 by 127 frame at full hover it is 271 by 130, placed at (-3, -2).
    const qreal zoom = 1 + (widgets::Motion::isReduced() ? 0 : kPreviewHoverZoom * hover_->value());
    const QSizeF zoomed = QSizeF(frame.size()) * zoom;
    thumbnail_->setGeometry(static_cast<int>(std::lround((frame.width() - zoomed.width()) / 2)),
                            static_cast<int>(std::lround((frame.height() - zoomed.height()) / 2)),
                            static_cast<int>(std::lround(zoomed.width())),
                            static_cast<int>(std::lround(zoomed.height())));

    // The footer: title over an optional subtitle, the accessory at its trailing end.
    const int footerTop = top + kPreviewHeight;
    // A card made taller than its hint gives all the extra height to the footer, as the preview's
    // height is fixed.
    const int footerHeight = std::max(kFooterHeight, surfaceHeight - kPreviewHeight);
    int textWidth = surfaceWidth - 2 * kFooterPadding;
    // A hidden accessory takes no room. A shown one 20 points wide cuts the text from 242 to 214
    // points on a card 272 wide, gap of 8 included.
    if (accessory_ != nullptr && !accessory_->isHidden()) {
        const QSize size = accessory_->sizeHint();
        accessory_->setGeometry(left + surfaceWidth - kFooterPadding - size.width(),
                                footerTop + (footerHeight - size.height()) / 2, size.width(),
                                size.height());
        textWidth -= size.width() + 8;
    }
    const bool hasSubtitle = !subtitle_->text().isEmpty();
    subtitle_->setVisible(hasSubtitle);
    // Each line is at least as tall as its text needs: Chinese glyphs come from a fallback font
    // taller than the Latin one, and a fixed line height would crop them.
    const int titleHeight = std::max(18, title_->sizeHint().height());
    const int subtitleHeight = hasSubtitle ? std::max(16, subtitle_->sizeHint().height()) : 0;
    // The lines are centred as one block: heights of 18 and 16 make 37 with the gap, starting 15
    // points into a 68-point footer; a title alone starts at 25.
    const int textHeight = hasSubtitle ? titleHeight + 3 + subtitleHeight : titleHeight;
    const int textTop = footerTop + (footerHeight - textHeight) / 2;
    title_->setGeometry(left + kFooterPadding, textTop, std::max(0, textWidth), titleHeight);
    subtitle_->setGeometry(left + kFooterPadding, textTop + titleHeight + 3, std::max(0, textWidth),
                           subtitleHeight);
    if (bottomBar_ != nullptr) {
        // A 3-point strip ending 2 points above the surface's bottom edge, inset by 7 points at
        // each side to stay clear of the rounded corners.
        bottomBar_->setGeometry(left + kCornerRadius / 2, top + surfaceHeight - 5,
                                surfaceWidth - kCornerRadius, 3);
        bottomBar_->raise();
    }
    if (trailing_ != nullptr) {
        trailing_->move(left + surfaceWidth - trailing_->width() - 8, top + 8);
        // Lies over the preview, so it has to be stacked above it.
        trailing_->raise();
    }
}

void DashboardCard::keyPressEvent(QKeyEvent* event) {
    // Return and Enter open the card as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // Holds the button down for a moment before the click, so the press is seen; click() would
        // press and release in one step.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DashboardCard::contextMenuEvent(QContextMenuEvent* event) {
    if (trailing_ == nullptr) {
        QAbstractButton::contextMenuEvent(event);
        return;
    }
    // Shown without a nested event loop, so a card rebuilt meanwhile takes its menu with it.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* action =
        menu->addAction(widgets::Icons::icon(trailingSymbol_, widgets::Palette::dashboardDanger()),
                        trailing_->toolTip());
    // The menu emits the same signal as the button, so callers handle both with one connection.
    connect(action, &QAction::triggered, this, &DashboardCard::trailingActionTriggered);
    menu->popup(event->globalPos());
}

void DashboardCard::enterEvent(QEnterEvent* event) {
    hover_->animateTo(1);
    // Flips at once, while hover_ runs over its duration: the fill colour and the trailing button
    // follow the flag, the geometry and the shadow follow the value.
    hovered_ = true;
    if (trailing_ != nullptr) {
        trailing_->setVisible(true);
    }
    update();
    QAbstractButton::enterEvent(event);
}

void DashboardCard::leaveEvent(QEvent* event) {
    hover_->animateTo(0);
    hovered_ = false;
    if (trailing_ != nullptr) {
        // A focused card keeps its button after the pointer has left.
        trailing_->setVisible(hasFocus());
    }
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints from back to front: shadow, surface, footer, border. The labels, the preview and the
// extras are child widgets and appear on top.
void DashboardCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    const qreal hover = hover_->value();
    if (hover > 0) {
        // Soft shadow: rings of falling opacity around the surface moved down.
        painter.setPen(Qt::NoPen);
        const QRectF shadow = surface.translated(0, kShadowOffset * hover);
        // Each ring is a filled shape of about 2.2 % black, and they overlap, so the darkness adds
        // up inwards to about 12 %. The largest reaches 4 points beyond the shifted surface and
        // the smallest ends 1 point inside it.
        for (int ring = kShadowRings; ring >= 1; --ring) {
            const qreal spread = ring * 1.0;
            QColor color(0, 0, 0);
            color.setAlphaF(kShadowOpacity * hover / kShadowRings);
            painter.setBrush(color);
            painter.drawRoundedRect(
                shadow.adjusted(-spread + 2, -spread + 2, spread - 2, spread - 2),
                kCornerRadius + spread, kCornerRadius + spread);
        }
    }
    // Set after the shadow, which therefore keeps its strength while pressed; everything below
    // fades together, to 96 % at half a press.
    painter.setOpacity(1 - (1 - kPressOpacity) * press_->value());
    // Half a point inwards, so that a 1-point outline centred on this path stays within the
    // surface.
    const QRectF shape = surface.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = widgets::Palette::dashboardCard();
    // Pressed wins over hovered, since a card under the pointer is usually both.
    if (isDown()) {
        fill = widgets::Palette::dashboardSelected();
    } else if (hovered_) {
        fill = widgets::Palette::dashboardHover();
    }
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);
    // The footer's own backing below the preview.
    QPainterPath outline;
    outline.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    QPainterPath footer;
    footer.addRect(QRectF(shape.left(), shape.top() + kPreviewHeight, shape.width(),
                          shape.height() - kPreviewHeight));
    painter.setBrush(isDown() || hovered_ ? fill : widgets::Palette::dashboardCardFooter());
    // Intersecting with the rounded outline keeps the footer's bottom corners round; the bare
    // rectangle would fill them.
    painter.drawPath(outline.intersected(footer));
    painter.setBrush(Qt::NoBrush);
    // Drawn last so that no fill covers it. Focus replaces the thin border with a 2-point blue
    // one.
    painter.setPen(
        QPen(hasFocus() ? widgets::Palette::dashboardBlue() : widgets::Palette::dashboardBorder(),
             hasFocus() ? 2.0 : 1.0));
    painter.drawRoundedRect(shape, kCornerRadius, kCornerRadius);
}

}  // namespace mirel::dashboard

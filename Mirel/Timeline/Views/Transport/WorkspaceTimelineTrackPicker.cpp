/*
 * Paints a floating rounded panel with its shadow and stacks two or three rows in it, each drawing
 * its own symbol, title, count and tick. State flows one way: setState() hands every row its
 * count, tick and enabled state and then fits the panel's height to the rows left. A click on the
 * animation row only calls the callback given at construction; its tick moves when the owner calls
 * setState() again.
 */
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTrackPicker.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
// Transparent room below the panel for its shadow. The layout's bottom margin, the fixed height
// and the painted panel all count it, so they must change together.
constexpr int kShadowRoom = 24;
}  // namespace

// One row: symbol, title, count and a tick.
class WorkspaceTimelineTrackPicker::Row final : public QAbstractButton {
public:
    // Both strings are kept as bare pointers, so they must outlive the row; the picker passes
    // literals. The title key also serves as the object name.
    Row(const char* symbol, const char* titleKey, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol), titleKey_(titleKey) {
        setObjectName(titleKey);
        setFixedHeight(28);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        widgets::Localization::shared().track(this, [this] {
            // paintEvent() draws the accessible name as the row's title, so a change of language
            // has to set it before the repaint.
            setAccessibleName(widgets::localized(titleKey_));
            update();
        });
    }
    void setState(int count, bool checked, bool enabled) {
        count_ = count;
        // The row ends up not checkable, so a click never flips it by itself. A button that is not
        // checkable does not hold a checked state either, which is why the tick is painted from
        // checked_.
        setCheckable(true);
        setChecked(checked);
        setCheckable(false);
        checked_ = checked;
        setEnabled(enabled);
        setAccessibleDescription(QString::number(count));
        update();
    }
    bool isTicked() const { return checked_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = isEnabled() && underMouse();
        if (hovered) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            QColor fill(Qt::white);
            fill.setAlphaF(0.08);
            painter.fillPath(shape, fill);
        }
        const QColor ink = isEnabled() ? Palette::textPrimary() : Palette::textDisabled();
        widgets::Icons::icon(symbol_, ink).paint(&painter, QRect(8 + 2, 6, 16, 16));
        painter.setPen(ink);
        painter.setFont(widgets::Typography::controlLabel());
        const int titleX = 8 + 20 + 8;
        // Laid out from the right edge: 8 pt margin, 16 pt tick, 8 pt gap, 16 pt count. In a 132
        // pt row the count starts at 84 and the title gets 46 pt from x = 36.
        const int countX = width() - 8 - 16 - 8 - 16;
        painter.drawText(QRect(titleX, 0, countX - titleX - 2, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, accessibleName());
        painter.setPen(Palette::textSecondary());
        painter.setFont(widgets::Typography::font(13));
        widgets::drawTextWithTabularDigits(painter, QRectF(countX, 0, 16, height()), Qt::AlignRight,
                                           QString::number(count_));
        if (checked_)
            widgets::Icons::icon("checkmark", ink)
                .paint(&painter, QRect(width() - 8 - 16, 6, 16, 16));
        widgets::paintFocusRing(painter, *this, QRectF(rect()), 6);
    }
    void enterEvent(QEnterEvent* event) override {
        // The hover fill is read from underMouse() while painting, so entering and leaving only
        // need to ask for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    const char* symbol_;
    const char* titleKey_;
    int count_ = 0;
    bool checked_ = false;
};

WorkspaceTimelineTrackPicker::WorkspaceTimelineTrackPicker(std::function<void()> onToggleAnimation,
                                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName("workspace.timeline.trackPicker");
    setAttribute(Qt::WA_TranslucentBackground);
    clips_ = new Row("rectangle.bottomhalf.inset.filled", "workspace.timeline.clipTrack", this);
    animation_ = new Row("magnifyingglass", "workspace.timeline.animationTrack", this);
    video_ = new Row("scissors", "workspace.timeline.screenVideo", this);
    // The callback is captured by value, so it lives as long as the connection; an empty one makes
    // the click do nothing.
    connect(animation_, &QAbstractButton::clicked, this, [onToggleAnimation] {
        if (onToggleAnimation)
            onToggleAnimation();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6 + kShadowRoom);
    column->setSpacing(0);
    column->addWidget(clips_);
    column->addWidget(animation_);
    column->addWidget(video_);
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.timeline.visibleTimelines"));
        // 144 pt, wider when a title needs it in the interface language.
        const QFontMetrics metrics(widgets::Typography::controlLabel());
        int title = 0;
        for (const char* key : {"workspace.timeline.clipTrack", "workspace.timeline.animationTrack",
                                "workspace.timeline.screenVideo"})
            title = std::max(title, metrics.horizontalAdvance(widgets::localized(key)));
        // The terms follow a row from left to right, including the panel's 6 pt margins, and add
        // up to 106 pt besides the title. A longest title of 60 pt gives 166 pt, while one of up
        // to 38 pt keeps the minimum. Changing the positions in the row's paintEvent() means
        // changing this sum too.
        setFixedWidth(std::max(144, 6 + 8 + 20 + 8 + title + 2 + 8 + 16 + 8 + 16 + 8 + 6));
    });
    setState(0, true, false);
}

void WorkspaceTimelineTrackPicker::setState(int animationCount, bool showsAnimationTrack,
                                            bool showsVideoTrimTrack) {
    clips_->setState(1, true, false);
    animation_->setState(animationCount, showsAnimationTrack, true);
    video_->setState(1, true, false);
    // Has to come before the height is set, because rowCount() reads this row's hidden flag.
    video_->setVisible(showsVideoTrimTrack);
    // Two 6 pt margins, 28 pt a row and the shadow's room: 92 pt for two rows, 120 pt for three.
    setFixedHeight(12 + 28 * rowCount() + kShadowRoom);
}

QAbstractButton& WorkspaceTimelineTrackPicker::animationRow() const {
    return *animation_;
}

int WorkspaceTimelineTrackPicker::rowCount() const {
    // isHidden() tells whether the row itself was hidden; isVisible() would also be false while
    // the picker is not on screen and give the wrong height.
    return video_->isHidden() ? 2 : 3;
}

void WorkspaceTimelineTrackPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset centres the 1 pt border on the pixel row, so it stays sharp and inside
    // the widget.
    const QRectF panel(0.5, 0.5, width() - 1, height() - kShadowRoom - 1);
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.48);
    widgets::paintRoundedRectShadow(painter, panel, 12, shadow, 16, QPointF(0, 8));
    QPainterPath shape;
    shape.addRoundedRect(panel, 12, 12);
    QColor fill = Palette::elevatedPanel();
    fill.setAlphaF(0.98);
    painter.fillPath(shape, fill);
    QColor border(Qt::white);
    border.setAlphaF(0.24);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

}  // namespace mirel::timeline

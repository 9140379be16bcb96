/*
 * Provides the building blocks of the export panel: pill buttons, a quality slider, captions,
 * eliding labels and a sideways scrolling row. The controls hold no export state of their own: a
 * click or drag goes out through a callback or into the configuration, and the owner or a changed
 * signal brings the new value back. The scrolling row keeps its items in one layout, and its edge
 * mask, chevrons and keyboard handling read that list afresh each time. Selecting a pill emits
 * `toggled`, by which the row moves its single Tab stop. Refreshes of a whole view are merged into
 * one pass per turn of the event loop.
 */
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Export/WorkspaceRenderConfiguration.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::Typography;
using widgets::withOpacity;

namespace {

constexpr double kCornerRadius = 8;
// Shared by the pills and the quality control, so that they line up in one row.
constexpr int kControlHeight = 38;
// The width over which a scrolling row fades out at an edge with hidden items.
constexpr double kEdgeFadeWidth = 32;
// The round chevron buttons on a scrolling row's hidden edges.
constexpr int kStepButtonSize = 24;
// Pixels a scrolling row moves for one notch of a mouse wheel (120 eighths of a degree).
constexpr int kWheelNotchPixels = 48;

// Fills and strokes a rounded surface that stays within `rect`. A pen is centred on its path, so
// the path is inset by half the border: a 1.5 border moves it in by 0.75, and the outer edge of
// the stroke meets the widget's edge instead of being clipped.
void paintSurface(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border,
                  double borderWidth) {
    const QRectF inset =
        rect.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(inset, kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(path);
}

// A round chevron on an edge of a scrolling row beyond which items are hidden: a solid control
// surface, so that it reads over the faded items, brighter while hovered.
class ExportRowStepButton final : public QAbstractButton {
public:
    ExportRowStepButton(bool forward, QWidget* parent)
        : QAbstractButton(parent), forward_(forward) {
        setFixedSize(kStepButtonSize, kStepButtonSize);
        setCursor(Qt::PointingHandCursor);
        // The strip's pills take the keyboard; the row scrolls to the focused one by itself.
        setFocusPolicy(Qt::NoFocus);
        // With this attribute Qt sends the HoverEnter and HoverLeave events that `event` turns
        // into repaints. Without them the fill chosen by `underMouse` would not follow the
        // pointer.
        setAttribute(Qt::WA_Hover);
        widgets::Localization::shared().track(this, [this] {
            const QString title =
                widgets::localized(forward_ ? "workspace.export.showMoreOptions"
                                            : "workspace.export.showEarlierOptions");
            setAccessibleName(title);
            setToolTip(title);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the outline and its antialiasing inside the widget.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(withOpacity(Palette::separator(), 0.6), 0.5));
        painter.setBrush(underMouse() ? Palette::control() : Palette::elevatedPanel());
        painter.drawEllipse(circle);
        const int icon = 14;
        // Centres the icon: in the 24 pixel button a 14 pixel icon starts at 5.
        const QRect iconRect((width() - icon) / 2, (height() - icon) / 2, icon, icon);
        widgets::Icons::icon(forward_ ? "chevron.right" : "chevron.left", Palette::textPrimary())
            .paint(&painter, iconRect);
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            update();
        }
        return QAbstractButton::event(event);
    }

private:
    bool forward_;
};

}  // namespace

namespace WorkspaceExportStyle {

// The colour goes into the WindowText role, which a QLabel draws its text with. It is fixed at
// creation, so a later change of palette needs a new call.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFont captionFont() {
    return Typography::font(widgets::TextStyle::caption2, QFont::DemiBold);
}

// `pixelSize` is in logical pixels; the device pixel ratio makes the pixmap dense enough for the
// screen. The colour is baked in, so a new colour needs a new pixmap.
QPixmap symbolPixmap(const std::string& symbol, const QColor& colour, int pixelSize,
                     qreal devicePixelRatio) {
    QPixmap pixmap =
        widgets::Icons::icon(symbol, colour).pixmap(QSize(pixelSize, pixelSize), devicePixelRatio);
    return pixmap;
}

// The layout is installed on `widget` and owned by it, so the widget must not have a layout yet.
QHBoxLayout* makeRow(QWidget* widget, int spacing) {
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void nameForReader(QWidget& widget, std::string key) {
    widgets::Localization::shared().track(&widget, [&widget, key = std::move(key)] {
        widget.setAccessibleName(widgets::localized(key));
    });
}

QVBoxLayout* makeColumn(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

WorkspaceExportElidedLabel* makeElidedLabel(const QFont& font, const QColor& colour, int lines,
                                            QWidget* parent) {
    auto* label = new WorkspaceExportElidedLabel(Qt::ElideRight, parent);
    label->setFont(font);
    label->setTextColor(colour);
    // Comes after `setFont` because `setLines` fixes the height from the font set at that moment.
    label->setLines(lines);
    return label;
}

// The size is fixed, so exchanging one option panel for another leaves the space around it
// unchanged.
QVBoxLayout* makeOptionPanel(QWidget& panel, const QString& objectName) {
    panel.setObjectName(objectName);
    panel.setFixedSize(672, 370);
    return makeColumn(&panel, 0);
}

QHBoxLayout* makeOptionRow(QWidget* row, int height) {
    row->setFixedHeight(height);
    return makeRow(row, 24);
}

QVBoxLayout* makeOptionHalf(QWidget* half, int spacing) {
    half->setFixedWidth(kOptionHalfWidth);
    return makeColumn(half, spacing);
}

}  // namespace WorkspaceExportStyle

// ---- Refresher ----

WorkspaceExportRefresher::WorkspaceExportRefresher(QWidget& view, WorkspaceRenderModel& model,
                                                   std::function<void()> refresh)
    : QObject(&view), refresh_(std::move(refresh)) {
    // The refresher is a child of the view and the context of both connections, so no refresh
    // arrives after the view has deleted it.
    connect(&model, &WorkspaceRenderModel::changed, this, &WorkspaceExportRefresher::schedule);
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            &WorkspaceExportRefresher::schedule);
}

// Merges bursts of changes: the first call starts a zero timer, and further calls return until it
// has fired. Ten signals in one turn of the event loop give one refresh.
void WorkspaceExportRefresher::schedule() {
    if (isScheduled_) {
        return;
    }
    isScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct `refreshNow` may have run since the timer was started. It cleared the flag, so
        // the timer then has nothing left to do.
        if (isScheduled_) {
            refreshNow();
        }
    });
}

void WorkspaceExportRefresher::refreshNow() {
    // Cleared before the callback runs, so a change raised during the refresh schedules another
    // pass instead of being dropped.
    isScheduled_ = false;
    refresh_();
}

// ---- Section header ----

WorkspaceExportSectionHeader::WorkspaceExportSectionHeader(QString title, std::string symbol,
                                                           QWidget* parent)
    : QWidget(parent) {
    auto* layout = WorkspaceExportStyle::makeRow(this, 6);
    icon_ = new QLabel(this);
    title_ = WorkspaceExportStyle::makeLabel(title, Typography::sectionTitle(),
                                             Palette::textPrimary(), this);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addStretch(1);
    setSymbol(symbol);
    setAccessibleName(title);
    widgets::markAccessibleHeading(this);
}

// The visible text and the accessible name are separate, so both are set here to stay the same.
void WorkspaceExportSectionHeader::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

// The pixmap is made for the device pixel ratio at the time of the call.
void WorkspaceExportSectionHeader::setSymbol(const std::string& symbol) {
    icon_->setPixmap(WorkspaceExportStyle::symbolPixmap(symbol, Palette::textPrimary(), 15,
                                                        devicePixelRatioF()));
}

QString WorkspaceExportSectionHeader::title() const {
    return title_->text();
}

// ---- Choice button ----

// ---- Action button ----

WorkspaceExportActionButton::WorkspaceExportActionButton(std::function<void()> action,
                                                         QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)) {
    hover_ = new widgets::InteractionAnimation(0, this);
    connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
    // The base class owns the click and calls the stored action; an empty action makes the button
    // do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            // Runs a copy, because the action may rebuild the panel and with it this button. The
            // copy keeps the closure alive until it returns, even if `action_` is gone by then.
            auto action = action_;
            action();
        }
    });
}

double WorkspaceExportActionButton::hoverValue() const {
    return hover_->value();
}

void WorkspaceExportActionButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // A disabled button does not light up when the pointer enters. Leaving always fades back,
    // whatever the enabled state.
    if (isEnabled()) {
        hover_->animateTo(1);
    }
}

void WorkspaceExportActionButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->animateTo(0);
}

void WorkspaceExportActionButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // A button disabled under the pointer drops its highlight at once. No fade is run, since the
    // hover value would otherwise still be raised if it were enabled again straight away.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        hover_->jumpTo(0);
    }
}

// ---- Choice button ----

WorkspaceExportChoiceButton::WorkspaceExportChoiceButton(QString title, QString accessibilityTitle,
                                                         std::optional<std::string> symbol,
                                                         bool isSelected,
                                                         std::function<void()> action,
                                                         QWidget* parent)
    : WorkspaceExportActionButton(std::move(action), parent),
      accessibilityTitle_(std::move(accessibilityTitle)),
      symbol_(std::move(symbol)),
      isSelected_(isSelected) {
    setText(title);
    setAccessibleName(accessibilityTitle_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(Typography::controlLabel());
    // A choice is checkable, as the inspectors' pills are, so that assistive technologies read
    // which one is chosen: the selected one is checked. A click does not check it by itself.
    setCheckable(true);
    setChecked(isSelected_);
    // Space chooses it; Return goes on to the panel's export.
    widgets::markChoice(*this);
    // A pill keeps the width from `sizeHint`. A row with too little space therefore scrolls
    // instead of squeezing its titles.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Sets the selection from the owner's side; it does not run the action.
void WorkspaceExportChoiceButton::setSelected(bool selected) {
    if (selected == isSelected_) {
        return;
    }
    // Stored before `setChecked`, which emits `toggled` synchronously. The row's focus handling
    // answers that signal by asking each pill whether it is selected and must find the new value.
    isSelected_ = selected;
    if (isCheckable()) {
        setChecked(selected);
    }
    update();
}

// Turns the pill into a plain command. It is no longer checkable, so assistive technologies do not
// read it as one of several choices.
void WorkspaceExportChoiceButton::setActionButton() {
    setCheckable(false);
    widgets::markChoice(*this, false);  // pressed by Return too
}

// Qt calls this on a click of a checkable button, and the default would toggle it. Left empty, the
// checked state changes only through `setSelected`, so a choice the owner refuses never looks
// chosen.
void WorkspaceExportChoiceButton::nextCheckState() {
    // Its owner says which choice is selected.
}

void WorkspaceExportChoiceButton::setTitle(QString title, QString accessibilityTitle) {
    if (title == text() && accessibilityTitle == accessibilityTitle_) {
        return;
    }
    setText(title);
    accessibilityTitle_ = std::move(accessibilityTitle);
    setAccessibleName(accessibilityTitle_);
    // The width depends on the title, so the layout has to ask for `sizeHint` again.
    updateGeometry();
    update();
}

void WorkspaceExportChoiceButton::setHint(const QString& hint) {
    setToolTip(hint);
}

// Reads the animated value, so it becomes true about halfway through the fade in rather than at
// the moment the pointer enters.
bool WorkspaceExportChoiceButton::isHovered() const {
    return hoverValue() > 0.5;
}

QSize WorkspaceExportChoiceButton::sizeHint() const {
    // Rounded up, with a pixel of slack on each side, so that the title never needs eliding.
    const QFontMetricsF metrics(font());
    // A title 60.2 pixels wide gives 22 + 2 + 61 = 85, and 103 with a symbol, which takes 14 for
    // the icon and 4 for the gap. `paintEvent` must use the same numbers: in both cases it has 64
    // pixels left for the title.
    int width = 2 * 11 + 2 + static_cast<int>(std::ceil(metrics.horizontalAdvance(text())));
    if (symbol_) {
        width += 14 + 4;
    }
    return {width, kControlHeight};
}

void WorkspaceExportChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.38);
    const double hover = isEnabled() ? hoverValue() : 0;
    // Opacity runs from 0.58 at rest to 0.92 under the pointer; half way through the animation it
    // is 0.75.
    const QColor fill = withOpacity(Palette::control(), 0.58 + (0.92 - 0.58) * hover);
    if (isSelected_) {
        paintSurface(painter, QRectF(rect()), fill, Palette::workspaceAccent(), 1.5);
    } else {
        paintSurface(painter, QRectF(rect()), fill, withOpacity(Palette::separator(), 0.28), 0.5);
    }
    double x = 11;
    if (symbol_) {
        const QRect iconRect(static_cast<int>(x), (height() - 14) / 2, 14, 14);
        widgets::Icons::icon(*symbol_, Palette::textPrimary()).paint(&painter, iconRect);
        x += 14 + 4;
    }
    painter.setPen(Palette::textPrimary());
    painter.setFont(font());
    // What is left after the leading inset, the optional icon and 10 pixels at the end. Eliding
    // only takes effect if a layout makes the pill narrower than its hint.
    const double available = width() - x - 10;
    const QString elided = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, available);
    painter.drawText(QRectF(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
    // The keyboard focus is a ring inside the edge, apart from the selected pill's accent edge.
    if (hasFocus()) {
        // The ring is inset by 3 and its radius is reduced by the same 3, from 8 to 5, so its
        // corners run parallel to the outer ones.
        painter.setPen(QPen(Palette::textPrimary(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), kCornerRadius - 3,
                                kCornerRadius - 3);
    }
}

// ---- Quality control ----

WorkspaceExportQualityControl::WorkspaceExportQualityControl(
    WorkspaceRenderConfiguration& configuration, std::string titleKey, std::string helpKey,
    QWidget* parent)
    : QWidget(parent),
      configuration_(&configuration),
      titleKey_(std::move(titleKey)),
      helpKey_(std::move(helpKey)) {
    setFixedHeight(kControlHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    title_ = WorkspaceExportStyle::makeLabel(QString(), WorkspaceExportStyle::captionFont(),
                                             Palette::textSecondary(), this);
    slider_ = new widgets::WorkspaceSliderControl(this);
    // The slider works in the configuration's unit, a fraction from 0 to 1; only the text beside
    // it is converted to percent.
    slider_->setRange(0, 1);
    // Whole percents by key, so that the quality can be set from the keyboard.
    slider_->setStepSize(0.01);
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->setFixedWidth(56);
    percentage_ = WorkspaceExportStyle::makeLabel(QString(), Typography::controlLabel(),
                                                  Palette::textPrimary(), this);
    // A fixed width keeps the control from changing size as the number goes from one digit to
    // three.
    percentage_->setFixedWidth(40);
    percentage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(title_);
    layout->addWidget(slider_);
    layout->addWidget(percentage_);
    hover_ = new widgets::InteractionAnimation(0, this);
    connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
    // A move goes only to the configuration. Its changed signal then calls `refresh`, which
    // updates the text, so the percentage shows what the configuration holds and not merely where
    // the thumb is.
    connect(slider_, &widgets::WorkspaceSliderControl::valueMoved, this, [this](double value) {
        if (configuration_) {
            configuration_->setQuality(value);
        }
    });
    connect(&configuration, &WorkspaceRenderConfiguration::changed, this,
            &WorkspaceExportQualityControl::refresh);
    // The title is set before `refresh` is called, because `refresh` builds the accessible names
    // from the title label's text.
    widgets::Localization::shared().track(this, [this] {
        title_->setText(widgets::localized(titleKey_));
        setAccessibleDescription(widgets::localized(helpKey_));
        setToolTip(widgets::localized(helpKey_));
        refresh();
    });
}

// Rounds to whole percents and formats for the default locale: 0.754 becomes 75 followed by the
// locale's percent sign. Without a configuration the value is 0.
QString WorkspaceExportQualityControl::percentageText() const {
    const double quality = configuration_ ? configuration_->quality() : 0;
    return QLocale().toString(std::round(quality * 100), 'f', 0) + QLocale().percent();
}

void WorkspaceExportQualityControl::refresh() {
    if (!configuration_) {
        return;
    }
    // During a drag the thumb belongs to the user, and writing the stored value back could pull it
    // away from the pointer. The texts below are still updated.
    if (!slider_->isDragging()) {
        slider_->setValue(configuration_->quality());
    }
    percentage_->setText(percentageText());
    setAccessibleName(title_->text() + QLatin1Char(' ') + percentageText());
    slider_->setAccessibleName(title_->text());
    slider_->setAccessibleDescription(widgets::localized(helpKey_));
    slider_->setAccessibleValueText(percentageText());
}

void WorkspaceExportQualityControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    const QColor fill = withOpacity(Palette::control(), 0.58 + (0.82 - 0.58) * hover);
    // The fill blends gradually, but the border changes in one step at the midpoint of the
    // animation.
    if (hover > 0.5) {
        paintSurface(painter, QRectF(rect()), fill,
                     withOpacity(Palette::workspaceSelectionBorder(), 0.72), 1.5);
    } else {
        paintSurface(painter, QRectF(rect()), fill, withOpacity(Palette::separator(), 0.28), 0.5);
    }
}

void WorkspaceExportQualityControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_->animateTo(1);
}

void WorkspaceExportQualityControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_->animateTo(0);
}

// ---- Captions ----

WorkspaceExportDependentOptionLabel::WorkspaceExportDependentOptionLabel(QString title,
                                                                         QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(72);
    auto* layout = WorkspaceExportStyle::makeRow(this, 3);
    auto* icon = new QLabel(this);
    icon->setPixmap(WorkspaceExportStyle::symbolPixmap(
        "arrow.turn.down.right", Palette::textTertiary(), 11, devicePixelRatioF()));
    // The arrow only shows that the option depends on the one above: no element of its own.
    widgets::markAccessibleHidden(icon);
    title_ = WorkspaceExportStyle::makeLabel(QString(), WorkspaceExportStyle::captionFont(),
                                             Palette::textTertiary(), this);
    layout->addWidget(icon);
    layout->addWidget(title_, 1);
    setTitle(title);
}

void WorkspaceExportDependentOptionLabel::setTitle(const QString& title) {
    const QFontMetrics metrics(title_->font());
    // Of the 72 pixels the icon takes 11 and the spacing 3, which leaves 58 for the text. These
    // numbers have to change together with the ones in the constructor.
    title_->setText(metrics.elidedText(title, Qt::ElideRight, 72 - 14));
    title_->setToolTip(title);
    setAccessibleName(title);
}

QString WorkspaceExportDependentOptionLabel::title() const {
    // The label may hold a shortened text, so the full title is read back from the accessible
    // name, which `setTitle` always sets.
    return accessibleName();
}

WorkspaceExportInlineGroupLabel::WorkspaceExportInlineGroupLabel(QString title, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = WorkspaceExportStyle::makeLabel(title, WorkspaceExportStyle::captionFont(),
                                             Palette::textTertiary(), this);
    layout->addWidget(title_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The title of the group of items after it: one heading element named by it.
    setAccessibleName(title);
    widgets::markAccessibleHeading(this);
}

QString WorkspaceExportInlineGroupLabel::title() const {
    return title_->text();
}

// ---- Scrolling row ----

WorkspaceExportScrollingRow::WorkspaceExportScrollingRow(int spacing, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is stretched to the viewport when the items are narrower, and keeps its
    // own width and scrolls when they are wider.
    scroll_->setWidgetResizable(true);
    // Tab goes from pill to pill (the strip scrolls each into view); the strip itself is no stop
    // a screen reader would announce without a name.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The strip shows whatever lies behind it.
    QPalette clear = scroll_->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll_->setPalette(clear);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setPalette(clear);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll_);
    content_->setPalette(clear);
    content_->setAutoFillBackground(false);
    layout_ = WorkspaceExportStyle::makeRow(content_, spacing);
    // This stretch stays the last layout entry for the life of the row. It keeps the items
    // together at the leading edge, and `clear` and `addItem` both count on it being there.
    layout_->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_);
    // The fade is an opacity mask over the viewport, so it blends with whatever lies behind.
    fade_ = new QGraphicsOpacityEffect(scroll_->viewport());
    // Only the mask fades: the effect's own opacity (0.7 unless set) would dim every item.
    fade_->setOpacity(1.0);
    fade_->setEnabled(false);
    scroll_->viewport()->setGraphicsEffect(fade_);
    scroll_->viewport()->installEventFilter(this);
    // The items are placed after the scroll range changes; the mask follows their places.
    content_->installEventFilter(this);
    QScrollBar* bar = scroll_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &WorkspaceExportScrollingRow::updateEdgeFades);
    connect(bar, &QScrollBar::rangeChanged, this, &WorkspaceExportScrollingRow::updateEdgeFades);
    stepBack_ = new ExportRowStepButton(false, this);
    stepForward_ = new ExportRowStepButton(true, this);
    // They stay hidden until `updateEdgeFades` finds items beyond an edge.
    for (auto* button : {stepBack_, stepForward_}) {
        button->hide();
    }
    connect(stepBack_, &QAbstractButton::clicked, this, [this] { step(false); });
    connect(stepForward_, &QAbstractButton::clicked, this, [this] { step(true); });
    // The list is built on each call, so the focus handling needs no notice when items are added
    // or cleared. Dividers and group labels are not buttons and drop out here.
    focus_ = new WorkspaceExportRowFocus(*this, [this] {
        std::vector<QAbstractButton*> buttons;
        for (QWidget* item : items()) {
            if (auto* button = qobject_cast<QAbstractButton*>(item)) {
                buttons.push_back(button);
            }
        }
        return buttons;
    });
}

// The helper is a child of this row and would otherwise be deleted with the other children, in the
// course of the base destructor. Deleting it here also removes it from the child list, so it is
// freed once.
WorkspaceExportScrollingRow::~WorkspaceExportScrollingRow() {
    // The buttons' focus events while they are deleted find no row to ask.
    delete focus_;
}

void WorkspaceExportScrollingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStepButtons();
}

// The chevrons lie over the strip and belong to no layout, so their position is computed by hand.
// In a row 400 wide the trailing one sits at 376; right-to-left layouts swap the two sides.
// Visibility comes from the flags that `updateEdgeFades` sets just before calling this.
void WorkspaceExportScrollingRow::placeStepButtons() {
    const int top = (height() - kStepButtonSize) / 2;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const int leading = mirrored ? width() - kStepButtonSize : 0;
    const int trailing = mirrored ? 0 : width() - kStepButtonSize;
    stepBack_->move(leading, top);
    stepForward_->move(trailing, top);
    stepBack_->setVisible(fadesLeading_);
    stepForward_->setVisible(fadesTrailing_);
    stepBack_->raise();
    stepForward_->raise();
}

// Looks for the item cut at the edge ahead and scrolls so that it clears the chevrons. With a
// viewport of 400 at value 0 the reserve is 24 + 16 = 40, and an item spanning 350 to 449 passes
// the limit of 360. The target is 350 - 40 = 310, which puts that item 40 pixels in from the
// leading edge.
void WorkspaceExportScrollingRow::step(bool forward) {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int value = bar->value();
    const int visible = scroll_->viewport()->width();
    // What the chevron and the fade beside it cover at an edge.
    const int reserve = kStepButtonSize + static_cast<int>(kEdgeFadeWidth / 2);
    // The item cut at the edge the step goes towards comes into view whole, just past the
    // chevron on the other side, so no title stays cut beside a chevron.
    std::optional<int> target;
    const std::vector<QWidget*> shown = items();
    if (forward) {
        for (QWidget* item : shown) {
            if (item->geometry().right() + 1 > value + visible - reserve) {
                target = item->geometry().left() - reserve;
                break;
            }
        }
    } else {
        // Going back searches from the end, since the wanted item is the last one starting under
        // the leading chevron. From value 310, an item spanning 250 to 339 gives 340 + 40 - 400 =
        // -20, which the scroll bar limits to its minimum.
        for (auto item = shown.rbegin(); item != shown.rend(); ++item) {
            if ((*item)->geometry().left() < value + reserve) {
                target = (*item)->geometry().right() + 1 + reserve - visible;
                break;
            }
        }
    }
    // The fallback distance is three quarters of the visible width, 300 for a viewport of 400, and
    // at least 1 so that a tiny strip still moves.
    const int distance = std::max(1, visible * 3 / 4);
    int next = target.value_or(value + (forward ? distance : -distance));
    // Always some progress, even past an item wider than the strip.
    if (forward && next <= value) {
        next = value + distance;
    } else if (!forward && next >= value) {
        next = value - distance;
    }
    // QScrollBar limits the value to its range, so a target beyond either end needs no check.
    bar->setValue(next);
}

bool WorkspaceExportScrollingRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // The filter sees the event before the content widget does, so its items still have their
        // old places. The zero timer reads them after the layout has run.
        QTimer::singleShot(0, this, &WorkspaceExportScrollingRow::updateEdgeFades);
    }
    if (watched == scroll_->viewport()) {
        if (event->type() == QEvent::Resize) {
            updateEdgeFades();
        } else if (event->type() == QEvent::Wheel) {
            // A row has no vertical range: the dominant axis of a wheel or a trackpad moves it
            // sideways. A row that fits lets the wheel pass on to what holds it.
            QScrollBar* bar = scroll_->horizontalScrollBar();
            if (bar->maximum() <= bar->minimum()) {
                return false;
            }
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const auto dominant = [](QPoint delta) {
                return std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
            };
            // Pixel deltas from a trackpad are used as they are. Otherwise the angle is converted:
            // one notch of 120 gives 48 pixels, a fine step of 15 gives 6. Multiplying before
            // dividing keeps such small steps from becoming 0 in integer arithmetic.
            const int pixels = !wheel->pixelDelta().isNull()
                                   ? dominant(wheel->pixelDelta())
                                   : dominant(wheel->angleDelta()) * kWheelNotchPixels / 120;
            bar->setValue(bar->value() - pixels);
            // The event is consumed even at the end of the range, so what holds the row does not
            // start to scroll when the row reaches its end.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Recomputes everything that depends on the scroll position: the two flags, the chevrons and the
// opacity mask. It runs on each change of value, range or size, so it must not change the scroll
// position itself.
void WorkspaceExportScrollingRow::updateEdgeFades() {
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    fadesLeading_ = bar->value() > bar->minimum();
    fadesTrailing_ = bar->value() < bar->maximum();
    placeStepButtons();
    const double width = scroll_->viewport()->width();
    // With nothing hidden, or a strip of 64 pixels or less, the mask is switched off. The chevrons
    // have already been placed above and may still show on such a narrow strip.
    if ((!fadesLeading_ && !fadesTrailing_) || width <= 2 * kEdgeFadeWidth) {
        fade_->setEnabled(false);
        return;
    }
    // An item cut by an edge (reaching under its chevron, as `step` counts it) is masked out
    // whole, so no title shows cut beside a chevron; the fade runs up to the item before it.
    const int value = bar->value();
    const int reserve = kStepButtonSize + static_cast<int>(kEdgeFadeWidth / 2);
    // Both limits are in viewport pixels. With a width of 400 at value 100, an item spanning 90 to
    // 149 moves the leading limit from 32 to 50, and one spanning 430 to 519 moves the trailing
    // limit from 368 to 329.
    double leadingEnd = kEdgeFadeWidth;
    double trailingStart = width - kEdgeFadeWidth;
    const std::vector<QWidget*> shown = items();
    if (fadesLeading_) {
        for (auto item = shown.rbegin(); item != shown.rend(); ++item) {
            if ((*item)->geometry().left() < value + reserve) {
                leadingEnd = std::max(leadingEnd, (*item)->geometry().right() + 1.0 - value);
                break;
            }
        }
    }
    if (fadesTrailing_) {
        for (QWidget* item : shown) {
            if (item->geometry().right() + 1 > value + width - reserve) {
                trailingStart = std::min(trailingStart, item->geometry().left() - 1.0 - value);
                break;
            }
        }
    }
    // An item wider than the strip is never masked out whole: the plain edge fades then.
    if (trailingStart - leadingEnd < 2 * kEdgeFadeWidth) {
        leadingEnd = kEdgeFadeWidth;
        trailingStart = width - kEdgeFadeWidth;
    }
    // The gradient uses the object's bounding box, so pixels become fractions of the width. Limits
    // of 50 and 329 in a width of 400 give 0.125 and 0.8225, and the ramp of 8 pixels is 0.02.
    const double fadeIn = fadesLeading_ ? leadingEnd / width : 0;
    const double fadeOut = fadesTrailing_ ? trailingStart / width : 1;
    const double ramp = kEdgeFadeWidth / 4 / width;
    QLinearGradient mask(0, 0, 1, 0);
    mask.setCoordinateMode(QGradient::ObjectBoundingMode);
    // Only the alpha of the mask counts: transparent hides and black shows. From the edge to
    // `fadeIn` nothing is drawn, and full opacity is reached one ramp further in. The trailing
    // side mirrors this.
    if (fadesLeading_) {
        mask.setColorAt(0, QColor(0, 0, 0, 0));
        mask.setColorAt(fadeIn, QColor(0, 0, 0, 0));
        mask.setColorAt(fadeIn + ramp, Qt::black);
    } else {
        mask.setColorAt(0, Qt::black);
    }
    if (fadesTrailing_) {
        mask.setColorAt(fadeOut - ramp, Qt::black);
        mask.setColorAt(fadeOut, QColor(0, 0, 0, 0));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
    } else {
        mask.setColorAt(1, Qt::black);
    }
    fade_->setOpacityMask(mask);
    fade_->setEnabled(true);
}

void WorkspaceExportScrollingRow::clear() {
    // Stops at one entry, the stretch at the end, which `addItem` needs. Each item leaves the
    // layout at once, so `items` no longer reports it although the widget lives a little longer.
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Deletion is deferred because the call may come from the click of one of these very
            // buttons, which must survive until its handler returns. Hiding takes it off the
            // screen in the meantime.
            widget->hide();
            widget->deleteLater();
        }
        // `takeAt` hands the layout entry to the caller. Deleting it does not delete the widget it
        // refers to.
        delete item;
    }
}

// Takes ownership of `item` by making it a child of the content widget. Changing the parent hides
// a widget, hence the `show`. Registering for focus comes last, since the focus handling considers
// only buttons that are in the layout and not hidden.
void WorkspaceExportScrollingRow::addItem(QWidget* item) {
    item->setParent(content_);
    layout_->insertWidget(layout_->count() - 1, item, 0, Qt::AlignVCenter);
    item->show();
    if (auto* button = qobject_cast<QAbstractButton*>(item)) {
        focus_->add(*button);
    }
}

// ---- Row focus ----

WorkspaceExportRowFocus::WorkspaceExportRowFocus(
    QWidget& row, std::function<std::vector<QAbstractButton*>()> buttons)
    : QObject(&row), row_(&row), buttons_(std::move(buttons)) {}

// The row is one Tab stop, and arrow keys move within it. The filter lets this object see the
// button's focus and key events. The final update chooses the stop again, since the new button may
// be the selected one.
void WorkspaceExportRowFocus::add(QAbstractButton& button) {
    button.installEventFilter(this);
    // A choice chosen while the focus is elsewhere becomes the stop Tab comes back to.
    connect(&button, &QAbstractButton::toggled, this, [this] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        const std::vector<QAbstractButton*> all = buttons_();
        // If the focus is on a button of this row, that button stays the stop. If it is elsewhere,
        // null lets `update` pick the selected choice.
        update(std::find(all.begin(), all.end(), focused) != all.end() ? focused : nullptr);
    });
    update(nullptr);
}

// Watches without consuming, except for the navigation keys. A button already cleared from the row
// is not in the current list, so its late events are ignored.
bool WorkspaceExportRowFocus::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const std::vector<QAbstractButton*> all = buttons_();
    if (button == nullptr || std::find(all.begin(), all.end(), button) == all.end()) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        update(button);
    } else if (event->type() == QEvent::FocusOut) {
        QWidget* now = QApplication::focusWidget();
        // Moving between two buttons of the row is handled by the FocusIn of the second. Only when
        // the focus leaves the row does the stop return to the selected choice.
        if (now == nullptr || !row_->isAncestorOf(now)) {
            update(nullptr);
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is tolerated, since some arrow keys report it. Combinations such as
        // Shift+Left or Ctrl+Home are passed on.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                      key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            return moveFocus(*button, key->key());
        }
    }
    return false;
}

std::vector<QAbstractButton*> WorkspaceExportRowFocus::choices() const {
    std::vector<QAbstractButton*> result;
    for (QAbstractButton* button : buttons_()) {
        // `isHidden` is true only for a button hidden explicitly, so buttons in a panel that is
        // not on the screen yet still count. `isVisible` would leave them all out.
        if (!button->isHidden() && button->isEnabled()) {
            result.push_back(button);
        }
    }
    return result;
}

// Picks exactly one Tab stop where there is a candidate: the focused button if given, else the
// first selected choice, else the first usable button. With A, B and C and B selected, Tab enters
// at B; with none selected, at A.
void WorkspaceExportRowFocus::update(QAbstractButton* focused) {
    const std::vector<QAbstractButton*> buttons = choices();
    QAbstractButton* stop = focused;
    if (stop == nullptr) {
        for (QAbstractButton* button : buttons) {
            auto* choice = qobject_cast<WorkspaceExportChoiceButton*>(button);
            if (stop == nullptr && choice != nullptr && choice->isSelected()) {
                stop = button;
            }
        }
    }
    if (stop == nullptr && !buttons.empty()) {
        stop = buttons.front();
    }
    // Goes over all buttons, not only the usable ones, so a disabled or hidden button loses its
    // place in the Tab order too.
    for (QAbstractButton* button : buttons_()) {
        button->setFocusPolicy(button == stop ? Qt::TabFocus : Qt::NoFocus);
    }
}

// Returns whether the key was used. A button that is hidden or disabled is not among the choices,
// and its key is passed on.
bool WorkspaceExportRowFocus::moveFocus(QAbstractButton& from, int key) {
    const std::vector<QAbstractButton*> buttons = choices();
    const auto current = std::find(buttons.begin(), buttons.end(), &from);
    if (current == buttons.end()) {
        return false;
    }
    // In a right-to-left row the comparison flips the direction: Right then goes to the previous
    // button and Left to the next, matching what is seen on screen.
    const bool forward = (key == Qt::Key_Right) != (row_->layoutDirection() == Qt::RightToLeft);
    QAbstractButton* next = nullptr;
    if (key == Qt::Key_Home) {
        next = buttons.front();
    } else if (key == Qt::Key_End) {
        next = buttons.back();
    } else if (forward && current + 1 != buttons.end()) {
        next = *(current + 1);
    } else if (!forward && current != buttons.begin()) {
        next = *(current - 1);
    }
    // At either end `next` stays null and the focus does not wrap round. The key still counts as
    // used, so it does not move anything outside the row.
    if (next != nullptr) {
        update(next);
        next->setFocus(Qt::TabFocusReason);
    }
    return true;
}

// A scroll area is several nested widgets, and a screen reader may stop at any of them. Naming all
// four gives the same title whichever it reaches.
void WorkspaceExportScrollingRow::setAccessibleTitle(const QString& title) {
    for (QWidget* part : {static_cast<QWidget*>(this), static_cast<QWidget*>(scroll_),
                          scroll_->viewport(), content_}) {
        part->setAccessibleName(title);
    }
}

// A divider is added as an ordinary item, so `clear` removes it, and `step` and the edge mask
// treat it like any other. It is not a button and so never becomes a Tab stop.
void WorkspaceExportScrollingRow::addDivider() {
    auto* divider = new QWidget(content_);
    divider->setObjectName(QStringLiteral("workspace.export.groupDivider"));
    divider->setFixedSize(1, 22);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, withOpacity(Palette::separator(), 0.55));
    divider->setPalette(palette);
    widgets::markAccessibleHidden(divider);
    addItem(divider);
}

// Returns the items in layout order, which the searches in `step` and `updateEdgeFades` rely on.
// The stretch at the end has no widget and is skipped.
std::vector<QWidget*> WorkspaceExportScrollingRow::items() const {
    std::vector<QWidget*> result;
    for (int index = 0; index < layout_->count(); ++index) {
        if (QWidget* widget = layout_->itemAt(index)->widget()) {
            result.push_back(widget);
        }
    }
    return result;
}

// Brings an item to the middle of the strip as far as the range allows. An item spanning 600 to
// 699 has its centre at 649, so a viewport of 400 scrolls to 449. The target is tracked by a
// guarded pointer, because the row may be cleared before the timer fires.
void WorkspaceExportScrollingRow::centreOn(QWidget* item) {
    if (item == nullptr) {
        return;
    }
    // Once the row has laid out its new items.
    QPointer<QWidget> target(item);
    QTimer::singleShot(0, this, [this, target] {
        if (!target) {
            return;
        }
        QScrollBar* bar = scroll_->horizontalScrollBar();
        bar->setValue(target->geometry().center().x() - scroll_->viewport()->width() / 2);
    });
}

// ---- Elided label ----

WorkspaceExportElidedLabel::WorkspaceExportElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), colour_(Palette::textTertiary()) {
    // The width takes what the layout offers, since the text adapts to it; the height is the one
    // fixed by `setLines`.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorkspaceExportElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // The accessible name and the tooltip keep the full text, whatever part of it is drawn.
    setAccessibleName(text);
    setToolTip(text);
    update();
}

// Reserves the height for all lines even when the text is shorter, so neighbours do not move as it
// changes. A line spacing of 16 and 2 lines give 32; values below 1 count as 1. Call it again
// after changing the font.
void WorkspaceExportElidedLabel::setLines(int lines) {
    lines_ = std::max(1, lines);
    setFixedHeight(QFontMetrics(font()).lineSpacing() * lines_);
    updateGeometry();
}

// Only single-line drawing uses the alignment; wrapped lines are drawn left-aligned.
void WorkspaceExportElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void WorkspaceExportElidedLabel::setTextColor(const QColor& colour) {
    colour_ = colour;
    update();
}

// The width is that of the whole text on one line, also for a label that wraps.
QSize WorkspaceExportElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_), metrics.lineSpacing() * lines_};
}

bool WorkspaceExportElidedLabel::isTruncated() const {
    const QFontMetrics metrics(font());
    if (lines_ <= 1) {
        return metrics.horizontalAdvance(text_) > width();
    }
    // Wraps the text at the current width just as `paintEvent` does and counts the lines. Three
    // lines in a label of two means truncated. The answer holds only for the present width.
    QTextLayout layout(text_, font());
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what fills the line with text, so it must happen before the next
        // line is created.
        line.setLineWidth(width());
        ++count;
    }
    layout.endLayout();
    return count > lines_;
}

void WorkspaceExportElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    if (lines_ <= 1) {
        painter.drawText(rect(), static_cast<int>(alignment_),
                         metrics.elidedText(text_, mode_, width()));
        return;
    }
    // Wrapped over the reserved lines, the last one elided.
    QTextLayout layout(text_, font());
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < lines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width());
        // The last reserved line receives all the remaining text, not just its own share. It is
        // shortened with an ellipsis if it does not fit and left as it is if it does.
        if (lines.size() == lines_ - 1) {
            lines << metrics.elidedText(text_.mid(line.textStart()), Qt::ElideRight, width());
            consumed = text_.size();
            break;
        }
        // Trimming removes the space at which the line was wrapped.
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    (void)consumed;
    // Each line has its own strip of one line spacing, from the top down; the strips add up to the
    // height set by `setLines`. A short text leaves the lower ones empty.
    for (int index = 0; index < lines.size(); ++index) {
        painter.drawText(QRect(0, index * metrics.lineSpacing(), width(), metrics.lineSpacing()),
                         static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), lines[index]);
    }
}

}  // namespace mirel::workspace

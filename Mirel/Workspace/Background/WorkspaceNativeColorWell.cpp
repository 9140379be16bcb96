/*
 * Shows one colour as a swatch and a hex field, and turns typing or palette picks into began,
 * preview and ended calls to the owner. Neither route changes color_: the new value goes out
 * through the callbacks, and the well shows it as its own once the owner hands it back through
 * setColor. Typed text goes out as one whole bracket when the field loses the focus, while the
 * picks of one palette opening share a bracket that closes when the popup hides. The event filter
 * catches both of these endings.
 */
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Background/WorkspaceSystemColorPaletteView.h"

namespace mirel::workspace {

using widgets::Palette;

namespace {

// Clamping comes first so that a component outside 0 to 1 still fits two hex digits. Rounding is
// to the nearest byte: 0.5 gives 127.5, which becomes 128 and prints as 80.
int byteOf(double component) {
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

// The two-by-two checkerboard shown for a colour without an sRGB form.
void drawNoColorPattern(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, Qt::white);
    const QColor dark = QColor::fromRgbF(0.72F, 0.72F, 0.72F, 1.0F);
    for (qreal y = rect.top(); y < rect.bottom(); y += 12)
        for (qreal x = rect.left(); x < rect.right(); x += 12) {
            // Each 12-pixel cell gets two dark 6-pixel squares on its diagonal. The sides of 32
            // and 34 are no multiple of 12, so the last cell, starting at 24, would reach 36 and
            // has to be cut back to the rectangle.
            painter.fillRect(QRectF(x, y, 6, 6).intersected(rect), dark);
            painter.fillRect(QRectF(x + 6, y + 6, 6, 6).intersected(rect), dark);
        }
}

// The button that paints the well's colour. It keeps no copy of the colour or of the open state
// but reads both from the well at each paint, so the well has to call update() on it after either
// one changes.
class ColorSwatch final : public QAbstractButton {
public:
    ColorSwatch(WorkspaceNativeColorWell& well, bool compact)
        : QAbstractButton(&well), well_(well), compact_(compact) {
        const int side = compact ? 32 : 34;
        // The extra 6 pixels leave 3 on each side of the swatch for the outer ring: a compact
        // swatch of 32 sits in a widget of 38. paintEvent repeats these sizes, so change them
        // together.
        setFixedSize(side + 6, side + 6);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        hover_ = new widgets::InteractionAnimation(0, this);
        connect(hover_, &widgets::InteractionAnimation::valueChanged, this, [this] { update(); });
        widgets::Localization::shared().track(this, [this] {
            setAccessibleName(widgets::localized("workspace.color.palette.title"));
            setAccessibleDescription(widgets::localized("workspace.color.palette.description"));
        });
    }

protected:
    // The hover ring eases in and out over 0.16 s.
    void enterEvent(QEnterEvent*) override { hover_->animateTo(isEnabled() ? 1 : 0); }
    void leaveEvent(QEvent*) override { hover_->animateTo(0); }
    void changeEvent(QEvent* event) override {
        // Dropping the hover value at once keeps a leftover ring from showing when the button is
        // enabled again.
        if (event->type() == QEvent::EnabledChange && !isEnabled())
            hover_->jumpTo(0);
        QAbstractButton::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = compact_ ? 32 : 34;
        const qreal radius = compact_ ? 6 : 8;
        const QRectF swatch((width() - side) / 2, (height() - side) / 2, side, side);
        QPainterPath path;
        path.addRoundedRect(swatch, radius, radius);
        painter.save();
        // The clip rounds the corners of the fill and of the checkerboard alike. It is undone
        // before the borders, whose outer ring lies outside the path.
        painter.setClipPath(path);
        if (well_.color())
            painter.fillRect(swatch, *well_.color());
        else
            drawNoColorPattern(painter, swatch);
        painter.restore();
        const bool open = well_.isPalettePresented();
        QColor inner = open ? Palette::workspaceSelectionBorder() : QColor(255, 255, 255, 51);
        const qreal innerWidth = open ? 2 : 1;
        painter.setPen(QPen(inner, innerWidth));
        // A pen is centred on its path, so the rectangle shrinks by half the pen width to keep the
        // border inside the swatch: 1 pixel when open, 0.5 otherwise.
        painter.drawRoundedRect(
            swatch.adjusted(innerWidth / 2, innerWidth / 2, -innerWidth / 2, -innerWidth / 2),
            radius, radius);
        // The outer ring: the selection colour while open or holding the keyboard focus.
        const bool marked = open || hasFocus();
        const qreal hover = isEnabled() ? hover_->value() : 0;
        if (marked || hover > 0) {
            QColor ring = marked ? Palette::workspaceSelectionBorder() : Palette::textSecondary();
            ring.setAlphaF(marked ? 0.82F : static_cast<float>(0.78 * hover));
            painter.setPen(QPen(ring, 1));
            const qreal outer = side + 6;
            // The half-pixel offset puts the 1-pixel pen on whole pixels and inside the widget:
            // for a compact swatch the rectangle starts at 0.5 and is 37 wide, which fills 38.
            painter.drawRoundedRect(QRectF((width() - outer) / 2 + 0.5,
                                           (height() - outer) / 2 + 0.5, outer - 1, outer - 1),
                                    radius + 2, radius + 2);
        }
    }

private:
    WorkspaceNativeColorWell& well_;
    bool compact_;
    widgets::InteractionAnimation* hover_ = nullptr;
};

}  // namespace

WorkspaceNativeColorWell::WorkspaceNativeColorWell(std::optional<QColor> color, bool supportsAlpha,
                                                   WorkspaceNativeColorWellLayout layout,
                                                   Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      supportsAlpha_(supportsAlpha),
      layout_(layout),
      callbacks_(std::move(callbacks)) {
    const bool compact = layout == WorkspaceNativeColorWellLayout::compactBackground;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 1 : 5);
    swatch_ = new ColorSwatch(*this, compact);
    connect(swatch_, &QAbstractButton::clicked, this,
            [this] { setPalettePresented(!isPalettePresented()); });
    field_ = new QLineEdit(this);
    // Monospaced digits, so the value does not shift while it is typed.
    QFont hexFont = widgets::Typography::font(13, QFont::Medium);
    hexFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    // Capitalization changes only how the text is drawn. field_->text() can still hold lower-case
    // digits, which parsedColor accepts and commitHexValue rewrites in upper case.
    hexFont.setCapitalization(QFont::AllUppercase);
    field_->setFont(hexFont);
    field_->setFixedHeight(compact ? 32 : 34);
    field_->setTextMargins(compact ? 6 : 8, 0, compact ? 6 : 8, 0);
    // The filter sees the field's FocusOut, which is where typed text gets applied.
    field_->installEventFilter(this);
    QColor fill = Palette::control();
    fill.setAlphaF(compact ? 0.96F : 0.52F);
    QColor restingBorder = Palette::separator();
    restingBorder.setAlphaF(0.28F);
    QColor focusBorder = Palette::workspaceSelectionBorder();
    focusBorder.setAlphaF(0.52F);
    // The colours with an alpha are written as HexArgb because the plain name() form would drop
    // it.
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border-radius: %2px; border: "
                       "0.5px solid %3; color: %4; }"
                       "QLineEdit:focus { border: 1px solid %5; }")
            .arg(fill.name(QColor::HexArgb))
            .arg(compact ? 6 : 8)
            .arg(compact ? QStringLiteral("transparent") : restingBorder.name(QColor::HexArgb))
            .arg(Palette::textPrimary().name())
            .arg(focusBorder.name(QColor::HexArgb)));
    // Shares the row with field_ and takes its place when there is no colour; updateField shows
    // one of the two.
    readOnlyField_ = new QLabel(this);
    readOnlyField_->setFont(field_->font());
    readOnlyField_->setFixedHeight(compact ? 32 : 34);
    readOnlyField_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(Palette::textPrimary().name()));
    // Return applies the text indirectly: giving up the focus sends FocusOut, and eventFilter
    // commits. Calling commitHexValue here as well would report the same value twice.
    connect(field_, &QLineEdit::returnPressed, this, [this] { field_->clearFocus(); });
    connect(field_, &QLineEdit::textEdited, this, [this] {
        // "#RRGGBB" has 7 characters and gets 88 pixels; "#RRGGBBAA" has 9 and gets 96.
        // updateField applies the same rule to text set by code, which does not emit textEdited.
        if (layout_ == WorkspaceNativeColorWellLayout::compactBackground)
            field_->setFixedWidth(field_->text().size() < 8 ? 88 : 96);
    });
    row->addWidget(swatch_);
    row->addWidget(field_, compact ? 0 : 1);
    row->addWidget(readOnlyField_, compact ? 0 : 1);
    if (compact) {
        field_->setFixedWidth(88);
        row->addStretch(1);
    }
    widgets::Localization::shared().track(this, [this] {
        field_->setPlaceholderText(widgets::localized("workspace.color.custom"));
        field_->setAccessibleName(widgets::localized("workspace.color.custom"));
        updateField();
    });
}

WorkspaceNativeColorWell::~WorkspaceNativeColorWell() {
    if (popup_)
        popup_->deleteLater();
}

// Converts to RGB before reading the channels, so a colour held in another model such as HSV works
// too. Opaque red gives "#FF0000"; at half opacity it gives "#FF000080" when alpha is supported
// and stays "#FF0000" when it is not.
QString WorkspaceNativeColorWell::hexValue(const QColor& color, bool supportsAlpha) {
    const QColor c = color.toRgb();
    QString text = QStringLiteral("#%1%2%3")
                       .arg(byteOf(c.redF()), 2, 16, QLatin1Char('0'))
                       .arg(byteOf(c.greenF()), 2, 16, QLatin1Char('0'))
                       .arg(byteOf(c.blueF()), 2, 16, QLatin1Char('0'));
    // QColor keeps 16-bit channels, so an owner's alpha of 0.999 arrives a hair below it.
    constexpr double kOpaqueAlpha = 0.999 - 1.0 / 65535.0;
    if (supportsAlpha && c.alphaF() < kOpaqueAlpha)
        text += QStringLiteral("%1").arg(byteOf(c.alphaF()), 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

QString WorkspaceNativeColorWell::displayedHexValue() const {
    if (!color_)
        return widgets::localized("workspace.color.custom");
    return hexValue(*color_, supportsAlpha_);
}

std::optional<QColor> WorkspaceNativeColorWell::parsedColor(const QString& text,
                                                            const std::optional<QColor>& current,
                                                            bool supportsAlpha) {
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('#'));
    // Eight digits are refused, not shortened, when the owner keeps no alpha.
    if (digits.size() != 6 && !(supportsAlpha && digits.size() == 8))
        return std::nullopt;
    // toInt gives 0 for text it cannot read, so without this test "zzzzzz" would come out as
    // black.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    const auto byteAt = [&](int index) { return digits.mid(index * 2, 2).toInt(nullptr, 16); };
    // Each index picks one pair of digits: "FF800040" reads 255, 128, 0 and then 64 for alpha,
    // about 0.25. Six digits keep the current alpha or, without one to keep, are opaque.
    double alpha = 1;
    if (digits.size() == 8)
        alpha = byteAt(3) / 255.0;
    else if (supportsAlpha && current)
        alpha = current->toRgb().alphaF();
    return QColor::fromRgbF(static_cast<float>(byteAt(0) / 255.0),
                            static_cast<float>(byteAt(1) / 255.0),
                            static_cast<float>(byteAt(2) / 255.0), static_cast<float>(alpha));
}

void WorkspaceNativeColorWell::commitHexValue() {
    // Without a colour the read-only label is showing, so there is no typed value to apply.
    if (!color_)
        return;
    const std::optional<QColor> parsed = parsedColor(field_->text(), color_, supportsAlpha_);
    if (!parsed) {
        field_->setText(displayedHexValue());
        return;
    }
    // The tidy form is written before the callbacks run, so "ff8000" already reads "#FF8000" when
    // the owner hears of it. color_ stays as it was until setColor.
    field_->setText(hexValue(*parsed, supportsAlpha_));
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(*parsed);
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

// Does not call back, so the owner can answer a preview with it without starting a loop. The
// palette gets the colour too, but only after the first opening has built it.
void WorkspaceNativeColorWell::setColor(std::optional<QColor> color) {
    color_ = std::move(color);
    updateField();
    swatch_->update();
    if (palette_)
        palette_->setColor(color_);
}

// Brings the field in line with color_ and the focus. While the field has the focus its text and
// shownHexValue_ both stay, so eventFilter can still compare against what the person first saw.
void WorkspaceNativeColorWell::updateField() {
    field_->setVisible(color_.has_value());
    readOnlyField_->setVisible(!color_.has_value());
    readOnlyField_->setText(displayedHexValue());
    // Typing is never overwritten by the owner's colour.
    if (!field_->hasFocus()) {
        shownHexValue_ = displayedHexValue();
        field_->setText(shownHexValue_);
    }
    if (layout_ == WorkspaceNativeColorWellLayout::compactBackground)
        field_->setFixedWidth(field_->text().size() < 8 ? 88 : 96);
}

bool WorkspaceNativeColorWell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FocusOut) {
        // Only what the person typed is applied: the text shown when they came in is rounded to
        // bytes, and the owner's colour may have changed since while the field had the focus.
        if (field_->isModified() || field_->text() != shownHexValue_)
            commitHexValue();
        // Cleared after the decision above, so the next visit to the field starts as unedited.
        // updateField then shows the owner's current colour, because the focus has already moved
        // on when FocusOut arrives.
        field_->setModified(false);
        updateField();
    }
    // Every way of closing the popup, by code or by a click outside it, passes through Hide. This
    // is why the bracket ends here and not in setPalettePresented.
    if (watched == popup_ && event->type() == QEvent::Hide) {
        endPaletteInteraction();
        swatch_->update();
    }
    return QWidget::eventFilter(watched, event);
}

bool WorkspaceNativeColorWell::isPalettePresented() const {
    return popup_ != nullptr && popup_->isVisible();
}

void WorkspaceNativeColorWell::setPalettePresented(bool presented) {
    if (presented == isPalettePresented())
        return;
    // The early return above leaves only a visible popup here, so popup_ cannot be null.
    if (!presented) {
        popup_->hide();
        return;
    }
    if (!popup_) {
        // Built on the first opening and then kept, so later openings reuse the same palette;
        // setColor keeps its colour current in between.
        popup_ = new QFrame(this, Qt::Popup);
        widgets::applyWorkspacePopupLook(*popup_);
        // Readers find the palette among the windows while it shows.
        widgets::markAccessiblePopupWindow(popup_);
        new widgets::OverlayModality(*popup_);
        widgets::Localization::shared().track(popup_, [popup = popup_] {
            popup->setAccessibleName(widgets::localized("workspace.color.palette.title"));
        });
        popup_->installEventFilter(this);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
        palette_ = new WorkspaceSystemColorPaletteView(
            color_, supportsAlpha_, [this](const QColor& color) { paletteDidPick(color); }, popup_);
        layout->addWidget(palette_);
    }
    // Each opening starts without a bracket; the first pick will begin one.
    paletteInteractionStarted_ = false;
    popup_->adjustSize();
    // Beside the swatch, kept inside the screen's free area (with the focused colour in it).
    QRect frame(swatch_->mapToGlobal(QPoint(swatch_->width() + 6, 0)), popup_->size());
    if (const QScreen* screen = swatch_->screen()) {
        const QRect free = screen->availableGeometry();
        // Flips to the left of the swatch when the right side lacks room. With a free right edge
        // of 1919, a swatch at 1800 and 40 wide, and a popup of 300, the frame would span 1846 to
        // 2145, so its right edge moves to 1794 and its left to 1495.
        if (frame.right() > free.right())
            frame.moveRight(std::max(free.left(), swatch_->mapToGlobal(QPoint(-6, 0)).x()));
        // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper bound
        // from falling below the lower one when the popup is larger than the screen, which
        // std::clamp does not allow.
        frame.moveLeft(std::clamp(frame.left(), free.left(),
                                  std::max(free.left(), free.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), free.top(),
                                 std::max(free.top(), free.bottom() - frame.height() + 1)));
        // A popup taller than the screen already sits at the top edge after the clamp; only its
        // height is cut.
        if (frame.height() > free.height())
            popup_->resize(frame.width(), free.height());
    }
    popup_->move(frame.topLeft());
    popup_->show();
    // Each opening starts on the chosen colour.
    palette_->focusChosenColor();
    // The colour holding the focus shows, once the palette has its size.
    QTimer::singleShot(0, popup_, [popup = popup_] {
        // The popup can have no focus widget, or be it itself, and then there is nothing to scroll
        // to.
        if (QWidget* focused = popup->focusWidget(); focused != nullptr && focused != popup)
            widgets::scrollIntoView(*focused);
    });
    swatch_->update();
}

// Begins the bracket at the first pick, not at opening, so looking at the palette and closing it
// reports nothing. Three picks give began, three previews and, on hiding, one ended.
void WorkspaceNativeColorWell::paletteDidPick(const QColor& color) {
    if (!paletteInteractionStarted_) {
        paletteInteractionStarted_ = true;
        if (callbacks_.onInteractionBegan)
            callbacks_.onInteractionBegan();
    }
    if (callbacks_.onPreview)
        callbacks_.onPreview(color);
}

void WorkspaceNativeColorWell::endPaletteInteraction() {
    if (!paletteInteractionStarted_)
        return;
    // Cleared before the callback, so an owner that hides the well from inside it does not get a
    // second ended.
    paletteInteractionStarted_ = false;
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

// A hidden well must not leave its popup or an open bracket behind. Hiding the popup normally ends
// the bracket through eventFilter, and the direct call then finds the flag cleared and does
// nothing.
void WorkspaceNativeColorWell::hideEvent(QHideEvent* event) {
    if (popup_ && popup_->isVisible())
        popup_->hide();
    endPaletteInteraction();
    QWidget::hideEvent(event);
}

}  // namespace mirel::workspace

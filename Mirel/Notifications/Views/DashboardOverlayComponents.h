#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <string>

#include "Mirel/Widgets/DashboardButtonHover.h"

class QLabel;
class QVariantAnimation;

namespace mirel::notifications {

// The colours of the dashboard's floating panels, aliases of the dashboard palette.
struct DashboardOverlayPalette {
    static QColor surface();      // white
    static QColor primary();      // #242424
    static QColor secondary();    // #858585
    static QColor tertiary();     // #A4A4A4
    static QColor message();      // #666666, a message's words: readable on every fill here
    static QColor border();       // #EBEAE8
    static QColor subtle();       // #F9F9F8
    static QColor blue();         // #2563EB
    static QColor blueSurface();  // #EFF6FF
    static QColor red();          // #DC2626
    static QColor redSurface();   // #FEF2F2
};

using widgets::DashboardButtonHoverTone;

// A borderless button of the dashboard: a symbol or a short text, a rounded hover tint in its
// tone and 82 % opacity while pressed. Main thread.
class DashboardPlainButton final : public QAbstractButton {
    Q_OBJECT
public:
    DashboardPlainButton(qreal cornerRadius, DashboardButtonHoverTone tone,
                         QWidget* parent = nullptr);
    // A symbol of the icon table drawn at `pointSize` in `tint`, centred.
    void setSymbol(std::string symbol, qreal pointSize, const QColor& tint);
    // A text label in `font` and `tint`, with `horizontalPadding` on each side.
    void setLabel(const QString& text, const QFont& font, const QColor& tint,
                  int horizontalPadding);
    // A filled background drawn below the hover tint (none when invalid).
    void setFill(const QColor& fill) { fill_ = fill; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal cornerRadius_;
    std::string symbol_;
    qreal symbolSize_ = 13;
    QColor tint_;
    QColor fill_;
    QFont labelFont_;
    int padding_ = 0;
};

// The dark filled button of the floating panels (a text with an optional symbol): #242424,
// #2A2A2A and 99.2 % while pressed, a white tint while hovered. Main thread.
class DashboardOverlayPrimaryButton final : public QAbstractButton {
    Q_OBJECT
public:
    DashboardOverlayPrimaryButton(const QString& text, std::string symbol,
                                  QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static QColor fillColor(bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};

// The capsule at the bottom of the dashboard while a project opens: a small spinner and
// "Opening project…", 40 high, as wide as its text. Main thread.
//
// `setShown` makes it enter or leave: a fade combined with a scale from 0.96 about its centre,
// ease-out over 0.16 s (at once under reduced motion); it hides itself once it has left.
class DashboardOpeningProjectStatus final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardOpeningProjectStatus(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The capsule's shadow reaches this far beyond it on every side.
    static constexpr int kShadowMargin = 18;

    void setShown(bool shown);
    bool isShownOrEntering() const { return shown_; }
    // 0 gone, 1 fully in: the opacity, and the scale between 0.96 and 1.
    qreal presence() const { return presence_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* spin_ = nullptr;
    QVariantAnimation* transition_ = nullptr;
    qreal angle_ = 0;
    qreal presence_ = 0;
    bool shown_ = false;
};

}  // namespace mirel::notifications

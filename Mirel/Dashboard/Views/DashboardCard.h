#pragma once

#include <QAbstractButton>
#include <QString>
#include <string>

class QLabel;
class QToolButton;

namespace mirel::dashboard {

class DashboardAnimatedValue;
class DashboardThumbnailLoader;
class DashboardThumbnailView;

// One card of a dashboard page: a 128-point preview across the card's width, clipped to it, over
// a footer at least 68 points high with a title, an optional subtitle and an accessory, on a
// rounded surface that answers hover and press; activating it (click, Return or Space) emits
// `clicked`. Hovered, the preview zooms to 102.5 % inside its frame. A card may
// carry a trailing action button (the project cards' Move to Trash), which its context menu offers
// too. Hovered, the surface lifts by 2 points, grows by 0.8 % and casts a shadow; pressed, it
// shrinks to 98.5 % and dims to 92 %; hover eases out over 120 ms and press over 100 ms. With
// reduced motion the shadow and the dim stay, nothing moves and nothing animates.
class DashboardCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 14;
    // The room around the surface for its hover lift and shadow.
    static constexpr int kInsetX = 3;
    static constexpr int kInsetTop = 2;
    static constexpr int kInsetBottom = 6;
    static constexpr int kPreviewHeight = 128;
    static constexpr int kFooterHeight = 68;
    static constexpr qreal kPreviewHoverZoom = 0.025;

    DashboardCard(DashboardThumbnailLoader* loader, const std::string& placeholderSymbol,
                  QWidget* parent = nullptr);

    DashboardThumbnailView& thumbnail() const { return *thumbnail_; }
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // What assistive technologies read as the card's value besides its title; none when empty.
    void setAccessibleValue(const QString& value);
    const QString& accessibleValue() const { return accessibleValue_; }
    QString title() const;
    QString subtitle() const;
    // A small symbol button at the top-right corner; emits `trailingActionTriggered`.
    QToolButton* addTrailingAction(const std::string& symbol, const QString& label);
    // The surface's rectangle as drawn now (lifted and grown while hovered).
    QRectF surfaceRect() const;
    qreal hoverProgress() const;
    qreal pressProgress() const;
    // The preview's frame (clipped) and its picture as laid out now, in card coordinates.
    QRect previewFrame() const;
    QRect previewPicture() const;
    // A small element at the trailing end of the text rows (a download accessory); taken over.
    void setAccessory(QWidget* accessory);
    // A bar along the card's bottom edge (a download's progress); taken over.
    void setBottomBar(QWidget* bar);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void trailingActionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutContent();

    QString accessibleValue_;

    QWidget* previewClip_;
    DashboardThumbnailView* thumbnail_;
    QLabel* title_;
    QLabel* subtitle_;
    QToolButton* trailing_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    bool hovered_ = false;
    QString trailingLabel_;
    std::string trailingSymbol_;
    DashboardAnimatedValue* hover_;
    DashboardAnimatedValue* press_;
};

}  // namespace mirel::dashboard

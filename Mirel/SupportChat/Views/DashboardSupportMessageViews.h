#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;
class QVariantAnimation;

namespace mirel::supportchat {

struct SupportMessage;
struct DashboardSupportOutboundMessage;

// The bubble of one message, laid out once for a width and painted any number of times: the
// delivered message's image preview or attachment summaries and its text, or an outgoing
// message's image and text. Content is stacked 9 apart inside 16/12 insets on a rounded
// rectangle of radius 15; images fit within 260 × 180.
class DashboardSupportBubbleLayout {
public:
    enum class Style { user, support, outboundSending, outboundFailed };

    static DashboardSupportBubbleLayout delivered(const SupportMessage& message,
                                                  const std::optional<QImage>& imagePreview,
                                                  qreal maximumWidth);
    static DashboardSupportBubbleLayout outbound(const DashboardSupportOutboundMessage& message,
                                                 qreal maximumWidth);

    QSizeF size() const { return size_; }
    // The bubble's text (empty when it shows none), for copying.
    const QString& text() const { return text_; }
    // Where the text lies, relative to the bubble's top left (empty without text).
    QRectF textRect() const;
    // The text position nearest to a point relative to the bubble's top left.
    int textPositionAt(QPointF point) const;
    // What assistive technology reads for each attachment summary (its name and size) and where
    // the summary lies, relative to the bubble's top left.
    std::vector<std::pair<QString, QRectF>> attachmentSummaries() const;
    // `selection`: the characters [first, last) of the text drawn selected.
    void paint(QPainter& painter, QPointF origin,
               std::optional<std::pair<int, int>> selection = std::nullopt) const;

private:
    struct Summary {
        QString name;
        QString size;
        bool isScreenshot = false;
    };
    void layOut(qreal maximumWidth);

    Style style_ = Style::support;
    QString text_;
    bool textIsNotice_ = false;
    std::optional<QImage> image_;
    QSizeF imageSize_;
    std::vector<Summary> summaries_;
    std::vector<QRectF> summaryRects_;
    std::shared_ptr<QTextLayout> textLayout_;
    QSizeF textSize_;
    // The text's top left, relative to the bubble's.
    QPointF textOrigin_;
    QSizeF size_;
};

// The placeholder of the conversation while its history loads: four pulsing skeleton rows and a
// caption with a spinner.
class DashboardSupportLoadingView final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardSupportLoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* pulse_;
    qreal opacity_ = 0.42;
};

// Byte counts in the file style ("12 KB").
QString formattedByteCount(std::int64_t bytes);

// The turn of every support spinner now, in degrees clockwise: one turn every 1.5 s, taken from
// the clock so that spinners drawn by different views turn in step.
qreal supportSpinnerAngle();

}  // namespace mirel::supportchat

#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace mirel::supportchat {

class DashboardSupportModel;
class DashboardSupportBubbleLayout;

// The scrolling message list of the support page, oldest first: "Load Earlier Messages" while
// the service holds older ones, a centred notice per system message, the user's messages on the
// right and staff messages on the left with the team's avatar, each with a date line revealed on
// hover, and the user's outgoing messages with their sending or failed state and Retry. Rows are
// laid out once per change of the model's timeline or of the width and only the visible ones are
// painted, so long conversations scroll smoothly. It jumps to the newest row whenever the last
// row changes. Main thread only.
class DashboardSupportTimelineView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DashboardSupportTimelineView(DashboardSupportModel& model, QWidget* parent = nullptr);
    ~DashboardSupportTimelineView() override;

    std::optional<std::int64_t> hoveredMessageID() const { return hoveredMessageID_; }
    // Row geometry in viewport coordinates (tests and accessibility): the item's row, the
    // load-earlier control, an outgoing message's Retry button.
    std::vector<std::string> rowIDs() const;
    QRect rowRect(const std::string& itemID) const;
    std::optional<QRect> loadEarlierRect() const;
    std::optional<QRect> retryRect(const std::string& outboundID) const;
    // The text of a delivered or outgoing row's metadata or status line as drawn.
    QString metadataText(const std::string& itemID) const;
    // A bubble's text is selected by dragging over it (one bubble at a time) and copied with the
    // Copy shortcut or the context menu: what is selected now, empty when nothing is.
    QString selectedText() const;
    // The bubble of a row in viewport coordinates, and its text's rectangle there (tests).
    QRect bubbleRect(const std::string& itemID) const;
    QRect bubbleTextRect(const std::string& itemID) const;

    // What assistive technology reads of each row, in order, with viewport rectangles: a
    // message's text (or its notice or status line) and its attachment summaries.
    struct AccessibleItem {
        std::string itemID;
        QString name;
        QRect rect;
        std::vector<std::pair<QString, QRect>> attachments;
    };
    std::vector<AccessibleItem> accessibleItems() const;
    static constexpr char kViewportObjectName[] = "dashboard.support.timeline.viewport";

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row;
    void modelChanged();
    void rebuild();
    void layOutRows(int width);
    void updateScrollRange();
    void scrollToLatest();
    int rowAt(int contentY) const;
    void setHovered(std::optional<std::int64_t> id);
    void paintRow(QPainter& painter, const Row& row, int top) const;
    const Row* findRow(const std::string& itemID) const;
    // The text position of a row's bubble under a viewport point.
    int textPositionAt(const Row& row, QPoint point) const;
    // The selected characters of a row's bubble text, when it holds the selection.
    std::optional<std::pair<int, int>> selectionRange(const Row& row) const;

    // Bubble layouts by row, reused while the row's content and width stay the same, so that a
    // new message or another page lays out only the rows it adds.
    struct CachedBubble {
        int availableWidth = 0;
        std::size_t contentKey = 0;
        std::shared_ptr<DashboardSupportBubbleLayout> layout;
    };

    DashboardSupportModel& model_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, CachedBubble> bubbles_;
    std::uint64_t builtRevision_ = ~std::uint64_t(0);
    bool builtHasMore_ = false;
    bool builtLoadingOlder_ = false;
    bool builtSending_ = false;
    int builtWidth_ = -1;
    int contentHeight_ = 0;
    std::string lastItemID_;
    std::optional<std::int64_t> hoveredMessageID_;
    QVariantAnimation* hoverFade_;
    QTimer* spinnerFrames_;
    qreal hoverProgress_ = 0;
    struct TextSelection {
        std::string itemID;
        int anchor = 0;
        int position = 0;
    };
    std::optional<TextSelection> selection_;
    bool isSelecting_ = false;
};

}  // namespace mirel::supportchat

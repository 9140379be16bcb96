#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirel::conversation {

// A read-only box of wrapped plain text, as tall as its text up to `kMostRows` rows; longer text
// scrolls inside. The text is broken into rows once per width, on a worker thread when it is long,
// and only the rows in sight are shaped and drawn, so a text of 128 KiB never holds the window
// thread. Optionally ends with a mark of its own, in italics, on a line of its own. The keyboard
// reaches it (Tab in, arrows and Page keys scroll, Tab on); text is selected with the mouse or
// Ctrl+A and copied with Ctrl+C; assistive technologies read its text through it.
class WorkspaceConversationTextBox final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMostRows = 8;
    // Texts up to this many UTF-16 units are broken into rows on the window thread at once.
    static constexpr qsizetype kLongestInlineText = 8192;
    static constexpr int kMargin = 4;

    WorkspaceConversationTextBox(QString text, const QFont& font, std::optional<QString> endMark,
                                 const QFont& markFont, QWidget* parent = nullptr);
    ~WorkspaceConversationTextBox() override;

    // The text and, after a line feed, the end mark.
    const QString& toPlainText() const { return plain_; }
    const QFont& markFont() const { return markFont_; }
    bool hasEndMark() const { return hasEndMark_; }
    // Whether the rows of the current width are in.
    bool isLaidOut() const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The rows' texts, in order, as they are drawn.
    QStringList rowTexts() const;
    // How many times the whole text was broken into rows.
    int wholeLayoutCount() const { return layouts_; }
    QString selectedText() const;
    void selectAll();

Q_SIGNALS:
    void laidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public:
    // One row: a piece of one paragraph (the end mark is the last paragraph).
    struct Row {
        int paragraph = 0;
        int start = 0;
        int length = 0;
        int top = 0;
        int height = 0;
    };

private:
    friend class WorkspaceConversationTextBoxAccessible;
    int layoutWidth() const;
    void requestLayout();
    void startLayout();
    void applyRows(std::vector<Row> rows, int width);
    void fitHeight();
    void updateScrollRange();
    const QTextLayout& rowLayout(int index) const;
    int rowAt(int y) const;
    // The row holding the character at `offset` of the text (a line feed belongs to the row it
    // ends), or -1 before the rows are in; where that row starts in the text.
    int rowOfOffset(int offset) const;
    int rowStartOffset(int index) const;
    int offsetAt(const QPoint& point) const;

    QString plain_;
    std::vector<QString> paragraphs_;
    std::vector<int> paragraphStarts_;
    // Each paragraph's direction, by its first strong character; its rows keep it.
    std::vector<bool> paragraphRightToLeft_;
    QFont font_;
    QFont markFont_;
    bool hasEndMark_ = false;
    std::vector<Row> rows_;
    int laidOutWidth_ = -1;
    int requestedWidth_ = -1;
    bool layoutScheduled_ = false;
    int layouts_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
    mutable std::map<int, std::unique_ptr<QTextLayout>> shaped_;
    int anchor_ = 0;
    int position_ = 0;
    bool selecting_ = false;
};

}  // namespace mirel::conversation

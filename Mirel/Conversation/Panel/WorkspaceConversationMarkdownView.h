#pragma once

#include <QTextBrowser>
#include <utility>
#include <vector>

namespace mirel::conversation {

struct MarkdownBlock;
class MarkdownDocumentLayout;

// An assistant message: its Markdown parsed into blocks and laid out one under another in one
// read-only document (so a selection may span blocks), styled per block kind from the shared
// palette. Links open in the desktop's handler only for http, https and mailto. The view is as
// tall as its text at the width it is given.
//
// Each Markdown block is one text block of the document, written directly with its formats (no
// rich-text parsing). A new source keeps the blocks it shares with the previous one from the start
// and rewrites only the rest, so a streamed answer that grows at its end re-lays out only its last
// block. Code blocks keep their lines unbroken and scroll sideways on their own. Long messages
// are shaped lazily (see MarkdownDocumentLayout): what is drawn is measured
// first and the rest of the height is refined on later event-loop turns.
//
// The document is laid out at the viewport's width only (set when the view is resized); a
// height asked for at another width is answered from the height the text last had there or
// from an estimate, kept until the text changes, so layouts that ask at several widths never
// make the document lay itself out again.
class WorkspaceConversationMarkdownView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit WorkspaceConversationMarkdownView(bool allowsTextSelection, QWidget* parent = nullptr);
    ~WorkspaceConversationMarkdownView() override;

    void setSource(const QString& markdown);
    const QString& markdown() const { return markdown_; }
    // How many leading blocks the last setSource kept as they were.
    std::size_t keptBlockCount() const { return keptBlocks_; }
    // Whether blocks out of sight are still estimated (they are measured on later event-loop
    // turns, and the height follows).
    bool isMeasuring() const;
    // While held, new text does not change the view's height (nor ask its parent's layout for
    // room); releasing the hold fits the height to the text. The transcript scrolls first and
    // grows the view after, so the scroll shifts pixels instead of repainting.
    void setHeightHeld(bool held);
    // The height the text asks for at the width it is laid out at (the current height when the
    // text is not laid out at the view's width yet).
    int fittingHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // How far the document's block with that number (a code block) is scrolled sideways.
    qreal codeBlockOffset(int blockNumber) const;

    // The document's layout (its counters show what laying out costs).
    const MarkdownDocumentLayout& documentLayout() const { return *layout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A code block wider than the view scrolls sideways inside its box: a sideways wheel or
    // swipe over it, or a vertical one with Shift held. Other wheel turns go to the transcript.
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeight();
    int textWidthFor(int width) const;
    bool isLaidOutAtViewWidth() const;
    int laidOutHeight() const;
    void rememberHeight(int width, int height) const;
    void forgetHeights();

    QString markdown_;
    std::vector<MarkdownBlock> blocks_;
    std::size_t keptBlocks_ = 0;
    bool heightHeld_ = false;
    MarkdownDocumentLayout* layout_;
    // Heights at widths other than the laid-out one (view width, height), for the current text.
    mutable std::vector<std::pair<int, int>> heights_;
};

}  // namespace mirel::conversation

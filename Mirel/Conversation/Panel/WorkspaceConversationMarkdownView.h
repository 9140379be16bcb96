#pragma once

#include <QTextBrowser>

namespace mirel::conversation {

struct MarkdownBlock;

// An assistant message: its Markdown parsed into blocks and laid out one under another in one
// read-only document (so a selection may span blocks), styled per block kind from the shared
// palette. Links open in the desktop's handler only for http, https and mailto. The view is as
// tall as its text at the width it is given.
class WorkspaceConversationMarkdownView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit WorkspaceConversationMarkdownView(bool allowsTextSelection, QWidget* parent = nullptr);

    void setSource(const QString& markdown);
    const QString& markdown() const { return markdown_; }

    // The document's HTML for a block list (exposed for tests and benchmarks).
    static QString html(const std::vector<MarkdownBlock>& blocks);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString markdown_;
};

}  // namespace mirel::conversation

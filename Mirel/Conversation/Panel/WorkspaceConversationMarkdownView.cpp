#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTextDocument>

#include "Mirel/Conversation/Panel/MarkdownBlockParser.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

namespace {

QString css(const QColor& color, qreal alpha = 1) {
    QColor c = color;
    c.setAlphaF(c.alphaF() * alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

// Opaque: Qt's rich text draws table and block backgrounds without blending.
QString cssOver(const QColor& color, qreal alpha, const QColor& base) {
    const qreal a = color.alphaF() * alpha;
    const QColor mixed = QColor::fromRgbF(color.redF() * a + base.redF() * (1 - a),
                                          color.greenF() * a + base.greenF() * (1 - a),
                                          color.blueF() * a + base.blueF() * (1 - a));
    return mixed.name();
}

}  // namespace

WorkspaceConversationMarkdownView::WorkspaceConversationMarkdownView(bool allowsTextSelection,
                                                                     QWidget* parent)
    : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextInteractionFlags(allowsTextSelection
                                ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                      Qt::LinksAccessibleByMouse
                                : Qt::LinksAccessibleByMouse);
    setFont(widgets::Typography::conversationMessage());
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }")
                      .arg(widgets::Palette::textPrimary().name()));
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (MarkdownBlockParser::isOpenableLink(url.toString())) {
            QDesktopServices::openUrl(url);
        }
    });
}

QString WorkspaceConversationMarkdownView::html(const std::vector<MarkdownBlock>& blocks) {
    using Kind = MarkdownBlock::Kind;
    const QString secondary = css(widgets::Palette::textSecondary());
    const QString accent = css(widgets::Palette::workspaceAccentEmphasis());
    const QColor panel = widgets::Palette::panel();
    QString out;
    out.reserve(static_cast<int>(blocks.size()) * 96);
    out += QStringLiteral(
               "<html><head><style>a { color: %1; text-decoration: none; } "
               "code { font-family: monospace; } p { margin: 0; }</style></head><body>")
               .arg(accent);
    bool first = true;
    for (const auto& block : blocks) {
        const QString top = first ? QStringLiteral("0") : QStringLiteral("8");
        first = false;
        switch (block.kind) {
            case Kind::paragraph:
                out += QStringLiteral("<p style=\"margin-top:%1px; line-height:120%;\">%2</p>")
                           .arg(top, block.html);
                break;
            case Kind::heading:
                out +=
                    QStringLiteral("<p style=\"margin-top:%1px; font-weight:600;\">%2</p>")
                        .arg(block.level <= 2 && top != QStringLiteral("0") ? QStringLiteral("12")
                                                                            : top,
                             block.html);
                break;
            case Kind::unorderedListItem:
            case Kind::orderedListItem: {
                // A hanging indent: the marker in the first 20 points, the text after it.
                const int indent = std::min(block.depth, 4) * 14 + 20;
                const QString marker = block.kind == Kind::unorderedListItem
                                           ? QStringLiteral("•")
                                           : QString::number(block.number) + QStringLiteral(".");
                out += QStringLiteral(
                           "<p style=\"margin-top:%1px; margin-left:%2px; "
                           "text-indent:-20px;\"><span style=\"color:%3;\">%4</span>"
                           "&nbsp;&nbsp;%5</p>")
                           .arg(top)
                           .arg(indent)
                           .arg(secondary, marker, block.html);
                break;
            }
            case Kind::quote:
                out += QStringLiteral(
                           "<p style=\"margin-top:%1px; margin-left:10px; color:%2;\">"
                           "<span style=\"color:%3;\">▎</span>%4</p>")
                           .arg(top, secondary,
                                cssOver(widgets::Palette::workspaceAccentEmphasis(), 0.72, panel),
                                block.html);
                break;
            case Kind::code:
                out += QStringLiteral(
                           "<pre style=\"margin-top:%1px; background-color:%2; "
                           "font-family:monospace; font-size:12.5px;\">%3</pre>")
                           .arg(top, cssOver(widgets::Palette::control(), 0.72, panel), block.html);
                break;
            case Kind::divider:
                out += QStringLiteral("<hr style=\"margin-top:%1px;\"/>").arg(top);
                break;
        }
    }
    out += QStringLiteral("</body></html>");
    return out;
}

void WorkspaceConversationMarkdownView::setSource(const QString& markdown) {
    if (markdown == markdown_) {
        return;
    }
    markdown_ = markdown;
    const QByteArray utf8 = markdown.toUtf8();
    setHtml(html(MarkdownBlockParser::parse(std::string_view(utf8.constData(), utf8.size()))));
    updateGeometry();
}

int WorkspaceConversationMarkdownView::heightForWidth(int width) const {
    QTextDocument* doc = document();
    if (doc->textWidth() != width) {
        doc->setTextWidth(width);
    }
    return static_cast<int>(std::ceil(doc->size().height())) + 2;
}

QSize WorkspaceConversationMarkdownView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 280;
    return {width, heightForWidth(width)};
}

QSize WorkspaceConversationMarkdownView::minimumSizeHint() const {
    return {40, heightForWidth(std::max(40, width()))};
}

void WorkspaceConversationMarkdownView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int wanted = heightForWidth(viewport()->width());
    if (height() != wanted) {
        setFixedHeight(wanted);
    }
}

}  // namespace mirel::conversation

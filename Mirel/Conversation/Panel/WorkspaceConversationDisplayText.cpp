#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::conversation {

namespace {

bool reordersText(char16_t unit) {
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

}  // namespace

QString visibleTextControls(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !reordersText(text[first].unicode())) {
        ++first;
    }
    if (first == text.size()) {
        return text;
    }
    QString shown = text.left(first);
    shown.reserve(text.size() + 16);
    for (qsizetype index = first; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (reordersText(unit)) {
            shown += QStringLiteral("[U+%1]").arg(
                QString::number(static_cast<unsigned>(unit), 16).toUpper());
        } else {
            shown += text[index];
        }
    }
    return shown;
}

QString closedCutAnswer(const QString& markdown) {
    const qsizetype lineStart = markdown.lastIndexOf(QChar(u'\n')) + 1;
    // Inside a fence the brackets are code.
    int fences = 0;
    for (const QStringView line : QStringView(markdown).left(lineStart).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~")) {
            ++fences;
        }
    }
    if (fences % 2 != 0) {
        return markdown;
    }
    QString line = markdown.mid(lineStart);
    // The last opening bracket whose link is not complete.
    const qsizetype open = line.lastIndexOf(QChar(u'['));
    if (open >= 0) {
        const qsizetype close = line.indexOf(QStringLiteral("]("), open);
        const bool textOpen = close < 0 && line.indexOf(QChar(u']'), open) < 0;
        const bool addressOpen = close >= 0 && line.indexOf(QChar(u')'), close) < 0;
        if (textOpen || addressOpen) {
            const qsizetype textEnd = textOpen ? line.size() : close;
            const qsizetype start = open > 0 && line[open - 1] == u'!' ? open - 1 : open;
            line = line.left(start) + line.mid(open + 1, textEnd - open - 1);
        }
    }
    if (line.count(QChar(u'`')) % 2 != 0) {
        line.remove(line.lastIndexOf(QChar(u'`')), 1);
    }
    return markdown.left(lineStart) + line;
}

bool isCutAnswer(std::string_view text) {
    constexpr std::size_t limit = agent::ProjectConversationBounds::kMaximumMessageCharacters;
    // Fewer bytes than the limit means fewer characters too.
    return text.size() >= limit && support::graphemeClusterCount(text) == limit;
}

}  // namespace mirel::conversation

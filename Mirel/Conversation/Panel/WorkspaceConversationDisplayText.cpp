#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Support/UnicodeText.h"

#include <algorithm>

namespace mirel::conversation {

namespace {

// Characters that draw as nothing, or as something they are not, in any text the agent sends: the
// controls that reorder text, the format characters (U+200B, U+200F, U+061C, U+FEFF …), line and
// paragraph separators, controls other than the line feed and the tab, and the fillers that draw
// blank. The joiners and variation selectors that build emoji are left to draw.
bool hidesInText(char32_t code) {
    if (code == U'\n' || code == U'\t') {
        return false;
    }
    if (code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F)) {
        return false;  // emoji sequences
    }
    switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_NotAssigned:
        case QChar::Other_PrivateUse:
        case QChar::Other_Surrogate:
            return true;
        default:
            break;
    }
    return code == 0x034F || code == 0x115F || code == 0x1160 || code == 0x17B4 || code == 0x17B5 ||
           code == 0x3164 || code == 0xFFA0 || code == 0x2800 ||
           (code >= 0xE0100 && code <= 0xE01EF);
}

// What will run must read as it will run: everything `hidesInText` names, every joiner and
// variation selector, the tab, and every space but the plain one.
bool hidesInCommand(char32_t code) {
    if (code == U'\n') {
        return false;
    }
    if (code == U'\t' || code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F)) {
        return true;
    }
    if (QChar::category(code) == QChar::Separator_Space) {
        return code != U' ';
    }
    return hidesInText(code);
}

QString codeToken(char32_t code) {
    return QStringLiteral("[U+%1]").arg(
        QString::number(static_cast<unsigned>(code), 16).toUpper().rightJustified(4, u'0'));
}

QString shownWith(const QString& text, bool (*hides)(char32_t)) {
    QString shown;
    shown.reserve(text.size() + 16);
    for (const char32_t code : text.toUcs4()) {
        if (hides(code)) {
            shown += codeToken(code);
        } else {
            shown += QString::fromUcs4(&code, 1);
        }
    }
    return shown;
}

}  // namespace

QString visibleTextControls(const QString& text) {
    bool plain = true;
    for (const QChar unit : text) {
        // Only these units can start a character that hides: the rest is shown as it is.
        const char16_t code = unit.unicode();
        plain = plain && (code >= 0x20 || code == u'\n' || code == u'\t') &&
                !(code >= 0x7F && code <= 0x9F) && code != 0xAD && !unit.isSurrogate() &&
                !(code >= 0x0600 && code <= 0x206F) && code < 0xFE00 && code != 0x034F &&
                code != 0x115F && code != 0x1160 && code != 0x180E && code != 0x2800 &&
                code != 0x3164 && !(code >= 0xE000 && code <= 0xF8FF) && code != 0x17B4 &&
                code != 0x17B5;
    }
    return plain ? text : shownWith(text, hidesInText);
}

QString visibleCommandText(const QString& command, const QString& emptyLinesPattern,
                           const QString& blankLinesPattern, const QString& spacesPattern) {
    constexpr int kLongestSpaceRun = 16;
    const QStringList lines = command.split(u'\n');
    // A line that draws as nothing: empty, or plain spaces only.
    const auto blank = [](const QString& line) {
        return std::all_of(line.begin(), line.end(), [](QChar unit) { return unit == u' '; });
    };
    QStringList shown;
    for (qsizetype index = 0; index < lines.size();) {
        if (blank(lines[index])) {
            qsizetype end = index;
            bool empty = true;
            while (end < lines.size() && blank(lines[end])) {
                empty = empty && lines[end].isEmpty();
                ++end;
            }
            // One blank line stays as it is; a run of them is one line with its count, so no
            // filler of empty or space-only lines pushes what follows out of sight.
            if (end - index >= 2) {
                shown << (empty ? emptyLinesPattern : blankLinesPattern).arg(end - index);
                index = end;
                continue;
            }
        }
        QString line;
        const QString& source = lines[index];
        for (qsizetype at = 0; at < source.size();) {
            qsizetype run = at;
            while (run < source.size() && source[run] == u' ') {
                ++run;
            }
            if (run - at >= kLongestSpaceRun) {
                line += spacesPattern.arg(run - at);
                at = run;
            } else if (run > at) {
                line += source.mid(at, run - at);
                at = run;
            } else {
                qsizetype next = at;
                while (next < source.size() && source[next] != u' ') {
                    ++next;
                }
                line += shownWith(source.mid(at, next - at), hidesInCommand);
                at = next;
            }
        }
        shown << line;
        ++index;
    }
    return shown.join(u'\n');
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

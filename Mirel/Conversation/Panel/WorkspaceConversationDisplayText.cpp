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

bool isCutAnswer(std::string_view text) {
    constexpr std::size_t limit = agent::ProjectConversationBounds::kMaximumMessageCharacters;
    // Fewer bytes than the limit means fewer characters too.
    return text.size() >= limit && support::graphemeClusterCount(text) == limit;
}

}  // namespace mirel::conversation

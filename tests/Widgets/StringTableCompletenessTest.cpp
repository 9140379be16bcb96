#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "Mirel/Widgets/StringTables.h"

namespace mirel::widgets {
namespace {

// The placeholders a text fills in, so that both languages of a key ask for the same values.
QSet<QString> placeholdersOf(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral(R"((?<!\{)\{([A-Za-z0-9_]+)\})"));
    QSet<QString> names;
    for (const auto& match : placeholder.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

TEST(StringTableCompletenessTest, EmbeddedTablesHaveNoProblems) {
    const StringTables tables = StringTables::loadEmbedded();
    EXPECT_TRUE(tables.problems().isEmpty()) << tables.problems().join(u'\n').toStdString();
    EXPECT_FALSE(tables.table(InterfaceLanguage::english).empty());
}

TEST(StringTableCompletenessTest, BothLanguagesHaveTheSameKeysAndPlaceholders) {
    const StringTables tables = StringTables::loadEmbedded();
    const auto& english = tables.table(InterfaceLanguage::english);
    const auto& chinese = tables.table(InterfaceLanguage::simplifiedChinese);
    for (const auto& [key, text] : english) {
        const auto found = chinese.find(key);
        if (found == chinese.end()) {
            ADD_FAILURE() << "no Simplified Chinese text for " << key;
            continue;
        }
        EXPECT_EQ(placeholdersOf(text), placeholdersOf(found->second))
            << "the two texts of " << key << " fill in different placeholders";
    }
    for (const auto& [key, text] : chinese)
        EXPECT_TRUE(english.contains(key)) << "no English text for " << key;
}

}  // namespace
}  // namespace mirel::widgets

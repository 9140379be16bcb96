#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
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

// Every failure sentence a record can carry, raised in English with values in it, reads in the
// Chinese interface as its own key's Chinese text with the same values: no pattern of another
// sentence takes it over and leaves English on screen.
TEST(StringTableCompletenessTest, EveryFailureSentenceReadsAsItsChineseText) {
    support::InterfaceLanguage::setCurrentLocaleIdentifier("zh-Hans");
    Localization localization(StringTables::loadEmbedded());
    const auto& english = localization.tables().table(InterfaceLanguage::english);
    const auto& chinese = localization.tables().table(InterfaceLanguage::simplifiedChinese);
    for (const auto& [key, text] : english) {
        if (!key.starts_with("failure.") && !key.starts_with("account.service."))
            continue;
        const auto found = chinese.find(key);
        ASSERT_NE(found, chinese.end()) << key;
        // Each placeholder gets a value of its own: a number, which no text reads as words.
        QStringList names = placeholdersOf(text).values();
        names.sort();
        const auto filled = [&](QString pattern) {
            for (qsizetype i = 0; i < names.size(); ++i)
                pattern.replace(u'{' + names[i] + u'}', QString::number(9001 + i));
            return pattern.replace(QStringLiteral("{{"), QStringLiteral("{"))
                .replace(QStringLiteral("}}"), QStringLiteral("}"));
        };
        EXPECT_EQ(localization.sentence(filled(text).toStdString()), filled(found->second)) << key;
    }
    // Sentences the host and the resource access raise as they are, not from a table lookup.
    EXPECT_EQ(
        localization.sentence("The Codex account check timed out. A network proxy is configured."),
        QStringLiteral("Codex 账户检查超时。已配置网络代理。"));
    EXPECT_EQ(localization.sentence("This resource is currently unavailable."),
              QStringLiteral("此资源暂不可用。"));
    EXPECT_EQ(localization.sentence("Scene operation 2 (addDevice, device \"phone\"): This "
                                    "resource is currently unavailable."),
              QStringLiteral("第 2 项场景操作（addDevice，设备“phone”）：此资源暂不可用。"));
    EXPECT_EQ(localization.sentence("Scene operation 3 (removeDevice): This resource is currently "
                                    "unavailable."),
              QStringLiteral("第 3 项场景操作（removeDevice）：此资源暂不可用。"));
    EXPECT_EQ(
        localization.sentence("Scene operation 1 is not a valid operation (devices[0]: No "
                              "value associated with keys \"id\", \"name\".)."),
        QStringLiteral("第 1 项场景操作无效（devices[0]：键 \"id\", \"name\" 没有对应的值。）。"));
    // A decoder's description inside, its type names read too.
    EXPECT_EQ(
        localization.sentence("Scene operation 1 is not a valid operation (devices[0].id: "
                              "Expected to decode String but found a number instead.)."),
        QStringLiteral("第 1 项场景操作无效（devices[0].id：应解码为字符串，但实际为数字。）。"));
    EXPECT_EQ(localization.sentence("Codex sent a message larger than 4000 bytes, so the answer is "
                                    "incomplete."),
              QStringLiteral("Codex 发送的消息超过了 4000 字节，因此回答不完整。"));
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
}

}  // namespace
}  // namespace mirel::widgets

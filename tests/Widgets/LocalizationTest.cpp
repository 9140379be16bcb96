/*
 * Builds string tables from small inline JSON files, most of them an English and a Chinese one
 * sharing keys, and checks what reaches the screen from them. A Localization takes such tables,
 * looks texts up by key in its current language, and can also find the key behind a finished
 * sentence and answer with the other language's wording. Placeholder filling and table parsing are
 * tested on their own further down, without a Localization. Switching the language also writes the
 * process-wide locale identifier, and one test uses the shared instance, so tests put English back
 * for whatever runs next in the same process.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>
#include <QSignalSpy>
#include <memory>

#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// Starts and ends each test with the process-wide locale identifier at "en", because setLanguage()
// changes it as a side effect and a test may end in Chinese. This covers the identifier only: a
// test that switches Localization::shared() has to switch it back itself.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    }
    void TearDown() override { support::InterfaceLanguage::setCurrentLocaleIdentifier("en"); }

    // The two files differ on purpose: "sample.englishOnly" has no Chinese entry, which is what
    // makes the fallback to English observable. Adding it to the second file would leave that step
    // untested.
    static StringTables sampleTables() {
        StringTables tables;
        tables.addFile(InterfaceLanguage::english, "en/Sample.json", R"({
            "sample.greeting": "Hello",
            "sample.englishOnly": "Only in English",
            "sample.open": "Open “{name}” with {count} devices"
        })");
        tables.addFile(InterfaceLanguage::simplifiedChinese, "zh-Hans/Sample.json", R"({
            "sample.greeting": "你好",
            "sample.open": "打开“{name}”，共 {count} 台设备"
        })");
        return tables;
    }
};

TEST_F(LocalizationTest, LooksUpTheCurrentLanguageThenEnglishThenTheKey) {
    Localization localization(sampleTables());
    EXPECT_EQ(localization.text("sample.greeting"), QStringLiteral("Hello"));

    // From here each step of the fallback shows: the greeting is found in Chinese,
    // "sample.englishOnly" only in English, and "sample.missing" in neither, so the key itself
    // comes back instead of an empty text.
    localization.setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(localization.text("sample.greeting"), QStringLiteral("你好"));
    EXPECT_EQ(localization.text("sample.englishOnly"), QStringLiteral("Only in English"));
    EXPECT_EQ(localization.text("sample.missing"), QStringLiteral("sample.missing"));
    // Arguments may be texts or numbers; the integer 3 is written into the sentence as "3".
    EXPECT_EQ(localization.text("sample.open", {{"name", "Demo"}, {"count", 3}}),
              QStringLiteral("打开“Demo”，共 3 台设备"));
}

TEST_F(LocalizationTest, SwitchingLanguageIsLiveAndSignalledOnlyOnChange) {
    Localization localization(sampleTables());
    // The spy has to be attached before the first switch, since it counts only signals emitted
    // after its construction.
    QSignalSpy changes(&localization, &Localization::languageChanged);

    localization.setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(localization.language(), InterfaceLanguage::simplifiedChinese);
    // The switch reaches beyond this object: code that reads the process-wide identifier sees the
    // new language too.
    EXPECT_EQ(support::InterfaceLanguage::currentLocaleIdentifier(), "zh-Hans");

    // Choosing the language already in use emits nothing, so the count stays at 1 and listeners do
    // no needless refresh.
    localization.setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(changes.count(), 1);

    localization.setLanguage(InterfaceLanguage::english);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(support::InterfaceLanguage::currentLocaleIdentifier(), "en");
}

TEST_F(LocalizationTest, TrackedViewsRefreshUntilTheyAreGone) {
    Localization localization(sampleTables());
    auto view = std::make_unique<QObject>();
    QStringList seen;
    // track() runs the callback once straight away, which is why "Hello" is already in the list
    // before any switch. The view object serves only as the lifetime the callback is tied to.
    localization.track(view.get(), [&] { seen << localization.text("sample.greeting"); });
    EXPECT_EQ(seen, QStringList{QStringLiteral("Hello")});

    localization.setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Hello"), QStringLiteral("你好")}));

    // Destroying the view ends the tracking without an explicit call. The switch that follows is a
    // real change, Chinese to English, so a callback still registered would add a third entry.
    view.reset();
    localization.setLanguage(InterfaceLanguage::english);
    EXPECT_EQ(seen.size(), 2);
}

// The shared instance outlives this test, so the language is set explicitly before reading and
// returned to English at the end. The free functions localized() and localizedSentence() follow
// the language set on it.
TEST_F(LocalizationTest, SharedInstanceReadsTheEmbeddedTables) {
    Localization& shared = Localization::shared();
    shared.setLanguage(InterfaceLanguage::english);
    EXPECT_EQ(localized("common.cancel"), QStringLiteral("Cancel"));
    // A Chinese failure sentence of the settings store, shown in English.
    EXPECT_EQ(localizedSentence("Mirel 无法访问本机设置。"),
              QStringLiteral("Mirel can't reach the settings on this computer."));
    shared.setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(localized("common.cancel"), QStringLiteral("取消"));
    EXPECT_EQ(localizedSentence("The project name must contain 1 to 120 visible characters."),
              QStringLiteral("项目名称须包含 1 到 120 个可见字符。"));
    shared.setLanguage(InterfaceLanguage::english);
}

// A failure keeps the sentence it was raised with, English or Chinese; it reads in the language
// on screen, and a sentence the tables do not hold (one with a value in it) stays as it is.
TEST_F(LocalizationTest, FailureSentencesReadInTheLanguageOnScreen) {
    StringTables tables = sampleTables();
    tables.addFile(InterfaceLanguage::english, "en/Failures.json", R"({
        "failure.sample.name": "The project name must not be empty.",
        "failure.sample.settings": "The settings can't be reached."
    })");
    tables.addFile(InterfaceLanguage::simplifiedChinese, "zh-Hans/Failures.json", R"({
        "failure.sample.name": "项目名称不能为空。",
        "failure.sample.settings": "无法访问设置。"
    })");
    Localization localization(std::move(tables));
    // No language has been set yet, so this reads in the initial English. The Chinese sentence is
    // matched to "failure.sample.settings" by its wording, and that key's English text is
    // returned; a sentence already in the current language, like the next one, comes back
    // unchanged.
    EXPECT_EQ(localization.sentence("无法访问设置。"),
              QStringLiteral("The settings can't be reached."));
    EXPECT_EQ(localization.sentence("Hello"), QStringLiteral("Hello"));
    localization.setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(localization.sentence("The project name must not be empty."),
              QStringLiteral("项目名称不能为空。"));
    EXPECT_EQ(localization.sentence("无法访问设置。"), QStringLiteral("无法访问设置。"));
    EXPECT_EQ(localization.sentence("Disk /tmp/x is full."),
              QStringLiteral("Disk /tmp/x is full."));
}

// Failure messages with values in them, or made of known parts, read in the language on screen;
// what nothing matches stays as it is.
TEST_F(LocalizationTest, FailureMessagesWithValuesReadInTheLanguageOnScreen) {
    // Some entries overlap deliberately. "Can't open “a.mov” in “Clips”." also fits the shorter
    // "open" pattern, with the name running from a.mov to Clips, so "openIn" must win for having
    // more fixed text. Doubled braces in a pattern stand for single literal ones in the message.
    StringTables tables;
    tables.addFile(InterfaceLanguage::english, "en/Failures.json", R"({
        "failure.sample.missing": "The requested device is not installed.",
        "failure.sample.retry": "Try again.",
        "failure.sample.open": "Can't open “{name}”.",
        "failure.sample.openIn": "Can't open “{name}” in “{folder}”.",
        "failure.sample.size": "“{name}” is {size} MB, larger than {limit} MB.",
        "failure.sample.operation": "Scene operation {index} ({operation}): {sentence}",
        "failure.sample.braces": "Literal {{braces}} around {value}."
    })");
    tables.addFile(InterfaceLanguage::simplifiedChinese, "zh-Hans/Failures.json", R"({
        "failure.sample.missing": "此版本未安装所需设备。",
        "failure.sample.retry": "请重试。",
        "failure.sample.open": "无法打开“{name}”。",
        "failure.sample.openIn": "无法打开“{folder}”中的“{name}”。",
        "failure.sample.size": "“{name}”为 {size} MB，超过 {limit} MB。",
        "failure.sample.operation": "场景操作 {index}（{operation}）：{sentence}",
        "failure.sample.braces": "字面 {{braces}} 包围 {value}。"
    })");
    Localization localization(std::move(tables));
    localization.setLanguage(InterfaceLanguage::simplifiedChinese);
    struct Case {
        const char* message;
        QString chinese;
    };
    // For "Scene operation 2 (addDevice, device "x"): …" the values are index 2, the operation
    // text in brackets, and the rest as the sentence. Only the sentence is looked up again; other
    // values are copied untouched, so “Try again.” used as a file name stays English although it
    // is a known sentence. An empty value does not count as a match, which is why "Can't open “”."
    // is left alone.
    const Case cases[] = {
        {"The requested device is not installed.", QStringLiteral("此版本未安装所需设备。")},
        {"Can't open “a.mov”.", QStringLiteral("无法打开“a.mov”。")},
        // The more specific of two matching patterns, values in the other language's order.
        {"Can't open “a.mov” in “Clips”.", QStringLiteral("无法打开“Clips”中的“a.mov”。")},
        {"“b.png” is 12 MB, larger than 10 MB.", QStringLiteral("“b.png”为 12 MB，超过 10 MB。")},
        // A known prefix and a known sentence, each read.
        {"Scene operation 2 (addDevice, device \"x\"): The requested device is not installed.",
         QStringLiteral("场景操作 2（addDevice, device \"x\"）：此版本未安装所需设备。")},
        // A known prefix before a sentence the tables lack: the sentence stays.
        {"Scene operation 3 (move): Disk full.", QStringLiteral("场景操作 3（move）：Disk full.")},
        // Values with braces or sentence-like text are shown as they are.
        {"Can't open “{name}”.", QStringLiteral("无法打开“{name}”。")},
        {"Literal {braces} around {0}.", QStringLiteral("字面 {braces} 包围 {0}。")},
        {"Can't open “Try again.”.", QStringLiteral("无法打开“Try again.”。")},
        // Several known sentences, read one by one.
        {"The requested device is not installed. Try again.",
         QStringLiteral("此版本未安装所需设备。请重试。")},
        {"Can't open “c”. Try again.", QStringLiteral("无法打开“c”。请重试。")},
        // A problem above its suggestion, each line read, the break kept.
        {"Can't open “c”.\nTry again.", QStringLiteral("无法打开“c”。\n请重试。")},
        {"Try again.\n\nTry again.", QStringLiteral("请重试。\n\n请重试。")},
        // Unknown: the whole message stays, even where one of its sentences is known.
        {"The disk is full. Try again.", QStringLiteral("The disk is full. Try again.")},
        {"The disk is full.\nTry again.", QStringLiteral("The disk is full.\nTry again.")},
        {"Can't open “”.", QStringLiteral("Can't open “”.")},
        {"Can't open", QStringLiteral("Can't open")},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localization.sentence(c.message), c.chinese) << c.message;

    // A Chinese message with values reads in English.
    localization.setLanguage(InterfaceLanguage::english);
    // The same overlap exists in Chinese, and here the folder comes first in the message but last
    // in the result, so values are carried over by name and not by position.
    EXPECT_EQ(localization.sentence("无法打开“Clips”中的“a.mov”。"),
              QStringLiteral("Can't open “a.mov” in “Clips”."));
    EXPECT_EQ(localization.sentence("场景操作 1（add）：此版本未安装所需设备。"),
              QStringLiteral("Scene operation 1 (add): The requested device is not installed."));

    // A long hostile message costs linear time and stays as it is.
    const std::string flood(20000, '(');
    // "Scene operation " is 16 characters long, so an untouched message measures 20016.
    EXPECT_EQ(localization.sentence("Scene operation " + flood).size(), 16 + 20000);
}

TEST(TextFormattingTest, FillsPlaceholdersInOnePass) {
    struct Case {
        const char* pattern;
        QString expected;
    };
    const Case named[] = {
        {"{name} has {count} items", QStringLiteral("Demo has 2 items")},
        {"{count}{count}", QStringLiteral("22")},
        {"{{name}} is literal", QStringLiteral("{name} is literal")},
        {"unknown {other} stays", QStringLiteral("unknown {other} stays")},
        {"not a placeholder: { name } {", QStringLiteral("not a placeholder: { name } {")},
        // A value's own braces are text, never placeholders.
        {"{value}", QStringLiteral("{name}")},
    };
    // All rows share one argument list, so arguments a pattern does not mention are ignored. In
    // the last row {value} becomes the text "{name}"; a second pass over the result would turn
    // that into "Demo".
    for (const Case& c : named) {
        EXPECT_EQ(formatText(QString::fromUtf8(c.pattern),
                             {{"name", "Demo"}, {"count", 2}, {"value", "{name}"}}),
                  c.expected)
            << c.pattern;
    }
    // With a plain list, placeholders are positions counted from 0. Two items fill {0} and {1},
    // and {2} lies past the end, so it stays as written.
    EXPECT_EQ(formatText(QStringLiteral("{1} before {0}; {2} missing"),
                         QStringList{QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("b before a; {2} missing"));
}

TEST(StringTablesTest, ReportsEveryKindOfProblemAndKeepsTheRest) {
    struct Case {
        const char* json;
        const char* problem;  // a fragment of the expected problem
    };
    const Case cases[] = {
        {R"({"a.one": "1", "a.one": "again"})", "already defined in en/Case.json line 1"},
        {"{\n  \"a.one\": \"1\",\n\n  \"a.one\": \"again\"\n}",
         "en/Case.json line 4: \"a.one\" is already defined in en/Case.json line 2"},
        {"{\n  \"a.one\": \"1\",\n  \"a.two\": \"2\",\n}", "line 4: expected a quoted key"},
        {R"({"a.one": 3})", "not a text"},
        {R"({"a.one": "   "})", "empty"},
        {R"({"a..one": "1"})", "malformed key"},
        {R"({"a.one": "1",})", "expected a quoted key"},
        {R"({"a.one": "1"} trailing)", "after the closing"},
        {R"(["a.one"])", "not a JSON object"},
        {R"({"a.one": "\ud800"})", "malformed"},
    };
    for (const Case& c : cases) {
        StringTables tables;
        tables.addFile(InterfaceLanguage::english, "en/Case.json", c.json);
        // Exactly one problem is expected per file, so one mistake must not set off follow-up
        // reports. It is an ASSERT because front() below needs a non-empty list.
        ASSERT_EQ(tables.problems().size(), 1) << c.json;
        EXPECT_TRUE(tables.problems().front().contains(QString::fromUtf8(c.problem)))
            << tables.problems().front().toStdString();
    }

    StringTables tables;
    tables.addFile(InterfaceLanguage::english, "en/A.json", R"({"shared.key": "first"})");
    tables.addFile(InterfaceLanguage::english, "en/B.json",
                   R"({"shared.key": "second", "b.key": "kept \"quoted\" \u00e9"})");
    ASSERT_EQ(tables.problems().size(), 1);
    EXPECT_TRUE(tables.problems().front().contains(QStringLiteral("en/B.json")));
    EXPECT_TRUE(tables.problems().front().contains(QStringLiteral("en/A.json")));
    EXPECT_EQ(tables.table(InterfaceLanguage::english).at("shared.key"), QStringLiteral("first"));
    EXPECT_EQ(tables.table(InterfaceLanguage::english).at("b.key"),
              QStringLiteral("kept \"quoted\" é"));
}

}  // namespace
}  // namespace mirel::widgets

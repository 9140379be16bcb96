#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Widgets/InterfaceLanguage.h"

namespace mirel::widgets {

class StringTables;
struct FailureSentenceIndex;

// One named value put into a text, e.g. {"name", projectName} for "Open “{name}”".
struct TextArgument {
    TextArgument(std::string_view name, QString value) : name(name), value(std::move(value)) {}
    TextArgument(std::string_view name, const char* utf8)
        : name(name), value(QString::fromUtf8(utf8)) {}
    TextArgument(std::string_view name, const std::string& utf8)
        : name(name), value(QString::fromStdString(utf8)) {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) TextArgument(std::string_view name, Number number)
        : name(name), value(QString::number(number)) {}

    std::string_view name;
    QString value;
};

// The interface language and the texts a person reads, looked up by dotted key ("common.cancel")
// in the string tables of Resources/Strings. The language is the process-wide one of Support
// (mirel::support::InterfaceLanguage), so texts read on any thread follow it; it changes live
// through `setLanguage`, after which views re-read their texts on `languageChanged`.
//
// Texts may hold placeholders that the formatted lookups fill in: `{name}` for a named argument,
// `{0}`, `{1}`… for positional ones, `{{` and `}}` for literal braces. A sentence is always one
// table text with placeholders, never pieced together, so that each language orders it freely.
class Localization : public QObject {
    Q_OBJECT

public:
    explicit Localization(StringTables tables, QObject* parent = nullptr);
    ~Localization() override;

    // The application's one instance, built on first use from the embedded tables. Problems of
    // the tables are logged once then (the tests fail on them).
    static Localization& shared();

    InterfaceLanguage language() const;
    // Switches every text: sets Support's locale identifier ("en" / "zh-Hans"), Qt's default
    // locale and Qt's own translations (its dialogs and standard buttons), then emits
    // `languageChanged` if the language changed. Main thread.
    void setLanguage(InterfaceLanguage language);

    // The text of `key` in the current language, else in English, else the key itself (a debug
    // build logs each missing key once). Callable from any thread.
    QString text(std::string_view key) const;
    QString text(std::string_view key, std::initializer_list<TextArgument> arguments) const;
    QString text(std::string_view key, const QStringList& positionalArguments) const;
    bool contains(std::string_view key) const;
    // A failure's fixed sentence (the English or Chinese one a failure record carries as it was
    // raised) in the current language: the tables' "failure.*" keys hold both languages of each
    // such sentence, as do the "account.service.*" keys. A text with placeholders matches a
    // message with values in their places ("Can't open “{name}”." matches "Can't open “a”.")
    // and reads with the same values; a placeholder named "sentence…" holds a failure sentence
    // of its own, read in turn, so a known prefix joined to a known sentence reads part by part,
    // as does a message of several known sentences. The most specific match wins; a message
    // nothing matches (or the service's own words) is returned as it is. Any thread.
    QString sentence(std::string_view fixedSentence) const;

    // Runs `update` now and after every language change until `context` is destroyed: the usual
    // way for a view to set and refresh its texts.
    void track(const QObject* context, std::function<void()> update);

    const StringTables& tables() const { return *tables_; }

Q_SIGNALS:
    void languageChanged();

private:
    QString lookup(std::string_view key) const;
    // `message` in the current language, or nothing when no failure text matches it.
    std::optional<QString> readSentence(const QString& message, int depth) const;

    std::unique_ptr<StringTables> tables_;
    // Each failure sentence, in either language, to its key.
    std::unique_ptr<FailureSentenceIndex> sentences_;
};

// Fills the placeholders of `pattern` in one pass (a value's own braces are never expanded).
// A placeholder with no argument stays as written.
QString formatText(const QString& pattern, std::initializer_list<TextArgument> arguments);
QString formatText(const QString& pattern, const QStringList& positionalArguments);

// Shorthands for Localization::shared().text(...).
QString localized(std::string_view key);
QString localized(std::string_view key, std::initializer_list<TextArgument> arguments);
QString localized(std::string_view key, const QStringList& positionalArguments);
// Shorthand for Localization::shared().sentence(...).
QString localizedSentence(std::string_view fixedSentence);

}  // namespace mirel::widgets

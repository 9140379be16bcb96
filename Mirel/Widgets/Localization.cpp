#include "Mirel/Widgets/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::widgets {
namespace {

#ifndef NDEBUG
void logMissingKeyOnce(std::string_view key) {
    static std::mutex mutex;
    static std::unordered_set<std::string> logged;
    std::lock_guard lock(mutex);
    if (logged.emplace(key).second)
        qWarning("Localization: no text for the key \"%.*s\"", static_cast<int>(key.size()),
                 key.data());
}
#endif

QLocale localeFor(InterfaceLanguage language) {
    return language == InterfaceLanguage::simplifiedChinese
               ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

// The few texts of Qt's file dialog that the system's Qt translations lack, from our tables.
class QtTextsSupplement final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static constexpr struct {
            const char* context;
            const char* sourceText;
            std::string_view key;
        } kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "qt.fileIconProvider.folder"},
            {"QAbstractFileIconProvider", "Drive", "qt.fileIconProvider.drive"},
            {"QAbstractFileIconProvider", "Unknown", "qt.fileIconProvider.unknown"},
            {"QAbstractFileIconProvider", "%1 File", "qt.fileIconProvider.file"},
        };
        if (!context || !sourceText)
            return {};
        for (const auto& text : kTexts) {
            if (std::strcmp(context, text.context) == 0 &&
                std::strcmp(sourceText, text.sourceText) == 0)
                return Localization::shared().text(text.key);
        }
        return {};
    }
};

// Qt's own texts (file dialogs, standard buttons, context menus) in the interface language, from
// the translations the system's Qt ships. English is Qt's source language and needs none. The
// translator is installed on the application, which then tells every widget to re-read its texts.
void showQtTexts(InterfaceLanguage language) {
    // The translators belong to the application: they go with it, and a new one gets its own.
    static QPointer<QCoreApplication> installedOn;
    static QPointer<QTranslator> installed;
    static QPointer<QTranslator> supplement;
    static std::optional<InterfaceLanguage> shown;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || (installedOn == application && shown == language))
        return;
    installedOn = application;
    shown = language;
    for (QPointer<QTranslator>* translator : {&supplement, &installed}) {
        if (*translator) {
            QCoreApplication::removeTranslator(*translator);
            delete translator->data();
        }
    }
    if (language == InterfaceLanguage::english)
        return;
    auto* translator = new QTranslator(application);
    if (translator->load(localeFor(language), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        qWarning("Localization: Qt's own translations for %s are not installed",
                 qUtf8Printable(localeFor(language).name()));
        delete translator;
    }
    // Installed last, so asked first.
    supplement = new QtTextsSupplement(application);
    QCoreApplication::installTranslator(supplement);
}

bool isPlaceholderNameCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

// One pass over the pattern; `valueOf` answers the value of a placeholder name, or null.
template <typename ValueOf>
QString substitute(const QString& pattern, ValueOf valueOf) {
    QString result;
    result.reserve(pattern.size());
    const qsizetype length = pattern.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = pattern[i];
        if (c == u'{' && i + 1 < length && pattern[i + 1] == u'{') {
            result.append(u'{');
            ++i;
            continue;
        }
        if (c == u'}' && i + 1 < length && pattern[i + 1] == u'}') {
            result.append(u'}');
            ++i;
            continue;
        }
        if (c == u'{') {
            qsizetype end = i + 1;
            while (end < length && isPlaceholderNameCharacter(pattern[end]))
                ++end;
            if (end < length && end > i + 1 && pattern[end] == u'}') {
                const QString name = pattern.mid(i + 1, end - i - 1);
                if (const QString* value = valueOf(name)) {
                    result.append(*value);
                    i = end;
                    continue;
                }
#ifndef NDEBUG
                qWarning("Localization: no argument for the placeholder {%s} in \"%s\"",
                         qUtf8Printable(name), qUtf8Printable(pattern));
#endif
            }
        }
        result.append(c);
    }
    return result;
}

}  // namespace

QString formatText(const QString& pattern, std::initializer_list<TextArgument> arguments) {
    return substitute(pattern, [&](const QString& name) -> const QString* {
        for (const TextArgument& argument : arguments) {
            if (name ==
                QLatin1String(argument.name.data(), static_cast<qsizetype>(argument.name.size())))
                return &argument.value;
        }
        return nullptr;
    });
}

QString formatText(const QString& pattern, const QStringList& positionalArguments) {
    return substitute(pattern, [&](const QString& name) -> const QString* {
        bool isNumber = false;
        const int index = name.toInt(&isNumber);
        if (!isNumber || index < 0 || index >= positionalArguments.size())
            return nullptr;
        return &positionalArguments[index];
    });
}

// A failure text with placeholders, split into its literal pieces: "Can't open “{name}”." is
// the literals "Can't open “", "”." around the placeholder `name`. Outside the anonymous
// namespace, as the sentence index (declared in the header) holds these.
struct SentencePattern {
    std::string key;
    std::vector<QString> literals;  // one more than `names`
    std::vector<QString> names;
    qsizetype literalLength = 0;
};

namespace {

// Splits `text` at its placeholders; nothing when it has none, or when two placeholders touch
// (no literal between them to tell where one value ends).
std::optional<SentencePattern> patternOf(const std::string& key, const QString& text) {
    SentencePattern pattern;
    pattern.key = key;
    QString literal;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text[i];
        if ((c == u'{' || c == u'}') && i + 1 < length && text[i + 1] == c) {
            literal.append(c);
            ++i;
            continue;
        }
        if (c == u'{') {
            qsizetype end = i + 1;
            while (end < length && isPlaceholderNameCharacter(text[end]))
                ++end;
            if (end < length && end > i + 1 && text[end] == u'}') {
                if (literal.isEmpty() && !pattern.names.empty())
                    return std::nullopt;
                pattern.literalLength += literal.size();
                pattern.literals.push_back(std::move(literal));
                literal.clear();
                pattern.names.push_back(text.mid(i + 1, end - i - 1));
                i = end;
                continue;
            }
        }
        literal.append(c);
    }
    pattern.literalLength += literal.size();
    pattern.literals.push_back(std::move(literal));
    if (pattern.names.empty() || pattern.literalLength == 0)
        return std::nullopt;
    return pattern;
}

// The values of `pattern`'s placeholders in `message`, when the message has its shape: the
// first literal starts it, the last ends it and the ones between follow in order, each value
// at least one character. Each literal is found once, left to right, so a match costs time
// linear in the message's length.
std::optional<QStringList> capturesOf(const SentencePattern& pattern, QStringView message) {
    const QString& first = pattern.literals.front();
    const QString& last = pattern.literals.back();
    if (!message.startsWith(first) || !message.endsWith(last))
        return std::nullopt;
    const qsizetype limit = message.size() - last.size();
    const QStringView body = message.first(limit);
    qsizetype position = first.size();
    QStringList captures;
    captures.reserve(static_cast<qsizetype>(pattern.names.size()));
    for (std::size_t i = 1; i + 1 < pattern.literals.size(); ++i) {
        const QString& literal = pattern.literals[i];
        const qsizetype found = position + 1 <= limit ? body.indexOf(literal, position + 1) : -1;
        if (found < 0)
            return std::nullopt;
        captures.append(body.sliced(position, found - position).toString());
        position = found + literal.size();
    }
    if (position >= limit)
        return std::nullopt;
    captures.append(body.sliced(position).toString());
    return captures;
}

// A placeholder that holds a whole failure sentence of its own ("{sentence}", "{sentenceCause}"),
// itself read in the interface language; every other placeholder holds a value shown as it is.
bool holdsSentence(const QString& name) {
    return name.startsWith(QLatin1String("sentence"));
}

// Where one sentence of a message ends: after ". ", "! ", "? " or after a Chinese full stop,
// exclamation or question mark.
bool endsSentence(QStringView message, qsizetype index) {
    const QChar c = message[index];
    if (c == u'。' || c == u'！' || c == u'？')
        return true;
    return (c == u'.' || c == u'!' || c == u'?') && index + 1 < message.size() &&
           message[index + 1] == u' ';
}

bool endsWithChinesePunctuation(const QString& text) {
    if (text.isEmpty())
        return false;
    const QChar c = text.back();
    return c == u'。' || c == u'！' || c == u'？' || c == u'：' || c == u'）';
}

// Longer messages are only looked up whole: matching stays cheap whatever arrives.
constexpr qsizetype kLongestPatternMessage = 4096;
// How deep sentences within sentences are read.
constexpr int kDeepestSentence = 4;

}  // namespace

// The failure sentences (and the account service's, which failures carry too) by their text in
// either language, so that a failure raised in one language reads in the other; those with
// placeholders as patterns that a message with values in it matches.
struct FailureSentenceIndex {
    explicit FailureSentenceIndex(const StringTables& tables) {
        static constexpr std::string_view kPrefixes[] = {"failure.", "account.service."};
        for (const InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
            for (const auto& [key, text] : tables.table(language)) {
                for (const std::string_view prefix : kPrefixes) {
                    if (!std::string_view(key).starts_with(prefix))
                        continue;
                    if (auto pattern = patternOf(key, text))
                        patterns.push_back(std::move(*pattern));
                    else
                        keys.emplace(text.toStdString(), key);
                }
            }
        }
        // Equally specific patterns are tried in a fixed order.
        std::stable_sort(
            patterns.begin(), patterns.end(),
            [](const SentencePattern& a, const SentencePattern& b) { return a.key < b.key; });
    }

    std::unordered_map<std::string, std::string, StringTables::KeyHash, std::equal_to<>> keys;
    std::vector<SentencePattern> patterns;
};

Localization::Localization(StringTables tables, QObject* parent)
    : QObject(parent),
      tables_(std::make_unique<StringTables>(std::move(tables))),
      sentences_(std::make_unique<FailureSentenceIndex>(*tables_)) {}

Localization::~Localization() = default;

Localization& Localization::shared() {
    static Localization* instance = [] {
        auto* localization = new Localization(StringTables::loadEmbedded());
        for (const QString& problem : localization->tables().problems())
            qWarning("String tables: %s", qUtf8Printable(problem));
        // The instance lives as long as the process; its signal is delivered on the main thread.
        if (QCoreApplication* application = QCoreApplication::instance())
            if (localization->thread() != application->thread())
                localization->moveToThread(application->thread());
        return localization;
    }();
    return *instance;
}

InterfaceLanguage Localization::language() const {
    return support::InterfaceLanguage::isSimplifiedChinese() ? InterfaceLanguage::simplifiedChinese
                                                             : InterfaceLanguage::english;
}

void Localization::setLanguage(InterfaceLanguage language) {
    const bool changed = language != this->language();
    support::InterfaceLanguage::setCurrentLocaleIdentifier(std::string(localeIdentifier(language)));
    QLocale::setDefault(localeFor(language));
    showQtTexts(language);
    if (changed)
        Q_EMIT languageChanged();
}

QString Localization::lookup(std::string_view key) const {
    const InterfaceLanguage current = language();
    const auto& table = tables_->table(current);
    if (const auto found = table.find(key); found != table.end())
        return found->second;
    if (current != InterfaceLanguage::english) {
        const auto& english = tables_->table(InterfaceLanguage::english);
        if (const auto found = english.find(key); found != english.end()) {
#ifndef NDEBUG
            logMissingKeyOnce(key);
#endif
            return found->second;
        }
    }
#ifndef NDEBUG
    logMissingKeyOnce(key);
#endif
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString Localization::sentence(std::string_view fixedSentence) const {
    const QString message =
        QString::fromUtf8(fixedSentence.data(), static_cast<qsizetype>(fixedSentence.size()));
    return readSentence(message, 0).value_or(message);
}

std::optional<QString> Localization::readSentence(const QString& message, int depth) const {
    if (const auto found = sentences_->keys.find(message.toStdString());
        found != sentences_->keys.end())
        return text(found->second);
    if (depth >= kDeepestSentence || message.size() > kLongestPatternMessage)
        return std::nullopt;

    // The most specific pattern the whole message matches.
    const SentencePattern* best = nullptr;
    QStringList bestCaptures;
    for (const SentencePattern& pattern : sentences_->patterns) {
        if (best && pattern.literalLength <= best->literalLength)
            continue;
        if (auto captures = capturesOf(pattern, message)) {
            best = &pattern;
            bestCaptures = std::move(*captures);
        }
    }
    if (best) {
        for (std::size_t i = 0; i < best->names.size(); ++i) {
            QString& value = bestCaptures[static_cast<qsizetype>(i)];
            if (holdsSentence(best->names[i]))
                value = readSentence(value, depth + 1).value_or(value);
        }
        // Filled in one pass, so that a value's own braces stay text.
        return substitute(lookup(best->key), [&](const QString& name) -> const QString* {
            for (std::size_t i = 0; i < best->names.size(); ++i) {
                if (best->names[i] == name)
                    return &bestCaptures[static_cast<qsizetype>(i)];
            }
            return nullptr;
        });
    }

    // A message of several lines (a problem above its suggestion) reads line by line, when each
    // line is known; its line breaks stay.
    if (message.contains(u'\n')) {
        QStringList lines = message.split(u'\n');
        for (QString& line : lines) {
            if (line.isEmpty())
                continue;
            std::optional<QString> read = readSentence(line, depth + 1);
            if (!read)
                return std::nullopt;
            line = std::move(*read);
        }
        return lines.join(u'\n');
    }

    // A message of several sentences reads sentence by sentence, when each one is known.
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (!endsSentence(message, i))
            continue;
        parts.append(message.sliced(start, i + 1 - start));
        start = i + 1;
        while (start < message.size() && message[start] == u' ')
            ++start;
        i = start - 1;
    }
    if (parts.isEmpty() || start == 0)
        return std::nullopt;
    if (start < message.size())
        parts.append(message.sliced(start));
    if (parts.size() < 2)
        return std::nullopt;
    QString result;
    for (const QString& part : parts) {
        const std::optional<QString> read = readSentence(part, depth + 1);
        if (!read)
            return std::nullopt;
        if (!result.isEmpty() && !endsWithChinesePunctuation(result))
            result.append(u' ');
        result.append(*read);
    }
    return result;
}

QString Localization::text(std::string_view key) const {
    return formatText(lookup(key), QStringList());
}

QString Localization::text(std::string_view key,
                           std::initializer_list<TextArgument> arguments) const {
    return formatText(lookup(key), arguments);
}

QString Localization::text(std::string_view key, const QStringList& positionalArguments) const {
    return formatText(lookup(key), positionalArguments);
}

bool Localization::contains(std::string_view key) const {
    const auto& table = tables_->table(language());
    return table.find(key) != table.end();
}

void Localization::track(const QObject* context, std::function<void()> update) {
    update();
    connect(this, &Localization::languageChanged, context, std::move(update));
}

QString localized(std::string_view key) {
    return Localization::shared().text(key);
}

QString localized(std::string_view key, std::initializer_list<TextArgument> arguments) {
    return Localization::shared().text(key, arguments);
}

QString localized(std::string_view key, const QStringList& positionalArguments) {
    return Localization::shared().text(key, positionalArguments);
}

QString localizedSentence(std::string_view fixedSentence) {
    return Localization::shared().sentence(fixedSentence);
}

}  // namespace mirel::widgets

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Mirel/Widgets/InterfaceLanguage.h"

class QByteArray;

namespace mirel::widgets {

// The interface texts of both languages, merged from one JSON file per area and language:
// <root>/en/<Area>.json and <root>/zh-Hans/<Area>.json, each a flat object of dotted key → text.
// Loading never throws: whatever is wrong (an unreadable or malformed file, a value that is not
// a text, an empty text, a malformed key, a key defined twice within a language) is listed in
// `problems()` and the rest of the texts stay usable; of a key defined twice the first file in
// name order wins.
class StringTables {
public:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Table = std::unordered_map<std::string, QString, KeyHash, std::equal_to<>>;

    // The tables built into the library (Resources/Strings, embedded with Qt's resource system).
    static StringTables loadEmbedded();
    // The tables under a folder; `root` may be a resource path such as ":/mirel/strings".
    static StringTables load(const QString& root);

    // Adds one file's texts to a language; `fileName` names the file in problems.
    void addFile(InterfaceLanguage language, const QString& fileName, const QByteArray& json);

    const Table& table(InterfaceLanguage language) const;
    // One sentence per problem, naming the file (and the key or line) it concerns.
    const QStringList& problems() const { return problems_; }

private:
    Table english_;
    Table simplifiedChinese_;
    // Which file and line defined each key first, per language, to name both places of a
    // duplicate; the sentence is only formatted when there is a problem to report.
    struct Origin {
        QString fileName;
        int line = 0;
    };
    std::unordered_map<std::string, Origin, KeyHash, std::equal_to<>> englishOrigins_;
    std::unordered_map<std::string, Origin, KeyHash, std::equal_to<>> chineseOrigins_;
    QStringList problems_;
};

// Whether `key` is a well-formed text key: dot-separated segments of ASCII letters, digits, "_"
// and "-", none empty.
bool isWellFormedTextKey(std::string_view key);

}  // namespace mirel::widgets

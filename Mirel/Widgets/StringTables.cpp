/*
 * Reads each language's JSON files into one table of key and text, keeping the sound entries and
 * listing a problem for whatever it turns down. `load` walks the two language folders and hands
 * each file's bytes to `addFile`, which has a `FlatTextObjectReader` turn them into entries and
 * then judges the entries one by one. Syntax and content fail differently: a syntax error drops
 * the whole file, while a bad key or value drops just its own entry. Tables, origins and problems
 * build up across calls, so the order in which files are added decides which definition of a
 * repeated key is kept.
 */
#include "Mirel/Widgets/StringTables.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <optional>
#include <utility>
#include <vector>

#include "Mirel/Support/HexDigits.h"

namespace mirel::widgets {
namespace {

// A strict reader of the one shape a string table has: a JSON object whose values are all
// strings. Qt's JSON reader keeps only one of two equal keys without saying so, and a duplicate
// key is exactly the mistake parallel edits of a table make, so the tables are read here.
class FlatTextObjectReader {
public:
    // Keeps a reference to the bytes, so the array must outlive the reader. A reader serves one
    // `read`, as its position is not wound back.
    explicit FlatTextObjectReader(const QByteArray& json) : json_(json) {}

    struct Entry {
        std::string key;
        std::optional<QString> text;  // absent when the value is not a string
        // The line on which the key starts, which may differ from the line of its value.
        int line = 0;
    };

    // The entries in file order, or the first syntax error.
    bool read(std::vector<Entry>& entries, QString& error) {
        // On failure `entries` may already hold what came before the error; `addFile` then leaves
        // them unused.
        skipWhitespace();
        if (!consume('{'))
            return fail(error, QStringLiteral("the file is not a JSON object"));
        skipWhitespace();
        if (consume('}'))
            return finish(error);
        while (true) {
            skipWhitespace();
            Entry entry;
            // Taken before the key is read, while the position is still on its opening quote.
            entry.line = line();
            QByteArray key;
            // A comma leads back here, so a trailing comma as in {"a": "b",} is an error: after it
            // a key must follow.
            if (!readString(key))
                return fail(error, QStringLiteral("expected a quoted key"));
            // The bytes are not checked as UTF-8 here, since `isWellFormedTextKey` later refuses
            // whatever is not ASCII.
            entry.key = key.toStdString();
            skipWhitespace();
            if (!consume(':'))
                return fail(error, QStringLiteral("expected ':' after a key"));
            skipWhitespace();
            if (peek() == '"') {
                QByteArray value;
                if (!readString(value))
                    return fail(error, QStringLiteral("malformed text"));
                // A fresh decoder for each text, so that no error or half-read character carries
                // over from the one before.
                auto decoder = QStringDecoder(QStringDecoder::Utf8);
                // `decode` returns a lazy object that converts when it is turned into a QString.
                // Naming the type makes that happen here, before `hasError` is asked; with `auto`
                // the error would be looked for too early.
                QString text = decoder.decode(value);
                if (decoder.hasError())
                    return fail(error, QStringLiteral("a text is not valid UTF-8"));
                entry.text = std::move(text);
            } else if (!skipValue()) {
                return fail(error, QStringLiteral("malformed value"));
            }
            entries.push_back(std::move(entry));
            skipWhitespace();
            if (consume(','))
                continue;
            if (consume('}'))
                return finish(error);
            return fail(error, QStringLiteral("expected ',' or '}'"));
        }
    }

private:
    // Gives '\0' at the end of input, which a zero byte in the file would give as well, so `atEnd`
    // is what tells the two apart.
    char peek() const { return position_ < json_.size() ? json_[position_] : '\0'; }
    bool atEnd() const { return position_ >= json_.size(); }
    bool consume(char c) {
        if (peek() != c || atEnd())
            return false;
        ++position_;
        return true;
    }
    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++position_;
    }
    // The line of the read position, counted on from the last call: reading only moves forward,
    // so the whole file is counted once.
    int line() {
        for (; counted_ < position_ && counted_ < json_.size(); ++counted_)
            lines_ += json_[counted_] == '\n' ? 1 : 0;
        return lines_;
    }
    bool fail(QString& error, const QString& what) {
        error = QStringLiteral("line %1: %2").arg(line()).arg(what);
        return false;
    }
    bool finish(QString& error) {
        // White space, such as a final line break, may follow the closing brace; anything else is
        // an error.
        skipWhitespace();
        if (!atEnd())
            return fail(error, QStringLiteral("text after the closing '}'"));
        return true;
    }

    // Reads exactly four hexadecimal digits, most significant first: "00e9" gives 0, 0, 14, then
    // 14 * 16 + 9 = 233. The position stays on the first character that does not fit.
    bool readHex4(char32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = support::hexDigitValue(peek());
            if (atEnd() || digit < 0)
                return false;
            value = value * 16 + static_cast<char32_t>(digit);
            ++position_;
        }
        return true;
    }
    // Encodes one code point in one to four bytes: the first byte tells the length, each later one
    // carries six bits under the mark 0x80. U+20AC takes the three-byte branch and becomes E2 82
    // AC. Surrogates must not reach this point; `readString` pairs or refuses them first.
    static void appendUtf8(QByteArray& out, char32_t c) {
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (c < 0x800) {
            out.append(static_cast<char>(0xC0 | (c >> 6)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(static_cast<char>(0xE0 | (c >> 12)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.append(static_cast<char>(0xF0 | (c >> 18)));
            out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    // Reads a JSON string into UTF-8 bytes.
    bool readString(QByteArray& out) {
        // The position must be on the opening quote. On success it is just past the closing one,
        // and `out` has the content with its escapes resolved; on failure `out` may hold a part of
        // it.
        if (!consume('"'))
            return false;
        while (!atEnd()) {
            const char c = json_[position_++];
            if (c == '"')
                return true;
            // JSON wants control characters escaped, so a raw line break inside a string ends the
            // reading here. The cast matters where char is signed: bytes of multi-byte UTF-8
            // characters would be negative and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return false;
            const char escape = json_[position_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out.append(escape);
                    break;
                case 'b':
                    out.append('\b');
                    break;
                case 'f':
                    out.append('\f');
                    break;
                case 'n':
                    out.append('\n');
                    break;
                case 'r':
                    out.append('\r');
                    break;
                case 't':
                    out.append('\t');
                    break;
                case 'u': {
                    char32_t unit = 0;
                    if (!readHex4(unit))
                        return false;
                    // A code point above U+FFFF is written as two escapes, a high and then a low
                    // surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half
                    // without its partner is refused, because it has no valid UTF-8 form.
                    if (unit >= 0xD800 && unit < 0xDC00) {
                        char32_t low = 0;
                        if (!consume('\\') || !consume('u') || !readHex4(low) || low < 0xDC00 ||
                            low > 0xDFFF)
                            return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        return false;
                    }
                    appendUtf8(out, unit);
                    break;
                }
                default:
                    return false;
            }
        }
        // The input ended before the closing quote.
        return false;
    }
    // Skips a value that is not a string (so that its key can be reported as not a text).
    bool skipValue() {
        // Looks for the end of the value by nesting depth alone and does not check the value
        // itself. In [1, {"a": 2}], the comma after 1 is at depth 1 and is passed over; the one
        // after the final bracket is at depth 0 and ends the value.
        int depth = 0;
        while (!atEnd()) {
            const char c = peek();
            if (c == '"') {
                // Strings are read as a whole, so that brackets and commas inside them do not
                // count. `readString` has already moved the position, hence no step forward
                // afterwards.
                QByteArray ignored;
                if (!readString(ignored))
                    return false;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // This bracket belongs to the enclosing object, so it is left in place for `read`
                // to consume.
                if (depth == 0)
                    return true;
                --depth;
            } else if (c == ',' && depth == 0) {
                return true;
            }
            ++position_;
        }
        return false;
    }

    const QByteArray& json_;
    qsizetype position_ = 0;
    qsizetype counted_ = 0;
    int lines_ = 1;
};

bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

// Examples: "menu.file-open" passes; "", ".a", "a.", "a..b" and "a b" do not.
bool isWellFormedTextKey(std::string_view key) {
    if (key.empty() || key.front() == '.' || key.back() == '.')
        return false;
    // Remembering the character before is enough to find an empty segment, which shows as two dots
    // in a row. A single dot at the end would slip through the loop, which is why the back is
    // checked above.
    char previous = '.';
    for (const char c : key) {
        if (c == '.') {
            if (previous == '.')
                return false;
        } else if (!isKeyCharacter(c)) {
            return false;
        }
        previous = c;
    }
    return true;
}

StringTables StringTables::loadEmbedded() {
    return load(QStringLiteral(":/mirel/strings"));
}

StringTables StringTables::load(const QString& root) {
    StringTables tables;
    // The languages are loaded independently: a missing folder is noted and the other language
    // still loads.
    for (const auto language : {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
        const QString folderName = QString::fromLatin1(stringTableFolder(language));
        const QDir folder(root + QLatin1Char('/') + folderName);
        if (!folder.exists()) {
            tables.problems_.append(
                QStringLiteral("%1: the folder of string tables is missing").arg(folder.path()));
            continue;
        }
        // Sorting by name makes the outcome of duplicates repeatable, because `addFile` keeps the
        // definition it meets first.
        const QStringList names =
            folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            const QString displayName = folderName + QLatin1Char('/') + name;
            if (!file.open(QIODevice::ReadOnly)) {
                tables.problems_.append(
                    QStringLiteral("%1: cannot be read (%2)").arg(displayName, file.errorString()));
                continue;
            }
            tables.addFile(language, displayName, file.readAll());
        }
    }
    return tables;
}

void StringTables::addFile(InterfaceLanguage language, const QString& fileName,
                           const QByteArray& json) {
    std::vector<FlatTextObjectReader::Entry> entries;
    QString error;
    if (!FlatTextObjectReader(json).read(entries, error)) {
        problems_.append(QStringLiteral("%1: %2").arg(fileName, error));
        return;
    }
    // Table and origins must be chosen for the same language. A key is in one exactly when it is
    // in the other, as both are filled together below.
    Table& table = language == InterfaceLanguage::english ? english_ : simplifiedChinese_;
    auto& origins = language == InterfaceLanguage::english ? englishOrigins_ : chineseOrigins_;
    const auto where = [&fileName](int line) {
        return QStringLiteral("%1 line %2").arg(fileName).arg(line);
    };
    for (auto& entry : entries) {
        const auto key = [&entry] { return QString::fromStdString(entry.key); };
        if (!isWellFormedTextKey(entry.key)) {
            // Passing both values in one `arg` call fills the places in a single pass, so a key
            // that contains "%1" is shown as it is.
            problems_.append(
                QStringLiteral("%1: malformed key \"%2\"").arg(where(entry.line), key()));
            continue;
        }
        if (!entry.text) {
            problems_.append(QStringLiteral("%1: the value of \"%2\" is not a text")
                                 .arg(where(entry.line), key()));
            continue;
        }
        // Trimming is just for this test; an accepted text keeps its surrounding white space.
        // Entries refused up to here leave no origin, so a later sound definition of the same key
        // is still accepted.
        if (entry.text->trimmed().isEmpty()) {
            problems_.append(
                QStringLiteral("%1: the text of \"%2\" is empty").arg(where(entry.line), key()));
            continue;
        }
        if (const auto found = origins.find(entry.key); found != origins.end()) {
            problems_.append(QStringLiteral("%1: \"%2\" is already defined in %3")
                                 .arg(where(entry.line), key(),
                                      QStringLiteral("%1 line %2")
                                          .arg(found->second.fileName)
                                          .arg(found->second.line)));
            continue;
        }
        // The origin copies the key and has to come first, because the next line moves the key out
        // of the entry.
        origins.emplace(entry.key, Origin{fileName, entry.line});
        table.emplace(std::move(entry.key), std::move(*entry.text));
    }
}

const StringTables::Table& StringTables::table(InterfaceLanguage language) const {
    return language == InterfaceLanguage::english ? english_ : simplifiedChinese_;
}

}  // namespace mirel::widgets

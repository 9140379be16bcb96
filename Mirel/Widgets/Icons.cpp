/*
 * Turns a symbol name into a QIcon that draws its SVG on demand. The name is looked up in a table
 * loaded on first use, and the icon's engine then holds just the path and the tint. Paint and
 * pixmap requests all end in one render step, which draws and tints the SVG unless QPixmapCache
 * already holds the result.
 */
#include "Mirel/Widgets/Icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace mirel::widgets {
namespace {

constexpr auto kIconFolder = ":/mirel/icons/";

// symbol name → file name, read once from the embedded table.
const std::map<std::string, QString, std::less<>>& symbolTable() {
    // The static local is filled once, even when threads race to it. A table that could not be
    // opened therefore stays empty for the rest of the run, and every symbol is then unknown.
    static const std::map<std::string, QString, std::less<>> table = [] {
        std::map<std::string, QString, std::less<>> entries;
        QFile file(QString::fromLatin1(kIconFolder) + QStringLiteral("symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning("Icons: the symbol table is missing from the resources");
            return entries;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QStringList columns = line.split(u'\t');
            // Trimming above also drops a trailing tab, so a name with an empty file column counts
            // as one column and is skipped here.
            if (columns.size() != 2) {
                qWarning("Icons: malformed line in the symbol table: %s", qUtf8Printable(line));
                continue;
            }
            // emplace leaves an existing entry alone: of two lines with the same name, the first
            // wins.
            entries.emplace(columns[0].toStdString(), columns[1]);
        }
        return entries;
    }();
    return table;
}

// Draws one SVG file filled with one colour: the shape's coverage tints the whole pixmap.
class TintedSvgIconEngine : public QIconEngine {
public:
    TintedSvgIconEngine(QString path, QColor tint) : path_(std::move(path)), tint_(tint) {}

    QIconEngine* clone() const override { return new TintedSvgIconEngine(path_, tint_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), mode, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return render(size, mode, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return render(size, mode, scale);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QString key() const override { return QStringLiteral("mirel-tinted-svg"); }

    bool isNull() override { return false; }

private:
    QPixmap render(const QSize& size, QIcon::Mode mode, qreal ratio) {
        if (size.isEmpty())
            return {};
        QColor colour = tint_;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        const QSize pixels = (QSizeF(size) * ratio).toSize();
        // The key holds device pixels, not the ratio, so 20x20 at ratio 2 and 40x40 at ratio 1
        // share one 40x40 entry. The colour is keyed with its alpha, which is what sets the
        // disabled look apart.
        const QString cacheKey = QStringLiteral("mirel-icon %1 %2x%3 %4")
                                     .arg(path_)
                                     .arg(pixels.width())
                                     .arg(pixels.height())
                                     .arg(colour.rgba(), 0, 16);
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached)) {
            // Entries are stored before a ratio is set, so each hit sets the requested one on its
            // own copy.
            cached.setDevicePixelRatio(ratio);
            return cached;
        }
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is moved into the pixmap below.
            QSvgRenderer renderer(path_);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Keep the square symbol square inside a rectangle that is not.
            const int side = qMin(pixels.width(), pixels.height());
            // A 30x20 image gives side 20 and a target starting at (5, 0), with 5 pixels clear on
            // the left and right.
            const QRectF target((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0, side,
                                side);
            renderer.render(&painter, target);
            // SourceIn keeps the alpha of the drawn shape and replaces its colours, so those in
            // the SVG do not matter. The alphas multiply: a half-covered pixel with an opaque tint
            // in disabled mode ends at 0.5 × 0.4 = 0.2.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), colour);
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(cacheKey, pixmap);
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }

    QString path_;
    QColor tint_;
};

#ifndef NDEBUG
void logUnknownSymbolOnce(std::string_view symbolName) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> logged;
    std::lock_guard lock(mutex);
    // The insertion succeeds just for a name not logged before, so repeated lookups stay silent.
    if (logged.emplace(symbolName).second)
        qWarning("Icons: no icon for the symbol \"%.*s\"", static_cast<int>(symbolName.size()),
                 symbolName.data());
}
#endif

}  // namespace

QIcon Icons::icon(std::string_view symbolName, const QColor& tint) {
    const QString path = resourcePath(symbolName);
    if (path.isEmpty()) {
#ifndef NDEBUG
        logUnknownSymbolOnce(symbolName);
#endif
        return QIcon();
    }
    // QIcon takes ownership of the engine.
    return QIcon(new TintedSvgIconEngine(path, tint));
}

bool Icons::contains(std::string_view symbolName) {
    return symbolTable().find(symbolName) != symbolTable().end();
}

QString Icons::resourcePath(std::string_view symbolName) {
    const auto& table = symbolTable();
    const auto found = table.find(symbolName);
    if (found == table.end())
        return {};
    return QString::fromLatin1(kIconFolder) + found->second;
}

std::vector<std::string> Icons::symbolNames() {
    std::vector<std::string> names;
    for (const auto& [name, file] : symbolTable())
        names.push_back(name);
    return names;
}

}  // namespace mirel::widgets

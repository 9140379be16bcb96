/*
 * Checks the application icon and the table that maps symbol names to SVG files. The table built
 * into the program is compared with its source in the tree, and its entries are opened one after
 * another. Icons are then drawn and read back pixel by pixel to check their tint, their coverage
 * and their disabled look.
 */
#include <gtest/gtest.h>

#include <QIcon>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>
#include <string>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// symbol → file, from a table file of either form ("file" or "file.svg" in the second column).
std::map<std::string, std::string> readTable(const QString& path) {
    std::map<std::string, std::string> table;
    QFile file(path);
    // A file that does not open is reported here and gives an empty table, as its loop does not
    // run.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList columns = line.split(u'\t');
        // Trimming has removed a tab at the end of the line, so a row with an empty second column
        // counts as one column and is reported too.
        if (columns.size() != 2) {
            ADD_FAILURE() << "malformed line: " << line.toStdString();
            continue;
        }
        QString name = columns[1];
        if (!name.endsWith(QStringLiteral(".svg")))
            name += QStringLiteral(".svg");
        // The suffix was added where it was missing, so "play" and "play.svg" compare as equal. If
        // a symbol is listed twice, the later row counts.
        table[columns[0].toStdString()] = name.toStdString();
    }
    return table;
}

// The application icon is drawn from its shipped SVG at every size desktops ask for, and is
// not empty where the stage is painted.
TEST(IconsTest, TheApplicationIconIsDrawnAtEveryDesktopSize) {
    testing::ensureWidgetsTestApplication();
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(side, side).toImage();
        EXPECT_EQ(image.width(), side);
        EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 200) << side;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner at " << side;
    }
}

TEST(IconsTest, EveryTableEntryResolvesToAShippedSvg) {
    const std::vector<std::string> names = Icons::symbolNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const QString path = Icons::resourcePath(name);
        // Stops at the first missing file, because the renderer check below would only repeat that
        // failure.
        ASSERT_TRUE(QFile::exists(path)) << name << " → " << path.toStdString();
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid()) << name;
    }
}

TEST(IconsTest, ShippedTableIsTheToolsOutputOfTheSourceTable) {
    const QString root = QStringLiteral(MIREL_TEST_FIXTURES "/../..");
    EXPECT_EQ(readTable(root + QStringLiteral("/tools/icons/symbols.tsv")),
              readTable(QStringLiteral(":/mirel/icons/symbols.tsv")))
        << "run tools/icons/update_icons.py after editing tools/icons/symbols.tsv";
}

TEST(IconsTest, IconsAreDrawnInTheirTintAndUnknownNamesGiveNone) {
    testing::ensureWidgetsTestApplication();
    EXPECT_TRUE(Icons::icon("no.such.symbol", Qt::white).isNull());
    EXPECT_FALSE(Icons::contains("no.such.symbol"));

    const QColor tint(37, 99, 235);
    const QIcon icon = Icons::icon("play.fill", tint);
    ASSERT_FALSE(icon.isNull());
    const QImage image =
        icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Soft edge pixels are left out, since rounding at low alpha can shift their colour;
            // the nearly opaque ones must match the tint exactly.
            if (pixel.alpha() < 250)
                continue;
            ++covered;
            EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
        }
    }
    // An empty picture would pass the loop above, so a minimum of solid pixels is required.
    EXPECT_GT(covered, 100);

    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    int maximumAlpha = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            maximumAlpha = std::max(maximumAlpha, disabled.pixelColor(x, y).alpha());
    // The disabled icon is drawn at two fifths of full strength: 0.4 × 255 = 102. The highest
    // alpha is compared because edge pixels lie below it.
    EXPECT_NEAR(maximumAlpha, 102, 2);
}

}  // namespace
}  // namespace mirel::widgets

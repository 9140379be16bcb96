/*
 * Checks a label twice: first by the width its size hint gives for pairs of texts, then by drawing
 * it and scanning the pixels for where the ink ends. The label keeps its font throughout, so only
 * the text changes the measured widths.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// The rightmost column holding ink, or -1.
int lastInkColumn(const QImage& image) {
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            // Black is 0 and white 255, so faint antialiased edges of 128 or more don't count as
            // ink.
            if (qGray(image.pixel(x, y)) < 128) {
                return x;
            }
        }
    }
    return -1;
}

// Every number of the same count of digits takes the same width, and the text drawn ends where
// the label's alignment puts it.
TEST(TabularDigitsLabelTest, NumbersOfOneLengthTakeOneWidth) {
    testing::ensureWidgetsTestApplication();
    TabularDigitsLabel label;
    label.setFont(Typography::font(TextStyle::caption));
    const auto widthOf = [&](const char* text) {
        label.setText(QString::fromUtf8(text));
        return label.sizeHint().width();
    };
    struct Case {
        const char* narrow;
        const char* wide;
    };
    for (const Case& c :
         {Case{"1°", "8°"}, Case{"-11°", "-88°"}, Case{"0.111", "0.808"}, Case{"111", "000"}}) {
        EXPECT_EQ(widthOf(c.narrow), widthOf(c.wide)) << c.narrow;
    }
    EXPECT_GT(widthOf("-29°"), widthOf("29°"));

    label.setText(QStringLiteral("29°"));
    EXPECT_EQ(label.text(), QStringLiteral("29°"));
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.resize(label.sizeHint() + QSize(40, 4));
    QPalette palette = label.palette();
    // Fixed black on white keeps the ink threshold valid whatever palette the platform supplies.
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    const QImage drawn = label.grab().toImage();
    const int ink = lastInkColumn(drawn);
    // Right alignment leaves the 40 spare pixels on the left; at a pixel ratio of 2 the ink must
    // end past column 80. A blank image gives -1 and fails.
    EXPECT_GT(ink, 40 * drawn.devicePixelRatio());
    EXPECT_LE(ink, drawn.width() - 1);
}

}  // namespace
}  // namespace mirel::widgets

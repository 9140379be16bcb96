/*
 * Checks how a colour well turns typed text, palette picks and its owner's colours into callbacks,
 * and how its palette appears on the screen and to screen readers. A recorder joins the callbacks
 * into one string, so a single comparison covers their number and order: began, one or more
 * previews, ended. Typed text is applied by a commit or by leaving the field, while picks belong
 * to the time between opening and closing the palette. Tests that depend on focus or on the open
 * palette show the well first and wait for the window system.
 */
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Background/WorkspaceSystemColorPaletteView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <vector>

namespace mirel::workspace {
namespace {

// The callbacks hold a pointer to the recorder, so it has to outlive the well. Each test declares
// it first, which destroys it after the well.
struct ColorWellRecorder {
    WorkspaceNativeColorWell::Callbacks callbacks() {
        return {[this] { events += "began;"; },
                [this](const QColor& color) {
                    events += "preview;";
                    // Ended carries no colour, so the colour an interaction settles on is that of
                    // its latest preview.
                    last = color;
                },
                [this] { events += "ended;"; }};
    }
    std::string events;
    // An invalid colour until the first preview arrives.
    QColor last;
};

TEST(WorkspaceNativeColorWellTest, TypedTextIsReadStrictly) {
    struct Case {
        const char* text;
        bool supportsAlpha;
        std::optional<QColor> current;
        const char* expected;  // normalised value, or nullptr when rejected
    };
    // Half of 255 is 127.5, so this alpha also pins the rounding: the text must end in 80 (128),
    // not 7F (127).
    const QColor halfAlpha = QColor::fromRgbF(0, 0, 0, 0.5F);
    // Outer blanks and number signs anywhere are dropped, so "FF#88#00" reads as FF8800, but a
    // blank between digits is refused. What remains must be six hex digits, or eight if the well
    // supports alpha: "#FFF" fails, and so does "FF880080" without alpha. Six digits keep the
    // current alpha, or mean opaque if there is no current colour.
    const std::vector<Case> cases{
        {"  #ff8800 \n", false, Qt::black, "#FF8800"}, {"FF#88#00", false, Qt::black, "#FF8800"},
        {"FF 88 00", true, Qt::black, nullptr},        {"#FFF", true, Qt::black, nullptr},
        {"FF880080", false, Qt::black, nullptr},       {"GG8800", false, Qt::black, nullptr},
        {"ff8800", true, halfAlpha, "#FF880080"},  // keeps the current alpha, 127.5 rounds up
        {"#FF8800FF", true, halfAlpha, "#FF8800"},     {"ff8800", true, std::nullopt, "#FF8800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = WorkspaceNativeColorWell::parsedColor(QString::fromUtf8(c.text),
                                                                  c.current, c.supportsAlpha);
        if (!c.expected) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed);
        // Comparing the formatted value also checks the normal spelling: a leading number sign,
        // capitals, and no alpha digits for an opaque colour.
        EXPECT_EQ(WorkspaceNativeColorWell::hexValue(*parsed, c.supportsAlpha),
                  QString::fromUtf8(c.expected));
    }
    // 0.999 of 255 is 254.7, which rounds to FF. Such a colour is written as opaque although its
    // alpha is slightly below one.
    EXPECT_EQ(WorkspaceNativeColorWell::hexValue(QColor::fromRgbF(1, 0, 0, 0.999F), true),
              QStringLiteral("#FF0000"));
}

TEST(WorkspaceNativeColorWellTest, CommitSendsOneBracketAndRejectedTextReverts) {
    ColorWellRecorder recorder;
    WorkspaceNativeColorWell well(QColor(0xFF, 0x88, 0x00), false,
                                  WorkspaceNativeColorWellLayout::flexible, recorder.callbacks());
    // The value already shown still makes a full interaction.
    well.commitHexValue();
    EXPECT_EQ(recorder.events, "began;preview;ended;");
    EXPECT_EQ(recorder.last, QColor(0xFF, 0x88, 0x00));

    // Cleared before each step, so that the string holds the calls of that step alone.
    recorder.events.clear();
    // Eight digits in a well without alpha: the text is refused as a whole, not cut to its first
    // six digits, and the field returns to the last good value.
    well.hexField().setText(QStringLiteral("FF880080"));
    well.commitHexValue();
    EXPECT_EQ(recorder.events, "");
    EXPECT_EQ(well.hexField().text(), QStringLiteral("#FF8800"));

    well.hexField().setText(QStringLiteral(" #00ff00 "));
    well.commitHexValue();
    EXPECT_EQ(recorder.events, "began;preview;ended;");
    // The owner has not called setColor, so the well itself takes on the committed colour and
    // rewrites the field in its normal spelling.
    EXPECT_EQ(well.hexField().text(), QStringLiteral("#00FF00"));
}

// The text is valid, and parsedColor accepts a missing current colour, so it is the commit that
// holds back when the well has no colour to edit.
TEST(WorkspaceNativeColorWellTest, AColourWithoutAnSrgbFormLeavesNothingToCommit) {
    ColorWellRecorder recorder;
    WorkspaceNativeColorWell well(std::nullopt, false, WorkspaceNativeColorWellLayout::flexible,
                                  recorder.callbacks());
    well.hexField().setText(QStringLiteral("#112233"));
    well.commitHexValue();
    EXPECT_EQ(recorder.events, "");
}

TEST(WorkspaceNativeColorWellTest, PalettePicksFormOneInteractionPerOpening) {
    ColorWellRecorder recorder;
    WorkspaceNativeColorWell well(Qt::red, false, WorkspaceNativeColorWellLayout::compactBackground,
                                  recorder.callbacks());
    well.show();
    well.setPalettePresented(true);
    well.setPalettePresented(false);
    // Opening sends nothing by itself. Began waits for the first pick, and closing sends ended
    // only if a pick was made.
    EXPECT_EQ(recorder.events, "");

    well.setPalettePresented(true);
    well.paletteDidPick(Qt::green);
    well.paletteDidPick(Qt::blue);
    well.paletteDidPick(Qt::yellow);
    well.setPalettePresented(false);
    // Three picks in one opening share one began and one ended, so the owner can treat them as a
    // single change.
    EXPECT_EQ(recorder.events, "began;preview;preview;preview;ended;");
    EXPECT_EQ(recorder.last, QColor(Qt::yellow));

    // Hiding the well while a pick is open ends it too.
    recorder.events.clear();
    well.setPalettePresented(true);
    well.paletteDidPick(Qt::green);
    well.hide();
    EXPECT_EQ(recorder.events, "began;preview;ended;");
}

TEST(WorkspaceNativeColorWellTest, OwnerColourNeverOverwritesTyping) {
    ColorWellRecorder recorder;
    WorkspaceNativeColorWell well(Qt::red, false, WorkspaceNativeColorWellLayout::compactBackground,
                                  recorder.callbacks());
    well.show();
    well.activateWindow();
    well.hexField().setFocus();
    // The window system may grant activation late, and without the focus setColor would be free to
    // replace the text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return well.hexField().hasFocus(); }));
    well.hexField().setText(QStringLiteral("#1234"));
    // The well has to remember blue while leaving the field alone; the text comes back from that
    // colour when the focus goes.
    well.setColor(QColor(Qt::blue));
    EXPECT_EQ(well.hexField().text(), QStringLiteral("#1234"));
    well.hexField().clearFocus();
    // The rejected text reverts to the owner's latest colour.
    EXPECT_EQ(well.hexField().text(), QStringLiteral("#0000FF"));
    // Neither a colour set by the owner nor refused text is reported, so the owner never hears its
    // own change back.
    EXPECT_EQ(recorder.events, "");
}

// The owner's colour changes while the field has the focus (another program's write adopted):
// leaving the field applies only what the person typed, even when it is the text shown when they
// came in, and the field then shows the owner's colour; left untyped, nothing is applied.
TEST(WorkspaceNativeColorWellTest, LeavingTheFieldAppliesOnlyWhatWasTyped) {
    // A null applied value means that leaving the field must send no callbacks.
    struct Case {
        const char* name;
        const char* typed;  // nothing typed when null
        const char* applied;
    };
    // The third row types red over a field that already shows red. Comparing the text before and
    // after would find no change, yet the owner holds blue by then, so red still has to be
    // applied.
    for (const Case& c :
         std::vector<Case>{{"nothing typed", nullptr, nullptr},
                           {"another colour typed", "00FF00", "#00FF00"},
                           {"the text shown at the focus typed", "#FF0000", "#FF0000"}}) {
        SCOPED_TRACE(c.name);
        ColorWellRecorder recorder;
        WorkspaceNativeColorWell well(Qt::red, false,
                                      WorkspaceNativeColorWellLayout::compactBackground,
                                      recorder.callbacks());
        well.show();
        well.activateWindow();
        QLineEdit& field = well.hexField();
        field.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }));
        // Set after the focus arrives and before any typing, so the text shown (red) and the
        // owner's colour (blue) differ when the field is left.
        well.setColor(QColor(Qt::blue));
        EXPECT_EQ(field.text(), QStringLiteral("#FF0000"));
        if (c.typed) {
            // Selecting everything makes the typed text replace the old text. Key clicks are used
            // because QLineEdit tells a person's edits apart from text set by code.
            field.selectAll();
            QTest::keyClicks(&field, QString::fromUtf8(c.typed));
        }
        field.clearFocus();
        if (c.applied) {
            EXPECT_EQ(recorder.events, "began;preview;ended;");
            EXPECT_EQ(WorkspaceNativeColorWell::hexValue(recorder.last, false),
                      QString::fromUtf8(c.applied));
        } else {
            EXPECT_EQ(recorder.events, "");
            EXPECT_EQ(field.text(), QStringLiteral("#0000FF"));
        }
    }
}

// The palette opens inside the screen's free area, also beside a well at the screen's edge.
// A reader finds the open palette among the application's windows, its colours as a list of
// named items with the chosen one selected, and the chosen colour has the focus each time the
// palette opens.
TEST(WorkspaceNativeColorWellTest, ThePaletteIsAListAReaderWalksWithTheChosenColourFocused) {
    // Called before any accessible interface is requested, because Qt caches the interface it
    // first makes for an object.
    widgets::installWidgetsAccessibility();
    ColorWellRecorder recorder;
    WorkspaceNativeColorWell well(QColor(Qt::red), false, WorkspaceNativeColorWellLayout::flexible,
                                  recorder.callbacks());
    well.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&well));
    // This first opening serves to load the catalogue, from which the test then takes a colour to
    // reopen the palette with.
    well.setPalettePresented(true);
    WorkspaceSystemColorPaletteView* palette = well.paletteView();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->hasLoadedCatalog(); }));
    ASSERT_FALSE(palette->palettes().empty());
    const auto& choices = palette->palettes().front().choices;
    ASSERT_GE(choices.size(), 3u);
    // The third choice, so that a focus landing on the first item by default would not pass. This
    // is a reference into the palette's own data, so view and catalogue have to survive the
    // closing and reopening below.
    const WorkspaceSystemColorChoice& chosen = choices[2];
    well.setPalettePresented(false);
    // The well gets what pickColor returns for the choice, and the reopened palette has to
    // recognise that colour as this very choice.
    well.setColor(palette->pickColor(chosen.color));
    well.setPalettePresented(true);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Asks the popup for its own focus widget, which is known even if the window system has
        // not made the popup active. A colour's widget carries the choice's id as its object name.
        QWidget* focused = popup->focusWidget();
        return focused != nullptr && focused->objectName().toStdString() == chosen.id;
    }));

    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popup);
    ASSERT_NE(window, nullptr);
    // The index is -1 if the popup is missing from the application's children, where a reader
    // looks for windows.
    EXPECT_GE(application->indexOfChild(window), 0);
    EXPECT_FALSE(window->text(QAccessible::Name).isEmpty());
    // The list and its items, found by walking the tree from the window.
    std::vector<QAccessibleInterface*> lists;
    // A std::function, because a lambda held in auto could not call itself by name.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* element) {
        if (element->role() == QAccessible::List)
            lists.push_back(element);
        for (int index = 0; index < element->childCount(); ++index)
            if (QAccessibleInterface* child = element->child(index))
                walk(child);
    };
    walk(window);
    ASSERT_EQ(lists.size(), 1u);
    int items = 0;
    int selected = 0;
    for (int index = 0; index < lists.front()->childCount(); ++index) {
        // Null children and children with another role are passed over, so the count below is of
        // colours alone.
        QAccessibleInterface* item = lists.front()->child(index);
        if (item == nullptr || item->role() != QAccessible::ListItem)
            continue;
        ++items;
        EXPECT_FALSE(item->text(QAccessible::Name).isEmpty());
        if (item->state().selected) {
            ++selected;
            EXPECT_EQ(item->text(QAccessible::Name), chosen.name);
            EXPECT_TRUE(item->state().focused);
        }
    }
    // The single list has to cover the choices of all palettes; a colour left out or listed twice
    // changes the count.
    std::size_t all = 0;
    for (const auto& each : palette->palettes())
        all += each.choices.size();
    EXPECT_EQ(static_cast<std::size_t>(items), all);
    // One item alone may read as selected, even if another choice has the same colour.
    EXPECT_EQ(selected, 1);
    well.setPalettePresented(false);
}

TEST(WorkspaceNativeColorWellTest, ThePaletteOpensInsideTheScreen) {
    ColorWellRecorder recorder;
    QWidget host;
    // Declared after its parent, so it is destroyed first and the host does not delete it again.
    WorkspaceNativeColorWell well(QColor(Qt::red), false, WorkspaceNativeColorWellLayout::flexible,
                                  recorder.callbacks(), &host);
    host.resize(well.sizeHint().expandedTo(QSize(120, 30)));
    const QRect free = host.screen()->availableGeometry();
    // QRect::right() is the last column inside the area, hence the + 1. If the area ends at column
    // 1919 and the host is 120 wide, it starts at 1800 and covers 1800 to 1919. Both positions
    // touch the right edge, one at the top and one at the bottom, where the palette has the least
    // room.
    for (const QPoint corner :
         {QPoint(free.right() - host.width() + 1, free.top()),
          QPoint(free.right() - host.width() + 1, free.bottom() - host.height() + 1)}) {
        host.move(corner);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        well.setPalettePresented(true);
        ASSERT_TRUE(well.isPalettePresented());
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // The colour the keyboard starts on shows inside the palette.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QWidget* focused = popup->focusWidget();
            return focused != nullptr && focused != popup && focused->isVisible();
        }));
        // The focus widget is known to exist from the wait above. Its rectangle is mapped to the
        // popup's coordinates and has to fit completely, which may take some event loop turns
        // after the focus arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QWidget* focused = popup->focusWidget();
            return popup->rect().contains(
                QRect(focused->mapTo(popup, QPoint(0, 0)), focused->size()));
        }));
        // Both rectangles are in screen coordinates, and the frame counts as part of the palette.
        EXPECT_TRUE(free.contains(popup->frameGeometry()))
            << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << " "
            << popup->width() << "x" << popup->height();
        // Closed before the host moves, so that the next round opens the palette anew from the
        // other corner.
        well.setPalettePresented(false);
    }
}

}  // namespace
}  // namespace mirel::workspace

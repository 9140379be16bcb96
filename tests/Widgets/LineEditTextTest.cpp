#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "Mirel/Widgets/LineEditText.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// A focused field is shown a new value (an adopted outside write) while the person is in it,
// before they type; the keys typed then act on the new text where they would have acted on the
// old one: over the same selection, at the same cursor.
TEST(LineEditTextTest, AFocusedFieldKeepsWhereThePersonIsAndTypingActsThere) {
    testing::ensureWidgetsTestApplication();
    struct Case {
        const char* name;
        QString before;
        int start;   // a selection's anchor, or the cursor when `length` is 0
        int length;  // negative: selected backwards
        QString after;
        QString typed;
        QString saved;
    };
    const Case cases[] = {
        {"whole selection", "1.25", 0, 4, "0.8", "4", "4"},
        {"part selected", "1.25", 2, 2, "0.80", "5", "0.5"},
        {"part selected backwards", "12.5", 2, -2, "14.0", "3", "3.0"},
        {"selection past the new end", "12.55", 3, 2, "1.5", "7", "1.57"},
        {"cursor inside", "1.25", 1, 0, "0.80", "9", "09.80"},
        {"cursor past the new end", "12.5", 4, 0, "3", "1", "31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(c.before, &window);
        layout->addWidget(field);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        if (c.length == 0)
            field->setCursorPosition(c.start);
        else
            field->setSelection(c.start, c.length);
        showTextKeepingSelection(*field, c.after);
        EXPECT_EQ(field->text(), c.after);
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text(), c.saved);
    }
}

// A field without the focus only shows the text; one already showing it is left as it is.
TEST(LineEditTextTest, AnUnfocusedFieldShowsTheTextAndTheSameTextChangesNothing) {
    testing::ensureWidgetsTestApplication();
    QLineEdit field(QStringLiteral("1.25"));
    field.setSelection(1, 2);
    showTextKeepingSelection(field, QStringLiteral("1.25"));
    EXPECT_EQ(field.selectedText(), QStringLiteral(".2"));
    field.setModified(true);
    showTextKeepingSelection(field, QStringLiteral("1.25"));
    EXPECT_TRUE(field.isModified());
    field.deselect();
    showTextKeepingSelection(field, QStringLiteral("0.5"));
    EXPECT_EQ(field.text(), QStringLiteral("0.5"));
    EXPECT_FALSE(field.hasSelectedText());
}

}  // namespace
}  // namespace mirel::widgets

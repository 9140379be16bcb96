#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <any>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorScrollArea.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// The values an owner stores: a commit stores its session's last preview; a session committed
// with nothing previewed stores nothing.
struct SavingOwner {
    std::map<int, double> previews;
    std::vector<double> saved;
    int nextSession = 1;

    WorkspaceInspectorEditSessionCallbacks callbacks() {
        return {[this] { return std::any(nextSession++); }, [](const std::any&) { return 0.0; },
                [this](double value, const std::any* session) {
                    if (session)
                        previews[std::any_cast<int>(*session)] = value;
                },
                [this](const std::any* session) {
                    if (!session)
                        return;
                    const auto found = previews.find(std::any_cast<int>(*session));
                    if (found != previews.end()) {
                        saved.push_back(found->second);
                        previews.erase(found);
                    }
                }};
    }
};

// Two value fields in a gated block, as the camera's and the devices' inspectors have them, with
// another writer refreshing both fields five times a second throughout.
struct DraftWindow {
    QWidget window;
    QWidget* block = nullptr;
    WorkspaceInspectorInputGate* gate = nullptr;
    WorkspaceInspectorValueField* x = nullptr;
    WorkspaceInspectorValueField* y = nullptr;
    SavingOwner xOwner;
    SavingOwner yOwner;
    QTimer writer;
    int writes = 0;

    DraftWindow() {
        auto* layout = new QVBoxLayout(&window);
        block = new QWidget;
        auto* blockLayout = new QVBoxLayout(block);
        const WorkspaceInspectorValueField::Options options{"workspace.inspector.reset",
                                                            "workspace.inspector.reset",
                                                            -100,
                                                            100,
                                                            0,
                                                            2,
                                                            std::nullopt,
                                                            true};
        x = new WorkspaceInspectorValueField(options, xOwner.callbacks());
        y = new WorkspaceInspectorValueField(options, yOwner.callbacks());
        blockLayout->addWidget(x);
        blockLayout->addWidget(y);
        gate = new WorkspaceInspectorInputGate(block);
        layout->addWidget(gate);
        x->setValue(0);
        y->setValue(-6);
        // The other writer moves something else; each write refreshes the fields it shows.
        writer.setInterval(200);
        QObject::connect(&writer, &QTimer::timeout, &writer, [this] {
            ++writes;
            x->setValue(writes % 2 == 0 ? 0 : 0.25);
            y->setValue(writes % 2 == 0 ? -6 : -6.5);
        });
        writer.start();
        window.show();
    }

    bool activate() {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    // Waits for the other writer to write twice more.
    bool writerWrites() {
        const int target = writes + 2;
        return QTest::qWaitFor([&] { return writes >= target; }, 5000);
    }
};

class InspectorValueFieldDraftTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        QLocale::setDefault(QLocale(QLocale::English));
    }
    void TearDown() override { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

// A draft outlives every loss of the focus the person did not make: the gate closing and opening,
// the field disabled by another save and enabled again, the window going to the back and coming
// back, the section around it hidden while it is rebuilt and shown again. None of them saves,
// clears or changes the typed text, whatever the other writer writes meanwhile; Return then saves
// exactly what was typed, once.
TEST_F(InspectorValueFieldDraftTest, ADraftSurvivesFocusLossesThePersonDidNotMake) {
    enum class Meanwhile { gateFlaps, fieldDisabled, windowAway, sectionRebuilt };
    for (const Meanwhile meanwhile : {Meanwhile::gateFlaps, Meanwhile::fieldDisabled,
                                      Meanwhile::windowAway, Meanwhile::sectionRebuilt}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        DraftWindow draft;
        ASSERT_TRUE(draft.activate());
        QLineEdit& box = draft.x->textBox();
        box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("12"));
        ASSERT_TRUE(draft.writerWrites());

        QWidget other;
        switch (meanwhile) {
            case Meanwhile::gateFlaps:
                draft.gate->setAcceptsInput(false);
                ASSERT_TRUE(draft.writerWrites());
                draft.gate->setAcceptsInput(true);
                break;
            case Meanwhile::fieldDisabled:
                draft.x->setEnabled(false);
                ASSERT_TRUE(draft.writerWrites());
                draft.x->setEnabled(true);
                break;
            case Meanwhile::windowAway:
                other.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
                other.activateWindow();
                QApplication::setActiveWindow(&other);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                ASSERT_TRUE(draft.writerWrites());
                ASSERT_TRUE(draft.activate());
                break;
            case Meanwhile::sectionRebuilt: {
                // Hidden under the person's hands, the block gives the focus to the next control
                // outside it.
                auto* elsewhere = new QLineEdit;
                draft.window.layout()->addWidget(elsewhere);
                ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere->isVisible(); }));
                draft.block->hide();
                EXPECT_FALSE(box.hasFocus());
                ASSERT_TRUE(draft.writerWrites());
                draft.block->show();
                break;
            }
        }
        ASSERT_TRUE(draft.writerWrites());
        EXPECT_TRUE(draft.xOwner.saved.empty()) << "nothing saved unasked";
        EXPECT_EQ(box.text(), QStringLiteral("12")) << "the typed text stays as typed";

        // The person back in the box (the disabled box lost its focus; they click it again).
        if (!box.hasFocus())
            box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        EXPECT_EQ(box.text(), QStringLiteral("12"));
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(draft.xOwner.saved, std::vector<double>{12});
        EXPECT_EQ(box.text(), QStringLiteral("12"));
        EXPECT_TRUE(draft.yOwner.saved.empty());
    }
}

// Tab and Shift+Tab confirm the draft they leave and select the whole text of the field they
// reach, so the next keys replace it (never join it), while the other writer refreshes it.
TEST_F(InspectorValueFieldDraftTest, TabConfirmsAndSelectsTheNextFieldsWholeText) {
    DraftWindow draft;
    ASSERT_TRUE(draft.activate());
    QLineEdit& xBox = draft.x->textBox();
    QLineEdit& yBox = draft.y->textBox();
    xBox.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return xBox.hasFocus(); }));
    xBox.selectAll();
    QTest::keyClicks(&xBox, QStringLiteral("7.44"));
    QTest::keyClick(&xBox, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yBox.hasFocus(); }));
    EXPECT_EQ(draft.xOwner.saved, std::vector<double>{7.44});
    ASSERT_TRUE(draft.writerWrites());
    EXPECT_EQ(yBox.selectedText(), yBox.text()) << "the whole text selected";
    QTest::keyClicks(&yBox, QStringLiteral("9"));
    QTest::keyClick(&yBox, Qt::Key_Return);
    EXPECT_EQ(draft.yOwner.saved, std::vector<double>{9});

    QTest::keyClick(&yBox, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return xBox.hasFocus(); }));
    ASSERT_TRUE(draft.writerWrites());
    EXPECT_EQ(xBox.selectedText(), xBox.text());
    QTest::keyClicks(&xBox, QStringLiteral("3"));
    QTest::keyClick(&xBox, Qt::Key_Return);
    EXPECT_EQ(draft.xOwner.saved, (std::vector<double>{7.44, 3}));
}

}  // namespace
}  // namespace mirel::widgets

namespace mirel::widgets {
namespace {

// A column of value fields in the inspector's scroll area, 300 points high.
struct ScrolledFields {
    QWidget window;
    WorkspaceInspectorScrollArea* area = nullptr;
    QWidget* content = nullptr;
    std::vector<WorkspaceInspectorValueField*> fields;
    SavingOwner owner;

    ScrolledFields() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new WorkspaceInspectorScrollArea;
        area->setWidgetResizable(true);
        area->setFixedHeight(300);
        content = new QWidget;
        content->setFocusPolicy(Qt::NoFocus);
        auto* column = new QVBoxLayout(content);
        column->setSpacing(40);
        for (int index = 0; index < 12; ++index) {
            auto* field = new WorkspaceInspectorValueField(
                {"workspace.inspector.reset", "workspace.inspector.reset", -100, 100, 0, 2,
                 std::nullopt, false},
                owner.callbacks());
            field->setValue(index);
            column->addWidget(field);
            fields.push_back(field);
        }
        area->setWidget(content);
        layout->addWidget(area);
        window.resize(240, 300);
        window.show();
    }

    // The field's text box within the view's height: its top and bottom, from the view's top.
    std::pair<int, int> boxInView(int index) const {
        QLineEdit& box = fields[static_cast<std::size_t>(index)]->textBox();
        const int top = box.mapTo(area->viewport(), QPoint(0, 0)).y();
        return {top, top + box.height()};
    }
};

// Tab into a field just below the view scrolls only as far as shows it (its focus ring's small
// margin), and a widget holding the keys for that field meanwhile (a section while a save runs,
// the field disabled) moves the view not at all.
TEST_F(InspectorValueFieldDraftTest, TabScrollsTheInspectorOnlyAsFarAsShowsTheField) {
    for (const bool heldMeanwhile : {false, true}) {
        SCOPED_TRACE(heldMeanwhile);
        ScrolledFields scrolled;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrolled.window));
        scrolled.window.activateWindow();
        QApplication::setActiveWindow(&scrolled.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scrolled.window));
        // Scrolled down some way, as the devices' inspector is at its transform fields.
        scrolled.area->verticalScrollBar()->setValue(300);
        const int view = scrolled.area->viewport()->height();
        // The last field wholly in view.
        int last = 0;
        while (last + 1 < 12 && scrolled.boxInView(last + 1).second <= view)
            ++last;
        ASSERT_LT(last + 1, 12);
        QLineEdit& from = scrolled.fields[static_cast<std::size_t>(last)]->textBox();
        QLineEdit& to = scrolled.fields[static_cast<std::size_t>(last + 1)]->textBox();
        from.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return from.hasFocus(); }));
        const int before = scrolled.area->verticalScrollBar()->value();
        const int needed = scrolled.boxInView(last + 1).second - view;
        QWidget holder(scrolled.content);
        holder.setFocusPolicy(Qt::StrongFocus);
        holder.setGeometry(0, 0, 240, 20);
        holder.show();
        QMetaObject::Connection hold;
        if (heldMeanwhile) {
            // The save of the field left disables the next one as the focus moves to it; the
            // section holds the keys for it.
            hold = QObject::connect(&from, &QLineEdit::editingFinished, &holder, [&] {
                scrolled.fields[static_cast<std::size_t>(last + 1)]->setEnabled(false);
                setHoldsKeyboardFor(holder, &to);
                holder.setFocus(Qt::NoFocusReason);
            });
        }
        QTest::keyClicks(&from, QStringLiteral("4"));
        QTest::keyClick(&from, Qt::Key_Tab);
        QApplication::processEvents();
        const int moved = scrolled.area->verticalScrollBar()->value() - before;
        if (heldMeanwhile) {
            EXPECT_EQ(moved, 0) << "the view stays while the keys are held";
            continue;
        }
        ASSERT_TRUE(to.hasFocus());
        EXPECT_GT(moved, 0);
        EXPECT_LE(moved, needed + 8) << "scrolled no further than shows the field";
        EXPECT_GE(scrolled.boxInView(last + 1).first, 0);
    }
}

}  // namespace
}  // namespace mirel::widgets

namespace mirel::widgets {
namespace {

// A draft kept while the gate is closed, over which the other writer's values land: Escape back in
// the box abandons it and shows the last value written, saving nothing; a draft kept when the
// field goes away unconfirmed is saved by nothing either.
TEST_F(InspectorValueFieldDraftTest, EscapeAbandonsAKeptDraftForTheValueWrittenMeanwhile) {
    for (const bool abandoned : {true, false}) {
        SCOPED_TRACE(abandoned);
        auto draft = std::make_unique<DraftWindow>();
        ASSERT_TRUE(draft->activate());
        QLineEdit& box = draft->x->textBox();
        box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("12"));
        draft->gate->setAcceptsInput(false);
        ASSERT_TRUE(draft->writerWrites());
        draft->writer.stop();
        draft->x->setValue(33);
        EXPECT_EQ(box.text(), QStringLiteral("12"));
        draft->gate->setAcceptsInput(true);
        if (!abandoned) {
            QPointer<WorkspaceInspectorValueField> field = draft->x;
            draft->window.hide();
            field->deleteLater();
            ASSERT_TRUE(QTest::qWaitFor([&] { return field.isNull(); }));
            EXPECT_TRUE(draft->xOwner.saved.empty()) << "nothing saved unasked";
            continue;
        }
        if (!box.hasFocus())
            box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_EQ(box.text(), QStringLiteral("33"));
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_TRUE(draft->xOwner.saved.empty()) << "nothing saved";
    }
}

}  // namespace
}  // namespace mirel::widgets

#include "Mirel/Widgets/WidgetsAccessibility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <set>
#include <vector>

#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using testing::ensureWidgetsTestApplication;

bool becomes(const std::function<bool()>& condition) {
    for (int round = 0; round < 200 && !condition(); ++round) {
        testing::waitFor(10);
    }
    return condition();
}

// The objects an assistive technology reaches walking down from `root`.
std::set<QObject*> reachable(QAccessibleInterface* root, int depth = 0) {
    std::set<QObject*> found;
    if (root == nullptr || depth > 32) {
        return found;
    }
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface* child = root->child(index);
        if (child == nullptr) {
            continue;
        }
        found.insert(child->object());
        found.merge(reachable(child, depth + 1));
    }
    return found;
}

// While a modal alert shows, the windows it blocks are out of the tree (so a reader meets only
// the alert and its one focus); they come back when it closes. A window-modal alert covers its
// own window only, an application-modal one every window.
TEST(WidgetsAccessibilityTest, AModalAlertHidesTheWindowsItBlocks) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QMainWindow behind;
    QMainWindow other;
    for (QMainWindow* window : {&behind, &other}) {
        auto* content = new QWidget(window);
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLineEdit(content));
        layout->addWidget(new QPushButton(QStringLiteral("Export"), content));
        window->setCentralWidget(content);
        window->show();
    }
    const auto fieldOf = [](QMainWindow& window) { return window.findChild<QLineEdit*>(); };
    const auto shows = [](QWidget& window, QObject* object) {
        return reachable(QAccessible::queryAccessibleInterface(&window)).count(object) == 1;
    };
    ASSERT_TRUE(shows(behind, fieldOf(behind)));

    struct Case {
        const char* name;
        QWidget* parent;
        Qt::WindowModality modality;
        bool coversOther;
    };
    const Case cases[] = {{"window-modal", &behind, Qt::WindowModal, false},
                          {"application-modal", nullptr, Qt::ApplicationModal, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Quit Mirel?"), QString(),
                          QMessageBox::Cancel | QMessageBox::Ok, c.parent);
        alert.setWindowModality(c.modality);
        alert.show();
        ASSERT_TRUE(becomes([&] { return alert.isActiveWindow(); }));
        EXPECT_FALSE(shows(behind, fieldOf(behind)));
        EXPECT_FALSE(shows(behind, behind.findChild<QPushButton*>()));
        EXPECT_EQ(shows(other, fieldOf(other)), !c.coversOther);
        EXPECT_TRUE(shows(alert, alert.button(QMessageBox::Ok)));
        // One focus is read, a named button of the alert (not also the row of buttons that hands
        // its focus to it).
        std::vector<QObject*> focused;
        for (QObject* object : reachable(QAccessible::queryAccessibleInterface(qApp))) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(object);
            if (element != nullptr && element->state().focused)
                focused.push_back(object);
        }
        ASSERT_EQ(focused.size(), 1u);
        EXPECT_TRUE(alert.buttons().contains(focused.front()));
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(focused.front())
                         ->text(QAccessible::Name)
                         .isEmpty());
        alert.close();
        EXPECT_TRUE(shows(behind, fieldOf(behind)));
        EXPECT_TRUE(shows(other, fieldOf(other)));
    }

    // Content its own owner hid stays hidden after an alert over it closes.
    setAccessibleHidden(other.centralWidget(), true);
    {
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Quit Mirel?"), QString(),
                          QMessageBox::Ok, nullptr);
        alert.setWindowModality(Qt::ApplicationModal);
        alert.show();
        ASSERT_TRUE(becomes([&] { return alert.isVisible(); }));
    }
    EXPECT_TRUE(shows(behind, fieldOf(behind)));
    EXPECT_FALSE(shows(other, fieldOf(other)));
    setAccessibleHidden(other.centralWidget(), false);
}

// A reader without text values for buttons (AT-SPI) reads the shown value as the description.
TEST(WidgetsAccessibilityTest, AValueButtonDescribesItsValue) {
    ensureWidgetsTestApplication();
    QToolButton language;
    language.setMenu(new QMenu(&language));
    language.setAccessibleName(QStringLiteral("Language"));
    language.setText(QStringLiteral("English"));
    markAccessibleValueButton(&language);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&language);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Language");
    EXPECT_EQ(element->text(QAccessible::Value), "English");
    EXPECT_EQ(element->text(QAccessible::Description), "English");
    language.setText(QString::fromUtf8("简体中文"));
    EXPECT_EQ(element->text(QAccessible::Description), QString::fromUtf8("简体中文"));
    language.setAccessibleDescription(QStringLiteral("Choose the interface language"));
    EXPECT_EQ(element->text(QAccessible::Description), "Choose the interface language");
}

// A control scrolled past the fold is offscreen (not showing); scrolled into view it shows.
TEST(WidgetsAccessibilityTest, AControlScrolledOutOfViewIsOffscreen) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* top = new SwitchToggle(QStringLiteral("Shadow"), content);
    layout->addWidget(top);
    layout->addSpacing(1200);
    auto* below = new SwitchToggle(QStringLiteral("Reflection"), content);
    layout->addWidget(below);
    auto* pill =
        new WorkspaceInspectorChoiceButton(QStringLiteral("Matte"), std::string(), content);
    layout->addWidget(pill);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    ASSERT_TRUE(becomes([&] { return below->isVisible(); }));

    const auto offscreen = [](QWidget* widget) {
        return static_cast<bool>(QAccessible::queryAccessibleInterface(widget)->state().offscreen);
    };
    EXPECT_FALSE(offscreen(top));
    EXPECT_TRUE(offscreen(below));
    EXPECT_TRUE(offscreen(pill));
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    EXPECT_TRUE(offscreen(top));
    EXPECT_FALSE(offscreen(below));
    EXPECT_FALSE(offscreen(pill));
}

// A plain button, which keeps Qt's own element.
class PlainButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The kit's buttons read as Qt's own buttons do (role, name, states, actions), for every way
// they are set up; only the offscreen state is theirs.
TEST(WidgetsAccessibilityTest, KitButtonsReadAsQtButtonsDo) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    struct Case {
        const char* name;
        QString text;
        QString accessibleName;
        bool checkable;
        bool checked;
        bool exclusive;
        bool enabled;
        bool down;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Matte"), QString(), false, false, false, true, false},
        {"named", QStringLiteral("M"), QStringLiteral("Matte finish"), false, false, false, true,
         false},
        {"mnemonic", QStringLiteral("&Export && share"), QString(), false, false, false, true,
         false},
        {"checkable", QStringLiteral("Glossy"), QString(), true, false, false, true, false},
        {"checked", QStringLiteral("Glossy"), QString(), true, true, false, true, false},
        {"exclusive", QStringLiteral("Glossy"), QString(), true, true, true, true, false},
        {"disabled", QStringLiteral("Glossy"), QString(), true, false, false, false, false},
        {"held down", QStringLiteral("Matte"), QString(), false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* kit = new WorkspaceInspectorChoiceButton(c.text, std::string(), &window);
        auto* plain = new PlainButton(&window);
        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(kit), static_cast<QAbstractButton*>(plain)}) {
            button->setText(c.text);
            button->setAccessibleName(c.accessibleName);
            button->setToolTip(QStringLiteral("Finish"));
            button->setFocusPolicy(Qt::StrongFocus);
            button->setCheckable(c.checkable);
            button->setChecked(c.checked);
            button->setAutoExclusive(c.exclusive);
            button->setEnabled(c.enabled);
            button->setDown(c.down);
        }
        window.show();
        QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(kit);
        QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(plain);
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(qts, nullptr);
        EXPECT_EQ(ours->role(), qts->role());
        for (const QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Accelerator})
            EXPECT_EQ(ours->text(kind), qts->text(kind)) << kind;
        QAccessible::State state = ours->state();
        state.offscreen = false;
        EXPECT_EQ(state, qts->state());
        ASSERT_NE(ours->actionInterface(), nullptr);
        EXPECT_EQ(ours->actionInterface()->actionNames(), qts->actionInterface()->actionNames());
        const QString press = QAccessibleActionInterface::pressAction();
        EXPECT_EQ(ours->actionInterface()->keyBindingsForAction(press),
                  qts->actionInterface()->keyBindingsForAction(press));
    }
}

}  // namespace
}  // namespace mirel::widgets

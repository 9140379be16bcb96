#include "Mirel/Widgets/WidgetsAccessibility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "TestSupport/AccessibleNames.h"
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
// A slider's number is read and set through the value interface, one complete edit per setting;
// a disabled slider takes none.
TEST(WidgetsAccessibilityTest, ASliderOffersItsNumberThroughTheValueInterface) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QWidget window;
    auto* slider = new WorkspaceSliderControl(&window);
    slider->setRange(0, 10);
    slider->setStepSize(0.5);
    slider->setValue(3);
    std::vector<double> moved;
    QObject::connect(slider, &WorkspaceSliderControl::valueMoved,
                     [&](double value) { moved.push_back(value); });
    window.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(element, nullptr);
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 3);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 10);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 0.5);
    EXPECT_FALSE(element->text(QAccessible::Value).isEmpty());
    value->setCurrentValue(12.0);
    EXPECT_EQ(moved, std::vector<double>{10});
    slider->setEnabled(false);
    value->setCurrentValue(5.0);
    EXPECT_EQ(moved, std::vector<double>{10});
}

// An inspector slider (the camera's, a label's size) offers the number it shows, in its own units,
// where a reader meets it: on its named control.
TEST(WidgetsAccessibilityTest, AnInspectorSliderOffersItsOwnNumberOnItsNamedControl) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QWidget window;
    WorkspaceInspectorSlider::Options options;
    options.lower = 10;
    options.upper = 100;
    options.step = 5;
    auto* slider = new WorkspaceInspectorSlider(options, &window);
    slider->setValue(40);
    std::vector<double> edited;
    int edits = 0;
    QObject::connect(slider, &WorkspaceInspectorSlider::valueEdited,
                     [&](double value) { edited.push_back(value); });
    QObject::connect(slider, &WorkspaceInspectorSlider::editingChanged,
                     [&](bool editing) { edits += editing ? 1 : 0; });
    window.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&slider->controlArea());
    ASSERT_NE(element, nullptr);
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 40);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 10);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 5);
    // Its track, which holds the fraction drawn, is no second slider beside it.
    int sliders = 0;
    const std::function<void(QAccessibleInterface*)> count = [&](QAccessibleInterface* each) {
        sliders += each->role() == QAccessible::Slider ? 1 : 0;
        for (int index = 0; index < each->childCount(); ++index)
            if (QAccessibleInterface* child = each->child(index))
                count(child);
    };
    count(QAccessible::queryAccessibleInterface(&window));
    EXPECT_EQ(sliders, 1);
    // Set to a number between steps and beyond the range, it lands on a step inside it.
    value->setCurrentValue(71.0);
    value->setCurrentValue(500.0);
    EXPECT_EQ(edited, (std::vector<double>{70, 100}));
    EXPECT_EQ(edits, 2);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 100);
    slider->setEnabled(false);
    value->setCurrentValue(20.0);
    EXPECT_EQ(edited.size(), 2U);
}

// An icon button showing a choice (Bold, an alignment) reads pressed exactly while selected; one
// that never shows a choice is a plain button.
TEST(WidgetsAccessibilityTest, AnIconButtonShowingAChoiceReadsPressedWhileSelected) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QWidget window;
    auto* bold = new WorkspaceInspectorIconButton(28, &window);
    bold->setAccessibleName(QStringLiteral("Bold"));
    auto* plain = new WorkspaceInspectorIconButton(28, &window);
    plain->setAccessibleName(QStringLiteral("Add"));
    bold->setSelected(false);
    window.show();
    QAccessibleInterface* boldElement = QAccessible::queryAccessibleInterface(bold);
    ASSERT_NE(boldElement, nullptr);
    EXPECT_TRUE(boldElement->state().checkable);
    EXPECT_FALSE(boldElement->state().checked);
    bold->setSelected(true);
    EXPECT_TRUE(boldElement->state().checked);
    EXPECT_TRUE(boldElement->state().pressed);
    QAccessibleInterface* plainElement = QAccessible::queryAccessibleInterface(plain);
    ASSERT_NE(plainElement, nullptr);
    EXPECT_FALSE(plainElement->state().checkable);
    EXPECT_EQ(plainElement->role(), QAccessible::Button);
}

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

// A card of a panel whose class has no meta-object of its own, as Qt's container.
class ScrolledPlainCard final : public QFrame {
public:
    explicit ScrolledPlainCard(QWidget* parent) : QFrame(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Position"), this));
    }
};

// Qt's own controls and a plain card in a scroll area: offscreen while scrolled out of view, in
// either direction, showing once scrolled in; otherwise read as Qt reads them (role, value and
// text interfaces), and reached in the tree as before.
TEST(WidgetsAccessibilityTest, QtControlsScrolledOutOfViewAreOffscreen) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    struct Kind {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        QAccessible::Role role;
    };
    const Kind kinds[] = {
        {"field", [](QWidget* parent) { return new QLineEdit(QStringLiteral("12"), parent); },
         QAccessible::EditableText},
        {"slider", [](QWidget* parent) { return new QSlider(Qt::Horizontal, parent); },
         QAccessible::Slider},
        {"check box",
         [](QWidget* parent) { return new QCheckBox(QStringLiteral("Shadow"), parent); },
         QAccessible::CheckBox},
        {"combo box",
         [](QWidget* parent) {
             auto* box = new QComboBox(parent);
             box->addItems({QStringLiteral("Matte"), QStringLiteral("Glossy")});
             return box;
         },
         QAccessible::ComboBox},
        {"spin box", [](QWidget* parent) { return new QSpinBox(parent); }, QAccessible::SpinBox},
        {"plain card", [](QWidget* parent) { return new ScrolledPlainCard(parent); },
         QAccessible::Border},
    };
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    std::vector<std::pair<QWidget*, QWidget*>> pairs;  // (above the fold, below it)
    for (const Kind& kind : kinds)
        pairs.emplace_back(kind.make(content), nullptr);
    for (auto& [top, below] : pairs)
        layout->addWidget(top);
    layout->addSpacing(1600);
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        pairs[index].second = kinds[index].make(content);
        layout->addWidget(pairs[index].second);
    }
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    ASSERT_TRUE(becomes([&] { return pairs.back().second->isVisible(); }));

    const auto state = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->state();
    };
    // The area's top rows fit in its 200 pixels.
    const auto inView = [&](QWidget* widget) {
        return widget->mapTo(area.viewport(), QPoint(0, widget->height())).y() <=
               area.viewport()->height();
    };
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        SCOPED_TRACE(kinds[index].name);
        auto [top, below] = pairs[index];
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(top);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), kinds[index].role);
        if (inView(top)) {
            EXPECT_FALSE(state(top).offscreen);
        }
        EXPECT_TRUE(state(below).offscreen);
        EXPECT_FALSE(state(below).invisible);
        EXPECT_EQ(reachable(QAccessible::queryAccessibleInterface(&area)).count(below), 1u);
    }
    // Qt's value and text interfaces are still there.
    EXPECT_NE(QAccessible::queryAccessibleInterface(pairs[0].second)->textInterface(), nullptr);
    EXPECT_NE(QAccessible::queryAccessibleInterface(pairs[0].second)->editableTextInterface(),
              nullptr);
    ASSERT_NE(QAccessible::queryAccessibleInterface(pairs[1].second)->valueInterface(), nullptr);
    static_cast<QSlider*>(pairs[1].second)->setValue(42);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(pairs[1].second)->valueInterface()->currentValue(),
        42);
    EXPECT_TRUE(state(pairs[2].second).checkable);

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        SCOPED_TRACE(kinds[index].name);
        EXPECT_TRUE(state(pairs[index].first).offscreen);
        EXPECT_FALSE(state(pairs[index].second).offscreen);
    }
    area.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(state(pairs[0].first).offscreen);
    EXPECT_TRUE(state(pairs[0].second).offscreen);

    // A control removed while its element is held leaves nothing behind to read.
    QWidget* removed = pairs[0].first;
    const QAccessible::Id removedId =
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(removed));
    delete removed;
    EXPECT_EQ(QAccessible::accessibleInterface(removedId), nullptr);
}

// The elements of a window that are focused: the window's own and those under it.
std::vector<QObject*> accessibilityFocusedElements(QWidget& window) {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    std::set<QObject*> objects = reachable(root);
    objects.insert(&window);
    std::vector<QObject*> focused;
    for (QObject* object : objects) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(object);
        if (element != nullptr && element->state().focused)
            focused.push_back(object);
    }
    return focused;
}

// A container that hands its focus to a field, and the text box of an editable combo box, which
// hands its focus to the combo box, are no second focus: a reader meets one, the control that
// holds it.
TEST(WidgetsAccessibilityTest, AWidgetHandingItsFocusOnIsNoSecondFocus) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* sheet = new QFrame(&window);
    auto* field = new QLineEdit(sheet);
    (new QVBoxLayout(sheet))->addWidget(field);
    sheet->setFocusProxy(field);
    layout->addWidget(sheet);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    layout->addWidget(combo);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(becomes([&] { return window.isActiveWindow(); }));

    sheet->setFocus();
    ASSERT_TRUE(becomes([&] { return field->hasFocus(); }));
    EXPECT_EQ(accessibilityFocusedElements(window), std::vector<QObject*>{field});
    // The combo box's text box hands its focus to the combo box, which holds it.
    combo->setFocus();
    ASSERT_TRUE(becomes([&] { return combo->hasFocus(); }));
    ASSERT_TRUE(combo->lineEdit()->hasFocus());
    EXPECT_EQ(accessibilityFocusedElements(window), std::vector<QObject*>{combo});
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

// Every element reached walking down a window of Qt's controls and containers names the element
// it was reached from as its parent, and that element finds it at its place (a tab of a tab bar
// too), so a reader moving through the tree comes back where it was.
TEST(WidgetsAccessibilityTest, QtControlsKeepTheTreeNavigable) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLineEdit(QStringLiteral("12")));
    layout->addWidget(new QSpinBox);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({QStringLiteral("Matte"), QStringLiteral("Glossy")});
    layout->addWidget(combo);
    layout->addWidget(new QSlider(Qt::Horizontal));
    layout->addWidget(new QCheckBox(QStringLiteral("Shadow")));
    auto* tabs = new QTabWidget;
    tabs->addTab(new QLabel(QStringLiteral("Position")), QStringLiteral("Layout"));
    tabs->addTab(new QLineEdit, QStringLiteral("Export"));
    layout->addWidget(tabs);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Phone"), QStringLiteral("Laptop")});
    layout->addWidget(list);
    auto* group = new QGroupBox(QStringLiteral("Finish"));
    (new QVBoxLayout(group))->addWidget(new QRadioButton(QStringLiteral("Matte")));
    layout->addWidget(group);
    auto* area = new QScrollArea;
    auto* inner = new QWidget;
    auto* deepField = new QLineEdit(inner);
    (new QVBoxLayout(inner))->addWidget(deepField);
    area->setWidget(inner);
    layout->addWidget(area);
    window.setCentralWidget(central);
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
    window.show();
    ASSERT_TRUE(becomes([&] { return window.isVisible(); }));

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    int tabsMet = 0;
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* element,
                                                                     int depth) {
        ASSERT_LT(depth, 32);
        for (int index = 0; index < element->childCount(); ++index) {
            QAccessibleInterface* child = element->child(index);
            ASSERT_NE(child, nullptr);
            SCOPED_TRACE(child->text(QAccessible::Name).toStdString());
            if (child->role() == QAccessible::PageTab)
                ++tabsMet;
            EXPECT_EQ(child->parent(), element);
            EXPECT_EQ(element->indexOfChild(child), index);
            if (child->object() != nullptr && child->object() != element->object()) {
                EXPECT_EQ(QAccessible::queryAccessibleInterface(child->object()), child);
            }
            walk(child, depth + 1);
        }
    };
    walk(root, 0);
    EXPECT_EQ(tabsMet, 2);
    // Up from a field inside a scroll area inside the window: the window's own element.
    QAccessibleInterface* up = QAccessible::queryAccessibleInterface(deepField);
    for (int step = 0; up != nullptr && up->object() != &window && step < 32; ++step)
        up = up->parent();
    EXPECT_EQ(up, root);
}

// Ends an application of its own while controls with elements are still there, then the process.
[[noreturn]] void endTheApplicationBeforeItsControls() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "WidgetsTests";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    installWidgetsAccessibility();
    // Kept past the application, each with Qt's element and its own.
    for (int index = 0; index < 32; ++index)
        QAccessible::queryAccessibleInterface(new QLineEdit);
    delete application;
    std::_Exit(0);
}

// The application ending while controls are still there: its registry of elements is torn down
// in no set order, and no element reads Qt's element of its widget once that is gone.
TEST(WidgetsAccessibilityTeardown, TheApplicationEndingBeforeItsControlsReadsNoElementGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheApplicationBeforeItsControls(), ::testing::ExitedWithCode(0), "");
}

// An alert's icon is no element (its role says it is a warning) and its row of buttons is named,
// in either language.
TEST(WidgetsAccessibilityTest, EveryElementOfAnAlertIsNamedInBothLanguages) {
    ensureWidgetsTestApplication();
    installWidgetsAccessibility();
    QMessageBox alert(QMessageBox::Warning, QString(), QString(),
                      QMessageBox::Cancel | QMessageBox::Ok, nullptr);
    // Its texts follow the language, as the application's alerts do.
    Localization::shared().track(&alert, [&alert] {
        alert.setWindowTitle(localized("common.delete"));
        alert.setText(localized("common.delete"));
        alert.setInformativeText(localized("common.close"));
    });
    alert.show();
    ASSERT_TRUE(becomes([&] { return alert.isVisible(); }));
    for (const std::string& fault : mirel::testing::accessibleNameFaults(alert, 4))
        ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace mirel::widgets

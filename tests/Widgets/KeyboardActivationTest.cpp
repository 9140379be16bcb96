#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using testing::ensureWidgetsTestApplication;

// A top-level window that counts the Escape it gets (the dashboard closes its top presentation,
// settings close), unless `keepsOpen` says a field holds a draft that closing would lose.
class CountingWindow final : public QWidget {
public:
    explicit CountingWindow(Qt::WindowFlags flags = {}) : QWidget(nullptr, flags) {}
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// One window of a kind, its focus places by name and what happened in it: a button's press (its
// `pressed`, which every way of pressing sends at once), a field's commit, a window's Escape.
struct KeyWindow {
    std::unique_ptr<QWidget> window;
    std::map<std::string, QWidget*> places;
    std::map<std::string, QAbstractButton*> buttons;
    std::map<std::string, int> happened;

    void count(const std::string& name) { ++happened[name]; }
    template <typename Button>
    Button* button(Button* made, const std::string& name) {
        buttons[name] = made;
        QObject::connect(made, &QAbstractButton::pressed, [this, name] { count(name); });
        return made;
    }
    QLineEdit* field(QWidget* parent, const std::string& name) {
        auto* made = new QLineEdit(parent);
        QObject::connect(made, &QLineEdit::returnPressed, [this, name] { count(name); });
        return made;
    }
    QWidget* canvas(QWidget* parent) {
        auto* made = new QWidget(parent);
        made->setFocusPolicy(Qt::StrongFocus);
        made->setMinimumSize(80, 40);
        return made;
    }
    QSlider* slider(QWidget* parent) {
        auto* made = new QSlider(Qt::Horizontal, parent);
        made->setFocusPolicy(Qt::StrongFocus);
        return made;
    }
    WorkspaceInspectorChoiceButton* pill(QWidget* parent, const std::string& name) {
        return button(new WorkspaceInspectorChoiceButton(QString::fromStdString(name), {}, parent),
                      name);
    }
    // A plain button of the kit's kind (no push button): a footer's Advanced, Export, Cancel.
    QToolButton* plainButton(QWidget* parent, const std::string& name) {
        auto* made = button(new QToolButton(parent), name);
        made->setText(QString::fromStdString(name));
        made->setFocusPolicy(Qt::TabFocus);
        return made;
    }
};

// A plain window as the dashboard: the header's search and New Project, a pill, a slider, a
// canvas; Import is a push button made the default, which Return from elsewhere must not press.
std::unique_ptr<KeyWindow> dashboardWindow() {
    auto w = std::make_unique<KeyWindow>();
    auto* window = new CountingWindow;
    w->window.reset(window);
    window->onEscape = [raw = w.get()] { raw->count("escape"); };
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(w->places["field"] = w->field(window, "field"));
    layout->addWidget(w->places["button"] = w->button(
                          new QPushButton(QStringLiteral("New Project"), window), "newProject"));
    auto* import = w->button(new QPushButton(QStringLiteral("Import"), window), "import");
    import->setDefault(true);
    layout->addWidget(import);
    layout->addWidget(w->places["pill"] = w->pill(window, "pill"));
    layout->addWidget(w->places["slider"] = w->slider(window));
    layout->addWidget(w->places["canvas"] = w->canvas(window));
    return w;
}

// A workspace: Space plays, Escape is a window shortcut; a card waiting for an answer holds Allow
// (a push button made the default) and Deny; an inspector value field beside a line field.
std::unique_ptr<KeyWindow> workspaceWindow() {
    auto w = std::make_unique<KeyWindow>();
    w->window = std::make_unique<QWidget>();
    QWidget* window = w->window.get();
    auto* play = new QAction(window);
    play->setShortcut(Qt::Key_Space);
    QObject::connect(play, &QAction::triggered, [raw = w.get()] { raw->count("play"); });
    window->addAction(play);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, [raw = w.get()] { raw->count("escape"); });
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(w->places["canvas"] = w->canvas(window));
    layout->addWidget(w->places["field"] = w->field(window, "field"));
    WorkspaceInspectorEditSessionCallbacks callbacks;
    callbacks.begin = [] { return std::any(1); };
    callbacks.valueAtStart = [](const std::any&) { return 0.0; };
    callbacks.preview = [](double, const std::any*) {};
    callbacks.commit = [raw = w.get()](const std::any*) { raw->count("value"); };
    auto* value = new WorkspaceInspectorValueField(
        {"workspace.inspector.reset", "workspace.inspector.reset", 0, 10, 0, 2, std::nullopt, true},
        callbacks, window);
    layout->addWidget(value);
    w->places["value field"] = &value->textBox();
    layout->addWidget(w->places["pill"] = w->pill(window, "pill"));
    layout->addWidget(w->places["switch"] =
                          w->button(new SwitchToggle(QStringLiteral("Shadow"), window), "switch"));
    layout->addWidget(w->places["slider"] = w->slider(window));
    layout->addWidget(w->places["check box"] =
                          w->button(new QCheckBox(QStringLiteral("Loop"), window), "check box"));
    // A checkable button that is no choice: Add, which shows whether its library is open.
    QToolButton* disclosure = w->plainButton(window, "add");
    disclosure->setCheckable(true);
    layout->addWidget(w->places["disclosure"] = disclosure);
    auto* card = new QWidget(window);
    auto* cardLayout = new QHBoxLayout(card);
    auto* allow = w->button(new QPushButton(QStringLiteral("Allow"), card), "allow");
    allow->setDefault(true);
    allow->setAutoDefault(true);
    cardLayout->addWidget(allow);
    cardLayout->addWidget(w->places["card's other button"] =
                              w->button(new QPushButton(QStringLiteral("Deny"), card), "deny"));
    w->places["card's button"] = allow;
    layout->addWidget(card);
    return w;
}

// An export panel over a workspace: pills, a slider and the file name in the panel, the footer's
// Advanced, Export (the panel's marked default) and Cancel (also Escape); the canvas beside the
// panel is outside the default's reach.
std::unique_ptr<KeyWindow> exportWindow(bool exportEnabled) {
    auto w = std::make_unique<KeyWindow>();
    w->window = std::make_unique<QWidget>();
    QWidget* window = w->window.get();
    auto* layout = new QHBoxLayout(window);
    layout->addWidget(w->places["canvas"] = w->canvas(window));
    auto* panel = new QWidget(window);
    layout->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(w->places["pill"] = w->pill(panel, "pill"));
    column->addWidget(w->places["slider"] = w->slider(panel));
    column->addWidget(w->places["field"] = w->field(panel, "field"));
    column->addWidget(w->places["Advanced"] = w->plainButton(panel, "advanced"));
    QToolButton* exportButton = w->plainButton(panel, "export");
    column->addWidget(w->places["Export"] = exportButton);
    QToolButton* cancel = w->plainButton(panel, "cancel");
    column->addWidget(w->places["Cancel"] = cancel);
    markDefaultButton(*exportButton, panel);
    exportButton->setEnabled(exportEnabled);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
    QObject::connect(escape, &QShortcut::activated, cancel, &QAbstractButton::click);
    return w;
}

// Settings: a window whose Escape closes it unless a field keeps its draft; the shortcut search
// is a plain field, the profile name keeps Escape while it holds a typed name.
std::unique_ptr<KeyWindow> settingsWindow() {
    auto w = std::make_unique<KeyWindow>();
    auto* window = new CountingWindow(Qt::Dialog);
    w->window.reset(window);
    auto* layout = new QVBoxLayout(window);
    QLineEdit* search = w->field(window, "search");
    QLineEdit* name = w->field(window, "name");
    keepEscapeWhileModified(*name);
    window->onEscape = [raw = w.get(), window] {
        const QList<QLineEdit*> fields = window->findChildren<QLineEdit*>();
        if (std::none_of(fields.begin(), fields.end(), [](QLineEdit* f) { return keepsEscape(f); }))
            raw->count("close");
    };
    layout->addWidget(w->places["search field"] = search);
    layout->addWidget(w->places["profile name"] = name);
    layout->addWidget(w->places["button"] = w->button(
                          new QPushButton(QStringLiteral("Edit Profile"), window), "profile"));
    layout->addWidget(w->places["switch"] =
                          w->button(new SwitchToggle(QStringLiteral("Notify"), window), "switch"));
    return w;
}

// A dialog of ours: a field, OK as the push button made the default, Cancel; Escape cancels.
std::unique_ptr<KeyWindow> dialogWindow() {
    auto w = std::make_unique<KeyWindow>();
    auto dialog = std::make_unique<QDialog>();
    QObject::connect(dialog.get(), &QDialog::rejected,
                     [raw = w.get()] { raw->count("cancelled"); });
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(w->places["field"] = w->field(dialog.get(), "field"));
    auto* ok = w->button(new QPushButton(QStringLiteral("OK"), dialog.get()), "ok");
    ok->setDefault(true);
    layout->addWidget(w->places["OK"] = ok);
    layout->addWidget(w->places["Cancel"] = w->button(
                          new QPushButton(QStringLiteral("Cancel"), dialog.get()), "cancel"));
    w->window = std::move(dialog);
    return w;
}

// The Trash alert: Cancel is its default and its Escape; "Move to Trash" is destructive.
std::unique_ptr<KeyWindow> alertWindow() {
    auto w = std::make_unique<KeyWindow>();
    auto alert = std::make_unique<QMessageBox>();
    alert->setText(QStringLiteral("Move this project to the Trash?"));
    QPushButton* cancel =
        w->button(alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole), "cancel");
    QPushButton* trash = w->button(
        alert->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole), "trash");
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    w->places["Cancel"] = cancel;
    w->places["Move to Trash"] = trash;
    w->window = std::move(alert);
    return w;
}

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
constexpr Key kReturn{"Return", Qt::Key_Return, Qt::NoModifier};
constexpr Key kEnter{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier};
constexpr Key kSpace{"Space", Qt::Key_Space, Qt::NoModifier};
constexpr Key kEscape{"Escape", Qt::Key_Escape, Qt::NoModifier};

struct Row {
    const char* kind;
    const char* place;
    Key key;
    std::set<std::string> happens;  // exactly these, once each; nothing else
    bool keepsFocus = false;        // the focus is on the place afterwards
};

std::unique_ptr<KeyWindow> makeWindow(const std::string& kind) {
    if (kind == "dashboard")
        return dashboardWindow();
    if (kind == "workspace")
        return workspaceWindow();
    if (kind == "export panel")
        return exportWindow(true);
    if (kind == "export panel, export disabled")
        return exportWindow(false);
    if (kind == "settings")
        return settingsWindow();
    if (kind == "dialog")
        return dialogWindow();
    return alertWindow();
}

// Every window kind × focus place × Return, keypad Enter, Space, Escape: the focused button
// presses itself, a choice takes Space only, a field commits on Return and keeps the focus, Return
// elsewhere runs only a default the window marked (within its reach), never a push button made
// the default elsewhere; Escape is the window's unless a field keeps its draft.
TEST(KeyboardActivationTest, EachKeyDoesWhatTheFocusedControlIs) {
    ensureWidgetsTestApplication();
    installKeyboardActivation(*qApp);
    const std::vector<Row> rows = {
        // Dashboard: nothing is the default; Import (made the default) never presses from afar.
        {"dashboard", "field", kReturn, {"field"}, true},
        {"dashboard", "field", kEnter, {"field"}, true},
        {"dashboard", "field", kSpace, {}, true},
        {"dashboard", "field", kEscape, {"escape"}},
        {"dashboard", "button", kReturn, {"newProject"}},
        {"dashboard", "button", kEnter, {"newProject"}},
        {"dashboard", "button", kSpace, {"newProject"}},
        {"dashboard", "button", kEscape, {"escape"}},
        {"dashboard", "pill", kReturn, {}},
        {"dashboard", "pill", kEnter, {}},
        {"dashboard", "pill", kSpace, {"pill"}},
        {"dashboard", "slider", kReturn, {}},
        {"dashboard", "canvas", kReturn, {}},
        {"dashboard", "canvas", kEscape, {"escape"}},
        // Workspace with a card waiting: only the card's own button answers it.
        {"workspace", "canvas", kReturn, {}},
        {"workspace", "canvas", kEnter, {}},
        {"workspace", "canvas", kSpace, {"play"}},
        {"workspace", "canvas", kEscape, {"escape"}},
        {"workspace", "field", kReturn, {"field"}, true},
        {"workspace", "field", kEscape, {"escape"}},
        {"workspace", "value field", kReturn, {"value"}, true},
        {"workspace", "value field", kEnter, {"value"}, true},
        {"workspace", "pill", kReturn, {}},
        {"workspace", "pill", kSpace, {"pill"}},
        {"workspace", "switch", kReturn, {}},
        {"workspace", "switch", kSpace, {"switch"}},
        {"workspace", "slider", kReturn, {}},
        {"workspace", "slider", kSpace, {"play"}},
        {"workspace", "check box", kReturn, {}},
        {"workspace", "check box", kEnter, {}},
        {"workspace", "check box", kSpace, {"check box"}},
        {"workspace", "disclosure", kReturn, {"add"}},
        {"workspace", "disclosure", kSpace, {"add"}},
        {"workspace", "card's button", kReturn, {"allow"}},
        {"workspace", "card's button", kEnter, {"allow"}},
        {"workspace", "card's button", kSpace, {"allow"}},
        {"workspace", "card's button", kEscape, {"escape"}},
        {"workspace", "card's other button", kReturn, {"deny"}},
        {"workspace", "card's other button", kSpace, {"deny"}},
        // Export panel: Return exports from its pills, slider and field; the footer's buttons
        // press themselves; the canvas beside it exports nothing.
        {"export panel", "pill", kReturn, {"export"}},
        {"export panel", "pill", kEnter, {"export"}},
        {"export panel", "pill", kSpace, {"pill"}},
        {"export panel", "pill", kEscape, {"cancel"}},
        {"export panel", "slider", kReturn, {"export"}},
        {"export panel", "slider", kSpace, {}},
        {"export panel", "field", kReturn, {"field", "export"}, true},
        {"export panel", "field", kEscape, {"cancel"}},
        {"export panel", "Advanced", kReturn, {"advanced"}},
        {"export panel", "Advanced", kEnter, {"advanced"}},
        {"export panel", "Advanced", kSpace, {"advanced"}},
        {"export panel", "Export", kReturn, {"export"}},
        {"export panel", "Export", kSpace, {"export"}},
        {"export panel", "Cancel", kReturn, {"cancel"}},
        {"export panel", "Cancel", kEnter, {"cancel"}},
        {"export panel", "Cancel", kSpace, {"cancel"}},
        {"export panel", "Cancel", kEscape, {"cancel"}},
        {"export panel", "canvas", kReturn, {}},
        {"export panel", "canvas", kEscape, {"cancel"}},
        {"export panel, export disabled", "pill", kReturn, {}},
        {"export panel, export disabled", "field", kReturn, {"field"}, true},
        // Settings: Escape closes, also after the search was typed in; a typed profile name keeps
        // it.
        {"settings", "search field", kEscape, {"close"}},
        {"settings", "search field", kReturn, {"search"}, true},
        {"settings", "profile name", kEscape, {}, true},
        {"settings", "profile name", kReturn, {"name"}, true},
        {"settings", "button", kReturn, {"profile"}},
        {"settings", "button", kEscape, {"close"}},
        {"settings", "switch", kReturn, {}},
        {"settings", "switch", kEnter, {}},
        {"settings", "switch", kSpace, {"switch"}},
        {"settings", "switch", kEscape, {"close"}},
        // A dialog of ours: its default push button is not pressed from the field; Escape
        // cancels, typed text or not.
        {"dialog", "field", kReturn, {"field"}, true},
        {"dialog", "field", kEnter, {"field"}, true},
        {"dialog", "field", kEscape, {"cancelled"}},
        {"dialog", "OK", kReturn, {"ok"}},
        {"dialog", "Cancel", kReturn, {"cancel"}},
        {"dialog", "Cancel", kSpace, {"cancel"}},
        // The Trash alert: Return on its default, Cancel, never trashes.
        {"alert", "Cancel", kReturn, {"cancel"}},
        {"alert", "Cancel", kEnter, {"cancel"}},
        {"alert", "Cancel", kSpace, {"cancel"}},
        {"alert", "Cancel", kEscape, {"cancel"}},
        {"alert", "Move to Trash", kReturn, {"trash"}},
        {"alert", "Move to Trash", kEscape, {"cancel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " / " + row.place + " / " + row.key.name);
        std::unique_ptr<KeyWindow> w = makeWindow(row.kind);
        w->window->show();
        w->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->window.get()));
        QWidget* place = w->places.at(row.place);
        place->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), place);
        const QPointer<QWidget> kept = place;
        // A field gets text typed first: a draft, for Escape.
        if (qobject_cast<QLineEdit*>(place) != nullptr)
            QTest::keyClicks(place, QStringLiteral("7"));
        QTest::keyClick(place, row.key.key, row.key.modifiers);
        // A press starts at once; its click may follow its short animation.
        for (const std::string& name : row.happens) {
            if (w->buttons.count(name) > 0) {
                int clicks = 0;
                QObject::connect(w->buttons.at(name), &QAbstractButton::clicked, [&] { ++clicks; });
                if (w->buttons.at(name)->isDown()) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; })) << name;
                }
            }
        }
        std::map<std::string, int> expected;
        for (const std::string& name : row.happens)
            expected[name] = 1;
        std::map<std::string, int> happened;
        for (const auto& [name, count] : w->happened)
            if (count != 0)
                happened[name] = count;
        EXPECT_EQ(happened, expected);
        if (row.keepsFocus) {
            EXPECT_EQ(QApplication::focusWidget(), kept.data()) << "the focus left the field";
        }
        if (std::string(row.place) == "profile name" && row.key.key == Qt::Key_Escape) {
            EXPECT_EQ(static_cast<QLineEdit*>(place)->text(), QStringLiteral("7"));
        }
    }
}

// A control that takes the focus by Tab, Shift+Tab or from the program shows whole in every
// scroll area holding it: a column scrolled away from it and a strip inside that column.
TEST(KeyboardActivationTest, AFocusedControlIsScrolledIntoView) {
    ensureWidgetsTestApplication();
    installKeyboardActivation(*qApp);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* column = new QScrollArea(&window);
    column->setFixedSize(240, 160);
    column->setWidgetResizable(true);
    layout->addWidget(column);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    std::vector<QPushButton*> buttons;
    for (int index = 0; index < 12; ++index) {
        buttons.push_back(new QPushButton(QString::number(index), content));
        buttons.back()->setFixedHeight(40);
        rows->addWidget(buttons.back());
    }
    auto* strip = new QScrollArea(content);
    strip->setFixedHeight(60);
    strip->setWidgetResizable(true);
    auto* stripContent = new QWidget;
    auto* pills = new QHBoxLayout(stripContent);
    std::vector<QPushButton*> stripButtons;
    for (int index = 0; index < 12; ++index) {
        stripButtons.push_back(new QPushButton(QStringLiteral("Pill %1").arg(index), stripContent));
        stripButtons.back()->setFixedWidth(90);
        pills->addWidget(stripButtons.back());
    }
    strip->setWidget(stripContent);
    rows->addWidget(strip);
    column->setWidget(content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto shownIn = [](const QScrollArea& area, const QWidget& widget) {
        const QRect frame(widget.mapTo(area.viewport(), QPoint(0, 0)), widget.size());
        return area.viewport()->rect().contains(frame);
    };
    buttons.front()->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 9; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), buttons[9]);
    EXPECT_TRUE(shownIn(*column, *buttons[9]));

    // Given the focus by the program: the last pill, out of both areas.
    column->verticalScrollBar()->setValue(0);
    stripButtons.back()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(shownIn(*strip, *stripButtons.back()));
    EXPECT_TRUE(shownIn(*column, *stripButtons.back()));

    // Back by Shift+Tab to the first row.
    buttons.front()->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(shownIn(*column, *buttons.front()));
}

}  // namespace
}  // namespace mirel::widgets

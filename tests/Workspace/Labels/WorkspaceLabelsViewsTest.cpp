#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Scene/Labels/UseCases/InstalledDirectionalLabelFontCatalogProviding.h"
#include "Mirel/Scene/Labels/UseCases/ListInstalledDirectionalLabelFontsUseCase.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Background/WorkspaceSystemColorPaletteView.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontPicker.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelTextEditor.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelTextPopovers.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelTextTools.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsSection.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommanding.h"
#include "TestSupport/FocusedAccessibles.h"
#include "Workspace/Labels/LabelsTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDirectionalLabelSettings;
using scene::SceneDirectionalLabelSlot;
using testing::LabelsTestWorkspace;
using workspace::testing::waitUntil;

double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Clicks the right-centre slot of `section`'s diagram; its editor's popover once it shows, else
// null.
QWidget* openRightCenterEditor(WorkspaceLabelsSection& section) {
    QTest::mouseClick(&section.diagram().button(SceneDirectionalLabelSlot::rightCenter),
                      Qt::LeftButton);
    QWidget* popover = section.diagram().popover();
    if (popover == nullptr || !waitUntil([&] { return popover->isVisible(); }))
        return nullptr;
    return popover;
}

// A catalog of `count` made-up fonts, counting the pages asked for.
class PagedFontCatalog final : public scene::InstalledDirectionalLabelFontCatalogProviding {
public:
    explicit PagedFontCatalog(int count) : count_(count) {}
    scene::InstalledDirectionalLabelFontCatalogSnapshot loadInstalledDirectionalLabelFonts()
        const override {
        scene::InstalledDirectionalLabelFontCatalogSnapshot snapshot;
        for (int index = 0; index < count_; ++index) {
            const std::string name = "Made-" + std::to_string(10000 + index);
            snapshot.fonts.push_back({name, name, name, "Made"});
        }
        return snapshot;
    }

private:
    int count_;
};

TEST(WorkspaceLabelsViewsTest, TheSectionLoadsEveryFontPageAndOffersTheSlotFontFirst) {
    LabelsTestWorkspace workspace;
    PagedFontCatalog catalog(1300);
    auto list = std::make_shared<const scene::ListInstalledDirectionalLabelFontsUseCase>(catalog);
    WorkspaceLabelsSection section(workspace.labels(), false, list);
    EXPECT_EQ(section.disclosureGroup(), nullptr);
    // Before the list has loaded only the slot's own font is offered.
    EXPECT_EQ(section.availableFonts(), std::vector<std::string>{"DejaVuSans-Bold"});
    section.show();
    ASSERT_TRUE(waitUntil([&] { return section.installedFontNames().size() == 1300; }));
    const auto fonts = section.availableFonts();
    ASSERT_EQ(fonts.size(), 1301u);
    EXPECT_EQ(fonts.front(), "DejaVuSans-Bold");

    WorkspaceLabelsSection withHeader(workspace.labels(), true, list);
    ASSERT_NE(withHeader.disclosureGroup(), nullptr);
}

// A catalog whose reads wait until released, counting the reads that ended.
class HeldFontCatalog final : public scene::InstalledDirectionalLabelFontCatalogProviding {
public:
    scene::InstalledDirectionalLabelFontCatalogSnapshot loadInstalledDirectionalLabelFonts()
        const override {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        ++ended_;
        changed_.notify_all();
        return {};
    }
    void waitForRead() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_ > 0; });
    }
    void releaseAndWaitForEnd() const {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return ended_ == started_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool released_ = false;
    mutable int started_ = 0;
    mutable int ended_ = 0;
};

TEST(WorkspaceLabelsViewsTest, AFontLoadStillRunningWhenTheSectionAndItsUseCaseGoFinishesSafely) {
    LabelsTestWorkspace workspace;
    HeldFontCatalog catalog;
    auto list = std::make_shared<const scene::ListInstalledDirectionalLabelFontsUseCase>(catalog);
    auto section = std::make_unique<WorkspaceLabelsSection>(workspace.labels(), false, list);
    section->show();
    catalog.waitForRead();
    // The workspace closes mid-load: the section and every owner of the use case but the load go.
    section.reset();
    list.reset();
    catalog.releaseAndWaitForEnd();
}

// A section already built follows a switch of the interface language: its buttons, the mode
// choices and the slot buttons of the diagram.
TEST(WorkspaceLabelsViewsTest, TheSectionFollowsALiveLanguageSwitch) {
    LabelsTestWorkspace workspace;
    PagedFontCatalog catalog(0);
    auto list = std::make_shared<const scene::ListInstalledDirectionalLabelFontsUseCase>(catalog);
    WorkspaceLabelsSection section(workspace.labels(), false, list);
    auto& strings = widgets::Localization::shared();
    const auto texts = [&] {
        std::vector<QString> shown;
        for (auto* button : section.findChildren<widgets::WorkspaceInspectorHeaderActionButton*>())
            shown.push_back(button->text());
        for (const auto& choice :
             section.findChild<widgets::WorkspaceInspectorChoicePicker*>()->choices())
            shown.push_back(choice.title);
        for (auto* button : section.findChildren<widgets::WorkspaceInspectorIconButton*>())
            shown.push_back(button->accessibleName());
        return shown;
    };
    strings.setLanguage(widgets::InterfaceLanguage::english);
    const auto english = texts();
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const auto chinese = texts();
    strings.setLanguage(widgets::InterfaceLanguage::english);
    ASSERT_EQ(english.size(), chinese.size());
    ASSERT_GE(english.size(), 5u);
    for (std::size_t index = 0; index < english.size(); ++index) {
        SCOPED_TRACE(english[index].toStdString());
        EXPECT_FALSE(english[index].isEmpty());
        EXPECT_NE(english[index], chinese[index]);
    }
    EXPECT_EQ(texts(), english);
}

TEST(WorkspaceLabelsViewsTest, SlotsOpenTheEditorAndTypedTextIsSavedOnce) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelsSection section(model, false, workspace.composition->listInstalledFonts());
    section.show();
    EXPECT_FALSE(section.resetButton().isEnabled());
    EXPECT_FALSE(section.clearButton().isEnabled());
    EXPECT_EQ(section.diagram().symbolName(SceneDirectionalLabelSlot::top), "plus.circle");

    QTest::mouseClick(&section.diagram().button(SceneDirectionalLabelSlot::top), Qt::LeftButton);
    ASSERT_TRUE(section.showsTextEditor());
    auto* editor = section.textEditor();
    ASSERT_NE(editor, nullptr);
    editor->textField().setPlainText("Hello");
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Hello");
    EXPECT_EQ(section.diagram().symbolName(SceneDirectionalLabelSlot::top), "circle.inset.filled");
    EXPECT_TRUE(section.clearButton().isEnabled());
    EXPECT_TRUE(model.pendingMutations().empty());  // a preview, not yet saved

    // Choosing another slot queues the typed text and moves the editor.
    section.selectSlot(SceneDirectionalLabelSlot::rightTop);
    ASSERT_NE(section.textEditor(), nullptr);
    EXPECT_EQ(section.textEditor()->slot(), SceneDirectionalLabelSlot::rightTop);
    // A text beyond the limit is not taken over.
    section.textEditor()->textField().setPlainText(QString(2049, 'x'));
    EXPECT_EQ(section.textEditor()->textField().toPlainText(), "");
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Hello");
    // Switching slots kept the popover open through the event loop, now editing the new slot.
    QTest::qWait(100);
    EXPECT_TRUE(section.showsTextEditor());
    ASSERT_NE(section.textEditor(), nullptr);
    EXPECT_EQ(section.textEditor()->slot(), SceneDirectionalLabelSlot::rightTop);

    // The mode picker saves at once; reset then closes the editor and saves the default.
    section.modePicker().selectionChanged("billboard");
    EXPECT_TRUE(section.resetButton().isEnabled());
    QTest::mouseClick(&section.resetButton(), Qt::LeftButton);
    EXPECT_FALSE(section.showsTextEditor());
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().anchorMode, scene::SceneDirectionalLabelAnchorMode::follow);
}

// The field keeps Return for its line breaks; Tab and Shift+Tab leave it and write nothing.
TEST(WorkspaceLabelsViewsTest, TabAndShiftTabLeaveTheTextField) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelsSection section(model, false, workspace.composition->listInstalledFonts());
    section.show();
    QTest::mouseClick(&section.diagram().button(SceneDirectionalLabelSlot::top), Qt::LeftButton);
    ASSERT_NE(section.textEditor(), nullptr);
    QTextEdit& field = section.textEditor()->textField();
    QWidget* popover = section.diagram().popover();
    ASSERT_NE(popover, nullptr);

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } moves[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier},
                 {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier}};
    field.setFocus();
    QTest::keyClicks(&field, "Launch Day");
    QTest::keyClick(&field, Qt::Key_Return);
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        field.setFocus();
        ASSERT_EQ(popover->focusWidget(), &field);
        QTest::keyClick(&field, move.key, move.modifiers);
        EXPECT_NE(popover->focusWidget(), &field);
        EXPECT_EQ(field.toPlainText(), "Launch Day\n");
        EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Launch Day\n");
    }
}

// The session's history as the window's Undo and Redo commands drive it.
class LabelsHistoryCommands final : public WorkspaceHistoryCommanding {
public:
    explicit LabelsHistoryCommands(WorkspaceHistoryModel& model) : model_(model) {}
    bool canUndo() const override { return model_.canUndo(); }
    bool canRedo() const override { return model_.canRedo(); }
    void undo() override { model_.undo(); }
    void redo() override { model_.redo(); }
    void observe(const QObject* context, std::function<void()> onChange) override {
        QObject::connect(&model_, &WorkspaceHistoryModel::stateChanged, context, onChange);
        QObject::connect(&model_, &WorkspaceHistoryModel::liveInteractionChanged, context,
                         onChange);
    }

private:
    WorkspaceHistoryModel& model_;
};

// While a label's text is being typed, Ctrl+Z and Edit > Undo take no step of the project's
// history, also once the focus has moved from the field to another control of the editor: Undo
// shows disabled, the typed text stays in the field and the editor, and it is saved when the
// editor closes, Undo offered again.
TEST(WorkspaceLabelsViewsTest, UndoWhileTextIsTypedLeavesTheTypedTextAndTheHistory) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace.settle());
    model.beginInteraction();
    model.previewText("Saved", SceneDirectionalLabelSlot::bottom);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(waitUntil([&] { return history.canUndo(); }));
    const std::string entry = history.state()->currentEntryID;

    WorkspaceLabelsSection section(model, false, workspace.composition->listInstalledFonts());
    section.show();
    section.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    LabelsHistoryCommands commands(history);
    WorkspaceHistoryCommandResponder responder;
    responder.setHistory(&commands, &history);
    responder.attach(&section);

    QTest::mouseClick(&section.diagram().button(SceneDirectionalLabelSlot::top), Qt::LeftButton);
    ASSERT_NE(section.textEditor(), nullptr);
    QTextEdit& field = section.textEditor()->textField();
    field.setFocus();
    QTest::keyClicks(&field, "Typed");
    ASSERT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Typed");
    // The focus leaves the field for the editor's close button.
    section.textEditor()->closeButton().setFocus();
    ASSERT_NE(QApplication::focusWidget(), &field);
    EXPECT_FALSE(responder.canUndo());
    EXPECT_FALSE(responder.canRedo());

    // Edit > Undo, then Ctrl+Z on the window.
    responder.undo();
    QTest::keyClick(section.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(history.state()->currentEntryID, entry);
    EXPECT_EQ(field.toPlainText(), "Typed");
    EXPECT_EQ(model.settings().text(SceneDirectionalLabelSlot::top), "Typed");
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::bottom), "Saved");

    int validations = 0;
    QObject::connect(&responder, &WorkspaceHistoryCommandResponder::validationChanged, &responder,
                     [&] { ++validations; });
    section.setShowsTextEditor(false);
    EXPECT_GE(validations, 1);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::top), "Typed");
    EXPECT_TRUE(waitUntil([&] { return responder.canUndo(); }));
    responder.detach();
}

// A value drag ended by Escape ends the labels' interaction with it: nothing is saved, and the
// history's Undo is not held back by a drag that is over.
TEST(WorkspaceLabelsViewsTest, ADragEndedByEscapeLeavesNoInteractionOpenAndUndoSteps) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelsSection section(model, false, workspace.composition->listInstalledFonts());
    WorkspaceLabelTextTools tools(model, SceneDirectionalLabelSlot::top, {"DejaVuSans"});
    section.show();
    tools.show();
    // The top slot gets a style of its own, so a size shown again as it was is no change.
    auto style = model.settings().style(SceneDirectionalLabelSlot::top);
    style.fontSizePoints = 40;
    model.beginInteraction();
    model.previewStyle(style, SceneDirectionalLabelSlot::top);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    const struct {
        const char* name;
        WorkspaceDeviceValueField& field;
    } fields[] = {{"levitation", section.levitationField()}, {"size", tools.sizeField()}};
    for (const auto& entry : fields) {
        SCOPED_TRACE(entry.name);
        model.beginInteraction();
        model.previewText(entry.name, SceneDirectionalLabelSlot::bottom);
        model.commitInteraction();
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(waitUntil([&] { return history.canUndo() && !history.isProcessing(); }));
        const std::string saved = history.state()->currentEntryID;
        const std::int64_t revision = workspace.revisionOnDisk();

        QLabel& caption = entry.field.caption();
        QTest::mousePress(&caption, Qt::LeftButton, {}, QPoint(2, 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(52, 2), caption.mapToGlobal(QPointF(52, 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&caption, &move);
        ASSERT_TRUE(model.hasLiveInteraction());
        QTest::keyClick(&caption, Qt::Key_Escape);
        QTest::mouseRelease(&caption, Qt::LeftButton, {}, QPoint(52, 2));
        EXPECT_FALSE(model.hasLiveInteraction());
        ASSERT_TRUE(workspace.settle());
        EXPECT_EQ(workspace.revisionOnDisk(), revision);

        history.undo();
        ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_NE(history.state()->currentEntryID, saved);
        EXPECT_EQ(workspace.labelsOnDisk().text(SceneDirectionalLabelSlot::bottom), "");
    }
}

// Qt lists no popup window with the application's windows: the editor's popover is listed, as a
// dialog named by its slot, with its field and close button named in the interface language.
TEST(WorkspaceLabelsViewsTest, TheEditorIsInTheAccessibilityTreeWithNamesInBothLanguages) {
    LabelsTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelsSection section(workspace.labels(), false,
                                   workspace.composition->listInstalledFonts());
    section.show();
    QWidget* popover = openRightCenterEditor(section);
    ASSERT_NE(popover, nullptr);
    ASSERT_NE(section.textEditor(), nullptr);

    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    const auto listed = [&](QObject* object) {
        for (int index = 0; index < application->childCount(); ++index)
            if (QAccessibleInterface* child = application->child(index);
                child != nullptr && child->object() == object)
                return true;
        return false;
    };
    EXPECT_TRUE(listed(section.window()));
    ASSERT_TRUE(listed(popover));
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(popover);
    EXPECT_EQ(panel->role(), QAccessible::Dialog);
    EXPECT_GE(application->indexOfChild(panel), 0);
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(&section.textEditor()->textField());
    QAccessibleInterface* close =
        QAccessible::queryAccessibleInterface(&section.textEditor()->closeButton());
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(close->role(), QAccessible::Button);
    // The point under the text box is the field, reached from the popover.
    const QPoint centre = section.textEditor()->textField().mapToGlobal(
        section.textEditor()->textField().rect().center());
    QAccessibleInterface* under = nullptr;
    for (QAccessibleInterface* next = panel->childAt(centre.x(), centre.y()); next != nullptr;
         next = next->childAt(centre.x(), centre.y()))
        under = next;
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under, field);

    auto& strings = widgets::Localization::shared();
    const auto names = [&] {
        return std::vector<QString>{panel->text(QAccessible::Name), field->text(QAccessible::Name),
                                    field->text(QAccessible::Description),
                                    close->text(QAccessible::Name)};
    };
    strings.setLanguage(widgets::InterfaceLanguage::english);
    const auto english = names();
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const auto chinese = names();
    strings.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(english[0], widgets::localized("workspace.labels.slot.right_center"));
    for (std::size_t index = 0; index < english.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(english[index].isEmpty());
        EXPECT_NE(english[index], chinese[index]);
    }

    // Every control of the editor that takes the keyboard is reached from the panel, with its
    // role and a name in either language.
    const std::function<void(QAccessibleInterface*, std::set<QObject*>&)> collect =
        [&](QAccessibleInterface* element, std::set<QObject*>& found) {
            for (int index = 0; element != nullptr && index < element->childCount(); ++index) {
                QAccessibleInterface* child = element->child(index);
                if (child == nullptr)
                    continue;
                found.insert(child->object());
                collect(child, found);
            }
        };
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        strings.setLanguage(language);
        std::set<QObject*> reached;
        collect(panel, reached);
        std::size_t controls = 0;
        for (QWidget* control : popover->findChildren<QWidget*>()) {
            if (!control->isVisible() || !control->isEnabled() ||
                (control->focusPolicy() & Qt::TabFocus) == 0)
                continue;
            ++controls;
            SCOPED_TRACE(control->metaObject()->className());
            EXPECT_EQ(reached.count(control), 1u);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(element, nullptr);
            EXPECT_NE(element->role(), QAccessible::Client);
            EXPECT_NE(element->role(), QAccessible::NoRole);
            EXPECT_FALSE(element->text(QAccessible::Name).isEmpty());
        }
        EXPECT_GE(controls, 5u);  // the field, the close button and the text tools
    }
    strings.setLanguage(widgets::InterfaceLanguage::english);

    // Once closed, the popover is no longer listed.
    section.diagram().setPresentsEditor(false);
    EXPECT_FALSE(listed(popover));
}

// Nothing a reader stops on in the editor's popover, or in the paragraph, shadow and font popovers
// it opens, is nameless: every element it shows (a container of controls as much as a control) has
// a name in either language, the containers one of their own language; lines drawn between the
// parts are no elements at all.
TEST(WorkspaceLabelsViewsTest, EveryElementOfTheEditorPopoversIsNamedInBothLanguages) {
    LabelsTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelsSection section(workspace.labels(), false,
                                   workspace.composition->listInstalledFonts());
    section.show();
    QWidget* popover = openRightCenterEditor(section);
    ASSERT_NE(popover, nullptr);

    // The names of the shown elements under `root`, in the order met, and which hold others.
    struct Element {
        QObject* object;
        QString name;
        bool container;
    };
    const auto shownElements = [](QWidget* root) {
        std::vector<Element> found;
        const std::function<void(QAccessibleInterface*, int)> walk =
            [&](QAccessibleInterface* element, int depth) {
                if (element == nullptr || depth > 40 || element->state().invisible)
                    return;
                bool holdsShown = false;
                for (int index = 0; index < element->childCount(); ++index)
                    if (QAccessibleInterface* child = element->child(index);
                        child != nullptr && !child->state().invisible)
                        holdsShown = true;
                found.push_back({element->object(), element->text(QAccessible::Name), holdsShown});
                for (int index = 0; index < element->childCount(); ++index)
                    walk(element->child(index), depth + 1);
            };
        walk(QAccessible::queryAccessibleInterface(root), 0);
        return found;
    };
    auto& strings = widgets::Localization::shared();
    // `least`: how many elements the popover shows at the least (the walk reaches its content).
    const auto check = [&](QWidget* root, std::size_t least) {
        strings.setLanguage(widgets::InterfaceLanguage::english);
        const std::vector<Element> english = shownElements(root);
        strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        const std::vector<Element> chinese = shownElements(root);
        strings.setLanguage(widgets::InterfaceLanguage::english);
        ASSERT_EQ(english.size(), chinese.size());
        EXPECT_GE(english.size(), least);
        for (std::size_t index = 0; index < english.size(); ++index) {
            QObject* object = english[index].object;
            SCOPED_TRACE(QStringLiteral("%1 %2")
                             .arg(object != nullptr ? object->metaObject()->className() : "-",
                                  object != nullptr ? object->objectName() : QString())
                             .toStdString());
            EXPECT_FALSE(english[index].name.isEmpty());
            EXPECT_FALSE(chinese[index].name.isEmpty());
            if (english[index].container) {
                EXPECT_NE(english[index].name, chinese[index].name);
            }
        }
    };
    {
        SCOPED_TRACE("editor");
        check(popover, 20);
    }
    WorkspaceLabelTextTools& tools = section.textEditor()->tools();
    tools.setPresentsParagraph(true);
    ASSERT_NE(tools.paragraphPopover(), nullptr);
    {
        SCOPED_TRACE("paragraph");
        check(tools.paragraphPopover()->window(), 30);
    }
    tools.setPresentsShadow(true);
    ASSERT_NE(tools.shadowPopover(), nullptr);
    {
        SCOPED_TRACE("shadow");
        check(tools.shadowPopover()->window(), 20);
    }
    tools.setPresentsShadow(false);
    tools.fontPicker().setPresentsFonts(true);
    ASSERT_NE(tools.fontPicker().fontList(), nullptr);
    {
        SCOPED_TRACE("fonts");
        check(tools.fontPicker().fontList()->window(), 4);
    }
    tools.fontPicker().setPresentsFonts(false);
    WorkspaceNativeColorWell& well = tools.colorWell();
    well.setPalettePresented(true);
    ASSERT_NE(well.paletteView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return well.paletteView()->hasLoadedCatalog(); }));
    {
        SCOPED_TRACE("colours");
        check(well.paletteView()->window(), 20);
    }
}

// Held down, a decoration button shows its styles without a nested event loop (the press returns
// with the menu open); a style chosen there is the slot's, and tools that go while the menu shows
// (the editor rebuilt) take it with them and write nothing.
TEST(WorkspaceLabelsViewsTest, ADecorationMenuShowsWithoutANestedLoopAndGoesWithItsTools) {
    struct Case {
        bool underline;
        bool toolsGo;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.underline ? "underline" : "strikethrough");
        LabelsTestWorkspace workspace;
        auto& model = workspace.labels();
        ASSERT_TRUE(workspace.settle());
        auto tools = std::make_unique<WorkspaceLabelTextTools>(
            model, SceneDirectionalLabelSlot::top, std::vector<std::string>{"DejaVuSans"});
        tools->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tools.get()));
        QToolButton& button = c.underline ? tools->underlineButton() : tools->strikethroughButton();
        const std::int64_t revision = workspace.revisionOnDisk();

        // Sees the menu from the loop that shows it; a menu run in a loop of its own is closed.
        std::optional<int> outerLevel;
        std::optional<int> levelShown;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!outerLevel)
                outerLevel = QThread::currentThread()->loopLevel();
            if (menu == nullptr || levelShown)
                return;
            levelShown = QThread::currentThread()->loopLevel();
            if (*levelShown != outerLevel)
                menu->close();
        });
        watch.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outerLevel.has_value(); }));
        QTest::mousePress(&button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return levelShown.has_value(); }));
        watch.stop();
        EXPECT_EQ(*levelShown, outerLevel) << "the menu ran a nested event loop";
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_FALSE(menu.isNull());
        EXPECT_FALSE(button.isDown());

        if (c.toolsGo) {
            tools.reset();
            EXPECT_TRUE(menu.isNull());
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            ASSERT_TRUE(workspace.settle());
            EXPECT_EQ(workspace.revisionOnDisk(), revision);
            continue;
        }
        const auto actions = menu->actions();
        const auto doubleLine = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
            return !action->isSeparator() &&
                   action->data().toInt() ==
                       static_cast<int>(scene::SceneDirectionalLabelLineDecoration::doubleLine);
        });
        ASSERT_NE(doubleLine, actions.end());
        menu->setActiveAction(*doubleLine);
        QTest::keyClick(menu.data(), Qt::Key_Return);
        const auto& typography = model.settings().style(SceneDirectionalLabelSlot::top).typography;
        EXPECT_EQ(c.underline ? typography.underline : typography.strikethrough,
                  scene::SceneDirectionalLabelLineDecoration::doubleLine);
        EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::bottom).typography.underline,
                  scene::SceneDirectionalLabelLineDecoration::none);
        EXPECT_TRUE(button.isChecked());
    }
}

// While the editor's popover shows, a reader meets one focus, its text field, and nothing of the
// window it opened from; closed, the window is read again.
TEST(WorkspaceLabelsViewsTest, TheEditorIsTheOnlyPartAReaderMeetsWhileItShows) {
    LabelsTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelsSection section(workspace.labels(), false,
                                   workspace.composition->listInstalledFonts());
    section.show();
    section.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    QTest::mouseClick(&section.diagram().button(SceneDirectionalLabelSlot::rightCenter),
                      Qt::LeftButton);
    QWidget* popover = section.diagram().popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return popover->isVisible() &&
               QApplication::focusWidget() == &section.textEditor()->textField();
    }));
    QApplication::processEvents();
    EXPECT_EQ(mirel::testing::focusedAccessibleObjects(*popover),
              std::vector<QObject*>{&section.textEditor()->textField()});
    EXPECT_TRUE(mirel::testing::focusedAccessibleObjects(section).empty());
    // Whether every part of the section's window is out of the readers' tree.
    const auto hidden = [&] {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&section);
        bool all = window->childCount() > 0;
        for (int index = 0; index < window->childCount(); ++index)
            all = all && window->child(index)->state().invisible;
        return all;
    };
    EXPECT_TRUE(hidden());
    section.diagram().setPresentsEditor(false);
    EXPECT_FALSE(hidden());
}

TEST(WorkspaceLabelsViewsTest, ToolsEditOnlyTheirSlotAndPopoversWriteWholeTypographies) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    ASSERT_TRUE(workspace.settle());
    WorkspaceLabelTextTools tools(model, SceneDirectionalLabelSlot::top,
                                  {"DejaVuSans-Bold", "DejaVuSans", "Inter-Regular"});
    tools.show();
    // DejaVu Sans has a regular face beside the bold one.
    EXPECT_TRUE(tools.boldButton().isSelected());
    ASSERT_TRUE(tools.canToggle(WorkspaceLabelFontTrait::bold));
    QTest::mouseClick(&tools.boldButton(), Qt::LeftButton);
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::top).fontPostScriptName,
              "DejaVuSans");
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::bottom).fontPostScriptName,
              "DejaVuSans-Bold");

    tools.toggleDecoration(true);  // none → single
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::top).typography.underline,
              scene::SceneDirectionalLabelLineDecoration::single);
    tools.setAlignment(scene::SceneDirectionalLabelTextAlignment::leading);
    ASSERT_TRUE(workspace.settle());
    const std::int64_t revision = workspace.revisionOnDisk();
    tools.setAlignment(scene::SceneDirectionalLabelTextAlignment::leading);  // already set
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), revision);

    // The shadow switch keeps the numbers; a refused value is dropped.
    tools.setPresentsShadow(true);
    auto* shadow = tools.shadowPopover();
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->rowsGroup().isEnabled());
    QTest::mouseClick(&shadow->toggle(), Qt::LeftButton);
    const auto typed = model.settings().style(SceneDirectionalLabelSlot::top).typography.shadow;
    EXPECT_TRUE(typed.isEnabled);
    EXPECT_EQ(typed.blurRadius, 8);
    // The popup is a window of its own: its texts are the workspace's light ones, not the light
    // application palette's dark ones, on and off.
    const QColor background = shadow->window()->palette().color(QPalette::Window);
    EXPECT_EQ(background, widgets::Palette::elevatedPanel());
    for (const bool on : {true, false}) {
        if (shadow->toggle().isChecked() != on)
            QTest::mouseClick(&shadow->toggle(), Qt::LeftButton);
        const auto group = on ? QPalette::Active : QPalette::Disabled;
        EXPECT_GE(
            contrastRatio(shadow->toggle().palette().color(QPalette::Active, QPalette::WindowText),
                          background),
            4.5);
        for (auto* label : shadow->rowsGroup().findChildren<QLabel*>())
            EXPECT_GE(
                contrastRatio(label->palette().color(group, QPalette::WindowText), background),
                on ? 4.5 : 2.0)
                << label->text().toStdString();
    }
    tools.setPresentsShadow(false);
    tools.setPresentsParagraph(true);
    auto* paragraph = tools.paragraphPopover();
    ASSERT_NE(paragraph, nullptr);
    // Its title is a heading for assistive technology.
    QAccessibleInterface* title =
        QAccessible::queryAccessibleInterface(paragraph->findChild<QLabel*>());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    auto* multiple = paragraph->rows().front();
    // A row narrower than title, gap and controls puts its title above the controls.
    multiple->resize(200, 60);
    EXPECT_TRUE(multiple->isStacked());
    multiple->resize(600, 60);
    EXPECT_FALSE(multiple->isStacked());
    multiple->stepBy(-100);
    EXPECT_DOUBLE_EQ(
        model.settings().style(SceneDirectionalLabelSlot::top).typography.lineHeightMultiple, 0.5);
    // A typed value off the step grid moves by exactly one step, without drift.
    multiple->field().setText(QLocale().toString(1.25));
    multiple->field().editingFinished();
    multiple->stepBy(1);
    multiple->stepBy(1);
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::top).typography.lineHeightMultiple,
              1.45);
    auto* minimum = paragraph->rows()[1];
    minimum->field().setText("600");
    minimum->field().editingFinished();
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::top).typography.minimumLineHeight,
              0);
    EXPECT_EQ(WorkspaceLabelMetricRow::formatted(1.5), QLocale().toString(1.5));
    EXPECT_EQ(WorkspaceLabelMetricRow::formatted(2), "2");

    // Colours convert to sRGB components unchanged.
    const auto colour = labelColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1));
    ASSERT_TRUE(colour);
    EXPECT_NEAR(colour->green, 0.4, 1e-6);
    EXPECT_TRUE(colour->extensionFields.empty());
    EXPECT_FALSE(labelColor(QColor()));
    // Components beyond 0...1 are taken as they are, not clamped.
    const auto extended = labelColor(QColor::fromRgbF(1.25f, -0.25f, 0.5f, 1));
    ASSERT_TRUE(extended);
    EXPECT_NEAR(extended->red, 1.25, 1e-3);
    EXPECT_NEAR(extended->green, -0.25, 1e-3);
}

// Tools built in one language show every title, help and hint in the other after a switch.
TEST(WorkspaceLabelsViewsTest, TheToolsFollowALiveLanguageSwitch) {
    LabelsTestWorkspace workspace;
    auto& strings = widgets::Localization::shared();
    strings.setLanguage(widgets::InterfaceLanguage::english);
    WorkspaceLabelTextTools tools(workspace.labels(), SceneDirectionalLabelSlot::top,
                                  {"DejaVuSans-Bold"});
    const auto texts = [&] {
        std::vector<QString> shown;
        for (auto* button : tools.findChildren<widgets::WorkspaceInspectorIconButton*>()) {
            shown.push_back(button->accessibleName());
            shown.push_back(button->toolTip());
        }
        shown.push_back(tools.findChild<WorkspaceDeviceValueField*>()->accessibleDescription());
        return shown;
    };
    const auto english = texts();
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const auto chinese = texts();
    strings.setLanguage(widgets::InterfaceLanguage::english);
    ASSERT_EQ(english.size(), chinese.size());
    ASSERT_GE(english.size(), 15u);  // seven tools, title and help each, and the size hint
    for (std::size_t index = 0; index < english.size(); ++index) {
        SCOPED_TRACE(english[index].toStdString());
        EXPECT_NE(english[index], chinese[index]);
    }
}

TEST(WorkspaceLabelsViewsTest, TheFontPickerFiltersSortsAndChoosesForItsSlot) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    const auto options = WorkspaceLabelFontOption::options(
        {"Inter-Regular", "DejaVuSans-Bold", "Missing-Font", "DejaVuSans"});
    ASSERT_EQ(options.size(), 4u);
    // A missing font is named by its PostScript name.
    const auto missing = std::find_if(options.begin(), options.end(), [](const auto& o) {
        return o.postScriptName == "Missing-Font";
    });
    ASSERT_NE(missing, options.end());
    EXPECT_EQ(missing->displayName, "Missing-Font");
    EXPECT_TRUE(missing->familyName.empty());
    EXPECT_EQ(WorkspaceLabelFontOption::filtered(options, "  dejavu ").size(), 2u);
    EXPECT_TRUE(WorkspaceLabelFontOption::filtered(options, "zzz").empty());

    WorkspaceLabelFontPicker picker(model, SceneDirectionalLabelSlot::bottom, options);
    picker.show();
    QTest::mouseClick(&picker, Qt::LeftButton);
    ASSERT_TRUE(picker.presentsFonts());
    picker.searchField()->setText("zzz");
    ASSERT_TRUE(picker.emptyState()->isVisibleTo(picker.searchField()->window()));
    // The empty state shows its magnifier above the text.
    const auto emptyLabels = picker.emptyState()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(emptyLabels.begin(), emptyLabels.end(),
                            [](const QLabel* label) { return !label->pixmap().isNull(); }));
    picker.searchField()->setText("inter");
    EXPECT_FALSE(picker.emptyState()->isVisibleTo(picker.searchField()->window()));
    EXPECT_EQ(picker.shownFontNames(), std::vector<std::string>{"Inter-Regular"});
    picker.setPresentsFonts(false);
    picker.setPresentsFonts(true);
    EXPECT_TRUE(picker.searchField()->text().isEmpty());  // the query is forgotten
    picker.choose(*std::find_if(options.begin(), options.end(),
                                [](const auto& o) { return o.postScriptName == "Inter-Regular"; }));
    EXPECT_FALSE(picker.presentsFonts());
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::bottom).fontPostScriptName,
              "Inter-Regular");
    EXPECT_EQ(model.settings().style(SceneDirectionalLabelSlot::top).fontPostScriptName,
              "DejaVuSans-Bold");
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.labelsOnDisk().style(SceneDirectionalLabelSlot::bottom).fontPostScriptName,
              "Inter-Regular");
}

// The installed faces are listed once (here on a worker, as the section's font load does); every
// later lookup of the font rows, the options and the bold and italic tools reads that listing.
TEST(WorkspaceLabelsViewsTest, TheInstalledFacesAreListedOnceForEveryLookup) {
    WorkspaceLabelFontFaces::forgetForTesting();
    const int before = WorkspaceLabelFontFaces::listingsForTesting();
    std::thread([] { WorkspaceLabelFontFaces::prepare(); }).join();
    EXPECT_EQ(WorkspaceLabelFontFaces::listingsForTesting(), before + 1);
    std::vector<std::string> names;
    for (int index = 0; index < 300; ++index)
        names.push_back(index % 2 == 0 ? "DejaVuSans" : "Missing-" + std::to_string(index));
    const auto options = WorkspaceLabelFontOption::options(names);
    ASSERT_EQ(options.size(), names.size());
    EXPECT_EQ(std::count_if(options.begin(), options.end(),
                            [](const auto& option) { return option.familyName == "DejaVu Sans"; }),
              150);
    for (int index = 0; index < 50; ++index)
        EXPECT_EQ(WorkspaceLabelFontFaces::font("DejaVuSans", 18).family(), "DejaVu Sans");
    const auto regular = WorkspaceLabelFontFaces::face("DejaVuSans");
    ASSERT_TRUE(regular);
    EXPECT_EQ(
        WorkspaceLabelFontFaces::converted(*regular, WorkspaceLabelFontTrait::bold).postScriptName,
        "DejaVuSans-Bold");
    // Asked again with the same fonts installed, nothing is listed anew.
    WorkspaceLabelFontFaces::prepare();
    EXPECT_EQ(WorkspaceLabelFontFaces::listingsForTesting(), before + 1);
}

// Opened, the long list shows the current font; a search starts at its first match and never
// scrolls sideways; clearing it shows the current font again.
TEST(WorkspaceLabelsViewsTest, TheFontListShowsTheFirstMatchesOfASearch) {
    LabelsTestWorkspace workspace;
    auto& model = workspace.labels();
    const std::string current =
        model.settings().style(SceneDirectionalLabelSlot::bottom).fontPostScriptName;
    std::vector<std::string> names{current};
    for (int index = 0; index < 80; ++index) {
        names.push_back("AA-Font-" + std::to_string(100 + index));
        names.push_back("ZZ-Font-" + std::to_string(100 + index));
    }
    WorkspaceLabelFontPicker picker(model, SceneDirectionalLabelSlot::bottom,
                                    WorkspaceLabelFontOption::options(names));
    picker.show();
    QTest::mouseClick(&picker, Qt::LeftButton);
    ASSERT_TRUE(picker.presentsFonts());
    QListWidget& list = *picker.fontList();
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ASSERT_TRUE(waitUntil([&] { return list.verticalScrollBar()->value() > 0; }));
    picker.searchField()->setText("font-1");
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    QApplication::processEvents();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    picker.searchField()->clear();
    EXPECT_TRUE(waitUntil([&] { return list.verticalScrollBar()->value() > 0; }));
}

}  // namespace
}  // namespace mirel::workspace

#include "Mirel/Widgets/WidgetsAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/PopupMenuButton.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

namespace mirel::widgets {
namespace {

// Whether a shown widget lies wholly outside what its containers show (scrolled past the fold of
// a scroll area, say): it is then not on the screen.
bool isScrolledOutOfView(const QWidget* widget) {
    if (!widget->isVisible())
        return false;
    QRect visible = widget->rect();
    for (const QWidget* inner = widget; !inner->isWindow() && inner->parentWidget() != nullptr;
         inner = inner->parentWidget()) {
        visible.translate(inner->pos());
        visible &= inner->parentWidget()->rect();
        if (visible.isEmpty())
            return true;
    }
    return false;
}

// The two rules every element of a widget keeps: a widget scrolled out of view is offscreen,
// which assistive technologies read as not showing. A widget that hands its focus to another (its
// focus proxy) is not focused itself: Qt reads it as focused along with the proxy, so a reader
// would meet two focuses.
QAccessible::State withWidgetRules(const QWidget* widget, QAccessible::State state) {
    if (widget == nullptr)
        return state;
    if (isScrolledOutOfView(widget))
        state.offscreen = true;
    if (widget->focusProxy() != nullptr)
        state.focused = false;
    return state;
}

// The elements of this library's controls, which keep the widget rules.
class KitAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::State state() const override {
        return withWidgetRules(widget(), QAccessibleWidget::state());
    }
};

// The widget whose element Qt makes is being asked for, so the factory below leaves that query
// to Qt (a query it makes for another widget meanwhile is the factory's as always).
QObject* accessibilityQtElementAskedFor = nullptr;

// Qt's own element for a widget (a field, slider, check box, combo box, a plain container) with
// the widget rules added: the element reads and acts as Qt's does, as everything but the state
// is Qt's element's, and its sub-interfaces (text, value, action) are Qt's element's too.
//
// Qt's element is made by asking Qt for the widget while the factory stands aside; it is then
// kept in Qt's registry under its own id as well, where this element, registered later for the
// same widget, is the one found. This element takes Qt's element with it when it goes. The
// registry, torn down as the application ends, may drop Qt's element first: from then on this
// element reads nothing of it (it names its widget still, so the registry can drop it too).
class QtWidgetAccessible final : public QAccessibleInterface {
public:
    QtWidgetAccessible(QWidget* widget, QAccessibleInterface* qtElement)
        : widget_(widget), qtElement_(qtElement), qtElementId_(QAccessible::uniqueId(qtElement)) {}

    bool isValid() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr && element->isValid();
    }
    QObject* object() const override { return widget_.data(); }
    QWindow* window() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->window() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->relations(match)
                                  : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->focusChild() : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->childAt(x, y) : nullptr;
    }
    QAccessibleInterface* parent() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->parent() : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->child(index) : nullptr;
    }
    int childCount() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->childCount() : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleInterface* element = qtElement();
        if (element == nullptr || child == nullptr)
            return -1;
        const int index = element->indexOfChild(child);
        if (index >= 0 || child->parent() != this)
            return index;
        // Qt's element finds some children (the tabs of a tab bar) only while they name it as
        // their parent, and they name this element: such a child is found among the children.
        for (int at = 0, count = element->childCount(); at < count; ++at)
            if (element->child(at) == child)
                return at;
        return -1;
    }
    QString text(QAccessible::Text kind) const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->text(kind) : QString();
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        if (QAccessibleInterface* element = qtElement())
            element->setText(kind, text);
    }
    QRect rect() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->rect() : QRect();
    }
    QAccessible::Role role() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->role() : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessibleInterface* element = qtElement();
        if (element == nullptr) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        return withWidgetRules(widget_.data(), element->state());
    }
    QColor foregroundColor() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->backgroundColor() : QColor();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        QAccessibleInterface* element = qtElement();
        return element != nullptr ? element->interface_cast(type) : nullptr;
    }

protected:
    ~QtWidgetAccessible() override {
        if (qtElement() != nullptr)
            QAccessible::deleteAccessibleInterface(qtElementId_);
    }

private:
    // Qt's element while the registry holds it under its id (its id may be given to another
    // element once it is gone).
    QAccessibleInterface* qtElement() const {
        return QAccessible::accessibleInterface(qtElementId_) == qtElement_ ? qtElement_ : nullptr;
    }

    QPointer<QWidget> widget_;
    QAccessibleInterface* qtElement_;
    QAccessible::Id qtElementId_;
};

// Qt's element for `widget`, wrapped so it keeps the widget rules; null when Qt has none. Item
// views keep Qt's element as Qt made it, since it manages the elements of their cells and
// headers itself.
QAccessibleInterface* qtElementWithWidgetRules(QWidget* widget) {
    if (qobject_cast<QAbstractItemView*>(widget) != nullptr)
        return nullptr;
    QObject* const outer = std::exchange(accessibilityQtElementAskedFor, widget);
    QAccessibleInterface* qtElement = QAccessible::queryAccessibleInterface(widget);
    accessibilityQtElementAskedFor = outer;
    if (qtElement == nullptr)
        return nullptr;
    return new QtWidgetAccessible(widget, qtElement);
}

// The switch as one element: a checkable control with its label's text and on/off state. The
// track it draws is not a separate element.
class SwitchToggleAccessible : public KitAccessible {
public:
    explicit SwitchToggleAccessible(SwitchToggle* toggle)
        : KitAccessible(toggle, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString name = toggle()->accessibleName();
            if (!name.isEmpty())
                return name;
            QString label = toggle()->text();
            label.remove(u'&');
            return label;
        }
        if (kind == QAccessible::Value)
            return toggle()->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = KitAccessible::state();
        state.checkable = true;
        state.checked = toggle()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        if (!toggle()->isEnabled())
            return {};
        return {QAccessibleActionInterface::toggleAction(),
                QAccessibleActionInterface::pressAction()};
    }

    void doAction(const QString& action) override {
        if (!toggle()->isEnabled())
            return;
        if (action == QAccessibleActionInterface::toggleAction() ||
            action == QAccessibleActionInterface::pressAction())
            toggle()->click();
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    SwitchToggle* toggle() const { return static_cast<SwitchToggle*>(widget()); }
};

// A widget that is drawn for sighted users only, whose owner already says the same thing.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        // Never a focus a reader meets, not even a part that hands its focus to the control it
        // belongs to (a text box's viewport), which Qt reads as focused with the control.
        state.focused = false;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    // It covers no point either: what lies under a point is found past it.
    QRect rect() const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// A row of dialog buttons (Qt's element, a grouping): named, as a reader announces a grouping
// by its name, by the widget's own name or else as the dialog's actions.
class ButtonRowAccessible : public KitAccessible {
public:
    explicit ButtonRowAccessible(QWidget* widget) : KitAccessible(widget, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? localized("common.buttonRowAccessibilityLabel") : name;
        }
        return KitAccessible::text(kind);
    }
};

constexpr const char* kAccessibleHeadingProperty = "mirelAccessibleHeading";
constexpr const char* kAccessibleHiddenProperty = "mirelAccessibleHidden";
// Set on content a panel or window covers: it and everything inside it are hidden.
constexpr const char* kAccessibleCoveredProperty = "mirelAccessibleCovered";
constexpr const char* kAccessibleListItemProperty = "mirelAccessibleListItem";
constexpr const char* kAccessibleListProperty = "mirelAccessibleList";
constexpr const char* kAccessibleSelectedProperty = "mirelAccessibleSelected";
constexpr const char* kAccessibleValueButtonProperty = "mirelAccessibleValueButton";
constexpr const char* kAccessibleDialogProperty = "mirelAccessibleDialog";
constexpr const char* kAccessiblePopupWindowProperty = "mirelAccessiblePopupWindow";

// The application, whose children are its windows. Qt leaves out every popup window, as menus
// are reached through their events; an open menu, and a popup marked as a window of its own (a
// panel the person types in), are listed too, so that assistive technologies walking the tree
// find the menu's items and what lies under a point in the panel.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return static_cast<int>(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const QObjectList shown = windows();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        return static_cast<int>(windows().indexOf(child->object()));
    }

private:
    static QObjectList windows() {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface* root = window->accessibleRoot();
            QObject* object = root != nullptr ? root->object() : nullptr;
            if (object == nullptr)
                continue;
            if (window->type() == Qt::Popup &&
                !(window->isVisible() &&
                  (qobject_cast<QMenu*>(object) != nullptr ||
                   object->property(kAccessiblePopupWindowProperty).toBool())))
                continue;
            list.append(object);
        }
        return list;
    }
};

// A button showing a setting's value (a menu button showing the chosen language): named by its
// accessible name, its shown text read as its value; pressed, it opens its menu.
class ValueButtonAccessible : public KitAccessible, public QAccessibleTextInterface {
public:
    explicit ValueButtonAccessible(QAbstractButton* button)
        : KitAccessible(button, hasMenu(button) ? QAccessible::ButtonMenu : QAccessible::Button) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value is also the element's read-only text: AT-SPI carries a text value no other
        // way, so Linux readers read it as the control's content, not only as its description.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return KitAccessible::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        const QString value = shownValue();
        if (kind == QAccessible::Value)
            return value;
        // A reader that takes no text value from a button (AT-SPI has none) reads the value as
        // the description, unless the button has one of its own.
        if (kind == QAccessible::Description && button()->accessibleDescription().isEmpty())
            return value;
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        if (!button()->isEnabled())
            return {};
        if (hasMenu(button()))
            return {QAccessibleActionInterface::showMenuAction(),
                    QAccessibleActionInterface::pressAction()};
        return {QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override {
        if (!button()->isEnabled())
            return;
        // The menu opens as a popup: the reader's call returns while it shows.
        if (popupMenu(button()) != nullptr)
            openPopupMenu(button(), true);
        else if (action == QAccessibleActionInterface::pressAction())
            button()->click();
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    // The read-only text: the value, with no selection and the cursor at its start.
    QString text(int startOffset, int endOffset) const override {
        const QString value = shownValue();
        const auto start = std::clamp<qsizetype>(startOffset, 0, value.size());
        const auto end = std::clamp<qsizetype>(endOffset, start, value.size());
        return value.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(shownValue().size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    // The text as the button draws it: a doubled "&" is one, a single one only marks a mnemonic.
    QString shownValue() const {
        const QString label = button()->text();
        QString value;
        value.reserve(label.size());
        for (qsizetype at = 0; at < label.size(); ++at) {
            if (label[at] == u'&' && ++at == label.size())
                break;
            value.append(label[at]);
        }
        return value;
    }
    static bool hasMenu(QAbstractButton* button) { return popupMenu(button) != nullptr; }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A button standing for one entry of a list: a selectable item with its press action.
class ListItemAccessible : public KitAccessible {
public:
    explicit ListItemAccessible(QWidget* widget) : KitAccessible(widget, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property("text").toString();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = KitAccessible::state();
        state.selectable = true;
        state.selected = widget()->property(kAccessibleSelectedProperty).toBool();
        return state;
    }
    QStringList actionNames() const override {
        if (!widget()->isEnabled())
            return {};
        return {QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled() || action != QAccessibleActionInterface::pressAction())
            return;
        if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            button->click();
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// A title label seen as a heading (or a header of title and description seen as one text): its
// text as the name, its description as the description, no children.
class HeadingAccessible : public KitAccessible {
public:
    explicit HeadingAccessible(QWidget* widget, QAccessible::Role role = QAccessible::Heading)
        : KitAccessible(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return widget()->property("text").toString();
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// An adjustable control: one element with its value and the increase and decrease actions.
class AdjustableAccessible : public KitAccessible, public QAccessibleValueInterface {
public:
    AdjustableAccessible(QWidget* widget, AccessibleAdjustable* adjustable)
        : KitAccessible(widget, QAccessible::Slider), adjustable_(adjustable) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && adjustable_->accessibleNumericValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return KitAccessible::interface_cast(type);
    }
    // QAccessibleValueInterface
    QVariant currentValue() const override { return numeric().current; }
    void setCurrentValue(const QVariant& value) override {
        // Only a number: text that reads as none would otherwise set zero.
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        if (widget()->isEnabled() && isNumber)
            adjustable_->accessibleSetNumericValue(number);
    }
    QVariant maximumValue() const override { return numeric().maximum; }
    QVariant minimumValue() const override { return numeric().minimum; }
    QVariant minimumStepSize() const override { return numeric().step; }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return adjustable_->accessibleValueText();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        if (!widget()->isEnabled())
            return {};
        return {QAccessibleActionInterface::increaseAction(),
                QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        if (action == QAccessibleActionInterface::increaseAction())
            adjustable_->accessibleAdjust(1);
        else if (action == QAccessibleActionInterface::decreaseAction())
            adjustable_->accessibleAdjust(-1);
    }
    // The text box a value is typed in is the element's one child, so that assistive
    // technologies find the box that holds the focus; what else it draws is no element.
    int childCount() const override { return textBox() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QLineEdit* box = textBox();
        return index == 0 && box != nullptr ? QAccessible::queryAccessibleInterface(box) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QLineEdit* box = textBox();
        return child != nullptr && box != nullptr && child->object() == box ? 0 : -1;
    }

private:
    AccessibleAdjustable::NumericValue numeric() const {
        return adjustable_->accessibleNumericValue().value_or(AccessibleAdjustable::NumericValue{});
    }
    QLineEdit* textBox() const {
        auto* box = widget()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        return box != nullptr && !box->isHidden() ? box : nullptr;
    }

    AccessibleAdjustable* adjustable_;
};

// The kit's own buttons (choice pills, icon, header action, reset and disclosure buttons, the
// workspace's action buttons): the element Qt gives a button, read the same (role by
// checkability, name from the text, check and press states, a toggle or press action), and
// offscreen while scrolled out of view, which Qt's own element never says.
class KitButtonAccessible : public KitAccessible {
public:
    explicit KitButtonAccessible(QAbstractButton* button) : KitAccessible(button) {
        addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)")
                                                   : QStringLiteral("clicked()"));
    }

    QAccessible::Role role() const override {
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }
    QString text(QAccessible::Text kind) const override {
        QString text;
        if (kind == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = strippingMnemonic(button()->text());
        } else if (kind == QAccessible::Accelerator) {
            text = QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        }
        return text.isEmpty() ? KitAccessible::text(kind) : text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = KitAccessible::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        // An icon button showing a choice (Bold, an alignment) reads pressed while selected.
        if (const auto* icon = qobject_cast<const WorkspaceInspectorIconButton*>(button());
            icon != nullptr && icon->hasSelectionState()) {
            state.checkable = true;
            state.checked = icon->isSelected();
            state.pressed = state.pressed || icon->isSelected();
        }
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + KitAccessible::actionNames();
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        if (action == pressAction())
            button()->animateClick();
        else if (action == toggleAction())
            button()->toggle();
        else
            KitAccessible::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction())
            return {button()->shortcut().toString()};
        return {};
    }

private:
    static QString strippingMnemonic(QString text) {
        for (qsizetype index = 0; index < text.size(); ++index)
            if (text.at(index) == u'&')
                text.remove(index, 1);  // "&&" keeps its second ampersand
        return text;
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A button of this library or of the workspace that Qt reads as a plain button: its class
// derives from QAbstractButton itself, not from one of Qt's button kinds. (A class without its
// own meta-object is Qt's to read: Qt's elements are asked first for Qt's class names.)
bool isKitButton(const QObject& object) {
    const QMetaObject* meta = object.metaObject();
    const QByteArrayView name(meta->className());
    if (!name.startsWith("mirel::widgets::") && !name.startsWith("mirel::workspace::"))
        return false;
    while (meta != nullptr && QByteArrayView(meta->className()).startsWith("mirel::"))
        meta = meta->superClass();
    return meta == &QAbstractButton::staticMetaObject;
}

// While a modal window shows, what the windows it blocks hold is out of what assistive
// technologies reach: a reader finds only the modal window's controls and its one focus, as a
// person does. Undone when the modal window hides or goes.
class ModalAccessibilityCover final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        if (type == QEvent::Show && window->isModal() && !covers_.contains(window))
            cover(window);
        else if (type == QEvent::Hide)
            uncover(window);
        return false;
    }

private:
    // The shown windows `modal` blocks: every other one for an application-modal window, its
    // parent windows for a window-modal one; never a window of its own.
    static std::vector<QWidget*> blockedBy(QWidget* modal) {
        std::vector<QWidget*> blocked;
        const bool everyWindow = modal->windowModality() == Qt::ApplicationModal;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == modal || !window->isVisible() || window->windowType() == Qt::Popup ||
                window->windowType() == Qt::ToolTip)
                continue;
            bool ownWindow = false;
            for (QWidget* owner = window->parentWidget(); owner != nullptr && !ownWindow;
                 owner = owner->parentWidget())
                ownWindow = owner == modal;
            if (ownWindow)
                continue;
            bool parentOfModal = false;
            for (QWidget* owner = modal->parentWidget(); owner != nullptr && !parentOfModal;
                 owner = owner->parentWidget())
                parentOfModal = owner->window() == window;
            if (everyWindow || parentOfModal)
                blocked.push_back(window);
        }
        return blocked;
    }

    void cover(QWidget* modal) {
        std::vector<QPointer<QWidget>>& hidden = covers_[modal];
        for (QWidget* window : blockedBy(modal)) {
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Content already hidden (by another modal window or its own owner) stays
                // theirs to give back.
                if (child->isWindow() || child->property(kAccessibleHiddenProperty).toBool())
                    continue;
                setAccessibleHidden(child, true);
                hidden.emplace_back(child);
            }
        }
        connect(modal, &QObject::destroyed, this, [this, modal] { uncover(modal); });
    }

    void uncover(QWidget* modal) {
        const auto found = covers_.find(modal);
        if (found == covers_.end())
            return;
        const std::vector<QPointer<QWidget>> hidden = std::move(found->second);
        covers_.erase(found);
        for (const QPointer<QWidget>& child : hidden)
            if (child)
                setAccessibleHidden(child, false);
    }

    std::map<QWidget*, std::vector<QPointer<QWidget>>> covers_;
};

QAccessibleInterface* widgetsAccessibleFactory(const QString& className, QObject* object) {
    if (object != nullptr && object == accessibilityQtElementAskedFor)
        return nullptr;
    if (object != nullptr && object == QCoreApplication::instance())
        return new ApplicationAccessible;
    if (className == QLatin1String("mirel::widgets::SwitchToggle"))
        return new SwitchToggleAccessible(static_cast<SwitchToggle*>(object));
    if (className == QLatin1String("mirel::widgets::WorkspaceImmediateHelpBubble") ||
        className == QLatin1String("mirel::widgets::WorkspaceRelativeValueScrubber"))
        return new HiddenAccessible(static_cast<QWidget*>(object));
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (widget->property(kAccessibleHiddenProperty).toBool())
            return new HiddenAccessible(widget);
        for (const QWidget* outer = widget; !outer->isWindow() && outer->parentWidget() != nullptr;
             outer = outer->parentWidget()) {
            if (outer->parentWidget()->property(kAccessibleCoveredProperty).toBool())
                return new HiddenAccessible(widget);
        }
        // An alert's row of buttons (Qt's element, a grouping) hands its focus to its default
        // button: only the button is focused.
        if (className == QLatin1String("QDialogButtonBox"))
            return new ButtonRowAccessible(widget);
        // An alert's icon says what the alert's own role says: no element of its own.
        if (className == QLatin1String("QLabel") &&
            widget->objectName() == QLatin1String("qt_msgboxex_icon_label"))
            return new HiddenAccessible(widget);
        if (widget->property(kAccessibleHeadingProperty).toBool())
            return new HeadingAccessible(widget);
        // An inspector header's title and description are one element.
        if (className == QLatin1String("mirel::widgets::WorkspaceInspectorTitleDescription"))
            return new HeadingAccessible(widget, QAccessible::StaticText);
        if (widget->property(kAccessibleListItemProperty).toBool())
            return new ListItemAccessible(widget);
        if (widget->property(kAccessibleListProperty).toBool())
            return new KitAccessible(widget, QAccessible::List);
        // A window that is a dialog without being a QDialog, named by its title.
        if (widget->property(kAccessibleDialogProperty).toBool())
            return new QAccessibleWidget(widget, QAccessible::Dialog);
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && button->property(kAccessibleValueButtonProperty).toBool())
            return new ValueButtonAccessible(button);
        if (auto* adjustable = dynamic_cast<AccessibleAdjustable*>(object))
            return new AdjustableAccessible(widget, adjustable);
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && isKitButton(*button))
            return new KitButtonAccessible(button);
        // Any other widget, once the class named is one of Qt's (a class of this application
        // without an element of its own, or without a meta-object of its own, is asked for by
        // its Qt base class's name): Qt's element, keeping the widget rules.
        if (className.startsWith(u'Q'))
            return qtElementWithWidgetRules(widget);
    }
    return nullptr;
}

// Sets the mark `property` on `widget` and makes assistive technologies see the element the mark
// stands for (of `role`), also when they already met the widget: a label that got its text, or a
// button that got its name, has an element made and kept for it at once, which the mark alone
// would not change. Such an element is dropped, so the next query makes the marked one, and the
// widget's container is told its children changed.
void markAccessible(QWidget* widget, const char* property, QAccessible::Role role) {
    installWidgetsAccessibility();
    widget->setProperty(property, true);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    if (element == nullptr || element->role() == role)
        return;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
    if (QWidget* container = widget->parentWidget()) {
        QAccessibleEvent changed(container, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

}  // namespace

void markAccessibleHeading(QWidget* widget) {
    markAccessible(widget, kAccessibleHeadingProperty, QAccessible::Heading);
}

void markAccessibleListItem(QWidget* widget) {
    markAccessible(widget, kAccessibleListItemProperty, QAccessible::ListItem);
}

void markAccessibleList(QWidget* widget) {
    markAccessible(widget, kAccessibleListProperty, QAccessible::List);
}

void markAccessibleDialog(QWidget* window) {
    markAccessible(window, kAccessibleDialogProperty, QAccessible::Dialog);
}

void markAccessiblePopupWindow(QWidget* popup) {
    popup->setProperty(kAccessiblePopupWindowProperty, true);
    markAccessible(popup, kAccessibleDialogProperty, QAccessible::Dialog);
}

void markAccessibleValueButton(QAbstractButton* button) {
    // Qt's own element for a menu button has the same role: it is replaced whatever its role.
    markAccessible(button, kAccessibleValueButtonProperty, QAccessible::NoRole);
}

void setAccessibleSelected(QWidget* widget, bool selected) {
    if (widget->property(kAccessibleSelectedProperty).toBool() == selected)
        return;
    widget->setProperty(kAccessibleSelectedProperty, selected);
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void markAccessibleHidden(QWidget* widget) {
    markAccessible(widget, kAccessibleHiddenProperty, QAccessible::NoRole);
}

namespace {
// Drops the elements made for what lies inside `widget`, short of the windows it holds.
void dropElementsInside(QWidget& widget) {
    for (QWidget* inside : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (inside->isWindow())
            continue;
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(inside))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
        dropElementsInside(*inside);
    }
}
}  // namespace

void setAccessibleHidden(QWidget* widget, bool hidden) {
    if (widget->property(kAccessibleHiddenProperty).toBool() == hidden)
        return;
    widget->setProperty(kAccessibleCoveredProperty, hidden);
    // The elements already made for what lies inside (an assistive technology may hold them, and
    // press or set them) are dropped, so the next query makes them hidden, or their own again.
    dropElementsInside(*widget);
    if (hidden) {
        markAccessibleHidden(widget);
        return;
    }
    // The hidden element made for the widget is dropped, so the next query makes its own again.
    widget->setProperty(kAccessibleHiddenProperty, false);
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
    if (QWidget* container = widget->parentWidget()) {
        QAccessibleEvent changed(container, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

QAccessible::State withWidgetAccessibilityRules(const QWidget* widget, QAccessible::State state) {
    return withWidgetRules(widget, state);
}

void installWidgetsAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory(widgetsAccessibleFactory);
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->installEventFilter(
                new ModalAccessibilityCover(QCoreApplication::instance()));
        // An element Qt already made for the application is dropped, so the next query makes
        // the one that lists marked popups.
        if (QCoreApplication::instance() != nullptr) {
            QAccessibleInterface* application =
                QAccessible::queryAccessibleInterface(QCoreApplication::instance());
            if (application != nullptr &&
                dynamic_cast<ApplicationAccessible*>(application) == nullptr)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
        }
    });
}

}  // namespace mirel::widgets

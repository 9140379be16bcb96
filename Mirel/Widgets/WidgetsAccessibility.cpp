#include "Mirel/Widgets/WidgetsAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <mutex>

#include "Mirel/Widgets/SwitchToggle.h"

namespace mirel::widgets {
namespace {

// The switch as one element: a checkable control with its label's text and on/off state. The
// track it draws is not a separate element.
class SwitchToggleAccessible : public QAccessibleWidget {
public:
    explicit SwitchToggleAccessible(SwitchToggle* toggle)
        : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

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
        QAccessible::State state = QAccessibleWidget::state();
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
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

constexpr const char* kAccessibleHeadingProperty = "mirelAccessibleHeading";
constexpr const char* kAccessibleHiddenProperty = "mirelAccessibleHidden";
constexpr const char* kAccessibleListItemProperty = "mirelAccessibleListItem";
constexpr const char* kAccessibleSelectedProperty = "mirelAccessibleSelected";
constexpr const char* kAccessibleValueButtonProperty = "mirelAccessibleValueButton";
constexpr const char* kAccessibleDialogProperty = "mirelAccessibleDialog";

// A button showing a setting's value (a menu button showing the chosen language): named by its
// accessible name, its shown text read as its value; pressed, it opens its menu.
class ValueButtonAccessible : public QAccessibleWidget {
public:
    explicit ValueButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button,
                            hasMenu(button) ? QAccessible::ButtonMenu : QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            QString value = button()->text();
            value.remove(u'&');
            return value;
        }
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
        if (auto* tool = qobject_cast<QToolButton*>(button()); tool != nullptr && tool->menu())
            tool->showMenu();
        else if (action == QAccessibleActionInterface::pressAction())
            button()->click();
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    static bool hasMenu(QAbstractButton* button) {
        auto* tool = qobject_cast<QToolButton*>(button);
        return tool != nullptr && tool->menu() != nullptr;
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A button standing for one entry of a list: a selectable item with its press action.
class ListItemAccessible : public QAccessibleWidget {
public:
    explicit ListItemAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property("text").toString();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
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
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget, QAccessible::Role role = QAccessible::Heading)
        : QAccessibleWidget(widget, role) {}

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
class AdjustableAccessible : public QAccessibleWidget {
public:
    AdjustableAccessible(QWidget* widget, AccessibleAdjustable* adjustable)
        : QAccessibleWidget(widget, QAccessible::Slider), adjustable_(adjustable) {}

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
    QLineEdit* textBox() const {
        auto* box = widget()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        return box != nullptr && !box->isHidden() ? box : nullptr;
    }

    AccessibleAdjustable* adjustable_;
};

QAccessibleInterface* widgetsAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("mirel::widgets::SwitchToggle"))
        return new SwitchToggleAccessible(static_cast<SwitchToggle*>(object));
    if (className == QLatin1String("mirel::widgets::WorkspaceImmediateHelpBubble") ||
        className == QLatin1String("mirel::widgets::WorkspaceRelativeValueScrubber"))
        return new HiddenAccessible(static_cast<QWidget*>(object));
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (widget->property(kAccessibleHiddenProperty).toBool())
            return new HiddenAccessible(widget);
        if (widget->property(kAccessibleHeadingProperty).toBool())
            return new HeadingAccessible(widget);
        // An inspector header's title and description are one element.
        if (className == QLatin1String("mirel::widgets::WorkspaceInspectorTitleDescription"))
            return new HeadingAccessible(widget, QAccessible::StaticText);
        if (widget->property(kAccessibleListItemProperty).toBool())
            return new ListItemAccessible(widget);
        // A window that is a dialog without being a QDialog, named by its title.
        if (widget->property(kAccessibleDialogProperty).toBool())
            return new QAccessibleWidget(widget, QAccessible::Dialog);
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && button->property(kAccessibleValueButtonProperty).toBool())
            return new ValueButtonAccessible(button);
        if (auto* adjustable = dynamic_cast<AccessibleAdjustable*>(object))
            return new AdjustableAccessible(widget, adjustable);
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

void markAccessibleDialog(QWidget* window) {
    markAccessible(window, kAccessibleDialogProperty, QAccessible::Dialog);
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

void setAccessibleHidden(QWidget* widget, bool hidden) {
    if (widget->property(kAccessibleHiddenProperty).toBool() == hidden)
        return;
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

void installWidgetsAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(widgetsAccessibleFactory); });
}

}  // namespace mirel::widgets

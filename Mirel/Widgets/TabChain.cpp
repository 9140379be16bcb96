/*
 * Works out the reading order of the widgets under a container and uses it for keyboard focus.
 * `collectInShowingOrder` produces that order; two functions write it into Qt's tab chain through
 * `chainAfter`, and two others filter it to the present tab stops and set the focus directly. The
 * order is collected anew on each call, so after widgets are added or moved the chaining has to be
 * asked for again.
 */
#include "Mirel/Widgets/TabChain.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace mirel::widgets {
namespace {

// Follows the layout's item order and goes into nested layouts where they stand. Spacers hold
// neither a widget nor a layout and add nothing.
void collectLayoutWidgets(const QLayout& layout, std::vector<QWidget*>& widgets) {
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item == nullptr)
            continue;
        if (QWidget* widget = item->widget())
            widgets.push_back(widget);
        else if (const QLayout* nested = item->layout())
            collectLayoutWidgets(*nested, widgets);
    }
}

// `widget`'s descendants in the order they show, windows of their own left out.
void collectInShowingOrder(const QWidget& widget, std::vector<QWidget*>& ordered) {
    std::vector<QWidget*> laidOut;
    if (const QLayout* layout = widget.layout())
        collectLayoutWidgets(*layout, laidOut);
    std::vector<QWidget*> children;
    std::unordered_set<const QWidget*> seen;
    for (QWidget* child : laidOut) {
        // Keeps direct children, as deeper ones are found by the recursion below. `insert` stands
        // last so that just accepted widgets are marked as seen.
        if (child->parentWidget() == &widget && !child->isWindow() && seen.insert(child).second)
            children.push_back(child);
    }
    std::vector<QWidget*> placed;
    for (QObject* object : widget.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child != nullptr && !child->isWindow() && !seen.contains(child))
            placed.push_back(child);
    }
    // Children at (50, 10), (0, 20) and (10, 10) come out as (10, 10), (50, 10), (0, 20). The sort
    // is stable, so children at the same spot keep their order among the siblings.
    std::stable_sort(placed.begin(), placed.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint first = a->geometry().topLeft();
        const QPoint second = b->geometry().topLeft();
        return first.y() != second.y() ? first.y() < second.y() : first.x() < second.x();
    });
    children.insert(children.end(), placed.begin(), placed.end());
    for (QWidget* child : children) {
        // A widget comes before its own descendants, and those before its next sibling.
        ordered.push_back(child);
        collectInShowingOrder(*child, ordered);
    }
}

// Chains `widgets` one after another behind `anchor`. `setTabOrder` moves only widgets that take
// some focus, so each is given one for the move and its own policy back after; a widget with a
// focus proxy would hand the policy on, and is chained as Qt's compound widget instead.
void chainAfter(QWidget& anchor, const std::vector<QWidget*>& widgets) {
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> lent;
    const auto lend = [&lent](QWidget* widget) {
        if (widget->focusPolicy() == Qt::NoFocus && widget->focusProxy() == nullptr) {
            lent.emplace_back(widget, Qt::NoFocus);
            widget->setFocusPolicy(Qt::TabFocus);
        }
    };
    lend(&anchor);
    for (QWidget* widget : widgets)
        lend(widget);
    QWidget* previous = &anchor;
    for (QWidget* widget : widgets) {
        // After the lending, a widget still without a policy is one that has a focus proxy. It is
        // passed over and `previous` stays, so the chain closes around it.
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    // Given back once the whole chain is made, because each chained widget is needed twice: as the
    // one moved, then as the anchor of the next.
    for (const auto& [widget, policy] : lent)
        widget->setFocusPolicy(policy);
}

// The controls inside `container` that Tab stops at now, in the order they show.
std::vector<QWidget*> tabStopsWithin(const QWidget& container) {
    std::vector<QWidget*> ordered;
    collectInShowingOrder(container, ordered);
    // The policy is a set of bits, so StrongFocus passes and ClickFocus does not. A widget with a
    // proxy is dropped because the focus would land on the proxy instead. `isVisible` is also
    // false when an ancestor is hidden.
    std::erase_if(ordered, [](const QWidget* widget) {
        return !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() != nullptr ||
               !widget->isVisible() || !widget->isEnabled();
    });
    return ordered;
}

}  // namespace

void orderTabChain(QWidget& container) {
    std::vector<QWidget*> ordered;
    collectInShowingOrder(container, ordered);
    // The container serves as the anchor, so its own place in the chain does not change.
    chainAfter(container, ordered);
}

void placeInTabChain(QWidget& anchor, QWidget& container) {
    // The container heads the list and so moves along with its contents.
    std::vector<QWidget*> ordered{&container};
    collectInShowingOrder(container, ordered);
    chainAfter(anchor, ordered);
}

bool moveFocusWithin(QWidget& container, bool next) {
    const std::vector<QWidget*> stops = tabStopsWithin(container);
    if (stops.empty())
        return false;
    const QWidget* focused = container.window()->focusWidget();
    // The stops hold no widget with a proxy, so the proxy is what has to be looked up among them.
    if (focused != nullptr && focused->focusProxy() != nullptr)
        focused = focused->focusProxy();
    const auto current = std::find(stops.begin(), stops.end(), focused);
    std::size_t index = 0;
    if (current == stops.end()) {
        index = next ? 0 : stops.size() - 1;
    } else {
        const auto position = static_cast<std::size_t>(current - stops.begin());
        // Adding the size before taking 1 away keeps the unsigned value from wrapping below zero:
        // with 3 stops, going back from 0 gives (0 + 3 - 1) % 3 = 2. A single stop leads to
        // itself.
        index = next ? (position + 1) % stops.size() : (position + stops.size() - 1) % stops.size();
    }
    // The reason tells the control how it was reached; a line edit, for example, selects its text
    // on Tab.
    stops[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Starts at the first stop wherever the focus is now, and leaves the focus alone when there is
// none.
bool focusFirstWithin(QWidget& container) {
    const std::vector<QWidget*> stops = tabStopsWithin(container);
    if (stops.empty())
        return false;
    stops.front()->setFocus(Qt::TabFocusReason);
    return true;
}

}  // namespace mirel::widgets

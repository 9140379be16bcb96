#pragma once

#include <QAccessible>
#include <QObject>
#include <functional>
#include <vector>

namespace mirel::testing {

// The objects whose accessible elements in the tree under `root` read focused: each is a focus a
// screen reader meets.
inline std::vector<QObject*> focusedAccessibleObjects(QObject& root) {
    std::vector<QObject*> focused;
    const std::function<void(QAccessibleInterface*, int)> collect =
        [&](QAccessibleInterface* element, int depth) {
            if (element == nullptr || depth > 40)
                return;
            if (element->state().focused)
                focused.push_back(element->object());
            for (int index = 0; index < element->childCount(); ++index)
                collect(element->child(index), depth + 1);
        };
    collect(QAccessible::queryAccessibleInterface(&root), 0);
    return focused;
}

}  // namespace mirel::testing

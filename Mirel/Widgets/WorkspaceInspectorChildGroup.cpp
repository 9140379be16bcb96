/*
 * Builds an indented column of rows with no spacing and lets a widget find out, by walking up its
 * parents, whether such a column encloses it.
 */
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"

#include <QVBoxLayout>

namespace mirel::widgets {

WorkspaceInspectorChildGroup::WorkspaceInspectorChildGroup(QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(kIndent, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WorkspaceInspectorChildGroup::addWidget(QWidget* row) {
    layout_->addWidget(row);
}

bool WorkspaceInspectorChildGroup::isChildLevel(const QWidget* widget) {
    // The walk starts at the parent, so a group is not inside itself; null gives false.
    for (const QWidget* ancestor = widget ? widget->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        if (qobject_cast<const WorkspaceInspectorChildGroup*>(ancestor))
            return true;
    }
    return false;
}

}  // namespace mirel::widgets

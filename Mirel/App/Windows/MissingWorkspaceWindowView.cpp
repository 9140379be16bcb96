/*
 * Closes the enclosing window from a zero-delay timer, so the close runs from the event loop after
 * the show event has returned.
 */
#include "Mirel/App/Windows/MissingWorkspaceWindowView.h"

#include <QTimer>

namespace mirel::app {

MissingWorkspaceWindowView::MissingWorkspaceWindowView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.missing"));
}

void MissingWorkspaceWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { window()->close(); });
}

}  // namespace mirel::app

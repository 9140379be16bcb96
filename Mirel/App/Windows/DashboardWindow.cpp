#include "Mirel/App/Windows/DashboardWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::app {

DashboardWindow::DashboardWindow(Callbacks callbacks, QWidget* parent)
    : QMainWindow(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("dashboard"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    QRect frame(0, 0, kDefaultWidth, kDefaultHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame.setSize(frame.size().boundedTo(available.size()).expandedTo(minimumSize()));
        frame.moveCenter(available.center());
    }
    setGeometry(frame);
    // No full-screen button where the platform has one.
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);
}

bool DashboardWindow::event(QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || !support::PerformanceTrace::isEnabled()) {
        return QMainWindow::event(event);
    }
    // The window's repaint: painted and handed to the window system once the event is handled.
    const bool handled = QMainWindow::event(event);
    if (isVisible()) {
        support::PerformanceTrace::mark("dashboard.painted");
    }
    return handled;
}

void DashboardWindow::closeEvent(QCloseEvent* event) {
    if (callbacks_.isTerminating && callbacks_.isTerminating()) {
        event->accept();
        return;
    }
    event->ignore();
    if (callbacks_.onRequestClose) {
        callbacks_.onRequestClose();
    }
}

void DashboardWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    if (!isFullScreen()) {
        if (!isMaximized() && !isMinimized()) {
            // Restored: its whole frame fits the screen's available area.
            QTimer::singleShot(0, this,
                               [this] { WorkspaceWindowPlacementStore::fitFrameToScreen(*this); });
        }
        return;
    }
    // The dashboard does not enter full screen: go back to the state before it.
    const Qt::WindowStates previous = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    QTimer::singleShot(0, this,
                       [this, previous] { setWindowState(previous & ~Qt::WindowFullScreen); });
}

void DashboardWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once the window system has framed it, the whole frame fits the screen's available area.
    QTimer::singleShot(0, this, [this] { WorkspaceWindowPlacementStore::fitFrameToScreen(*this); });
    if (callbacks_.onShown) {
        callbacks_.onShown();
    }
}

}  // namespace mirel::app

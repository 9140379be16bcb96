#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace mirel::app {

namespace {

constexpr auto kPlacementNormalSizeKey = "workspaceWindow/normalSize";
constexpr auto kPlacementMaximizedKey = "workspaceWindow/maximized";

}  // namespace

WorkspaceWindowPlacementStore::WorkspaceWindowPlacementStore(QString settingsFile)
    : settingsFile_(std::move(settingsFile)) {}

std::optional<WorkspaceWindowPlacement> WorkspaceWindowPlacementStore::load() const {
    const QSettings settings(settingsFile_, QSettings::IniFormat);
    const QVariant size = settings.value(kPlacementNormalSizeKey);
    const QVariant maximized = settings.value(kPlacementMaximizedKey);
    if (!size.isValid() && !maximized.isValid()) {
        return std::nullopt;
    }
    WorkspaceWindowPlacement placement;
    if (size.canConvert<QSize>()) {
        const QSize stored = size.toSize();
        if (stored.width() > 0 && stored.height() > 0 && stored.width() <= kMaximumSide &&
            stored.height() <= kMaximumSide) {
            placement.normalSize = stored;
        }
    }
    placement.isMaximized = maximized.toBool();
    return placement;
}

void WorkspaceWindowPlacementStore::save(const WorkspaceWindowPlacement& placement) {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    if (placement.normalSize.isValid()) {
        settings.setValue(kPlacementNormalSizeKey, placement.normalSize);
    }
    settings.setValue(kPlacementMaximizedKey, placement.isMaximized);
}

QSize WorkspaceWindowPlacementStore::fitted(QSize size, QSize available, QSize minimum) {
    if (available.isValid() && !available.isEmpty()) {
        size = size.boundedTo(available);
    }
    return size.expandedTo(minimum);
}

QSize WorkspaceWindowPlacementStore::fitted(QSize size, QSize available, QSize minimum,
                                            const QMargins& frame) {
    if (available.isValid() && !available.isEmpty()) {
        available = available.shrunkBy(frame).expandedTo(QSize(1, 1));
    }
    return fitted(size, available, minimum);
}

namespace {

QMargins marginsOf(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

}  // namespace

QMargins WorkspaceWindowPlacementStore::frameMargins(const QWidget& window) {
    if (window.isVisible() && !marginsOf(window).isNull()) {
        return marginsOf(window);
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible() && !other->isMinimized() &&
            (other->windowType() == Qt::Window) && !marginsOf(*other).isNull()) {
            return marginsOf(*other);
        }
    }
    return {};
}

void WorkspaceWindowPlacementStore::fitFrameToScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr || !window.isVisible() || window.isMinimized() || window.isMaximized() ||
        window.isFullScreen()) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameMargins(window);
    const QSize size = fitted(window.size(), available.size(), window.minimumSize(), frame);
    if (size != window.size()) {
        window.resize(size);
    }
    // The frame's top-left corner, moved in so that the whole frame lies inside the area.
    const QSize outer = size.grownBy(frame);
    const QPoint origin(
        std::clamp(window.frameGeometry().left(), available.left(),
                   std::max(available.left(), available.right() + 1 - outer.width())),
        std::clamp(window.frameGeometry().top(), available.top(),
                   std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (origin != window.frameGeometry().topLeft()) {
        window.move(origin);
    }
}

}  // namespace mirel::app

#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"

#include <QSettings>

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

}  // namespace mirel::app

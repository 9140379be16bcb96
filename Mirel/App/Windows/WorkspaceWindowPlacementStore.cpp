/*
 * Remembers how a window was placed and fits windows to their screen. A save counts at once in
 * memory and reaches the INI file on a worker, while a load prefers the copy in memory. Saves are
 * numbered under a mutex shared with the workers, so one that runs late cannot put an older
 * placement back. The static helpers use none of that state.
 */
#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Mirel/Support/MainThread.h"

namespace mirel::app {

namespace {

constexpr auto kPlacementNormalSizeKey = "workspaceWindow/normalSize";
constexpr auto kPlacementMaximizedKey = "workspaceWindow/maximized";

}  // namespace

WorkspaceWindowPlacementStore::WorkspaceWindowPlacementStore(QString settingsFile)
    : settingsFile_(std::move(settingsFile)), writes_(std::make_shared<Writes>()) {}

// The copy of this run wins, since a worker may not have written it to the file yet. An empty
// result means the file holds neither key; with only one of them, the other member keeps its
// default.
std::optional<WorkspaceWindowPlacement> WorkspaceWindowPlacementStore::load() const {
    if (saved_) {
        return saved_;
    }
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

// The writes a store handed to workers: the latest is the one that stays, and the store waits
// for those still running when it goes (the application ending right after a window closed).
struct WorkspaceWindowPlacementStore::Writes {
    std::mutex mutex;
    std::condition_variable finished;
    // `issued` numbers the saves; `written` is the highest number a worker has taken up, so a
    // lower one is outdated.
    std::uint64_t issued = 0;
    std::uint64_t written = 0;
    int running = 0;
};

WorkspaceWindowPlacementStore::~WorkspaceWindowPlacementStore() {
    waitForWrites();
}

void WorkspaceWindowPlacementStore::waitForWrites() const {
    std::unique_lock lock(writes_->mutex);
    // The wait gives the mutex up, so workers can finish. If the time runs out, the jobs still own
    // `writes_` through their shared pointer, and it outlives the store.
    writes_->finished.wait_for(lock, std::chrono::seconds(5),
                               [this] { return writes_->running == 0; });
}

void WorkspaceWindowPlacementStore::save(const WorkspaceWindowPlacement& placement) {
    saved_ = placement;
    std::uint64_t order = 0;
    {
        const std::lock_guard lock(writes_->mutex);
        order = ++writes_->issued;
        ++writes_->running;
    }
    // QSettings locks, rewrites and flushes the file: tens of milliseconds on a busy disk.
    support::detail::runOnWorker([writes = writes_, file = settingsFile_, placement, order] {
        std::unique_lock lock(writes->mutex);
        // With saves 1 and 2 on two workers, 2 may get the mutex first: `written` is then 2 and
        // job 1 skips its write.
        if (order > writes->written) {
            writes->written = order;
            QSettings settings(file, QSettings::IniFormat);
            if (placement.normalSize.isValid()) {
                settings.setValue(kPlacementNormalSizeKey, placement.normalSize);
            }
            settings.setValue(kPlacementMaximizedKey, placement.isMaximized);
        }
        // The settings object has left its scope and flushed its changes by now, so whoever sees
        // zero finds the file finished.
        --writes->running;
        writes->finished.notify_all();
    });
}

// The minimum is applied last and wins: 3000x1800 with 1920x1040 available gives 1920x1040, but
// 2000x1040 if the minimum width is 2000. An empty area sets no upper bound.
QSize WorkspaceWindowPlacementStore::fitted(QSize size, QSize available, QSize minimum) {
    if (available.isValid() && !available.isEmpty()) {
        size = size.boundedTo(available);
    }
    return size.expandedTo(minimum);
}

QSize WorkspaceWindowPlacementStore::fitted(QSize size, QSize available, QSize minimum,
                                            const QMargins& frame) {
    if (available.isValid() && !available.isEmpty()) {
        // At least 1x1 is kept, as an empty area would lift the bound in the other overload.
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
    // right() is the last column inside, hence the + 1: an area from 0 to 1919 and an outer width
    // of 1000 let the left edge reach 920. The max keeps the upper bound at or above the lower
    // one, which std::clamp requires.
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

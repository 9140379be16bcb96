#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace mirel::app {

// How a workspace window was placed when it closed: its size when not maximised, and whether it
// was maximised.
struct WorkspaceWindowPlacement {
    QSize normalSize;
    bool isMaximized = false;
    friend bool operator==(const WorkspaceWindowPlacement&,
                           const WorkspaceWindowPlacement&) = default;
};

// Keeps the placement of the last workspace window that closed in the per-user settings file, so
// that the next window opens at that size, maximised or not, in this run and the next ones. A
// stored size that is not a plausible window size is ignored. Main thread.
class WorkspaceWindowPlacementStore {
public:
    // `settingsFile`: the INI file of the application's per-user settings.
    explicit WorkspaceWindowPlacementStore(QString settingsFile);
    // Waits (a few seconds at most) for the writes still running.
    ~WorkspaceWindowPlacementStore();
    WorkspaceWindowPlacementStore(const WorkspaceWindowPlacementStore&) = delete;
    WorkspaceWindowPlacementStore& operator=(const WorkspaceWindowPlacementStore&) = delete;

    // The placement saved last in this run, else the one in the settings file.
    std::optional<WorkspaceWindowPlacement> load() const;
    // Keeps `placement` for `load` and writes it to the settings file on a worker (a window
    // closing never waits for the disk); the latest of several saves is the one that stays.
    void save(const WorkspaceWindowPlacement& placement);
    // Until the writes handed to workers have ended (a few seconds at most).
    void waitForWrites() const;

    // Larger sides are not window sizes (Qt's own limit).
    static constexpr int kMaximumSide = 16'777'215;

    // `size` made to fit the `available` part of the screen the window opens on (a size saved on
    // a larger screen), never below the window's `minimum`.
    static QSize fitted(QSize size, QSize available, QSize minimum);
    // The same with room for the window's frame (title bar and borders) inside `available`.
    static QSize fitted(QSize size, QSize available, QSize minimum, const QMargins& frame);
    // The frame the window system draws round a shown window (none before it is framed): the
    // margins of `window`, or of another shown main window when it has none yet.
    static QMargins frameMargins(const QWidget& window);
    // Fits a shown, normal (not maximized or full-screen) window's frame inside the available
    // area of its screen: smaller when it is larger, moved in when it runs over an edge.
    static void fitFrameToScreen(QWidget& window);

private:
    QString settingsFile_;
    std::optional<WorkspaceWindowPlacement> saved_;
    struct Writes;
    std::shared_ptr<Writes> writes_;
};

}  // namespace mirel::app

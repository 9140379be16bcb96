#pragma once

#include <QSize>
#include <QString>
#include <optional>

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

    std::optional<WorkspaceWindowPlacement> load() const;
    void save(const WorkspaceWindowPlacement& placement);

    // Larger sides are not window sizes (Qt's own limit).
    static constexpr int kMaximumSide = 16'777'215;

    // `size` made to fit the `available` part of the screen the window opens on (a size saved on
    // a larger screen), never below the window's `minimum`.
    static QSize fitted(QSize size, QSize available, QSize minimum);

private:
    QString settingsFile_;
};

}  // namespace mirel::app

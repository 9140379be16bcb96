#pragma once

#include <functional>

class QObject;

namespace mirel::workspace {

// The undo history of an open workspace as the window's commands use it (the Undo and Redo menu
// items and keys). Main thread only.
class WorkspaceHistoryCommanding {
public:
    virtual ~WorkspaceHistoryCommanding() = default;

    // A step can start now: no navigation runs and the journal has a step in that direction.
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    // Start one step; ignored while a navigation runs.
    virtual void undo() = 0;
    virtual void redo() = 0;
    // Calls `onChange` on the main thread whenever canUndo or canRedo may have changed, for as
    // long as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace

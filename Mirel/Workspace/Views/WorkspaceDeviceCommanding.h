#pragma once

#include <functional>

class QObject;

namespace mirel::workspace {

// The devices of an open workspace as the window's commands use them (duplicate, remove and
// reset layout, from the menus and the Delete keys). Main thread only.
class WorkspaceDeviceCommanding {
public:
    virtual ~WorkspaceDeviceCommanding() = default;

    // A device mutation runs.
    virtual bool isMutating() const = 0;
    // A device is selected and the scene has room for one more (false while mutating).
    virtual bool canDuplicate() const = 0;
    // The device instances of the current document; 0 when its device list cannot be read.
    virtual int deviceCount() const = 0;
    // The selected instance still exists in the current document.
    virtual bool hasValidSelection() const = 0;
    // Device mutations; their failures are reported by the device model.
    virtual void duplicateSelected() = 0;
    virtual void removeSelected() = 0;
    virtual void resetLayout() = 0;
    // Calls `onChange` on the main thread whenever a value above may have changed, for as long
    // as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace

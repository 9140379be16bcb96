#pragma once

#include <functional>

class QObject;

namespace mirel::workspace {

// The export panel of an open workspace as the window uses it: whether it is shown, whether an
// export renders, and showing or dismissing it. Main thread only.
class WorkspaceExportPresenting {
public:
    virtual ~WorkspaceExportPresenting() = default;

    virtual bool isExportPresented() const = 0;
    virtual bool isRendering() const = 0;
    // The workspace is settled enough to export (no save, import or mutation runs).
    virtual bool isWorkspaceStable() const = 0;
    // Shows the panel (it reports its own refusal through its failure).
    virtual void presentExport() = 0;
    // Hides the panel; does nothing while rendering.
    virtual void dismissExport() = 0;
    // An export waits for the user to confirm replacing its existing output.
    virtual bool requiresOverwriteConfirmation() const = 0;
    // Starts the waiting export with overwriting allowed; nothing when none waits.
    virtual void confirmOverwrite() = 0;
    // Drops the waiting export; harmless when none waits.
    virtual void cancelOverwrite() = 0;
    // Calls `onChange` on the main thread whenever a value above may have changed, for as long
    // as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace

#pragma once

#include <any>
#include <functional>

namespace mirel::widgets {

// How a kit control edits its owner's value in sessions. A session is whatever the owner's
// `begin` returns (the kit only keeps it and hands it back); `preview` shows a value live within
// a session (or without one, when none was begun), `commit` makes the session's last preview
// permanent, and `valueAtStart` reads the edited value as it was when the session began.
struct WorkspaceInspectorEditSessionCallbacks {
    std::function<std::any()> begin;
    std::function<double(const std::any& session)> valueAtStart;
    std::function<void(double value, const std::any* session)> preview;
    std::function<void(const std::any* session)> commit;
    // Whether a session begun now edits what `earlier` edited (the same target); a typed value
    // kept unsaved while the focus was away is saved only then. Absent: always.
    std::function<bool(const std::any& earlier, const std::any& now)> sameTarget = nullptr;
};

}  // namespace mirel::widgets

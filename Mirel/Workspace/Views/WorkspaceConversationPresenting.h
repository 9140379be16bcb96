#pragma once

#include <functional>
#include <optional>
#include <string>

class QObject;

namespace mirel::workspace {

// The agent conversation of an open workspace as the window uses it. Main thread only.
class WorkspaceConversationPresenting {
public:
    virtual ~WorkspaceConversationPresenting() = default;

    // A turn runs or an answer is streaming: the column then opens and closes without animation.
    virtual bool isReceivingOutput() const = 0;
    // Asks the conversation panel to reveal a turn (or the latest when none is named).
    virtual void revealTurn(std::optional<std::string> turnID) = 0;
    // Calls `onChange` on the main thread whenever a value above may have changed, for as long
    // as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace

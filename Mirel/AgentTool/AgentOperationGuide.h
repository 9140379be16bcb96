#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Operations/SceneOperationPayloadKind.h"

namespace mirel::scene {
struct SceneOperationPayload;
}

namespace mirel::agenttool {

// What the agent may send to mirel.scene.apply, and the text that tells it so. The shapes in the
// text are written by the operations' own encoder from one sample of each kind, and every sample
// decodes back to itself, so the description cannot drift from what the decoder accepts.
namespace AgentOperationGuide {

// Every kind except the media imports (their files are staged by an import, not given as values)
// and the resource identity migration (the library's own).
bool isAgentApplicable(scene::SceneOperationPayloadKind kind);

struct Entry {
    scene::SceneOperationPayloadKind kind;
    // Where the agent finds the values to send ("the \"background\" section", ...).
    std::string_view hint;
};
// One entry per agent-applicable kind, in declaration order.
const std::vector<Entry>& entries();

// A sample payload of the kind, with the values a new project would hold.
scene::SceneOperationPayload sample(scene::SceneOperationPayloadKind kind);

// The apply tool's description: the envelope, every entry with its coded shape, and the shared
// record shapes they refer to by name.
const std::string& applyDescription();

}  // namespace AgentOperationGuide

}  // namespace mirel::agenttool

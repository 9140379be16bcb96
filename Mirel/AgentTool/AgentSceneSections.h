#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::agenttool {

// The parts of a project the agent reads, each in exactly the coded form the scene operations
// take (the stored document spells several keys differently), so a section read, edited and sent
// back in its operation is accepted: "background" is the value of setBackground's "_0", a device
// of "devices" is the value of addDevice's "_0" and its "transform" that of setDeviceTransform,
// and so on.
namespace AgentSceneSections {

// "canvas", "camera", "background", "environment", "labels", "deviceAppearance", "devices",
// "audio", "timeline", in this order.
std::span<const std::string_view> names();

// {"<name>": <section>} for one section, or for every section when none is named. A section the
// document stores in a form that cannot be read becomes {"unreadable": "<reason>"}, so one broken
// part does not hide the others. Throws std::invalid_argument for an unknown name.
scene::JSONObject read(const scene::SceneDocument& document,
                       std::optional<std::string_view> section = std::nullopt);

}  // namespace AgentSceneSections

}  // namespace mirel::agenttool

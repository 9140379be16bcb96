/*
 * Builds a JSON object of named scene sections from a document, for the agent to read. `read`
 * walks kNames in order and gives each wanted name to `section`, which picks the projection for it
 * and codes the typed record it returns; `timeline` gathers the clip lists that have no single
 * record. An exception from one section is stored under that section's name instead of ending the
 * walk. The document is only read, and no state is kept between calls.
 */
#include "Mirel/AgentTool/AgentSceneSections.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"

namespace mirel::agenttool::AgentSceneSections {

namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::SceneDocument;

// `read` fills its result in this order and `names` reports it. A name added here also needs a
// branch in `section`, where a name that no test matches ends up as the timeline.
constexpr std::array<std::string_view, 9> kNames{"canvas",      "camera", "background",
                                                 "environment", "labels", "deviceAppearance",
                                                 "devices",     "audio",  "timeline"};

// Works for any record type with a `toJSON`. An empty list gives an empty array, not null, so the
// agent can tell "no devices" from a missing value.
template <typename Record>
JSONValue codedArray(const std::vector<Record>& records) {
    JSONArray elements;
    elements.reserve(records.size());
    for (const Record& record : records) {
        elements.push_back(record.toJSON());
    }
    return JSONValue(std::move(elements));
}

JSONValue timeline(const SceneDocument& document) {
    return JSONValue(JSONObject{
        {"duration", JSONValue(document.canvas.duration)},
        {"cameraClips", codedArray(scene::SceneCameraAnimationProjection::clips(document))},
        {"deviceTransformClips",
         codedArray(scene::SceneDeviceTransformAnimationProjection::clips(document))},
        {"deviceArticulationClips",
         codedArray(scene::SceneDeviceArticulationAnimationProjection::clips(document))},
        {"deviceScreenScrollClips",
         codedArray(scene::SceneDeviceScreenScrollAnimationProjection::clips(document))},
    });
}

// Expects a name from kNames. "timeline" has no test of its own and is what remains after the
// others, so a misspelt name would be answered with the timeline rather than refused.
JSONValue section(std::string_view name, const SceneDocument& document) {
    if (name == "canvas") {
        return document.canvas.toJSON();
    }
    if (name == "camera") {
        return scene::SceneCameraProjection::settings(document).toJSON();
    }
    if (name == "background") {
        return scene::SceneBackgroundProjection::settings(document).toJSON();
    }
    if (name == "environment") {
        return scene::SceneEnvironmentProjection::settings(document).toJSON();
    }
    if (name == "labels") {
        return scene::SceneDirectionalLabelProjection::settings(document).toJSON();
    }
    if (name == "deviceAppearance") {
        return scene::SceneDeviceAppearanceProjection::settings(document).toJSON();
    }
    if (name == "devices") {
        return codedArray(scene::SceneDeviceProjection::devices(document));
    }
    if (name == "audio") {
        // A project without a track yields JSON null, so the "audio" key is still present in the
        // result.
        const auto track = scene::SceneAudioProjection::track(document);
        return track ? track->toJSON() : JSONValue();
    }
    return timeline(document);
}

}  // namespace

std::span<const std::string_view> names() {
    // The span views a constant with static storage, so callers may keep it and the names in it
    // for the life of the program.
    return kNames;
}

JSONObject read(const SceneDocument& document, std::optional<std::string_view> only) {
    JSONObject sections;
    for (const std::string_view name : kNames) {
        if (only && *only != name) {
            continue;
        }
        // The try stands inside the loop so that a projection that throws costs only its own
        // section. The key is set either way, which the check after the loop relies on.
        try {
            sections.set(std::string(name), section(name, document));
        } catch (const std::exception& failure) {
            sections.set(std::string(name),
                         JSONValue(JSONObject{{"unreadable", JSONValue(failure.what())}}));
        }
    }
    // A matching name sets its key even when its section is unreadable, so an empty result can
    // only mean that `only` matched nothing in kNames.
    if (only && sections.empty()) {
        throw std::invalid_argument("unknown section");
    }
    return sections;
}

}  // namespace mirel::agenttool::AgentSceneSections

/*
 * Builds the text that tells the agent which scene operations it may send and what each looks
 * like. The table of kinds and hints drives it: for each entry a sample payload is built from one
 * shared set of records, coded as JSON, and shortened by putting a name in place of any part equal
 * to a shared record. The named records are spelled out once at the end. Because shapes come from
 * real payloads, they follow the coding of the types. The records, the table and the finished text
 * are each made once, on first use, and then shared.
 */
#include "Mirel/AgentTool/AgentOperationGuide.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::agenttool::AgentOperationGuide {

namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::SceneOperationPayload;
using Kind = scene::SceneOperationPayloadKind;
using P = SceneOperationPayload;

// The records several operations share, with the values their samples use: an operation's shape
// shows one of them by name wherever its sample holds exactly that record.
struct Records {
    // The samples copy these members instead of building their own values, since a part is shown
    // by name only while its JSON equals the record's. A sample that altered one field of a record
    // would have that record printed in full.
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    scene::SceneBackgroundSettings background = scene::SceneBackgroundSettings::workspaceDefault();
    scene::SceneEnvironmentSettings environment =
        scene::SceneEnvironmentSettings::workspaceDefault();
    scene::SceneDirectionalLabelSettings labels =
        scene::SceneDirectionalLabelSettings::workspaceDefault();
    scene::SceneDeviceAppearanceSettings appearance =
        scene::SceneDeviceAppearanceSettings::workspaceDefault();
    scene::SceneDeviceTransform transform = scene::SceneDeviceTransform::identity();
    scene::SceneDeviceInstance device = scene::SceneDeviceInstance::workspaceDefault();
    scene::SceneDeviceScreenPresentation presentation;
    scene::SceneDocument::Canvas canvas = scene::SceneDocument::Canvas::workspaceDefault();
    scene::SceneCameraAnimationClip cameraClip;
    scene::SceneDeviceTransformAnimationClip transformClip;
    scene::SceneDeviceArticulationAnimationClip articulationClip;
    scene::SceneDeviceScreenScrollAnimationClip scrollClip;

    Records() {
        // The stored default name is Chinese; this English text shows the English one.
        camera.name = "Main Camera";
        // The identifiers are set before the clips below copy them, so the clips point at the
        // sample device and camera and the examples fit together as one small scene.
        device.id = "device_1";
        device.transform = transform;
        cameraClip.id = "clip_camera";
        cameraClip.targetCameraID = camera.id;
        cameraClip.startTime = 0;
        cameraClip.endTime = 2;
        // Both ends are copies of the camera, taken after its name was changed above. Copied
        // earlier, they would differ from the Camera record in the name and be written out in full
        // inside the clip.
        cameraClip.startState = camera;
        cameraClip.endState = camera;
        transformClip.id = "clip_transform";
        transformClip.targetInstanceID = device.id;
        transformClip.endTimeSeconds = 2;
        transformClip.endTransform = transform;
        articulationClip.id = "clip_articulation";
        articulationClip.targetInstanceID = device.id;
        articulationClip.articulationID = "lid";
        articulationClip.endTimeSeconds = 2;
        // The same articulation and value appear in the sample that sets a device's articulation
        // directly, so the two examples agree.
        articulationClip.endValue = 90;
        scrollClip.id = "clip_scroll";
        scrollClip.targetInstanceID = device.id;
        scrollClip.screenSlotID = "main";
        scrollClip.endTimeSeconds = 2;
        scrollClip.endVerticalProgress = 1;
    }

    // Name and coded form, larger records first so that a record holding another is named whole.
    std::vector<std::pair<std::string, JSONValue>> named() const {
        // Codes the records anew at each call. The order is also the order of the shapes at the
        // end of the text, and when two records have equal JSON the earlier name is the one shown.
        return {{"CameraClip", cameraClip.toJSON()},
                {"TransformClip", transformClip.toJSON()},
                {"ArticulationClip", articulationClip.toJSON()},
                {"ScrollClip", scrollClip.toJSON()},
                {"Device", device.toJSON()},
                {"Camera", camera.toJSON()},
                {"Background", background.toJSON()},
                {"Environment", environment.toJSON()},
                {"Labels", labels.toJSON()},
                {"DeviceAppearance", appearance.toJSON()},
                {"Canvas", canvas.toJSON()},
                {"ScreenPresentation", presentation.toJSON()},
                {"Transform", transform.toJSON()}};
    }
};

// Made on the first call and never changed afterwards. Samples may hold references into it for as
// long as they are being built, because it lives until the program ends.
const Records& records() {
    static const Records shared;
    return shared;
}

// Gives one filled-in payload for each kind the agent may send. The values are positional, so
// their order must follow the fields of each payload type. A kind added to the table of entries
// needs a case here too, or building the description throws.
SceneOperationPayload buildSample(Kind kind) {
    const Records& r = records();
    // Two different identifiers: the first names the device instance in the scene ("device_1"),
    // the second the catalog device it is made from. Operations that take both are given the
    // instance first.
    const std::string& device = r.device.id;
    const std::string& deviceID = r.device.deviceID;
    switch (kind) {
        case Kind::setActiveCamera:
            return P::SetActiveCamera{r.camera};
        case Kind::setCameraFocusBlurEnabled:
            return P::SetCameraFocusBlurEnabled{true};
        case Kind::setBackground:
            return P::SetBackground{r.background};
        case Kind::setEnvironment:
            return P::SetEnvironment{r.environment};
        case Kind::setDirectionalLabels:
            return P::SetDirectionalLabels{r.labels};
        case Kind::clearDirectionalLabels:
            return P::ClearDirectionalLabels{r.labels.id};
        case Kind::resetDirectionalLabelPlacement:
            return P::ResetDirectionalLabelPlacement{r.labels.id};
        case Kind::setDeviceAppearance:
            return P::SetDeviceAppearance{r.appearance};
        case Kind::updateBackgroundAudio:
            return P::UpdateBackgroundAudio{0.8, false};
        case Kind::removeBackgroundAudio:
            return P::RemoveBackgroundAudio{};
        case Kind::addDevice:
            return P::AddDevice{r.device};
        case Kind::duplicateDevice:
            // The copy needs an identifier of its own, so "device_2" stands beside the source
            // "device_1".
            return P::DuplicateDevice{device, "device_2", r.transform};
        case Kind::replaceDevice:
            return P::ReplaceDevice{device, r.device};
        case Kind::removeDevice:
            return P::RemoveDevice{device};
        case Kind::setDeviceTransform:
            return P::SetDeviceTransform{device, r.transform};
        case Kind::setDeviceArticulation:
            return P::SetDeviceArticulation{device, deviceID, "lid", 90};
        case Kind::setDeviceColor:
            return P::SetDeviceColor{device, deviceID, "mirel.color.1"};
        case Kind::setDeviceScreenPresentation:
            return P::SetDeviceScreenPresentation{device, deviceID, "main", r.presentation};
        case Kind::setDeviceTransforms:
            // The braces nest as operation, list, and one element pairing an instance with its
            // transform; a second device would be another pair in the list.
            return P::SetDeviceTransforms{{{device, r.transform}}};
        case Kind::setCanvas:
            return P::SetCanvas{r.canvas};
        case Kind::createCameraAnimationClip:
            // The clip runs from 0 to 2 seconds, while the 6 is the least length the timeline
            // should have afterwards. The two differ so that the example does not suggest they
            // must match.
            return P::CreateCameraAnimationClip{r.cameraClip, 6};
        case Kind::createCameraAnimationClips:
            return P::CreateCameraAnimationClips{{r.cameraClip}, 6};
        case Kind::updateCameraAnimationEndpoint:
            return P::UpdateCameraAnimationEndpoint{
                r.cameraClip.id, r.camera.id, scene::SceneCameraAnimationEndpoint::end, r.camera};
        case Kind::updateCameraAnimationEndpoints: {
            // Filled field by field rather than by position. It carries the same clip, camera, end
            // and settings as the single-endpoint sample above, wrapped in a list of one.
            scene::SceneCameraAnimationEndpointUpdate update;
            update.clipID = r.cameraClip.id;
            update.targetCameraID = r.camera.id;
            update.endpoint = scene::SceneCameraAnimationEndpoint::end;
            update.settings = r.camera;
            return P::UpdateCameraAnimationEndpoints{{update}};
        }
        case Kind::updateDirectionalLabelAnimationEndpoints: {
            // Label endpoints are addressed through a camera clip and its camera, not through the
            // label set's identifier. Fields not assigned here show the defaults of the update
            // type.
            scene::SceneDirectionalLabelAnimationEndpointUpdate update;
            update.clipID = r.cameraClip.id;
            update.targetCameraID = r.camera.id;
            update.endpoint = scene::SceneCameraAnimationEndpoint::end;
            return P::UpdateDirectionalLabelAnimationEndpoints{{update}};
        }
        case Kind::moveCameraAnimationClip:
            return P::MoveCameraAnimationClip{r.cameraClip.id, r.camera.id, 1};
        case Kind::resizeCameraAnimationClip:
            return P::ResizeCameraAnimationClip{r.cameraClip.id, r.camera.id, 0, 3};
        case Kind::replaceCameraAnimationClip:
            return P::ReplaceCameraAnimationClip{r.cameraClip};
        case Kind::removeCameraAnimationClip:
            return P::RemoveCameraAnimationClip{r.cameraClip.id, r.camera.id};
        case Kind::createDeviceTransformAnimationClip:
            return P::CreateDeviceTransformAnimationClip{r.transformClip, 6};
        case Kind::updateDeviceTransformAnimationClip:
            return P::UpdateDeviceTransformAnimationClip{r.transformClip};
        case Kind::removeDeviceTransformAnimationClip:
            return P::RemoveDeviceTransformAnimationClip{r.transformClip.id, device};
        case Kind::createDeviceArticulationAnimationClip:
            return P::CreateDeviceArticulationAnimationClip{r.articulationClip, 6};
        case Kind::updateDeviceArticulationAnimationClip:
            return P::UpdateDeviceArticulationAnimationClip{r.articulationClip};
        case Kind::updateDeviceArticulationAnimationEndpoints: {
            // Each update names its own instance and articulation, while the catalog device is
            // given once for the whole operation. The catalog check relies on this: it judges all
            // the updates against that one device.
            scene::SceneDeviceArticulationAnimationEndpointUpdate update;
            update.clipID = r.articulationClip.id;
            update.targetInstanceID = device;
            update.articulationID = r.articulationClip.articulationID;
            update.endpoint = scene::SceneDeviceArticulationAnimationEndpoint::end;
            update.value = 45;
            return P::UpdateDeviceArticulationAnimationEndpoints{deviceID, {update}};
        }
        case Kind::removeDeviceArticulationAnimationClip:
            return P::RemoveDeviceArticulationAnimationClip{r.articulationClip.id, device,
                                                            r.articulationClip.articulationID};
        case Kind::createDeviceScreenScrollAnimationClip:
            return P::CreateDeviceScreenScrollAnimationClip{r.scrollClip, 6};
        case Kind::updateDeviceScreenScrollAnimationClip:
            return P::UpdateDeviceScreenScrollAnimationClip{r.scrollClip};
        case Kind::removeDeviceScreenScrollAnimationClip:
            return P::RemoveDeviceScreenScrollAnimationClip{r.scrollClip.id, device,
                                                            r.scrollClip.screenSlotID};
        case Kind::setTimelineDuration:
            return P::SetTimelineDuration{6};
        // Reached for the import and migration kinds, which the agent may not send, and for any
        // kind that has no case above.
        default:
            throw std::invalid_argument("not an agent operation");
    }
}

// The tree with every subtree equal to a named record (other than `except`) shown as "<Name>".
JSONValue abbreviated(const JSONValue& value,
                      const std::vector<std::pair<std::string, JSONValue>>& named,
                      std::string_view except = {}) {
    // A node is compared before its children are visited, so a whole device becomes "<Device>" and
    // its transform is not looked at separately. Equality must be complete: one differing member
    // sends the walk down into the parts, where smaller records can still match.
    for (const auto& [name, record] : named) {
        if (name != except && value == record) {
            return JSONValue("<" + name + ">");
        }
    }
    // No match for the object as a whole, so a new one is built with the same keys and shortened
    // members. The value passed in is left unchanged, which lets the caller reuse the record list.
    if (const JSONObject* members = value.object()) {
        JSONObject result;
        for (const auto& [key, member] : *members) {
            result.set(key, abbreviated(member, named, except));
        }
        return JSONValue(std::move(result));
    }
    if (const JSONArray* elements = value.array()) {
        JSONArray result;
        for (const JSONValue& element : *elements) {
            result.push_back(abbreviated(element, named, except));
        }
        return JSONValue(std::move(result));
    }
    // Strings, numbers, booleans and null that equal no record are kept as they are.
    return value;
}

// Puts the text together in four parts: the general rules, one line per operation, the values
// allowed for modes and presets, and the shapes behind the names. The names used in the operation
// lines are explained only by the shapes, so both parts must use the same record list.
std::string buildDescription() {
    const auto named = records().named();
    std::string text =
        "Applies 1 to 64 scene operations to the project as one undoable change. Each operation "
        "is an object with one key, the operation kind, whose value holds its fields exactly as "
        "shown below (the values are examples). Every key shown is required: an operation that "
        "leaves one out, or sends it as null, is refused, naming the missing keys, and nothing is "
        "merged with what the project holds (null never means \"leave as is\"). mirel.project.read "
        "returns each section in this same form: "
        "read a section, change what you need and send it back whole in its operation. Repeating "
        "a request identifier with "
        "the same operations returns the first answer. Devices must come from the installed "
        "device catalog; the scene holds at most 8 devices.\nOperations:\n";
    // The table's order is the order the agent reads. Each line is a dash, the shortened sample
    // and the hint; for setting the active camera, the camera inside the sample shrinks to
    // "<Camera>" and the hint says which project section it matches.
    for (const Entry& entry : entries()) {
        const JSONValue coded = sample(entry.kind).toJSON();
        text += "- ";
        text += scene::LosslessJSONValueCodec::encode(abbreviated(coded, named));
        text += " — ";
        text += entry.hint;
        text += "\n";
    }
    text += "Values:\n- <Background> \"mode\": ";
    // The first mode opens with a bare quote and later ones with a comma before it, so modes a and
    // b come out as "a", "b". The first is recognised by its value, so it must not occur twice in
    // the list.
    for (const scene::SceneBackgroundMode mode : scene::kAllSceneBackgroundModes) {
        text += (mode == scene::kAllSceneBackgroundModes.front() ? "\"" : ", \"") +
                std::string(toString(mode)) + "\"";
    }
    text +=
        " (image, desktop_image and video show media the project already holds)\n"
        "- <Environment> \"mode\": ";
    // Unlike the background modes, these are listed by hand. A new environment mode appears in the
    // text only once it is added here, and the order here is the order shown.
    constexpr std::array kEnvironmentModes{
        scene::SceneEnvironmentMode::linear, scene::SceneEnvironmentMode::gradientPreset,
        scene::SceneEnvironmentMode::image, scene::SceneEnvironmentMode::environmentPreset,
        scene::SceneEnvironmentMode::transparent};
    for (const scene::SceneEnvironmentMode mode : kEnvironmentModes) {
        text += (mode == kEnvironmentModes.front() ? "\"" : ", \"") + std::string(toString(mode)) +
                "\"";
    }
    text +=
        " (image shows media the project already holds)\n"
        "- <Background> and <Environment> \"gradientPreset\" \"presetID\": ";
    // Read from the catalog of known presets, so a preset added there appears without a change
    // here. Position rather than value decides on the comma, and an empty catalog leaves nothing
    // after the colon.
    const auto& presets = scene::SceneGradientPresetCatalog::known();
    for (std::size_t index = 0; index < presets.size(); ++index) {
        text += (index == 0 ? "\"" : ", \"") + presets[index].id.rawValue + "\"";
    }
    text += "\nShapes:\n";
    // Each record is shortened with its own name excepted; without that, Device would be explained
    // as "<Device>". Other names still apply inside it, so the camera clip can show its two states
    // as "<Camera>", which has its own line further down.
    for (const auto& [name, record] : named) {
        text += "- <" + name + "> = ";
        text += scene::LosslessJSONValueCodec::encode(abbreviated(record, named, name));
        text += "\n";
    }
    return text;
}

}  // namespace

// Refuses the kinds that bring media into the project and the one that migrates resource
// identities. Any other kind counts as applicable, including one added later, so a new kind the
// agent must not send has to be listed here.
bool isAgentApplicable(Kind kind) {
    switch (kind) {
        case Kind::importBackgroundMedia:
        case Kind::importEnvironmentImage:
        case Kind::importDeviceScreenMedia:
        case Kind::importBackgroundAudio:
        case Kind::migrateResourceIdentities:
            return false;
        default:
            return true;
    }
}

// The table behind the operation list of the description. The kinds refused by isAgentApplicable
// have no entry, and that agreement is kept by hand, as nothing here compares the two. Hints quote
// key and section names as plain text, so a renamed JSON key must be changed here as well, whereas
// the samples follow by themselves.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> all{
        {Kind::setActiveCamera, "\"_0\" is the \"camera\" section."},
        {Kind::setCameraFocusBlurEnabled, "turns the camera's focus blur on or off."},
        {Kind::setBackground,
         "\"_0\" is the \"background\" section; \"mode\" picks which of its "
         "settings show."},
        {Kind::setEnvironment, "\"_0\" is the \"environment\" section."},
        {Kind::setDirectionalLabels, "\"_0\" is the \"labels\" section."},
        {Kind::clearDirectionalLabels,
         "empties every label text and resets their colours; \"setID\" is the labels' "
         "\"id\"."},
        {Kind::resetDirectionalLabelPlacement,
         "puts the labels back in their default place; \"setID\" is the labels' \"id\"."},
        {Kind::setDeviceAppearance, "\"_0\" is the \"deviceAppearance\" section."},
        {Kind::updateBackgroundAudio, "volume 0 to 1 of the \"audio\" section's track."},
        {Kind::removeBackgroundAudio, "removes the background audio."},
        {Kind::addDevice,
         "\"_0\" is a device like those of the \"devices\" section, with a new "
         "\"id\" and a catalog \"deviceID\"."},
        {Kind::duplicateDevice, "\"newTransform\" may be left out."},
        {Kind::replaceDevice, "\"replacement\" is a device with a catalog \"deviceID\"."},
        {Kind::removeDevice, "\"instanceID\" is a device's \"id\"."},
        {Kind::setDeviceTransform,
         "\"instanceID\" is a device's \"id\", \"transform\" its \"transform\" from the "
         "\"devices\" section."},
        {Kind::setDeviceArticulation, "\"expectedDeviceID\" is the device's \"deviceID\"."},
        {Kind::setDeviceColor, "a catalog colour of the device; leave \"colorID\" out for none."},
        {Kind::setDeviceScreenPresentation,
         "\"presentation\" is an entry of the device's \"screenPresentations\"."},
        {Kind::setDeviceTransforms, "moves several devices at once."},
        {Kind::setCanvas, "\"_0\" is the \"canvas\" section."},
        {Kind::createCameraAnimationClip,
         "a new clip of the \"timeline\" section's "
         "\"cameraClips\"; the timeline grows to at least "
         "\"minimumCanvasDuration\" seconds."},
        {Kind::createCameraAnimationClips, "several new camera clips at once."},
        {Kind::updateCameraAnimationEndpoint, "\"endpoint\" is \"start\" or \"end\"."},
        {Kind::updateCameraAnimationEndpoints, "several endpoints at once."},
        {Kind::updateDirectionalLabelAnimationEndpoints,
         "moves the labels at a camera clip's endpoints."},
        {Kind::moveCameraAnimationClip, "new start time in seconds."},
        {Kind::resizeCameraAnimationClip, "new start and end times in seconds."},
        {Kind::replaceCameraAnimationClip, "\"_0\" is a clip of \"cameraClips\", changed."},
        {Kind::removeCameraAnimationClip, "removes a camera clip."},
        {Kind::createDeviceTransformAnimationClip,
         "a new clip of the \"timeline\" section's \"deviceTransformClips\"."},
        {Kind::updateDeviceTransformAnimationClip,
         "\"_0\" is a clip of \"deviceTransformClips\", changed."},
        {Kind::removeDeviceTransformAnimationClip, "removes a device transform clip."},
        {Kind::createDeviceArticulationAnimationClip,
         "a new clip of the \"timeline\" section's \"deviceArticulationClips\"."},
        {Kind::updateDeviceArticulationAnimationClip,
         "\"_0\" is a clip of \"deviceArticulationClips\", changed."},
        {Kind::updateDeviceArticulationAnimationEndpoints,
         "\"expectedDeviceID\" is the device's \"deviceID\"."},
        {Kind::removeDeviceArticulationAnimationClip, "removes an articulation clip."},
        {Kind::createDeviceScreenScrollAnimationClip,
         "a new clip of the \"timeline\" section's \"deviceScreenScrollClips\"."},
        {Kind::updateDeviceScreenScrollAnimationClip,
         "\"_0\" is a clip of \"deviceScreenScrollClips\", changed."},
        {Kind::removeDeviceScreenScrollAnimationClip, "removes a screen scroll clip."},
        {Kind::setTimelineDuration, "the timeline's length in seconds."},
    };
    return all;
}

// Makes a new payload at each call, so a caller may change the result without touching the shared
// records. Throws std::invalid_argument for a kind that has no sample.
SceneOperationPayload sample(Kind kind) {
    return buildSample(kind);
}

// Built on the first call and returned by reference from then on. If building throws, the static
// stays unset and the next call tries again, so a kind in the table without a sample makes each
// call fail rather than give a shorter text.
const std::string& applyDescription() {
    static const std::string text = buildDescription();
    return text;
}

}  // namespace mirel::agenttool::AgentOperationGuide

// The agent's read-modify-write through the tool server in process: every section it reads is
// accepted back by its operation, the apply tool's description matches the decoder, and the
// installed catalog's checks refuse what the user's editors would refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Mirel/AgentTool/AgentOperationGuide.h"
#include "Mirel/AgentTool/AgentToolServer.h"
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Environment/SceneEnvironmentPresetValidating.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "TestSupport/TestSupport.h"

namespace mirel::agenttool {
namespace {

namespace fs = std::filesystem;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using Codec = scene::LosslessJSONValueCodec;
using Kind = scene::SceneOperationPayloadKind;

// FakeCatalog accepts this ID by default, and the tests send devices read from the rich fixture
// through it. It must therefore stay equal to the deviceID of the fixture's first device, or the
// additions and edits that are expected to pass would be refused as not installed.
constexpr const char* kRichDevice = "mirel.device.pixel-4a.4d4b7695-fa7b-4e0b-ad6f-bb4ba89feb85";

// A value that is no object and a key that is absent both give the same shared null, so lookups
// can be nested without checks, and an absent member cannot be told from a null one. The result is
// a reference into `value`: a caller that passes a temporary has to copy the result within the
// same statement.
const JSONValue& memberAt(const JSONValue& value, std::string_view key) {
    // Static, so that the reference returned for a missing member stays valid after the function
    // returns.
    static const JSONValue missing;
    const JSONObject* object = value.object();
    const JSONValue* found = object ? object->find(key) : nullptr;
    return found ? *found : missing;
}

// Follows memberAt's convention: a value that is no array, or an index past the end, gives null. A
// section without clips therefore sends null in the operation and shows up as a refusal, not as a
// crash.
const JSONValue& element(const JSONValue& value, std::size_t index) {
    static const JSONValue missing;
    const JSONArray* elements = value.array();
    return elements && index < elements->size() ? (*elements)[index] : missing;
}

// The value with the member at `path` replaced.
JSONValue with(const JSONValue& value, std::vector<std::string> path, JSONValue replacement) {
    // End of the recursion: with no keys left, the replacement stands in for the whole value.
    // Given {"position", "x"} and 0.5, the call for "position" calls itself for "x", which calls
    // itself with an empty path and gets 0.5 back.
    if (path.empty()) {
        return replacement;
    }
    // The members are copied, so the value passed in keeps its content and one read can serve as
    // the base of many edits. Anything that is no object counts as empty, which means records
    // missing along the path are created.
    JSONObject members = value.object() ? *value.object() : JSONObject{};
    // Copied before the erase below, because front() refers to an element which that erase
    // overwrites or destroys.
    const std::string key = path.front();
    path.erase(path.begin());
    // Each level puts the rebuilt child back under its key, so siblings on every level keep their
    // values.
    members.set(key, with(memberAt(value, key), std::move(path), std::move(replacement)));
    return JSONValue(std::move(members));
}

// The value without the member at `path`.
JSONValue without(const JSONValue& value, std::vector<std::string> path) {
    // The path must hold at least one key: front() is called before any check for an empty path,
    // unlike in with().
    JSONObject members = value.object() ? *value.object() : JSONObject{};
    const std::string key = path.front();
    path.erase(path.begin());
    if (path.empty()) {
        // The object is rebuilt from every member but the named one. A key that is not there
        // leaves the content as it was.
        JSONObject kept;
        for (const auto& [name, member] : members) {
            if (name != key) {
                kept.set(name, member);
            }
        }
        return JSONValue(std::move(kept));
    }
    // Every record on the way down has to exist for this to be a pure removal: one that is absent
    // would come back as an empty object set under its key.
    members.set(key, without(memberAt(value, key), std::move(path)));
    return JSONValue(std::move(members));
}

// Gives an operation its wire shape, an object whose single key is the kind: {"removeDevice":
// {"instanceID": "device_copy"}}. EveryOperationKindTakesWhatTheReadGives relies on that single
// key when it notes which kinds were sent.
JSONValue operation(const char* kind, JSONObject fields) {
    return JSONValue(JSONObject{{kind, JSONValue(std::move(fields))}});
}

// For kinds whose one argument carries no label, which travels under the key "_0": a timeline
// duration of 8 becomes {"setTimelineDuration": {"_0": 8}}. Error paths such as
// "setCanvas._0.colorSpace" show the same key.
JSONValue unnamed(const char* kind, JSONValue value) {
    return operation(kind, JSONObject{{"_0", std::move(value)}});
}

// A value that is no string gives the empty string, so a reply without the expected code or
// message fails its comparison and does not dereference null.
std::string text(const JSONValue& value) {
    return value.string() ? *value.string() : std::string();
}

// An installed catalog of one device (the rich document's) with a "lid" from 0 to 120, the
// colour "mirel.color.1" and the screen "screen_main"; every environment preset and font but
// "mirel.environment.missing" and "Missing-Font".
class FakeCatalog final : public catalog::SceneDeviceCatalogValidating,
                          public catalog::SceneDeviceScreenCatalogValidating,
                          public scene::SceneDeviceArticulationCatalogValidating,
                          public scene::SceneEnvironmentPresetValidating,
                          public scene::SceneDirectionalLabelFontValidating {
public:
    // Refuses by throwing and accepts by returning. Any ID but the one below passes, so tests can
    // write back whatever preset the document names.
    void validateEnvironmentPreset(std::string_view presetID, std::stop_token) const override {
        if (presetID == "mirel.environment.missing") {
            throw ProjectOperationFailure(ProjectOperationFailure::Code::invalidEnvironment,
                                          "The requested environment preset is not installed.",
                                          true, true);
        }
    }
    // Answers with a boolean where the other checks throw, so the message the font case looks for,
    // which quotes the font name, is worded by the caller and not by this catalog.
    bool isInstalledFont(std::string_view postScriptName) const override {
        return postScriptName != "Missing-Font";
    }
    // Delegating to validateColor covers both halves of the identity, because that check looks at
    // the device before it looks at the colour.
    void validateCatalogIdentity(const scene::SceneDeviceInstance& device,
                                 std::stop_token stop) const override {
        validateColor(device.colorID, device.deviceID, stop);
    }
    // The device comes first, so an unknown device with an unknown colour is reported as not
    // installed. A missing colour is accepted, and the "device colour" round trip depends on that
    // since it sends no colorID.
    void validateColor(const std::optional<std::string>& colorID, const std::string& deviceID,
                       std::stop_token) const override {
        installed(deviceID);
        if (colorID && *colorID != "mirel.color.1") {
            refuse("The requested device color is not supported by the installed resource.");
        }
    }
    // Checks the device before the slot, so "screen_missing" on the installed device is what it
    // takes to reach the screen message.
    void validateScreenSlot(const std::string& slotID, const std::string& deviceID,
                            std::stop_token) const override {
        installed(deviceID);
        if (slotID != "screen_main") {
            refuse("The requested device does not contain that screen surface.");
        }
    }
    // Only an unknown device or articulation is refused; a value out of range is corrected and
    // returned. For "lid", 500 gives 120, -5 gives 0 and 60 stays 60. The caller has to use the
    // returned value, not the one it passed in.
    double validatedArticulationValue(double value, const std::string& articulationID,
                                      const std::string& deviceID, std::stop_token) const override {
        installed(deviceID);
        if (articulationID != "lid") {
            refuse(
                "The requested device articulation is not supported by the installed "
                "resource.");
        }
        return std::clamp(value, 0.0, 120.0);
    }

    // The one device the catalog holds.
    std::string installedDevice = kRichDevice;

private:
    // Every device refusal carries the same code, invalidDevice, so the tests can tell an unknown
    // device, colour, screen and articulation apart only by the message.
    [[noreturn]] static void refuse(const char* message) {
        throw ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice, message, true,
                                      true);
    }
    // Compares with the current value of the public installedDevice, which lets a test take the
    // device out of the catalog halfway through and put it back.
    void installed(const std::string& deviceID) const {
        if (deviceID != installedDevice) {
            refuse("The requested device is not installed in this Mirel build.");
        }
    }
};

// A host that says every turn is live.
class LiveTurn final : public AgentTurnWordAsking {
public:
    // Both arguments are ignored, so the turn_id that call() sends has no bearing on the answer
    // and no operation is held back because its turn has ended.
    AgentTurnWord ask(const std::string&, const std::string&) const override {
        return AgentTurnWord::live;
    }
};

// GoogleTest builds a new fixture object and runs SetUp for every test, so each test edits a
// package of its own and starts from the same revision.
class AgentToolRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        package_ = temporary_.path() / "Library" / "project_rich.mirel";
        // Creates "Library", the package and "Assets" in one go. The folders have to exist before
        // the streams below open their files, since an ofstream creates a file but not its parent
        // folders.
        fs::create_directories(package_ / "Assets");
        // The rich document with a background audio track whose file the package holds, and
        // without its clip of a future kind, which keeps every clip edit away.
        JSONObject document =
            *Codec::decode(mirel::testing::readFixture("Scene/Document/rich.json")).object();
        // The bytes are no real MP3 audio. The size and the hash in the record below are computed
        // from this same string, so record and file agree whatever the content is.
        const std::string audio(2048, 'a');
        fs::create_directories(package_ / "Assets" / "Audio");
        // The stream is a temporary that is destroyed at the end of the statement, which flushes
        // and closes the file before a server can look at it.
        std::ofstream(package_ / "Assets" / "Audio" / "asset_audio_theme.mp3", std::ios::binary)
            << audio;
        scene::SceneAudioAssetRecord record;
        record.id = "asset_audio_theme";
        record.origin = scene::SceneAudioAssetOrigin::importedFile;
        record.displayName = "Theme";
        // Relative to the package folder, and it must name exactly the file written above.
        record.relativePath = "Assets/Audio/asset_audio_theme.mp3";
        record.contentTypeIdentifier = "public.mp3";
        record.byteCount = static_cast<std::int64_t>(audio.size());
        record.durationSeconds = 30;
        record.sha256 = "sha256:" + support::sha256Hex(audio);
        record.operationID = "request-theme";
        // The import is dated just before the document's present state: it took the project from
        // revision 10 to 11, while the document itself stands at 12, the number
        // ReadsOneSectionOrNamesTheSectionsThereAre expects.
        record.previousRevision = 10;
        record.revision = 11;
        record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
        scene::SceneAudioTrack track;
        // The track finds its audio only through this ID, so it is taken from the record and not
        // typed a second time.
        track.assetID = record.id;
        track.volume = 0.8;
        // Both lists are set whole, so the theme is the only asset and the only track in the test
        // document, whatever the fixture held under these keys.
        document.set("assets", JSONValue(JSONArray{record.storageValue()}));
        document.set("audioTracks",
                     JSONValue(JSONArray{scene::SceneAudioProjection::storageValue(track)}));
        JSONArray clips;
        // The fixture must have an "animationClips" array: the result of find() and of array() is
        // dereferenced without a check.
        for (const JSONValue& clip : *document.find("animationClips")->array()) {
            if (text(memberAt(clip, "kind")) != "future_clip_kind") {
                clips.push_back(clip);
            }
        }
        document.set("animationClips", JSONValue(std::move(clips)));
        // Written last, once all edits to the document are in place; the document is moved from
        // here and must not be used afterwards.
        std::ofstream(package_ / "project.json", std::ios::binary)
            << Codec::encode(JSONValue(std::move(document)));
    }

    // Each call builds another server over the same package folder, so two servers in one test see
    // each other's commits. The options hold plain pointers to fixture members, which is why a
    // server has to stay local to the test body and must not outlive the fixture.
    AgentToolServer server(bool withCatalog = true) const {
        AgentToolServer::Options options;
        options.projectID = "project_rich";
        options.libraryID = "library_test";
        options.packageFolder = package_;
        options.turnWord = std::make_shared<LiveTurn>();
        if (withCatalog) {
            // One FakeCatalog object answers for five of the six checks. Gradients go to the
            // project's own ListGradientPresetsUseCase, so the preset names used in the tests,
            // "Night Fade" as a known one and "No Such Preset" as an unknown one, are judged by
            // the real list.
            options.catalog = {.devices = &catalog_,
                               .screens = &catalog_,
                               .articulations = &catalog_,
                               .gradients = &gradients_,
                               .environments = &catalog_,
                               .fonts = &catalog_};
        }
        return AgentToolServer(options);
    }

    // The request is encoded to text and the reply decoded from text, so arguments and results
    // pass through the JSON codec in both directions, as they would for a separate client process.
    // Returns the "result" member, or null when there is no reply or the reply carries no result.
    static JSONValue call(AgentToolServer& server, const char* name, JSONObject arguments) {
        const JSONValue request(JSONObject{
            {"jsonrpc", JSONValue("2.0")},
            {"id", JSONValue(1)},
            {"method", JSONValue("tools/call")},
            {"params",
             JSONValue(JSONObject{
                 {"name", JSONValue(name)},
                 {"arguments", JSONValue(std::move(arguments))},
                 {"_meta", JSONValue(JSONObject{
                               {"x-codex-turn-metadata",
                                JSONValue(JSONObject{{"turn_id", JSONValue("turn_1")}})}})}})}});
        // The request ID can stay 1 throughout, because handleLine returns the reply to this very
        // line and no two requests are ever pending together.
        const auto reply = server.handleLine(Codec::encode(request));
        return reply ? memberAt(Codec::decode(*reply), "result") : JSONValue();
    }

    // Without a section the "section" key is left out altogether, which asks for all of them. The
    // result is a copy of "structuredContent", so it stays valid after the reply is gone; the
    // error flag lies outside it, and a test that needs the flag uses call() directly.
    static JSONValue read(AgentToolServer& server, std::optional<const char*> section = {}) {
        JSONObject arguments;
        if (section) {
            arguments.set("section", JSONValue(*section));
        }
        return memberAt(call(server, "mirel.project.read", std::move(arguments)),
                        "structuredContent");
    }

    // Sends all operations as one change based on `revision`. Returns the whole tool result, since
    // callers need "isError" as well as the new revision or the failure inside
    // "structuredContent". The tests give every request an ID of its own.
    static JSONValue apply(AgentToolServer& server, const std::string& requestID,
                           std::int64_t revision, JSONArray operations) {
        return call(server, "mirel.scene.apply",
                    JSONObject{{"requestID", JSONValue(requestID)},
                               {"expectedRevision", JSONValue::integer(revision)},
                               {"operations", JSONValue(std::move(operations))}});
    }

    // Reads the file itself and does not ask the server, so that comparing two results byte for
    // byte shows whether a refused change touched the disk.
    std::string storedText() const {
        std::ifstream stream(package_ / "project.json", std::ios::binary);
        std::ostringstream content;
        content << stream.rdbuf();
        return content.str();
    }

    mirel::testing::TemporaryDirectory temporary_;
    fs::path package_;
    // Servers keep the address of this object, so a change a test makes to it also takes effect in
    // servers that already exist.
    FakeCatalog catalog_;
    scene::ListGradientPresetsUseCase gradients_;
};

// Checks the guide from three sides: its list against the set of all kinds, its samples against
// the decoder, and its description text against both the list and the shapes the text refers to.
TEST(AgentOperationGuideTest, ListsEveryOperationTheAgentMaySendOnceWithAShapeTheDecoderTakes) {
    std::vector<Kind> listed;
    for (const auto& entry : AgentOperationGuide::entries()) {
        listed.push_back(entry.kind);
    }
    std::vector<Kind> applicable;
    std::set<Kind> refused;
    // Puts each kind on one side or the other. The cast to void is needed because the two arms of
    // a conditional expression must agree in type: push_back returns nothing, while insert returns
    // a pair.
    for (const Kind kind : scene::allSceneOperationPayloadKinds()) {
        (AgentOperationGuide::isAgentApplicable(kind) ? applicable.push_back(kind)
                                                      : (void)refused.insert(kind));
    }
    // Compared as vectors, so a kind that is listed twice, left out or placed out of the order of
    // allSceneOperationPayloadKinds fails here.
    EXPECT_EQ(listed, applicable);
    // The refused kinds are spelt out so that a new kind cannot be withheld from the agent
    // unnoticed: it has to be either listed in the guide or added here.
    EXPECT_EQ(refused, (std::set<Kind>{Kind::importBackgroundMedia, Kind::importEnvironmentImage,
                                       Kind::importDeviceScreenMedia, Kind::importBackgroundAudio,
                                       Kind::migrateResourceIdentities}));

    const std::string& description = AgentOperationGuide::applyDescription();
    for (const Kind kind : listed) {
        const scene::SceneOperationPayload sample = AgentOperationGuide::sample(kind);
        EXPECT_EQ(sample.kind(), kind);
        // Encoding the sample and decoding it again must give an equal payload, which fails when
        // the decoder rejects a key or drops a value the sample shows to the agent.
        EXPECT_EQ(scene::SceneOperationPayload::fromJSON(sample.toJSON()), sample)
            << toString(kind);
        // Looks for the kind as the agent has to write it, with the brace and the colon, as in
        // {"setCanvas":. A mention of the bare name in the prose does not count.
        EXPECT_NE(description.find("{\"" + std::string(toString(kind)) + "\":"), std::string::npos)
            << toString(kind);
    }
    // The English text shows the camera's English default name, not the stored Chinese one.
    EXPECT_EQ(description.find("主镜头"), std::string::npos);
    EXPECT_NE(description.find("\"name\":\"Main Camera\""), std::string::npos);
    // Every shape an operation refers to by name is spelt out.
    const std::regex reference("\"<(\\w+)>\"");
    // The iterator keeps positions in the description and a pointer to the regex, so both have to
    // be named objects that live as long as the loop.
    for (auto match = std::sregex_iterator(description.begin(), description.end(), reference);
         match != std::sregex_iterator(); ++match) {
        // A quoted "<Name>" inside some operation obliges the text to hold a line with "- <Name> =
        // {". Without it the agent would meet a placeholder it cannot fill in.
        EXPECT_NE(description.find("- <" + (*match)[1].str() + "> = {"), std::string::npos)
            << (*match)[1].str();
    }
}

// Runs in two passes over one server. The first writes values back exactly as read and expects no
// change; the second sends the remaining kinds, which do change the scene. The kinds gathered in
// `sent` over both passes are then held against the guide's list.
TEST_F(AgentToolRoundTripTest, EveryOperationKindTakesWhatTheReadGives) {
    AgentToolServer tool = server();
    const JSONValue before = read(tool);
    // This and the references below point into `before`, which must stay alive and unmodified to
    // the end. They keep showing the scene as first read, also after later operations have changed
    // it.
    const JSONValue& sections = memberAt(before, "sections");
    const JSONValue& device = element(memberAt(sections, "devices"), 0);
    const JSONValue& timeline = memberAt(sections, "timeline");
    // Stops the test here, because without a device nearly every operation below would be built
    // from nulls and fail with a message that hides the cause.
    ASSERT_TRUE(device.object()) << Codec::encode(before);

    struct Case {
        const char* name;
        JSONValue operation;
    };
    // The values go out as they came in, with no key renamed or dropped, so a section the read
    // spells differently from its decoder fails in its own case. "screen_main" is the one slot
    // that FakeCatalog accepts.
    const std::vector<Case> cases{
        {"canvas", unnamed("setCanvas", memberAt(sections, "canvas"))},
        {"camera", unnamed("setActiveCamera", memberAt(sections, "camera"))},
        {"background", unnamed("setBackground", memberAt(sections, "background"))},
        {"environment", unnamed("setEnvironment", memberAt(sections, "environment"))},
        {"labels", unnamed("setDirectionalLabels", memberAt(sections, "labels"))},
        {"device appearance",
         unnamed("setDeviceAppearance", memberAt(sections, "deviceAppearance"))},
        {"device transform",
         operation("setDeviceTransform", {{"instanceID", memberAt(device, "id")},
                                          {"transform", memberAt(device, "transform")}})},
        {"device transforms",
         unnamed("setDeviceTransforms", JSONValue(JSONArray{JSONValue(JSONObject{
                                            {"instanceID", memberAt(device, "id")},
                                            {"transform", memberAt(device, "transform")}})}))},
        {"screen presentation",
         operation(
             "setDeviceScreenPresentation",
             {{"instanceID", memberAt(device, "id")},
              {"expectedDeviceID", memberAt(device, "deviceID")},
              {"screenSlotID", JSONValue("screen_main")},
              {"presentation", memberAt(memberAt(device, "screenPresentations"), "screen_main")}})},
        {"device colour",
         operation("setDeviceColor", {{"instanceID", memberAt(device, "id")},
                                      {"expectedDeviceID", memberAt(device, "deviceID")}})},
        {"audio", operation("updateBackgroundAudio",
                            {{"volume", memberAt(memberAt(sections, "audio"), "volume")},
                             {"muted", memberAt(memberAt(sections, "audio"), "muted")}})},
        {"timeline duration", unnamed("setTimelineDuration", memberAt(timeline, "duration"))},
        {"camera clip",
         unnamed("replaceCameraAnimationClip", element(memberAt(timeline, "cameraClips"), 0))},
        {"transform clip", unnamed("updateDeviceTransformAnimationClip",
                                   element(memberAt(timeline, "deviceTransformClips"), 0))},
        {"articulation clip", unnamed("updateDeviceArticulationAnimationClip",
                                      element(memberAt(timeline, "deviceArticulationClips"), 0))},
        {"screen scroll clip", unnamed("updateDeviceScreenScrollAnimationClip",
                                       element(memberAt(timeline, "deviceScreenScrollClips"), 0))},
    };
    std::set<std::string> sent;
    // Each accepted change moves the project to a new revision and the next request has to name
    // that one, so the number is carried along through both passes.
    std::int64_t revision = *memberAt(before, "revision").int64Value();
    int index = 0;
    // Sends one operation per request, so a failure points to a single kind. The captures are by
    // reference because every call updates the set, the counter and the revision for the next one.
    const auto commit = [&](const char* name, const JSONValue& operation) {
        // The first and only key is the kind. It is noted before the outcome is known: `sent`
        // shows that a kind was tried, and the expectation below shows that it was accepted.
        sent.insert(operation.object()->begin()->first);
        const JSONValue result =
            apply(tool, "agent-round-trip-" + std::to_string(++index), revision, {operation});
        // Expects and does not assert, so one refused kind does not hide the results of those
        // after it.
        EXPECT_EQ(memberAt(result, "isError").boolean(), false)
            << name << ": " << Codec::encode(result);
        // A result without a revision leaves the old number in place, so the operations after a
        // refused one are still sent with the last revision that was committed.
        if (const auto committed =
                memberAt(memberAt(result, "structuredContent"), "revision").int64Value()) {
            revision = *committed;
        }
    };
    for (const Case& entry : cases) {
        commit(entry.name, entry.operation);
    }
    // Writing back what was read changes nothing the agent can read.
    EXPECT_EQ(memberAt(read(tool), "sections"), sections);

    // Every other kind, its values taken from the read (and new clips placed after the old).
    const JSONValue& instanceID = memberAt(device, "id");
    const JSONValue& deviceID = memberAt(device, "deviceID");
    const JSONValue& labelsID = memberAt(memberAt(sections, "labels"), "id");
    const JSONValue& camera = memberAt(sections, "camera");
    const JSONValue& cameraID = memberAt(camera, "id");
    const JSONValue& cameraClip = element(memberAt(timeline, "cameraClips"), 0);
    // Derives a new clip from one that was read, so it has every key the decoder wants. The time
    // keys are parameters because camera clips use "startTime" and "endTime", while device clips
    // use "startTimeSeconds" and "endTimeSeconds".
    const auto moved = [](const JSONValue& clip, const char* id, const char* startKey, double start,
                          const char* endKey, double end) {
        return with(with(with(clip, {"id"}, JSONValue(id)), {startKey}, JSONValue(start)), {endKey},
                    JSONValue(end));
    };
    // The create operations take a minimum canvas duration beside the clip. 12 lies beyond the
    // latest end any clip gets below, which is 10.
    const auto created = [](const char* kind, JSONValue clip) {
        return operation(kind,
                         {{"_0", std::move(clip)}, {"minimumCanvasDuration", JSONValue(12.0)}});
    };
    // The new camera clips are laid end to end to keep them from overlapping: clip_camera_2 takes
    // 6 to 8 and clip_camera_3 takes 8 to 9, before the latter is moved to 9 and resized to 9 to
    // 10.
    const JSONValue newCameraClip =
        moved(cameraClip, "clip_camera_2", "startTime", 6, "endTime", 8);
    // The order matters, as later cases use what earlier ones made: "device_copy" is duplicated
    // and then removed, and clip_camera_3 is created, moved, resized and removed. The second
    // transform, articulation and scroll clips are also created before they are removed.
    const std::vector<Case> others{
        {"focus blur", unnamed("setCameraFocusBlurEnabled", JSONValue(true))},
        {"clear labels", operation("clearDirectionalLabels", {{"setID", labelsID}})},
        {"reset labels", operation("resetDirectionalLabelPlacement", {{"setID", labelsID}})},
        {"add device", unnamed("addDevice", with(device, {"id"}, JSONValue("device_added")))},
        {"duplicate device",
         operation("duplicateDevice", {{"sourceInstanceID", instanceID},
                                       {"newInstanceID", JSONValue("device_copy")}})},
        {"remove device", operation("removeDevice", {{"instanceID", JSONValue("device_copy")}})},
        {"articulation", operation("setDeviceArticulation", {{"instanceID", instanceID},
                                                             {"expectedDeviceID", deviceID},
                                                             {"articulationID", JSONValue("lid")},
                                                             {"value", JSONValue(60.0)}})},
        {"camera clip", created("createCameraAnimationClip", newCameraClip)},
        {"camera clips",
         operation("createCameraAnimationClips",
                   {{"_0", JSONValue(JSONArray{
                               moved(cameraClip, "clip_camera_3", "startTime", 8, "endTime", 9)})},
                    {"minimumCanvasDuration", JSONValue(12.0)}})},
        {"camera endpoint",
         operation("updateCameraAnimationEndpoint", {{"clipID", memberAt(cameraClip, "id")},
                                                     {"targetCameraID", cameraID},
                                                     {"endpoint", JSONValue("end")},
                                                     {"settings", camera}})},
        {"camera endpoints",
         unnamed("updateCameraAnimationEndpoints",
                 JSONValue(JSONArray{JSONValue(JSONObject{{"clipID", memberAt(cameraClip, "id")},
                                                          {"targetCameraID", cameraID},
                                                          {"endpoint", JSONValue("start")},
                                                          {"settings", camera}})}))},
        {"label endpoints",
         unnamed("updateDirectionalLabelAnimationEndpoints",
                 JSONValue(JSONArray{JSONValue(JSONObject{
                     {"clipID", memberAt(cameraClip, "id")},
                     {"targetCameraID", cameraID},
                     {"endpoint", JSONValue("end")},
                     {"labelsPosition",
                      JSONValue(JSONObject{{"x", JSONValue(0.1)}, {"y", JSONValue(0.0)}})}})}))},
        {"move camera clip",
         operation("moveCameraAnimationClip", {{"clipID", JSONValue("clip_camera_3")},
                                               {"targetCameraID", cameraID},
                                               {"startTime", JSONValue(9.0)}})},
        {"resize camera clip",
         operation("resizeCameraAnimationClip", {{"clipID", JSONValue("clip_camera_3")},
                                                 {"targetCameraID", cameraID},
                                                 {"startTime", JSONValue(9.0)},
                                                 {"endTime", JSONValue(10.0)}})},
        {"remove camera clip",
         operation("removeCameraAnimationClip",
                   {{"clipID", JSONValue("clip_camera_3")}, {"targetCameraID", cameraID}})},
        {"transform clip",
         created("createDeviceTransformAnimationClip",
                 moved(element(memberAt(timeline, "deviceTransformClips"), 0), "clip_transform_2",
                       "startTimeSeconds", 3, "endTimeSeconds", 4))},
        {"remove transform clip",
         operation("removeDeviceTransformAnimationClip",
                   {{"clipID", JSONValue("clip_transform_2")}, {"targetInstanceID", instanceID}})},
        {"articulation clip",
         created("createDeviceArticulationAnimationClip",
                 moved(element(memberAt(timeline, "deviceArticulationClips"), 0),
                       "clip_articulation_2", "startTimeSeconds", 5, "endTimeSeconds", 6))},
        {"articulation endpoints",
         operation("updateDeviceArticulationAnimationEndpoints",
                   {{"expectedDeviceID", deviceID},
                    {"updates", JSONValue(JSONArray{
                                    JSONValue(JSONObject{{"clipID", JSONValue("clip_articulation")},
                                                         {"targetInstanceID", instanceID},
                                                         {"articulationID", JSONValue("lid")},
                                                         {"endpoint", JSONValue("end")},
                                                         {"value", JSONValue(0.75)}})})}})},
        {"remove articulation clip", operation("removeDeviceArticulationAnimationClip",
                                               {{"clipID", JSONValue("clip_articulation_2")},
                                                {"targetInstanceID", instanceID},
                                                {"articulationID", JSONValue("lid")}})},
        {"scroll clip",
         created("createDeviceScreenScrollAnimationClip",
                 moved(element(memberAt(timeline, "deviceScreenScrollClips"), 0), "clip_scroll_2",
                       "startTimeSeconds", 4, "endTimeSeconds", 5))},
        {"remove scroll clip", operation("removeDeviceScreenScrollAnimationClip",
                                         {{"clipID", JSONValue("clip_scroll_2")},
                                          {"targetInstanceID", instanceID},
                                          {"screenSlotID", JSONValue("screen_main")}})},
        {"remove audio", operation("removeBackgroundAudio", {})},
        // Last: swapping a device retires the clips of the one it replaces.
        {"replace device",
         operation("replaceDevice", {{"targetInstanceID", instanceID}, {"replacement", device}})},
    };
    for (const Case& entry : others) {
        commit(entry.name, entry.operation);
    }
    // Held by value, since the read it is taken from is a temporary.
    const JSONValue after = memberAt(read(tool), "sections");
    // Only the blur switch may differ from the first read. The endpoint operations carry the
    // camera as it was before the switch was turned on, so this also shows that they do not write
    // the camera's old lens effects back into the scene.
    EXPECT_EQ(memberAt(memberAt(after, "camera"), "lensEffects"),
              with(memberAt(camera, "lensEffects"), {"focusBlur", "enabled"}, JSONValue(true)));
    // One device from the fixture, plus "device_added", plus "device_copy", less the removal of
    // that copy, makes 2; replacing a device does not alter the count.
    EXPECT_EQ(memberAt(after, "devices").array()->size(), 2u);

    // The audio read at the start is gone after removeBackgroundAudio. memberAt gives null both
    // for an absent section and for a null one, so either form passes.
    EXPECT_TRUE(memberAt(after, "audio").isNull());

    // Every kind the agent may send went through.
    for (const auto& entry : AgentOperationGuide::entries()) {
        // Keeps the two case lists complete: a kind that is added to the guide fails here until
        // one of them sends it.
        EXPECT_TRUE(sent.contains(std::string(toString(entry.kind)))) << toString(entry.kind);
    }
}

TEST_F(AgentToolRoundTripTest, ReadModifyWriteOfBackgroundDeviceAndLabelsCompletesOnTheFirstTry) {
    AgentToolServer tool = server();
    const JSONValue before = read(tool);
    const JSONValue& sections = memberAt(before, "sections");
    // The mode is switched together with the preset's name, and all other keys keep the values
    // that were read, because a section has to be sent whole.
    const JSONValue background =
        with(with(memberAt(sections, "background"), {"mode"}, JSONValue("gradient_preset")),
             {"gradientPreset", "presetID"}, JSONValue("Night Fade"));
    const JSONValue& device = element(memberAt(sections, "devices"), 0);
    const JSONValue transform =
        with(memberAt(device, "transform"), {"position", "x"}, JSONValue(0.5));
    const JSONValue labels =
        with(memberAt(sections, "labels"), {"fontSizePoints"}, JSONValue(40.0));

    // All three edits go out as one change against one revision, so a single refused section would
    // fail the lot.
    const JSONValue result =
        apply(tool, "agent-edit-1", *memberAt(before, "revision").int64Value(),
              {unnamed("setBackground", background),
               operation("setDeviceTransform",
                         {{"instanceID", memberAt(device, "id")}, {"transform", transform}}),
               unnamed("setDirectionalLabels", labels)});
    ASSERT_EQ(memberAt(result, "isError").boolean(), false) << Codec::encode(result);

    const JSONValue after = memberAt(read(tool), "sections");
    // Background and transform are compared whole, which also shows that no key beside the edited
    // ones was altered. For the labels only the font size is compared.
    EXPECT_EQ(memberAt(after, "background"), background);
    EXPECT_EQ(memberAt(element(memberAt(after, "devices"), 0), "transform"), transform);
    EXPECT_EQ(memberAt(memberAt(after, "labels"), "fontSizePoints").doubleValue(), 40.0);
    // The stored document keeps its own spelling.
    const JSONValue stored = Codec::decode(storedText());
    // The agent sees this record as the "background" section with the key "presetID"; the file
    // keeps it under "environment" and spells the key "presetId". A write that copied the agent's
    // spelling into the file would leave this lookup empty.
    const JSONValue& preset =
        memberAt(memberAt(memberAt(stored, "environment"), "background"), "gradientPreset");
    EXPECT_EQ(text(memberAt(preset, "presetId")), "Night Fade") << Codec::encode(preset);
}

// A section is written whole: one that leaves out a key is refused, naming it, and resets
// nothing; the same section with every key is taken as sent.
TEST_F(AgentToolRoundTripTest, SectionWritesAreWholeOrRefusedNamingTheMissingKeys) {
    // Each case sends three requests with the same revision: the section with a key left out, the
    // section with that key null, and the section whole. The first two must be refused without a
    // trace, and the third must pass.
    AgentToolServer tool = server();
    const JSONValue before = read(tool);
    const JSONValue& sections = memberAt(before, "sections");
    // `changed` and `value` make the full section differ from the read, `left` is the path to drop
    // or null, and `named` is a fragment the refusal's message must contain. Some fragments give
    // the whole parenthesised path and reason, others only enough to identify the key.
    struct Case {
        const char* section;
        const char* kind;
        std::vector<std::string> changed;  // a value the write changes
        JSONValue value;
        std::vector<std::string> left;  // what the partial write leaves out
        const char* named;
    };
    // Each partial write leaves out a record or key its decoder would otherwise fill in with a
    // default (the canvas and the device appearance have none such; a key of theirs stands in).
    const std::vector<Case> cases{
        {"canvas",
         "setCanvas",
         {"duration"},
         JSONValue(9.0),
         {"colorSpace"},
         "(setCanvas._0.colorSpace: No value associated with key \"colorSpace\".)"},
        {"camera",
         "setActiveCamera",
         {"fieldOfViewDegrees"},
         JSONValue(40.0),
         {"lensEffects"},
         "(setActiveCamera._0.lensEffects: No value associated with key \"lensEffects\".)"},
        {"camera blur",
         "setActiveCamera",
         {"fieldOfViewDegrees"},
         JSONValue(41.0),
         {"lensEffects", "focusBlur", "apertureBladeCount"},
         "lensEffects.focusBlur.apertureBladeCount: No value associated with key"},
        {"background",
         "setBackground",
         {"sky", "turbidity"},
         JSONValue(0.75),
         {"sky"},
         "(setBackground._0.sky: No value associated with key \"sky\".)"},
        {"camera rig",
         "setActiveCamera",
         {"fieldOfViewDegrees"},
         JSONValue(42.0),
         {"rig"},
         "(setActiveCamera._0.rig: No value associated with key \"rig\".)"},
        {"camera clipping",
         "setActiveCamera",
         {"fieldOfViewDegrees"},
         JSONValue(43.0),
         {"clipping"},
         "key \"clipping\""},
        {"background preset",
         "setBackground",
         {"sky", "turbidity"},
         JSONValue(0.7),
         {"gradientPreset", "noiseEnabled"},
         "gradientPreset.noiseEnabled"},
        {"environment",
         "setEnvironment",
         {"reflectionProbeIntensity"},
         JSONValue(100.0),
         {"mode"},
         "(setEnvironment._0.mode: No value associated with key \"mode\".)"},
        {"environment gradient",
         "setEnvironment",
         {"reflectionProbeIntensity"},
         JSONValue(90.0),
         {"linear"},
         "setEnvironment._0.linear:"},
        {"labels",
         "setDirectionalLabels",
         {"fontSizePoints"},
         JSONValue(40.0),
         {"typography"},
         "key \"typography\""},
        {"deviceAppearance",
         "setDeviceAppearance",
         {"shadowWeight"},
         JSONValue(0.5),
         {"glassReflectionsEnabled"},
         "key \"glassReflectionsEnabled\""},
    };
    std::int64_t revision = *memberAt(before, "revision").int64Value();
    int index = 0;
    for (const Case& entry : cases) {
        // Traces the full label, because several cases share a section: "camera", "camera blur",
        // "camera rig" and "camera clipping" all write the camera.
        SCOPED_TRACE(entry.section);
        // The section's name is the case's first word.
        const std::string name =
            std::string(entry.section).substr(0, std::string(entry.section).find(' '));
        // Starts from the first read and not from the previous case's result, so edits do not pile
        // up. Cases of one section therefore use different values, such as 40, 41, 42 and 43 for
        // the field of view, to make each whole write a real change.
        const JSONValue full = with(memberAt(sections, name), entry.changed, entry.value);
        const std::string stored = storedText();
        // Counted once per case, with the suffix keeping the IDs apart: the second case sends
        // agent-partial-2, agent-partial-2-null and agent-whole-2.
        ++index;
        // Left out, or sent as null (which models send for "leave as is"): refused alike.
        for (const bool nulled : {false, true}) {
            // Built from the full section, so the refused write still carries the changed value
            // and taking it even in part would alter the file. The "background" case is the
            // exception, as its change lies inside the sky record it drops.
            const JSONValue partial =
                nulled ? with(full, entry.left, JSONValue()) : without(full, entry.left);
            // Sent with the current revision, so that the missing key is the only thing wrong with
            // the request.
            const JSONValue refused =
                apply(tool, "agent-partial-" + std::to_string(index) + (nulled ? "-null" : ""),
                      revision, {unnamed(entry.kind, partial)});
            const JSONValue& failure = memberAt(memberAt(refused, "structuredContent"), "failure");
            EXPECT_EQ(text(memberAt(failure, "code")), "invalid_operation")
                << Codec::encode(refused);
            EXPECT_NE(text(memberAt(failure, "message")).find(entry.named), std::string::npos)
                << Codec::encode(refused);
            // Sending the same section again would leave out the same key, so the agent must not
            // be told to retry.
            EXPECT_EQ(memberAt(failure, "retryable").boolean(), false);
            EXPECT_EQ(storedText(), stored);
        }

        // Uses the very revision the two refused writes used, which works only because a refusal
        // does not advance it.
        const JSONValue taken = apply(tool, "agent-whole-" + std::to_string(index), revision,
                                      {unnamed(entry.kind, full)});
        // Asserts, since the next line dereferences the revision that only an accepted change is
        // sure to return.
        ASSERT_EQ(memberAt(taken, "isError").boolean(), false) << Codec::encode(taken);
        revision = *memberAt(memberAt(taken, "structuredContent"), "revision").int64Value();
        // Reads just the written section and compares it whole, so a key that was reset or rounded
        // on the way is found as well as a change that was not stored.
        EXPECT_EQ(memberAt(memberAt(read(tool, name.c_str()), "sections"), name), full);
    }

    // Only the mode and colour, as a person might write a plain colour background: refused with
    // every record it left out, so the gradients and the sky stay as they were.
    const JSONValue background =
        memberAt(memberAt(read(tool, "background"), "sections"), "background");
    // The colour is copied from the read and thus valid, which leaves the four absent records as
    // the only reason to refuse.
    const JSONValue colourOnly =
        unnamed("setBackground", JSONValue(JSONObject{{"mode", JSONValue("color")},
                                                      {"color", memberAt(background, "color")}}));
    const JSONValue refused = apply(tool, "agent-colour-only", revision, {colourOnly});
    // Several missing keys are reported together, at the path of the record that lacks them and in
    // one list. A single missing key, as in the cases above, is reported at its own path,
    // "setBackground._0.sky". Naming all four at once lets the agent repair the section in one
    // step.
    EXPECT_NE(text(memberAt(memberAt(memberAt(refused, "structuredContent"), "failure"), "message"))
                  .find("setBackground._0: No value associated with keys \"gradientPreset\", "
                        "\"linear\", \"radial\", \"sky\""),
              std::string::npos)
        << Codec::encode(refused);
    EXPECT_EQ(memberAt(memberAt(read(tool, "background"), "sections"), "background"), background);
}

TEST_F(AgentToolRoundTripTest, RefusesWhatTheInstalledCatalogRefuses) {
    AgentToolServer tool = server();
    const JSONValue before = read(tool);
    const std::int64_t revision = *memberAt(before, "revision").int64Value();
    const JSONValue& device = element(memberAt(memberAt(before, "sections"), "devices"), 0);
    // The instance gets a new ID as well, so that the refusal can only concern the unknown device
    // and not a clash with the instance already in the scene.
    const JSONValue unknown = with(with(device, {"id"}, JSONValue("device_new")), {"deviceID"},
                                   JSONValue("mirel.nonexistent.device"));
    const JSONValue deviceID = memberAt(device, "deviceID");
    const JSONValue& background = memberAt(memberAt(before, "sections"), "background");
    const JSONValue& environment = memberAt(memberAt(before, "sections"), "environment");
    const JSONValue& labels = memberAt(memberAt(before, "sections"), "labels");
    // `code` has to match exactly, while `message` is a fragment. Five of the codes below are the
    // same "invalid_device", so the fragment is what tells those refusals apart.
    struct Case {
        const char* name;
        JSONValue operation;
        const char* code;
        const char* message;
    };
    // Each case takes a valid value from the read and spoils one name in it. The gradient and
    // environment cases also switch the mode, so that the preset in question is the one in use.
    // The first case looks for the device ID, which FakeCatalog's own message does not contain, so
    // the reply has to add it.
    const std::vector<Case> cases{
        {"unknown device added", unnamed("addDevice", unknown), "invalid_device",
         "mirel.nonexistent.device"},
        {"unknown device swapped in",
         operation("replaceDevice",
                   {{"targetInstanceID", memberAt(device, "id")}, {"replacement", unknown}}),
         "invalid_device", "not installed"},
        {"unsupported colour",
         operation("setDeviceColor", {{"instanceID", memberAt(device, "id")},
                                      {"expectedDeviceID", deviceID},
                                      {"colorID", JSONValue("mirel.color.unknown")}}),
         "invalid_device", "color is not supported"},
        {"missing screen",
         operation(
             "setDeviceScreenPresentation",
             {{"instanceID", memberAt(device, "id")},
              {"expectedDeviceID", deviceID},
              {"screenSlotID", JSONValue("screen_missing")},
              {"presentation", memberAt(memberAt(device, "screenPresentations"), "screen_main")}}),
         "invalid_device", "screen surface"},
        {"unknown gradient preset",
         unnamed("setBackground",
                 with(with(background, {"mode"}, JSONValue("gradient_preset")),
                      {"gradientPreset", "presetID"}, JSONValue("No Such Preset"))),
         "invalid_background", "gradient preset \"No Such Preset\""},
        {"unknown environment preset",
         unnamed("setEnvironment", with(with(environment, {"mode"}, JSONValue("environmentPreset")),
                                        {"presetID"}, JSONValue("mirel.environment.missing"))),
         "invalid_environment", "environment preset is not installed"},
        {"missing font",
         unnamed("setDirectionalLabels",
                 with(labels, {"fontPostScriptName"}, JSONValue("Missing-Font"))),
         "invalid_directional_labels", "font \"Missing-Font\""},
        {"unknown articulation",
         operation("setDeviceArticulation", {{"instanceID", memberAt(device, "id")},
                                             {"expectedDeviceID", deviceID},
                                             {"articulationID", JSONValue("hinge")},
                                             {"value", JSONValue(10.0)}}),
         "invalid_device", "articulation"},
    };
    // One snapshot serves all cases, since none of them may change the file. For the same reason
    // `revision` is never advanced in the loop.
    const std::string stored = storedText();
    int index = 0;
    for (const Case& entry : cases) {
        // A valid operation first: the whole change is refused, not only the bad operation.
        const JSONValue result =
            apply(tool, "agent-refused-" + std::to_string(++index), revision,
                  {unnamed("setTimelineDuration", JSONValue(8.0)), entry.operation});
        EXPECT_EQ(memberAt(result, "isError").boolean(), true) << entry.name;
        const JSONValue& failure = memberAt(memberAt(result, "structuredContent"), "failure");
        EXPECT_EQ(text(memberAt(failure, "code")), entry.code) << Codec::encode(result);
        EXPECT_EQ(memberAt(failure, "projectUnchanged").boolean(), true) << Codec::encode(result);
        // The same request cannot pass when sent again.
        EXPECT_EQ(memberAt(failure, "retryable").boolean(), false) << Codec::encode(result);
        // Operations are counted from 1: the valid duration change is number 1 and the spoiled
        // operation number 2. The agent needs the position to know which part of its change to
        // correct.
        EXPECT_NE(text(memberAt(failure, "message")).find("Scene operation 2"), std::string::npos)
            << Codec::encode(result);
        EXPECT_NE(text(memberAt(failure, "message")).find(entry.message), std::string::npos)
            << Codec::encode(result);
        EXPECT_EQ(storedText(), stored) << entry.name;
    }

    // A scene device the catalog no longer holds is not copied.
    catalog_.installedDevice = "mirel.device.other";
    // The server was built before the catalog changed and holds a pointer to it, so it sees the
    // new content at once. The duplicate names only instance IDs, so the device to check has to be
    // looked up in the scene.
    const JSONValue copied =
        apply(tool, "agent-copy-unknown", revision,
              {operation("duplicateDevice", {{"sourceInstanceID", memberAt(device, "id")},
                                             {"newInstanceID", JSONValue("device_copy")}})});
    EXPECT_EQ(text(memberAt(memberAt(memberAt(copied, "structuredContent"), "failure"), "code")),
              "invalid_device")
        << Codec::encode(copied);
    EXPECT_EQ(storedText(), stored);
    // Put back because the last part of the test adds this same device and expects it to pass.
    catalog_.installedDevice = kRichDevice;

    // Without the catalog no device is added; with it an installed device is.
    AgentToolServer unchecked = server(false);
    // The same operation goes to both servers with the same revision and package, so the catalog
    // is the only difference between the refusal and the success.
    const JSONValue installed = with(device, {"id"}, JSONValue("device_second"));
    const JSONValue refused =
        apply(unchecked, "agent-unchecked", revision, {unnamed("addDevice", installed)});
    EXPECT_EQ(memberAt(refused, "isError").boolean(), true) << Codec::encode(refused);
    EXPECT_EQ(storedText(), stored);
    // The revision from the start of the test is still current, because everything sent since then
    // was refused.
    const JSONValue added = apply(tool, "agent-add", revision, {unnamed("addDevice", installed)});
    ASSERT_EQ(memberAt(added, "isError").boolean(), false) << Codec::encode(added);
    // The fixture's one device and "device_second" make 2.
    EXPECT_EQ(memberAt(memberAt(read(tool), "sections"), "devices").array()->size(), 2u);
}

TEST_F(AgentToolRoundTripTest, BringsArticulationValuesIntoTheirRangeAsTheEditorDoes) {
    AgentToolServer tool = server();
    const JSONValue before = read(tool);
    const JSONValue& device = element(memberAt(memberAt(before, "sections"), "devices"), 0);
    // 500 lies far above the lid's limit of 120. The change is accepted with the value brought
    // into range, not refused like an unknown articulation.
    const JSONValue result = apply(
        tool, "agent-lid", *memberAt(before, "revision").int64Value(),
        {operation("setDeviceArticulation", {{"instanceID", memberAt(device, "id")},
                                             {"expectedDeviceID", memberAt(device, "deviceID")},
                                             {"articulationID", JSONValue("lid")},
                                             {"value", JSONValue(500.0)}})});
    ASSERT_EQ(memberAt(result, "isError").boolean(), false) << Codec::encode(result);
    const JSONValue after = element(memberAt(memberAt(read(tool), "sections"), "devices"), 0);
    // The value read back must be the one the catalog returned, 120, which shows that the server
    // stores the corrected number and not the 500 it was sent.
    EXPECT_EQ(memberAt(memberAt(after, "articulationValues"), "lid").doubleValue(), 120.0);
}

TEST_F(AgentToolRoundTripTest, ReadsOneSectionOrNamesTheSectionsThereAre) {
    AgentToolServer tool = server();
    const JSONValue labels = read(tool, "labels");
    // Asserts that there is an object, because the next line dereferences it.
    ASSERT_NE(memberAt(labels, "sections").object(), nullptr) << Codec::encode(labels);
    EXPECT_EQ(memberAt(labels, "sections").object()->size(), 1u);
    // A section read on its own must be identical to the same section in a full read, so an agent
    // can edit either one and send it back.
    EXPECT_EQ(memberAt(memberAt(labels, "sections"), "labels"),
              memberAt(memberAt(read(tool), "sections"), "labels"));
    // A partial read carries the project's revision too, which an agent needs before it can apply
    // an edit to that one section.
    EXPECT_EQ(memberAt(labels, "revision").int64Value(), 12);

    // Goes through call() and not read(), because the error flag and the text in "content" lie
    // outside the "structuredContent" that read() returns.
    const JSONValue unknown =
        call(tool, "mirel.project.read", JSONObject{{"section", JSONValue("everything")}});
    EXPECT_EQ(memberAt(unknown, "isError").boolean(), true);
    const std::string message = text(memberAt(element(memberAt(unknown, "content"), 0), "text"));
    // One known section name stands in for the list: the refusal has to tell the agent which names
    // it may ask for, not only that "everything" is wrong.
    EXPECT_NE(message.find("background"), std::string::npos) << message;
}

}  // namespace
}  // namespace mirel::agenttool

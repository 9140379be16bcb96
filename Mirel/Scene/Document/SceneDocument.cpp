/*
 * Turns a project tree into a `SceneDocument` and back, and supplies defaults for sections the
 * tree leaves out. Reading takes the schema version first, then the envelope, the scene sections
 * and the leftover keys, and ends with the legacy device step. Writing starts from the extension
 * fields and sets the typed fields after them. The key arrays tie both directions together,
 * because they decide which members count as typed and which are carried along as extension
 * fields. JSON types are checked here, value ranges are not.
 */
#include "Mirel/Scene/Document/SceneDocument.h"

#include <array>
#include <string>
#include <utility>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneExtensionFieldCodec.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kMetadataKey = "metadata";
constexpr std::string_view kOutputKey = "output";
constexpr std::string_view kAssetsKey = "assets";
constexpr std::string_view kScenePropsKey = "sceneProps";
constexpr std::string_view kCamerasKey = "cameras";
constexpr std::string_view kActiveCameraIDKey = "activeCameraID";
constexpr std::string_view kLightsKey = "lights";
constexpr std::string_view kEnvironmentKey = "environment";
constexpr std::string_view kTextLayersKey = "textLayers";
constexpr std::string_view kAudioTracksKey = "audioTracks";
constexpr std::string_view kAnimationTracksKey = "animationTracks";
constexpr std::string_view kAnimationClipsKey = "animationClips";
constexpr std::string_view kRenderEffectsKey = "renderEffects";
constexpr std::string_view kExportPresetsKey = "exportPresets";

// A new typed field needs its key here as well as in `fromJSON` and `toJSON`; without it the codec
// would treat the field as an unknown key. The size is written out, so it must grow with the list:
// too many entries do not compile, and too few leave empty keys at the end.
constexpr std::array<std::string_view, 19> kDocumentKeys = {
    kSchemaVersionKey,   kProjectIDKey,      kRevisionKey,      kMetadataKey,      kCanvasKey,
    kOutputKey,          kAssetsKey,         kDevicesKey,       kScenePropsKey,    kCamerasKey,
    kActiveCameraIDKey,  kLightsKey,         kEnvironmentKey,   kTextLayersKey,    kAudioTracksKey,
    kAnimationTracksKey, kAnimationClipsKey, kRenderEffectsKey, kExportPresetsKey,
};

constexpr std::string_view kMajorKey = "major";
constexpr std::string_view kMinorKey = "minor";
constexpr std::array<std::string_view, 2> kSchemaVersionKeys = {kMajorKey, kMinorKey};

constexpr std::string_view kTagsKey = "tags";
constexpr std::array<std::string_view, 4> kMetadataKeys = {kNameKey, kCreatedAtKey, kUpdatedAtKey,
                                                           kTagsKey};

constexpr std::string_view kWidthKey = "width";
constexpr std::string_view kHeightKey = "height";
constexpr std::string_view kFrameRateKey = "frameRate";
constexpr std::string_view kDurationKey = "duration";
constexpr std::string_view kColorSpaceKey = "colorSpace";
constexpr std::array<std::string_view, 5> kCanvasKeys = {kWidthKey, kHeightKey, kFrameRateKey,
                                                         kDurationKey, kColorSpaceKey};

constexpr std::string_view kUnsupportedSchemaDescription = "Unsupported SceneDocument schema.";
constexpr std::string_view kDisplayP3 = "Display P3";

// Takes the path by value, so the caller's path stays as it was and can be reused for the next
// element.
JSONCodingPath appending(JSONCodingPath path, std::string_view key) {
    path.emplace_back(key);
    return path;
}

// A section without an array becomes an empty list. The elements are copied as they are, without a
// look at their content.
std::vector<JSONValue> readSection(const JSONRecordReader& reader, std::string_view key) {
    const JSONArray* array = reader.optionalArray(key);
    return array ? *array : std::vector<JSONValue>{};
}

JSONValue color(double red, double green, double blue, double alpha) {
    return JSONObject{{"red", red}, {"green", green}, {"blue", blue}, {"alpha", alpha}};
}

JSONValue point(double x, double y) {
    return JSONObject{{"x", x}, {"y", y}};
}

// White is stored twice, in `background.color` and in `backgroundColor`, so a change of the
// default has to touch both. The gradient under `linear` is filled in although the mode is
// "color".
JSONValue makeDefaultEnvironment() {
    const JSONValue linear = JSONObject{
        {"startColor", color(1, 0.5, 0, 1)},
        {"endColor", color(1, 0, 0, 1)},
        {"startPoint", point(0.5, 0)},
        {"endPoint", point(0.5, 1)},
        {"easing", "easeInCubic"},
        {"isThreeDimensional", false},
        {"noiseEnabled", false},
    };
    return JSONObject{
        {"background",
         JSONObject{{"mode", "color"}, {"color", color(1, 1, 1, 1)}, {"linear", linear}}},
        {"backgroundColor", color(1, 1, 1, 1)},
        {"backgroundImageContentMode", "fill"},
        {"exposure", 0},
        {"rotationDegrees", 0},
        {"reflectsBackgroundOnDevice", false},
        {"usesDefaultLighting", true},
        {"transparentBackground", false},
        {"groundShadowOpacity", 0.25},
    };
}

// Vignette and chromatic aberration start with `power` and `strength` at 0 while their `intensity`
// is already 1, and saturation rests at 1, not 0.
JSONValue makeDefaultRenderEffects() {
    return JSONObject{
        {"depthOfField", JSONObject{{"enabled", false}}},
        {"motionBlur", JSONObject{{"enabled", false}, {"intensity", 0}}},
        {"colorAdjustments", JSONObject{{"contrast", 0},
                                        {"contrastConvention", "sceneKitOffset"},
                                        {"saturation", 1},
                                        {"exposure", 0}}},
        {"vignette", JSONObject{{"power", 0}, {"intensity", 1}}},
        {"chromaticAberration",
         JSONObject{
             {"strength", 0}, {"intensity", 1}, {"strengthConvention", "sceneKitNormalized"}}},
        {"hdr", JSONObject{{"enabled", false},
                           {"wantsHDR", false},
                           {"wantsExposureAdaptation", true},
                           {"averageGray", 0.18},
                           {"exposureOffset", 0},
                           {"whitePoint", 1},
                           {"valueRangeConvention", "mirelCompatibleV1"}}},
    };
}

// An empty section becomes an empty array, so its key is still written.
JSONValue jsonArray(const std::vector<JSONValue>& values) {
    return JSONArray(values);
}

}  // namespace

// MARK: SchemaVersion

const SceneDocument::SchemaVersion& SceneDocument::SchemaVersion::current() {
    // Built on the first call and shared from then on. `isSupported` compares against this value,
    // so raising the minor here also widens what `fromJSON` accepts; the member defaults in the
    // header repeat the same numbers.
    static const SchemaVersion version{1, 1, {}};
    return version;
}

std::span<const std::string_view> SceneDocument::SchemaVersion::knownKeys() {
    return kSchemaVersionKeys;
}

bool SceneDocument::SchemaVersion::isSupported() const {
    // With 1.1 as current, 1.0 and 1.1 pass, while 1.2, 2.0 and a negative minor are refused.
    return major == current().major && minor >= 0 && minor <= current().minor;
}

// Reads any pair of integers, supported or not; `SceneDocument::fromJSON` makes the decision
// afterwards.
SceneDocument::SchemaVersion SceneDocument::SchemaVersion::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SchemaVersion version;
    version.major = reader.int64(kMajorKey);
    version.minor = reader.int64(kMinorKey);
    version.extensionFields = SceneExtensionFieldCodec::decode(reader.members(), knownKeys());
    return version;
}

JSONValue SceneDocument::SchemaVersion::toJSON() const {
    // The known keys are passed when writing too, because `extensionFields` is a public member
    // that code may have filled with a key such as "major".
    JSONObject object = SceneExtensionFieldCodec::encode(extensionFields, knownKeys());
    object.set(std::string(kMajorKey), jsonInteger(major));
    object.set(std::string(kMinorKey), jsonInteger(minor));
    return object;
}

// MARK: Metadata

std::span<const std::string_view> SceneDocument::Metadata::knownKeys() {
    return kMetadataKeys;
}

SceneDocument::Metadata SceneDocument::Metadata::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    Metadata metadata;
    metadata.name = reader.string(kNameKey);
    metadata.createdAt = readISO8601Date(reader, kCreatedAtKey);
    metadata.updatedAt = readISO8601Date(reader, kUpdatedAtKey);
    // Tags are read as a required array, unlike the scene sections, though the array may be empty.
    const JSONArray& tags = reader.array(kTagsKey);
    const JSONCodingPath tagsPath = reader.pathFor(kTagsKey);
    metadata.tags.reserve(tags.size());
    for (std::size_t index = 0; index < tags.size(); ++index) {
        // The index becomes part of the path, so a bad third tag is reported under "tags", "2".
        metadata.tags.push_back(
            decodeJSONString(tags[index], appending(tagsPath, std::to_string(index))));
    }
    metadata.extensionFields = SceneExtensionFieldCodec::decode(reader.members(), knownKeys());
    return metadata;
}

JSONValue SceneDocument::Metadata::toJSON() const {
    JSONObject object = SceneExtensionFieldCodec::encode(extensionFields, knownKeys());
    object.set(std::string(kNameKey), name);
    object.set(std::string(kCreatedAtKey), iso8601DateJSON(createdAt));
    object.set(std::string(kUpdatedAtKey), iso8601DateJSON(updatedAt));
    JSONArray tagValues;
    tagValues.reserve(tags.size());
    for (const auto& tag : tags) {
        tagValues.emplace_back(tag);
    }
    object.set(std::string(kTagsKey), std::move(tagValues));
    return object;
}

// MARK: Canvas

const SceneDocument::Canvas& SceneDocument::Canvas::workspaceDefault() {
    // Repeats the member defaults in the header; the two must change together.
    static const Canvas canvas{1600, 900, 30, 6, std::string(kDisplayP3), {}};
    return canvas;
}

const SceneDocument::Canvas& SceneDocument::Canvas::legacyWorkspaceDefault() {
    // Differs from the current default only in height, which makes it 4:3 instead of 16:9.
    static const Canvas canvas{1600, 1200, 30, 6, std::string(kDisplayP3), {}};
    return canvas;
}

std::span<const std::string_view> SceneDocument::Canvas::knownKeys() {
    return kCanvasKeys;
}

// The five settings are required, but their ranges are not checked: a width of 5 decodes here and
// is refused only by `SceneCanvasValidator`.
SceneDocument::Canvas SceneDocument::Canvas::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    Canvas canvas;
    canvas.width = reader.int64(kWidthKey);
    canvas.height = reader.int64(kHeightKey);
    canvas.frameRate = reader.number(kFrameRateKey);
    canvas.duration = reader.number(kDurationKey);
    canvas.colorSpace = reader.string(kColorSpaceKey);
    canvas.extensionFields = SceneExtensionFieldCodec::decode(reader.members(), knownKeys());
    return canvas;
}

JSONValue SceneDocument::Canvas::toJSON() const {
    JSONObject object = SceneExtensionFieldCodec::encode(extensionFields, knownKeys());
    // Integers go through `jsonInteger`, while the two doubles below are stored directly.
    object.set(std::string(kWidthKey), jsonInteger(width));
    object.set(std::string(kHeightKey), jsonInteger(height));
    object.set(std::string(kFrameRateKey), frameRate);
    object.set(std::string(kDurationKey), duration);
    object.set(std::string(kColorSpaceKey), colorSpace);
    return object;
}

// MARK: Document

std::span<const std::string_view> SceneDocument::knownKeys() {
    return kDocumentKeys;
}

const JSONValue& SceneDocument::defaultEnvironment() {
    // The tree is built once; each new document copies it through its member initializer.
    static const JSONValue tree = makeDefaultEnvironment();
    return tree;
}

const JSONValue& SceneDocument::defaultRenderEffects() {
    static const JSONValue tree = makeDefaultRenderEffects();
    return tree;
}

SceneDocument SceneDocument::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDocument document;

    document.schemaVersion =
        SchemaVersion::fromJSON(reader.value(kSchemaVersionKey), reader.pathFor(kSchemaVersionKey));
    // Tested before anything else is read, so a document with another schema is reported as
    // unsupported and not as missing some field that its own version may have dropped or renamed.
    if (!document.schemaVersion.isSupported()) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kSchemaVersionKey),
                                  std::string(kUnsupportedSchemaDescription));
    }

    document.projectID = reader.string(kProjectIDKey);
    document.revision = reader.int64(kRevisionKey);
    document.metadata =
        Metadata::fromJSON(reader.value(kMetadataKey), reader.pathFor(kMetadataKey));
    document.canvas = Canvas::fromJSON(reader.value(kCanvasKey), reader.pathFor(kCanvasKey));

    // `output` has no default: when absent it stays empty, and `toJSON` leaves the key out again.
    if (const JSONValue* output = reader.optionalValue(kOutputKey)) {
        document.output = *output;
    }
    document.assets = readSection(reader, kAssetsKey);
    document.devices = readSection(reader, kDevicesKey);
    document.sceneProps = readSection(reader, kScenePropsKey);
    document.cameras = readSection(reader, kCamerasKey);
    // Not compared with the cameras read above, so the ID may name a camera that is not in the
    // list.
    document.activeCameraID = reader.optionalString(kActiveCameraIDKey);
    document.lights = readSection(reader, kLightsKey);
    // When absent, the default tree from the member initializer stays. A stored tree replaces it
    // whole and is not merged: one that holds just "exposure" does not gain the other default
    // keys. Render effects below work the same way.
    if (const JSONValue* environment = reader.optionalValue(kEnvironmentKey)) {
        document.environment = *environment;
    }
    document.textLayers = readSection(reader, kTextLayersKey);
    document.audioTracks = readSection(reader, kAudioTracksKey);
    document.animationTracks = readSection(reader, kAnimationTracksKey);
    // Clips are the one typed list section, so each element is decoded here and a malformed clip
    // fails the whole document, with its index in the path.
    if (const JSONArray* clips = reader.optionalArray(kAnimationClipsKey)) {
        const JSONCodingPath clipsPath = reader.pathFor(kAnimationClipsKey);
        document.animationClips.reserve(clips->size());
        for (std::size_t index = 0; index < clips->size(); ++index) {
            document.animationClips.push_back(SceneAnimationClipRecord::fromJSON(
                (*clips)[index], appending(clipsPath, std::to_string(index))));
        }
    }
    if (const JSONValue* renderEffects = reader.optionalValue(kRenderEffectsKey)) {
        document.renderEffects = *renderEffects;
    }
    document.exportPresets = readSection(reader, kExportPresetsKey);

    document.extensionFields = SceneExtensionFieldCodec::decode(reader.members(), knownKeys());
    // Must come last, since it is handed both the device list and the extension fields and needs
    // them filled. `mutableItems` gives it the list itself, so devices can change in place.
    SceneDeviceProjection::initializeLegacyCollectionIfNeeded(document.devices.mutableItems(),
                                                              document.extensionFields);
    return document;
}

// Only `output` and `activeCameraID` are left out when empty. Everything else is written even at
// its default, so a document read without an environment has one after it is saved.
JSONValue SceneDocument::toJSON() const {
    JSONObject object = SceneExtensionFieldCodec::encode(extensionFields, knownKeys());
    object.set(std::string(kSchemaVersionKey), schemaVersion.toJSON());
    object.set(std::string(kProjectIDKey), projectID);
    object.set(std::string(kRevisionKey), jsonInteger(revision));
    object.set(std::string(kMetadataKey), metadata.toJSON());
    object.set(std::string(kCanvasKey), canvas.toJSON());
    if (output) {
        object.set(std::string(kOutputKey), *output);
    }
    object.set(std::string(kAssetsKey), jsonArray(assets));
    object.set(std::string(kDevicesKey), jsonArray(devices));
    object.set(std::string(kScenePropsKey), jsonArray(sceneProps));
    object.set(std::string(kCamerasKey), jsonArray(cameras));
    if (activeCameraID) {
        object.set(std::string(kActiveCameraIDKey), *activeCameraID);
    }
    object.set(std::string(kLightsKey), jsonArray(lights));
    object.set(std::string(kEnvironmentKey), environment);
    object.set(std::string(kTextLayersKey), jsonArray(textLayers));
    object.set(std::string(kAudioTracksKey), jsonArray(audioTracks));
    object.set(std::string(kAnimationTracksKey), jsonArray(animationTracks));
    // `jsonArray` takes ready JSON values, so the typed clips are converted one by one, in their
    // stored order.
    JSONArray clips;
    clips.reserve(animationClips.size());
    for (const auto& clip : animationClips) {
        clips.push_back(clip.toJSON());
    }
    object.set(std::string(kAnimationClipsKey), std::move(clips));
    object.set(std::string(kRenderEffectsKey), renderEffects);
    object.set(std::string(kExportPresetsKey), jsonArray(exportPresets));
    return object;
}

}  // namespace mirel::scene

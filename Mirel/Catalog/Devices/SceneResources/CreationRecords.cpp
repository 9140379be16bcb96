/*
 * Reads creation seeds and scene-resource entries from JSON into plain records, which the provider
 * and the scanner later convert and check. Units, timing kinds and conflicting keys pass through
 * unjudged. Small helpers read the shapes that recur, such as vectors, transforms, timings and
 * cameras, and the two fromJSON functions combine them, with an entry reading its nested seed
 * through the seed's own function. Optional members stay absent in the record, so fallbacks are
 * chosen in later steps.
 */
#include "Mirel/Catalog/Devices/SceneResources/CreationRecords.h"

#include <cmath>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::catalog {
namespace {

using scene::JSONRecordReader;
using scene::JSONValue;

// Keeps a member as undecoded JSON for its own type to read later. The value is copied into the
// record, which then holds no pointer obtained from the reader.
std::optional<JSONValue> optionalJSON(const JSONRecordReader& reader, std::string_view key) {
    const auto* value = reader.optionalValue(key);
    return value ? std::optional<JSONValue>(*value) : std::nullopt;
}

template <typename Read>
auto list(const scene::JSONArray& array, Read read) {
    // The front() call sits inside decltype and is never run, so an empty array is fine and gives
    // an empty vector. Element order is kept.
    std::vector<decltype(read(array.front()))> result;
    for (const auto& element : array)
        result.push_back(read(element));
    return result;
}

CreationVectorRecord vector(const JSONRecordReader& reader) {
    return {reader.number("x"), reader.number("y"), reader.number("z")};
}

// The braces fill the record by position: position, scale, then rotation. The first two have the
// same type, so swapping them would still compile.
CreationTransformRecord transform(const JSONRecordReader& reader) {
    const auto rotation = reader.object("rotation");
    return {
        vector(reader.object("position")),
        vector(reader.object("scale")),
        {rotation.number("x"), rotation.number("y"), rotation.number("z"), rotation.number("w")}};
}

// The whole object may be missing, but one that is present is read with both coordinates as
// required numbers.
std::optional<CreationLabelsPositionRecord> labels(const JSONRecordReader& reader,
                                                   std::string_view key) {
    const auto object = reader.optionalObject(key);
    if (!object)
        return std::nullopt;
    return CreationLabelsPositionRecord{object->number("x"), object->number("y")};
}

// The kind is kept as text and each control point as optional. Whether they fit together is
// decided in decodeCreationTiming.
CreationTimingRecord timing(const JSONRecordReader& reader) {
    return {reader.string("kind"), reader.optionalNumber("x1"), reader.optionalNumber("y1"),
            reader.optionalNumber("x2"), reader.optionalNumber("y2")};
}

// The key is read as a required member, so callers with an optional map test for it first. An
// empty object gives an empty map.
std::map<std::string, double> readNumberMapMember(const JSONRecordReader& owner,
                                                  std::string_view key) {
    std::map<std::string, double> result;
    // Passing on the owner's path lets the inner reader place its values under this key.
    const JSONRecordReader reader(owner.value(key), owner.pathFor(key));
    for (const auto& [name, value] : reader.members())
        result[name] = reader.number(name);
    return result;
}

// Shared by the seed's camera, clip ends and camera keyframes. A missing focus distance or
// aperture is recorded as missing, because decodeCreationCamera treats that differently from a
// given number.
CreationCameraRecord readCamera(const JSONRecordReader& reader) {
    CreationCameraRecord record;
    record.id = reader.string("id");
    record.name = reader.string("name");
    record.transform = transform(reader.object("transform"));
    if (const auto orbit = reader.optionalObject("authoredOrbitEulerDegrees")) {
        record.authoredOrbitEulerDegrees = vector(*orbit);
    }
    record.fieldOfViewDegrees = reader.number("fieldOfViewDegrees");
    record.focusDistance = reader.optionalNumber("focusDistance");
    record.aperture = reader.optionalNumber("aperture");
    record.imageAdjustments = optionalJSON(reader, "imageAdjustments");
    record.lensEffects = optionalJSON(reader, "lensEffects");
    return record;
}

// Takes a JSON value rather than a reader so that it can serve both as the element function for a
// list and for a single clip.
CreationCameraAnimationRecord readCameraAnimation(const JSONValue& value) {
    const JSONRecordReader reader(value);
    CreationCameraAnimationRecord record;
    record.id = reader.string("id");
    record.name = reader.string("name");
    record.startTime = reader.number("startTime");
    record.endTime = reader.number("endTime");
    record.startCamera = readCamera(reader.object("startCamera"));
    record.endCamera = readCamera(reader.object("endCamera"));
    record.startLabelsPosition = labels(reader, "startLabelsPosition");
    record.endLabelsPosition = labels(reader, "endLabelsPosition");
    if (const auto* keyframes = reader.optionalArray("keyframes")) {
        // The time is stored as written, on the same scale as the clip's start and end;
        // decodeCreationAnimation turns it into a fraction.
        record.keyframes = list(*keyframes, [](const JSONValue& element) {
            const JSONRecordReader keyframe(element);
            return CreationCameraKeyframeRecord{
                keyframe.number("time"), readCamera(keyframe.object("camera")),
                labels(keyframe, "labelsPosition"), timing(keyframe.object("timing"))};
        });
    }
    return record;
}

}  // namespace

// Zero, negative, infinite and NaN components all fail, so (1, 1, 0) is rejected. Used for scales.
bool CreationVectorRecord::isPositiveFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && x > 0 && y > 0 && z > 0;
}

CreationSeedRecord CreationSeedRecord::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    CreationSeedRecord record;
    const auto canvas = reader.object("canvas");
    // Width and height are read as whole numbers, frame rate and duration as floating point. The
    // order must follow the record's fields.
    record.canvas = {canvas.int64("width"), canvas.int64("height"), canvas.number("frameRate"),
                     canvas.number("duration"), canvas.string("colorSpace")};
    record.camera = readCamera(reader.object("camera"));
    // The list and the single clip are both kept when both are given, so that decodeCreationSeed
    // can see the conflict and reject it.
    if (const auto* clips = reader.optionalArray("cameraAnimations")) {
        record.cameraAnimations = list(*clips, readCameraAnimation);
    }
    if (const auto* clip = reader.optionalValue("cameraAnimation")) {
        record.cameraAnimation = readCameraAnimation(*clip);
    }
    if (const auto object = reader.optionalObject("deviceTransform")) {
        record.deviceTransform = transform(*object);
    }
    record.background = optionalJSON(reader, "background");
    record.environment = optionalJSON(reader, "environment");
    if (const auto appearance = reader.optionalObject("deviceAppearance")) {
        // Filled by position, with several booleans among the values, so a changed order could
        // compile and still mix up settings. The clay color stays raw JSON and the shadow style
        // stays text until the seed is decoded.
        record.deviceAppearance = {
            appearance->boolean("clayEnabled"), appearance->boolean("colorOverrideEnabled"),
            appearance->value("clayColor"),     appearance->string("shadowStyle"),
            appearance->number("shadowWeight"), appearance->boolean("glassReflectionsEnabled")};
    }
    // Tested first because readNumberMapMember reads the key as a required one.
    if (reader.optionalValue("deviceArticulationValues")) {
        record.deviceArticulationValues = readNumberMapMember(reader, "deviceArticulationValues");
    }
    // Without the key the record's list stays as constructed, and decodeCreationSeed loops over it
    // without a presence test.
    if (const auto* clips = reader.optionalArray("deviceArticulationAnimations")) {
        record.deviceArticulationAnimations = list(*clips, [](const JSONValue& element) {
            const JSONRecordReader clip(element);
            CreationDeviceArticulationAnimationRecord result;
            result.id = clip.string("id");
            result.name = clip.string("name");
            result.targetInstanceID = clip.string("targetInstanceID");
            result.articulationID = clip.string("articulationID");
            result.startTime = clip.number("startTime");
            result.endTime = clip.number("endTime");
            result.startValue = clip.number("startValue");
            result.endValue = clip.number("endValue");
            result.timing = timing(clip.object("timing"));
            // An absent list stays absent here, and decodeCreationSeed carries that difference
            // into the clip.
            if (const auto* keyframes = clip.optionalArray("keyframes")) {
                result.keyframes = list(*keyframes, [](const JSONValue& keyframeValue) {
                    const JSONRecordReader keyframe(keyframeValue);
                    return CreationDeviceArticulationKeyframeRecord{
                        keyframe.number("relativeTime"), keyframe.number("value"),
                        timing(keyframe.object("timing"))};
                });
            }
            return result;
        });
    }
    if (const auto* clips = reader.optionalArray("deviceScreenScrollAnimations")) {
        record.deviceScreenScrollAnimations = list(*clips, [](const JSONValue& element) {
            const JSONRecordReader clip(element);
            CreationDeviceScreenScrollAnimationRecord result;
            result.id = clip.string("id");
            result.name = clip.string("name");
            result.targetInstanceID = clip.string("targetInstanceID");
            result.screenSlotID = clip.string("screenSlotID");
            result.startTime = clip.number("startTime");
            result.endTime = clip.number("endTime");
            result.startVerticalProgress = clip.number("startVerticalProgress");
            result.endVerticalProgress = clip.number("endVerticalProgress");
            // Scroll clips need a timing object like the other clips, but no keyframes are read
            // for them.
            result.timing = timing(clip.object("timing"));
            return result;
        });
    }
    return record;
}

SceneResourceEntryRecord SceneResourceEntryRecord::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    SceneResourceEntryRecord record;
    record.id = reader.string("id");
    record.name = reader.string("name");
    record.kind = reader.string("kind");
    for (const auto& element : reader.array("deviceIDs")) {
        // The path handed over is that of the whole list, so it carries no element index.
        record.deviceIDs.push_back(scene::decodeJSONString(element, reader.pathFor("deviceIDs")));
    }
    if (const auto* instances = reader.optionalArray("instances")) {
        record.instances = list(*instances, [](const JSONValue& element) {
            const JSONRecordReader instance(element);
            // Unlike in the seed, the articulation values are required for each instance; one
            // without any has to give an empty object.
            return Instance{instance.string("deviceID"), transform(instance.object("transform")),
                            readNumberMapMember(instance, "articulationValues")};
        });
    }
    if (const auto object = reader.optionalObject("camera")) {
        // Filled by position: the id and name share a type, as do the last two optional numbers,
        // so their order must match the fields.
        record.camera = Camera{object->string("id"),
                               object->string("name"),
                               transform(object->object("transform")),
                               object->number("fieldOfViewDegrees"),
                               object->optionalNumber("focusDistance"),
                               object->optionalNumber("aperture")};
    }
    if (const auto* seed = reader.optionalValue("creationSeed")) {
        record.creationSeed = CreationSeedRecord::fromJSON(*seed);
    }
    record.previewPath = reader.string("previewPath");
    // Read as plain text; the scanner checks the checksum's form.
    record.previewChecksum = reader.string("previewChecksum");
    return record;
}

}  // namespace mirel::catalog

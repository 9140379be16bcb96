/*
 * Turns a device channel clip and its keyframes into JSON and back, with `Kind` supplying the
 * member pointers and keys that differ between clip kinds. decodeClip reads a record through one
 * JSONRecordReader and has each keyframe read by decodeKeyframe; encodeClip mirrors it through
 * encodeKeyframe. Both directions spell the shared keys as literals, so a key changed in one has
 * to change in the other too.
 */
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/Clips/SceneClipJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

// The coded form shared by the device clips that animate one value of one channel of an instance
// (an articulation, a screen's scroll). `Kind` names the clip and keyframe types, their value
// members and the keys under which the channel and the values are coded. Included only by the
// records of those kinds.
template <class Kind>
struct SceneDeviceChannelClipCoding {
    using Clip = typename Kind::Clip;
    using Keyframe = typename Kind::Keyframe;

    static Keyframe decodeKeyframe(const JSONValue& value, const JSONCodingPath& path) {
        JSONRecordReader reader(value, path);
        Keyframe keyframe;
        keyframe.relativeTime = reader.number("relativeTime");
        // `Kind::keyframeValue` is a pointer to member, so this line fills whichever field the
        // kind animates. The key has to be the one encodeKeyframe writes.
        keyframe.*Kind::keyframeValue = reader.number(Kind::keyframeValueKey);
        keyframe.timing =
            SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
        return keyframe;
    }

    static JSONValue encodeKeyframe(const Keyframe& keyframe) {
        return JSONValue(
            JSONObject{{"relativeTime", keyframe.relativeTime},
                       {std::string(Kind::keyframeValueKey), keyframe.*Kind::keyframeValue},
                       {"timing", keyframe.timing.toJSON()}});
    }

    static Clip decodeClip(const JSONValue& value, const JSONCodingPath& path) {
        JSONRecordReader reader(value, path);
        // Comes before the clip's fields are read, so that a record of another kind or version is
        // refused as such and not for some field that differs.
        requireClipKindAndVersion(reader, Clip::kKind, Kind::unsupportedDescription);
        Clip clip;
        clip.id = reader.string("id");
        clip.targetInstanceID = reader.string("targetInstanceID");
        clip.*Kind::channel = reader.string(Kind::channelKey);
        clip.name = reader.string("name");
        clip.startTimeSeconds = reader.number("startTimeSeconds");
        clip.endTimeSeconds = reader.number("endTimeSeconds");
        clip.*Kind::startValue = reader.number(Kind::startValueKey);
        clip.*Kind::endValue = reader.number(Kind::endValueKey);
        clip.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
        // An absent list and an empty one are not the same: the keyframe validation skips the
        // first and refuses the second.
        clip.keyframes = readOptionalClipArray<Keyframe>(reader, "keyframes", &decodeKeyframe);
        return clip;
    }

    static JSONValue encodeClip(const Clip& clip) {
        // Stays a default-constructed value when the clip has no keyframes, and the "keyframes"
        // key is written either way. A list that is present but empty becomes an empty array
        // instead, which keeps the two cases apart.
        JSONValue keyframesJSON;
        if (clip.keyframes) {
            JSONArray array;
            array.reserve(clip.keyframes->size());
            for (const Keyframe& keyframe : *clip.keyframes) {
                array.push_back(encodeKeyframe(keyframe));
            }
            keyframesJSON = JSONValue(std::move(array));
        }
        return JSONValue(JSONObject{{"kind", Clip::kKind},
                                    {"schemaVersion", 1},
                                    {"id", clip.id},
                                    {"targetInstanceID", clip.targetInstanceID},
                                    {std::string(Kind::channelKey), clip.*Kind::channel},
                                    {"name", clip.name},
                                    {"startTimeSeconds", clip.startTimeSeconds},
                                    {"endTimeSeconds", clip.endTimeSeconds},
                                    {std::string(Kind::startValueKey), clip.*Kind::startValue},
                                    {std::string(Kind::endValueKey), clip.*Kind::endValue},
                                    {"timing", clip.timing.toJSON()},
                                    {"keyframes", std::move(keyframesJSON)}});
    }
};

}  // namespace mirel::scene

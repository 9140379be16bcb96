#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

// Coding shared by the background settings. The linear and radial gradients both have two
// colour stops at two points, coded under "startColor", "endColor", "startPoint" and "endPoint"
// in their JSON and their stored forms.

// The object a stored form is written into: `previous` when it is an object, with the record's
// extension fields laid over it.
JSONObject backgroundStorageObject(const JSONValue* previous, const JSONObject& extensionFields);

// A flag of the stored form: present means boolean; missing means false unless required. False
// when unreadable.
bool readBackgroundStorageFlag(const JSONObject& object, std::string_view key, bool required,
                               bool& flag);

// Writes the four stops over `object`, keeping the keys each stop does not own.
template <class Gradient>
void setGradientStopsStorage(const Gradient& gradient, JSONObject& object) {
    const JSONObject original = object;
    object.set(std::string(kStartColorKey),
               gradient.startColor.storageValue(original.find(kStartColorKey)));
    object.set(std::string(kEndColorKey),
               gradient.endColor.storageValue(original.find(kEndColorKey)));
    object.set(std::string(kStartPointKey),
               gradient.startPoint.storageValue(original.find(kStartPointKey)));
    object.set(std::string(kEndPointKey),
               gradient.endPoint.storageValue(original.find(kEndPointKey)));
}

// Reads the four stops of a stored form; false, leaving `gradient` as it was, when one is
// unreadable.
template <class Gradient>
bool readGradientStopsStorage(const JSONObject& object, bool requiresCompleteShape,
                              Gradient& gradient) {
    const auto startColor =
        SceneBackgroundColor::fromStorageValue(object.find(kStartColorKey), requiresCompleteShape);
    const auto endColor =
        SceneBackgroundColor::fromStorageValue(object.find(kEndColorKey), requiresCompleteShape);
    const auto startPoint = SceneBackgroundPoint::fromStorageValue(object.find(kStartPointKey));
    const auto endPoint = SceneBackgroundPoint::fromStorageValue(object.find(kEndPointKey));
    if (!startColor || !endColor || !startPoint || !endPoint) {
        return false;
    }
    gradient.startColor = *startColor;
    gradient.endColor = *endColor;
    gradient.startPoint = *startPoint;
    gradient.endPoint = *endPoint;
    return true;
}

// The four stops of the JSON form, all required. Throws JSONDecodingFailure.
template <class Gradient>
void readGradientStopsJSON(const JSONRecordReader& reader, Gradient& gradient) {
    gradient.startColor = SceneBackgroundColor::fromJSON(reader.value(kStartColorKey),
                                                         reader.pathFor(kStartColorKey));
    gradient.endColor =
        SceneBackgroundColor::fromJSON(reader.value(kEndColorKey), reader.pathFor(kEndColorKey));
    gradient.startPoint = SceneBackgroundPoint::fromJSON(reader.value(kStartPointKey),
                                                         reader.pathFor(kStartPointKey));
    gradient.endPoint =
        SceneBackgroundPoint::fromJSON(reader.value(kEndPointKey), reader.pathFor(kEndPointKey));
}

template <class Gradient>
void setGradientStopsJSON(const Gradient& gradient, JSONObject& object) {
    object.set(std::string(kStartColorKey), gradient.startColor.toJSON());
    object.set(std::string(kEndColorKey), gradient.endColor.toJSON());
    object.set(std::string(kStartPointKey), gradient.startPoint.toJSON());
    object.set(std::string(kEndPointKey), gradient.endPoint.toJSON());
}

}  // namespace mirel::scene

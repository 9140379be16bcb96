/*
 * Converts background media settings between their structs and two JSON forms. The keyed coding
 * form goes through fromJSON and toJSON, where a reader tracks the path and bad input throws. The
 * stored form goes through storageValue, which writes over an earlier tree, and fromStorageValue,
 * which answers with nothing on bad input and ends by running the media validator. Both forms take
 * their enum texts from the same tables, and the nested structs are coded by their own functions
 * in the keyed form but inline in the stored form.
 */
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

#include <array>
#include <utility>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/JSON/JSONEnumDecoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kReferenceKey = "reference";
constexpr std::string_view kVideoPlaybackKey = "videoPlayback";
constexpr std::string_view kContentModeKey = "contentMode";
constexpr std::string_view kLoopsKey = "loops";
constexpr std::string_view kTimelineStartSecondsKey = "timelineStartSeconds";
constexpr std::string_view kSourceTimeOffsetSecondsKey = "sourceTimeOffsetSeconds";

// N must equal the number of rows. Too small does not compile, but too large leaves
// value-initialized rows at the end, whose empty text would be read as the first enumerator.
template <typename Enum, std::size_t N>
using RawTable = std::array<std::pair<Enum, std::string_view>, N>;

// One table serves both directions, so a text that is written can be read back to the same value.
constexpr RawTable<SceneBackgroundMediaKind, 2> kMediaKindTexts{{
    {SceneBackgroundMediaKind::image, "image"},
    {SceneBackgroundMediaKind::video, "video"},
}};
constexpr RawTable<SceneBackgroundMediaOrigin, 2> kMediaOriginTexts{{
    {SceneBackgroundMediaOrigin::importedFile, "imported_file"},
    {SceneBackgroundMediaOrigin::desktopSnapshot, "desktop_snapshot"},
}};
constexpr RawTable<SceneBackgroundMediaContentMode, 3> kContentModeTexts{{
    {SceneBackgroundMediaContentMode::fit, "fit"},
    {SceneBackgroundMediaContentMode::fill, "fill"},
    {SceneBackgroundMediaContentMode::stretch, "stretch"},
}};

// A value without a row gives an empty text, which the reverse lookup does not recognise. A new
// enumerator therefore needs its row here, or it will be written in a form that cannot be read
// again.
template <typename Enum, std::size_t N>
std::string_view mediaTextOf(const RawTable<Enum, N>& table, Enum value) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

// Compares whole texts exactly, so "Image" finds nothing where "image" is found.
template <typename Enum, std::size_t N>
std::optional<Enum> mediaValueOf(const RawTable<Enum, N>& table, std::string_view text) {
    for (const auto& [candidate, candidateText] : table) {
        if (candidateText == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Members of `container[key]` when it is an object, else an empty object.
JSONObject membersOf(const JSONObject& container, std::string_view key) {
    const JSONValue* value = container.find(key);
    if (value != nullptr && value->object() != nullptr) {
        // This is a copy, so the caller can change it and then put it back under the same key.
        return *value->object();
    }
    return {};
}

// A missing key and a value that gives no number look the same to the caller: both come back
// empty.
std::optional<double> mediaNumericMember(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr ? std::nullopt : value->doubleValue();
}

// The pointer leads into the object's own value, so it must not be used after that object is
// changed or destroyed.
const std::string* mediaStringMember(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr ? nullptr : value->string();
}

// Extends a copy, leaving the parent's path as it was for its other members.
JSONCodingPath childPath(const JSONCodingPath& path, std::string_view key) {
    JSONCodingPath result = path;
    result.emplace_back(key);
    return result;
}

}  // namespace

std::string_view toString(SceneBackgroundMediaKind kind) {
    return mediaTextOf(kMediaKindTexts, kind);
}
std::string_view toString(SceneBackgroundMediaOrigin origin) {
    return mediaTextOf(kMediaOriginTexts, origin);
}
std::string_view toString(SceneBackgroundMediaContentMode mode) {
    return mediaTextOf(kContentModeTexts, mode);
}
std::optional<SceneBackgroundMediaKind> sceneBackgroundMediaKindFromString(std::string_view text) {
    return mediaValueOf(kMediaKindTexts, text);
}
std::optional<SceneBackgroundMediaOrigin> sceneBackgroundMediaOriginFromString(
    std::string_view text) {
    return mediaValueOf(kMediaOriginTexts, text);
}
std::optional<SceneBackgroundMediaContentMode> sceneBackgroundMediaContentModeFromString(
    std::string_view text) {
    return mediaValueOf(kContentModeTexts, text);
}

// MARK: keyed coding form

SceneBackgroundMediaReference SceneBackgroundMediaReference::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    // Members are read in the order written, so with two bad ones the failure concerns the
    // earlier.
    JSONRecordReader reader(value, path);
    SceneBackgroundMediaReference reference;
    reference.assetID = reader.string(kAssetIDKey);
    reference.kind = decodeJSONEnum(reader, kKindKey, &sceneBackgroundMediaKindFromString);
    reference.origin = decodeJSONEnum(reader, kOriginKey, &sceneBackgroundMediaOriginFromString);
    return reference;
}

JSONValue SceneBackgroundMediaReference::toJSON() const {
    JSONObject object;
    object.set(std::string(kAssetIDKey), assetID);
    object.set(std::string(kKindKey), toString(kind));
    object.set(std::string(kOriginKey), toString(origin));
    return object;
}

SceneBackgroundMediaPresentation SceneBackgroundMediaPresentation::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneBackgroundMediaPresentation presentation;
    presentation.contentMode =
        decodeJSONEnum(reader, kContentModeKey, &sceneBackgroundMediaContentModeFromString);
    // The numbers are taken as they come; their ranges are left to the media validator, which this
    // form does not call.
    presentation.blurRadius = reader.number(kBlurRadiusKey);
    presentation.saturation = reader.number(kSaturationKey);
    presentation.scale = reader.number(kScaleKey);
    return presentation;
}

JSONValue SceneBackgroundMediaPresentation::toJSON() const {
    JSONObject object;
    object.set(std::string(kContentModeKey), toString(contentMode));
    object.set(std::string(kBlurRadiusKey), blurRadius);
    object.set(std::string(kSaturationKey), saturation);
    object.set(std::string(kScaleKey), scale);
    return object;
}

SceneBackgroundVideoPlayback SceneBackgroundVideoPlayback::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneBackgroundVideoPlayback playback;
    playback.loops = reader.boolean(kLoopsKey);
    playback.timelineStartSeconds = reader.number(kTimelineStartSecondsKey);
    playback.sourceTimeOffsetSeconds = reader.number(kSourceTimeOffsetSecondsKey);
    return playback;
}

JSONValue SceneBackgroundVideoPlayback::toJSON() const {
    JSONObject object;
    object.set(std::string(kLoopsKey), loops);
    object.set(std::string(kTimelineStartSecondsKey), timelineStartSeconds);
    object.set(std::string(kSourceTimeOffsetSecondsKey), sourceTimeOffsetSeconds);
    return object;
}

SceneBackgroundMediaSettings SceneBackgroundMediaSettings::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneBackgroundMediaSettings settings;
    // The nested reader gets the extended path, so a failure inside it is located under
    // "reference" and not at the top level.
    settings.reference = SceneBackgroundMediaReference::fromJSON(reader.value(kReferenceKey),
                                                                 reader.pathFor(kReferenceKey));
    settings.presentation = SceneBackgroundMediaPresentation::fromJSON(
        reader.value(kPresentationKey), reader.pathFor(kPresentationKey));
    // Absent and null both leave the playback unset. The stored form differs here: it refuses
    // null.
    if (const JSONValue* playback = reader.optionalValue(kVideoPlaybackKey)) {
        if (!playback->isNull()) {
            settings.videoPlayback = SceneBackgroundVideoPlayback::fromJSON(
                *playback, childPath(path, kVideoPlaybackKey));
        }
    }
    return settings;
}

JSONValue SceneBackgroundMediaSettings::toJSON() const {
    JSONObject object;
    object.set(std::string(kReferenceKey), reference.toJSON());
    object.set(std::string(kPresentationKey), presentation.toJSON());
    // Leaves the key out instead of writing null.
    if (videoPlayback) {
        object.set(std::string(kVideoPlaybackKey), videoPlayback->toJSON());
    }
    return object;
}

// MARK: stored form

JSONValue SceneBackgroundMediaSettings::storageValue(const JSONValue* preserving) const {
    // Starts from a copy of the earlier tree so that members unknown to this code are carried
    // along. An earlier value that is not an object is dropped and the tree is built from nothing.
    JSONObject root;
    if (preserving != nullptr && preserving->object() != nullptr) {
        root = *preserving->object();
    }

    // Each nested object is fetched, overwritten member by member and put back. Setting a freshly
    // built object instead would lose the unknown members inside it.
    JSONObject referenceObject = membersOf(root, kReferenceKey);
    referenceObject.set(std::string(kAssetIDKey), reference.assetID);
    referenceObject.set(std::string(kKindKey), toString(reference.kind));
    referenceObject.set(std::string(kOriginKey), toString(reference.origin));
    root.set(std::string(kReferenceKey), std::move(referenceObject));

    JSONObject presentationObject = membersOf(root, kPresentationKey);
    presentationObject.set(std::string(kContentModeKey), toString(presentation.contentMode));
    presentationObject.set(std::string(kBlurRadiusKey), presentation.blurRadius);
    presentationObject.set(std::string(kSaturationKey), presentation.saturation);
    presentationObject.set(std::string(kScaleKey), presentation.scale);
    root.set(std::string(kPresentationKey), std::move(presentationObject));

    if (!videoPlayback) {
        // Without this, changing a video to an image would carry the old playback over from the
        // earlier tree, and the validator would then refuse the settings on reading.
        root.erase(kVideoPlaybackKey);
    } else {
        // For example, an earlier {"loops": true, "x": 1} written with loops now false becomes
        // loops false, "x" still 1, plus the two time members.
        JSONObject playbackObject = membersOf(root, kVideoPlaybackKey);
        playbackObject.set(std::string(kLoopsKey), videoPlayback->loops);
        playbackObject.set(std::string(kTimelineStartSecondsKey),
                           videoPlayback->timelineStartSeconds);
        playbackObject.set(std::string(kSourceTimeOffsetSecondsKey),
                           videoPlayback->sourceTimeOffsetSeconds);
        root.set(std::string(kVideoPlaybackKey), std::move(playbackObject));
    }
    return root;
}

std::optional<SceneBackgroundMediaSettings> SceneBackgroundMediaSettings::fromStorageValue(
    const JSONValue* value) {
    // Null is accepted, so a caller can pass the result of a member lookup without testing it
    // first.
    if (value == nullptr || value->object() == nullptr) {
        return std::nullopt;
    }
    const JSONObject& root = *value->object();
    SceneBackgroundMediaSettings settings;

    const JSONValue* referenceValue = root.find(kReferenceKey);
    if (referenceValue == nullptr || referenceValue->object() == nullptr) {
        return std::nullopt;
    }
    const JSONObject& referenceObject = *referenceValue->object();
    const std::string* assetID = mediaStringMember(referenceObject, kAssetIDKey);
    const std::string* kindText = mediaStringMember(referenceObject, kKindKey);
    const std::string* originText = mediaStringMember(referenceObject, kOriginKey);
    // All three texts must be present before they are dereferenced below; there is no falling back
    // to the struct's defaults.
    if (assetID == nullptr || kindText == nullptr || originText == nullptr) {
        return std::nullopt;
    }
    auto kind = sceneBackgroundMediaKindFromString(*kindText);
    auto origin = sceneBackgroundMediaOriginFromString(*originText);
    if (!kind || !origin) {
        return std::nullopt;
    }
    // Filled by position, so this list must follow the order in which the struct declares its
    // fields.
    settings.reference = {*assetID, *kind, *origin};

    const JSONValue* presentationValue = root.find(kPresentationKey);
    if (presentationValue == nullptr || presentationValue->object() == nullptr) {
        return std::nullopt;
    }
    const JSONObject& presentationObject = *presentationValue->object();
    const std::string* modeText = mediaStringMember(presentationObject, kContentModeKey);
    if (modeText == nullptr) {
        return std::nullopt;
    }
    auto contentMode = sceneBackgroundMediaContentModeFromString(*modeText);
    auto blurRadius = mediaNumericMember(presentationObject, kBlurRadiusKey);
    auto saturation = mediaNumericMember(presentationObject, kSaturationKey);
    auto scale = mediaNumericMember(presentationObject, kScaleKey);
    // One unreadable member rejects the whole settings. The defaults, such as a scale of 1, do not
    // stand in for a missing number.
    if (!contentMode || !blurRadius || !saturation || !scale) {
        return std::nullopt;
    }
    // Three of these are doubles in a row, so reordering the struct's fields would still compile
    // but swap their values.
    settings.presentation = {*contentMode, *blurRadius, *saturation, *scale};

    // A present "videoPlayback" must be an object; null is refused rather than read as absent.
    if (const JSONValue* playbackValue = root.find(kVideoPlaybackKey)) {
        const JSONObject* playbackObject = playbackValue->object();
        if (playbackObject == nullptr) {
            return std::nullopt;
        }
        const JSONValue* loopsValue = playbackObject->find(kLoopsKey);
        std::optional<bool> loops = loopsValue == nullptr ? std::nullopt : loopsValue->boolean();
        auto timelineStart = mediaNumericMember(*playbackObject, kTimelineStartSecondsKey);
        auto sourceOffset = mediaNumericMember(*playbackObject, kSourceTimeOffsetSecondsKey);
        // Playback is all or nothing too: an object holding just "loops" makes the whole read
        // fail, not only the playback.
        if (!loops || !timelineStart || !sourceOffset) {
            return std::nullopt;
        }
        settings.videoPlayback =
            SceneBackgroundVideoPlayback{*loops, *timelineStart, *sourceOffset};
    }

    // Rules that span several members are settled here, such as playback being present exactly for
    // a video: an image with well-formed playback gets this far and is then refused. Only domain
    // failures turn into an empty result; other exceptions reach the caller.
    try {
        return SceneBackgroundMediaValidator::validated(settings);
    } catch (const SceneDomainFailure&) {
        return std::nullopt;
    }
}

}  // namespace mirel::scene

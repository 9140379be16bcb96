/*
 * Converts output definitions between three forms: a payload with one alternative per output kind,
 * the flat legacy settings, and JSON. The payload holds just the fields its kind needs, so going
 * to the legacy form fills the rest with fixed values. Validation also goes through the legacy
 * form, so both share one set of rules. Decoding JSON checks structure and names but not ranges;
 * validate() has to be called with the document for those.
 */
#include "Mirel/Render/Output/RenderOutputDefinitionV2.h"

#include <cmath>
#include <string>

#include "Mirel/Render/Output/RenderOutputFailures.h"
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONEnumDecoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {
namespace {

using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// Expects a reader already placed on the "size" object; still images and frame-based outputs share
// this form.
RenderPixelSize decodeSize(const JSONRecordReader& reader) {
    return {reader.int64("widthPixels"), reader.int64("heightPixels")};
}

// Writes the same two keys decodeSize reads, so the pair has to change together.
JSONValue encodeSize(const RenderPixelSize& size) {
    return JSONObject{{"widthPixels", scene::jsonInteger(size.widthPixels)},
                      {"heightPixels", scene::jsonInteger(size.heightPixels)}};
}

// Reads the settings common to movies, image sequences and web output. Codec, container and format
// belong to the individual kinds and are read by fromJSON.
RenderFrameSettingsV2 decodeFrames(const JSONRecordReader& reader) {
    RenderFrameSettingsV2 frames;
    frames.size = decodeSize(reader.object("size"));
    frames.frameRateFPS = reader.number("frameRateFPS");
    frames.quality = reader.number("quality");
    frames.antialiasing = reader.boolean("antialiasing");
    frames.jittering = reader.boolean("jittering");
    return frames;
}

JSONValue encodeFrames(const RenderFrameSettingsV2& frames) {
    return JSONObject{{"size", encodeSize(frames.size)},
                      {"frameRateFPS", frames.frameRateFPS},
                      {"quality", frames.quality},
                      {"antialiasing", frames.antialiasing},
                      {"jittering", frames.jittering}};
}

// Filled by position, so the order has to follow the fields of RenderFrameSettingsV2. quality sits
// next to frameRate, and the compiler wouldn't notice if the two were swapped.
RenderFrameSettingsV2 framesFromSettings(const RenderSceneOutputSettings& settings) {
    return {{settings.width, settings.height},
            settings.frameRate,
            settings.quality,
            settings.antialiasing,
            settings.jittering};
}

// The reverse of framesFromSettings. It leaves codec, container and image formats alone, so
// legacySettings sets those itself.
void applyFrames(const RenderFrameSettingsV2& frames, RenderSceneOutputSettings& settings) {
    settings.width = frames.size.widthPixels;
    settings.height = frames.size.heightPixels;
    settings.frameRate = frames.frameRateFPS;
    settings.quality = frames.quality;
    settings.antialiasing = frames.antialiasing;
    settings.jittering = frames.jittering;
}

}  // namespace

RenderOutputDefinitionV2 RenderOutputDefinitionV2::fromLegacy(
    RenderOutputKind kind, std::optional<double> stillTime,
    const RenderSceneOutputSettings& settings) {
    if (isStillImage(kind)) {
        // A still needs a moment on the timeline, while the other kinds must not have one; either
        // mismatch is an invalid definition.
        if (!stillTime) {
            throw RenderOutputFailures::invalidDefinition();
        }
        std::optional<RenderStillImageFormat> format = settings.stillImageFormat;
        // The png kind fixes the format, whatever the settings say. The general image kind has to
        // name one, or the definition is refused.
        if (kind == RenderOutputKind::png) {
            format = RenderStillImageFormat::png;
        }
        if (!format) {
            throw RenderOutputFailures::invalidDefinition();
        }
        // Frame rate, jittering and the movie fields are dropped here, since a single picture has
        // no use for them. legacySettings later supplies fixed values in their place.
        return {RenderStillImageDefinitionV2{{settings.width, settings.height},
                                             *stillTime,
                                             *format,
                                             settings.quality,
                                             settings.antialiasing}};
    }
    if (stillTime) {
        throw RenderOutputFailures::invalidDefinition();
    }
    const RenderFrameSettingsV2 frames = framesFromSettings(settings);
    switch (kind) {
        case RenderOutputKind::movie:
            return {RenderMovieDefinitionV2{frames, settings.movieCodec, settings.movieContainer}};
        case RenderOutputKind::imageSequence:
            return {RenderImageSequenceDefinitionV2{frames, settings.imageSequenceFormat}};
        // Still kinds have returned already, so what is left for this branch is web output.
        default:
            return {RenderWebDefinitionV2{frames}};
    }
}

// The numbers are positions in the payload's variant, so reordering its alternatives would
// silently change the kinds. The png kind is never returned: a definition made from it comes back
// as image, with PNG kept in the still format.
RenderOutputKind RenderOutputDefinitionV2::legacyKind() const {
    switch (payload.index()) {
        case 0:
            return RenderOutputKind::image;
        case 1:
            return RenderOutputKind::movie;
        case 2:
            return RenderOutputKind::imageSequence;
        default:
            return RenderOutputKind::web;
    }
}

RenderSceneOutputSettings RenderOutputDefinitionV2::legacySettings() const {
    RenderSceneOutputSettings settings;
    // Sets the fields a payload may lack to fixed values, so the result depends on the definition
    // alone. An image sequence, for instance, comes out with H.264 and MOV even if the settings it
    // was made from said otherwise.
    settings.movieCodec = RenderMovieCodec::h264;
    settings.movieContainer = RenderMovieContainer::mov;
    settings.imageSequenceFormat = RenderImageSequenceFormat::png;
    settings.stillImageFormat.reset();
    if (const auto* still = stillImage()) {
        settings.width = still->size.widthPixels;
        settings.height = still->size.heightPixels;
        // A still has no frame rate of its own; 1.0 and no jittering stand in for the fields it
        // lacks.
        settings.frameRate = 1.0;
        settings.quality = still->quality;
        settings.stillImageFormat = still->format;
        settings.antialiasing = still->antialiasing;
        settings.jittering = false;
    } else if (const auto* movie = std::get_if<RenderMovieDefinitionV2>(&payload)) {
        applyFrames(movie->frames, settings);
        settings.movieCodec = movie->codec;
        settings.movieContainer = movie->container;
    } else if (const auto* sequence = std::get_if<RenderImageSequenceDefinitionV2>(&payload)) {
        applyFrames(sequence->frames, settings);
        settings.imageSequenceFormat = sequence->format;
    } else {
        // std::get throws if the payload is none of the four kinds, so a new alternative needs its
        // own branch before this one.
        applyFrames(std::get<RenderWebDefinitionV2>(payload).frames, settings);
    }
    return settings;
}

// Checks the definition against a particular document, since the rules depend on its duration and
// on whether its background needs an alpha channel. The same definition can therefore pass for one
// document and fail for another.
void RenderOutputDefinitionV2::validate(const scene::SceneDocument& document) const {
    const RenderSceneOutputSettings settings = legacySettings();
    const bool transparent =
        scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(document);
    const double duration = document.canvas.duration;
    // Runs before the time check, so a problem in the general settings is reported first.
    settings.validate(legacyKind(), duration, transparent);
    if (const auto* still = stillImage()) {
        // Both ends count as inside: with a 5-second canvas, 0 and 5.0 are accepted and 5.01 is
        // not. The finite test catches NaN, which would pass both comparisons.
        if (!std::isfinite(still->timeSeconds) || still->timeSeconds < 0 ||
            still->timeSeconds > duration) {
            throw RenderOutputFailures::invalidDefinition();
        }
    }
}

// "kind" selects which sibling object is read; objects belonging to other kinds are ignored. A
// "movie" record, for example, isn't affected by a stray "web" entry.
RenderOutputDefinitionV2 RenderOutputDefinitionV2::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const std::string kind = reader.string("kind");
    if (kind == "still_image") {
        const JSONRecordReader still = reader.object("stillImage");
        return {RenderStillImageDefinitionV2{
            decodeSize(still.object("size")), still.number("timeSeconds"),
            scene::decodeJSONEnum(still, "format", &renderStillImageFormatFromString),
            still.number("quality"), still.boolean("antialiasing")}};
    }
    if (kind == "movie") {
        const JSONRecordReader movie = reader.object("movie");
        return {RenderMovieDefinitionV2{
            decodeFrames(movie.object("frames")),
            scene::decodeJSONEnum(movie, "codec", &renderMovieCodecFromString),
            scene::decodeJSONEnum(movie, "container", &renderMovieContainerFromString)}};
    }
    if (kind == "image_sequence") {
        const JSONRecordReader sequence = reader.object("imageSequence");
        return {RenderImageSequenceDefinitionV2{
            decodeFrames(sequence.object("frames")),
            scene::decodeJSONEnum(sequence, "format", &renderImageSequenceFormatFromString)}};
    }
    if (kind == "web") {
        return {RenderWebDefinitionV2{decodeFrames(reader.object("web").object("frames"))}};
    }
    // Reached for an unknown kind, which includes the camel-case spellings: "stillImage" is the
    // key of the payload object, while its kind is "still_image".
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("kind"),
                              "Unsupported render output definition kind.");
}

// Writes "kind" and the one matching object, in the shape fromJSON reads. A key changed here has
// to change there as well, or stored definitions stop loading.
JSONValue RenderOutputDefinitionV2::toJSON() const {
    if (const auto* still = stillImage()) {
        return JSONObject{{"kind", "still_image"},
                          {"stillImage", JSONObject{{"size", encodeSize(still->size)},
                                                    {"timeSeconds", still->timeSeconds},
                                                    {"format", toString(still->format)},
                                                    {"quality", still->quality},
                                                    {"antialiasing", still->antialiasing}}}};
    }
    if (const auto* movie = std::get_if<RenderMovieDefinitionV2>(&payload)) {
        return JSONObject{{"kind", "movie"},
                          {"movie", JSONObject{{"frames", encodeFrames(movie->frames)},
                                               {"codec", toString(movie->codec)},
                                               {"container", toString(movie->container)}}}};
    }
    if (const auto* sequence = std::get_if<RenderImageSequenceDefinitionV2>(&payload)) {
        return JSONObject{{"kind", "image_sequence"},
                          {"imageSequence", JSONObject{{"frames", encodeFrames(sequence->frames)},
                                                       {"format", toString(sequence->format)}}}};
    }
    return JSONObject{
        {"kind", "web"},
        {"web",
         JSONObject{{"frames", encodeFrames(std::get<RenderWebDefinitionV2>(payload).frames)}}}};
}

}  // namespace mirel::render

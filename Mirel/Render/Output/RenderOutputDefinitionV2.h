#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::render {

struct RenderPixelSize {
    std::int64_t widthPixels = 0;
    std::int64_t heightPixels = 0;
    friend bool operator==(const RenderPixelSize&, const RenderPixelSize&) = default;
};

// What every animated output shares.
struct RenderFrameSettingsV2 {
    RenderPixelSize size;
    double frameRateFPS = 30;
    double quality = 0.8;
    bool antialiasing = true;
    bool jittering = false;
    friend bool operator==(const RenderFrameSettingsV2&, const RenderFrameSettingsV2&) = default;
};

struct RenderStillImageDefinitionV2 {
    RenderPixelSize size;
    double timeSeconds = 0;
    RenderStillImageFormat format = RenderStillImageFormat::png;
    double quality = 0.8;
    bool antialiasing = true;
    friend bool operator==(const RenderStillImageDefinitionV2&,
                           const RenderStillImageDefinitionV2&) = default;
};

struct RenderMovieDefinitionV2 {
    RenderFrameSettingsV2 frames;
    RenderMovieCodec codec = RenderMovieCodec::h264;
    RenderMovieContainer container = RenderMovieContainer::mp4;
    friend bool operator==(const RenderMovieDefinitionV2&,
                           const RenderMovieDefinitionV2&) = default;
};

struct RenderImageSequenceDefinitionV2 {
    RenderFrameSettingsV2 frames;
    RenderImageSequenceFormat format = RenderImageSequenceFormat::png;
    friend bool operator==(const RenderImageSequenceDefinitionV2&,
                           const RenderImageSequenceDefinitionV2&) = default;
};

struct RenderWebDefinitionV2 {
    RenderFrameSettingsV2 frames;
    friend bool operator==(const RenderWebDefinitionV2&, const RenderWebDefinitionV2&) = default;
};

// What one render job produces: exactly one of a still, a movie, an image sequence or a web
// animation. In JSON: "kind" in snake case plus one payload key in lower camel case.
struct RenderOutputDefinitionV2 {
    using Payload = std::variant<RenderStillImageDefinitionV2, RenderMovieDefinitionV2,
                                 RenderImageSequenceDefinitionV2, RenderWebDefinitionV2>;
    Payload payload;

    // Builds from the export panel's flat form: still kinds need a still time (and `image` a
    // still format), animated kinds must have none. Throws the invalid-definition failure.
    static RenderOutputDefinitionV2 fromLegacy(RenderOutputKind kind,
                                               std::optional<double> stillTime,
                                               const RenderSceneOutputSettings& settings);

    // The flat kind of the case: a still is `image`.
    RenderOutputKind legacyKind() const;
    // The definition flattened, with fixed values for the fields its case lacks.
    RenderSceneOutputSettings legacySettings() const;
    // Checks the flat settings against the document's duration and transparency, and a still's
    // time against the duration. Throws ProjectOperationFailure.
    void validate(const scene::SceneDocument& document) const;

    const RenderStillImageDefinitionV2* stillImage() const {
        return std::get_if<RenderStillImageDefinitionV2>(&payload);
    }

    friend bool operator==(const RenderOutputDefinitionV2&,
                           const RenderOutputDefinitionV2&) = default;
    // Throws JSONDecodingFailure.
    static RenderOutputDefinitionV2 fromJSON(const scene::JSONValue& value,
                                             const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::render

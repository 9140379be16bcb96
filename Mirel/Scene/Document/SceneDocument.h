#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Document/SceneSharedList.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The root record of a project, the content of "project.json". Only the envelope (schema version,
// identity, revision, metadata, canvas) is typed; every scene section is a JSON tree read and
// written through the typed projections of the area that owns it. Every record here keeps the keys
// it does not know in `extensionFields` and writes them back, so a document from a newer version
// survives being opened and saved.
struct SceneDocument {
    struct SchemaVersion {
        std::int64_t major = 1;
        std::int64_t minor = 1;
        JSONObject extensionFields;

        // Major 1, minor 1.
        static const SchemaVersion& current();
        static std::span<const std::string_view> knownKeys();

        // Major exactly 1 and minor from 0 to the current minor.
        bool isSupported() const;

        friend bool operator==(const SchemaVersion&, const SchemaVersion&) = default;
        static SchemaVersion fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct Metadata {
        std::string name;
        std::chrono::system_clock::time_point createdAt;
        std::chrono::system_clock::time_point updatedAt;
        std::vector<std::string> tags;
        JSONObject extensionFields;

        static std::span<const std::string_view> knownKeys();

        friend bool operator==(const Metadata&, const Metadata&) = default;
        // Timestamps are ISO 8601 UTC text with whole seconds; any other text is data corrupted.
        static Metadata fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct Canvas {
        std::int64_t width = 1600;
        std::int64_t height = 900;
        double frameRate = 30;
        double duration = 6;
        std::string colorSpace = "Display P3";
        JSONObject extensionFields;

        // 1600 x 900, 30 fps, 6 s, "Display P3": the canvas of a new project.
        static const Canvas& workspaceDefault();
        // 1600 x 1200, 30 fps, 6 s, "Display P3": what older versions gave new blank projects.
        static const Canvas& legacyWorkspaceDefault();
        static std::span<const std::string_view> knownKeys();

        friend bool operator==(const Canvas&, const Canvas&) = default;
        static Canvas fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    // The list sections share their storage between copies of a document (see SceneSharedList):
    // copying a document, and comparing two that share a section, costs a few reference counts.
    SchemaVersion schemaVersion;
    std::string projectID;
    std::int64_t revision = 0;
    Metadata metadata;
    Canvas canvas;
    std::optional<JSONValue> output;
    SceneSharedList<JSONValue> assets;
    SceneSharedList<JSONValue> devices;
    SceneSharedList<JSONValue> sceneProps;
    SceneSharedList<JSONValue> cameras;
    std::optional<std::string> activeCameraID;
    SceneSharedList<JSONValue> lights;
    JSONValue environment = defaultEnvironment();
    SceneSharedList<JSONValue> textLayers;
    SceneSharedList<JSONValue> audioTracks;
    SceneSharedList<JSONValue> animationTracks;
    SceneSharedList<SceneAnimationClipRecord> animationClips;
    JSONValue renderEffects = defaultRenderEffects();
    SceneSharedList<JSONValue> exportPresets;
    JSONObject extensionFields;

    // The 19 top-level keys of the typed fields.
    static std::span<const std::string_view> knownKeys();
    // The environment tree of a document that stores none.
    static const JSONValue& defaultEnvironment();
    // The render-effects tree of a document that stores none.
    static const JSONValue& defaultRenderEffects();

    friend bool operator==(const SceneDocument&, const SceneDocument&) = default;

    // Reads a document tree: checks JSON types and the schema version ("Unsupported SceneDocument
    // schema." on "schemaVersion"), fills absent sections with their defaults and brings an older
    // device collection up to date. Throws JSONDecodingFailure; content is not validated here.
    static SceneDocument fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    // Writes the document tree: extension fields without known keys, then the typed fields.
    // Throws JSONEncodingFailure when a number cannot be written.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The asset records that undo history still needs, of both kinds.
struct ProjectHistoryAssetRecords {
    std::vector<SceneBackgroundAssetRecord> background;
    std::vector<SceneAudioAssetRecord> audio;

    static const ProjectHistoryAssetRecords& empty();

    friend bool operator==(const ProjectHistoryAssetRecords&,
                           const ProjectHistoryAssetRecords&) = default;

    // "background" and "audio", both required, each record in its coding form.
    static ProjectHistoryAssetRecords fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// One history asset retention lease of a project: which asset records undo history still holds.
// Version 2 carries both kinds; version 1 (read only) carried background records alone.
struct ProjectHistoryAssetManifest {
    static constexpr std::int64_t kCurrentVersion = 2;

    std::int64_t version = kCurrentVersion;
    std::string projectID;
    ProjectHistoryAssetRecords records;

    friend bool operator==(const ProjectHistoryAssetManifest&,
                           const ProjectHistoryAssetManifest&) = default;

    // Keys "version", "projectID", "records". A version other than 1 or 2 is data corrupted at
    // "version" ("Unsupported History asset manifest."). The manifest keeps the version it was
    // read with.
    static ProjectHistoryAssetManifest fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    // Writes "records" in the form its version reads back. Throws JSONEncodingFailure for an
    // unsupported version, or for version 1 with audio records, which that form cannot hold.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

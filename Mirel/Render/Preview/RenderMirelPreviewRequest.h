#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::render {

// A request for preview stills of a saved project revision: one to eight timeline times at one
// pixel size. The request identifier names the request's cache folder.
struct RenderMirelPreviewRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    std::vector<double> timesSeconds;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const RenderMirelPreviewRequest&,
                           const RenderMirelPreviewRequest&) = default;
    // Keys equal the field names. Throws JSONDecodingFailure.
    static RenderMirelPreviewRequest fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// One still of a preview: its time, the file URL of its PNG inside the request folder, its size
// and "image/png".
struct MirelPreviewFrame {
    double timeSeconds = 0;
    std::string outputURI;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string mimeType = "image/png";

    friend bool operator==(const MirelPreviewFrame&, const MirelPreviewFrame&) = default;
    // "outputURI", or for older receipts "fileURL", must be present. Throws JSONDecodingFailure.
    static MirelPreviewFrame fromJSON(const scene::JSONValue& value);
    // Writes "outputURI" only.
    scene::JSONValue toJSON() const;
};

// The stills of one request, one per requested time in request order, and the revision shown.
struct RenderMirelPreviewResult {
    std::string projectID;
    std::int64_t revision = 0;
    std::string requestID;
    std::vector<MirelPreviewFrame> frames;

    friend bool operator==(const RenderMirelPreviewResult&,
                           const RenderMirelPreviewResult&) = default;
    static RenderMirelPreviewResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::render

#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Pure functions that carry stored clip JSON through a rewrite of the clip.
namespace SceneAnimationClipJSONBridge {
// The keys a clip record (or one of its nested objects) defines. A key listed here belongs to
// the record: the authored JSON decides its value, and its absence removes it. `children`
// gives the schema of nested objects under known keys; a nested object without a schema is
// merged keeping every preserved member.
struct MergeSchema {
    std::vector<std::string_view> knownKeys;
    std::vector<std::pair<std::string_view, const MergeSchema*>> children;

    bool knows(std::string_view key) const;
    const MergeSchema* child(std::string_view key) const;
};

// Merges a rewritten clip's JSON (`authored`) over the stored one (`preserved`). When either is
// not an object the result is `authored`. Otherwise members only in `preserved` survive unless
// `schema` knows their key (an optional the rewrite no longer carries is cleared); members of
// both are merged recursively with the child schema; arrays and scalars come from `authored`.
JSONValue merging(const JSONValue& preserved, const JSONValue& authored,
                  const MergeSchema* schema = nullptr);

// Whether `merging` would give a tree with exactly the content of `authored`: no member of
// `preserved` survives beside it at any depth.
bool isMergeAuthoredOnly(const JSONValue& preserved, const JSONValue& authored,
                         const MergeSchema* schema = nullptr);

// The numeric "motionPayload"."schemaVersion" of a stored entry, when there is one.
std::optional<double> motionSchemaVersion(const JSONValue& value);

// The schemas of the four clip kinds and of the timing curve they share.
const MergeSchema& motionTimingSchema();
const MergeSchema& cameraClipSchema();
const MergeSchema& deviceTransformClipSchema();
const MergeSchema& deviceScreenScrollClipSchema();
const MergeSchema& deviceArticulationClipSchema();

}  // namespace SceneAnimationClipJSONBridge

}  // namespace mirel::scene

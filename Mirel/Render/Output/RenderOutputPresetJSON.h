#pragma once

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::render {

enum class RenderOutputKind;

struct WorkspaceRenderSize;
struct RenderOutputPresetAspectRatio;
struct RenderOutputPresetResolvedSize;
struct RenderOutputPresetSummary;
struct RenderOutputPresetGroup;
struct RenderOutputResolutionSummary;
struct RenderOutputResolutionGroup;
struct ListRenderOutputPresetsResult;
struct RenderDeliveryPresetSummary;
struct RenderDeliveryTargetSummary;
struct RenderDeliveryClaritySummary;
struct ListRenderDeliveryTargetsResult;
struct ResolveRenderDeliveryPresetResult;

// The flat output kind is a bare JSON string: its own name when written; when read, "mov" is
// also taken as a movie.
scene::JSONValue toJSON(RenderOutputKind kind);

// The JSON forms of the size-preset and delivery-target records: one object per record, keyed by
// its field names, identifiers written as their raw values, optional fields only when present.
scene::JSONValue toJSON(const WorkspaceRenderSize& size);
scene::JSONValue toJSON(const RenderOutputPresetAspectRatio& ratio);
scene::JSONValue toJSON(const RenderOutputPresetResolvedSize& size);
scene::JSONValue toJSON(const RenderOutputPresetSummary& summary);
scene::JSONValue toJSON(const RenderOutputPresetGroup& group);
scene::JSONValue toJSON(const RenderOutputResolutionSummary& summary);
scene::JSONValue toJSON(const RenderOutputResolutionGroup& group);
scene::JSONValue toJSON(const ListRenderOutputPresetsResult& result);
scene::JSONValue toJSON(const RenderDeliveryPresetSummary& summary);
scene::JSONValue toJSON(const RenderDeliveryTargetSummary& summary);
scene::JSONValue toJSON(const RenderDeliveryClaritySummary& summary);
scene::JSONValue toJSON(const ListRenderDeliveryTargetsResult& result);
scene::JSONValue toJSON(const ResolveRenderDeliveryPresetResult& result);

// Reads one of the records above (or the flat output kind) back from its JSON form, e.g.
// `fromJSON<ResolveRenderDeliveryPresetResult>(value)`. Every field but the optional ones is
// required; an optional field that is missing or null is absent; unknown keys are ignored.
// Throws JSONDecodingFailure: a missing key, a null or a value of the wrong type as such, an
// identifier outside its list as corrupted data (an unknown output kind with the description
// "Unsupported render output kind.").
template <typename Record>
Record fromJSON(const scene::JSONValue& value, const scene::JSONCodingPath& path = {});

template <>
RenderOutputKind fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
WorkspaceRenderSize fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderOutputPresetAspectRatio fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderOutputPresetResolvedSize fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderOutputPresetSummary fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderOutputPresetGroup fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderOutputResolutionSummary fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderOutputResolutionGroup fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
ListRenderOutputPresetsResult fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderDeliveryPresetSummary fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderDeliveryTargetSummary fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
RenderDeliveryClaritySummary fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
ListRenderDeliveryTargetsResult fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);
template <>
ResolveRenderDeliveryPresetResult fromJSON(const scene::JSONValue&, const scene::JSONCodingPath&);

}  // namespace mirel::render

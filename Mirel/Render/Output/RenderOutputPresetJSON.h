#pragma once

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::render {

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

}  // namespace mirel::render

#pragma once

namespace mirel::canvas {

// Scene units per document length unit, used by the live canvas and offline rendering alike. It
// multiplies device and camera positions and the focus distance, never scales, clipping planes,
// angles or the label group position.
inline constexpr float kCanvasDocumentUnitScale = 10;

}  // namespace mirel::canvas

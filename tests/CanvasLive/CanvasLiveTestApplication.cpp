#include "TestSupport/OffscreenWidgetsApplication.h"

namespace {

// The canvas views, video playback and the status objects' event loop share one widget
// application (offscreen).
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new mirel::testing::OffscreenWidgetsApplication("CanvasLiveTests"));

}  // namespace

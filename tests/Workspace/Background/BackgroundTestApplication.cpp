#include "TestSupport/OffscreenWidgetsApplication.h"

namespace {

// The background and environment views need a widget application (offscreen); the model tests
// share it. It exists before any fixture is built.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new mirel::testing::OffscreenWidgetsApplication("WorkspaceBackgroundTests"));

}  // namespace

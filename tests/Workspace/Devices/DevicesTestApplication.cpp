#include "TestSupport/OffscreenWidgetsApplication.h"

namespace {

// The device views need a widget application (offscreen); the model tests share it.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new mirel::testing::OffscreenWidgetsApplication("WorkspaceDevicesTests"));

}  // namespace

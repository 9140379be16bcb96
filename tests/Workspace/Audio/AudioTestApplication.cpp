#include "TestSupport/OffscreenWidgetsApplication.h"

namespace {

// The audio section needs a widget application (offscreen); the model tests
// share it. It exists before any fixture is built.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new mirel::testing::OffscreenWidgetsApplication("WorkspaceAudioTests"));

}  // namespace

#include "TestSupport/OffscreenWidgetsApplication.h"

namespace {

// Widgets and models need the application before any fixture is built: offscreen platform.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new mirel::testing::OffscreenWidgetsApplication("SupportChatTests"));

}  // namespace

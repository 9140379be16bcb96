#include <QByteArray>

#include "TestSupport/OffscreenWidgetsApplication.h"

namespace {

// The web engine refuses to start as root with its sandbox on (test containers run as root).
[[maybe_unused]] const bool kSandboxSetting = [] {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    return true;
}();

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new mirel::testing::OffscreenWidgetsApplication("WebViewsTests"));

}  // namespace

#include <gtest/gtest.h>

#include <QApplication>

namespace {

// Widgets and models need the application before any fixture is built: offscreen platform.
class SupportChatEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance() != nullptr) {
            return;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "SupportChatTests";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SupportChatEnvironment);

}  // namespace

#include <gtest/gtest.h>

#include <QApplication>

namespace {

// Fixtures hold models and widgets as members, built before their SetUp: the application comes
// first. Views draw off screen.
class TimelineTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance() != nullptr)
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "TimelineTests";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TimelineTestEnvironment);

}  // namespace

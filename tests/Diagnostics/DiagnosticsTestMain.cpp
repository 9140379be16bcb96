#include <gtest/gtest.h>
#include <QCoreApplication>

// The upload task hands its passes back to the main thread's event loop, so the tests run inside a
// Qt application.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

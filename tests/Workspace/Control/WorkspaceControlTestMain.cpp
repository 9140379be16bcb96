#include <gtest/gtest.h>
#include <QCoreApplication>

// The control centre polls and answers on the main thread's event loop, so the tests run inside
// a Qt application.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <string_view>

#include "Workspace/Sync/OutsideWriterProcess.h"

// The synchronisation hands work to the main thread's event loop, so the tests run inside a Qt
// application; the same executable also serves as the outside writer process.
int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == mirel::workspace::testing::kOutsideWriterFlag) {
        return mirel::workspace::testing::runOutsideWriter(argc, argv);
    }
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

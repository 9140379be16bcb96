// The yardstick of the window-thread turn benchmarks: the smallest Qt Widgets window that takes
// typing, its main thread's turns recorded in the performance trace as the application's are,
// every one of them however short (its turns are far below the application's 4 ms floor).
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

#include "Mirel/App/Launch/MainThreadTurnTrace.h"

int main(int argc, char* argv[]) {
    mirel::app::watchMainThreadTurns(std::chrono::steady_clock::duration::zero());
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Anchor"));
    window.setCentralWidget(new QLineEdit(&window));
    window.resize(640, 400);
    window.show();
    return application.exec();
}

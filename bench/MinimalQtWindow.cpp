// The yardstick of the launch benchmark: the smallest Qt Widgets program that shows a window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    auto* body = new QWidget(&window);
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), body));
    window.setCentralWidget(body);
    window.resize(640, 400);
    window.show();
    return application.exec();
}

// The yardstick of the launch benchmark: the smallest Qt Widgets program that shows a window, and
// on Ctrl+O a file dialog of Qt's own (as the application's project panel is).
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QShortcut>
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
    QObject::connect(new QShortcut(QKeySequence::Open, &window), &QShortcut::activated, &window,
                     [&window] {
                         auto* dialog = new QFileDialog(&window, QStringLiteral("Open"));
                         dialog->setOption(QFileDialog::DontUseNativeDialog, true);
                         dialog->setFileMode(QFileDialog::Directory);
                         dialog->show();
                     });
    window.show();
    return application.exec();
}

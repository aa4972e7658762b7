// The yardstick of the start-up benchmark: a bare Qt Widgets window, shown and reported the same way
// the program reports its main window. With --label it shows one line of text, so that the cost of
// the first text on screen (the font set-up) can be told apart.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 700);
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (QCoreApplication::arguments().contains(QStringLiteral("--label")))
        (new QLabel(QStringLiteral("K7 Link"), &window))->move(20, 20);
    window.show();
    if (qEnvironmentVariableIsSet("K7_STARTUP_PROBE"))
        QTimer::singleShot(0, &window, [] {
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    return app.exec();
}

// The yardstick of the start-up benchmark: a bare Qt Widgets window, shown and reported the same way
// the program reports its main window, once it is first drawn. With --label it shows one line of
// text, so that the cost of the first text on screen (the font set-up) can be told apart.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
// Reports once the window has been drawn for the first time, as the program does.
class FirstPaintProbe final : public QObject {
public:
    explicit FirstPaintProbe(QWidget *window) : window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, window_, [] {
                std::printf("shown\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QWidget *window_;
    bool reported_ = false;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 700);
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (QCoreApplication::arguments().contains(QStringLiteral("--label")))
        (new QLabel(QStringLiteral("K7 Link"), &window))->move(20, 20);
    FirstPaintProbe probe(&window);
    if (qEnvironmentVariableIsSet("K7_STARTUP_PROBE"))
        window.installEventFilter(&probe);
    window.show();
    return app.exec();
}

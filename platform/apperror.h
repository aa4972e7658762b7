#pragma once
// Exceptions that reach the message loop end the program through one handler, which the windows
// install. The application class routes every event through it.
#include <QApplication>
#include <QString>
#include <functional>

using AppExceptionHandler = std::function<void(const QString &message)>;
// Replaces the handler in force; an empty one restores the default (a fatal error with the message).
void SetAppExceptionHandler(AppExceptionHandler handler);
// Hands an exception's message to the handler in force.
void HandleAppException(const QString &message);
// Runs `deliver`; an exception it throws goes to the handler and gives false. A fatal stop of the
// test seam passes through.
bool DeliverGuarded(const std::function<bool()> &deliver);

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The one main of every test executable: a private HOME and settings file, offscreen Qt,
// the C locale, and the fatal seam turned into an exception the tests can catch.
#include "platform/fatal.h"
#include "platform/settings.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
QtMessageHandler g_previousHandler = nullptr;

// Qt finds a key that two controls of one window answer only when it is pressed, and then does
// nothing but warn: such a warning fails the test that pressed it. So does a register service
// used outside the scheduler.
void FailOnAmbiguousShortcut(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.contains(QLatin1String("Ambiguous shortcut")))
        ADD_FAILURE() << message.toStdString();
    // Every use of the line goes through its scheduler.
    if (message.contains(QLatin1String("off the scheduler's road")))
        ADD_FAILURE() << message.toStdString();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

int main(int argc, char **argv) {
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    const QString runtime = home.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("LC_ALL", "C", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");
    SettingsStore::SetFile(home.path() + QStringLiteral("/settings.ini"));
    SetFatalHandler([](const QString &) {});
    g_previousHandler = qInstallMessageHandler(FailOnAmbiguousShortcut);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Starts the whole program for a benchmark. Setup flags and the link's settings are written and
 * flushed into the settings store, and the program and user folders are made under the temporary
 * directory, all before the modules are initialised and the main window starts. BenchUser stands
 * in for the user. It counts and records every prompt, answers message boxes with OK or Yes, and
 * confirms the serial setup and the connected-window dialogs by clicking their buttons directly.
 */
#include "tools/bench/benchprogram.h"

#include "link/serialsetup.h"
#include "model/vardrive.h"
#include "platform/settings.h"
#include "shell/connected.h"
#include "shell/menu2.h"
#include "shell/program.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <utility>

ProgramWindows StartBenchProgram(const QTemporaryDir &dir, const QString &device) {
    SettingsStore setup(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    // Every listed flag is stored as "0".
    for (const char *flag : {"K71PZRQ", "L1", "L3", "L4", "L5", "L6", "L7", "L12", "L13", "L26", "L50"})
        setup.WriteString(QStringLiteral("PRG"), QLatin1String(flag), QStringLiteral("0"));
    setup.Flush();
    SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
    const std::pair<const char *, QString> values[] = {{"DEVICE1", device},
                                                       {"PORT", QStringLiteral("0")},
                                                       {"ADDRESS", QStringLiteral("1")},
                                                       {"TYPE", QStringLiteral("0")},
                                                       {"BAUDRATE", QStringLiteral("3")},
                                                       {"RESPONSE_DELAY", QStringLiteral("10")},
                                                       {"ECHOBACK", QStringLiteral("0")}};
    for (const auto &[item, value] : values)
        link.WriteString(QStringLiteral("SETUP"), QLatin1String(item), value);
    link.Flush();
    ProgramDir = dir.filePath(QStringLiteral("program"));
    UserDataDir = dir.filePath(QStringLiteral("user"));
    QDir().mkpath(ProgramDir);
    QDir().mkpath(UserDataDir);

    InitProgramModules();
    ProgramWindows main = StartProgram({});
    main->show();
    // The start-up's one-off timers (the welcome, the update check) are not what is measured.
    main->Timer1.stop();
    // Stopped after show, so neither one-off timer fires during the measured work.
    main->CheckUpdateStartTimer.stop();
    return main;
}

MsgResult BenchUser::Show(MsgKind, const QString &text, MsgButtons buttons) {
    ++prompts;
    seen << text;
    // A box offering only OK gets OK. Any other set of buttons gets Yes.
    return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Yes;
}

int BenchUser::RunDialog(QDialog &dialog, const QString &name, const QString &) {
    ++prompts;
    seen << name;
    if (name == QLatin1String("Serialsetup")) {
        auto &s = static_cast<TSerialsetup &>(dialog);
        // The dialog is never shown, so its FormShow step is run by hand before OK is clicked.
        s.FormShow();
        s.OkBtn->click();
        return QDialog::Accepted;
    }
    if (name == QLatin1String("ConnectedWindow"))
        static_cast<TConnectedWindow &>(dialog).YES->click();
    return 0;
}

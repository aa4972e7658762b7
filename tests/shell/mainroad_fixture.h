#pragma once
// The whole program as it runs: every window created at start-up, the main window shown offscreen,
// and a simulated drive behind the first COM entry. The start-up timers are stopped, so that each
// case drives the main window's commands itself.
#include "link/ctrlsel.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/transfer.h"
#include "model/filedrive.h"
#include "params/overview.h"
#include "platform/memoview.h"
#include "shell/connected.h"
#include "shell/drivecmds.h"
#include "shell/infomemo.h"
#include "shell/menu2.h"
#include "shell/program.h"
#include "shell/userinfo.h"
#include "tests/shell/shell_fixture.h"
#include "tools/drivesim/drivesim.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>
#include <vector>

class MainRoadTest : public ShellTest {
protected:
    // The drive the simulator plays.
    virtual int SimDriveType() const { return 1205; }
    virtual int SimFirmware() const { return 129; }

    // The stations on the line: one drive at address 1 unless a case puts others there.
    virtual void AddStations() { sim.AddStation(1, SimDriveType(), SimFirmware()); }

    void SetUp() override {
        ShellTest::SetUp();
        AddStations();
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
        for (const char *flag : {"K71PZRQ", "L1", "L3", "L4", "L5", "L6", "L7", "L12", "L13", "L26", "L50"})
            SetSetting(QStringLiteral("PRG"), QLatin1String(flag), QStringLiteral("0"));
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        const struct {
            const char *item;
            QString value;
        } values[] = {{"DEVICE1", sim.DevicePath()},
                      {"PORT", "0"},
                      {"ADDRESS", "1"},
                      {"TYPE", "0"},
                      {"BAUDRATE", "3"},
                      {"RESPONSE_DELAY", "10"},
                      {"ECHOBACK", "0"}};
        for (const auto &v : values)
            link.WriteString(QStringLiteral("SETUP"), QLatin1String(v.item), v.value);
        link.Flush();
        Configure();
        InitProgramModules();
        ProgramDir = dir.filePath(QStringLiteral("program"));
        main = StartProgram({});
        main->show();
        main->Timer1.stop();
        main->CheckUpdateStartTimer.stop();
    }
    void TearDown() override {
        if (main)
            main->ProgramEnded = true;
        main.reset();
        sim.Stop();
        ShellTest::TearDown();
    }
    // Settings a case wants before the program starts.
    virtual void Configure() {}

    // ---- Answers to the program's windows
    // The Communications Setup accepted with the settings it shows.
    static void AcceptSerialSetup(ScriptedMessages &msgs) {
        msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Accepted, [](QDialog &d) {
            auto &s = static_cast<TSerialsetup &>(d);
            s.FormShow();
            s.OkBtn->click();
        });
    }
    static void AnswerConnected(ScriptedMessages &msgs, bool yes) {
        msgs.ExpectDialog(QStringLiteral("ConnectedWindow"), 0, [yes](QDialog &d) {
            auto &w = static_cast<TConnectedWindow &>(d);
            (yes ? w.YES : w.NO)->click();
        });
    }
    // The Drive Selection left with Cancel.
    static void CancelDriveSelection(ScriptedMessages &msgs) {
        msgs.ExpectDialog(QStringLiteral("CTRLMETH"), QDialog::Rejected, [](QDialog &d) {
            auto &w = static_cast<TCTRLMETH &>(d);
            w.FormShow();
            w.Cancel->click();
        });
    }
    static void NoProjectInformation(ScriptedMessages &msgs) {
        msgs.Expect(MsgKind::Confirmation,
                    QStringLiteral("Would you like to change or view the project information before saving "
                                   "this file?"),
                    MsgResult::No);
    }
    // Online through the main window's button, the drive taken over.
    void GoOnline() {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        AnswerConnected(msgs, true);
        main->OLN->trigger();
        ASSERT_TRUE(msgs.AllShown());
        ASSERT_TRUE(CommOnline);
    }
    // The port opened as the Communications Setup does, without the questions that follow.
    void OpenPort() { ASSERT_TRUE(main->Line().Port().OpenLinkPort(sim.DevicePath())); }

    // ---- Program memory and the drive
    static int Row(char group, int number) {
        for (int i = 1; i <= ParamCount; ++i)
            if (ParamList[i]->Group == group && ParamList[i]->Number == number)
                return i;
        throw std::runtime_error("no such parameter");
    }
    static ParamRec &Param(char group, int number) { return *ParamList[Row(group, number)]; }
    // Number parameters that every transfer takes part in.
    static std::vector<int> NumberRows() {
        std::vector<int> rows;
        for (int i = 1; i <= ParamCount; ++i) {
            const ParamRec &r = *ParamList[i];
            if (r.EditType != 1 && r.Max > r.Min + 2 && r.Scale >= 1 && !r.SizeDependent &&
                TransferAvailable(r, 0))
                rows.push_back(i);
        }
        return rows;
    }
    // A value inside the record's range that is not its default.
    static float OtherValue(const ParamRec &r) {
        const float v = r.Min + 1;
        return v == r.ActiveDefault ? r.Min + 2 : v;
    }
    Word DriveWord(const ParamRec &r) const { return sim.Register(1, r.Tag + MasterBaseAddress); }
    // Records whose program-memory word differs from the drive's register.
    QStringList MemoryDiffersFromDrive() const {
        QStringList codes;
        for (int i = 1; i <= ParamCount; ++i)
            if (TransferAvailable(*ParamList[i], 0) && EncodeParameterValue(i, 0) != DriveWord(*ParamList[i]))
                codes << TransferCode(*ParamList[i]);
        return codes;
    }
    int WritesSent() const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += r.frame.size() == 8 && r.frame[1] == char(6) ? 1 : 0;
        return n;
    }
    QStringList EventLog() const {
        QStringList texts;
        for (const QString &line : main->EventLogLines())
            texts << line.mid(line.indexOf(QStringLiteral(" > ")) + 3);
        return texts;
    }
    static QStringList OverviewLines() { return OverviewWindow()->ViewTable2->Lines(); }
    static int LinesWith(const QStringList &lines, const QString &part) {
        int n = 0;
        for (const QString &l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    drivesim::DriveSim sim;
    ProgramWindows main;
};

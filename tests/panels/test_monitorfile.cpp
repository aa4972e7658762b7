// The monitor setup file: the bytes it is written with, Save setup's names and replace rules, a
// failed save, and Open setup's reading of good and bad files with nothing applied on an error.
#include "model/ctltable.h"
#include "model/drivesize.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "panels/monitorfile.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kReplace = QStringLiteral("\rDo you want to replace it?");
const QString kExtensionWarning = QStringLiteral(
    "The Extension specified does not match the monitor panel's file extension, the program will "
    "automatically update the specified extension to the correct extension.");

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void WriteLines(const QString &path, const QStringList &lines, const char *eol = "\r\n") {
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += EncodeWindows1252(line) + eol;
    WriteBytes(path, bytes);
}

class MonitorFile : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        CommOnline = false;
        PanelOffline = true;
        StartupComplete = true;
        CurrentFileName.clear();
        ProjectName.clear();
        panel = std::make_unique<TMoni>(TestLine());
        panel->MeterDialog = [this](int) { ++meterDialogs; };
        panel->show();
        ASSERT_EQ(panel->MonitorSignalCount, 14);
    }
    void TearDown() override {
        panel.reset();
        StartupComplete = false;
        PanelOffline = false;
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    // The panel's selections and meter types, monitors 1..4.
    std::array<int, 8> State() const {
        std::array<int, 8> s{};
        for (int n = 1; n <= 4; ++n) {
            s[size_t(n - 1)] = panel->MonSig[size_t(n)]->currentIndex();
            s[size_t(n + 3)] = panel->Settings.MeterType[size_t(n)];
        }
        return s;
    }
    void Select(std::array<int, 5> items, std::array<int, 5> types) {
        for (int n = 1; n <= 4; ++n) {
            panel->MonSig[size_t(n)]->setCurrentIndex(items[size_t(n)]);
            panel->Settings.MeterType[size_t(n)] = types[size_t(n)];
        }
    }
    // A good file of signal items 1, 4, 6, 7 on meters 2, 3, 4, 1.
    QStringList GoodLines() const {
        MonitorSetupData s;
        s.SignalItem = {0, 1, 4, 6, 7};
        s.MeterType = {0, 2, 3, 4, 1};
        for (int n = 1; n <= 4; ++n) {
            s.SignalText[size_t(n)] = panel->MonSig[1]->itemText(s.SignalItem[size_t(n)]);
            s.NodeText[size_t(n)] = QStringLiteral("No Network");
        }
        return MonitorFileLines(s, QDate(2026, 3, 4));
    }

    QTemporaryDir dir;
    std::unique_ptr<TMoni> panel;
    int meterDialogs = 0;
};

} // namespace

TEST_F(MonitorFile, WrittenByteForByteAndReadBack) {
    DriveType = 1205;
    FirmwareNo = 131;
    // NOT USED, Output Frequency, Output Voltage, Output Current on angular, linear, LED and chart.
    Select({0, 0, 2, 3, 5}, {0, 0, 1, 3, 4});
    const QString path = Path(QStringLiteral("PANEL.K7M"));
    ASSERT_TRUE(WriteMonitorFile(path, MonitorSetupOf(*panel), QDate(2026, 3, 4)));
    const QString date = QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat);
    const QByteArray expected = "[FILE INFO]\r\n"
                                "\r\n"
                                "FILE TYPE  : ORVI K7 FILE 1.21.00\r\n"
                                "DATE       : " +
                                date.toLatin1() +
                                "\r\n"
                                "\r\n"
                                "Signal 1 : NOT USED\r\n"
                                "Signal 2 : Output Frequency\r\n"
                                "Signal 3 : Output Voltage\r\n"
                                "Signal 4 : Output Current\r\n"
                                "\r\n"
                                "Node 1 : No Network\r\n"
                                "Node 2 : No Network\r\n"
                                "Node 3 : No Network\r\n"
                                "Node 4 : No Network\r\n"
                                "\r\n"
                                "[DRIVE TYPE]\r\n"
                                "\r\n"
                                "20P4\r\n"
                                "\r\n"
                                "[FLASH NO.]\r\n"
                                "\r\n"
                                "131\r\n"
                                "\r\n"
                                "[MONITOR SIGNALS K7]\r\n"
                                "\r\n"
                                "S1= 0;S2= 2;S3= 3;S4= 5;\r\n"
                                "\r\n"
                                "[MONITOR NETWORK NODES]\r\n"
                                "\r\n"
                                "N1= 0;N2= 0;N3= 0;N4= 0;\r\n"
                                "\r\n"
                                "[METER TYPE SETUP]\r\n"
                                "\r\n"
                                "M1= 0;M2= 1;M3= 3;M4= 4;\r\n";
    EXPECT_EQ(Bytes(path), expected);

    // Read back into a panel set otherwise, without a meter dialog.
    Select({0, 9, 9, 9, 9}, {0, 2, 2, 2, 2});
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path);
        panel->OpenFileButton->setEnabled(true);
        panel->Loadsetup1Click();
        EXPECT_EQ(msgs.LastDialogDir, QStringLiteral("*.K7M"));
    }
    EXPECT_EQ(State(), (std::array<int, 8>{0, 2, 3, 5, 0, 1, 3, 4}));
    EXPECT_EQ(meterDialogs, 0) << "a file's meter types are applied without the dialog";
    EXPECT_TRUE(panel->MonitorShowMeterDialog);
    EXPECT_EQ(SettingsStore(TMoni::SettingsKey)
                  .ReadString(QStringLiteral("MENU"), QStringLiteral("MONITORMTR4"), QString()),
              QStringLiteral("4"))
        << "applied as the meter setup applies a choice";
    EXPECT_EQ(FileDriveType, 1205);
    EXPECT_EQ(FileFirmwareNo, 131);
}

TEST_F(MonitorFile, SaveNamesTheFileWithItsExtensionAndAsksBeforeReplacing) {
    struct Case {
        const char *chosen;
        const char *written;
        bool warned;
    } cases[] = {
        {"PANEL.TXT", "PANEL.K7M", true},
        {"panel.k7m", "panel.K7M", true}, // compared exactly
        {"plain", "plain.K7M", false},
        {"ok.K7M", "ok.K7M", false},
        {"dotted.dir/name", "dotted.dir/name.K7M", false}, // a dot in a folder is no extension
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dotted.dir")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(Path(QLatin1String(c.chosen)));
        if (c.warned)
            msgs.Expect(MsgKind::Warning, kExtensionWarning);
        panel->Savesetup1Click();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(msgs.LastDialogDir, QStringLiteral("K7PROJECT.K7M"));
        EXPECT_TRUE(Bytes(Path(QLatin1String(c.written))).startsWith("[FILE INFO]\r\n"));
    }
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("PANEL.TXT"))));

    // The proposed name: the open project's file, else its name, with the panel's extension, so
    // that taking it as proposed brings no warning.
    const QString project = Path(QStringLiteral("v1.2/PLANT.K7T"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("v1.2"))));
    struct Proposal {
        QString currentFile, projectName, proposed;
    } proposals[] = {
        {project, QStringLiteral("Pump 4"), Path(QStringLiteral("v1.2/PLANT.K7M"))},
        {QString(), QStringLiteral("Pump 4"), QStringLiteral("Pump 4.K7M")},
        {QString(), QStringLiteral("Pump.K7M"), QStringLiteral("Pump.K7M")},
    };
    for (const Proposal &p : proposals) {
        SCOPED_TRACE(p.proposed.toStdString());
        CurrentFileName = p.currentFile;
        ProjectName = p.projectName;
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(QString());
        panel->Savesetup1Click();
        EXPECT_EQ(msgs.LastDialogDir, p.proposed);
    }
    {
        // Accepted as proposed: written without the extension warning.
        CurrentFileName = project;
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(Path(QStringLiteral("v1.2/PLANT.K7M")));
        panel->Savesetup1Click();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_TRUE(QFile::exists(Path(QStringLiteral("v1.2/PLANT.K7M"))));
    }
    CurrentFileName.clear();
    ProjectName.clear();

    // An existing file: No leaves it, Yes replaces it.
    const QString existing = Path(QStringLiteral("old.K7M"));
    WriteBytes(existing, "old\r\n");
    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(existing).Expect(
            MsgKind::Warning, existing + QStringLiteral(" already exists!") + kReplace, answer);
        panel->Savesetup1Click();
        if (answer == MsgResult::No)
            EXPECT_EQ(Bytes(existing), "old\r\n");
        else
            EXPECT_TRUE(Bytes(existing).startsWith("[FILE INFO]\r\n"));
    }
}

TEST_F(MonitorFile, AFailedSaveKeepsTheOldFileAndSaysSo) {
    // A folder in the file's place: even a privileged user cannot replace it by a file.
    const QString folder = Path(QStringLiteral("TAKEN.K7M"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(folder)
            .Expect(MsgKind::Warning, folder + QStringLiteral(" already exists!") + kReplace, MsgResult::Yes)
            .Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
        panel->Savesetup1Click();
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());

    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    const QString path = disk.Path(QStringLiteral("PLANT.K7M"));
    ASSERT_TRUE(disk.Place(QStringLiteral("PLANT.K7M"), "old setup\r\n"));
    ASSERT_TRUE(disk.Fill());
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(path)
        .Expect(MsgKind::Warning, path + QStringLiteral(" already exists!") + kReplace, MsgResult::Yes)
        .Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    panel->Savesetup1Click();
    EXPECT_EQ(Bytes(path), "old setup\r\n");
    EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("PLANT.K7M")});
}

TEST_F(MonitorFile, GoodVariantsOpen) {
    struct Case {
        const char *name;
        std::function<QStringList(QStringList)> edit;
        std::array<int, 8> state;
    } cases[] = {
        {"as written", [](QStringList l) { return l; }, {1, 4, 6, 7, 2, 3, 4, 1}},
        {"lower-case keys and blanks",
         [](QStringList l) {
             l[25] = QStringLiteral("   s1= 1;s2= 4;s3= 6;s4= 7;  ");
             l[33] = QStringLiteral("  m1= 2;m2= 3;m3=04;m4= 1; trailing");
             l[15] = QStringLiteral(" [drive type] ");
             return l;
         },
         {1, 4, 6, 7, 2, 3, 4, 1}},
        {"no meter section: only the signals change",
         [](QStringList l) { return l.mid(0, 31); },
         {1, 4, 6, 7, 0, 0, 0, 0}},
        {"LF line ends", [](QStringList l) { return l; }, {1, 4, 6, 7, 2, 3, 4, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
        const QString path = Path(QStringLiteral("good.K7M"));
        WriteLines(path, c.edit(GoodLines()), QByteArray(c.name).startsWith("LF") ? "\n" : "\r\n");
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path);
        panel->Loadsetup1Click();
        EXPECT_EQ(State(), c.state);
    }
}

// Lines that no file of ours holds, over 64 KiB or ended by a lone CR, are the file's line error,
// never an I/O error or missing information; a line of exactly 64 KiB still reads.
TEST_F(MonitorFile, LineEndsAndLongLinesNameTheirLine) {
    const auto join = [](const QStringList &lines, const QByteArray &eol) {
        QByteArray bytes;
        for (const QString &line : lines)
            bytes += EncodeWindows1252(line) + eol;
        return bytes;
    };
    // The good file with line `n` (from 1) made `text`.
    const auto withLine = [this](int n, const QString &text) {
        QStringList l = GoodLines();
        l[n - 1] = text;
        return l;
    };
    const QString longest(int(MaxTextLineBytes), QLatin1Char('x'));
    const QString tooLong = longest + QLatin1Char('x');
    const std::array<int, 8> good{1, 4, 6, 7, 2, 3, 4, 1};
    struct Case {
        const char *name;
        QByteArray bytes;
        int badLine; // 0: the file opens
        MsgResult answer = MsgResult::OK;
    } cases[] = {
        {"CR LF", join(GoodLines(), "\r\n"), 0},
        {"LF", join(GoodLines(), "\n"), 0},
        {"a line of 64 KiB, CR LF", join(withLine(2, longest), "\r\n"), 0},
        {"a line of 64 KiB, LF", join(withLine(2, longest), "\n"), 0},
        {"a line over 64 KiB, CR LF", join(withLine(2, tooLong), "\r\n"), 2},
        {"a line over 64 KiB, LF", join(withLine(2, tooLong), "\n"), 2},
        {"a line over 64 KiB first", join(withLine(1, tooLong), "\r\n"), 1},
        {"CR-only line ends", join(GoodLines(), "\r"), 1},
        {"CR-only line ends, Cancel", join(GoodLines(), "\r"), 1, MsgResult::Cancel},
        {"one line ended by a lone CR", join(GoodLines().mid(0, 2), "\r\n") + join(GoodLines().mid(2), "\r"),
         3},
        {"a CR before the signal line's CR LF",
         join(withLine(26, QStringLiteral("S1= 1;S2= 4;S3= 6;S4= 7;\r")), "\r\n"), 26},
    };
    Select({0, 3, 3, 3, 3}, {0, 1, 1, 1, 1});
    const std::array<int, 8> before = State();
    const QString path = Path(QStringLiteral("lines.K7M"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select({0, 3, 3, 3, 3}, {0, 1, 1, 1, 1});
        WriteBytes(path, c.bytes);
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path);
        if (c.badLine)
            msgs.Expect(MsgKind::Confirmation, QStringLiteral("Error in line : %1 !").arg(c.badLine),
                        c.answer);
        panel->Loadsetup1Click();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(State(), c.badLine ? before : good);
    }
}

TEST_F(MonitorFile, AFileOfAnotherModelOrFirmwareIsRefusedWithNothingApplied) {
    DriveType = 1205;
    FirmwareNo = 131;
    struct Case {
        const char *name;
        int line;
        const char *text;
        const char *fileModel, *fileFlash;
    } cases[] = {
        {"another model", 17, "20P7", "20P7", "131"},
        {"an unknown model code", 17, "????", "????", "131"},
        {"another firmware with a list as long", 21, "132", "20P4", "132"},
    };
    Select({0, 3, 3, 3, 3}, {0, 1, 1, 1, 1});
    const std::array<int, 8> before = State();
    const QString path = Path(QStringLiteral("other.K7M"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = GoodLines();
        ASSERT_EQ(lines[17], QStringLiteral("20P4"));
        ASSERT_EQ(lines[21], QStringLiteral("131"));
        lines[c.line] = QLatin1String(c.text);
        WriteLines(path, lines);
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path).Expect(
            MsgKind::Error,
            QStringLiteral(
                "This monitor setup was saved for drive %1 with flash number %2; the drive model in "
                "use is 20P4 with flash number 131. Nothing was opened.")
                .arg(QLatin1String(c.fileModel), QLatin1String(c.fileFlash)));
        panel->Loadsetup1Click();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(State(), before);
        EXPECT_EQ(meterDialogs, 0);
    }
}

TEST_F(MonitorFile, BadFilesSayWhyWithTheLineAndApplyNothing) {
    struct Prompt {
        MsgKind kind;
        QString text;
        MsgResult answer = MsgResult::OK;
    };
    const auto lineError = [](int n, MsgResult answer) {
        return Prompt{MsgKind::Confirmation, QStringLiteral("Error in line : %1 !").arg(n), answer};
    };
    const auto setLine = [](int index, const char *text) {
        return [index, text](QStringList l) {
            l[index] = QLatin1String(text);
            return l;
        };
    };
    const Prompt missingSignals{MsgKind::Error, QStringLiteral(" SIGNAL INFORMATION MISSING !")};
    struct Case {
        const char *name;
        std::function<QStringList(QStringList)> edit;
        std::vector<Prompt> prompts;
    } cases[] = {
        {"an S line of 23 characters is ignored", setLine(25, "S1= 1;S2= 4;S3= 6;S4= 7"), {missingSignals}},
        {"S5 in field 1", setLine(25, "S5= 1;S2= 4;S3= 6;S4= 7;"), {lineError(26, MsgResult::OK)}},
        {"Cancel ends it too", setLine(25, "S5= 1;S2= 4;S3= 6;S4= 7;"), {lineError(26, MsgResult::Cancel)}},
        {"a signal index beyond the list",
         setLine(25, "S1=99;S2= 4;S3= 6;S4= 7;"),
         {lineError(26, MsgResult::OK)}},
        {"a signal index just past the list",
         setLine(25, "S1=14;S2= 4;S3= 6;S4= 7;"),
         {lineError(26, MsgResult::OK)}},
        {"a value that is no number",
         setLine(25, "S1= 1;S2=x4;S3= 6;S4= 7;"),
         {lineError(26, MsgResult::OK)}},
        {"a negative index", setLine(25, "S1=-1;S2= 4;S3= 6;S4= 7;"), {lineError(26, MsgResult::OK)}},
        {"a meter type above 4", setLine(33, "M1= 5;M2= 3;M3= 4;M4= 1;"), {lineError(34, MsgResult::OK)}},
        {"a flash number of seven characters",
         setLine(21, "1310000"),
         {{MsgKind::Error, QStringLiteral("FLASH NO. line Error, file transfer aborted !")}}},
        {"a flash number that is no number",
         setLine(21, "13a"),
         {{MsgKind::Error, QStringLiteral("FLASH NO. line Error, file transfer aborted !")}}},
        {"signals before the drive type and flash number",
         [](QStringList l) {
             const QStringList signalSection = l.mid(23, 3);
             l.erase(l.begin() + 23, l.begin() + 26);
             return signalSection + l;
         },
         {{MsgKind::Error,
           QStringLiteral("Flash number Information must be set before parameter section !, file "
                          "transfer aborted !")},
          {MsgKind::Error,
           QStringLiteral("Drive Type Information must be set before parameter section !, file "
                          "transfer aborted !")}}},
        {"the file info only",
         [](QStringList l) { return l.mid(0, 15); },
         {{MsgKind::Error, QStringLiteral("DRIVE TYPE INFORMATION MISSING !")}}},
        {"no flash number",
         [](QStringList l) { return l.mid(0, 19); },
         {{MsgKind::Error, QStringLiteral(" FLASH NUMBER MISSING !")}}},
        {"no signal line", [](QStringList l) { return l.mid(0, 25); }, {missingSignals}},
    };
    Select({0, 3, 3, 3, 3}, {0, 1, 1, 1, 1});
    const std::array<int, 8> before = State();
    const QString path = Path(QStringLiteral("bad.K7M"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines(path, c.edit(GoodLines()));
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path);
        for (const Prompt &p : c.prompts)
            msgs.Expect(p.kind, p.text, p.answer);
        panel->Loadsetup1Click();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(State(), before);
        EXPECT_EQ(meterDialogs, 0);
    }

    // Whatever stands at the path, the open never blocks and never reads without bound.
    const QString fifo = Path(QStringLiteral("fifo.K7M"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = Path(QStringLiteral("huge.K7M"));
    {
        QFile f(huge); // a valid file padded past the largest text file, sparse on disk
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &line : GoodLines())
            f.write(EncodeWindows1252(line) + "\r\n");
        ASSERT_TRUE(f.resize(MaxTextFileBytes + 1));
    }
    for (const QString &p : {fifo, huge, Path(QStringLiteral("missing.K7M")), dir.path()}) {
        SCOPED_TRACE(p.toStdString());
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(p).Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
        panel->Loadsetup1Click();
        EXPECT_EQ(State(), before);
    }
    // A cancelled dialog reads nothing.
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(QString());
    panel->Loadsetup1Click();
    EXPECT_EQ(State(), before);
}

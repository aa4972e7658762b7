#include "model/vardrive.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/menu2.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
const QString Welcome = QStringLiteral("Welcome to K7 Link Software");
const QString ExtensionWarning =
    QStringLiteral("The Extension specified does not match the event file extension, the program will "
                   "automatically update the specified extension to the correct extension.");

// Text of each line, without its time stamp.
QStringList Texts(const TMainForm &form) {
    QStringList texts;
    for (const QString &line : form.EventLogLines())
        texts << line.mid(line.indexOf(QStringLiteral(" > ")) + 3);
    return texts;
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        InitDriveVariables();
        OptShowEventLog = true;
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        form.reset();
        SetPrinterQuery(nullptr);
        InitDriveVariables();
    }
    QString Path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};
} // namespace

TEST_F(EventLog, LineIsTimeStampArrowAndText) {
    EXPECT_EQ(EventLogTimeStamp(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3))),
              QStringLiteral("03/07/2024 09:05:03"));
    EXPECT_EQ(EventLogTimeStamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))),
              QStringLiteral("12/31/1999 23:59:58"));

    AddToEventLog(QStringLiteral("Communication ONLINE")); // the shared routine reaches the window
    const QStringList lines = form->EventLogLines();
    ASSERT_EQ(lines.size(), 1);
    const QRegularExpression format(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d > Communication ONLINE$"));
    EXPECT_TRUE(format.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(EventLog, HookIsRemovedWithTheWindow) {
    form.reset();
    AddToEventLog(QStringLiteral("nobody listens")); // must not reach a freed window
    SUCCEED();
}

TEST_F(EventLog, ClearLeavesOnlyTheWelcomeLine) {
    for (int i = 0; i < 5; ++i)
        AddToEventLog(QStringLiteral("event %1").arg(i));
    form->ClearInfoClick();
    EXPECT_EQ(Texts(*form), QStringList{Welcome});
}

TEST_F(EventLog, TypedKeysAreIgnored) {
    AddToEventLog(QStringLiteral("keep me"));
    const QString before = form->InfoCenter->toPlainText();
    form->InfoCenter->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(form->InfoCenter, &press);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(form->InfoCenter, &del);
    EXPECT_EQ(form->InfoCenter->toPlainText(), before);
}

TEST_F(EventLog, CopyPutsTheSelectionOnTheClipboard) {
    AddToEventLog(QStringLiteral("first"));
    AddToEventLog(QStringLiteral("second"));
    QApplication::clipboard()->clear();
    form->InfoCenter->selectAll();
    form->SpeedButton2Click();
    EXPECT_EQ(QApplication::clipboard()->text(), form->InfoCenter->toPlainText());
}

TEST_F(EventLog, ShowHideFollowsTheOptionAndStoresIt) {
    EXPECT_FALSE(form->InfoC->isHidden());
    EXPECT_EQ(form->ShowEventLog->toolTip(), QStringLiteral("Hide event log"));

    form->ShowEventLogClick();
    EXPECT_FALSE(OptShowEventLog);
    EXPECT_TRUE(form->InfoC->isHidden());
    EXPECT_EQ(form->ShowEventLog->toolTip(), QStringLiteral("Show event log"));
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("PRG"), QStringLiteral("L11"), QString()),
              QStringLiteral("0"));

    form->ShowEventLogClick();
    EXPECT_TRUE(OptShowEventLog);
    EXPECT_FALSE(form->InfoC->isHidden());
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("PRG"), QStringLiteral("L11"), QString()),
              QStringLiteral("1"));

    OptShowEventLog = false; // as the Program Setup leaves it
    form->ApplyEventLogVisibility();
    EXPECT_TRUE(form->InfoC->isHidden());
}

TEST_F(EventLog, PanelIsHiddenAtCreationWhenTheOptionIsOff) {
    form.reset();
    OptShowEventLog = false;
    form = std::make_unique<TMainForm>();
    EXPECT_TRUE(form->InfoC->isHidden());
    EXPECT_EQ(form->ShowEventLog->toolTip(), QStringLiteral("Show event log"));
}

// ---- Save

struct SaveCase {
    const char *typed;
    bool warns;
    const char *written;
};

class EventLogSave : public EventLog, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(EventLogSave, ExtensionIsForcedToINF) {
    const SaveCase &c = GetParam();
    AddToEventLog(QStringLiteral("saved line"));
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(Path(QString::fromLatin1(c.typed)));
    if (c.warns)
        msgs.Expect(MsgKind::Warning, ExtensionWarning);
    form->SaveEventLogClick();
    EXPECT_TRUE(msgs.AllShown());
    const QByteArray bytes = ReadAll(Path(QString::fromLatin1(c.written)));
    EXPECT_TRUE(bytes.endsWith(" > saved line\r\n")) << bytes.toStdString();
    EXPECT_EQ(bytes.count('\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(Names, EventLogSave,
                         ::testing::Values(SaveCase{"project.K7T", true, "project.INF"},
                                           SaveCase{"lower.inf", true, "lower.INF"},
                                           SaveCase{"plain", false, "plain.INF"},
                                           SaveCase{"exact.INF", false, "exact.INF"},
                                           SaveCase{"two.dots.txt", true, "two.dots.INF"}),
                         [](const ::testing::TestParamInfo<SaveCase> &info) {
                             std::string name = info.param.typed;
                             for (char &ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

TEST_F(EventLog, SaveProposesFileNameThenProjectThenDefault) {
    struct {
        QString file, project, proposed;
    } cases[] = {
        {QStringLiteral("/data/pump.K7T"), QStringLiteral("Pump"), QStringLiteral("/data/pump.K7T")},
        {QString(), QStringLiteral("Pump"), QStringLiteral("Pump")},
        {QString(), QString(), QStringLiteral("K7PROJECT.INF")},
    };
    for (const auto &c : cases) {
        CurrentFileName = c.file;
        ProjectName = c.project;
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(QString()); // cancelled: nothing written, nothing asked
        form->SaveEventLogClick();
        EXPECT_EQ(msgs.LastDialogDir, c.proposed);
    }
}

TEST_F(EventLog, SaveOverAnExistingFileAsksFirst) {
    AddToEventLog(QStringLiteral("new contents"));
    const QString target = Path(QStringLiteral("log.INF"));
    WriteFile(target, "old contents\r\n");
    const QString question = target + QStringLiteral(" already exists!\rDo you want to replace it?");
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(target).Expect(MsgKind::Warning, question, MsgResult::No);
        form->SaveEventLogClick();
    }
    EXPECT_EQ(ReadAll(target), QByteArray("old contents\r\n"));
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(target).Expect(MsgKind::Warning, question, MsgResult::Yes);
        form->SaveEventLogClick();
    }
    EXPECT_TRUE(ReadAll(target).endsWith(" > new contents\r\n"));
}

TEST_F(EventLog, SaveFailureIsReportedAndLeavesNoFile) {
    AddToEventLog(QStringLiteral("x"));
    const QString target = Path(QStringLiteral("missing/folder/log.INF"));
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(target).Expect(MsgKind::Error, QStringLiteral("Error while saving event log!"));
    form->SaveEventLogClick();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(EventLog, SaveAndOpenDoNothingWhileATransferRuns) {
    TransferBusy = true;
    ScriptedMessages msgs; // no dialog may open
    form->SaveEventLogClick();
    form->OpenEventLogClick();
    EXPECT_TRUE(msgs.Shown.isEmpty());
}

// ---- Open

TEST_F(EventLog, OpenReplacesTheLinesAndNewEventsFollowThem) {
    AddToEventLog(QStringLiteral("will be replaced"));
    const QString file = Path(QStringLiteral("old.INF"));
    // CR LF and LF line ends alike; a Windows-1252 byte comes back as its character.
    WriteFile(file, "01/02/2023 10:00:00 > first\r\n01/02/2023 10:00:01 > caf\xe9 \x80\n");
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(file);
        form->OpenEventLogClick();
        EXPECT_EQ(msgs.LastDialogDir, QStringLiteral("*.INF"));
    }
    AddToEventLog(QStringLiteral("after"));
    EXPECT_EQ(Texts(*form), (QStringList{QStringLiteral("first"), QStringLiteral("caf\u00e9 \u20ac"),
                                         QStringLiteral("after")}));
    EXPECT_TRUE(form->EventLogLines()[0].startsWith(QStringLiteral("01/02/2023 10:00:00")));
}

TEST_F(EventLog, SavedLogReopensUnchanged) {
    AddToEventLog(QStringLiteral("Communication Error: Received CRC does not match!"));
    AddToEventLog(QStringLiteral("caf\u00e9"));
    const QStringList before = form->EventLogLines();
    const QString file = Path(QStringLiteral("round.INF"));
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(file);
        form->SaveEventLogClick();
    }
    form->ClearInfoClick();
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(file);
        form->OpenEventLogClick();
    }
    EXPECT_EQ(form->EventLogLines(), before);
}

TEST_F(EventLog, OpenFailureLeavesTheLogAsItWas) {
    AddToEventLog(QStringLiteral("still here"));
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(Path(QStringLiteral("none.INF")))
        .Expect(MsgKind::Error, QStringLiteral("Error while opening event log!"));
    form->OpenEventLogClick();
    EXPECT_EQ(Texts(*form), QStringList{QStringLiteral("still here")});
}

// ---- Print

TEST_F(EventLog, PrintWritesTheLogToThePrinter) {
    SetPrinterQuery([] { return true; });
    AddToEventLog(QStringLiteral("printed line"));
    const QString pdf = Path(QStringLiteral("log.pdf"));
    ScriptedMessages msgs;
    msgs.ExpectPrintDialog(true, pdf);
    form->PrinterSetup1Click();
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
}

TEST_F(EventLog, PrintWithoutPrinterOffersThePrintDialogOnly) {
    SetPrinterQuery([] { return false; });
    AddToEventLog(QStringLiteral("x"));
    const QString pdf = Path(QStringLiteral("never.pdf"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Plain,
                QStringLiteral("The printer you are trying to use is currently not available.\r"
                               "Select available printer in next the window and press \"Print\" "
                               "button again."))
        .ExpectPrintDialog(true, pdf);
    form->PrinterSetup1Click();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(EventLog, PrintCancelledOrEmptyPrintsNothing) {
    SetPrinterQuery([] { return true; });
    const QString pdf = Path(QStringLiteral("none.pdf"));
    AddToEventLog(QStringLiteral("x"));
    {
        ScriptedMessages msgs;
        msgs.ExpectPrintDialog(false, pdf);
        form->PrinterSetup1Click();
    }
    // Only a log loaded from an empty file has no lines at all.
    const QString empty = Path(QStringLiteral("empty.INF"));
    WriteFile(empty, QByteArray());
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(empty);
        form->OpenEventLogClick();
    }
    EXPECT_TRUE(form->EventLogLines().isEmpty());
    {
        ScriptedMessages msgs;
        msgs.ExpectPrintDialog(true, pdf).Expect(MsgKind::Warning, QStringLiteral("No information Present!"));
        form->PrinterSetup1Click();
    }
    EXPECT_FALSE(QFile::exists(pdf));
}
